// The schema editor in the main window (offscreen): creating a schema,
// dragging bricks, drawing and deleting connections, the automatic order,
// renaming, quick-create, the search dialog's "Добавить на схему", live
// values, every change one undo step; the exports and the printed project.
// With MV_SCREENS set to a folder, the demo project's schemas and the
// dialogs are also saved there as pictures.
#include <QAction>
#include "GuiTestMain.h"
#include "BuildPaths.h"
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>

#include "ActionTable.h"
#include "BlockCommands.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "GroupPanel.h"
#include "LiveValues.h"
#include "MainWindow.h"
#include "BlockDialogs.h"
#include "ProjectDialogs.h"
#include "Prompts.h"
#include "QtTestUtil.h"
#include "TestUtil.h"
#include "QtText.h"
#include "model/Groups.h"
#include "platform/Fs.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "schema/Geometry.h"
#include "schema/SchemaCanvas.h"
#include "schema/SchemaDialogs.h"
#include "schema/SchemaExport.h"
#include "schema/SchemaPanel.h"
#include "schema/SchemaEdit.h"
#include "schema/TextMetrics.h"

using namespace mv;
using mv::test::WhenDialog;

namespace {

// A point of the canvas in its viewport.
QPoint At(SchemaCanvas* c, double x, double y) { return c->ToView(QPointF(x, y)); }

QPoint TitleOf(SchemaCanvas* c, const TslBrick& b) { return At(c, b.Left + b.Width / 2, b.Top + 8); }
QPoint OutputPinOf(SchemaCanvas* c, const TslBrick& b, size_t pin) {
  return At(c, b.Left + b.Width - 4, b.Top + b.OutputPins.at(pin).PinY);
}
QPoint InputPinOf(SchemaCanvas* c, const TslBrick& b, size_t pin) { return At(c, b.Left + 4, b.Top + b.InputPins.at(pin).PinY); }

// Everything a schema draws, in canvas coordinates: bricks with their names
// (8-point text, centred under the brick), marks, line points and comments.
std::vector<QRect> DrawnParts(const TProject& p, const TslSchema& s) {
  std::vector<QRect> out;
  auto add = [&](const TslRect& r) { out.emplace_back(r.Left, r.Top, r.Width, r.Height); };
  QFont footer(QStringLiteral("DejaVu Sans"));
  footer.setPixelSize(qRound(8 * 96.0 / 72));
  const QFontMetricsF names(footer);
  for (const auto& b : s.Bricks) {
    add(BrickRect(b));
    const double name = names.horizontalAdvance(Q(p.Dev(b.Addr)->Name));
    out.emplace_back(qFloor(b.Left + b.Width / 2.0 - name / 2), b.Top + b.Height - 16, qCeil(name), 16);
    for (const auto& m : b.InputMarks) add(InputMarkRect(b, m, SchemaFont()));
    for (const auto& m : b.OutputMarks) add(OutputMarkRect(b, m, SchemaFont()));
  }
  for (const auto& l : s.Lines)
    for (const auto& pt : l.Points) out.emplace_back(pt.x, pt.y, 1, 1);
  for (const auto& c : s.Comments) out.emplace_back(c.Left, c.Top, c.Width, c.Height);
  return out;
}

// Pages of a PDF file as pdfinfo counts them (0 when it cannot).
int PdfPages(const QString& pdf);

std::string Run(const QString& program, const QStringList& args, int* rc) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

int PdfPages(const QString& pdf) {
  int rc = 0;
  const std::string info = Run("pdfinfo", {pdf}, &rc);
  const size_t at = info.find("Pages:");
  return rc == 0 && at != std::string::npos ? std::stoi(info.substr(at + 6)) : 0;
}

}  // namespace

class SchemaEditorTest : public QObject {
  Q_OBJECT

  std::string home_;
  Answer answer_ = Answer::Yes;
  std::vector<QString> errors_;
  QString input_ = QStringLiteral("Новый");

  // Pump 1 and Pump 2 (TRIG, group "Pumps"), Valve (AND, outside); Pump 1's
  // Reset reads Valve's output, so it has an input mark.
  std::string MakeProject(const std::string& name) {
    TProject p;
    p.Settings.ProjectName = "P " + name;
    CreateBlockAsDialog(p, "TRIG", "Pump 1", "", 0);
    CreateBlockAsDialog(p, "TRIG", "Pump 2", "", 0);
    CreateBlockAsDialog(p, "AND", "Valve", "", 0);
    AddGroup(p, 0, "Pumps", "Pump*", "");
    TDevComp& reset = p.Edit(0)->Comps[1];
    reset.RefAddr = 2;
    for (const auto& c : p.Dev(2)->Comps)
      if (c.IsVar) {
        reset.RefNum = c.Num;
        break;
      }
    std::string path = PathJoin(home_ + "/Projects", name + ".ziv");
    SaveProject(p, path);
    return path;
  }

