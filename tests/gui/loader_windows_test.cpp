// The loader windows (offscreen) against the controller stand-ins: the COM
// window with its menu and settings, the choice dialog, the TCP window with
// its diagnostic window, and the VX-30 window's build and bootstrap load.
#include <signal.h>
#include "GuiTestMain.h"
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <functional>

#include "ComLoaderForm.h"
#include "I7188StandIn.h"
#include "LoadChoiceDialog.h"
#include "LoaderHome.h"
#include "LoaderWindows.h"
#include "ActionTable.h"
#include "BlockPanel.h"
#include "Document.h"
#include "MainWindow.h"
#include "PortField.h"
#include "Prompts.h"
#include "QtText.h"
#include "TcpLoaderForm.h"
#include "Vx30LoaderForm.h"
#include "Vx30Support.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "text/Str.h"
#include "vx30/TexasProject.h"

using namespace mv;
using mv::test::LoaderHome;
using mv::test::PtyController;
using mv::test::TcpController;

namespace {

constexpr int kLoadMs = 90000;
// The loader's pauses and waits, shortened: the stand-in answers at once.
constexpr double kPace = 0.25;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QStringList Lines(const QPlainTextEdit* memo) { return memo->toPlainText().split('\n'); }

// The lines appear in this order, each a whole line of the log; the text of
// the first one missing otherwise.
QString MissingInOrder(const QStringList& log, const QStringList& want) {
  qsizetype at = 0;
  for (const QString& w : want) {
    qsizetype i = log.indexOf(w, at);
    if (i < 0) return w + "\n--- log:\n" + log.join('\n');
    at = i + 1;
  }
  return {};
}
#define EXPECT_LINES(memo, ...)                                            \
  do {                                                                     \
    QString missing = MissingInOrder(Lines(memo), QStringList{__VA_ARGS__}); \
    QVERIFY2(missing.isEmpty(), qPrintable(missing));                      \
  } while (0)

QString DiskLine(const LoaderHome& h, const char* file) {
  return U("Загрузка файла ") + QString::fromStdString(h / (std::string("DiskPLC/") + file)) + "...";
}

// Answers the next modal dialog of type T that shows within the time of a
// load: fill it, then close it unless it closed itself.
template <class T>
void WhenShown(std::function<void(T*)> fill, bool accept = true) {
  // A timer, not a loop of its own: the dialog may open from an event that
  // such a loop would be handling.
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, fill, accept] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d && clock->elapsed() < kLoadMs) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (!d) return;
    fill(d);
    if (!d->isVisible()) return;
    QDialog* dialog = d;
    if (accept)
      dialog->accept();
    else
      dialog->reject();
  });
  timer->start(10);
}

// Answers the next file dialog with the name typed into it, as it is (the
// dialog's own checks and its list, which fills in the background, are not
// what is tested). dir receives the folder it showed.
void WhenFileDialog(const QString& name, QString* dir = nullptr) {
  WhenShown<QFileDialog>([name, dir](QFileDialog* d) {
    if (dir) *dir = d->directory().absolutePath();
    d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
    static_cast<QDialog*>(d)->done(QDialog::Accepted);
  });
}

// A stand-in handles the last bytes a moment after they were sent.
template <class Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 500 && !cond(); ++i) QTest::qWait(10);
  return cond();
}

// The screenshots of the windows are taken when MV_SCREENS names a folder.
void Snap(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("MV_SCREENS");
  if (dir.isEmpty()) return;
  QTest::qWait(300);
  if (QGuiApplication::platformName() == "xcb")
    QProcess::execute("import", {"-window", "root", QString::fromUtf8(dir) + "/" + name + ".png"});
  else
    w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// "Прервать" of a loader window once the log shows the line.
void StopAt(LoaderWindow& w, const QString& line, const char* snap = nullptr) {
  QTRY_VERIFY_WITH_TIMEOUT(Lines(w.Memo()).contains(line) && w.StopButton()->isVisible() &&
                               w.StopButton()->isEnabled(),
                           kLoadMs);
  if (snap) Snap(&w, snap);
  QTest::mouseClick(w.StopButton(), Qt::LeftButton);
}

}  // namespace

class LoaderWindowsTest : public QObject {
  Q_OBJECT

  QStringList questions_, errors_;
  std::function<Answer(const QString&, Buttons)> answer_;

  // The program folder with the port COM<n> mapped to the device.
  static ProgramFolder Mapped(const LoaderHome& h, int n, const std::string& device) {
    ProgramFolder home(h.path());
    home.SetSetting("SerialPorts", "COM" + std::to_string(n), device);
    return home;
  }

 private slots:
  void initTestCase() {
    CurrentPrompts().ask = [this](QWidget*, const QString&, const QString& text, Buttons b) {
      questions_ << text;
      return answer_ ? answer_(text, b) : GuiSink::Default(b);
    };
    // Error boxes and messages (the error icon is the error prompt's).
    CurrentPrompts().error = [this](QWidget*, const QString& text) { errors_ << text; };
    CurrentPrompts().info = [this](QWidget*, const QString& text) { errors_ << text; };
  }
  void init() {
    questions_.clear();
    errors_.clear();
    answer_ = nullptr;
  }

