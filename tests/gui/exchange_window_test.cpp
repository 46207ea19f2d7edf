// Group exchange and the service commands in the main window: export and
// import through the file dialogs and the import dialog, copy and paste
// between two windows through the clipboard, refused imports, a mass
// transformation and the automatic processing order, each as one undo step.
#include <QAction>
#include "GuiTestMain.h"
#include "BuildPaths.h"
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "Document.h"
#include "GroupPanel.h"
#include "MainWindow.h"
#include "ProjectDialogs.h"
#include "Prompts.h"
#include "QtTestUtil.h"
#include "QtText.h"
#include "exchange/ExchangeForms.h"
#include "model/Groups.h"
#include "platform/Fs.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"

using namespace mv;
using mv::test::WindowTestHome;

namespace {

// Answers the next modal dialog of type T: fill it, then accept it unless it
// closed itself. A timer, not a loop of its own, so that dialogs opening one
// after the other (a file dialog, then the import dialog) are all answered.
template <class T>
QPointer<QTimer> WhenShown(std::function<void(T*)> fill, bool* seen = nullptr) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, fill, seen] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d && clock->elapsed() < 5000) return;
    timer->stop();
    timer->deleteLater();
    if (!d) return;
    if (seen) *seen = true;
    fill(d);
    if (d->isVisible()) static_cast<QDialog*>(d)->accept();
  });
  timer->start(10);
  return timer;
}

// A file dialog answered with a path, as typed into its name field.
void WhenFileDialog(const std::string& path) {
  WhenShown<QFileDialog>([path](QFileDialog* d) {
    d->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
    static_cast<QDialog*>(d)->done(QDialog::Accepted);
  });
}

// The import dialog in fast mode: old number -> new number, then "Ок".
void WhenImportForm(const QString& oldText, const QString& newText, QString* shownOld = nullptr) {
  WhenShown<TImportForm>([=](TImportForm* f) {
    if (shownOld) *shownOld = f->OldText()->text();
    f->OldText()->setText(oldText);
    f->NewText()->setText(newText);
    QTest::mouseClick(f->Ok(), Qt::LeftButton);
  });
}

// Screenshots of the windows, taken when MV_SCREENS names a folder.
void Snap(QWidget* w, const char* name) {
  const QString file = qEnvironmentVariable("MV_SCREENS") + "/" + name + ".png";
  QTest::qWait(300);
  if (QGuiApplication::platformName() == "xcb")
    QProcess::execute("import", {"-window", "root", file});
  else
    w->grab().save(file);
}

std::string BlockNames(const TProject& p) {
  std::string r;
  for (const TBaseDevice* d : p.Blocks())
    if (d) r += std::to_string(d->Addr) + ":" + d->Name + ",";
  return r;
}

// The block names the block tree shows for the selected group.
std::string Shown(MainWindow& w) {
  std::vector<std::string> names;
  for (uint16_t a : w.Blocks()->ShownBlocks()) names.push_back(w.Doc().Project().Dev(a)->Name);
  std::sort(names.begin(), names.end());
  std::string r;
  for (const std::string& n : names) r += n + ",";
  return r;
}

}  // namespace

class ExchangeWindowTest : public QObject {
  Q_OBJECT

  std::string home_;
  QStringList questions_, errors_, infos_;
  Answer answer_ = Answer::Yes;

  // "Pump 1" shows Pump 1 and Valve 1 (the valve reads the pump, the pump
  // reads the block outside the group); Common stays outside.
  std::string MakeLine(const std::string& name) {
    TProject p;
    p.Settings.ProjectName = "P " + name;
    for (const char* n : {"Common", "Pump 1", "Valve 1"}) CreateBlockAsDialog(p, "TRIG", n, "", 0);
    p.Edit(2)->Comps[0].RefAddr = 1;
    p.Edit(2)->Comps[0].RefNum = 0;
    p.Edit(1)->Comps[1].RefAddr = 0;
    p.Edit(1)->Comps[0].RefAddr = kRefConst;  // a setpoint travels as it is
    p.Edit(1)->Comps[0].RefNum = 1;
    AddGroup(p, 0, "Pump 1", "*1", "");
    return Save(p, name);
  }
  std::string Save(TProject& p, const std::string& name) {
    std::string path = PathJoin(home_ + "/Projects", name + ".ziv");
    SaveProject(p, path);
    return path;
  }
  std::unique_ptr<MainWindow> Open(const std::string& path) {
    auto w = std::make_unique<MainWindow>(ProgramFolder(home_));
    if (!w->OpenProjectFile(path)) return nullptr;
    return w;
  }
  void Run(MainWindow& w, const char* action) { w.Actions().Get(action)->trigger(); }

