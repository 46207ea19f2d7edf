// The block types' own list items, dialogs and editors in the main window
// (offscreen): each runs from its key or menu item, changes the project as
// one undo step, and shows a refusal. With MV_SCREENS set to a folder, every
// dialog and editor is also saved there as a picture.
#include <QAction>
#include "GuiTestMain.h"
#include "BuildPaths.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "BlockCommands.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "MainWindow.h"
#include "NewDeviceForm.h"
#include "Prompts.h"
#include "QtTestUtil.h"
#include "QtText.h"
#include "RefDialogs.h"
#include "TagDialogs.h"
#include "blocks/DevSeq.h"
#include "blocks/ListCommands.h"
#include "online/DataClients.h"
#include "platform/Fs.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "types/NameForms.h"
#include "types/ParamForms.h"
#include "types/PtblTextForm.h"
#include "types/RefaEditForm.h"
#include "types/SeqEditForm.h"

using namespace mv;
using mv::test::WhenDialog;

namespace {

// Saves a picture of a window when MV_SCREENS names a folder.
void Shot(QWidget* w, const char* name) {
  // Nothing is saved unless MV_SCREENS is set and non-empty and a widget is given, so the tests
  // run the same whether or not pictures are wanted.
  const char* dir = std::getenv("MV_SCREENS");
  if (!dir || !*dir || !w) return;
  // Spins the event loop for 60 ms first so that the widget's pending paints are done before
  // grab() copies it.
  QTest::qWait(60);
  w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Polls cond about every 10 ms and keeps Qt events running between polls; it returns false once
// maxMs (20 s by default) have passed without cond becoming true.
template <typename F>
bool WaitUntil(F cond, int maxMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

// The stand-in runtime serving a project's tags over the tag bus, and a
// data client connected to it, as TCP debugging has one.
class RunningSystem {
 public:
  // Both ports are given as 0, so the runtime picks its own; the tag bus port is then read back
  // from the log file, and the client is connected to it through settings written to an in-memory
  // ini section "c". It returns true only once the client reports no offline connections and at
  // least one tag.
  bool Start(const std::string& project, const std::string& log) {
    ProcessOptions o;
    o.outputFile = log;
    if (!rt_.Start({mv::test::BuildProgram("morvantis-simrt"), project, "--jtbus-port", "0", "--mvsvr-port", "0",
                    "--bind", "127.0.0.1"},
                   o))
      return false;
    std::string port;
    if (!WaitUntil([&] {
          std::string text;
          ReadWholeFile(log, text);
          auto at = text.find("jtbus 127.0.0.1:");
          if (at == std::string::npos) return false;
          auto end = text.find('\n', at);
          if (end == std::string::npos) return false;
          port = Trim(text.substr(at + 16, end - at - 16));
          return true;
        }))
      return false;
    client_ = NewDataClient(kProtocolJtbus);
    IniFile ini;
    ini.WriteString("c", "jtcl_host", "127.0.0.1");
    ini.WriteString("c", "jtcl_port", port);
    client_->LoadSettings(ini, "c");
    client_->Start();
    // TagCount() > 0 means the client has received the runtime's tags, not just opened the socket.
    return WaitUntil([&] { return client_->Offline() == 0 && client_->TagCount() > 0; });
  }
  // The client is stopped before the runtime process is ended, and the runtime gets 2000 ms to
  // exit.
  ~RunningSystem() {
    if (client_) client_->Stop();
    rt_.Terminate(2000);
  }
  // Call only after Start has created the client; it copies the tag names the client holds at that
  // moment.
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (int i = 0; i < client_->TagCount(); ++i) n.push_back(client_->TagNameAt(i));
    return n;
  }

 private:
  ChildProcess rt_;
  std::unique_ptr<TDataClient> client_;
};

}  // namespace

// Each slot below gets a new main window on a freshly saved sample project, and the prompt hooks
// record every message and question instead of showing them.
class TypeEditorsTest : public QObject {
  Q_OBJECT

  std::string home_;
  // Error and information messages both land here, so a test's count includes either kind.
  std::vector<QString> errors_;
  std::vector<QString> questions_;
  // The text that every input prompt returns; init() does not reset it, so it keeps the last value
  // set by any test.
  QString answer_;
  std::unique_ptr<MainWindow> w_;

  // These helpers always read the project through the open window's document, so they show its
  // state after each command and undo.
  TProject& P() { return w_->Doc().Project(); }
  const TBaseDevice& Dev(unsigned a) { return *w_->Doc().Project().Dev(a); }
  QTreeWidget* In() { return w_->Lists()->Inputs(); }
  QTreeWidget* Out() { return w_->Lists()->Outputs(); }

