// The editing dialogs and commands of the main window (offscreen).
#include <QAction>
#include "GuiTestMain.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ArchiveDialogs.h"
#include "BlockCommands.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "MainWindow.h"
#include "ProjectCommands.h"
#include "QtTestUtil.h"
#include "BlockDialogs.h"
#include "ProjectDialogs.h"
#include "Prompts.h"
#include "QtText.h"
#include "RefDialogs.h"
#include "TagDialogs.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"

using namespace mv;
using mv::test::WhenDialog;

namespace {

}  // namespace

class EditingDialogsTest : public QObject {
  Q_OBJECT

  std::string home_;
  // Error and info texts both land here, so each refusal or notice is checked through its last
  // entry.
  std::vector<QString> errors_;
  // Records the text of every question asked.
  std::vector<QString> questions_;
  // The answer returned to every question; init resets it to Ok before each slot.
  Answer answer_ = Answer::Ok;
  // Replaced by OpenSample before every slot, so each slot edits a fresh window.
  std::unique_ptr<MainWindow> w_;

  // Valid only after OpenSample has made a window.
  TProject& P() { return w_->Doc().Project(); }

  // A window on a project: Pump (CNT) at 0, Valve (TRIG) at 1 reading Pump's Cnt, Sensor (PLCI) at 2.
  void OpenSample() {
    // Four blocks are created, Fan (TRIG) taking address 3, so the order rows below are 0 to 3.
    TProject p;
    p.Settings.ProjectName = "Sample";
    CreateBlockAsDialog(p, "CNT", "Pump", "", 0);
    CreateBlockAsDialog(p, "TRIG", "Valve", "", 0);
    CreateBlockAsDialog(p, "PLCI", "Sensor", "", 0);
    CreateBlockAsDialog(p, "TRIG", "Fan", "", 0);
    // Valve's first input reads output 0 of block 0.
    p.Edit(1)->Comps[0].RefAddr = 0;
    p.Edit(1)->Comps[0].RefNum = 0;
    std::string f = home_ + "/Projects/sample.ziv";
    // The sample is rewritten each time, so earlier saves from other slots do not carry over.
    SaveProject(p, f);
    w_ = std::make_unique<MainWindow>(ProgramFolder(home_));
    QVERIFY(w_->OpenProjectFile(f));
  }

 private slots:
  void initTestCase() {
    home_ = mv::test::WindowTestHome("mveditingtest");
    Prompts& p = CurrentPrompts();
    // Records each question and returns answer_, so a slot picks confirm or cancel before the
    // command runs.
    p.ask = [this](QWidget*, const QString&, const QString& text, Buttons) {
      questions_.push_back(text);
      return answer_;
    };
    p.error = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    // Information is routed into errors_ as well, so one list covers both kinds of message.
    p.info = [this](QWidget*, const QString& text) { errors_.push_back(text); };
  }
  void cleanupTestCase() {
    // Clearing Modified first means destroying the window meets no unsaved changes.
    if (w_) w_->Doc().Project().Modified = false;
    w_.reset();
    std::filesystem::remove_all(home_);
  }
  // Runs before each slot: clears the records, restores the Ok answer, unmarks the previous
  // window, then OpenSample replaces it.
  void init() {
    errors_.clear();
    questions_.clear();
    answer_ = Answer::Ok;
    if (w_) w_->Doc().Project().Modified = false;
    OpenSample();
  }

