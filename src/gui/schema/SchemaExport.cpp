/*
 * Renders a schema to PDF, SVG or PNG, and prints a project as its printable schemas followed by a
 * list of its blocks; both can run from the command line without a window. ExportSchema picks the
 * format by the file suffix. PaintSchemaPage fits the drawn extent of a schema under its title on
 * a page, and PrintProject calls it once for each printable schema before PageWriter lays out the
 * block list in points. RunOffscreenForm finds the form flag, starts a Qt application on the
 * offscreen platform and passes the remaining arguments to RunExportSchema or RunPrintProject.
 */
#include "SchemaExport.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTextStream>
#include <algorithm>

#include "QtText.h"
#include "SchemaPainter.h"
#include "model/Project.h"
#include "platform/ProgramFolder.h"
#include "project/ProjectFile.h"
#include "schema/Geometry.h"
#include "schema/PinFilter.h"
#include "schema/SchemaBuild.h"
#include "schema/TextMetrics.h"
#include "text/Str.h"

namespace mv {

namespace {

void PaintWhole(QPainter& g, const TProject& p, const TslSchema& s) {
  SchemaPaintOptions o;
  o.editing = false;
  SchemaPainter(p, s, g.device()).Paint(g, o);
}

// QFile::encodeName turns the path into the byte form the file system uses, for the functions that
// take std::string.
std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }

QTextStream& Err() {
  static QTextStream err(stderr);
  return err;
}

}  // namespace

void PaintSchemaPage(QPainter& g, const QRectF& page, const TProject& p, const TslSchema& s) {
  g.save();
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPointSizeF(12);
  title.setBold(true);
  g.setFont(title);
  g.setPen(Qt::black);
  // The title band is 1.6 times the height of a 12-point bold line, and the schema fills the area
  // below it.
  const double titleHeight = QFontMetricsF(title, g.device()).height() * 1.6;
  g.drawText(QRectF(page.left(), page.top(), page.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop, Q(s.Alias));
  const QRectF area(page.left(), page.top() + titleHeight, page.width(), page.height() - titleHeight);
  const QRectF drawn = DrawnExtent(p, s);
  // A single scale for both axes keeps the schema's proportions: a 1000 by 600 area and a 2000 by
  // 800 extent give min(0.5, 0.75) = 0.5, so the schema is drawn 1000 by 400 at the top left of
  // the area.
  const double scale = std::min(area.width() / drawn.width(), area.height() / drawn.height());
  g.translate(area.left(), area.top());
  g.scale(scale, scale);
  // The last transform call applies first: the extent's corner moves to the origin, is scaled, and
  // is then placed at the area's corner; the clip, in canvas units, keeps anything beyond the
  // extent off the page.
  g.translate(-drawn.left(), -drawn.top());
  g.setClipRect(drawn);
  SchemaPaintOptions o;
  o.editing = false;
  // The fonts follow the device; the scale makes canvas pixels page units.
  SchemaPainter(p, s, g.device()).Paint(g, o);
  g.restore();
}

QString ExportSchema(const TProject& p, const TslSchema& s, const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "pdf") {
    QPdfWriter w(path);
    w.setResolution(300);
    w.setTitle(Q(s.Alias));
    w.setCreator(QStringLiteral("Morvantis"));
    const QRectF drawn = DrawnExtent(p, s);
    w.setPageSize(QPageSize(QPageSize::A4));
    // An extent at least as wide as it is tall goes on a landscape page, and any other on a
    // portrait one.
    w.setPageOrientation(drawn.width() >= drawn.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    w.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPainter g;
    if (!g.begin(&w)) return QStringLiteral("Ошибка записи в файл ") + path;
    // The painted rectangle is in device units at 300 dpi and covers the page inside its 10 mm
    // margins.
    PaintSchemaPage(g, QRectF(QPointF(0, 0), QSizeF(w.width(), w.height())), p, s);
    g.end();
    // Success is judged by the file existing once painting ends; an empty string means no error.
    return QFileInfo::exists(path) ? QString() : QStringLiteral("Ошибка записи в файл ") + path;
  }
  if (suffix == "svg") {
    QSvgGenerator w;
    w.setFileName(path);
    w.setResolution(96);
    w.setSize(QSize(s.Width, s.Height));
    // The SVG size and view box are the schema canvas itself, with one user unit per canvas pixel,
    // on a white background filled first.
    w.setViewBox(QRect(0, 0, s.Width, s.Height));
    w.setTitle(Q(s.Alias));
    QPainter g;
    if (!g.begin(&w)) return QStringLiteral("Ошибка записи в файл ") + path;
    g.fillRect(QRect(0, 0, s.Width, s.Height), Qt::white);
    PaintWhole(g, p, s);
    g.end();
    return QFileInfo::exists(path) ? QString() : QStringLiteral("Ошибка записи в файл ") + path;
  }
  if (suffix == "png") {
    QImage image(s.Width, s.Height, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);  // 96 dpi: a canvas pixel is an image pixel
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
      QPainter g(&image);
      PaintWhole(g, p, s);
    }
    if (!image.save(path, "PNG")) return QStringLiteral("Ошибка записи в файл ") + path;
    return {};
  }
  return QStringLiteral("Неизвестный формат файла: ") + path + QStringLiteral(" (pdf, svg или png)");
}