  // Selects a block and a row of one of its lists, and gives that list the focus.
  void Select(unsigned addr, QTreeWidget* list, int row) {
    QVERIFY(w_->Blocks()->SelectBlock(static_cast<uint16_t>(addr)));
    list->setFocus();
    if (row >= 0) list->setCurrentItem(list->topLevelItem(row));
  }
  void Press(QTreeWidget* list, QKeyCombination k) { QTest::keyClick(list, k.key(), k.keyboardModifiers()); }

  // The enumerators follow the order of the blocks array in OpenSample, and the tests use them as
  // the blocks' addresses.
  enum : unsigned { kAnd, kByte, kScn, kSrc, kOper, kPlrks, kRksv, kImpt, kMnet, kTaga, kLcd, kPtbl, kSeq, kPump1,
                    kPump2, kSeqA, kSeqD, kRefa, kMdta, kMdbr, kBigByte };

  void OpenSample() {
    TProject p;
    p.Settings.ProjectName = "Types";
    const char* blocks[][2] = {{"AND", "Gate"},   {"BYTE", "Set"},     {"SCN", "Scan"},   {"TRIG", "Src"},
                               {"OPER", "Cmp"},   {"PLRKS", "Rks"},    {"RKSV", "Sensor"}, {"IMPT", "Imp"},
                               {"MNET", "Net"},   {"TAGA", "Ext"},     {"LCD", "Disp"},   {"PTBL", "Tbl"},
                               {"SEQ", "Route"},  {"TRIG", "Pump1"},   {"TRIG", "Pump2"}, {"SEQA", "RouteA"},
                               {"SEQD", "RouteD"}, {"REFA", "Link"},   {"MDTA", "Sens"},  {"MDBR", "Regs"},
                               {"BYTE", "Full"}};
    // One block per row of the table. Src and both Pumps are TRIG blocks, and Full is a second
    // BYTE.
    for (auto& b : blocks) CreateBlockAsDialog(p, b[0], b[1], b[1], 0);
    // SCN with one condition reading Src, its value a tag.
    RunListCommand(p, kScn, ListCmd::AddInput, -1);
    // Pointing Input_00 at Src is what lets SCN's Alt+T name the value "Src" later.
    p.Edit(kScn)->Comps[p.Dev(kScn)->FindComp("Input_00")].RefAddr = kSrc;
    p.Edit(kScn)->Comps[p.Dev(kScn)->FindComp("Value_00")].IsTag = 1;
    // These values are the starting points that initialValueDialogsByKind checks its dialogs
    // against.
    p.Edit(kPlrks)->Comps[p.Dev(kPlrks)->FindComp("Maska")].Value = "9";
    p.Edit(kRksv)->Comps[p.Dev(kRksv)->FindComp("Blok")].Value = "3";
    p.Edit(kRksv)->Comps[p.Dev(kRksv)->FindComp("Flags")].Value = "1547";
    while (p.Dev(kBigByte)->Comps.size() < 256) RunListCommand(p, kBigByte, ListCmd::AddVariable, -1);
    std::string f = home_ + "/Projects/types.ziv";
    QVERIFY(SaveProject(p, f).ok);
    // The project is saved to disk and opened through the window, so the window loads it the same
    // way as any other project file.
    w_ = std::make_unique<MainWindow>(ProgramFolder(home_));
    QVERIFY(w_->OpenProjectFile(f));
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }

  // Opens the initial value dialog of the named output.
  void InitValue(unsigned addr, const char* comp) {
    // SelectComp takes the index into the block's components, not a row number, so FindComp's
    // index is passed straight through.
    const int c = Dev(addr).FindComp(comp);
    Select(addr, Out(), -1);
    QVERIFY(w_->Lists()->SelectComp(Out(), static_cast<size_t>(c)));
    Press(Out(), QKeyCombination(Qt::Key_Return));
  }
  std::string Value(unsigned addr, const char* comp) {
    return Dev(addr).Comps[static_cast<size_t>(Dev(addr).FindComp(comp))].Value;
  }

 private slots:
  // Replaces the prompt callbacks for the whole run. ask always answers Yes and records the
  // question, and input returns answer_ without showing a dialog.
  void initTestCase() {
    home_ = mv::test::WindowTestHome("mvtypeeditorstest");
    Prompts& p = CurrentPrompts();
    p.ask = [this](QWidget*, const QString&, const QString& text, Buttons) {
      questions_.push_back(text);
      return Answer::Yes;
    };
    p.error = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    p.info = [this](QWidget*, const QString& text) { errors_.push_back(text); };
    p.input = [this](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
      return answer_;
    };
  }
  void cleanupTestCase() { std::filesystem::remove_all(home_); }
  void init() {
    errors_.clear();
    questions_.clear();
    OpenSample();
  }
  // Destroying the window before the next init() means no dialog or project state carries over
  // between tests.
  void cleanup() { w_.reset(); }

