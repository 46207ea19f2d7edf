// The emulator from the main window (offscreen): started through a fake Java
// launcher that runs the stand-in runtime with a console, TCP debugging
// switched on against it, reload, stop when the window closes; the stand-in
// offered when the runtime is missing, and stopped with its button; the
// buttons' states; the settings dialog.
#include <QAction>
#include "GuiTestMain.h"
#include "BuildPaths.h"
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "QtTestUtil.h"
#include "QtText.h"
#include "model/Project.h"
#include "online/DebugCommands.h"
#include "online/EmulatorCommands.h"
#include "platform/Fs.h"
#include "platform/Ini.h"
#include "platform/Tcp.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"

using namespace mv;
using mv::test::WhenDialog;

namespace {

// Stands in for the Java launcher: reads the configuration the start wrote
// (the folder after -cfg) and runs the stand-in runtime with a console that
// logs what it receives.
const char* kFakeJava = R"sh(#!/bin/sh
prev=
for a in "$@"; do
  [ "$prev" = -cfg ] && cfg=$a
  prev=$a
done
conf=$(cat "$cfg"*.yml | tr -d '\r')
get() { printf '%s\n' "$conf" | awk -v sec="$1:" -v key="$2:" '/^  [a-z]+:$/ {s=$1} s==sec && $1==key {print $2}'; }
mvp=$(printf '%s\n' "$conf" | sed -n "s/^  file: '\(.*\)'$/\1/p")
if [ "$(get jtsvr enabled)" = on ]; then
  set -- --jtbus-port "$(get jtsvr port)" --mvsvr-port 0
else
  set -- --mvsvr-port "$(get mvsvr port)" --jtbus-port 0
fi
exec SIMRT "${mvp%.mvp}.ziv" "$@" --console-port "$(get console port)" --console-log "${cfg}console.log"
)sh";

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// kill with signal 0 sends nothing and only checks that the process exists; ESRCH means no such
// process, so any other failure (EPERM, for one) does not count as gone.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

class OnlineEmulatorTest : public QObject {
  Q_OBJECT

  std::string home_;
  // Path of the project saved once in initTestCase and opened by every test.
  std::string file_;
  // Filled by the prompt hooks from initTestCase; informational messages also land in errors_, and
  // init clears both before each test.
  QStringList questions_, errors_;
  // What every input prompt answers; WriteAndReadBack sets it just before triggering actWriteTag.
  QString input_;
  // Picked fresh in init and written into mv.ini, so the test can compare them with what the
  // window shows.
  int dataPort_ = 0, consolePort_ = 0;

  // True only when all three actions match: (true, false, false) is idle, (false, false, false) is
  // busy starting and (false, true, true) is running.
  bool Buttons(MainWindow& w, bool start, bool stop, bool reload) {
    return w.Actions().Get("actEmulatorStart")->isEnabled() == start &&
           w.Actions().Get("actEmulatorStop")->isEnabled() == stop &&
           w.Actions().Get("actEmulatorReload")->isEnabled() == reload;
  }
  // Selects the component's row before reading column 5 of the current item, so it also moves the
  // outputs list's selection.
  QString OutputCell(MainWindow& w, size_t comp) {
    w.Lists()->SelectComp(w.Lists()->Outputs(), comp);
    return w.Lists()->Outputs()->currentItem()->text(5);
  }
  // Writes a value through the debug column and reads it back from the runtime.
  void WriteAndReadBack(MainWindow& w, const QString& value) {
    // The outputs list shows the selected block, so block 0 must be chosen before any row is
    // looked up.
    QVERIFY(w.Blocks()->SelectBlock(0));
    const size_t out = static_cast<size_t>(w.Doc().Project().Dev(0)->FindOutput(0));
    // An empty cell means the runtime has not published yet; waiting here keeps the write from
    // racing the link.
    QTRY_VERIFY(!OutputCell(w, out).isEmpty());
    w.Lists()->SelectComp(w.Lists()->Outputs(), out);
    input_ = value;
    w.Actions().Get("actWriteTag")->trigger();
    // Polls until the value read back from the runtime equals the one written.
    QTRY_COMPARE(OutputCell(w, out), value);
  }