  void referenceDialogSetsOutputConstantAndEmpty() {
    TGetRefForm* f = w_->Lists()->RefForm();
    TBaseDevice* valve = P().Edit(1);
    // Opens the dialog on Valve's component 1.
    f->Prepare(*valve, 1, 0);  // Reset: an empty input opens on the reference page
    QCOMPARE(f->CurrentKind(), TGetRefForm::kRef);
    // Picks block 2, Sensor, output 5.
    QVERIFY(f->SelectOutput(2, 5));  // Sensor, Channel 5
    f->Inverter()->setChecked(true);
    // Set writes the choice into Valve's component and marks the project modified.
    f->Set();
    QCOMPARE(valve->RefText(1), std::string("{8002.5}"));
    QVERIFY(P().Modified);

    f->Prepare(*valve, 1, 0);
    QVERIFY(f->Outputs()->currentItem());  // the current source is selected
    f->SetKind(TGetRefForm::kConst);
    f->HexEdit()->setText("1F");
    // setText alone does not emit textEdited, so the signal is emitted by hand to run the
    // conversion handler.
    emit f->HexEdit()->textEdited("1F");
    // Hex 1F is 1×16+15 = 31, which also shows as 8 binary digits.
    QCOMPARE(f->Decimal()->text(), QStringLiteral("31"));
    QCOMPARE(f->Binary()->text(), QStringLiteral("00011111"));
    f->Set();
    QCOMPARE(valve->RefText(1), std::string("{FFFF.1F}"));

    f->Prepare(*valve, 1, 0);
    QCOMPARE(f->CurrentKind(), TGetRefForm::kConst);
    f->SetEmpty();
    QCOMPARE(valve->RefText(1), std::string("{7000.0}"));

    // The filter tab lists output variables by their full names.
    f->Prepare(*valve, 1, 0);
    f->Tabs()->setCurrentIndex(1);
    f->FilterExpr()->setText("CNT.*");
    // The list is rebuilt explicitly so the new filter is applied before the rows are counted.
    f->RebuildOutputs();
    QCOMPARE(f->Outputs()->topLevelItemCount(), 4);
    f->Outputs()->setCurrentItem(f->Outputs()->topLevelItem(0));
    f->Set();
    // The first filtered row is Pump's first output, giving a reference to block 0.
    QCOMPARE(valve->RefText(1), std::string("{0.0}"));
  }

  void tagDialogRefusesTakenNames() {
    TBaseDevice* pump = P().Edit(0);
    // Makes Pump's component 2 a tag, so its generated name is already taken.
    pump->EnableTag(2, 0, 0, 0);  // Cnt: CNT_Pump_Cnt
    TSetTagForm* f = w_->Lists()->TagForm();
    // Component 3, opened read-only: the write box stays disabled until read access is set.
    f->Prepare(*pump, 3, {0});  // Limit, read only
    QVERIFY(!f->Write()->isEnabled());
    f->Read()->setChecked(true);
    f->ClickAccess();
    QCOMPARE(f->Name()->text(), QStringLiteral("CNT_Pump_Limit"));
    QVERIFY(!f->Write()->isEnabled());
    f->Name()->setText("cnt_pump_cnt");
    // Different letter case still collides with the existing name, so the store fails and IsTag
    // stays false.
    QVERIFY(!f->SetOne());
    QCOMPARE(errors_.back(), QStringLiteral("Заданное имя тега уже существует либо недопустимо!"));
    QVERIFY(!pump->Comps[3].IsTag);
    // Regenerates the default name, which does not collide.
    f->Generate();
    f->Update(2)->setChecked(true);
    QVERIFY(f->SetOne());
    QVERIFY(pump->Comps[3].IsTag);
    QCOMPARE(pump->Comps[3].TagAccess, uint8_t(2));
    QCOMPARE(pump->Comps[3].TagExtType, uint8_t(2));
    // Clearing read hides the lower group and resets update and save kinds.
    f->Prepare(*pump, 2, {0});
    f->Read()->setChecked(false);
    f->ClickAccess();
    QVERIFY(f->Update(1)->isChecked());
    QVERIFY(f->Save(0)->isChecked());
    QVERIFY(!f->UpdateBox()->isEnabled());
    // A non-output is refused by the window.
    QVERIFY(w_->Blocks()->SelectBlock(1));
    w_->Lists()->Inputs()->setCurrentItem(w_->Lists()->Inputs()->topLevelItem(0));
    // Valve's first input cannot carry a tag, so the window refuses it with a message.
    w_->Lists()->EditTag(w_->Lists()->Inputs());
    QCOMPARE(errors_.back(), QStringLiteral("Установка тэга для данного компонента не возможна!"));
  }