  void listItemsRunFromKeysAndMenus() {
    const size_t blocks = P().Blocks().size();
    // Ins in the inputs list adds inputs, not a block; each add is one step.
    Select(kAnd, In(), 0);
    // The size check after the three adds shows the AND started with three components. A single
    // undo then removes only the last input, so each Ins was its own step.
    for (int i = 0; i < 3; ++i) Press(In(), QKeyCombination(Qt::Key_Insert));
    QCOMPARE(P().Blocks().size(), blocks);
    QCOMPARE(Dev(kAnd).Comps.size(), size_t(6));
    QCOMPARE(w_->Lists()->SelectedComp(In()), 5);  // the new input is selected
    QVERIFY(w_->Doc().UndoStep());
    QCOMPARE(Dev(kAnd).Comps.size(), size_t(5));
    // The menu item runs the same rule.
    QAction* add = w_->Lists()->findChild<QAction*>("listAddInput");
    QVERIFY(add && add->isEnabled());
    // The action is triggered without selecting the block again, so it works on the block and list
    // that are already selected.
    add->trigger();
    QCOMPARE(Dev(kAnd).Comps.size(), size_t(6));
    Select(kAnd, In(), 0);
    Press(In(), QKeyCombination(Qt::Key_Delete));
    QCOMPARE(Dev(kAnd).Comps.size(), size_t(5));

    // BYTE variables: add, rename (Alt+V asks), move up with the selection.
    Select(kByte, Out(), -1);
    Press(Out(), QKeyCombination(Qt::Key_Insert));
    Press(Out(), QKeyCombination(Qt::Key_Insert));
    QCOMPARE(Out()->topLevelItemCount(), 2);
    answer_ = "Level";
    // The rename prompt's answer comes from answer_, and it lands on the second variable, the one
    // selected after the two adds.
    Press(Out(), Qt::ALT | Qt::Key_V);
    QCOMPARE(Dev(kByte).Comps[1].Name, std::string("Level"));
    // Shift+Q moves the renamed variable from index 1 to 0, and the checks that follow show that
    // the selection and the row text move with it.
    Press(Out(), Qt::SHIFT | Qt::Key_Q);
    QCOMPARE(Dev(kByte).Comps[0].Name, std::string("Level"));
    QCOMPARE(w_->Lists()->SelectedComp(Out()), 0);
    QCOMPARE(Out()->topLevelItem(0)->text(0), QStringLiteral("Level"));

    // A limit refuses with a message and records no step.
    const QString lastStep = Q(w_->Doc().Undo().UndoName());
    Select(kBigByte, Out(), 0);
    Press(Out(), QKeyCombination(Qt::Key_Insert));
    // Exactly one message: the refusal at 256 components.
    QCOMPARE(errors_.size(), size_t(1));
    QCOMPARE(Dev(kBigByte).Comps.size(), size_t(256));
    QCOMPARE(Q(w_->Doc().Undo().UndoName()), lastStep);

    // SCN's Alt+T names the value after its input's block and wins over the
    // list's Byte key for the tag.
    Select(kScn, Out(), 2);
    // Row 2 of SCN's outputs is taken as the value row, and the name comes from Input_00, which
    // points at the Src block.
    Press(Out(), Qt::ALT | Qt::Key_T);
    const TDevComp& value = Dev(kScn).Comps[static_cast<size_t>(w_->Lists()->SelectedComp(Out()))];
    QCOMPARE(value.Name, std::string("Src"));
    QCOMPARE(value.TagSaveable, uint8_t(0));
  }

