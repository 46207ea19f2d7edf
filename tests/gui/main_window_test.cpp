// The main window (offscreen): trees, sorting, navigation, adding blocks,
// unsaved changes, recent projects, groups, project parameters, settings.
#include <QAction>
#include "GuiTestMain.h"
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "ActionTable.h"
#include "BlockCommands.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "GroupDialogs.h"
#include "GroupPanel.h"
#include "HeaderStrip.h"
#include "MainWindow.h"
#include "ProjectCommands.h"
#include "QtTestUtil.h"
#include "NewDeviceForm.h"
#include "ProjectParamsForm.h"
#include "Prompts.h"
#include "QtText.h"
#include "project/Factory.h"
#include "model/Groups.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"

using namespace mv;
using mv::test::WhenDialog;

namespace {

// Collects the text of every leaf item that has a grandparent, in the iterator's pre-order, each
// followed by a comma; top-level items and their direct children are skipped, so a result reads
// like "0002 - Pump 2,0000 - Pump 1,".
std::string Names(QTreeWidget* tree) {
  std::string r;
  QTreeWidgetItemIterator it(tree);
  for (; *it; ++it)
    if ((*it)->childCount() == 0 && (*it)->parent() && (*it)->parent()->parent()) r += S((*it)->text(0)) + ",";
  return r;
}

}  // namespace

// QtTest runs the private slots in declaration order: initTestCase once, init before each test,
// then cleanupTestCase; the fields below carry the prompt log across those calls.
class MainWindowTest : public QObject {
  Q_OBJECT

  std::string home_;
  // Texts of every question prompt, in the order asked; init clears it before each test.
  std::vector<QString> questions_;
  // Both error and info prompts append here, so tests check the latest message with back().
  std::vector<QString> errors_;
  // What every question prompt returns; tests set it just before the action that asks, and several
  // reset it to No at their end so the next test starts from No.
  Answer answer_ = Answer::No;

  // Binary mode keeps "\r\n" unchanged; the temporary stream is flushed and closed at the end of
  // the statement, before the caller reads the file.
  void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // A project file with the blocks given as (type, name) pairs.
  std::string MakeProject(const std::string& name, const std::vector<std::pair<std::string, std::string>>& blocks,
                          std::function<void(TProject&)> tweak = nullptr) {
    // The project is built in memory, then tweak runs after every block exists so it can edit
    // blocks by address; the tests expect addresses 0, 1, 2… in the order the pairs are given.
    TProject p;
    p.Settings.ProjectName = "P " + name;
    for (const auto& [t, n] : blocks) CreateBlockAsDialog(p, t, n, "", 0);
    if (tweak) tweak(p);
    std::string path = PathJoin(home_ + "/Projects", name + ".ziv");
    SaveProject(p, path);
    return path;
  }

 private slots:
  void initTestCase() {
    // The second argument holds description lines for TRIG; listsHeaderAndContextHelp reads back
    // the first one in the message panel.
    home_ = mv::test::WindowTestHome("mvguitest", "TRIG\\ 0 0 RS trigger\r\nTRIG\\Set 0 0 set input\r\n");
    // Every prompt is replaced so no modal box can block an offscreen run; questions and messages
    // are only recorded.
    Prompts& p = CurrentPrompts();
    p.ask = [this](QWidget*, const QString&, const QString& text, Buttons) {
      questions_.push_back(text);
      return answer_;
    };
    p.error = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    p.info = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    // Any request for a file name gets "saved", so a save that has no file name writes
    // Projects/saved.ziv, which two tests look for.
    p.input = [](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
      return QStringLiteral("saved");
    };
  }
  void cleanupTestCase() { std::filesystem::remove_all(home_); }
  // Deleting mv.ini makes every test start from the window's default settings; std::remove just
  // fails if the file is missing.
  void init() {
    questions_.clear();
    errors_.clear();
    std::remove((home_ + "/cfg/mv.ini").c_str());
  }