// --- The project ----------------------------------------------------------------

namespace {

QString SourceText(const TProject& p, const TDevComp& c) {
  // The text of an input's source: "пусто" when there is no reference, "~" before an inverted one,
  // and a constant shown by its number. Any other source is shown by its address and number as
  // Hex4 and Hex2 give them, then the source block's type and name and, if the block has that
  // output, the output's name.
  if (c.IsEmptyRef()) return QStringLiteral("пусто");
  const QString inv = c.Invertor ? QStringLiteral("~") : QString();
  if (c.IsConstRef()) return inv + QStringLiteral("константа ") + QString::number(c.RefNum);
  QString text = inv + Q(Hex4(c.RefAddr) + "." + Hex2(c.RefNum));
  if (const TBaseDevice* src = p.Dev(c.RefAddr)) {
    const int out = src->FindOutput(c.RefNum);
    text += " " + Q(src->DevType + "." + src->Name);
    if (out >= 0) text += "." + Q(src->Comps[static_cast<size_t>(out)].Name);
  } else {
    text += QStringLiteral(" (нет блока)");
  }
  return text;
}

// Lines of text on pages, with columns at fixed positions. Where the pages
// break is worked out in points on the page's printable height, never in the
// units of the device: the preview (a printer at its own resolution) and the
// PDF of the command line break the list at the same lines.
class PageWriter {
 public:
  static constexpr double kLinePoints = 11.5;  // 8.5-point text with its leading

  PageWriter(QPainter& g, QPagedPaintDevice& device, int& pages) : g_(g), device_(device), pages_(pages) {
    font_ = QFont(QStringLiteral("DejaVu Sans"));
    font_.setPointSizeF(8.5);
    bold_ = font_;
    bold_.setBold(true);
    const QRectF page = device.pageLayout().paintRect(QPageLayout::Point);
    height_ = page.height();
    width_ = device.width();
    // toDevice_ converts points to device units: at 300 dpi a point is about 4.17 units, so a line
    // of 11.5 points is about 48 units tall.
    toDevice_ = page.height() > 0 ? device.height() / page.height() : 1.0;
    // Columns are counted in average character widths of the text font, so column 14 starts 14 ×
    // em_ device units from the left edge.
    em_ = QFontMetricsF(font_, &device).averageCharWidth();
  }
  // Starts a page when the lines would not fit.
  void Need(int lines) {
    // y_ counts points from the top of the printable area; when the lines would pass its height, a
    // page is started, y_ returns to 0 and the caller's count, held by reference, grows by one.
    if (y_ + lines * kLinePoints <= height_) return;
    device_.newPage();
    ++pages_;
    y_ = 0;
  }
  void Row(std::initializer_list<std::pair<double, QString>> cols, bool bold = false) {
    Need(1);
    g_.setFont(bold ? bold_ : font_);
    const double top = y_ * toDevice_, height = kLinePoints * toDevice_;
    for (const auto& [col, text] : cols)
      g_.drawText(QRectF(col * em_, top, width_ - col * em_, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    y_ += kLinePoints;
  }
  void Gap() { y_ += kLinePoints / 2; }

 private:
  QPainter& g_;
  QPagedPaintDevice& device_;
  int& pages_;
  QFont font_, bold_;
  double height_ = 100, width_ = 100, toDevice_ = 1, em_ = 5, y_ = 0;
};

}  // namespace

QPageLayout ProjectPageLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                     QPageLayout::Millimeter);
}

int PrintProject(QPagedPaintDevice& device, const TProject& p, const SchemaEnv& env) {
  QPainter g;
  if (!g.begin(&device)) return 0;
  int pages = 0;
  const QRectF page(0, 0, device.width(), device.height());
  for (const auto& stored : p.Schemas.Items) {
    // Only schemas marked printable get a page; each is copied and built, so the stored schema is
    // not changed.
    if (!stored.Printable) continue;
    TslSchema s = stored;
    Build(p, s, env);
    // A new page is started before every page except the first, so no blank page comes first.
    if (pages++ > 0) device.newPage();
    PaintSchemaPage(g, page, p, s);
  }
  // The block list always starts on its own page and is counted as one; with no printable schema
  // it takes the first page, so the result is at least 1 whenever the painter began.
  if (pages++ > 0) device.newPage();
  PageWriter w(g, device, pages);
  g.setPen(Qt::black);
  w.Row({{0, QStringLiteral("Логические блоки проекта ") + Q(p.Settings.ProjectName)}}, true);
  w.Gap();
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    size_t rows = 1;
    for (const auto& c : d->Comps) rows += (c.IsInp || c.IsVar) ? 1 : 0;
    // A block's header is kept together with up to three of its rows: a block with 10 inputs asks
    // for 4 free lines, and the rest of its rows may flow onto the next page.
    w.Need(static_cast<int>(std::min<size_t>(rows, 4)));
    w.Row({{0, Q(Hex4(d->Addr))}, {6, Q(d->DevType)}, {14, Q(d->Name)}, {60, QStringLiteral("порядок ") + QString::number(d->Order)}},
          true);
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      if (c.IsInp)
        w.Row({{6, QStringLiteral("вход")}, {14, Q(Trim(c.Name))}, {34, SourceText(p, c)}});
      else if (c.IsVar)
        w.Row({{6, QStringLiteral("выход")},
               {14, Q(Trim(c.Name))},
               {34, c.IsTag ? QStringLiteral("тег ") + Q(c.OpcTagName()) : QString()},
               {64, QStringLiteral("инит. ") + Q(d->FormatInitValue(i))}});
    }
    w.Gap();
  }
  g.end();
  return pages;
}