  void initialValueDialogsByKind() {
    struct Case {
      unsigned addr;
      const char* comp;
      std::function<void(QDialog*)> fill;
      const char* stored;
      const char* shot;
    };
    // Each case opens one output's initial value dialog, checks how the stored value was read into
    // the controls, changes it, and gives the number expected after OK.
    const Case cases[] = {
        {kOper, "Oper",
         [](QDialog* d) {
           auto* f = qobject_cast<TDevOperIniValForm*>(d);
           QVERIFY(f && f->Button(0)->isChecked());
           // Button index 10 is stored as the value "10".
           f->Button(10)->setChecked(true);  // MOD
         },
         "10", "oper"},
        {kPlrks, "Maska",
         [](QDialog* d) {
           auto* f = qobject_cast<TDevPlrksIniValForm*>(d);
           QVERIFY(f);
           for (int place = 0; place < 8; ++place) QCOMPARE(f->Box(place)->isChecked(), place < 2);
           // The stored "9" shows as the first two boxes checked. Checking only box 4 stores "64",
           // so box places do not map directly to the bits of the number.
           for (int place = 0; place < 8; ++place) f->Box(place)->setChecked(place == 4);
         },
         "64", "plrks"},
        {kRksv, "Blok",
         [](QDialog* d) {
           auto* f = qobject_cast<TDevRksvIniValForm*>(d);
           QVERIFY(f && f->Blocked()->isChecked() && f->One()->isChecked());
           f->Blocked()->setChecked(false);
           // Clearing Blocked disables One, and the value stored is "0".
           QVERIFY(!f->One()->isEnabled());
         },
         "0", "rksv_blok"},
        {kRksv, "Flags",
         [](QDialog* d) {
           auto* f = qobject_cast<TDevRksvFlagsForm*>(d);
           QVERIFY(f && f->Trigger()->isChecked() && f->Current()->isChecked() && f->Scaling()->isChecked());
           QVERIFY(f->ScalingPanel()->isVisible());
           QCOMPARE(f->X()->value(), 3);
           QCOMPARE(f->Y()->value(), 2);
           // Raising Y from 2 to 4 changes the stored flags from 1547 to 1555, a difference of 8.
           f->Y()->setValue(4);
         },
         "1555", "rksv_flags"},
    };
    for (const Case& c : cases) {
      // Set from inside the handler, so the check after InitValue fails if no dialog opened at
      // all.
      bool opened = false;
      WhenDialog<QDialog>([&](QDialog* d) {
        opened = true;
        c.fill(d);
        Shot(d, c.shot);
      });
      InitValue(c.addr, c.comp);
      QVERIFY(opened);
      QCOMPARE(Value(c.addr, c.comp), std::string(c.stored));
    }
    // OK on an unchanged value records no step.
    const std::string before = w_->Doc().Undo().UndoName();
    WhenDialog<TDevRksvFlagsForm>([](TDevRksvFlagsForm*) {});
    InitValue(kRksv, "Flags");
    QCOMPARE(w_->Doc().Undo().UndoName(), before);
    // Every other parameter of the type opens the base dialog.
    bool base = false;
    // Level has no form of its own, so the generic value dialog appears.
    WhenDialog<TSetValueForm>([&](TSetValueForm*) { base = true; }, false);
    InitValue(kRksv, "Level");
    QVERIFY(base);
    // One undo brings Flags back from 1555 to 1547, so neither the unchanged OK nor the base
    // dialog pushed a step on top of that change.
    QVERIFY(w_->Doc().UndoStep());
    QCOMPARE(Value(kRksv, "Flags"), std::string("1547"));
  }