  // Group 1 "Pumps" matches names by the mask Pump*, and group 2 "Marked" matches the block whose
  // GroupStr is M, so one group is chosen by name and the other by mark.
  void treeFollowsGroupsAndComplement() {
    std::string f = MakeProject("groups", {{"TRIG", "Pump 1"}, {"TRIG", "Valve 1"}, {"AND", "Pump 2"}, {"CNT", "Fan"}},
                                [](TProject& p) {
                                  AddGroup(p, 0, "Pumps", "Pump*", "");
                                  p.Edit(1)->GroupStr = "M";
                                  AddGroup(p, 0, "Marked", "", "M");
                                });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    QCOMPARE(w.Blocks()->ShownBlocks().size(), size_t(4));
    // With the root group selected, the top tree item is the all-blocks node and all four blocks
    // are shown.
    QCOMPARE(w.Blocks()->Tree()->topLevelItem(0)->text(0), QStringLiteral("Все лог.блоки проекта"));
    QVERIFY(w.Groups()->SelectGroup(1));
    // The expected order puts Pump 2 (AND) before Pump 1 (TRIG), and later Fan (CNT) before Valve
    // 1 (TRIG).
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0002 - Pump 2,0000 - Pump 1,"));
    QCOMPARE(w.Blocks()->Tree()->topLevelItem(0)->text(0), QStringLiteral("Pumps\\"));
    // The complement shows the blocks outside the group: Fan and Valve 1.
    w.Actions().Get("actComplement")->trigger();
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0003 - Fan,0001 - Valve 1,"));
    // Triggered a second time to switch the complement off before the next group is selected.
    w.Actions().Get("actComplement")->trigger();
    QVERIFY(w.Groups()->SelectGroup(2));
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0001 - Valve 1,"));
  }

  // Order values are 3, 2, 0, 1 for addresses 0 to 3, so each of the three sorts gives a different
  // sequence.
  void threeSortOrders() {
    std::string f = MakeProject("sort", {{"TRIG", "10 Pump"}, {"TRIG", "9 Fan"}, {"TRIG", "Valve"}, {"TRIG", "Air"}},
                                [](TProject& p) {
                                  p.Edit(0)->Order = 3;
                                  p.Edit(1)->Order = 2;
                                  p.Edit(2)->Order = 0;
                                  p.Edit(3)->Order = 1;
                                });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    // The default order compares the leading numbers by value: "9 Fan" comes before "10 Pump",
    // then "Air" and "Valve".
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0001 - 9 Fan,0000 - 10 Pump,0003 - Air,0002 - Valve,"));
    QVERIFY(w.Blocks()->SelectBlock(3));
    w.Blocks()->Sort(TreeSort::ByAddress);
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0000 - 10 Pump,0001 - 9 Fan,0002 - Valve,0003 - Air,"));
    QCOMPARE(w.Blocks()->SelectedBlock()->Addr, uint16_t(3));  // the selection is kept
    w.Blocks()->Sort(TreeSort::ByOrder);
    // By Order: Valve (0), Air (1), 9 Fan (2), 10 Pump (3).
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0002 - Valve,0003 - Air,0001 - 9 Fan,0000 - 10 Pump,"));
  }

  void navigationHistoryLimitsAndDeletedGroups() {
    std::vector<std::pair<std::string, std::string>> blocks;
    for (int i = 0; i < 10; ++i) blocks.push_back({"TRIG", "B" + std::to_string(i)});
    std::string f = MakeProject("nav", blocks, [](TProject& p) { AddGroup(p, 0, "G", "B1*", ""); });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    // 120 selections cycling through addresses 0 to 9, each one different from the last, so each
    // should add a history entry.
    for (int i = 0; i < 120; ++i) QVERIFY(w.Blocks()->SelectBlock(static_cast<uint16_t>(i % 10)));
    // The history keeps only the last 101 entries.
    QCOMPARE(w.History().size(), size_t(101));
    int backs = 0;
    // Back is disabled at the oldest entry, so the loop counts 100 steps from entry 101 to entry
    // 1.
    while (w.Actions().Get("actBack")->isEnabled()) {
      w.GoBack();
      ++backs;
    }
    QCOMPARE(backs, 100);
    // The oldest kept entry is selection number 19 (counting from 0), so the address is 19 % 10 =
    // 9.
    QCOMPARE(w.Blocks()->SelectedBlock()->Addr, uint16_t((120 - 101) % 10));
    // An entry whose group was deleted selects the root and still finds the block.
    w.Groups()->SelectGroup(1);
    QVERIFY(w.Blocks()->SelectBlock(1));
    w.Groups()->SelectGroup(0);
    QVERIFY(w.Blocks()->SelectBlock(5));
    w.Groups()->SelectGroup(1);
    // The group is deleted while selected, so going back reaches an entry whose group no longer
    // exists.
    w.Groups()->Delete();
    w.GoBack();
    QCOMPARE(w.Groups()->SelectedGroupId(), 0);
    QCOMPARE(w.Blocks()->SelectedBlock()->Addr, uint16_t(1));
  }