 private slots:
  void initTestCase() {
    // The folder is wiped first so files left by an earlier run cannot change what the start
    // finds.
    home_ = (std::filesystem::temp_directory_path() / "mvemulatortest").string();
    std::filesystem::remove_all(home_);
    for (const char* d : {"/cfg", "/Projects", "/emulator/jar/plugin", "/emulator/jar/core"}) MakeDirs(home_ + d);
    WriteText(home_ + "/cfg/SpecHlp.dat", "");
    WriteText(home_ + "/emulator/emulator.yml", ReadText(mv::test::BuildHomeDir() + "/emulator/emulator.yml"));
    std::string java = kFakeJava;
    java.replace(java.find("SIMRT"), 5, mv::test::BuildProgram("morvantis-simrt"));
    WriteText(home_ + "/java", java);
    // Sets the permissions to exactly owner read, write and execute, so the script can be run as
    // JavaRunner.
    std::filesystem::permissions(home_ + "/java", std::filesystem::perms::owner_all);

    TProject p;
    // The module name M1 must match the emulator_M1 section that init writes into mv.ini.
    p.Settings.ProjectName = "Line";
    p.Settings.ModuleName = std::string("M1");  // a literal here trips a false warning of GCC 12 at -O3
    QVERIFY(CreateBlockAsDialog(p, "TRIG", "Pump", "PUMP", 0).created);
    file_ = home_ + "/Projects/line1.ziv";
    QVERIFY(SaveProject(p, file_).ok);

    Prompts& pr = CurrentPrompts();
    // Each question is recorded and answered Ok, so the offer to change the debug connection at
    // start is accepted.
    pr.ask = [this](QWidget*, const QString&, const QString& text, mv::Buttons) {
      questions_ << text;
      return Answer::Ok;
    };
    pr.error = [this](QWidget*, const QString& text) { errors_ << text; };
    pr.info = [this](QWidget*, const QString& text) { errors_ << text; };
    pr.input = [this](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
      return input_;
    };
  }
  void cleanupTestCase() { std::filesystem::remove_all(home_); }
  void init() {
    questions_.clear();
    errors_.clear();
    // Each test starts without jtarnex.jar; the tests that go through the fake launcher create it
    // themselves.
    std::filesystem::remove(home_ + "/emulator/jar/core/jtarnex.jar");
    // Two free ports, held together so they differ.
    TcpListener a, b;
    // Listen(0) lets the system choose a free port; holding both listeners at once keeps the two
    // ports apart, and both close when init returns.
    QVERIFY(a.Listen(0) && b.Listen(0));
    dataPort_ = a.Port();
    consolePort_ = b.Port();
    // The CRLF INI points JavaRunner at the fake script and gives module M1 its data port, console
    // port and a cycle time of 200, the value the settings test expects.
    WriteText(home_ + "/cfg/mv.ini", "[Tools]\r\nJavaRunner=" + home_ + "/java\r\n[emulator_M1]\r\nport_mvsvr=" +
                                         std::to_string(dataPort_) + "\r\nport_console=" +
                                         std::to_string(consolePort_) + "\r\ncycletime=200\r\n");
  }

  void startReloadAndStopWhenTheWindowCloses() {
    WriteText(home_ + "/emulator/jar/core/jtarnex.jar", "");
    auto w = std::make_unique<MainWindow>(ProgramFolder(home_));
    QVERIFY(w->OpenProjectFile(file_));
    QVERIFY(Buttons(*w, true, false, false));
    w->Actions().Get("actEmulatorStart")->trigger();
    QVERIFY(Buttons(*w, false, false, false));  // busy while it starts
    // The launcher and the runtime start as separate processes, hence the 20-second limit.
    QTRY_VERIFY_WITH_TIMEOUT(w->Debug()->TcpOn(), 20000);
    // Exactly one question: a second prompt during the start would fail this comparison.
    QCOMPARE(questions_, QStringList{QStringLiteral("Изменить настройки отладочного подключения для работы с эмулятором?")});
    QVERIFY(Buttons(*w, false, true, true));
    QCOMPARE(w->MessagePanel()->text(), QStringLiteral("Отладка по TCP: localhost:%1").arg(dataPort_));
    // Kept so that after the window closes the test can check the process is gone.
    const pid_t pid = w->Emulator()->Emulator().Pid();
    QVERIFY(pid != 0);
    WriteAndReadBack(*w, "77");

    // The fake launcher writes console.log into the folder passed after -cfg, which the start
    // placed under the project's folder.
    const std::string log = home_ + "/Projects/emulator.M1/console.log";
    w->Actions().Get("actEmulatorReload")->trigger();
    QTRY_VERIFY(ReadText(log).find("reload M1\n") != std::string::npos);
    QTRY_VERIFY(Buttons(*w, false, true, true));

    // Closing the window stops the emulator: "quit", and no process is left.
    w->close();
    QVERIFY(!w->Emulator()->Emulator().Connected());
    QVERIFY(!w->Debug()->TcpOn());
    QVERIFY(Gone(pid));
    // The console saw the commands in order (blank lines between them).
    QCOMPARE(QString::fromStdString(ReadText(log)).split('\n', Qt::SkipEmptyParts),
             QStringList({"ansi off", "reload M1", "quit"}));
    QVERIFY(errors_.isEmpty());
  }