  void nameDialogs() {
    // IMPT: a new variable, then its address dialog; a comment of 16
    // characters comes back whole when the dialog opens again.
    Select(kImpt, Out(), -1);
    Press(Out(), QKeyCombination(Qt::Key_Insert));
    const size_t impt = Dev(kImpt).Comps.size() - 1;
    // A new IMPT variable starts with a zero address of four digits and a number of two digits.
    QCOMPARE(Dev(kImpt).Comps[impt].Name, std::string("0000.00"));
    WhenDialog<TDevImptIniForm>([](TDevImptIniForm* f) {
      QCOMPARE(f->Address()->text(), QStringLiteral("0000"));
      f->Address()->setText("20");
      f->Number()->setText("3");
      f->Comment()->setText("pump station 16c");
      Shot(f, "impt");
    });
    Press(Out(), Qt::ALT | Qt::Key_V);
    // The name is built as the address padded to four digits, a dot, the number padded to two
    // digits, then the comment after a space.
    QCOMPARE(Dev(kImpt).Comps[impt].Name, std::string("0020.03 pump station 16c"));
    // The second opening must read the 16-character comment back from the name without cutting it;
    // OK then leaves the name as it was.
    WhenDialog<TDevImptIniForm>([](TDevImptIniForm* f) { QCOMPARE(f->Comment()->text(), QStringLiteral("pump station 16c")); });
    Press(Out(), Qt::ALT | Qt::Key_V);
    QCOMPARE(Dev(kImpt).Comps[impt].Name, std::string("0020.03 pump station 16c"));

    // MNET
    Select(kMnet, Out(), -1);
    Press(Out(), QKeyCombination(Qt::Key_Insert));
    WhenDialog<TDevMnetIniForm>([](TDevMnetIniForm* f) {
      f->Network()->setValue(1);
      f->Address()->setValue(0x20);
      f->Number()->setValue(3);
      f->Comment()->setText("pump");
      Shot(f, "mnet");
    });
    Press(Out(), Qt::ALT | Qt::Key_V);
    // The address was set as 0x20 and appears as 0020, and the network is written as two digits
    // followed by a colon.
    QCOMPARE(Dev(kMnet).Comps.back().Name, std::string("01:0020.03 pump"));

    // TAGA: OK stays open while a field is blank.
    Select(kTaga, Out(), 0);
    WhenDialog<TDevTagaEditForm>([](TDevTagaEditForm* f) {
      QCOMPARE(f->Path()->text(), QStringLiteral("Path"));
      QCOMPARE(f->Tag()->text(), QStringLiteral("Tagname"));
      f->Tag()->clear();
      // accept() with a blank tag must leave the dialog open; the handler then fills both fields
      // so the real OK goes through.
      f->accept();
      QVERIFY(f->isVisible());
      f->Path()->setText("plc1");
      f->Tag()->setText("level");
      Shot(f, "taga");
    });
    Press(Out(), Qt::ALT | Qt::Key_V);
    // The edited name is the second to last component, not the last one.
    QCOMPARE(Dev(kTaga).Comps[Dev(kTaga).Comps.size() - 2].Name, std::string("plc1:level"));

    // The items that ask for a text.
    struct TextCase {
      unsigned addr;
      bool inputs;
      int row;
      const char* answer;
      size_t comp;  // counted from the end when the rows were just added
      const char* name;
    };
    // Each case sets answer_ as the text prompt's reply. For MDTA the trailing " +" is dropped
    // from the stored name.
    const TextCase texts[] = {
        {kLcd, false, 0, "Hello", 2, "Hello"},
        {kMdta, false, 0, "*10 /4 +", 14, "*10 /4"},
        {kMdbr, false, 0, "Speed", 0, "Speed"},
    };
    for (const TextCase& t : texts) {
      QTreeWidget* list = t.inputs ? In() : Out();
      Select(t.addr, list, -1);
      // For output cases the row is made current instead, because SelectComp is only used for
      // input lists here.
      if (t.inputs) QVERIFY(w_->Lists()->SelectComp(list, t.comp));
      else list->setCurrentItem(list->topLevelItem(t.row));
      answer_ = t.answer;
      Press(list, Qt::ALT | Qt::Key_V);
      QCOMPARE(Dev(t.addr).Comps[t.comp].Name, std::string(t.name));
    }

    // A PTBL text: the dialog draws the four digits the indicator will show
    // and says, while the text is typed, what it cannot show.
    Select(kPtbl, In(), -1);
    // Adds a new text row to PTBL's inputs, which is the last component, and edits it.
    Press(In(), QKeyCombination(Qt::Key_Insert));
    const size_t text = Dev(kPtbl).Comps.size() - 1;
    QVERIFY(w_->Lists()->SelectComp(In(), text));
    WhenDialog<TPtblTextForm>([](TPtblTextForm* f) {
      QCOMPARE(f->windowTitle(), QStringLiteral("Установка текста строки индикатора"));
      // The notes label stays hidden until the typed text has something the indicator cannot show.
      QVERIFY(f->Notes()->isHidden());
      f->Edit()->setText(QStringLiteral("Pressure 1"));
      QVERIFY(!f->Notes()->isHidden());
      // For "Pressure 1", the notes list the letters missing from the segment table and say that
      // only four characters fit.
      QCOMPARE(f->Notes()->text(), QStringLiteral("Нет в таблице сегментов: r e s - индикатор покажет вместо них другие "
                                                  "сегменты.\nИндикатор показывает четыре знака: \"sure 1\" не поместится."));
      QVERIFY((f->Digits()->Codes() == std::array<uint8_t, 4>{0x73, 0x72, 0x65, 0x73}));
      QCOMPARE(f->Shown()->text(), QStringLiteral("Будет показано: \"PreP\""));
      Shot(f, "ptbl_text");
      // A text the indicator can show in full hides the notes again.
      f->Edit()->setText("1.5");
      QVERIFY(f->Notes()->isHidden());
    });
    Press(In(), Qt::ALT | Qt::Key_V);
    // The stored name puts the typed text after the "Text:" prefix and padding.
    QCOMPARE(Dev(kPtbl).Comps[text].Name, std::string("Text:   1.5"));
  }