  // bl_plc_1.dat lists only TRIG and AND for platform 1, and the project uses platform 1, so OR
  // must be refused.
  void addBlockRespectsThePlatformList() {
    WriteText(home_ + "/cfg/bl_plc_1.dat", "TRIG\r\nAND\r\n");
    std::string f = MakeProject("add", {{"TRIG", "Pump 1"}}, [](TProject& p) { p.Settings.PlatformId = 1; });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    QVERIFY(w.Blocks()->SelectBlock(0));
    TNewDeviceForm* d = w.BlockCmds()->NewDeviceForm();
    // The hook runs when the dialog opens during Add(): it checks the preselected type, enters a
    // name already in use and creates.
    WhenDialog<TNewDeviceForm>([](TNewDeviceForm* f) {
      QCOMPARE(NodeType(S(f->Tree()->currentItem()->text(0))), std::string("TRIG"));  // the selected block's type
      f->NameEdit()->setText("Pump 1");
      f->Create();
    }, false);
    w.BlockCmds()->Add();
    QVERIFY(d->Created());
    // The new block takes address 1 and the tag name "Pump_0", and the tree selects it.
    QCOMPARE(w.Doc().Project().Dev(1)->TagName, std::string("Pump_0"));
    QCOMPARE(w.Blocks()->SelectedBlock()->Addr, uint16_t(1));
    // A type the platform does not list is silver and creates nothing.
    d->Prepare("OR");
    QTreeWidgetItem* orNode = d->Tree()->currentItem();
    QVERIFY(orNode && d->IsDisabled(orNode));
    d->NameEdit()->setText("x");
    d->Create();
    QVERIFY(!d->Created());
    QCOMPARE(w.Doc().Project().BlockCount(), size_t(2));
    // Removed so later tests are not limited to this platform list.
    std::remove((home_ + "/cfg/bl_plc_1.dat").c_str());
  }

  // Each answer is checked in turn: Cancel keeps the window open, No goes on without saving, Yes
  // writes the file.
  void unsavedChangesQuestion() {
    std::string f = MakeProject("ask", {{"TRIG", "T"}});
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    // Set directly, without an undo step, so only the flag makes the project count as changed.
    w.Doc().Project().Modified = true;
    answer_ = Answer::Cancel;
    QVERIFY(!w.Doc().AskSaveChanges());
    QVERIFY(!w.close());  // the window stays while changes are unsaved
    QCOMPARE(questions_.back(), QStringLiteral("Сохранить предыдущие изменения?"));
    answer_ = Answer::No;
    QVERIFY(w.Doc().AskSaveChanges());
    // Change records the rename as an undoable step and marks the project modified before Yes
    // saves it.
    w.Doc().Change("rename", [&] { w.Doc().Project().Edit(0)->Name = "Renamed"; });
    answer_ = Answer::Yes;
    QVERIFY(w.Doc().AskSaveChanges());
    // Reading the file back proves the save went to disk.
    TProject q;
    QVERIFY(OpenProject(q, f).ok);
    QCOMPARE(q.Dev(0)->Name, std::string("Renamed"));
    // A save that fails shows its error and leaves the project modified.
    w.Doc().Project().Modified = true;
    // The data file path next to the project is replaced by a directory, so writing it must fail.
    std::remove(ChangeExt(f, ".mvp").c_str());
    MakeDirs(ChangeExt(f, ".mvp"));
    QVERIFY(!w.Doc().AskSaveChanges());
    QVERIFY(w.Doc().Modified());
    QVERIFY(errors_.back().startsWith(QStringLiteral("Ошибка записи в файл данных:")));
    std::filesystem::remove_all(ChangeExt(f, ".mvp"));
    // Reset so later tests start from No.
    answer_ = Answer::No;
  }