// --- Offscreen forms --------------------------------------------------------------

namespace {

// Opens the project and loads the global pin filters of the program folder.
int OpenFor(const QString& home, const QString& file, TProject& p, TslGlobalPinFilter& filters) {
  // The filters are loaded first and passed to OpenProject through env.GlobalFilter; a missing
  // file or a failed open returns 2.
  ProgramFolder folder = ProgramFolder::Resolve(Path(home));
  filters.Load(folder);
  if (!QFileInfo::exists(file)) {
    Err() << "Файл не найден: " << file << Qt::endl;
    return 2;
  }
  SchemaEnv env;
  env.GlobalFilter = &filters;
  FileResult r = OpenProject(p, Path(file), env);
  if (!r.ok) {
    Err() << Q(r.message) << Qt::endl;
    return 2;
  }
  return 0;
}

}  // namespace

int RunOffscreenForm(int argc, char** argv) {
  int form = -1;
  for (int i = 1; i < argc && form < 0; ++i) {
    const QByteArray a(argv[i]);
    // The first of the two flags decides the form; other arguments before it are ignored, except
    // --home.
    if (a == "--export-schema" || a == "--print-project") form = i;
  }
  if (form < 0) return -1;
  // The platform has to be chosen before QGuiApplication is created; a platform already set in the
  // environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList all = QGuiApplication::arguments();
  QString home;
  QStringList rest;
  for (int i = 1; i < all.size(); ++i) {
    if (all[i] == "--home" && i + 1 < all.size()) {
      home = all[++i];
    } else if (i > form) {
      rest << all[i];
    }
  }
  const bool exportSchema = QByteArray(argv[form]) == "--export-schema";
  return exportSchema ? RunExportSchema(home, rest) : RunPrintProject(home, rest);
}

int RunExportSchema(const QString& home, const QStringList& args) {
  if (args.size() != 3) {
    Err() << "morvantis --export-schema PROJECT.ziv GROUP_ID OUT.pdf|OUT.svg|OUT.png" << Qt::endl;
    return 2;
  }
  bool number = false;
  // GROUP_ID must be a whole number; a usage error exits with 2, and a group without a schema or a
  // failed write exits with 1.
  const int group = args[1].toInt(&number);
  const QString suffix = QFileInfo(args[2]).suffix().toLower();
  if (!number || (suffix != "pdf" && suffix != "svg" && suffix != "png")) {
    Err() << "morvantis --export-schema PROJECT.ziv GROUP_ID OUT.pdf|OUT.svg|OUT.png" << Qt::endl;
    return 2;
  }
  TProject p;
  TslGlobalPinFilter filters;
  if (int rc = OpenFor(home, args[0], p, filters)) return rc;
  const TslSchema* stored = p.Schemas.ByGroup(group);
  if (!stored) {
    Err() << "Группа " << group << " не имеет схемы" << Qt::endl;
    return 1;
  }
  TslSchema s = *stored;
  SchemaEnv env;
  env.GlobalFilter = &filters;
  Build(p, s, env);
  const QString error = ExportSchema(p, s, args[2]);
  if (!error.isEmpty()) {
    Err() << error << Qt::endl;
    return 1;
  }
  return 0;
}

int RunPrintProject(const QString& home, const QStringList& args) {
  if (args.size() != 2 || QFileInfo(args[1]).suffix().toLower() != "pdf") {
    Err() << "morvantis --print-project PROJECT.ziv OUT.pdf" << Qt::endl;
    return 2;
  }
  TProject p;
  TslGlobalPinFilter filters;
  if (int rc = OpenFor(home, args[0], p, filters)) return rc;
  SchemaEnv env;
  env.GlobalFilter = &filters;
  QPdfWriter w(args[1]);
  w.setResolution(300);
  w.setPageLayout(ProjectPageLayout());
  w.setTitle(Q(p.Settings.ProjectName));
  w.setCreator(QStringLiteral("Morvantis"));
  // PrintProject returns 0 only when the painter could not begin on the writer, so the file's
  // existence is checked as well.
  if (PrintProject(w, p, env) == 0 || !QFileInfo::exists(args[1])) {
    Err() << "Ошибка записи в файл " << args[1] << Qt::endl;
    return 1;
  }
  return 0;
}

}  // namespace mv