  void seqEditorRewiresConsumers() {
    const std::string exportFile = home_ + "/steps.txt";
    Select(kSeq, Out(), 0);
    WhenDialog<TSeqEditForm>([&](TSeqEditForm* f) {
      QCOMPARE(f->windowTitle(), QStringLiteral("Редактор устройства SEQ"));
      // The nested WhenDialog is set up before NewStep opens the step dialog, and that dialog's OK
      // takes the handler's time and value.
      WhenDialog<TSeqStepForm>([](TSeqStepForm* s) {
        s->Field(0)->setText("5");
        s->Field(1)->setText("10");
      });
      f->NewStep();
      // A time that is no number from 0 to 65535 keeps the dialog open.
      WhenDialog<TSeqStepForm>([this](TSeqStepForm* s) {
        s->Field(0)->setText("70000");
        s->accept();
        QVERIFY(s->isVisible());
        // The rejected time produced the single message counted here.
        QCOMPARE(errors_.size(), size_t(1));
        s->Field(0)->setText("7");
        Shot(s, "seq_step");
      });
      f->NewStep();
      QCOMPARE(f->Steps()->topLevelItemCount(), 2);
      // Consumers through the input picker.
      for (int step = 0; step < 2; ++step) {
        f->Steps()->setCurrentItem(f->Steps()->topLevelItem(step));
        // Step 0 is wired to Pump1 and step 1 to Pump2, both at input 0.
        WhenDialog<TGetInpForm>([step](TGetInpForm* g) { QVERIFY(g->Select(step == 0 ? kPump1 : kPump2, 0)); });
        f->ConnectInput(false);
      }
      QCOMPARE(f->Steps()->topLevelItem(1)->text(1), QStringLiteral("Pump2; "));
      QCOMPARE(f->Inputs()->topLevelItem(0)->text(0), QStringLiteral("TRIG.Pump2.Set"));
      f->Steps()->setCurrentItem(f->Steps()->topLevelItem(0));
      // Moves the first step down one place, so the step wired to Pump2 becomes step 0.
      f->MoveStep(1);
      QCOMPARE(f->Steps()->topLevelItem(0)->text(1), QStringLiteral("Pump2; "));
      // Replaces the file chooser so that Export writes to a known path without opening a dialog.
      f->chooseExportFile = [&](QWidget*) { return QString::fromStdString(exportFile); };
      f->Export();
      Shot(f, "seq_editor");
    });
    // The consumers are rewired only when the editor's OK goes through, and that OK is a single
    // undo step.
    Press(Out(), Qt::ALT | Qt::Key_V);
    const auto& seq = static_cast<const TDevSeq&>(Dev(kSeq));
    QCOMPARE(seq.Steps.size(), size_t(2));
    QCOMPARE(seq.Steps[0].TimeStart, uint16_t(7));
    // After the move, Pump2 is fed by step 0 and Pump1 by step 1.
    QCOMPARE(Dev(kPump2).RefText(0), std::string("{C.10}"));  // step 0: output 16
    QCOMPARE(Dev(kPump1).RefText(0), std::string("{C.11}"));
    std::string text;
    QVERIFY(ReadWholeFile(exportFile, text));
    // Only the first line of the export, up to its carriage return, is compared. It shows step 0
    // with time 7 and its consumer.
    QCOMPARE(text.substr(0, text.find('\r')), std::string("  0).   7   0   0  -  Pump2; "));
    // One undo removes both steps and restores Pump2's earlier reference, so the editor's OK and
    // the rewiring form a single step.
    QVERIFY(w_->Doc().UndoStep());
    QCOMPARE(static_cast<const TDevSeq&>(Dev(kSeq)).Steps.size(), size_t(0));
    QCOMPARE(Dev(kPump2).RefText(0), std::string("{7000.0}"));

    // SEQA without a DCD: the notice, and nothing to connect.
    Select(kSeqA, Out(), 0);
    WhenDialog<TSeqEditForm>([](TSeqEditForm* f) {
      QVERIFY(!f->Notice()->isHidden());
      QVERIFY(!f->Inputs()->isEnabled());
      Shot(f, "seqa_editor");
    }, false);
    Press(Out(), Qt::ALT | Qt::Key_V);

    // SEQD: the step list's own keys.
    Select(kSeqD, Out(), 0);
    WhenDialog<TSeqEditForm>([](TSeqEditForm* f) {
      // The window is activated and the step list given focus so that Ctrl+Insert reaches the
      // list's own shortcut.
      f->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(f));
      f->Steps()->setFocus();
      WhenDialog<TSeqStepForm>([](TSeqStepForm* s) { s->Field(0)->setText("3"); });
      QTest::keyClick(f->Steps(), Qt::Key_Insert, Qt::ControlModifier);
      QCOMPARE(f->Steps()->topLevelItemCount(), 1);
      // The step list carries seven actions of its own.
      QCOMPARE(f->Steps()->actions().size(), 7);
      Shot(f, "seqd_editor");
    });
    Press(Out(), Qt::ALT | Qt::Key_V);
    QCOMPARE(static_cast<const TDevSeqD&>(Dev(kSeqD)).Steps.size(), size_t(1));
  }