  void undoRedoAndTheModifiedFlag() {
    // Component 1 of block A refers to block T at address 0, so deleting T must clear that
    // reference and undo must bring it back.
    std::string f = MakeProject("undo", {{"TRIG", "T"}, {"AND", "A"}}, [](TProject& p) { p.Edit(1)->Comps[1].RefAddr = 0; });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    QAction* undo = w.Actions().Get("actUndo");
    QAction* redo = w.Actions().Get("actRedo");
    QVERIFY(!undo->isEnabled() && !w.Doc().Modified());
    QVERIFY(w.Blocks()->SelectBlock(0));
    // Ok answers the delete confirmation.
    answer_ = Answer::Ok;
    w.BlockCmds()->DeleteSelected();
    QVERIFY(!w.Doc().Project().Dev(0));
    QCOMPARE(w.Doc().Project().Dev(1)->Comps[1].RefAddr, kRefEmpty);  // the reference went with the block
    QVERIFY(w.Doc().Modified());
    QVERIFY(w.windowTitle().endsWith("*"));
    QCOMPARE(undo->text(), QStringLiteral("Отменить: удаление блока T"));
    undo->trigger();
    QVERIFY(w.Doc().Project().Dev(0));
    QCOMPARE(w.Doc().Project().Dev(1)->Comps[1].RefAddr, uint16_t(0));
    // After undo the project equals the file again, so the modified flag goes back to false.
    QVERIFY(!w.Doc().Modified());  // back where the file is
    QVERIFY(w.Blocks()->SelectBlock(0));  // the tree shows the block again
    QCOMPARE(redo->text(), QStringLiteral("Повторить: удаление блока T"));
    questions_.clear();
    QVERIFY(w.Doc().AskSaveChanges());
    QVERIFY(questions_.empty());  // nothing to save: nothing asked
    redo->trigger();
    QVERIFY(!w.Doc().Project().Dev(0));
    answer_ = Answer::Cancel;
    // After redo there is a change again, so Cancel gets asked exactly once and returns false.
    QVERIFY(!w.Doc().AskSaveChanges());
    QCOMPARE(questions_.size(), size_t(1));
    // After a save, undoing makes the project differ from the file again.
    QVERIFY(w.Doc().Save());
    QVERIFY(!w.Doc().Modified());
    undo->trigger();
    QVERIFY(w.Doc().Modified());
    redo->trigger();
    QVERIFY(!w.Doc().Modified());
    // A list key is a step of its own; a cancelled dialog is none.
    QVERIFY(w.Blocks()->SelectBlock(1));
    w.Lists()->Inputs()->setCurrentItem(w.Lists()->Inputs()->topLevelItem(0));
    // The key enters a constant into the first input and becomes one undo step, named after the
    // block and that input.
    QVERIFY(w.Lists()->ListKey(w.Lists()->Inputs(), Qt::Key_1));
    QCOMPARE(undo->text(), QStringLiteral("Отменить: константа A.") + w.Lists()->Inputs()->topLevelItem(0)->text(0));
    const size_t steps = w.Doc().Undo().Count();
    // The reference dialog is rejected; the step count must not change.
    WhenDialog<QDialog>([](QDialog* d) { d->reject(); });
    w.Lists()->EditReference();
    QCOMPARE(w.Doc().Undo().Count(), steps);
    answer_ = Answer::No;
  }