 private slots:
  void initTestCase() {
    home_ = WindowTestHome("mvexchangetest");
    MakeDirs(home_ + "/sets");
    Prompts& p = CurrentPrompts();
    p.ask = [this](QWidget*, const QString&, const QString& text, Buttons) {
      questions_.push_back(text);
      return answer_;
    };
    p.error = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    p.info = [this](QWidget*, const QString& text) { infos_.push_back(text); };
  }
  void cleanupTestCase() { std::filesystem::remove_all(home_); }
  void init() {
    questions_.clear();
    errors_.clear();
    infos_.clear();
    answer_ = Answer::Yes;
  }

  void exportToFilesAndImportThroughTheDialog() {
    auto w = Open(MakeLine("line"));
    QVERIFY(w);
    QVERIFY(w->Groups()->SelectGroup(1));
    const std::string set = home_ + "/sets/pump.cpy";
    WhenFileDialog(set);
    Run(*w, "actGroupExport");
    for (const char* e : {".cpy", ".cp0", ".cp1", ".cp2", ".cp3", ".cp4", ".cp5", ".cp6"})
      QVERIFY2(FileExists(home_ + "/sets/pump" + e), e);
    // An export changes nothing.
    QVERIFY(!w->Doc().Undo().CanUndo());
    QVERIFY(!w->Doc().Modified());
    QVERIFY(errors_.empty());

    // Into the root, fast mode: every "1" becomes "2".
    const std::string before = BlockNames(w->Doc().Project());
    QVERIFY(w->Groups()->SelectGroup(0));
    QString shownOld;
    WhenFileDialog(set);
    WhenImportForm("1", "2", &shownOld);
    Run(*w, "actGroupImport");
    QVERIFY2(errors_.empty(), qPrintable(errors_.value(0)));
    QCOMPARE(shownOld, QStringLiteral("Pump 1"));

    const TProject& p = w->Doc().Project();
    const TFilterRec* g = nullptr;
    for (const TFilterRec& r : p.Groups.items)
      if (r.Name == "Pump 2") g = &r;
    QVERIFY(g);
    QCOMPARE(g->ParentId, 0);
    QCOMPARE(g->Masks, std::string("*2"));
    // The new group is selected and shows the copies.
    QCOMPARE(w->Groups()->SelectedGroupId(), g->Id);
    QCOMPARE(BlockNames(p), before + "3:Pump 2,4:Valve 2,");
    QCOMPARE(Shown(*w), std::string("Pump 2,Valve 2,"));
    // The valve follows its pump; the pump's reference out of the set is
    // emptied, its constant kept.
    QCOMPARE(p.Dev(4)->Comps[0].RefAddr, uint16_t(3));
    QCOMPARE(p.Dev(3)->Comps[1].RefAddr, kRefEmpty);
    QCOMPARE(p.Dev(3)->Comps[0].RefAddr, kRefConst);

    // One step takes it all back.
    QVERIFY(w->Doc().Modified());
    QCOMPARE(w->Doc().Undo().UndoName(), S(QStringLiteral("импорт группы Pump 2")));
    QVERIFY(w->Doc().UndoStep());
    QVERIFY(!w->Doc().Undo().CanUndo());
    QCOMPARE(BlockNames(p), before);
    QCOMPARE(p.Groups.items.size(), size_t(1));
    QVERIFY(!w->Doc().Modified());
  }