  void refaEditorTakesRunningTags() {
    // A separate one-block project with the module name "plant", so the tag names it serves can be
    // checked by name.
    std::string plant = home_ + "/plant.ziv";
    {
      TProject p;
      p.Settings.ModuleName = "plant";
      CreateBlockAsDialog(p, "TRIG", "Pump", "PUMP", 0);
      QVERIFY(SaveProject(p, plant).ok);
    }
    RunningSystem rs;
    QVERIFY(rs.Start(plant, home_ + "/rt.log"));
    bool debugging = false;
    // The editor asks for running tags through this hook. It returns nullopt until debugging is
    // set, which is how the "not debugging" case is produced.
    w_->Lists()->runningTagNames = [&]() -> std::optional<std::vector<std::string>> {
      if (!debugging) return std::nullopt;
      return rs.Names();
    };
    Select(kRefa, Out(), -1);
    WhenDialog<TDevRefaEditForm>([&](TDevRefaEditForm* f) {
      QCOMPARE(f->windowTitle(), QStringLiteral("REFA Конфигуратор: Link/Link"));
      QCOMPARE(f->Table()->rowCount(), 1);
      f->Module()->setText("plant");
      errors_.clear();
      // With nullopt the editor keeps its one row and reports the reason through one message.
      f->GetTags();  // not debugging: the table stays, and the person is told why
      QCOMPARE(f->Table()->rowCount(), 1);
      QCOMPARE(errors_.size(), size_t(1));
      QVERIFY(errors_[0].contains(QStringLiteral("отладку по TCP")));
      errors_.clear();
      debugging = true;
      f->GetTags();
      RefaTable t = f->Collect();
      // After the fetch there are at least two rows, and one of them is the TRIG block's output
      // tag.
      QVERIFY(t.rows.size() >= 2);
      QVERIFY(std::any_of(t.rows.begin(), t.rows.end(), [](const RefaRow& r) { return r.name == "TRIG_PUMP_Output"; }));
      // Two outputs with one number are refused and the editor stays open.
      f->Table()->item(0, 4)->setText("1");
      f->Table()->item(1, 4)->setText("1");
      f->accept();
      QVERIFY(f->isVisible());
      QCOMPARE(errors_.size(), size_t(1));
      // After the numbers are cleared and provider 2 is picked, the real OK that closes the dialog
      // goes through.
      f->ClearNums();
      f->Provider()->setCurrentIndex(2);
      Shot(f, "refa_editor");
    });
    Press(Out(), Qt::ALT | Qt::Key_V);
    const TBaseDevice& link = Dev(kRefa);
    // One component per running tag plus one for the provider output.
    QCOMPARE(link.Comps.size(), rs.Names().size() + 1);  // the tags and the provider output
    QVERIFY(link.FindComp("TRIG_PUMP_Output") >= 0);
    QVERIFY(link.FindComp("channelProviderOut") >= 0);
    // The whole definition from the REFA editor is undone in one step, leaving the block with no
    // components.
    QVERIFY(w_->Doc().UndoStep());
    QCOMPARE(Dev(kRefa).Comps.size(), size_t(0));
  }