  void recentProjectsAndSettings() {
    std::string a = MakeProject("ra", {{"TRIG", "T"}});
    std::string b = MakeProject("rb", {{"TRIG", "T"}});
    {
      MainWindow w{ProgramFolder(home_)};
      QVERIFY(w.OpenProjectFile(a));
      QVERIFY(w.OpenProjectFile(b));
      // Opening a again moves it to the front without a duplicate, leaving the list as {a, b}.
      QVERIFY(w.OpenProjectFile(a));
      QCOMPARE(w.Doc().Recent().files, (std::vector<std::string>{a, b}));
      w.resize(900, 600);
      // Closing writes mv.ini: the reopen list, the window size and the list column widths.
      QVERIFY(w.close());
    }
    IniFile ini;
    QVERIFY(ini.Load(home_ + "/cfg/mv.ini"));
    QCOMPARE(ini.ReadString("Reopen", "File0"), a);
    QCOMPARE(ini.ReadInteger("MainWin", "Width", 0), 900);
    QVERIFY(ini.HasKey("MainWin", "ListInpCol0"));
    // A damaged settings file gives the defaults.
    WriteText(home_ + "/cfg/mv.ini", std::string("[MainWin]\r\nWidth=-7\r\nTreeWidth=abc\r\n\0\x01garbage", 45));
    MainWindow w2{ProgramFolder(home_)};
    // The bad values are ignored: the width falls back to 4/5 of the screen's available width,
    // e.g. 1536 on a 1920-pixel screen.
    QCOMPARE(w2.width(), QApplication::primaryScreen()->availableGeometry().width() * 4 / 5);
  }

  // Every size and position the window remembers comes back as it was left,
  // start after start without being touched: the values of a first start
  // with the defaults, and values a person left (a group tree of 174).
  void settingsRoundTripOverSeveralStarts() {
    std::string f = MakeProject("drift", {{"TRIG", "T"}});
    // 7 window keys plus 7 input and 7 component column widths: 21 keys in all.
    std::vector<std::string> keys = {"Left", "Top", "Width", "Height", "TreeWidth", "FilterHeight", "ListHeight"};
    for (int i = 0; i < 7; ++i) {
      keys.push_back("ListInpCol" + std::to_string(i));
      keys.push_back("ListCompCol" + std::to_string(i));
    }
    auto stored = [&] {
      IniFile ini;
      ini.Load(home_ + "/cfg/mv.ini");
      std::map<std::string, int> v;
      // A missing key reads as -1, so a key dropped on save also breaks the equality below.
      for (const std::string& k : keys) v[k] = ini.ReadInteger("MainWin", k, -1);
      return v;
    };
    int groupTreeHeight = -1;
    // One start: show the window, wait until it is exposed, open the project, select a block, give
    // the layout 50 ms, note the group panel height, then close, which saves the settings.
    auto start = [&] {
      MainWindow w{ProgramFolder(home_)};
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QVERIFY(w.OpenProjectFile(f));
      QVERIFY(w.Blocks()->SelectBlock(0));
      QTest::qWait(50);
      groupTreeHeight = w.Groups()->height();
      QVERIFY(w.close());
    };
    auto text = [](const std::map<std::string, int>& v) {
      std::string t;
      for (const auto& [k, x] : v) t += k + "=" + std::to_string(x) + " ";
      return t;
    };
    start();
    const std::map<std::string, int> first = stored();
    // Three more starts must store exactly what the first start stored, so the sizes do not creep
    // from one start to the next.
    for (int n = 0; n < 3; ++n) {
      start();
      QVERIFY2(stored() == first, (std::to_string(n) + ": " + text(stored()) + "\nfirst: " + text(first)).c_str());
    }

    IniFile ini;
    QVERIFY(ini.Load(home_ + "/cfg/mv.ini"));
    // Hand-set values; FilterHeight 174 is the group tree height checked below.
    const std::map<std::string, int> left = {{"Left", 31},         {"Top", 42},          {"Width", 1010},     {"Height", 690},
                                             {"TreeWidth", 300},   {"FilterHeight", 174}, {"ListHeight", 160}, {"ListInpCol0", 170},
                                             {"ListCompCol3", 95}, {"ListCompCol6", 200}};
    // Only these keys are changed; the other keys keep the values from the earlier starts.
    for (const auto& [k, v] : left) ini.WriteInteger("MainWin", k, v);
    QVERIFY(ini.Save(home_ + "/cfg/mv.ini"));
    for (int n = 0; n < 3; ++n) {
      start();
      const std::map<std::string, int> now = stored();
      for (const auto& [k, v] : left) QVERIFY2(now.at(k) == v, (std::to_string(n) + ": " + text(now)).c_str());
      QCOMPARE(groupTreeHeight, 174);  // and the window shows it so
    }
  }

