/*
 * Runs the group exchange and service commands that the constructor binds to main-window actions
 * and to the group tree's popup. Group export writes a file set through ExportGroup; the clipboard
 * variant puts the set's path on the clipboard. Import reads the set back, asks TImportForm for
 * options and applies ImportGroup inside one Document::Change. The service commands each run one
 * core transformation inside a Change and show its report as a message, a text form or the legacy
 * dialog. ChooseFile and StartDir supply the file-system paths, which stay as local 8-bit bytes
 * and are turned to QString only for display.
 */
#include "ExchangeCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <filesystem>

#include "ActionTable.h"
#include "Document.h"
#include "ExchangeForms.h"
#include "GroupPanel.h"
#include "MainWindow.h"
#include "ProjectCommands.h"
#include "ProjectDialogs.h"
#include "Prompts.h"
#include "QtText.h"
#include "exchange/AutoOrder.h"
#include "exchange/GroupExchange.h"
#include "exchange/LegacyTransform.h"
#include "exchange/ServiceTransforms.h"
#include "exchange/StorageSchemaExchange.h"
#include "model/Order.h"
#include "platform/Fs.h"

namespace mv {

namespace {

const char kExchangeFilter[] = "Экпорт-файлы (*.cpy)";

// Paths are kept as local 8-bit bytes, so they are decoded with QFile::decodeName rather than the
// Windows-1251 conversion Q uses.
QString FsPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A core message (Windows-1251) that names a file: the path in it is
// file-system bytes.
QString WithPath(const std::string& message, const std::string& path) {
  // An empty path would match at position 0 forever, so it is treated as absent and the whole
  // message goes through Q.
  const size_t at = path.empty() ? std::string::npos : message.find(path);
  if (at == std::string::npos) return Q(message);
  // Recurses on the rest so every occurrence is decoded. Example: "cannot open /t/a" with path
  // "/t/a" gives Q("cannot open ") + FsPath("/t/a") + WithPath(""), and the last call returns
  // Q("").
  return Q(message.substr(0, at)) + FsPath(path) + WithPath(message.substr(at + path.size()), path);
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code e1, e2;
  // weakly_canonical also resolves paths whose tail does not exist yet. If either call fails, the
  // result is false, even when both failed alike.
  return std::filesystem::weakly_canonical(a, e1) == std::filesystem::weakly_canonical(b, e2) && !e1 && !e2;
}

// The transformations ask their question on the GUI thread, where they run.
class PromptSink : public OperationSink {
 public:
  // The parent is only used as the owner of the question box and must outlive the sink.
  explicit PromptSink(QWidget* parent) : parent_(parent) {}
  // The log of these transformations is dropped; only their questions reach the user.
  void Log(const std::string&) override {}
  Answer Ask(const std::string& text, Buttons b) override {
    return CurrentPrompts().ask(parent_, QApplication::applicationName(), Q(text), b);
  }