  // A window on the fixture with the schema of "Pumps" created and shown.
  std::unique_ptr<MainWindow> WindowWithSchema(const std::string& name) {
    auto w = std::make_unique<MainWindow>(ProgramFolder(home_));
    w->resize(1400, 900);
    w->show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
    [&] { QVERIFY(w->OpenProjectFile(MakeProject(name))); }();
    // No group, no schema: the schema button is off.
    [&] { QVERIFY(!w->Actions().Get("actSchema")->isEnabled()); }();
    [&] { QVERIFY(w->Groups()->SelectGroup(1)); }();
    [&] { QVERIFY(!w->Actions().Get("actSchema")->isEnabled() && w->Actions().Get("actSchemaCreate")->isEnabled()); }();
    WhenDialog<TSchemaPropForm>([](TSchemaPropForm*) {});
    w->Actions().Get("actSchemaCreate")->trigger();
    return w;
  }

  static TslSchema& SchemaOf(MainWindow& w) { return *w.Doc().Project().Schemas.ByGroup(1); }

 private slots:
  void initTestCase() {
    home_ = mv::test::WindowTestHome("mvschemaedittest", "TRIG\\ 0 0 RS\r\n");
    Prompts& p = CurrentPrompts();
    p.ask = [this](QWidget*, const QString&, const QString&, Buttons) { return answer_; };
    p.error = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    p.info = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    p.input = [this](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> { return input_; };
  }
  void cleanupTestCase() { std::filesystem::remove_all(home_); }
  void init() { errors_.clear(); }

  void createSchemaAndDragBricks() {
    auto w = WindowWithSchema("drag");
    const TProject& p = w->Doc().Project();
    QVERIFY(p.Schemas.ByGroup(1));
    QCOMPARE(SchemaOf(*w).Bricks.size(), size_t(2));  // the group's blocks, on the grid
    QVERIFY(w->Actions().Get("actSchema")->isChecked());
    QVERIFY(w->Schema()->isVisible());
    QCOMPARE(w->Schema()->NameBar()->text(), QStringLiteral("  Pumps"));
    QVERIFY(!w->Groups()->Tree()->currentItem()->icon(0).isNull());  // the group node is marked
    QVERIFY(!w->Actions().Get("actSchemaCreate")->isEnabled());
    QCOMPARE(w->Actions().Get("actUndo")->text(), QStringLiteral("Отменить: создание схемы"));

    SchemaCanvas* c = w->Schema()->Canvas();
    const TslBrick b0 = SchemaOf(*w).Bricks[0];
    const size_t steps = w->Doc().Undo().Count();
    // The brick follows the pointer in 4-pixel steps, truncated towards zero.
    QPoint from = TitleOf(c, b0);
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(c->viewport(), from + QPoint(3, 3));
    QCOMPARE(SchemaOf(*w).Bricks[0].Left, b0.Left);
    QTest::mouseMove(c->viewport(), from + QPoint(7, 10));
    QTest::mouseMove(c->viewport(), from + QPoint(7, -7));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, from + QPoint(7, -7));
    QCOMPARE(SchemaOf(*w).Bricks[0].Left, b0.Left + 4);
    QCOMPARE(SchemaOf(*w).Bricks[0].Top, b0.Top - 4);
    QCOMPARE(w->Doc().Undo().Count(), steps + 1);  // the whole drag is one step
    QCOMPARE(w->Actions().Get("actUndo")->text(), QStringLiteral("Отменить: перемещение блоков на схеме"));
    QVERIFY(w->Doc().Modified());
    // Clicking a brick chooses its block in the tree.
    QCOMPARE(w->Blocks()->SelectedBlock()->Addr, uint16_t(0));

    // A selection moves together; a move off the canvas is refused on that axis.
    w->Doc().UndoStep();
    QCOMPARE(SchemaOf(*w).Bricks[0].Left, b0.Left);
    c->SelectAllBricks();
    from = TitleOf(c, SchemaOf(*w).Bricks[1]);
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(c->viewport(), from + QPoint(-40, 20));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, from + QPoint(-40, 20));
    QCOMPARE(SchemaOf(*w).Bricks[0].Left, b0.Left);  // would leave the canvas on the left
    QCOMPARE(SchemaOf(*w).Bricks[0].Top, b0.Top + 20);
    QCOMPARE(SchemaOf(*w).Bricks[1].Top, b0.Top + 20);
    w->Doc().UndoStep();
    QCOMPARE(SchemaOf(*w).Bricks[1].Top, b0.Top);
    w->Doc().RedoStep();
    QCOMPARE(SchemaOf(*w).Bricks[1].Top, b0.Top + 20);