  // With nothing open there is nothing to save or print. "Создать проект"
  // asks about the open project's changes first and closes it only after
  // "Ок" of the new project's parameters; "Отмена" leaves it as it was.
  void projectCommandsWithNothingOpen() {
    MainWindow w{ProgramFolder(home_)};
    // With no project the save and print actions are disabled, and Save and SaveAs return false
    // without writing saved.ziv.
    for (const char* a : {"actSave", "actSaveAs", "actPrint"}) QVERIFY2(!w.Actions().Get(a)->isEnabled(), a);
    QVERIFY(!w.Doc().Save() && !w.Doc().SaveAs());
    QVERIFY(!FileExists(home_ + "/Projects/saved.ziv"));  // the name the input box would give

    const std::string f = MakeProject("keep", {{"TRIG", "T"}});
    QVERIFY(w.OpenProjectFile(f));
    for (const char* a : {"actSave", "actSaveAs", "actPrint"}) QVERIFY2(w.Actions().Get(a)->isEnabled(), a);
    QVERIFY(w.Doc().Change("rename", [&] { w.Doc().Project().Edit(0)->Name = "Renamed"; }));
    questions_.clear();
    answer_ = Answer::No;
    bool shownAfterTheQuestion = false;
    // The hook records whether the question was asked before the parameters form appeared; it does
    // not accept the form, so NewProject returns false.
    WhenDialog<TProjectParamsForm>([&](TProjectParamsForm*) { shownAfterTheQuestion = questions_.size() == 1; }, false);
    QVERIFY(!w.NewProject());
    QVERIFY(shownAfterTheQuestion);
    QCOMPARE(questions_.front(), QStringLiteral("Сохранить предыдущие изменения?"));
    // The old project stays open, with its edit and undo history, even though the answer was No.
    QCOMPARE(w.Doc().Project().FileName, f);
    QCOMPARE(w.Doc().Project().Dev(0)->Name, std::string("Renamed"));
    QVERIFY(w.Doc().Modified() && w.Doc().Undo().CanUndo());

    // This time the hook fills in a name and emits accepted, the "Ок" path.
    WhenDialog<TProjectParamsForm>([](TProjectParamsForm* d) {
      d->ProjectName()->setText(QStringLiteral("Новый"));
      emit d->findChild<QDialogButtonBox*>()->accepted();  // "Ок"
    });
    QVERIFY(w.NewProject());
    const TProject& p = w.Doc().Project();
    // The new project has no file name and no blocks, and counts as modified so it can be saved.
    QVERIFY(p.FileName.empty() && !p.Dev(0));
    QCOMPARE(Q(p.Settings.ProjectName), QStringLiteral("Новый"));
    QVERIFY(w.Doc().Modified());
    QVERIFY(w.Actions().Get("actSave")->isEnabled());
    answer_ = Answer::No;
  }

  void groupDragAndDrop() {
    // Group ids are A = 1, A1 = 2 (a child of A) and B = 3; the Drop calls use these ids.
    std::string f = MakeProject("dnd", {{"TRIG", "T"}}, [](TProject& p) {
      int32_t a = AddGroup(p, 0, "A", "", "");
      AddGroup(p, a, "A1", "", "");
      AddGroup(p, 0, "B", "", "");
    });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    QVERIFY(!w.Groups()->Drop(1, 2));  // onto its own child
    QVERIFY(!w.Groups()->Drop(2, 1));  // onto its current parent
    QVERIFY(!w.Groups()->Drop(0, 3));  // the root stays
    // Moving A1 under B is allowed, marks the project modified and keeps A1 selected under its new
    // parent.
    QVERIFY(w.Groups()->Drop(2, 3));
    QCOMPARE(w.Doc().Project().Groups.Find(2)->ParentId, 3);
    QVERIFY(w.Doc().Modified());
    QCOMPARE(w.Groups()->SelectedGroupId(), 2);
    QCOMPARE(w.Groups()->Tree()->currentItem()->parent()->text(0), QStringLiteral("B"));
  }