  void copyInOneWindowPasteInAnother() {
    auto from = Open(MakeLine("source"));
    TProject other;
    other.Settings.ProjectName = "P target";
    CreateBlockAsDialog(other, "CNT", "Fan", "", 0);
    AddGroup(other, 0, "Hall", "", "");
    auto to = Open(Save(other, "target"));
    QVERIFY(from && to);

    // Ctrl+C copies the group only in the group tree; elsewhere it is the
    // widget's own copy.
    from->show();
    from->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(from.get()));
    QVERIFY(from->Groups()->SelectGroup(1));
    QApplication::clipboard()->clear();
    from->Blocks()->Tree()->setFocus();
    QTest::keyClick(from->Blocks()->Tree(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!QApplication::clipboard()->text().startsWith("~~~"));
    from->Groups()->Tree()->setFocus();
    QTest::keyClick(from->Groups()->Tree(), Qt::Key_C, Qt::ControlModifier);
    const QString clip = QApplication::clipboard()->text();
    QVERIFY2(clip.startsWith("~~~Morvantis_copy_group_id~~~"), qPrintable(clip));
    QVERIFY(clip.endsWith("temp.cpy"));
    QVERIFY(!from->Doc().Undo().CanUndo());

    // Pasted below "Hall" of the other project, the numbers kept.
    QVERIFY(to->Groups()->SelectGroup(1));
    WhenImportForm("1", "1");
    Run(*to, "actGroupPaste");
    QVERIFY2(errors_.empty(), qPrintable(errors_.value(0)));
    const TProject& p = to->Doc().Project();
    QCOMPARE(BlockNames(p), std::string("0:Fan,1:Pump 1,2:Valve 1,"));
    QCOMPARE(p.Dev(2)->Comps[0].RefAddr, uint16_t(1));
    QCOMPARE(p.Groups.items.size(), size_t(2));
    QCOMPARE(p.Groups.items[1].ParentId, 1);
    QCOMPARE(Shown(*to), std::string("Pump 1,Valve 1,"));
    QVERIFY(to->Doc().UndoStep());
    QCOMPARE(BlockNames(p), std::string("0:Fan,"));
    QVERIFY(!from->Doc().Modified());
  }

  // An import that leaves a block behind, into a new project without the
  // archive its tag uses, shows its report; the tag keeps its update kind
  // and archive as the record holds them.
  void importReportShowsSkippedBlocksAndMissingEntries() {
    auto c = [](const char* utf8) { return S(QString::fromUtf8(utf8)); };
    TProject src;
    src.Settings.ProjectName = "P src";
    src.Archives.items = {{1, "MINUTE", 60000, 100, ""}};
    for (const char* n : {"Насос 1", "Датчик давления насоса 1"}) CreateBlockAsDialog(src, "TRIG", c(n), "", 0);
    src.Edit(0)->EnableTag(2, 0, 0, 1);
    src.Edit(0)->Comps[2].TagArcId = 1;
    src.Edit(1)->GroupStr = "LA";
    AddGroup(src, 0, c("Насос 1"), c("Насос 1*"), "LA");
    auto from = Open(Save(src, "report-src"));
    QVERIFY(from && from->Groups()->SelectGroup(1));
    const std::string set = home_ + "/sets/report.cpy";
    WhenFileDialog(set);
    Run(*from, "actGroupExport");

    MainWindow to{ProgramFolder(home_)};
    QVERIFY(to.Doc().New());
    QVERIFY(to.Groups()->SelectGroup(0));
    QString report;
    WhenFileDialog(set);
    WhenImportForm(QStringLiteral("Насос 1"), QStringLiteral("Насос 2"));
    WhenShown<TTextForm>([&](TTextForm* f) { report = f->Text()->toPlainText(); });
    Run(to, "actGroupImport");
    QVERIFY2(errors_.empty(), qPrintable(errors_.value(0)));
    QVERIFY2(report.contains(QStringLiteral("Пропущено логических блоков: 1 (быстрое копирование берёт блок, только "
                                            "если его название содержит \"Насос 1\"):\n  TRIG Датчик давления насоса 1\n")) &&
                 report.contains(QStringLiteral(" - архив 1 \"MINUTE\"")),
             qPrintable(report));
    const TBaseDevice* pump = to.Doc().Project().Dev(0);
    QVERIFY(pump && pump->Name == c("Насос 2"));
    QCOMPARE(int(pump->Comps[2].TagExtType), 1);
    QCOMPARE(pump->Comps[2].TagArcId, 1);
    QVERIFY(!to.Doc().Project().Dev(1));
  }