 private:
  QWidget* parent_;
};

// Thrown inside an import's step so that the step takes back whatever a
// refused import did.
struct ImportRefused {};

}  // namespace

// The parent QObject is the window, so the commands live as long as it does.
ExchangeCommands::ExchangeCommands(MainWindow& w) : QObject(&w), w_(w), doc_(w.Doc()) {
  ActionTable& a = w.Actions();
  QTreeWidget* tree = w.Groups()->Tree();
  // The separator is added before the four group actions, so in the tree's popup it sits above
  // them.
  auto* sep = new QAction(tree);
  sep->setSeparator(true);
  tree->addAction(sep);
  const std::pair<const char*, std::function<void()>> group[] = {
      {"actGroupExport", [this] { Export(false); }},
      {"actGroupImport", [this] { Import(false); }},
      {"actGroupCopy", [this] { Export(true); }},
      {"actGroupPaste", [this] { Import(true); }},
  };
  // Bind gives the action back, and that same action is added to the tree, so menu, popup and key
  // share one QAction.
  for (const auto& [name, run] : group) tree->addAction(a.Bind(name, run));
  // Copy and paste are keys of the group tree: elsewhere they copy text.
  a.KeyOnlyIn("actGroupCopy", tree);
  a.KeyOnlyIn("actGroupPaste", tree);

  // These actions are only bound and are not added to the tree popup.
  a.Bind("actCsv", [this] { ExportCsv(); });
  a.Bind("actMchaToMchb", [this] { MchaToMchb(); });
  a.Bind("actIrregular", [this] { Irregular(); });
  a.Bind("actIrrToReq", [this] { IrregularToRequest(); });
  a.Bind("actLegacy", [this] { Legacy(); });
  a.Bind("actAutoSort", [this] { AutoSort(); });
}

std::string ExchangeCommands::ChooseFile(bool save, const QString& title, const std::string& dir, const QString& name,
                                         const QString& filter, const QString& suffix) {
  QFileDialog d(&w_, title, FsPath(dir), filter);
  // The non-native dialog is used, so the title, suffix and preselected name behave the same on
  // every desktop.
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d.setDefaultSuffix(suffix);
  if (!name.isEmpty()) d.selectFile(name);
  // A cancelled dialog or an empty selection both give an empty string, which every caller reads
  // as "stop".
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  // The chosen name goes back to file-system bytes, the form the core functions take paths in.
  return QFile::encodeName(d.selectedFiles().first()).toStdString();
}

std::string ExchangeCommands::StartDir() const {
  std::string dir = ExportDir(doc_.Home());
  // A remembered export folder is used only while it still exists; otherwise the dialogs fall back
  // to the program's "temp" folder.
  if (!dir.empty() && DirExists(dir)) return dir;
  dir = doc_.Home().Find("temp");
  // Created here so the dialog never opens on a missing folder.
  MakeDirs(dir);
  return dir;
}

// --- Group exchange -----------------------------------------------------------

void ExchangeCommands::Export(bool toClipboard) {
  const int32_t id = w_.Groups()->SelectedGroupId();
  const TProject& p = doc_.Project();
  // Group 0 or an id no longer in the project means there is nothing to export; no message is
  // shown.
  if (id == 0 || !p.Groups.Find(id)) return;
  const ProgramFolder& home = doc_.Home();
  const std::string clipboardBase = ClipboardBase(home);
  // The clipboard copy always writes to this fixed place; only a file export lets the user pick
  // another.
  std::string path = clipboardBase + ".cpy";
  if (!toClipboard) {
    path = ChooseFile(true, QStringLiteral("Экспорт группы"), StartDir(), QStringLiteral("ExportGroup"),
                      QString::fromUtf8(kExchangeFilter), QStringLiteral("cpy"));
    if (path.empty()) return;
  }
  const std::string base = ExchangeBase(path);
  StorageSchemaExchange schemas;
  // The schemas object is handed to the core export to use during this single call.
  ExportResult r = ExportGroup(p, id, base, &schemas);
  if (!r.ok) {
    // The core message may contain the base path as raw bytes; WithPath decodes just those parts.
    CurrentPrompts().error(&w_, WithPath(r.message, base));
    return;
  }
  // The clipboard carries the path of the set; another window reads the files.
  if (toClipboard || SamePath(base, clipboardBase))
    QApplication::clipboard()->setText(FsPath(ClipboardText(base + ".cpy")));
  // Runs only after a successful export, so a failed one does not move the start folder.
  RememberExportDir(home, path);
  w_.MessagePanel()->setText(QStringLiteral("Экспортировано логических блоков: %1").arg(r.blocks));
}

void ExchangeCommands::Import(bool fromClipboard) {
  // Without a current tree item there is no place to insert under.
  if (!w_.Groups()->Tree()->currentItem()) return;
  const int32_t under = w_.Groups()->SelectedGroupId();
  std::string path;
  if (fromClipboard) {
    std::string why;
    // The clipboard text is turned back into file-system bytes so it matches what Export put
    // there.
    const std::string text = QFile::encodeName(QApplication::clipboard()->text()).toStdString();
    if (!ClipboardPath(text, path, why)) {
      CurrentPrompts().info(&w_, Q(why));
      return;
    }
  } else {
    path = ChooseFile(false, QStringLiteral("Импорт группы"), StartDir(), QStringLiteral("ExportGroup"),
                      QString::fromUtf8(kExchangeFilter), QStringLiteral("cpy"));
    if (path.empty()) return;
  }
  const std::string base = ExchangeBase(path);
  ExchangeSet set;
  ExchangeReadResult read = ReadExchangeSet(base, set);
  // Any other read error is reported with its path.
  if (read.notAGroup) return;  // not a group: nothing to import, nothing to say
  if (!read.ok) {
    CurrentPrompts().error(&w_, WithPath(read.message, base));
    return;
  }
  // The dialog is seeded from the set itself, so the fast fields start from what the set contains.
  TImportForm f(InitialImportOptions(set), &w_);
  if (f.exec() != QDialog::Accepted) return;
  const ImportOptions o = f.Options();
  // The undo caption and report title use the first group's name after the chosen replacements; a
  // set with no groups gives an empty name.
  const QString name = set.groups.empty() ? QString() : Q(ApplyReplacements(o, set.groups[0].Name));
  StorageSchemaExchange schemas;
  ImportResult r;
  try {
    // The whole import is one undo step named after the group.
    doc_.Change(QStringLiteral("импорт группы ") + name, [&] {
      r = ImportGroup(doc_.Project(), set, under, o, &schemas);
      // r is assigned before the throw, so the handler below can still read r.message after Change
      // has let the exception through.
      if (!r.ok) throw ImportRefused{};
    });
  } catch (const ImportRefused&) {
    CurrentPrompts().error(&w_, WithPath(r.message, base));
    return;
  }
  RememberExportDir(doc_.Home(), path);
  // A result without a root group (0) falls back to the group the import went under.
  ShowGroupAfterImport(r.rootGroupId ? r.rootGroupId : under);
  w_.MessagePanel()->setText(QStringLiteral("Импортировано логических блоков: %1").arg(r.blocks.size()));
  // Blocks the filter left behind and tags whose archive or message this
  // project lacks are what the person must see; a plain import says its count.
  if (r.skipped.empty() && r.missingEntries.empty()) return;
  TTextForm report(QStringLiteral("Импорт группы ") + name,
                   Q(ImportReport(o, r)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), true, &w_);
  report.setObjectName("ImportReport");
  report.resize(640, 400);
  report.exec();
}

void ExchangeCommands::ShowGroupAfterImport(int32_t groupId) {
  GroupPanel* g = w_.Groups();
  // When the wanted group is already selected and has a current item, reselecting is skipped.
  if (g->SelectedGroupId() == groupId && g->Tree()->currentItem()) return;  // the trees were rebuilt on the change
  g->SelectGroup(groupId);
}

// --- Сервис ---------------------------------------------------------------------

void ExchangeCommands::ExportCsv() {
  const TProject& p = doc_.Project();
  // An unsaved project has no file name, so the dialog then starts in the program folder.
  const std::string dir = p.FileName.empty() ? doc_.Home().Path() : DirName(p.FileName);
  const std::string file = ChooseFile(true, QStringLiteral("Экспорт блоков в CSV"), dir, QString(),
                                      QStringLiteral("Файл CSV (*.csv)"), QStringLiteral("csv"));
  if (file.empty()) return;
  // The core function reports only success or failure, so the message names the file rather than a
  // cause.
  if (!mv::ExportCsv(p, file)) {
    CurrentPrompts().error(&w_, QStringLiteral("Ошибка записи в файл данных:\r\n") + FsPath(file));
    return;
  }
  CurrentPrompts().info(&w_, Q(CsvDoneMessage({})) + FsPath(file));
}

void ExchangeCommands::MchaToMchb() {
  PromptSink sink(&w_);
  ServiceResult r;
  doc_.Change(QStringLiteral("замена MCHA на MCHB"), [&] { r = ReplaceMchaByMchb(doc_.Project(), sink); });
  // When the transformation asked nothing, nothing is shown; otherwise the tree is moved to group
  // 0 before the report.
  if (!r.asked) return;
  // Every block is listed, the converted ones among them.
  w_.Groups()->SelectGroup(0);
  CurrentPrompts().info(&w_, Q(r.report));
}

void ExchangeCommands::Irregular() {
  ServiceResult r;
  doc_.Change(QStringLiteral("irregular теги"), [&] { r = MarkIrregularTags(doc_.Project()); });
  // An empty title marks a short result that fits a message box; a titled one is a long report in
  // a scrolling text form.
  if (r.title.empty()) {
    CurrentPrompts().info(&w_, Q(r.report));
    return;
  }
  TTextForm f(Q(r.title), Q(r.report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), true, &w_);
  f.setObjectName("IrregularReport");
  // Both scroll bars are always shown, since the report lines are long and not wrapped.
  f.Text()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  f.Text()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  f.resize(500, 600);
  f.exec();
}

void ExchangeCommands::IrregularToRequest() {
  ServiceResult r;
  // Qualified with mv:: because the member of the same name would hide the core function.
  doc_.Change(QStringLiteral("irregular теги в запрашиваемые"), [&] { r = mv::IrregularToRequest(doc_.Project()); });
  CurrentPrompts().info(&w_, Q(r.report));
}

void ExchangeCommands::Legacy() {
  TLegacyForm f(
      [this] {
        ServiceResult r;
        doc_.Change(QStringLiteral("преобразование устаревших блоков"),
                    [&] { r = TransformLegacyBlocks(doc_.Project()); });
        return r.report;
      },
      &w_);
  f.exec();
}

void ExchangeCommands::AutoSort() {
  BlockOrderResult r;
  // The exclusion filters are read before the change, so the undo step covers only the reordering.
  const std::vector<ExclusionFilter> filters = ReadExclusionFilters(doc_.Home().Find("Cfg/filterA.txt"));
  doc_.Change(QStringLiteral("автосортировка блоков"), [&] { r = AutoOrderBlocks(doc_.Project(), filters); });
  CurrentPrompts().info(&w_, Q(r.Message()));
  // Runs after the change has ended, once the new order is in the project.
  w_.ProjectCmds()->LaterRefs();
}

}  // namespace mv