  void initialValuesByType() {
    TSetValueForm* f = w_->Lists()->ValueForm();
    TDevComp c;
    c.Name = "Value";
    c.Type = kInt;
    c.Value = std::string("10");
    // An int value opens the dialog on tab 1.
    f->Prepare(c);
    QCOMPARE(f->Tabs()->currentIndex(), 1);
    f->IntHex()->setText("1F");
    emit f->IntHex()->textEdited("1F");
    // Typing 1F in the hex field updates the decimal field to 31.
    QCOMPARE(f->IntDec()->text(), QStringLiteral("31"));
    QCOMPARE(f->Text(), QStringLiteral("31"));
    // Choosing tab 2 makes Store change the type to kLong while keeping the value.
    f->Tabs()->setCurrentIndex(2);  // switching the tab changes the type
    f->Store(c);
    QCOMPARE(c.Value, std::string("31"));
    QCOMPARE(c.Type, int32_t(kLong));

    TDevComp ch;
    ch.Name = "Channel 3";
    ch.Value = "0";
    f->Prepare(ch);
    f->Module()->setValue(3);
    f->Channel()->setValue(5);
    f->Analog()->setChecked(true);
    QCOMPARE(f->Text(), QStringLiteral("901"));

    TDevComp dbl;
    dbl.Type = kDouble;
    dbl.Value = "abc";
    // A double value that cannot be parsed shows as 0.
    f->Prepare(dbl);
    QCOMPARE(f->Double()->text(), QStringLiteral("0"));
    f->Double()->setText("3.14159265358979312");
    emit f->Double()->textEdited(f->Double()->text());
    // The 18-digit input is shown with 15 significant digits.
    QCOMPARE(f->Text(), QStringLiteral("3.14159265358979"));

    TDevComp odd;
    // A type number the dialog does not handle shows the warning.
    odd.Type = 9;
    f->Prepare(odd);
    QVERIFY(!f->Warning()->isHidden());

    // In the outputs list the channel and network address values show in their forms.
    TBaseDevice* s = P().Edit(2);
    s->Comps[74].Value = "513";  // DipNetAddress
    QVERIFY(w_->Blocks()->SelectBlock(2));
    // Column 3 of row 74 shows the stored 513 as "2/1".
    QCOMPARE(w_->Lists()->Outputs()->topLevelItem(74)->text(3), QStringLiteral("2/1"));
  }

  void listKeyCommands() {
    QVERIFY(w_->Blocks()->SelectBlock(1));
    QTreeWidget* in = w_->Lists()->Inputs();
    in->setFocus();
    in->setCurrentItem(in->topLevelItem(0));  // Set, reads Pump.Cnt
    // Alt+W sets the invertor flag of the current input row.
    QVERIFY(w_->Lists()->ListKey(in, (Qt::ALT | Qt::Key_W).toCombined()));
    QCOMPARE(P().Edit(1)->Comps[0].Invertor, uint8_t(1));
    // A digit key stores that digit as a constant.
    QVERIFY(w_->Lists()->ListKey(in, int(Qt::Key_7)));
    QCOMPARE(P().Edit(1)->RefText(0), std::string("{FFFF.7}"));
    // Alt+E empties the reference.
    QVERIFY(w_->Lists()->ListKey(in, (Qt::ALT | Qt::Key_E).toCombined()));
    QCOMPARE(P().Edit(1)->RefText(0), std::string("{7000.0}"));
    QVERIFY(w_->Blocks()->SelectBlock(0));
    QTreeWidget* out = w_->Lists()->Outputs();
    out->setCurrentItem(out->topLevelItem(0));
    // Row 0 of Pump's outputs is component 2, which Alt+G turns into a tag.
    QVERIFY(w_->Lists()->ListKey(out, (Qt::ALT | Qt::Key_G).toCombined()));
    QVERIFY(P().Edit(0)->Comps[2].IsTag);
    QCOMPARE(out->topLevelItem(0)->text(4), QStringLiteral("RW Req  "));  // a closed dialog shows "по запросу"
    QVERIFY(w_->Lists()->ListKey(out, (Qt::ALT | Qt::Key_B).toCombined()));
    QVERIFY(w_->Lists()->ListKey(out, (Qt::ALT | Qt::Key_T).toCombined()));
    // After Alt+B and Alt+T the component's save kind reads 2.
    QCOMPARE(P().Edit(0)->Comps[2].TagSaveable, uint8_t(2));
  }

