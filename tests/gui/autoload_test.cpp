// The automatic load: the program started in its LOAD_* form takes the port
// number on the user's socket, loads the controller stand-in without anybody
// at the screen, logs to standard output and ends with its exit code.
#include <sys/stat.h>
#include "GuiTestMain.h"
#include "BuildPaths.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "AutoLoad.h"
#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"

using namespace mv;
using mv::test::LoaderHome;
using mv::test::PtyController;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString MissingInOrder(const QStringList& log, const QStringList& want) {
  qsizetype at = 0;
  for (const QString& w : want) {
    qsizetype i = log.indexOf(w, at);
    if (i < 0) return w + "\n--- output:\n" + log.join('\n');
    at = i + 1;
  }
  return {};
}

// The program in its automatic-load form, with its own temporary folder
// (where the socket is made) and the program folder of the test.
struct Program {
  QTemporaryDir tmp;
  QProcess proc;
  QByteArray out;
  // With MV_SCREENS naming a folder the program shows its windows on the
  // display, and the screen is taken at the states the test names.
  const QByteArray screens = qgetenv("MV_SCREENS");
  Program(const LoaderHome& h, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVANTIS_HOME", QString::fromStdString(h.path()));
    if (screens.isEmpty()) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", tmp.path());
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(tmp.path());
    proc.start(QString::fromStdString(mv::test::BuildProgram("morvantis")), args);
  }
  QString Socket() const { return tmp.path() + "/" + AutoLoadSocketName(); }
  // One exchange on the socket: the line sent, the answer.
  QByteArray Send(const QByteArray& line) const {
    QLocalSocket s;
    s.connectToServer(Socket());
    if (!s.waitForConnected(5000)) return "no connection";
    s.write(line);
    s.waitForBytesWritten(5000);
    QByteArray answer;
    while (!answer.contains('\n') && s.waitForReadyRead(5000)) answer += s.readAll();
    return answer;
  }
  QStringList Finish() {
    proc.waitForFinished(200000);
    out += proc.readAllStandardOutput();
    return QString::fromUtf8(out).split('\n');
  }
  // The screen once the program has written the text (screenshots only).
  void SnapAt(const QString& text, const char* name) {
    if (screens.isEmpty()) return;
    for (int i = 0; i < 2000 && !QString::fromUtf8(out).contains(text); ++i) {
      proc.waitForReadyRead(50);
      out += proc.readAllStandardOutput();
    }
    QTest::qWait(500);
    QProcess::execute("import", {"-window", "root", QString::fromUtf8(screens) + "/" + name + ".png"});
  }
};

}  // namespace

class AutoLoadTest : public QObject {
  Q_OBJECT

 private slots:
  void argumentsAndPortLines() {
    const struct {
      QByteArray line;
      int port;  // 0: refused
    } lines[] = {{"1", 1}, {"255", 255}, {"007", 7}, {"0", 0}, {"256", 0}, {" 5", 0}, {"5\r", 0},
                 {"-1", 0}, {"", 0},     {"1234", 0}, {"x", 0}};
    for (const auto& l : lines) QCOMPARE(ParseAutoLoadPort(l.line).value_or(0), l.port);

    QVERIFY(IsAutoLoad({" load_i7188xa2 ", "P.ziv"}));
    QVERIFY(IsAutoLoad({"--home", "/h", "LOAD_I7188", "P"}));
    QVERIFY(!IsAutoLoad({"PRJ=P"}));
    QVERIFY(!IsAutoLoad({"LOAD_VX30", "P"}));
    QVERIFY(!IsAutoLoad({}));
    QCOMPARE(QString::fromStdString(AutoLoadPlatform("LOAD_I7188XA")), QStringLiteral("ICPCON I-7188XA MiniOS7 ver 1.xx"));
    QVERIFY(AutoLoadSocketName().startsWith("morvantis-autoload-"));
  }

  // The whole road: the project found by its name in any case, the port
  // number on the socket after two wrong lines, the files of DiskPLC in the
  // controller, the question answered with its default, exit code 0.
  void loadsWithThePortFromTheSocket() {
    LoaderHome h;
    h.InstallBatches();
    TProject p;
    h.MakeProject(p);
    PtyController plc(PtyController::Os::MiniOs7v2);
    plc.Start();
    ProgramFolder home(h.path());
    home.SetSetting("SerialPorts", "COM7", plc.Device());
    QVERIFY(home.SaveConfig());

    Program prog(h, {"load_i7188xa2", "LINE1"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(prog.Socket()), 30000);
    prog.SnapAt(U("Ожидание номера COM-порта"), "autoload-waiting");
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(prog.Socket()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u);  // the user's only
    QVERIFY(prog.Send("COM7\n").startsWith("ERROR"));
    QVERIFY(prog.Send("256\n").startsWith("ERROR"));
    QCOMPARE(prog.Send("7\n"), QByteArray("OK\n"));
    prog.SnapAt(U("Очистка диска..."), "autoload-running");
    prog.SnapAt(U("Загрузка выполнена!"), "autoload-finished");
    QStringList out = prog.Finish();

    QCOMPARE(prog.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(prog.proc.exitCode(), 0);
    QString missing = MissingInOrder(
        out, {U(" - Загрузка проекта ") + QString::fromStdString(h / "Projects/line1.ziv"),
              U("Ожидание номера COM-порта: ") + prog.Socket(), U("Загрузка данных в ПЛК"),
              U("Поиск работающего модуля..."), U(" - нет"), U("Идентификация платформы ICPCON I-7188XA MiniOS7 ver 2.xx..."),
              U("Выполнить запись программы в контроллер?"), U("Ответ: ОК"), U("Перезагрузка контроллера..."),
              U("Контроль работы упр. программы..."), U("Загрузка выполнена!")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    auto disk = plc.Disk();
    for (const char* f : {"device.ziv", "ziv.exe", "autoexec.bat"})
      QVERIFY2(disk[f] == h.Read(std::string("DiskPLC/") + f), f);
    QVERIFY(!plc.PortOpen());
    QVERIFY(!QFileInfo::exists(prog.Socket()));
  }

  // A VX-30 project has no COM loader: the status window says so and the
  // program ends with 1.
  void vx30ProjectHasNoLoader() {
    LoaderHome h;
    TProject p;
    p.Settings.PlatformId = 1;
    MakeDirs(h / "Projects");
    QVERIFY(SaveProject(p, h / "Projects/vx.ziv").ok);
    Program prog(h, {"LOAD_I7188XA2", QString::fromStdString(h / "Projects/vx.ziv"), "--port", "7"});
    prog.SnapAt(U("ЗАГРУЗКА НЕ ВЫПОЛНЕНА!!!"), "autoload-no-loader");
    QStringList out = prog.Finish();
    QCOMPARE(prog.proc.exitCode(), 1);
    QString missing = MissingInOrder(out, {U("Загрузка данных в ПЛК"),
                                           U("Загрузчик для платформы \"ICPCON I-7188XA MiniOS7 ver 2.xx\" не найден!"),
                                           U("ЗАГРУЗКА НЕ ВЫПОЛНЕНА!!!")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(!out.join('\n').contains(U("Ожидание номера COM-порта")));
  }
};

MV_GUI_TEST(AutoLoadTest)
#include "autoload_test.moc"