  // Nothing of a refused exchange reaches the project or its undo stack.
  void refusedExchangesChangeNothing() {
    auto w = Open(MakeLine("refusals"));
    QVERIFY(w);
    QVERIFY(w->Groups()->SelectGroup(1));
    const std::string good = home_ + "/sets/good.cpy";
    WhenFileDialog(good);
    Run(*w, "actGroupExport");
    QVERIFY(FileExists(good));
    // A ".cp1" one byte short of its records.
    for (const char* e : {".cpy", ".cp0", ".cp1", ".cp2", ".cp3", ".cp4", ".cp5", ".cp6"}) {
      std::filesystem::copy_file(home_ + "/sets/good" + e, home_ + "/sets/short" + e,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::resize_file(home_ + "/sets/short.cp1", std::filesystem::file_size(home_ + "/sets/short.cp1") - 1);

    struct Case {
      const char* what;
      std::function<void()> run;
      const char* says;  // part of the message shown
    } cases[] = {
        {"a damaged set",
         [&] {
           WhenFileDialog(home_ + "/sets/short.cpy");
           Run(*w, "actGroupImport");
         },
         "short.cp1"},
        {"a clipboard without the marker",
         [&] {
           QApplication::clipboard()->setText(QString::fromStdString(good));
           Run(*w, "actGroupPaste");
         },
         ""},
        {"a clipboard naming a relative path",
         [&] {
           QApplication::clipboard()->setText("~~~Morvantis_copy_group_id~~~sets/good.cpy");
           Run(*w, "actGroupPaste");
         },
         ""},
        {"an export over a project of the folder",
         [&] {
           WhenFileDialog(home_ + "/Projects/refusals.cpy");
           Run(*w, "actGroupExport");
         },
         ""},
    };
    const std::string before = BlockNames(w->Doc().Project());
    for (const Case& c : cases) {
      init();
      bool dialog = false;
      QPointer<QTimer> watch = WhenShown<TImportForm>([](TImportForm* f) { f->reject(); }, &dialog);
      c.run();
      delete watch.data();
      const QStringList said = errors_ + infos_;
      QVERIFY2(said.size() == 1, c.what);
      QVERIFY2(said[0].contains(c.says), qPrintable(said[0]));
      QVERIFY2(!dialog, c.what);
      QVERIFY2(!w->Doc().Undo().CanUndo(), c.what);
      QVERIFY2(!w->Doc().Modified(), c.what);
      QCOMPARE(BlockNames(w->Doc().Project()), before);
      QCOMPARE(w->Doc().Project().Groups.items.size(), size_t(1));
    }
    QVERIFY(!FileExists(home_ + "/Projects/refusals.cpy"));
  }

  // The demo project: the group tree's popup with the exchange commands and
  // the import dialog of a pasted group.
  void screens() {
    if (qEnvironmentVariableIsEmpty("MV_SCREENS")) QSKIP("MV_SCREENS names no folder");
    auto w = Open(mv::test::BuildHomeDir() + "/Projects/demo.ziv");
    QVERIFY(w);
    w->resize(1300, 850);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTreeWidget* tree = w->Groups()->Tree();
    QVERIFY(!w->Doc().Project().Groups.items.empty());
    QVERIFY(w->Groups()->SelectGroup(w->Doc().Project().Groups.items.front().Id));
    QMenu menu;
    menu.addActions(tree->actions());
    menu.popup(tree->viewport()->mapToGlobal(tree->visualItemRect(tree->currentItem()).center()));
    Snap(&menu, "group-popup");
    menu.close();
    Run(*w, "actGroupCopy");
    QVERIFY(w->Groups()->SelectGroup(0));
    WhenShown<TImportForm>([](TImportForm* f) {
      f->OldText()->setText("1");
      f->NewText()->setText("3");
      Snap(f, "import-dialog");
      f->Extended()->click();
      Snap(f, "import-dialog-extended");
      f->Fast()->click();
      QTest::mouseClick(f->Ok(), Qt::LeftButton);
    });
    Run(*w, "actGroupPaste");
    Snap(w.get(), "after-paste");
    QVERIFY(w->Doc().UndoStep());
  }

  void mchaToMchbIsOneStep() {
    TProject p0;
    p0.Settings.ProjectName = "P machines";
    CreateBlockAsDialog(p0, "MCHA", "Machine", "M1", 0);
    CreateBlockAsDialog(p0, "TRIG", "Lamp", "", 0);
    p0.Edit(1)->Comps[0].RefAddr = 0;
    auto w = Open(Save(p0, "machines"));
    QVERIFY(w);
    const TProject& p = w->Doc().Project();

    answer_ = Answer::No;
    Run(*w, "actMchaToMchb");
    QCOMPARE(questions_.size(), 1);
    QVERIFY(!w->Doc().Undo().CanUndo());
    QCOMPARE(QString::fromStdString(p.Dev(0)->DevType), QStringLiteral("MCHA"));

    answer_ = Answer::Yes;
    Run(*w, "actMchaToMchb");
    QCOMPARE(questions_.back(), QStringLiteral("Заменить все блоки типа MCHA на MCHB?"));
    QCOMPARE(infos_, QStringList{QStringLiteral("Сконвертировано логических блоков: 1")});
    QCOMPARE(QString::fromStdString(p.Dev(0)->DevType), QStringLiteral("MCHB"));
    QCOMPARE(p.Dev(0)->Name, std::string("Machine"));
    QCOMPARE(p.Dev(1)->Comps[0].RefAddr, uint16_t(0));
    QCOMPARE(w->Doc().Undo().UndoName(), S(QStringLiteral("замена MCHA на MCHB")));
    QVERIFY(w->Doc().UndoStep());
    QVERIFY(!w->Doc().Undo().CanUndo());
    QCOMPARE(QString::fromStdString(p.Dev(0)->DevType), QStringLiteral("MCHA"));
    QVERIFY(!w->Doc().Modified());
  }

  void autoSortThenUndo() {
    // A reads B, B reads C: processed in the wrong order.
    TProject p0;
    p0.Settings.ProjectName = "P order";
    for (const char* n : {"A", "B", "C"}) CreateBlockAsDialog(p0, "TRIG", n, "", 0);
    p0.Edit(0)->Comps[0].RefAddr = 1;
    p0.Edit(1)->Comps[0].RefAddr = 2;
    auto w = Open(Save(p0, "order"));
    QVERIFY(w);
    const TProject& p = w->Doc().Project();
    auto orders = [&] {
      return std::vector<int>{p.Dev(0)->Order, p.Dev(1)->Order, p.Dev(2)->Order};
    };
    const std::vector<int> before = orders();

    bool laterRefsShown = false;
    WhenShown<TLaterRefsForm>([](TLaterRefsForm*) {}, &laterRefsShown);
    Run(*w, "actAutoSort");
    QVERIFY(laterRefsShown);
    QCOMPARE(infos_, QStringList{QStringLiteral("Изменён порядок блоков: 2")});
    QCOMPARE(orders(), (std::vector<int>{2, 1, 0}));
    QCOMPARE(w->Doc().Undo().UndoName(), S(QStringLiteral("автосортировка блоков")));
    QVERIFY(w->Doc().UndoStep());
    QVERIFY(!w->Doc().Undo().CanUndo());
    QCOMPARE(orders(), before);
    QVERIFY(!w->Doc().Modified());
  }
};

MV_GUI_TEST(ExchangeWindowTest)
#include "exchange_window_test.moc"