  void renameAndCloneThroughTheDialogs() {
    // Group "12" matches both blocks by the mask *12*, and Valve 12 reads from Pump 12 at address
    // 0.
    std::string f = MakeProject("clone", {{"TRIG", "Pump 12"}, {"TRIG", "Valve 12"}}, [](TProject& p) {
      AddGroup(p, 0, "12", "*12*", "");
      p.Edit(1)->Comps[0].RefAddr = 0;
    });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    QVERIFY(w.Groups()->SelectGroup(1));
    // Cloning replaces "12" with "13" in the copies: Pump 13 at address 2 and Valve 13 at address
    // 3.
    WhenDialog<TGroupCloneForm>([](TGroupCloneForm* d) {
      QCOMPARE(d->OldText()->text(), QStringLiteral("12"));
      d->NewText()->setText("13");
    });
    w.Groups()->Clone();
    TProject& p = w.Doc().Project();
    QCOMPARE(p.BlockCount(), size_t(4));
    QCOMPARE(p.Dev(3)->Name, std::string("Valve 13"));
    // The copy's reference is moved to the copied block, not left on the original.
    QCOMPARE(p.Dev(3)->Comps[0].RefAddr, uint16_t(2));  // now reads Pump 13
    QCOMPARE(p.Groups.items.size(), size_t(2));
    // Renaming changes the group's own blocks and its mask, but not Pump 13, which the mask *12*
    // does not match.
    WhenDialog<TGroupRenameForm>([](TGroupRenameForm* d) {
      QCOMPARE(d->Find()->text(), QStringLiteral("12"));
      d->Replace()->setText("21");
    });
    w.Groups()->Rename();
    QCOMPARE(p.Dev(0)->Name, std::string("Pump 21"));
    QCOMPARE(p.Dev(2)->Name, std::string("Pump 13"));
    QCOMPARE(p.Groups.Find(1)->Masks, std::string("*21*"));
    QCOMPARE(Names(w.Blocks()->Tree()), std::string("0000 - Pump 21,0001 - Valve 21,"));
  }

  void projectParametersRoundTrip() {
    std::string f = MakeProject("params", {{"TRIG", "T"}});
    {
      MainWindow w{ProgramFolder(home_)};
      QVERIFY(w.OpenProjectFile(f));
      // The platform is chosen by its data value 2; that shows page 2 and hides page 0 of the
      // dialog.
      WhenDialog<TProjectParamsForm>([](TProjectParamsForm* d) {
        d->ProjectName()->setText(QStringLiteral("Цех 5"));
        d->ModuleName()->setText("m5");
        d->Platform()->setCurrentIndex(d->Platform()->findData(2));
        QVERIFY(d->Pages()->isTabVisible(2));
        QVERIFY(!d->Pages()->isTabVisible(0));
        // Leading zeros in each part are dropped when editing finishes.
        d->IpAddr()->setText("010.001.002.003");
        emit d->IpAddr()->editingFinished();
        QCOMPARE(d->IpAddr()->text(), QStringLiteral("10.1.2.3"));
        d->IpPort()->setText("abc");
        d->Baud(1)->setCurrentText("19200");
        d->Parity(2)->setCurrentIndex(2);
        // Checking the option on port 0 stores 2 in ComStop[0].
        d->TwoStop(0)->setChecked(true);
        d->ThreadCycle(1)->setText("250");
        d->Store();
      });
      w.ProjectCmds()->EditParams();
      // The root of the group tree shows the new project name at once.
      QCOMPARE(w.Groups()->Tree()->topLevelItem(0)->text(0), QStringLiteral("Цех 5"));
      QVERIFY(w.Doc().Save());
    }
    TProject q;
    QVERIFY(OpenProject(q, f).ok);
    QCOMPARE(q.Settings.ProjectName, S(QStringLiteral("Цех 5")));
    QCOMPARE(q.Settings.PlatformId, 2);
    QCOMPARE(q.Settings.IpAddr, std::string("10.1.2.3"));
    QCOMPARE(q.Settings.IpPort, 10100);  // letters store 0, which reads back as 10100
    QCOMPARE(q.Settings.ComBaud[1], std::string("19200"));
    QCOMPARE(q.Settings.ComParity[2], 2);
    QCOMPARE(q.Settings.ComStop[0], 2);
    QCOMPARE(q.Settings.ThreadCycle[1], std::string("250"));
  }