  void orderDialogMovesAndRenumbers() {
    TOrderForm* f = w_->ProjectCmds()->OrderForm();
    f->Fill();
    // Rows start in the blocks' current order, addresses 0 to 3.
    QCOMPARE(f->Rows(), (std::vector<uint16_t>{0, 1, 2, 3}));
    f->List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    f->List()->topLevelItem(3)->setCheckState(0, Qt::Checked);
    // The checked rows 2 and 3 are moved ahead of row 0, giving 2, 3, 0, 1.
    QVERIFY(f->MoveCheckedBefore(0));
    QCOMPARE(f->Rows(), (std::vector<uint16_t>{2, 3, 0, 1}));
    QVERIFY(P().Edit(2)->OrderMark);
    // Moved rows are marked on the block and tinted pale yellow.
    QCOMPARE(f->List()->topLevelItem(0)->background(0).color(), QColor(255, 255, 159));
    f->Search()->setText("TRIG.*");
    f->SelectMatching();
    // Two rows are selected because the pattern matches both TRIG blocks, Valve and Fan.
    QCOMPARE(f->List()->selectedItems().size(), 2);
    f->Apply();
    // Apply numbers Order by list position: block 2 at row 0 gets 0, block 1 at row 3 gets 3.
    QCOMPARE(P().Edit(2)->Order, uint16_t(0));
    QCOMPARE(P().Edit(1)->Order, uint16_t(3));
    QVERIFY(P().Modified);
  }

  void laterReferencesWithAFilter() {
    // Pump, order 0, now reads Valve, order 1: a reference to a block processed later.
    P().Edit(0)->Comps[0].RefAddr = 1;  // Pump (order 0) reads Valve (order 1)
    TLaterRefsForm f(P(), home_ + "/cfg/filterA.txt");
    QCOMPARE(f.Report()->topLevelItemCount(), 1);
    QCOMPARE(f.Report()->topLevelItem(0)->text(0), QStringLiteral("0000   CNT\\Pump\\Input"));
    f.FilterList().push_back({"*\\Pump\\*", "*"});
    f.Recompute();
    // A filter row matching Pump's path removes that reference from the report.
    QCOMPARE(f.Report()->topLevelItemCount(), 0);
  }

  void deleteAndCopyBlocks() {
    QVERIFY(w_->Blocks()->SelectBlock(0));
    answer_ = Answer::Cancel;
    // With Cancel answered, nothing is deleted.
    w_->BlockCmds()->DeleteSelected();
    QVERIFY(P().Edit(0));
    answer_ = Answer::Ok;
    w_->BlockCmds()->DeleteSelected();
    QCOMPARE(questions_.back(), QStringLiteral("Удалить логический блок Pump?"));
    QVERIFY(!P().Edit(0));
    // Deleting Pump empties Valve's input that read it.
    QCOMPARE(P().Edit(1)->RefText(0), std::string("{7000.0}"));  // Valve's input was emptied
    // A copy takes the source's records and references with fresh tag names.
    P().Edit(1)->Comps[1].RefAddr = 2;
    P().Edit(1)->EnableTag(2, 2, 0, 0);
    QVERIFY(w_->Blocks()->SelectBlock(1));
    // The copy dialog is answered with a name and a tag template before Copy opens it.
    WhenDialog<TDevCopyForm>([](TDevCopyForm* d) {
      d->Name()->setText("Valve copy");
      d->TagName()->setText("V2");
    });
    w_->BlockCmds()->Copy();
    // The copy lands at address 0, freed when Pump was deleted.
    TBaseDevice* copy = P().Edit(0);  // the first free address
    QVERIFY(copy);
    QCOMPARE(copy->Name, std::string("Valve copy"));
    QCOMPARE(copy->Comps[1].RefAddr, uint16_t(2));
    // The copy's tag name is built from the type, the new template and the component name.
    QCOMPARE(copy->Comps[2].OpcTagName(), std::string("TRIG_V2_Output"));
    QCOMPARE(w_->Blocks()->SelectedBlock(), copy);
    // Deleting a type node removes all of its blocks.
    QVERIFY(w_->Blocks()->SelectBlock(3));
    // Moving the selection to the parent type node makes the delete remove every TRIG block: 0, 1
    // and 3.
    w_->Blocks()->Tree()->setCurrentItem(w_->Blocks()->Tree()->currentItem()->parent());
    w_->BlockCmds()->DeleteSelected();
    QVERIFY(!P().Edit(1) && !P().Edit(3) && !P().Edit(0));
  }