  // The full load of every COM platform: the files the controller receives
  // are those of DiskPLC, the log shows the steps, the controls wait, and the
  // port is free at the end.
  void comWindowLoadsEveryPlatform() {
    const struct {
      PtyController::Os os;
      int platform;
    } cases[] = {
        {PtyController::Os::RomDos, 0},
        {PtyController::Os::MiniOs7v1, 1},
        {PtyController::Os::MiniOs7v2, 2},
    };
    for (const auto& c : cases) {
      LoaderHome h;
      h.InstallBatches();
      TProject p;
      h.MakeProject(p);
      questions_.clear();
      PtyController plc(c.os);
      plc.Start();
      TLoaderAForm w(Mapped(h, 5, plc.Device()), p);
      w.Console().SetTimeScale(kPace);
      w.show();
      w.PortList()->setCurrentIndex(4);
      w.PlatformList()->setCurrentIndex(c.platform);
      if (c.platform == 2) Snap(&w, "com-idle");
      bool lockedWhileAsked = false;
      answer_ = [&](const QString&, Buttons b) {
        lockedWhileAsked = !w.WriteButton()->isEnabled() && !w.CloseButton()->isEnabled() &&
                           !w.PortList()->isEnabled() && !w.PlatformList()->isEnabled();
        return GuiSink::Default(b);
      };
      QSignalSpy finished(&w, &TLoaderAForm::LoadFinished);
      QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
      QVERIFY(w.Busy());
      QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
      if (c.platform == 2) Snap(&w, "com-finished");

      QCOMPARE(finished.size(), 1);
      QCOMPARE(finished[0][0].toInt(), static_cast<int>(ComLoadResult::Loaded));
      QCOMPARE(questions_, QStringList{U("Выполнить запись программы в контроллер?")});
      QVERIFY(lockedWhileAsked);
      QVERIFY(w.WriteButton()->isEnabled() && w.CloseButton()->isEnabled());
      const std::string image = h.Read("DiskPLC/device.ziv") + h.Read("DiskPLC/ziv.exe") + h.Read("DiskPLC/autoexec.bat");
      if (c.os == PtyController::Os::RomDos) {
        QVERIFY(plc.RomImage() == image);
        EXPECT_LINES(w.Memo(), U("Поиск работающего модуля..."), U(" - нет"), U("Подготовка данных к загрузке..."),
                     U(" - ок"), U("Идентификация платформы ICPCON I-7188 ROMDOS..."), U(" - ок"),
                     U("Выполняется загрузка данных в контроллер..."), U(" - ок"), U("Перезагрузка контроллера..."),
                     U("Ожидание запуска упр. программы..."), U("Platform detected: I-7188"),
                     U("Контроль работы упр. программы..."), U("Загрузка выполнена!"));
      } else {
        auto disk = plc.Disk();
        for (const char* f : {"device.ziv", "ziv.exe", "autoexec.bat"})
          QVERIFY2(disk[f] == h.Read(std::string("DiskPLC/") + f), f);
        const char* name = c.platform == 1 ? "ICPCON I-7188XA MiniOS7 ver 1.xx" : "ICPCON I-7188XA MiniOS7 ver 2.xx";
        EXPECT_LINES(w.Memo(), U("Поиск работающего модуля..."), U(" - нет"), U("Подготовка данных к загрузке..."),
                     U(" - ок"), U("Останов программы..."), U("Идентификация платформы ") + name + "...", U(" - ок"),
                     U("Очистка диска..."), DiskLine(h, "device.ziv"), U(" - ок"), DiskLine(h, "ziv.exe"),
                     U(" - ок"), DiskLine(h, "autoexec.bat"), U(" - ок"), U("Перезагрузка контроллера..."),
                     U("Ожидание запуска упр. программы..."), U("Platform detected: I-7188XA"),
                     U("Контроль работы упр. программы..."), U("Загрузка выполнена!"));
      }
      QVERIFY(!plc.PortOpen());
      QVERIFY(!w.StopButton()->isVisible());
    }
  }

