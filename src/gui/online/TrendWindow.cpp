/*
 * Keeps a rolling store of timestamped samples and draws QtCharts lines from it. One deque of
 * times is shared by all series, and each series holds one optional value per time. Each refresh
 * of the live values takes a sample while any series is plotted. Samples older than an hour are
 * dropped, and Redraw reduces the minutes shown to at most two points per slice and fits the axes.
 * Pausing only stops the redraws; the CSV export and Points read the same store.
 */
#include "TrendWindow.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "LiveValues.h"
#include "Prompts.h"
#include "QtText.h"
#include "platform/Fs.h"

namespace mv {

namespace {

// This is also the spin box's maximum, so the store always covers the longest span that can be
// chosen.
constexpr int kMaxMinutes = 60;  // samples older than this are dropped
constexpr qint64 kMinute = 60 * 1000;
// The chart draws at most two points (the lowest and the highest) per time
// slice: a line of a few hundred points looks the same as one of thousands
// on a window this wide, and costs a fraction to draw.
constexpr int kSlices = 160;

// For example, 3.0 gives "3" and 2.5 gives "2.5". The 1e15 bound keeps the cast to qint64 in
// range, and QString::number ignores the locale.
QString Number(double v) {
  // Whole numbers without a fraction; a point whatever the locale says.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
  return QString::number(v, 'g', 15);
}

}  // namespace

TTrendForm::TTrendForm(LiveValues& live, SampleFn sample, QWidget* parent)
    : QWidget(parent, Qt::Window), live_(live), sample_(std::move(sample)) {
  setObjectName("TrendForm");
  setWindowTitle(QStringLiteral("Тренд"));
  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignBottom);
  timeAxis_ = new QDateTimeAxis;
  timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
  timeAxis_->setTickCount(7);
  valueAxis_ = new QValueAxis;
  valueAxis_->setLabelFormat(QStringLiteral("%g"));
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);

  list_ = new QListWidget;
  list_->setObjectName("series");
  list_->setMaximumWidth(220);
  auto* remove = new QPushButton(QStringLiteral("Удалить из тренда"));
  // currentRow is -1 when nothing is selected, and then nothing is removed.
  connect(remove, &QPushButton::clicked, this, [this] {
    if (list_->currentRow() >= 0) RemoveSeries(list_->currentRow());
  });
  minutes_ = new QSpinBox;
  minutes_->setObjectName("minutes");
  minutes_->setRange(1, kMaxMinutes);
  minutes_->setValue(5);
  minutes_->setSuffix(QStringLiteral(" мин"));
  // A new span redraws at once, even while paused.
  connect(minutes_, &QSpinBox::valueChanged, this, [this] { Redraw(); });
  pause_ = new QPushButton(QStringLiteral("Пауза"));
  pause_->setObjectName("pause");
  pause_->setCheckable(true);
  // SetPaused sets the check only when it differs, so the toggled signal re-enters with the same
  // value and stops at the paused_ test.
  connect(pause_, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
  auto* csv = new QPushButton(QStringLiteral("Экспорт в CSV..."));
  connect(csv, &QPushButton::clicked, this, &TTrendForm::ExportAsked);
  auto* clear = new QPushButton(QStringLiteral("Очистить"));
  connect(clear, &QPushButton::clicked, this, &TTrendForm::Clear);

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("Последние")));
  bar->addWidget(minutes_);
  bar->addWidget(pause_);
  bar->addStretch(1);
  bar->addWidget(csv);
  bar->addWidget(clear);
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("Выходы (\"Добавить в тренд\" в списке выходов):")));
  side->addWidget(list_, 1);
  side->addWidget(remove);
  auto* body = new QHBoxLayout;
  body->addLayout(side);
  body->addWidget(view_, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(bar);
  l->addLayout(body, 1);
  resize(900, 480);

  // Samples are taken only while the live values are active and something is plotted, so the store
  // does not grow with empty rows.
  connect(&live_, &LiveValues::refreshed, this, [this] {
    if (live_.Active() && !series_.empty()) TakeSample(QDateTime::currentMSecsSinceEpoch());
  });
  // Before any sample, the axes show the chosen span ending now and the values 0..1.
  UpdateAxes(QDateTime::currentMSecsSinceEpoch(), 0, 1);
}

TTrendForm::~TTrendForm() = default;

void TTrendForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  emit visibilityChanged(true);
}

void TTrendForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  emit visibilityChanged(false);
}

QString TTrendForm::SeriesName(int i) const {
  return i >= 0 && i < SeriesCount() ? series_[static_cast<size_t>(i)].name : QString();
}

void TTrendForm::AddSeries(uint16_t addr, size_t comp, const QString& name, bool step) {
  // Duplicates are matched by address and component; the name and step of a repeated call are
  // ignored.
  for (const Series& s : series_)
    if (s.addr == addr && s.comp == comp) return;
  Series s;
  s.addr = addr;
  s.comp = comp;
  s.name = name;
  s.step = step;
  // The padding keeps values as long as times_, which Redraw and Csv rely on when they index both
  // with one i.
  s.values.assign(times_.size(), std::nullopt);  // it had no values before
  s.line = new QLineSeries;
  s.line->setName(name);
  chart_->addSeries(s.line);
  s.line->attachAxis(timeAxis_);
  s.line->attachAxis(valueAxis_);
  series_.push_back(std::move(s));
  list_->addItem(name);
}

void TTrendForm::RemoveSeries(int index) {
  if (index < 0 || index >= SeriesCount()) return;
  Series& s = series_[static_cast<size_t>(index)];
  // removeSeries hands the series back to the caller, hence the delete.
  chart_->removeSeries(s.line);
  delete s.line;
  series_.erase(series_.begin() + index);
  // takeItem gives the item to the caller, which deletes it.
  delete list_->takeItem(index);
  Redraw();
}