  void propertiesSearchTableAndStatistics() {
    TBaseDevice* pump = P().Edit(0);
    pump->EnableTag(2, 0, 0, 0);
    TDevPropForm f(P());
    f.Load(*pump);
    f.TagName()->setText("Fan");  // taken by nothing of type CNT
    // Blank lines are dropped and the remaining marks are joined by ';'.
    f.Marks()->setPlainText("A\nB\n\n");
    QVERIFY(f.Store(*pump));
    QCOMPARE(pump->GroupStr, std::string("A;B"));
    QCOMPARE(pump->Comps[2].OpcTagName(), std::string("CNT_Fan_Cnt"));
    CreateBlockAsDialog(P(), "CNT", "Other", "Taken", 0);
    f.Load(*pump);
    f.TagName()->setText("Taken");
    answer_ = Answer::Cancel;
    // With the proposal refused, Store fails and Pump keeps its old template.
    QVERIFY(!f.Store(*pump));  // the proposal refused: nothing stored
    QCOMPARE(questions_.back(), QStringLiteral("Шаблон имени тегов уже используется. Заменить на Taken_0 и продолжить?"));
    QCOMPARE(pump->TagName, std::string("Fan"));

    TSearchForm s(P());
    bool went = false;
    // The callback records whether address 1, Valve, was the one chosen.
    s.goTo = [&](uint16_t a) {
      went = a == 1;
      return true;
    };
    s.Field()->setText("Val");
    // "Val" matches Valve only.
    QCOMPARE(s.List()->topLevelItemCount(), 1);
    s.GoSelected();
    QVERIFY(went);

    TTagTableForm t(P(), true);
    // Only Pump's component 2 is a tag, so the table has one row.
    QCOMPARE(t.Table()->topLevelItemCount(), 1);
    t.SortBy(2);
    // The sorted column's header is prefixed with "* ".
    QCOMPARE(t.Table()->headerItem()->text(2), QStringLiteral("* Название"));
  }

  void archiveAndMessageDialogs() {
    P().Archives.items = {{1, "FAST", 500, 10, ""}};
    TTagLogPropForm a(P());
    a.Load(-1);
    // Id 1 is used by FAST, so a new archive proposes 2.
    QCOMPARE(a.Id()->text(), QStringLiteral("2"));
    a.Name()->setText(" FAST ");
    // Surrounding spaces are trimmed before the name check, so " FAST " collides.
    QVERIFY(!a.Store());
    QCOMPARE(errors_.back(), QStringLiteral("Архив с таким названием уже существует!"));
    a.Name()->setText("SLOW");
    // A taken id is replaced by the next free one, 2.
    a.Id()->setText("1");  // taken: the next free id
    QVERIFY(a.Store());
    QCOMPARE(P().Archives.items[1].ArcId, 2);
    TMesLogPropForm m(P());
    m.Load(-1);
    QCOMPARE(m.Number()->value(), 1);
    m.Text()->setText("  Alarm  ");
    m.Flag(0)->setChecked(true);
    QVERIFY(m.Store());
    // The message text is stored trimmed, and flag 0 sets Alarm to 1.
    QCOMPARE(P().Messages.items[0].Name, std::string("Alarm"));
    QCOMPARE(P().Messages.items[0].Alarm, 1);
    m.Load(-1);
    m.Number()->setValue(1);
    // Number 1 is already used, so this store is refused.
    QVERIFY(!m.Store());
    QCOMPARE(errors_.back(), QStringLiteral("Сообщение с таким номером уже существует!"));
  }

  void editsSurviveSavingAndReopening() {
    TGetRefForm* f = w_->Lists()->RefForm();
    f->Prepare(*P().Edit(3), 0, 0);
    // Fan's input 0 now reads Pump's output 1.
    QVERIFY(f->SelectOutput(0, 1));
    f->Set();
    TSetTagForm* t = w_->Lists()->TagForm();
    t->Prepare(*P().Edit(0), 2, {0});
    t->Read()->setChecked(true);
    t->ClickAccess();
    t->Write()->setChecked(true);
    t->ClickAccess();
    t->Save(3)->setChecked(true);
    QVERIFY(t->SetOne());
    P().Edit(0)->Comps[4].Value = "100000";
    P().Edit(0)->Comps[4].Type = kLong;
    // Serializes the project before saving, so the reopened file can be compared with it.
    std::string before = WriteZivText(P());
    QVERIFY(w_->Doc().Save());
    TProject q;
    QVERIFY(OpenProject(q, P().FileName).ok);
    // Removes the line starting at "%PROGID", up to but not including its newline, from both texts
    // before comparing.
    auto strip = [](std::string s) { return s.substr(0, s.find("%PROGID")) + s.substr(s.find("\n", s.find("%PROGID"))); };
    QCOMPARE(strip(WriteZivText(q)), strip(before));
  }
};

MV_GUI_TEST(EditingDialogsTest)
#include "editing_dialogs_test.moc"