  void damagedFileIsNotSavedOver() {
    std::string f = home_ + "/Projects/broken.ziv";
    // The file is written by hand so the open fails partway through.
    WriteText(f, "//PROJNAME=x\r\n%DEVICES=0001\r\n~0000:0000 TRIG a\r\ns={7000.0}\r\n");
    MainWindow w{ProgramFolder(home_)};
    // The open fails and shows its error, but the block read before the failure stays in memory.
    QVERIFY(!w.OpenProjectFile(f));
    QVERIFY(errors_.back().startsWith(QStringLiteral("Ошибка открытия файла данных:")));
    QCOMPARE(w.Doc().Project().BlockCount(), size_t(1));  // what was read is there
    QVERIFY(w.Doc().Project().FileName.empty());          // saving asks for a new name
    // The file name was cleared, so Save asks for a name and writes saved.ziv; the damaged file
    // keeps every byte.
    QVERIFY(w.Doc().Save());
    QVERIFY(FileExists(home_ + "/Projects/saved.ziv"));
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    QCOMPARE(text, std::string("//PROJNAME=x\r\n%DEVICES=0001\r\n~0000:0000 TRIG a\r\ns={7000.0}\r\n"));
  }

  void listsHeaderAndContextHelp() {
    // Input 0 of Pump 1 refers to output 3 of Board (address 1).
    std::string f = MakeProject("lists", {{"TRIG", "Pump 1"}, {"PLCI", "Board"}}, [](TProject& p) {
      p.Edit(0)->Comps[0].RefAddr = 1;
      p.Edit(0)->Comps[0].RefNum = 3;
      p.Edit(0)->EnableTag(2, 2, 0, 1);
      p.Edit(0)->ComThread = 2;
    });
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(f));
    QVERIFY(w.Blocks()->SelectBlock(0));
    QCOMPARE(w.Lists()->Inputs()->topLevelItemCount(), 2);
    // A reference is shown as address.output, "  0001.03", with the source's name and the output's
    // name in column 4.
    QCOMPARE(w.Lists()->Inputs()->topLevelItem(0)->text(2), QStringLiteral("  0001.03"));
    QCOMPARE(w.Lists()->Inputs()->topLevelItem(0)->text(4), QStringLiteral("Board.Channel 3"));
    QCOMPARE(w.Lists()->Inputs()->topLevelItem(1)->text(2), QStringLiteral("пустая"));
    QCOMPARE(w.Lists()->Outputs()->topLevelItem(0)->text(4), QStringLiteral("R  Req  "));
    QCOMPARE(w.Header()->Text(), QStringLiteral("0000|0000|TRIG|Pump 1|2|0"));
    QCOMPARE(w.MessagePanel()->text(), QStringLiteral("RS trigger"));  // TRIG\ comes first in the file
    QVERIFY(w.Actions().Get("actGoRef")->isEnabled());
    // Going to the reference selects block 1 and the referenced output in its list.
    w.GoToReference();
    QCOMPARE(w.Blocks()->SelectedBlock()->Addr, uint16_t(1));
    QCOMPARE(w.Lists()->Outputs()->currentItem()->text(0), QStringLiteral("Channel 3"));
    // PLCI shows 87 outputs; the lists refill on every selection.
    QCOMPARE(w.Lists()->Outputs()->topLevelItemCount(), 87);
    // The screenshot is taken only when MV_SCREENSHOTS names a folder.
    if (qEnvironmentVariableIsSet("MV_SCREENSHOTS")) {
      w.resize(1000, 640);
      w.show();
      QTest::qWait(100);
      w.grab().save(qEnvironmentVariable("MV_SCREENSHOTS") + "/main_window.png");
    }
  }
};

MV_GUI_TEST(MainWindowTest)
#include "main_window_test.moc"