  // A program that does not answer after the load: "Прервать" ends the
  // monitoring, the load counts as not started and the port is free.
  void comStopEndsTheLoad() {
    LoaderHome h;
    h.InstallBatches();
    TProject p;
    h.MakeProject(p);
    PtyController plc(PtyController::Os::MiniOs7v2);
    plc.runtimeSpeed = 115200;  // the project speaks 57600 to the program
    plc.Start();
    TLoaderAForm w(Mapped(h, 5, plc.Device()), p);
    w.Console().SetTimeScale(kPace);
    w.show();
    w.PortList()->setCurrentIndex(4);
    w.PlatformList()->setCurrentIndex(2);
    QSignalSpy finished(&w, &TLoaderAForm::LoadFinished);
    w.Write();
    StopAt(w, U("Контроль работы упр. программы..."), "com-running");
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), static_cast<int>(ComLoadResult::NotStarted));
    QCOMPARE(Lines(w.Memo()).last(), U(" - ПРОГРАММА НЕ ЗАПУЩЕНА!!!"));
    QVERIFY(!plc.PortOpen());
    QVERIFY(!w.StopButton()->isVisible());
  }

  // A running program: its saved values go into the project first, then the
  // choice dialog offers the load on the fly, which carries the run-time
  // state over.
  void comHotLoadAfterTheSavedValues() {
    LoaderHome h;
    h.InstallBatches();
    TProject p;
    h.MakeProject(p);
    PtyController plc(PtyController::Os::MiniOs7v1, true);
    plc.stored = {{"CNT", 0, 0, 0x10}, {"ODV", 2, 0, 0x300}};
    plc.operData = {{0, "state"}};
    plc.Start();
    TLoaderAForm w(Mapped(h, 5, plc.Device()), p);
    w.Console().SetTimeScale(kPace);
    w.show();
    w.PortList()->setCurrentIndex(4);
    w.PlatformList()->setCurrentIndex(1);
    bool hotOffered = false;
    WhenShown<TLoaderADlg1Form>([&](TLoaderADlg1Form* d) {
      Snap(d, "choice");
      hotOffered = d->HotButton()->isEnabled();
      QTest::mouseClick(d->HotButton(), Qt::LeftButton);
    });
    w.Write();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);

    QVERIFY(hotOffered);
    QVERIFY(questions_.contains(U("Выполнить сохранение текущих значений?")));
    QVERIFY(w.ProjectTouched());
    QCOMPARE(QString::fromStdString(p.Dev(0)->Comps[p.Dev(0)->FindOutput(0)].Value), QStringLiteral("16"));
    QCOMPARE(QString::fromStdString(p.Dev(2)->Comps[p.Dev(2)->FindOutput(0)].Value), QStringLiteral("768"));
    auto files = plc.HotFiles();
    for (const char* f : {"device.ziv", "ziv.exe", "autoexec.bat"})
      QVERIFY2(files[f] == h.Read(std::string("DiskPLC/") + f), f);
    QVERIFY(plc.WrittenOperData() == (std::map<uint16_t, std::string>{{0, "state"}}));
    EXPECT_LINES(w.Memo(), U("Модуль найден с работающей программой от 01-02-2024 10:11:12 123"),
                 U("Получение сохраняемых значений в файл: "), U(" - Сохраняемые значения получены."),
                 U("Подготовка данных к загрузке..."), U("Загрузка данных выполнена"),
                 U("Загрузка на ходу выполнена успешно!"), U("Загрузка выполнена!"));
    QVERIFY(!plc.PortOpen());
  }

  // The memo's menu: saved values into a file and from it into the project,
  // operational data there and back, the stop with its question, and the
  // platform identification of the stopped controller.
  void comMenuCommands() {
    LoaderHome h;
    TProject p;
    h.MakeProject(p);
    PtyController plc(PtyController::Os::MiniOs7v1, true);
    plc.stored = {{"CNT", 0, 0, 0x10}};
    plc.operData = {{2, "odv"}};
    plc.Start();
    TLoaderAForm w(Mapped(h, 5, plc.Device()), p);
    w.Console().SetTimeScale(kPace);
    w.show();
    w.PortList()->setCurrentIndex(4);
    w.PlatformList()->setCurrentIndex(1);
    auto run = [&](const char* action) {
      w.MenuAction(action)->trigger();
      QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
    };

    // The save dialog starts in the program folder and gives the table its extension.
    QString dialogDir;
    WhenFileDialog(QString::fromStdString(h / "values"), &dialogDir);
    run("actValuesGet");
    QCOMPARE(dialogDir, QString::fromStdString(h.path()));
    QCOMPARE(QString::fromStdString(h.Read("values.stb")), QStringLiteral("CNT;0000;00;0010\r\n"));
    WhenFileDialog(QString::fromStdString(h / "values.stb"));
    run("actValuesLoad");
    QCOMPARE(QString::fromStdString(p.Dev(0)->Comps[p.Dev(0)->FindOutput(0)].Value), QStringLiteral("16"));
    QVERIFY(w.ProjectTouched());

    run("actOperRead");
    run("actOperWrite");
    QVERIFY(plc.WrittenOperData() == (std::map<uint16_t, std::string>{{2, "odv"}}));
    EXPECT_LINES(w.Memo(), U("Загрузка сохраняемых значений из файла: "), U("Чтение оперативных данных из ПЛК..."),
                 U(" - ок"), U("Запись оперативных данных в ПЛК..."), U(" - ок"));

    // The stop asks first; a cancelled question sends nothing.
    questions_.clear();
    answer_ = [](const QString&, Buttons) { return Answer::Cancel; };
    w.MenuAction("actStop")->trigger();
    QVERIFY(!w.Busy());
    answer_ = nullptr;
    run("actStop");
    QCOMPARE(questions_, (QStringList{U("Выполнить стоп ПЛК?"), U("Выполнить стоп ПЛК?")}));
    QVERIFY(!plc.Running());
    run("actIdentify");
    EXPECT_LINES(w.Memo(), U("Останов ПЛК..."), U(" - ок"), U("Определение платформы..."),
                 U("Платформа определена: ICPCON I-7188XA MiniOS7 ver 1.xx"));
    QCOMPARE(w.PlatformList()->currentIndex(), 1);
    QVERIFY(!plc.PortOpen());
  }

  // What the COM window keeps in cfg/mv.ini, read when it opens and written
  // when it closes.
  void comWindowSettings() {
    LoaderHome h;
    TProject p;
    h.MakeProject(p);
    const std::string v1 = "ICPCON I-7188XA MiniOS7 ver 1.xx", v2 = "ICPCON I-7188XA MiniOS7 ver 2.xx";
    const struct {
      const char* name;
      int ownPort;
      std::string ownPlatform;
      std::string lastPlatform;
      int port, platform;
    } cases[] = {
        {"own choice", 4, v2, v1, 4, 2},
        {"last choice when the project has none", 4, "", v1, 6, 1},
        {"a platform that no longer exists", 4, "ICPCON I-7188 Linux", v1, 4, -1},
    };
    for (const auto& c : cases) {
      ProgramFolder home(h.path());
      for (const char* port : {"COM5", "COM7"}) home.SetSetting("SerialPorts", port, h / "no-such-tty");
      home.SetSettingInt("ComPort", "LoaderAPort_line1", c.ownPort);
      home.SetSetting("ComPort", "LoaderAPlatform_line1", c.ownPlatform);
      home.SetSettingInt("ComPort", "LoaderAPort", 6);
      home.SetSetting("ComPort", "LoaderAPlatform", c.lastPlatform);
      TLoaderAForm w(home, p);
      QVERIFY2(w.PortList()->currentIndex() == c.port, c.name);
      QVERIFY2(w.PlatformList()->currentIndex() == c.platform, c.name);
      QCOMPARE(QString::fromStdString(w.Console().PortName()), QString::number(c.port + 1));
      // Without a platform "Запись!" does nothing but say why.
      w.Write();
      QVERIFY2(w.Busy() == (c.platform >= 0), c.name);
      QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
      if (c.platform < 0)
        QCOMPARE(Lines(w.Memo()), QStringList{U("Платформа не выбрана: выберите её в списке \"Платформа\".")});
    }

    // Closing keeps the choice for this project and as the last one.
    ProgramFolder home(h.path());
    {
      TLoaderAForm w(home, p);
      QCOMPARE(w.SpeedField()->text(), QStringLiteral("   57600"));
      w.PortList()->setCurrentIndex(9);
      w.PlatformList()->setCurrentIndex(0);
      w.show();
      QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
    }
    ProgramFolder saved(h.path());  // read from the file
    QCOMPARE(saved.SettingInt("ComPort", "LoaderAPort", -1), 9);
    QCOMPARE(saved.SettingInt("ComPort", "LoaderAPort_line1", -1), 9);
    QCOMPARE(QString::fromStdString(saved.Setting("ComPort", "LoaderAPlatform")), QStringLiteral("ICPCON I-7188 ROMDOS"));
    QCOMPARE(QString::fromStdString(saved.Setting("ComPort", "LoaderAPlatform_line1")),
             QStringLiteral("ICPCON I-7188 ROMDOS"));
    QVERIFY(saved.SettingInt("LoaderAWin", "Width", 0) > 0);

    // A project of another platform offers no COM loader, and its speed shows.
    p.Settings.PlatformId = 2;
    p.Settings.ComBaud[3] = "115200";
    TLoaderAForm other(home, p);
    QCOMPARE(other.PlatformList()->count(), 0);
    QCOMPARE(other.SpeedField()->text(), QStringLiteral("  115200"));
  }

  // "Загрузчик I-7188" opens the COM window for the I-7188XA and the TCP
  // window for every other platform, without blocking the main window; an
  // open window of the project's platform is raised, not doubled.
  void openingFunctionChoosesTheWindow() {
    LoaderHome h;
    TProject p;
    h.MakeProject(p);
    QWidget main;
    for (int platform : {0, 1, 2}) {
      p.Settings.PlatformId = platform;
      QPointer<LoaderWindow> w = OpenI7188Loader(&main, h.folder(), p);
      QCOMPARE(w->objectName(), platform == 0 ? QStringLiteral("TLoaderAForm") : QStringLiteral("TLoaderBForm"));
      QVERIFY(w->isVisible() && !w->isModal());
      QVERIFY(!QApplication::activeModalWidget());
      QCOMPARE(OpenI7188Loader(&main, h.folder(), p), w.data());
      w->close();
      QTRY_VERIFY(!w);  // a closed window goes
    }
  }

  // "Прервать" is offered during the whole load: it ends the search for a
  // running program on a line where nothing answers (otherwise some 25
  // seconds). Closing the window (Escape) during the search stops the load
  // and the window goes once it has ended. Each time the port is free.
  void comStopAndCloseDuringTheSearch() {
    LoaderHome h;
    h.InstallBatches();
    TProject p;
    h.MakeProject(p);
    PtyController plc(PtyController::Os::MiniOs7v1);
    plc.SetFaults({.mute = true});
    plc.Start();
    TLoaderAForm w(Mapped(h, 5, plc.Device()), p);
    w.show();
    w.PortList()->setCurrentIndex(4);
    w.PlatformList()->setCurrentIndex(1);
    QVERIFY(!w.StopButton()->isVisible());
    QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
    QVERIFY(w.Busy() && w.StopButton()->isVisible() && w.StopButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(plc.BytesReceived() > 0, kLoadMs);
    Snap(&w, "com-searching");
    QTest::mouseClick(w.StopButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), 5000);
    QCOMPARE(Lines(w.Memo()), (QStringList{U("Поиск работающего модуля..."), U("Загрузка прервана.")}));
    QVERIFY(!plc.PortOpen());
    QVERIFY(!w.StopButton()->isVisible() && w.WriteButton()->isEnabled());

    QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(plc.BytesReceived() > 8, kLoadMs);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());  // it waits for the load to end
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    QVERIFY(!w.Busy());
    EXPECT_LINES(w.Memo(), U("Поиск работающего модуля..."), U("Прерывание..."), U("Загрузка прервана."));
    QVERIFY(!plc.PortOpen());
  }

  // The main window is no modal loop's prisoner while a loader works: its
  // trees answer, and a change to the project (which the load builds from)
  // is refused with a message that says why, until the load has ended.
  void mainWindowStaysUsableWhileALoaderWorks() {
    LoaderHome h;
    h.InstallBatches();
    TProject made;
    h.MakeProject(made);
    PtyController plc(PtyController::Os::MiniOs7v1);
    plc.SetFaults({.mute = true});
    plc.Start();
    ProgramFolder home = Mapped(h, 5, plc.Device());
    home.SetSettingInt("ComPort", "LoaderAPort", 4);
    home.SetSetting("ComPort", "LoaderAPlatform", "ICPCON I-7188XA MiniOS7 ver 1.xx");
    MainWindow main(home);
    QVERIFY(main.OpenProjectFile(h / "Projects/line1.ziv"));
    main.show();
    main.Actions().Get("actLoaderI7188")->trigger();
    QPointer<TLoaderAForm> w = main.findChild<TLoaderAForm*>();
    QVERIFY(w && w->isVisible());
    w->Write();
    QTRY_VERIFY_WITH_TIMEOUT(plc.BytesReceived() > 0, kLoadMs);
    QVERIFY(!QApplication::activeModalWidget() && main.isEnabled());
    QVERIFY(main.Blocks()->SelectBlock(1));
    Snap(&main, "main-while-loading");
    errors_.clear();
    auto rename = [&] { return main.Doc().Change("rename", [&] { main.Doc().Project().Edit(0)->Name = "X"; }); };
    QVERIFY(!rename());
    QCOMPARE(Q(main.Doc().Project().Dev(0)->Name), U("Блок CNT"));
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_[0].contains(U("Прервать")));
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w, 5000);
    QVERIFY(rename());
    QVERIFY(!plc.PortOpen());
  }

  // What a load changes in the project opened in the main window (the saved
  // values taken from the controller) is one step of its undo.
  void savedValuesOfALoadAreAnUndoStep() {
    LoaderHome h;
    h.InstallBatches();
    TProject made;
    h.MakeProject(made);
    PtyController plc(PtyController::Os::MiniOs7v1, true);
    plc.stored = {{"CNT", 0, 0, 0x10}};
    plc.Start();
    ProgramFolder home = Mapped(h, 5, plc.Device());
    home.SetSettingInt("ComPort", "LoaderAPort", 4);
    home.SetSetting("ComPort", "LoaderAPlatform", "ICPCON I-7188XA MiniOS7 ver 1.xx");
    MainWindow main(home);
    QVERIFY(main.OpenProjectFile(h / "Projects/line1.ziv"));
    main.Actions().Get("actLoaderI7188")->trigger();
    QPointer<TLoaderAForm> w = main.findChild<TLoaderAForm*>();
    QVERIFY(w);
    w->Console().SetTimeScale(kPace);
    WhenShown<TLoaderADlg1Form>([&](TLoaderADlg1Form* d) { QTest::mouseClick(d->HotButton(), Qt::LeftButton); });
    w->Write();
    QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), kLoadMs);
    auto value = [&] { return Q(main.Doc().Project().Dev(0)->Comps[main.Doc().Project().Dev(0)->FindOutput(0)].Value); };
    QCOMPARE(value(), QStringLiteral("16"));
    QCOMPARE(Q(main.Doc().Undo().UndoName()), U("загрузка в ПЛК"));
    QVERIFY(main.Doc().Modified());
    QVERIFY(main.Doc().UndoStep());
    QCOMPARE(value(), QStringLiteral("0"));
    QVERIFY(!main.Doc().Modified());
    w->close();
  }

  // On a program folder without the controller tools the load names, in one
  // error box, what is missing and where it goes, and sends nothing.
  void comMissingToolsAreNamedOnce() {
    LoaderHome h;  // no batches installed
    TProject p;
    h.MakeProject(p);
    PtyController plc(PtyController::Os::MiniOs7v2);
    plc.Start();
    TLoaderAForm w(Mapped(h, 5, plc.Device()), p);
    w.show();
    w.PortList()->setCurrentIndex(4);
    w.PlatformList()->setCurrentIndex(2);
    w.Write();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_[0].contains(QString::fromStdString(h / "Progs/i7188xa2/go.bat")));
    QVERIFY(errors_[0].contains(U("Controller tools")));
    QVERIFY(questions_.isEmpty());
    QCOMPARE(Lines(w.Memo()), QStringList{U("Загрузка не начата: не установлены средства сборки программы ПЛК.")});
    QCOMPARE(plc.BytesReceived(), uint64_t{0});
  }

  // The TCP load into a running controller: saved values first, then the
  // choice dialog without the load on the fly, the upload, and the wait for
  // the program, which "Прервать" ends when it does not come.
  void tcpWindowLoads() {
    for (bool comesUp : {true, false}) {
      LoaderHome h;
      h.InstallBatches();
      TProject p;
      h.MakeProject(p);
      TcpController plc(true);
      plc.stored = {{"CNT", 0, 0, 0x10}};
      plc.runAfterRestart = comesUp;
      plc.Start();
      p.Settings.IpAddr = "127.0.0.1";
      p.Settings.IpPort = plc.Port();
      TLoaderBForm w(h.folder(), p);
      w.show();
      QCOMPARE(w.ConfigPanel()->text(), QStringLiteral("127.0.0.1:%1").arg(plc.Port()));
      QCOMPARE(w.PlatformList()->currentText(), QStringLiteral("I7188ex MiniOS7"));
      bool hotOffered = true;
      WhenShown<TLoaderADlg1Form>([&](TLoaderADlg1Form* d) {
        hotOffered = d->HotButton()->isEnabled();
        QTest::mouseClick(d->StopButton(), Qt::LeftButton);
      });
      if (comesUp) Snap(&w, "tcp-idle");
      QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
      if (!comesUp) StopAt(w, U("Ожидаем начала работы ПЛК..."), "tcp-running");
      QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
      if (comesUp) Snap(&w, "tcp-finished");

      QVERIFY(!hotOffered);
      QCOMPARE(questions_.first(), U("Выполнить сохранение текущих значений?"));
      questions_.clear();
      QCOMPARE(QString::fromStdString(p.Dev(0)->Comps[p.Dev(0)->FindOutput(0)].Value), QStringLiteral("16"));
      auto files = plc.Files();
      QCOMPARE(files.size(), size_t{4});
      for (const char* f : {"autoexec.bat", "ldr.exe", "device.ziv", "ziv.exe"})
        QVERIFY2(files[f] == h.Read(std::string("DiskPLC/") + f), f);
      EXPECT_LINES(w.Memo(), U("Начинаем загрузку программы в PLC."), U("Поиск PLC..."),
                   U("PLC найден: 01-02-2024 10:11:12.123 RUN/I7188EX"), U(" - Сохраняемые значения загружены:"),
                   DiskLine(h, "autoexec.bat"), U(" - ок"), DiskLine(h, "ziv.exe"), U(" - ок"),
                   U("Перезагрузка PLC..."), U("Ожидаем начала работы ПЛК..."));
      QCOMPARE(Lines(w.Memo()).last().endsWith("RUN/I7188EX"), comesUp);
      QVERIFY(Eventually([&] { return !plc.ClientConnected(); }));
      QVERIFY(!w.StopButton()->isVisible());
    }
  }

  // The diagnostic window: only while its menu item is offered, the panel
  // opens it; its commands report into the loader's log, what comes back
  // shows as text and in hexadecimal, and closing it disconnects.
  void tcpDiagnosticWindow() {
    LoaderHome h;
    h.InstallBatches();
    TProject p;
    h.MakeProject(p);
    TcpController plc;
    plc.Start();
    p.Settings.IpAddr = "127.0.0.1";
    p.Settings.IpPort = plc.Port();
    TLoaderBForm w(h.folder(), p);
    w.show();
    bool opened = false;
    QTimer::singleShot(200, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        opened = true;
        d->reject();
      }
    });
    QTest::mouseClick(w.ConfigPanel(), Qt::LeftButton);
    QTest::qWait(300);
    QVERIFY(!opened);  // the item is hidden

    w.MenuAction("actDebug")->setVisible(true);
    QString text, hex;
    WhenShown<TLoaderBDebugForm>(
        [&](TLoaderBDebugForm* d) {
          auto click = [&](const char* b) {
            QTest::mouseClick(d->Button(b), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!d->Busy(), kLoadMs);
          };
          click("FindModule");
          click("OpenPort");
          d->CommandLine()->setText("08 'WHO'");
          click("SendCmd and ReadBytes");
          QTRY_VERIFY_WITH_TIMEOUT(d->TextView()->toPlainText().contains("LDR/I7188EX"), kLoadMs);
          Snap(d, "tcp-diagnostic");
          click("PrepareToUpload");
          text = d->TextView()->toPlainText();
          hex = d->HexView()->toPlainText();
        },
        false);
    QTest::mouseClick(w.ConfigPanel(), Qt::LeftButton);
    QVERIFY(hex.startsWith("21 "));  // "!", the answer's status
    QVERIFY(text.contains("LDR/I7188EX"));
    EXPECT_LINES(w.Memo(), U("PLC найден: LDR/I7188EX 1.02"), U("FindModule - 2"), U("PortOpen - ok"),
                 U("PrepareToUpload - ok"));
    QVERIFY(Eventually([&] { return !plc.ClientConnected(); }));
    QVERIFY(plc.Commands().size() >= 2);
  }

  // "Сборка" asks its two questions, corrects the tags, runs the tools, and
  // "Прервать" ends a tool that hangs: terminated and reaped.
  void vx30Build() {
    test::TempDir home;
    for (const char* dir : {"progs/texas/work", "progs/texas/ic", "Projects"}) MakeDirs(home / dir);
    test::InstallVxSources(home.path());
    const std::string tool =
        "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/$(basename \"$0\").pid\"\n"
        "if [ -e \"$(dirname \"$0\")/hang\" ]; then sleep 60 & wait; fi\necho \"$(basename \"$0\") ready\"\n";
    for (const char* t : {"a430.exe", "xlink.exe"}) {
      WriteFileAtomic(home / ("progs/texas/ic/" + std::string(t)), tool);
      ::chmod((home / ("progs/texas/ic/" + std::string(t))).c_str(), 0755);
    }
    TProject p;
    test::Block(p, "TRIG", 0, 0, "T0");
    test::Block(p, "AND", 1, 1, "A1").EnableTag(0, 0, 0, 1);  // updated on request
    QVERIFY(SaveProject(p, home / "Projects/line1.ziv").ok);

    TVx30LoaderForm w(ProgramFolder(home.path()), p);
    w.show();
    Snap(&w, "vx30-idle");
    answer_ = [](const QString& text, Buttons) {
      return text.startsWith(U("Внимание!")) ? Answer::No : Answer::Yes;
    };
    w.ModuleList()->setCurrentIndex(2);
    QTest::mouseClick(w.BuildButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
    QCOMPARE(questions_.size(), 2);
    QVERIFY(questions_[1].contains(U("Внести исправления в проект?")));
    QVERIFY(w.ProjectTouched());
    QCOMPARE(int(p.Dev(1)->Comps[0].TagExtType), 0);
    EXPECT_LINES(w.Memo(), U("Проверка проекта..."), U("Ок"), U("Сборка проекта..."), U("a430.exe ready"),
                 U("xlink.exe ready"));
    QVERIFY(!w.Memo()->toPlainText().contains(U("Ошибка")));
    QVERIFY(FileExists(home / "progs/texas/work/prjset.asm"));
    QVERIFY(FileExists(home / "Projects/line1_load.ziv"));

    // Stopping the build that waits for a tool.
    WriteFileAtomic(home / "progs/texas/ic/hang", "");
    std::remove((home / "progs/texas/ic/a430.exe.pid").c_str());
    questions_.clear();
    QTest::mouseClick(w.BuildButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(home / "progs/texas/ic/a430.exe.pid"), kLoadMs);
    QVERIFY(w.StopButton()->isEnabled() && !w.BuildButton()->isEnabled());
    Snap(&w, "vx30-build-running");
    QTest::mouseClick(w.StopButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
    Snap(&w, "vx30-build-stopped");
    std::string pidText;
    ReadWholeFile(home / "progs/texas/ic/a430.exe.pid", pidText);
    const pid_t pid = IntOr(Trim(pidText));
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH);  // ended and reaped
    QCOMPARE(Lines(w.Memo()).last(), U("Ошибка компиляции проекта!"));
    QVERIFY(!Lines(w.Memo()).contains(U("xlink.exe ready")));
    QVERIFY(w.BuildButton()->isEnabled() && !w.StopButton()->isEnabled());
  }

  // "Загрузчик VX-30" keeps its window for the next use, with its log
  // emptied when it shows again; it does not block the main window.
  void vx30WindowIsKept() {
    test::TempDir home;
    TProject p;
    QWidget main;
    for (int use = 0; use < 2; ++use) {
      LoaderWindow* w = OpenVx30Loader(&main, ProgramFolder(home.path()), p);
      QVERIFY(w->isVisible() && !QApplication::activeModalWidget());
      QCOMPARE(w->Memo()->toPlainText(), QString());
      w->Sink().Log("used");
      w->Sink().Flush();
      w->close();
    }
    QCOMPARE(main.findChildren<TVx30LoaderForm*>().size(), 1);
  }

  // Without the build's installed files "Сборка" names them before it asks
  // anything; "Записать" without a built program says so and what to do.
  void vx30WithoutTheTools() {
    test::TempDir home;
    TProject p;
    p.FileName = home / "Projects/line1.ziv";
    TVx30LoaderForm w(ProgramFolder(home.path()), p);
    w.show();
    QTest::mouseClick(w.BuildButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
    QVERIFY(questions_.isEmpty());
    QCOMPARE(errors_.size(), 1);
    for (const char* f : {"progs/texas/work/main.asm", "progs/texas/ic/a430.exe", "progs/texas/ic/xlink.exe"})
      QVERIFY2(errors_[0].contains(QString::fromStdString(home / f)), f);
    QCOMPARE(Lines(w.Memo()), QStringList{U("Ошибка сборки проекта!")});
    QVERIFY(!FileExists(home / "progs/texas/work/prjset.asm"));

    QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
    QVERIFY(!w.Busy());
    Snap(&w, "vx30-no-image");
    EXPECT_LINES(w.Memo(), U("Нет программы для записи: ") + QString::fromStdString(home / "progs/texas/work/Release/auto.txt") + U(" не создан."),
                 U("Сначала соберите проект ") + QString::fromStdString(p.FileName) + U(" кнопкой \"Сборка\"."),
                 U("Ошибка загрузки программы!"));
    QVERIFY(!Lines(w.Memo()).contains(U("Нет активного проекта.")));
  }

  // "Записать": the linked image into the bootstrap loader stand-in, checked
  // by reading the chip's memory; a port that is neither a number nor a
  // device is refused; "Прервать" ends a load and frees the port; the window
  // keeps its module and the last port.
  void vx30Write() {
    test::TempDir home;
    TProject p;
    std::string image = "@1100\n";
    for (int i = 0; i < 12000; ++i) image += Hex2(static_cast<uint8_t>(i * 7)) + ((i % 16 == 15) ? "\n" : " ");
    image += "q\n";
    MakeDirs(home / "progs/texas/work/Release");
    QVERIFY(WriteFileAtomic(home / "progs/texas/work/Release/auto.txt", image));
    TTexasProject expected;
    QVERIFY(expected.LoadText(image));

    for (bool stop : {false, true}) {
      test::BslStandIn bsl;
      if (stop) bsl.answerDelayMs = 30;
      bsl.Start();
      ProgramFolder folder(home.path());
      folder.SetSetting("SerialPorts", "COM6", bsl.device());
      TVx30LoaderForm w(folder, p);
      w.show();
      w.Port()->SetText("x6");
      QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
      QVERIFY(!w.Busy());
      EXPECT_LINES(w.Memo(), U("Ошибка загрузки программы!"));
      w.Port()->SetText(" 6 ");
      w.TraceBox()->setChecked(false);
      QTest::mouseClick(w.WriteButton(), Qt::LeftButton);
      QVERIFY(w.Busy());
      if (stop) StopAt(w, U("Запись программы..."), "vx30-write-running");
      QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), kLoadMs);
      if (!stop) {
        Snap(&w, "vx30-write-finished");
        EXPECT_LINES(w.Memo(), U("Адрес: $1100 Размер: $2EE0"), U("Очистка памяти..."), U("Ok."),
                     U("Запись программы..."), U("Ok."), U("Проверка программы..."), U("Ok."),
                     U("Запуск программы..."));
        QVERIFY(bsl.Memory(0x1100, 12000) == expected.Block(0).Data);
      } else {
        QCOMPARE(Lines(w.Memo()).last(), U("Ошибка!"));
      }
      QVERIFY(Eventually([&] { return bsl.PortClosed(); }));
      w.ModuleList()->setCurrentIndex(1);
    }
    ProgramFolder saved(home.path());
    QCOMPARE(saved.SettingInt("TexasWin", "DstMod", -1), 1);
    TVx30LoaderForm again(saved, p);
    QCOMPARE(again.Port()->text(), QStringLiteral("6"));
    QCOMPARE(again.ModuleList()->currentIndex(), 1);
  }
};

MV_GUI_TEST(LoaderWindowsTest)
#include "loader_windows_test.moc"