void TTrendForm::Clear() {
  while (!series_.empty()) RemoveSeries(SeriesCount() - 1);
  times_.clear();
  // A zero last_ makes Redraw end the span at the clock again.
  last_ = 0;
  UpdateAxes(QDateTime::currentMSecsSinceEpoch(), 0, 1);
}

void TTrendForm::SetMinutes(int minutes) { minutes_->setValue(minutes); }
int TTrendForm::Minutes() const { return minutes_->value(); }

void TTrendForm::SetPaused(bool paused) {
  if (pause_->isChecked() != paused) pause_->setChecked(paused);
  if (paused_ == paused) return;
  paused_ = paused;
  // The samples went on meanwhile: the picture catches up.
  if (!paused_) Redraw();
}

QList<QPointF> TTrendForm::Points(int series) const {
  return series >= 0 && series < SeriesCount() ? series_[static_cast<size_t>(series)].line->points() : QList<QPointF>();
}

void TTrendForm::TakeSample(qint64 msecs) {
  times_.push_back(msecs);
  last_ = msecs;
  for (Series& s : series_) s.values.push_back(sample_(s.addr, s.comp));
  // The time and the value of every series are popped together, so the lengths stay equal; the
  // limit is an hour before the new sample.
  while (!times_.empty() && times_.front() < msecs - kMaxMinutes * kMinute) {
    times_.pop_front();
    for (Series& s : series_) s.values.pop_front();
  }
  if (!paused_) Redraw();
}

void TTrendForm::Redraw() {
  // The span ends at the last sample rather than the clock, so the picture does not slide away
  // from the data between samples.
  const qint64 now = last_ ? last_ : QDateTime::currentMSecsSinceEpoch();
  const qint64 left = now - Minutes() * kMinute;
  // For example, 5 minutes is 300000 ms, and 300000 / 160 gives slices of 1875 ms.
  const qint64 slice = std::max<qint64>(1, (now - left) / kSlices);
  size_t first = 0;
  while (first < times_.size() && times_[first] < left) ++first;
  double lo = 0, hi = 0;
  bool any = false;
  for (Series& s : series_) {
    QList<QPointF> points;
    auto add = [&](qint64 t, double v) {
      // A switch holds its value until the next sample: a vertical edge.
      if (s.step && !points.isEmpty() && points.last().y() != v) points.append(QPointF(static_cast<qreal>(t), points.last().y()));
      points.append(QPointF(static_cast<qreal>(t), v));
      // lo and hi run over all series, so one value axis fits every line.
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    };
    // The lowest and the highest sample of each slice, in their order.
    qint64 current = -1;
    size_t low = 0, high = 0;
    // Emits the slice's lowest and highest samples in time order, or one point when both are the
    // same sample. For example, values 3, 7, 1 at i = 0, 1, 2 give low = 2 and high = 1, which
    // adds (t1, 7) and then (t2, 1).
    auto flush = [&] {
      if (current < 0) return;
      add(times_[std::min(low, high)], *s.values[std::min(low, high)]);
      if (low != high) add(times_[std::max(low, high)], *s.values[std::max(low, high)]);
    };
    for (size_t i = first; i < times_.size(); ++i) {
      // A missing value is skipped, and the line runs straight past it.
      if (!s.values[i]) continue;
      // This is the slice index counted from the left edge of the span.
      const qint64 k = (times_[i] - left) / slice;
      if (k != current) {
        flush();
        current = k;
        low = high = i;
      } else if (*s.values[i] < *s.values[low]) {
        low = i;
      } else if (*s.values[i] > *s.values[high]) {
        high = i;
      }
    }
    flush();
    s.line->replace(points);
  }
  // With no value shown, the axis falls back to 0..1.
  UpdateAxes(now, any ? lo : 0, any ? hi : 1);
}

void TTrendForm::UpdateAxes(qint64 now, double lo, double hi) {
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(now - Minutes() * kMinute), QDateTime::fromMSecsSinceEpoch(now));
  // A reversed range falls back to 0..1.
  if (hi < lo) {
    lo = 0;
    hi = 1;
  }
  // Some room above and below, so a flat line is not drawn on the frame.
  const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
  valueAxis_->setRange(lo - pad, hi + pad);
  // This may widen the range further to round tick values.
  valueAxis_->applyNiceNumbers();
}

QByteArray TTrendForm::Csv() const {
  QString text = QStringLiteral("Время");
  for (const Series& s : series_) text += ";" + s.name;
  text += "\r\n";
  for (size_t i = 0; i < times_.size(); ++i) {
    text += QDateTime::fromMSecsSinceEpoch(times_[i]).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // A missing value leaves an empty cell between the semicolons.
    for (const Series& s : series_) text += ";" + (s.values[i] ? Number(*s.values[i]) : QString());
    text += "\r\n";
  }
  return QByteArray::fromStdString(S(text));
}

bool TTrendForm::ExportCsv(const QString& file) const {
  // Written like the project: an earlier export of that name stays whole
  // until the new one is complete.
  const QByteArray data = Csv();
  // encodeName gives the name in the file system's local 8-bit encoding.
  return WriteFileAtomic(QFile::encodeName(file).toStdString(), std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

void TTrendForm::ExportAsked() {
  QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт тренда"), QStringLiteral("trend.csv"),
                                              QStringLiteral("CSV (*.csv)"));
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return;
  if (!ExportCsv(file)) CurrentPrompts().error(this, QStringLiteral("Ошибка записи в файл:\r\n") + file);
}

}  // namespace mv
