// The compare dock (offscreen): the open project against its saved file and
// another file, a tree by kind and block whose rows select in the window.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "Document.h"
#include "GroupPanel.h"
#include "GuiTestMain.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "QtTestUtil.h"
#include "QtText.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "schema/SchemaCanvas.h"
#include "schema/SchemaPanel.h"
#include "vcs/CompareDock.h"

using namespace mv;

namespace {

// Walks every item of the tree depth first, children included, and returns the first whose
// column-0 text starts with the prefix, or nullptr when none does, so a row can be matched by its
// leading key alone.
QTreeWidgetItem* Find(QTreeWidget* t, const QString& prefix) {
  QTreeWidgetItemIterator it(t);
  for (; *it; ++it)
    if ((*it)->text(0).startsWith(prefix)) return *it;
  return nullptr;
}

}  // namespace

class CompareDockTest : public QObject {
  Q_OBJECT
  std::string home_;
  // Holds each text the error prompt would have shown, so a refusal is checked by its count of
  // messages instead of stopping on a modal box.
  std::vector<QString> errors_;

 private slots:
  void initTestCase() {
    home_ = mv::test::WindowTestHome("mvcomparetest", "");
    // The error prompt is replaced before any window exists, so every error raised later lands in
    // errors_.
    CurrentPrompts().error = [this](QWidget*, const QString& text) { errors_.push_back(text); };
  }
  // Removes the whole test home, the saved project included, once all slots have run.
  void cleanupTestCase() { std::filesystem::remove_all(home_); }

  // Builds and saves a project, opens it, then checks the dock for no changes, for one block
  // rename plus one brick move, for row selection in the window, and for refusing an unreadable
  // file.
  void showsDifferencesAndSelectsThem() {
    TProject p;
    p.Settings.ProjectName = "P";
    // Pump 1 takes address 0 and Pump 2 address 1, which the "0001" row key and the selected Addr
    // of 1 below rely on.
    CreateBlockAsDialog(p, "TRIG", "Pump 1", "", 0);
    CreateBlockAsDialog(p, "AND", "Pump 2", "", 0);
    // This group gets id 1, the id the schema is tied to and the id selected when the brick row is
    // chosen.
    AddGroup(p, 0, "Pumps", "Pump*", "");
    TslSchema& s = p.Schemas.Add();
    s.GroupId = 1;
    s.Alias = "Pumps";
    // A single brick at address 0 places Pump 1 on the schema; moving it later yields the brick
    // difference.
    s.Bricks.push_back(TslBrick{});
    s.Bricks.back().Addr = 0;
    // The saved file is the baseline that the saved-file comparison reads.
    const std::string file = PathJoin(home_ + "/Projects", "cmp.ziv");
    QVERIFY(SaveProject(p, file).ok);

    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file));
    CompareDock* dock = w.Compare();
    QVERIFY(dock);
    // Unchanged: nothing differs.
    w.Actions().Get("actCompareSaved")->trigger();
    QVERIFY(dock->isVisible() || !dock->isHidden());
    QVERIFY(dock->Diff().Equal());
    QVERIFY(Find(dock->Tree(), QStringLiteral("Различий нет")));

    // A change through the document, then a refresh: block and brick rows.
    w.Doc().Change("test", [&] {
      w.Doc().Project().Edit(1)->Name = "Pump 2a";
      // Together with the rename this gives exactly two entries: one for the block and one for the
      // brick.
      w.Doc().Project().Schemas.Items[0].Bricks[0].Left = 400;
    });
    // Diff is read only after the refresh button, found by its object name, recomputes it against
    // the file.
    dock->findChild<QPushButton*>("CompareRefresh")->click();
    QCOMPARE(dock->Diff().entries.size(), size_t(2));
    QTreeWidgetItem* block = Find(dock->Tree(), QStringLiteral("* 0001 AND"));
    QVERIFY(block);
    // A block row's child carries the saved value in column 1 and the current value in column 2.
    QCOMPARE(block->child(0)->text(1), QStringLiteral("Pump 2"));
    QCOMPARE(block->child(0)->text(2), QStringLiteral("Pump 2a"));
    // Starting from group 0 means the later switch to group 1 can only come from choosing the
    // brick row.
    w.Groups()->SelectGroup(0);
    dock->Tree()->setCurrentItem(block->child(0));
    QVERIFY(w.Blocks()->SelectedBlock());
    QCOMPARE(int(w.Blocks()->SelectedBlock()->Addr), 1);
    // Brick rows begin with the brick's address and its block's name followed by a colon.
    QTreeWidgetItem* brick = Find(dock->Tree(), QStringLiteral("0000 Pump 1: "));
    QVERIFY(brick);
    dock->Tree()->setCurrentItem(brick);
    // Choosing a brick row selects the group its schema belongs to and shows that schema.
    QCOMPARE(w.Groups()->SelectedGroupId(), 1);
    QVERIFY(w.Schema()->SchemaShown());
    // Read-only: the rows cannot be edited.
    QCOMPARE(dock->Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Another file: an unreadable one is refused with a message.
    errors_.clear();
    // A missing file makes CompareWith return false and raise exactly one error.
    QVERIFY(!dock->CompareWith(home_ + "/Projects/missing.ziv"));
    QCOMPARE(errors_.size(), size_t(1));
    // Marks the document saved before the window goes out of scope, so the window is destroyed
    // over no pending changes.
    w.Doc().MarkSaved();
  }
};

MV_GUI_TEST(CompareDockTest)
#include "compare_dock_test.moc"