  void withoutTheRuntimeTheStandInIsOffered() {
    // The stand-in is found in the program folder.
    std::filesystem::remove(home_ + "/morvantis-simrt");
    std::filesystem::create_symlink(mv::test::BuildProgram("morvantis-simrt"), home_ + "/morvantis-simrt");
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file_));
    QString offered;
    WhenDialog<QMessageBox>(
        [&](QMessageBox* box) {
          offered = box->text();
          // Clicking the button named standIn accepts the offer; the box's text is kept for the
          // check below.
          box->findChild<QPushButton*>("standIn")->click();
        },
        false);
    w.Actions().Get("actEmulatorStart")->trigger();
    // On failure QVERIFY2 prints the offered text.
    QVERIFY2(offered.contains(QStringLiteral("morvantis-simrt на порту данных %1").arg(dataPort_)), qPrintable(offered));
    QTRY_VERIFY_WITH_TIMEOUT(w.Debug()->TcpOn(), 20000);
    QVERIFY(Buttons(w, false, true, true));
    const pid_t pid = w.Emulator()->Emulator().Pid();
    WriteAndReadBack(w, "5");

    w.Actions().Get("actEmulatorStop")->trigger();
    // Debugging is already off when the trigger returns, before the buttons settle.
    QVERIFY(!w.Debug()->TcpOn());  // off first
    // The buttons return to idle only once the stop has finished, so they are polled.
    QTRY_VERIFY(Buttons(w, true, false, false));
    QVERIFY(!w.Emulator()->Emulator().Connected());
    QVERIFY(Gone(pid));
    QCOMPARE(w.MessagePanel()->text(), QStringLiteral("Эмулятор остановлен"));
  }

  // Pictures for a person to look at, when MV_SCREENS names a folder.
  void screens() {
    const QString dir = qEnvironmentVariable("MV_SCREENS");
    // Without a folder to write to there is nothing to do, so the test is skipped.
    if (dir.isEmpty()) QSKIP("MV_SCREENS not set");
    auto shot = [&](QWidget* w, const char* name) {
      // The short wait lets the widget paint before it is grabbed.
      QTest::qWait(300);
      w->grab().save(dir + "/" + name + ".png");
    };
    WriteText(home_ + "/emulator/jar/core/jtarnex.jar", "");
    MainWindow w{ProgramFolder(home_)};
    w.resize(1280, 700);
    w.show();
    QVERIFY(w.OpenProjectFile(file_));
    QVERIFY(w.Blocks()->SelectBlock(0));
    WhenDialog<TEmulatorSettingsForm>(
        [&](TEmulatorSettingsForm* f) {
          shot(f, "emulator_settings");
          // Rejecting the dialog keeps its values out of mv.ini.
          f->reject();
        },
        false);
    w.Actions().Get("actEmulatorParams")->trigger();
    w.Actions().Get("actEmulatorStart")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.Debug()->TcpOn(), 20000);
    // A value in the outputs list shows the runtime is publishing before the window is pictured.
    QTRY_VERIFY(!OutputCell(w, 2).isEmpty());
    shot(&w, "emulator_started");
    w.close();
  }

  void settingsDialogWritesAllOrNothing() {
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file_));
    bool shownOk = false;
    // The handler first checks the values the dialog shows, then tries an invalid cycle time that
    // Apply must refuse, then leaves valid values to be written.
    WhenDialog<TEmulatorSettingsForm>([&](TEmulatorSettingsForm* f) {
      // The values the next start uses: the project's section, the tag bus by default.
      shownOk = f->DataPort()->text() == QString::number(dataPort_) && f->CycleTime()->text() == "200" &&
                f->Protocol(1)->isChecked();
      f->ConsolePort()->setText("4000");
      // A non-numeric cycle time makes Apply fail and report one error through the error prompt.
      f->CycleTime()->setText("fast");
      QVERIFY(!f->Apply());
      f->CycleTime()->setText("500");
      // Checks protocol 0 instead of the default shown (1), so the INI must record 0.
      f->Protocol(0)->setChecked(true);
    });
    w.Actions().Get("actEmulatorParams")->trigger();
    QVERIFY(shownOk);
    // The single error comes from the refused Apply.
    QCOMPARE(errors_.size(), 1);
    IniFile ini;
    QVERIFY(ini.Load(home_ + "/cfg/mv.ini"));
    QCOMPARE(ini.ReadInteger("emulator_M1", "port_console", 0), 4000);
    QCOMPARE(ini.ReadInteger("emulator_M1", "cycletime", 0), 500);
    // A default of -1 keeps a missing key from passing as 0.
    QCOMPARE(ini.ReadInteger("emulator_M1", "protocol", -1), 0);
  }
};

MV_GUI_TEST(OnlineEmulatorTest)
#include "online_emulator_test.moc"