    // A rubber band from the free canvas selects what it touches.
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, At(c, 5, 600));
    QVERIFY(!SchemaOf(*w).Bricks[0].Selected);
    QTest::mouseMove(c->viewport(), At(c, b0.Left + 2, b0.Top + 30));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, At(c, b0.Left + 2, b0.Top + 30));
    QVERIFY(SchemaOf(*w).Bricks[0].Selected);
    QVERIFY(!SchemaOf(*w).Bricks[1].Selected);

    // Deleting the schema (after its question) and undoing it.
    answer_ = Answer::Yes;
    w->Actions().Get("actSchemaDelete")->trigger();
    QVERIFY(!p.Schemas.ByGroup(1));
    QVERIFY(!w->Actions().Get("actSchema")->isEnabled());
    QVERIFY(w->Groups()->Tree()->currentItem()->icon(0).isNull());
    w->Doc().UndoStep();
    QVERIFY(p.Schemas.ByGroup(1));
  }

  void drawAndDeleteConnections() {
    auto w = WindowWithSchema("connect");
    SchemaCanvas* c = w->Schema()->Canvas();
    const TProject& p = w->Doc().Project();
    QVERIFY(SchemaOf(*w).Lines.empty());
    // Pump 1's Reset reads Valve, outside the schema: an input mark.
    QCOMPARE(SchemaOf(*w).Bricks[0].InputMarks.size(), size_t(1));
    w->Doc().Change("inverter", [&] { w->Doc().Project().Edit(1)->Comps[0].Invertor = 1; });

    // The placement grid is narrower than a TRIG: Pump 2 is moved clear first.
    const QPoint title = TitleOf(c, SchemaOf(*w).Bricks[1]);
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, title);
    QTest::mouseMove(c->viewport(), title + QPoint(100, 0));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, title + QPoint(100, 0));
    QCOMPARE(SchemaOf(*w).Bricks[1].Left, 212);

    // A double click on Pump 1's output, then a click on Pump 2's Set.
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, OutputPinOf(c, SchemaOf(*w).Bricks[0], 0));
    QCOMPARE(w->Blocks()->SelectedBlock()->Addr, uint16_t(0));
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, OutputPinOf(c, SchemaOf(*w).Bricks[0], 0));
    QVERIFY(SchemaOf(*w).LinkMode);
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, InputPinOf(c, SchemaOf(*w).Bricks[1], 0));
    QVERIFY(!SchemaOf(*w).LinkMode);
    const TDevComp& set = p.Dev(1)->Comps[0];
    QCOMPARE(set.RefAddr, uint16_t(0));
    QCOMPARE(set.RefNum, p.Dev(0)->Comps[2].Num);
    QCOMPARE(set.Invertor, uint8_t(1));  // the inverter stays
    QCOMPARE(SchemaOf(*w).Lines.size(), size_t(1));
    QVERIFY(w->Actions().Get("actUndo")->text().startsWith(QStringLiteral("Отменить: связь Pump 2.Set")));
    // The inputs list shows the reference.
    QVERIFY(w->Blocks()->SelectBlock(1));
    QVERIFY(w->Lists()->Inputs()->topLevelItem(0)->text(2).contains("0000"));

    // Selecting the line and "Удалить связь".
    const TslLine line = SchemaOf(*w).Lines[0];
    const TslPoint mid = line.Points[1];
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, At(c, mid.x, (line.Points[1].y + line.Points[2].y) / 2));
    QVERIFY(SchemaOf(*w).Lines[0].LineSelected);
    QVERIFY(SchemaOf(*w).Bricks[0].Highlighted && SchemaOf(*w).Bricks[1].Highlighted);
    c->LineMenu()->actions().at(4)->trigger();
    QVERIFY(p.Dev(1)->Comps[0].IsEmptyRef());
    QVERIFY(SchemaOf(*w).Lines.empty());
    QVERIFY(w->Lists()->Inputs()->topLevelItem(0)->text(2).isEmpty() ||
            !w->Lists()->Inputs()->topLevelItem(0)->text(2).contains("0000"));
    // Undo brings the reference and its line back; undo again removes them.
    w->Doc().UndoStep();
    QCOMPARE(p.Dev(1)->Comps[0].RefAddr, uint16_t(0));
    QCOMPARE(SchemaOf(*w).Lines.size(), size_t(1));
    w->Doc().UndoStep();
    QVERIFY(p.Dev(1)->Comps[0].IsEmptyRef());
    QVERIFY(SchemaOf(*w).Lines.empty());
    QCOMPARE(SchemaOf(*w).Bricks[1].Left, 212);  // the drag before stays

    // Dragging from an output pin onto an input pin connects as well.
    QPoint from = OutputPinOf(c, SchemaOf(*w).Bricks[0], 0);
    QPoint to = InputPinOf(c, SchemaOf(*w).Bricks[1], 0);
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(c->viewport(), (from + to) / 2);
    QTest::mouseMove(c->viewport(), to);
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(p.Dev(1)->Comps[0].RefAddr, uint16_t(0));
    QCOMPARE(SchemaOf(*w).Lines.size(), size_t(1));

    // A segment added and dragged, each one step; LineAutoAll routes anew.
    const size_t points = SchemaOf(*w).Lines[0].Points.size();
    const TslLine l = SchemaOf(*w).Lines[0];
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, At(c, l.Points[1].x, (l.Points[1].y + l.Points[2].y) / 2));
    c->AddSegment();
    QCOMPARE(SchemaOf(*w).Lines[0].Points.size(), points + 2);
    c->DeleteSegment();
    QCOMPARE(SchemaOf(*w).Lines[0].Points.size(), points);
    answer_ = Answer::Yes;
    c->LineAutoAll();
    QCOMPARE(SchemaOf(*w).Lines[0].Points.size(), points);
  }

  void autoOrderRenameAndQuickCreate() {
    auto w = WindowWithSchema("order");
    SchemaPanel* panel = w->Schema();
    SchemaCanvas* c = panel->Canvas();
    TProject& p = w->Doc().Project();
    // Pump 2 goes left of Pump 1: the reading order swaps their orders.
    const uint16_t o0 = p.Dev(0)->Order, o1 = p.Dev(1)->Order;
    QVERIFY(o0 < o1);
    const TslBrick b0 = SchemaOf(*w).Bricks[0];
    QPoint from = TitleOf(c, b0);
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(c->viewport(), from + QPoint(200, 0));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, from + QPoint(200, 0));
    answer_ = Answer::No;
    panel->AutoOrder();
    QCOMPARE(p.Dev(0)->Order, o0);  // No: nothing
    answer_ = Answer::Yes;
    panel->AutoOrder();
    QCOMPARE(p.Dev(0)->Order, o1);
    QCOMPARE(p.Dev(1)->Order, o0);
    QCOMPARE(w->Actions().Get("actUndo")->text(), QStringLiteral("Отменить: порядок по схеме"));
    w->Doc().UndoStep();
    QCOMPARE(p.Dev(0)->Order, o0);

    // Renaming the schema renames its mark in the blocks' group lists.
    w->Doc().Change("marks", [&] { p.Edit(2)->GroupStr = "Pumps;Other"; });
    QCOMPARE(SchemaOf(*w).Bricks.size(), size_t(3));  // Valve joins through the mark
    WhenDialog<TSchemaPropForm>([](TSchemaPropForm* f) {
      f->Alias()->setText("Pumps2");
      f->SizeX()->setValue(500);
    });
    panel->Properties();
    QCOMPARE(SchemaOf(*w).Alias, std::string("Pumps2"));
    QCOMPARE(SchemaOf(*w).Width, 1024);  // the canvas is at least 1024 wide
    QCOMPARE(p.Dev(2)->GroupStr, std::string("Pumps2;Other"));
    QCOMPARE(panel->NameBar()->text(), QStringLiteral("  Pumps2"));
    w->Doc().UndoStep();
    QCOMPARE(SchemaOf(*w).Alias, std::string("Pumps"));
    QCOMPARE(p.Dev(2)->GroupStr, std::string("Pumps;Other"));
    QCOMPARE(panel->NameBar()->text(), QStringLiteral("  Pumps"));

    // Quick-create: a block of the type with the name asked, in the schema's
    // group, its brick at the next free cell.
    const size_t bricks = SchemaOf(*w).Bricks.size();
    auto* quick = panel->ToolBar()->findChild<QToolButton*>("quickDLY");
    QVERIFY(quick);
    QCOMPARE(quick->toolTip(), QStringLiteral("Создать логический блок DLY"));
    input_ = QStringLiteral("  Delay 1 ");
    quick->click();
    QCOMPARE(SchemaOf(*w).Bricks.size(), bricks + 1);
    const TslBrick& made = SchemaOf(*w).Bricks.back();
    const TBaseDevice* d = p.Dev(made.Addr);
    QVERIFY(d);
    QCOMPARE(d->DevType, std::string("DLY"));
    QCOMPARE(d->Name, std::string("Delay 1"));
    for (const auto& other : SchemaOf(*w).Bricks)
      if (&other != &made) QVERIFY(other.Left != made.Left || other.Top != made.Top);
    QCOMPARE(w->Blocks()->SelectedBlock()->Addr, made.Addr);
    w->Doc().UndoStep();
    QVERIFY(!p.Dev(made.Addr) || p.Dev(made.Addr)->Name != "Delay 1");
    QCOMPARE(SchemaOf(*w).Bricks.size(), bricks);
  }

  void pinFiltersAndComments() {
    auto w = WindowWithSchema("filters");
    SchemaPanel* panel = w->Schema();
    SchemaCanvas* c = panel->Canvas();
    QCOMPARE(SchemaOf(*w).Bricks[0].InputPins.size(), size_t(2));
    // The brick's own filter leaves out Reset, and with it Reset's mark.
    WhenDialog<TBrickDisplayForm>([](TBrickDisplayForm* f) {
      f->UseOwn()->setChecked(true);
      f->runFilter = [](TPinFilterForm& filter) {
        filter.ClearAll();
        filter.ExclEdit()->setPlainText("Reset");
        return true;
      };
      f->EditOwnFilter();
    });
    panel->DisplayProps(0);
    const TslBrick& b = SchemaOf(*w).Bricks[0];
    QVERIFY(b.UsePinFilter);
    QCOMPARE(b.PinExcl, std::string("Reset"));
    QCOMPARE(b.InputPins.size(), size_t(1));
    QVERIFY(b.InputMarks.empty());
    w->Doc().UndoStep();
    QCOMPARE(SchemaOf(*w).Bricks[0].InputPins.size(), size_t(2));
    QCOMPARE(SchemaOf(*w).Bricks[0].InputMarks.size(), size_t(1));
    // The global filter of the type applies to every TRIG brick at once.
    WhenDialog<TBrickDisplayForm>([](TBrickDisplayForm* f) {
      f->runFilter = [](TPinFilterForm& filter) {
        filter.InclEdit()->setPlainText("Set");
        return true;
      };
      f->EditGlobalFilter();
    }, false);
    panel->DisplayProps(1);
    QCOMPARE(SchemaOf(*w).Bricks[0].InputPins.size(), size_t(1));
    QCOMPARE(SchemaOf(*w).Bricks[1].OutputPins.size(), size_t(0));
    panel->GlobalFilter().Clear();
    panel->Rebuild();

    // A comment: added, moved on the grid, resized by its corner, each a step.
    panel->AddComment();
    QCOMPARE(SchemaOf(*w).Comments.size(), size_t(1));
    const TslComment k = SchemaOf(*w).Comments[0];
    QCOMPARE(Q(k.Caption), QStringLiteral("Комментарий"));
    QPoint from = At(c, k.Left + 20, k.Top + 100);  // below the bricks
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(c->viewport(), from + QPoint(9, 5));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, from + QPoint(9, 5));
    QCOMPARE(SchemaOf(*w).Comments[0].Left, k.Left + 8);
    QCOMPARE(SchemaOf(*w).Comments[0].Top, k.Top + 4);
    const TslComment moved = SchemaOf(*w).Comments[0];
    from = At(c, moved.Left + moved.Width - 3, moved.Top + moved.Height - 3);
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(c->viewport(), from + QPoint(40, 20));
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, from + QPoint(40, 20));
    QCOMPARE(SchemaOf(*w).Comments[0].Width, moved.Width + 41);
    QCOMPARE(SchemaOf(*w).Comments[0].Height, moved.Height + 21);
    w->Doc().UndoStep();
    QCOMPARE(SchemaOf(*w).Comments[0].Width, moved.Width);
    // The properties dialog changes the comment while open; Cancel puts it back.
    const size_t steps = w->Doc().Undo().Count();
    WhenDialog<TCommentForm>([&](TCommentForm* f) {
      f->CommentWidth()->setValue(300);
      f->Text()->setPlainText("Насосы");
      QCOMPARE(SchemaOf(*w).Comments[0].Width, 300);
    }, false);
    panel->CommentProps(0);
    QCOMPARE(SchemaOf(*w).Comments[0].Width, moved.Width);
    QCOMPARE(Q(SchemaOf(*w).Comments[0].Caption), QStringLiteral("Комментарий"));
    QCOMPARE(w->Doc().Undo().Count(), steps);  // nothing recorded
    QVERIFY(w->Actions().Get("actRedo")->isEnabled());
    WhenDialog<TCommentForm>([](TCommentForm* f) { f->Alignment(2)->setChecked(true); });
    panel->CommentProps(0);
    QCOMPARE(SchemaOf(*w).Comments[0].Alignment, 2);
    QCOMPARE(w->Actions().Get("actUndo")->text(), QStringLiteral("Отменить: свойства комментария"));
    SchemaOf(*w).CurrentComment = 0;
    c->CommentMenu()->actions().at(1)->trigger();
    QVERIFY(SchemaOf(*w).Comments.empty());
  }

  void searchAddsToTheSchemaAndLiveValuesShow() {
    auto w = WindowWithSchema("search");
    TProject& p = w->Doc().Project();
    QCOMPARE(SchemaOf(*w).Bricks.size(), size_t(2));
    WhenDialog<TSearchForm>([](TSearchForm* f) {
      f->Field()->setText("Valve");
      QPushButton* add = nullptr;
      for (auto* b : f->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Добавить на схему")) add = b;
      QVERIFY(add && add->isVisible());
      add->click();
    }, false);
    w->BlockCmds()->Search();
    QCOMPARE(p.Dev(2)->GroupStr, std::string("Pumps"));
    QCOMPARE(SchemaOf(*w).Bricks.size(), size_t(3));

    // Values beside the output pins while a link publishes them; the scene is
    // not rebuilt for them.
    SchemaCanvas* c = w->Schema()->Canvas();
    const QImage before = c->viewport()->grab().toImage();
    w->Live()->Start([](uint16_t, size_t) { return QStringLiteral("12345"); });
    w->Live()->Publish();
    QApplication::processEvents();
    const QImage with = c->viewport()->grab().toImage();
    QVERIFY(before != with);
    w->Live()->Stop();
    QApplication::processEvents();
    QCOMPARE(c->viewport()->grab().toImage(), before);
  }

  void exportsAndPrinting() {
    auto w = WindowWithSchema("export");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("s.pdf"), svg = dir.filePath("s.svg"), png = dir.filePath("s.png");
    QVERIFY(w->Schema()->ExportTo(pdf));
    QVERIFY(w->Schema()->ExportTo(svg));
    QVERIFY(w->Schema()->ExportTo(png));
    QVERIFY(!w->Schema()->ExportTo(dir.filePath("s.bmp")));
    QCOMPARE(errors_.size(), size_t(1));
    int rc = 0;
    std::string text = Run("pdftotext", {pdf, "-"}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(text.find("Pump 1") != std::string::npos && text.find("Pump 2") != std::string::npos);
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(QImage(png).size(), QSize(SchemaOf(*w).Width, SchemaOf(*w).Height));

    // Without a window: the demo project, a page per printable schema, then the blocks.
    const QString program = QString::fromStdString(mv::test::BuildHomeDir() + "/morvantis");
    const QString demo = QString::fromStdString(mv::test::BuildHomeDir() + "/Projects/demo.ziv");
    const QString out = dir.filePath("demo.pdf");
    Run(program, {"--print-project", demo, out}, &rc);
    QCOMPARE(rc, 0);
    TProject d;
    QVERIFY(OpenProject(d, demo.toStdString()).ok);
    size_t printable = 0;
    for (const auto& s : d.Schemas.Items) printable += s.Printable ? 1 : 0;
    QVERIFY(printable >= 8);
    std::string info = Run("pdfinfo", {out}, &rc);
    const size_t at = info.find("Pages:");
    QVERIFY(at != std::string::npos);
    QVERIFY(std::stoul(info.substr(at + 6)) > printable);
    // The first page is the first schema and names its blocks.
    text = Run("pdftotext", {"-f", "1", "-l", "1", out, "-"}, &rc);
    const TslSchema& first = d.Schemas.Items[0];
    for (const auto& b : first.Bricks) QVERIFY2(text.find(Q(d.Dev(b.Addr)->Name).toStdString()) != std::string::npos, text.c_str());
    const QString one = dir.filePath("g.svg");
    Run(program, {"--export-schema", demo, QString::number(first.GroupId), one}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(QFileInfo::exists(one));
    Run(program, {"--export-schema", demo, "999", dir.filePath("x.png")}, &rc);
    QCOMPARE(rc, 1);  // no such schema
    Run(program, {"--export-schema", demo, "2"}, &rc);
    QCOMPARE(rc, 2);
    Run(program, {"--print-project", dir.filePath("missing.ziv"), out}, &rc);
    QCOMPARE(rc, 2);
  }

  // A change that takes a brick off the schema, undone and redone: the
  // schema file the project would write is the one saved before, byte for
  // byte (position, pin filter, route), and the modified mark follows.
  void undoBringsTheSchemaBack() {
    auto w = WindowWithSchema("undo");
    TProject& p = w->Doc().Project();
    SchemaCanvas* c = w->Schema()->Canvas();
    // The layout a user made: Pump 1 feeds Pump 2, which hides its Reset;
    // both bricks off the grid; the line laid by hand; a comment in the
    // corner where a rebuilt brick would land.
    w->Doc().Change("layout", [&] {
      p.Edit(1)->Comps[0].RefAddr = 0;
      p.Edit(1)->Comps[0].RefNum = p.Dev(0)->Comps[2].Num;
      TslSchema& s = SchemaOf(*w);
      s.Bricks[0].Left = 260;
      s.Bricks[0].Top = 60;
      s.Bricks[1].Left = 520;
      s.Bricks[1].Top = 220;
      s.Bricks[1].UsePinFilter = true;
      s.Bricks[1].PinExcl = "Reset";
      AddComment(s);
      Build(p, s, w->Schema()->Env());
      QCOMPARE(s.Lines.size(), size_t(1));
      QVERIFY(DragSegment(s, 0, 1, 480, 0));
    });
    QVERIFY(w->Doc().Save());
    const std::string saved = test::ReadFile(ChangeExt(p.FileName, ".sch"));
    QCOMPARE(p.Schemas.Text(p), saved);
    QVERIFY(!w->windowTitle().endsWith("*"));

    struct Case {
      const char* what;
      std::function<void()> action;
    };
    const Case cases[] = {
        {"delete",
         [&] {
           for (auto& b : SchemaOf(*w).Bricks) b.Selected = b.Addr == 0;
           answer_ = Answer::Ok;
           w->Schema()->DeleteSelectedBlocks();
           answer_ = Answer::Yes;
         }},
        {"rename",
         [&] {
           QVERIFY(w->Blocks()->SelectBlock(1));
           WhenDialog<TDevPropForm>([](TDevPropForm* f) { f->Name()->setText("Reserve 2"); });
           w->BlockCmds()->Properties();
         }},
    };
    const QString screens = qEnvironmentVariable("MV_SCREENS");
    for (const auto& k : cases) {
      const size_t bricks = SchemaOf(*w).Bricks.size();
      k.action();
      QVERIFY2(SchemaOf(*w).Bricks.size() == bricks - 1, k.what);
      const std::string after = p.Schemas.Text(p);
      QVERIFY2(w->windowTitle().endsWith("*"), k.what);
      for (int round = 0; round < 2; ++round) {
        QVERIFY(w->Doc().UndoStep());
        QVERIFY2(p.Schemas.Text(p) == saved, k.what);
        QVERIFY2(!w->Doc().Modified() && !w->windowTitle().endsWith("*"), k.what);
        if (!screens.isEmpty() && round == 0)
          QVERIFY(c->viewport()->grab().save(screens + "/undo_" + k.what + ".png"));
        QVERIFY(w->Doc().RedoStep());
        QVERIFY2(p.Schemas.Text(p) == after, k.what);
        QVERIFY2(w->windowTitle().endsWith("*"), k.what);
      }
      QVERIFY(w->Doc().UndoStep());
    }
  }

  // "Вся схема": whatever the schema's shape, everything drawn is in view.
  void wholeSchemaFitsTheView() {
    auto w = WindowWithSchema("fit");
    SchemaCanvas* c = w->Schema()->Canvas();
    TProject& p = w->Doc().Project();
    struct Case {
      const char* what;
      std::function<void(TslSchema&)> setup;
    };
    const Case cases[] = {
        {"wide",
         [](TslSchema& s) {
           s.Width = 6144;
           s.Bricks[1].Left = 6000;
         }},
        {"tall",
         [](TslSchema& s) {
           s.Height = 6144;
           s.Bricks[1].Top = 5960;
         }},
        {"marks far out",
         [&](TslSchema& s) {
           // Pump 1's Reset mark names the valve, and reaches far left of the canvas.
           p.Edit(2)->Name = S(QStringLiteral("Задвижка подачи воды на насосную станцию номер 1"));
           s.Bricks[0].Left = 0;
           s.Bricks[0].Top = 400;
           s.Bricks[1].Left = 40;
           s.Bricks[1].Top = 40;
         }},
        {"a long name at the edge",
         [&](TslSchema& s) {
           p.Edit(1)->Name = S(QStringLiteral("Pump 2: насос подачи воды на правом краю"));
           s.Bricks[1].Left = 1280 - s.Bricks[1].Width;
         }},
        {"a comment far out",
         [](TslSchema& s) {
           TslComment& k = AddComment(s);
           k.Left = 1900;
           k.Top = 1500;
         }},
        {"a line laid far down",
         [&](TslSchema& s) {
           // Pump 2 left of Pump 1: the line loops round, its middle run dragged down.
           p.Edit(1)->Comps[0].RefAddr = 0;
           p.Edit(1)->Comps[0].RefNum = p.Dev(0)->Comps[2].Num;
           s.Bricks[0].Left = 400;
           s.Bricks[1].Left = 32;
           Build(p, s, w->Schema()->Env());
           QVERIFY(DragSegment(s, 0, 2, 0, 1400));
         }},
    };
    const QString screens = qEnvironmentVariable("MV_SCREENS");
    for (const auto& k : cases) {
      w->Doc().Change(k.what, [&] { k.setup(SchemaOf(*w)); });
      c->SetZoom(1.0);
      c->ZoomToFit();
      const QRect view = c->viewport()->rect();
      for (const QRect& r : DrawnParts(p, SchemaOf(*w))) {
        const QRect shown(c->ToView(r.topLeft()), c->ToView(r.bottomRight() + QPoint(1, 1)));
        QVERIFY2(view.contains(shown.adjusted(0, 0, -1, -1)),
                 qPrintable(QString("%1: (%2, %3) %4 x %5 out of view at %6 %")
                                .arg(k.what)
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height())
                                .arg(qRound(c->Zoom() * 100))));
      }
      if (!screens.isEmpty()) QVERIFY(c->viewport()->grab().save(screens + "/fit_" + k.what + ".png"));
      QVERIFY(w->Doc().UndoStep());
    }
  }

  // The canvas menu's "Добавить комментарий" puts the comment where the menu opened.
  void commentFromTheCanvasMenu() {
    auto w = WindowWithSchema("menu");
    SchemaCanvas* c = w->Schema()->Canvas();
    QAction* add = nullptr;
    for (QAction* a : c->LineMenu()->actions())
      if (a->text() == QStringLiteral("Добавить комментарий")) add = a;
    QVERIFY(add);
    QTimer::singleShot(0, [&] {
      add->trigger();
      c->LineMenu()->hide();
    });
    const QPoint at = At(c, 602, 451);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, c->viewport()->mapToGlobal(at));
    QApplication::sendEvent(c->viewport(), &e);
    QCOMPARE(SchemaOf(*w).Comments.size(), size_t(1));
    QCOMPARE(SchemaOf(*w).Comments[0].Left, 600);
    QCOMPARE(SchemaOf(*w).Comments[0].Top, 448);
    QCOMPARE(w->Actions().Get("actUndo")->text(), QStringLiteral("Отменить: добавление комментария"));
  }

  // The print preview and --print-project break the demo project into the
  // same pages.
  void previewAndPrintAgree() {
    MainWindow w{ProgramFolder(home_)};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString demo = QString::fromStdString(mv::test::BuildHomeDir() + "/Projects/demo.ziv");
    QVERIFY(w.OpenProjectFile(demo.toStdString()));
    int previewPages = 0;
    WhenDialog<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
      auto* preview = d->findChild<QPrintPreviewWidget*>();
      QVERIFY(preview);
      preview->updatePreview();
      previewPages = preview->pageCount();
    }, false);
    w.Actions().Get("actPrint")->trigger();
    QTemporaryDir dir;
    const QString out = dir.filePath("demo.pdf");
    int rc = 0;
    Run(QString::fromStdString(mv::test::BuildHomeDir() + "/morvantis"), {"--print-project", demo, out}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(previewPages > 10);  // the list of blocks takes many pages
    QCOMPARE(PdfPages(out), previewPages);
  }

  // Pictures of the demo project's schemas and of the dialogs, for a person
  // to look at (only with MV_SCREENS set).
  void screenshots() {
    const QString out = qEnvironmentVariable("MV_SCREENS");
    if (out.isEmpty()) QSKIP("MV_SCREENS is not set");
    MainWindow w{ProgramFolder(home_)};
    w.resize(1600, 1000);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.OpenProjectFile(mv::test::BuildHomeDir() + "/Projects/demo.ziv"));
    auto save = [&](QWidget* widget, const QString& name) {
      QApplication::processEvents();
      QVERIFY(widget->grab().save(out + "/" + name + ".png"));
    };
    SchemaPanel* panel = w.Schema();
    SchemaCanvas* c = panel->Canvas();
    for (int g = 2; g <= 9; ++g) {
      if (!w.Doc().Project().Schemas.ByGroup(g)) continue;
      QVERIFY(w.Groups()->SelectGroup(g));
      panel->SetSchemaMode(true);
      save(&w, QString("window_group%1").arg(g));
      c->ZoomToFit();
      save(&w, QString("fit_group%1").arg(g));
      c->SetZoom(1.0);
    }
    QVERIFY(!w.Doc().Modified());  // showing the schemas changed nothing
    QVERIFY(w.Groups()->SelectGroup(2));
    c->SetZoom(1.0);
    save(&w, "schema_100");
    c->SetZoom(1.6, QPoint(0, 0));
    save(c, "schema_zoom160");
    c->ZoomToFit();
    save(c, "schema_fit");
    c->SetZoom(1.0);
    TslSchema& s = *w.Doc().Project().Schemas.ByGroup(2);
    if (!s.Lines.empty()) {
      const TslLine& l = s.Lines[0];
      QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, At(c, l.Points[1].x, (l.Points[1].y + l.Points[2].y) / 2));
      save(c, "line_selected");
    }
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, TitleOf(c, s.Bricks[0]));
    save(c, "brick_selected");
    w.Live()->Start([](uint16_t a, size_t comp) { return QString::number(a * 10 + comp); });
    w.Live()->Publish();
    save(c, "live_values");
    w.Live()->Stop();

    TSchemaPropForm prop(&w);
    prop.Load(s);
    prop.show();
    save(&prop, "dialog_schema_properties");
    TBrickDisplayForm display("TRIG", panel->GlobalFilter(), &w);
    display.Load(s.Bricks[0]);
    display.show();
    save(&display, "dialog_brick_display");
    TPinFilterForm filter(&w);
    filter.Load("Set\r\nRes*", "Out*");
    filter.show();
    save(&filter, "dialog_pin_filter");
    c->LineMenu()->popup(c->mapToGlobal(QPoint(200, 200)));
    save(c->LineMenu(), "menu_line");
    c->LineMenu()->hide();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, &w);
    connect(&preview, &QPrintPreviewDialog::paintRequested, &w,
            [&](QPrinter* pr) { PrintProject(*pr, w.Doc().Project(), panel->Env()); });
    preview.resize(1100, 800);
    preview.show();
    QTest::qWait(300);
    save(&preview, "print_preview");
    preview.hide();
    if (!s.Comments.empty()) {
      TCommentForm comment([&]() -> TslComment* { return &w.Doc().Project().Schemas.ByGroup(2)->Comments[0]; }, nullptr, &w);
      comment.show();
      save(&comment, "dialog_comment");
      comment.reject();
    }
  }
};

MV_GUI_TEST(SchemaEditorTest)
#include "schema_editor_test.moc"