  // A new user's road through the demo project: an AND with five inputs, a
  // BYTE with four variables, a three-step SEQ with consumers and a REFA
  // defined from the running system's tags, then saved.
  void demoProjectThroughTheWindow() {
    const std::string demo = home_ + "/Projects/demo.ziv";
    // The demo project's five files are copied from the build home, so the test changes and saves
    // a copy only.
    for (const char* ext : {".ziv", ".flt", ".sch", ".atg", ".ams"})
      std::filesystem::copy_file(mv::test::BuildHomeDir() + "/Projects/demo" + ext, home_ + "/Projects/demo" + ext,
                                 std::filesystem::copy_options::overwrite_existing);
    // The window from init() is dropped first, so only one main window is open at a time.
    w_.reset();
    w_ = std::make_unique<MainWindow>(ProgramFolder(home_));
    QVERIFY(w_->OpenProjectFile(demo));
    w_->show();
    // Creates a block through the add command and the new-device form, and returns the selected
    // block's address, or 0xFFFF if nothing ended up selected.
    auto addBlock = [this](const char* type, const QString& name) -> unsigned {
      WhenDialog<TNewDeviceForm>([=](TNewDeviceForm* f) { QVERIFY(f->CreateBlockOfType(type, S(name))); });
      w_->BlockCmds()->Add();
      return w_->Blocks()->SelectedBlock() ? w_->Blocks()->SelectedBlock()->Addr : 0xFFFF;
    };

    const unsigned gate = addBlock("AND", QStringLiteral("Разрешение"));
    QCOMPARE(Dev(gate).DevType, std::string("AND"));
    Select(gate, In(), 0);
    for (int i = 0; i < 3; ++i) Press(In(), QKeyCombination(Qt::Key_Insert));
    // A new AND starts with two inputs here, so three Ins presses bring it to five.
    QCOMPARE(In()->topLevelItemCount(), 5);
    // The add-input action's parent menu is popped up only to take its picture, and is hidden
    // again at once.
    if (QMenu* menu = w_->Lists()->findChild<QAction*>("listAddInput") ? qobject_cast<QMenu*>(
                          w_->Lists()->findChild<QAction*>("listAddInput")->parent())
                                                                       : nullptr) {
      menu->popup(In()->mapToGlobal(QPoint(40, 40)));
      Shot(menu, "and_inputs_menu");
      menu->hide();
    }
    Shot(w_.get(), "demo_and");

    const unsigned set = addBlock("BYTE", QStringLiteral("Уставки насосов"));
    Select(set, Out(), -1);
    for (int i = 0; i < 4; ++i) Press(Out(), QKeyCombination(Qt::Key_Insert));
    QCOMPARE(Out()->topLevelItemCount(), 4);

    const unsigned route = addBlock("SEQ", QStringLiteral("Маршрут"));
    Select(route, Out(), 0);
    WhenDialog<TSeqEditForm>([&](TSeqEditForm* f) {
      for (int step = 0; step < 3; ++step) {
        // Step k gets the time 10, 20 or 30 and is wired to the gate's input 1 + k.
        WhenDialog<TSeqStepForm>([step](TSeqStepForm* s) { s->Field(0)->setText(QString::number(10 * (step + 1))); });
        f->NewStep();
        WhenDialog<TGetInpForm>([&, step](TGetInpForm* g) { QVERIFY(g->Select(static_cast<uint16_t>(gate), 1 + step)); });
        f->ConnectInput(false);
      }
      Shot(f, "demo_seq");
    });
    Press(Out(), Qt::ALT | Qt::Key_V);

    RunningSystem rs;
    QVERIFY(rs.Start(demo, home_ + "/demo_rt.log"));
    // This hook always returns the running tags, so here GetTags works without the debugging
    // switch.
    w_->Lists()->runningTagNames = [&]() -> std::optional<std::vector<std::string>> { return rs.Names(); };
    const unsigned link = addBlock("REFA", QStringLiteral("Связь с демо"));
    Select(link, Out(), -1);
    size_t rows = 0;
    WhenDialog<TDevRefaEditForm>([&](TDevRefaEditForm* f) {
      // The whole module has more tags than a block has outputs: OK refuses them.
      f->Module()->setText("demo");
      f->GetTags();
      // The whole demo module has more than 256 tags, the same component limit the BYTE met, so OK
      // must refuse.
      QVERIFY(f->Collect().rows.size() > 256);
      f->accept();
      QVERIFY(f->isVisible());
      QCOMPARE(errors_.size(), size_t(1));
      // The tags of one pressure sensor.
      f->Module()->setText("demo.MDTA_P1");
      f->GetTags();
      f->Order();
      // Rows are counted after ordering, and only the sensor's tags are kept.
      rows = f->Collect().rows.size();
      Shot(f, "demo_refa");
      f->accept();
      // Only reached if OK did not close the editor; reject closes it so the test can go on.
      if (f->isVisible()) f->reject();
    });
    Press(Out(), Qt::ALT | Qt::Key_V);
    QCOMPARE(rows, size_t(19));
    // The project is saved to disk and read back into a separate project, so the checks see what a
    // reopen would see.
    QVERIFY(w_->Doc().Save());

    TProject saved;
    QVERIFY(OpenProject(saved, demo).ok);
    // The gate has six components after its three new inputs.
    QCOMPARE(saved.Dev(gate)->Comps.size(), size_t(6));
    QCOMPARE(saved.Dev(set)->Comps.size(), size_t(4));
    QCOMPARE(static_cast<const TDevSeq*>(saved.Dev(route))->Steps.size(), size_t(3));
    for (size_t step = 0; step < 3; ++step) {
      // Each step's consumer link is stored on the gate's input. Step k uses SEQ output 16 + k,
      // which matches the {C.10} reference seen for step 0 in the SEQ test.
      QCOMPARE(saved.Dev(gate)->Comps[1 + step].RefAddr, uint16_t(route));
      QCOMPARE(saved.Dev(gate)->Comps[1 + step].RefNum, uint8_t(16 + step));
    }
    QCOMPARE(saved.Dev(link)->Comps.size(), rows);
    Shot(w_.get(), "demo_refa_lists");
  }
};

MV_GUI_TEST(TypeEditorsTest)
#include "type_editors_test.moc"
