// Online debugging in the main window (offscreen): TCP debugging against the
// stand-in servers in this process over both protocols (values in the debug
// columns, hexadecimal display, writes read back, taking values into initial
// values and its undo, bindings after changes, the trend, the server going
// away and coming back), the COM link against a debug port on a pseudo-terminal, and the
// dialogs of the debug menu.
#include <QAction>
#include "GuiTestMain.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "DebugStandIn.h"
#include "Document.h"
#include "LiveValues.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "QtTestUtil.h"
#include "QtText.h"
#include "model/Project.h"
#include "online/ClientDialogs.h"
#include "online/DebugCommands.h"
#include "online/DebugDialogs.h"
#include "online/TrendWindow.h"
#include "online/DataClients.h"
#include "online/DebugThreadCom.h"
#include "online/JtbustcpClient.h"
#include "online/MvTcpClient.h"
#include "platform/Fs.h"
#include "platform/Ini.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "standin/JtbusServer.h"
#include "standin/MvsvrServer.h"

using namespace mv;
using mv::test::WhenDialog;

// Test object for the main window's online debugging: initTestCase replaces the prompts with
// recorders and starts both servers once, so every slot can open a project, point the ini at those
// servers and assert on the texts the code under test raised.
class OnlineDebugTest : public QObject {
  Q_OBJECT

  std::string home_;
  // Texts of the ask, error and info prompts, in the order they were raised; init clears them
  // before each test function, so a comparison sees only that test's prompts.
  QStringList questions_, errors_, infos_;
  // What every ask prompt returns; init resets it to Ok, so confirmation questions such as the
  // take-values one go ahead.
  Answer answer_ = Answer::Ok;
  // What the input prompt returns; a test sets it before triggering a write, so the value entry is
  // answered without a window.
  QString input_;

  // One tag store behind both servers, so a value set through Serve is read whichever protocol the
  // project uses; it is declared before the servers because they are built with a reference to it
  // and members are built in declaration order.
  standin::TagStore store_;
  standin::JtbusServer jtbus_{store_};
  standin::MvsvrServer mvsvr_{store_};

  // Sets an integer tag under the store's lock, adding it as kInt first when Find gives a negative
  // index, because the servers' threads read the store at the same time.
  void Serve(const std::string& name, int64_t v) {
    std::lock_guard<std::mutex> g(store_.Mutex());
    int i = store_.Find(name);
    if (i < 0) i = store_.Add(name, kInt);
    store_.SetInt(i, v);
  }
  // Reads a tag's current text under the same lock, used to see what a write from the window left
  // on the server side.
  std::string Served(const std::string& name) {
    std::lock_guard<std::mutex> g(store_.Mutex());
    return store_.Text(store_.Find(name));
  }

  // A project of module M: ODV "o" with the tag PUMP, its Time a saved tag
  // with the initial value 100.
  std::string MakeProject(int platform = 0) {
    TProject p;
    p.Settings.ProjectName = "Online";
    p.Settings.ModuleName = "M";
    p.Settings.PlatformId = platform;
    auto r = CreateBlockAsDialog(p, "ODV", "o", "PUMP", 0);
    TBaseDevice* odv = p.Edit(r.addr);
    // Component 2 is the Time that the take-values step later reads as M.ODV_PUMP_Time; it is
    // enabled, marked as having an initial value, and given 100, which the step replaces with the
    // served 250 and which undo restores.
    odv->EnableTag(2, 0, 3, 0);
    odv->Comps[2].Initiated = 1;
    odv->Comps[2].Value = "100";
    // The file name online.ziv is what the COM test's LoaderAPort_online key refers to; the
    // comSettingsDialog test shows the same rule, where line1.ziv gives LoaderAPort_line1.
    std::string path = home_ + "/Projects/online.ziv";
    SaveProject(p, path);
    return path;
  }
  // Replaces the whole ini and writes it in binary mode, so the \r\n line ends in the text reach
  // the file unchanged.
  void WriteIni(const std::string& text) { std::ofstream(home_ + "/cfg/mv.ini", std::ios::binary) << text; }
  // Reads the ini back byte for byte, for checks on exact key lines.
  std::string IniText() {
    std::ifstream f(home_ + "/cfg/mv.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The project's TCP debug settings pointing at the stand-in servers.
  std::string TcpSection(int protocol) {
    // One section holds both servers: the jtcl_ keys point at jtbus_ and Host/Port at mvsvr_, each
    // polled every 20 ms, so DataClientProtocol alone decides which one is used; TcpSection(1)
    // picks jtbus_. The text ends inside the section, so keys appended after it land there too.
    return "[DebugTcpClient_M]\r\nDataClientProtocol=" + std::to_string(protocol) +
           "\r\njtcl_host=127.0.0.1\r\njtcl_port=" + std::to_string(jtbus_.Port()) +
           "\r\njtcl_period=20\r\nHost=127.0.0.1\r\nPort=" + std::to_string(mvsvr_.Port()) + "\r\nPeriod=20\r\n";
  }

  // Debug value column of a component's row: column 5 in the outputs list, 6 in the inputs list.
  // Returns "<no row>" when the component cannot be selected, so a comparison fails with a
  // readable value rather than reaching currentItem() on no row.
  static QString Cell(MainWindow& w, bool output, size_t comp) {
    QTreeWidget* list = output ? w.Lists()->Outputs() : w.Lists()->Inputs();
    if (!w.Lists()->SelectComp(list, comp)) return QStringLiteral("<no row>");
    return list->currentItem()->text(output ? 5 : 6);
  }

 private slots:
  // Runs once: the prompts are replaced so no modal window blocks the offscreen run, the store is
  // seeded, and both servers start.
  void initTestCase() {
    home_ = mv::test::WindowTestHome("mvonlinetest");
    Prompts& p = CurrentPrompts();
    p.ask = [this](QWidget*, const QString&, const QString& text, Buttons) {
      questions_ << text;
      return answer_;
    };
    p.error = [this](QWidget*, const QString& text) { errors_ << text; };
    p.info = [this](QWidget*, const QString& text) { infos_ << text; };
    p.input = [this](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
      return input_;
    };
    {
      std::lock_guard<std::mutex> g(store_.Mutex());
      store_.Add("M.ODV_PUMP_Output", kInt, "5");
      store_.Add("M.ODV_PUMP_Time", kInt, "250");
      store_.Add("M.ODV_PUMP_Cnt", kInt, "-2");
      store_.Add("M.ODV_NEW_Output", kInt, "9");  // a block added later
    }
    // Start(0) lets the system choose a free port; TcpSection then reads the port actually taken.
    QVERIFY(jtbus_.Start(0));
    QVERIFY(mvsvr_.Start(0));
  }
  void cleanupTestCase() { std::filesystem::remove_all(home_); }
  void init() {
    questions_.clear();
    errors_.clear();
    infos_.clear();
    answer_ = Answer::Ok;
    // tcpDebuggingInTheWindow leaves PUMP Output at 43 and the trend test at 9, while the other
    // tests expect 5 when they connect.
    Serve("M.ODV_PUMP_Output", 5);
  }

  void tcpDebuggingInTheWindow_data() {
    QTest::addColumn<int>("protocol");
    QTest::newRow("mvsvr") << 0;
    QTest::newRow("tag bus") << 1;
  }
  // Runs once per row of the data table, that is once with mvsvr and once with the tag bus.
  void tcpDebuggingInTheWindow() {
    QFETCH(int, protocol);
    const std::string file = MakeProject();
    // Dec=1 makes the first display decimal ("5"); the COM test writes no Dec and gets hexadecimal
    // ("1F").
    WriteIni(TcpSection(protocol) + "[Debug]\r\nDec=1\r\n");
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file));
    QVERIFY(w.Blocks()->SelectBlock(0));
    QAction* tcp = w.Actions().Get("actTcpDebug");
    QVERIFY(!w.Actions().Get("actWriteTag")->isEnabled());
    QCOMPARE(Cell(w, true, 1), QString());

    tcp->trigger();
    // QTRY because the connection comes up asynchronously; writing becomes possible only once it
    // is up.
    QTRY_VERIFY(w.Debug()->TcpOn());
    QVERIFY(tcp->isChecked() && w.Live()->Active() && w.Actions().Get("actWriteTag")->isEnabled());
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("5"));
    QCOMPARE(Cell(w, true, 3), QStringLiteral("-2"));
    QCOMPARE(Cell(w, false, 0), QString());  // an empty input has no value
    // The running program changes a value: the column follows.
    Serve("M.ODV_PUMP_Output", 7);
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("7"));
    // Hexadecimal display: an INT as its 32-bit pattern.
    w.Actions().Get("actDecimal")->trigger();
    // -2 shown as its 32-bit two's complement pattern, FFFFFFFE.
    QTRY_COMPARE(Cell(w, true, 3), QStringLiteral("FFFFFFFE"));

    // "Запись значения тэга" in hexadecimal, then read back from the server.
    w.Lists()->SelectComp(w.Lists()->Outputs(), 1);
    // "2A" is read in the current hexadecimal display, so the server must then hold 42 as decimal
    // text, while the column shows 2A again.
    input_ = QStringLiteral("2A");
    w.Actions().Get("actWriteTag")->trigger();
    QTRY_COMPARE(Served("M.ODV_PUMP_Output"), std::string("42"));
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("2A"));
    w.Actions().Get("actDecimal")->trigger();
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("42"));
    // An entry that is no number is refused and nothing is sent.
    input_ = QStringLiteral("abc");
    w.Lists()->SelectComp(w.Lists()->Outputs(), 1);
    w.Actions().Get("actWriteTag")->trigger();
    // The refused entry is quoted in the error, and the server still holds the 42 from before.
    QCOMPARE(errors_, QStringList{QStringLiteral("Неверное значение: abc")});
    QCOMPARE(Served("M.ODV_PUMP_Output"), std::string("42"));

    // Current values into initial values: one step, undone as one.
    QString report;
    // The report text is copied while the dialog is open; WhenDialog's callback runs when it
    // appears.
    WhenDialog<TGetChangeDialogForm>([&](TGetChangeDialogForm* d) { report = d->Text()->toPlainText(); });
    w.Actions().Get("actTakeValues")->trigger();
    // answer_ is Ok, so the question is confirmed and the values are fetched.
    QCOMPARE(questions_.last(), QStringLiteral("Выполнить запрос значений сохраняемых тегов?"));
    const TDevComp& time = w.Doc().Project().Dev(0)->Comps[2];
    QCOMPARE(time.Value, std::string("250"));
    QVERIFY2(report.contains(QStringLiteral("Всего измененных значений - 1")) && report.contains("ODV_PUMP_Time"),
             qPrintable(report));
    QVERIFY(w.Doc().Modified());
    // A single UndoStep brings back 100, which shows the whole take-values step is one undoable
    // change.
    QVERIFY(w.Doc().UndoStep());
    QCOMPARE(w.Doc().Project().Dev(0)->Comps[2].Value, std::string("100"));
    // The block the undo put back still shows its values.
    Serve("M.ODV_PUMP_Output", 43);
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("43"));

    // A block added while debugging is bound to its tag at once.
    uint16_t added = 0;
    // Added inside Doc().Change, so it goes through the same change path as user edits;
    // M.ODV_NEW_Output has been served as 9 since initTestCase.
    w.Doc().Change(QStringLiteral("добавить"),
                   [&] { added = CreateBlockAsDialog(w.Doc().Project(), "ODV", "n", "NEW", 0).addr; });
    QVERIFY(w.Blocks()->SelectBlock(added));
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("9"));

    // Off: the columns empty, the write command goes.
    tcp->trigger();
    QVERIFY(!w.Debug()->TcpOn() && !w.Live()->Active() && !tcp->isChecked());
    QCOMPARE(Cell(w, true, 1), QString());
    QVERIFY(!w.Actions().Get("actWriteTag")->isEnabled());
    errors_.clear();
    // With no connection the take-values command reports an error in place of its question.
    w.Actions().Get("actTakeValues")->trigger();
    QCOMPARE(errors_, QStringList{QStringLiteral("Для выполнения сохранения значений тегов необходимо сначала подключиться к ПЛК.")});
  }

  // A server that goes after the connection worked: TCP debugging stays on,
  // the status says the link is down and why, the values are empty; when the
  // server is back the link is too. A server that never answered switches
  // TCP debugging off.
  void aServerThatGoesIsReconnectedWhenItIsBack() {
    // A server and store of its own, so destroying and restarting it leaves the shared servers
    // untouched; jtcl_timeout=500 shortens the wait before the loss is noticed.
    standin::TagStore store;
    auto server = std::make_unique<standin::JtbusServer>(store);
    {
      std::lock_guard<std::mutex> g(store.Mutex());
      store.Add("M.ODV_PUMP_Output", kInt, "3");
    }
    QVERIFY(server->Start(0));
    const int port = server->Port();
    const std::string file = MakeProject();
    WriteIni("[DebugTcpClient_M]\r\nDataClientProtocol=1\r\njtcl_host=127.0.0.1\r\njtcl_port=" +
             std::to_string(port) + "\r\njtcl_period=20\r\njtcl_timeout=500\r\n");
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file));
    QVERIFY(w.Blocks()->SelectBlock(0));
    QAction* tcp = w.Actions().Get("actTcpDebug");
    tcp->trigger();
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("3"));
    // Destroying the server drops the connection that had already worked.
    server.reset();
    const QString where = QStringLiteral("сервером данных 127.0.0.1:") + QString::number(port);
    QTRY_VERIFY(w.MessagePanel()->text().startsWith(QStringLiteral("Связь с ") + where + QStringLiteral(" потеряна: ")));
    QVERIFY(w.MessagePanel()->text().contains(QStringLiteral(". Повтор через ")));
    QVERIFY(w.Debug()->TcpOn() && tcp->isChecked());
    QCOMPARE(Cell(w, true, 1), QString());
    {
      std::lock_guard<std::mutex> g(store.Mutex());
      store.SetInt(store.Find("M.ODV_PUMP_Output"), 4);
    }
    server = std::make_unique<standin::JtbusServer>(store);
    // Restarted on the same port, so the client, still holding the saved address, finds it again.
    QVERIFY(server->Start(port));
    // 20 seconds, longer than the default wait, to allow for the retry delay the status text
    // announced.
    QTRY_COMPARE_WITH_TIMEOUT(Cell(w, true, 1), QStringLiteral("4"), 20000);
    QTRY_COMPARE(w.MessagePanel()->text(), QStringLiteral("Связь с ") + where + QStringLiteral(" восстановлена"));

    // Off, the server gone, then on again: this time the first connection never succeeds, and
    // debugging switches itself off with the no-connection message.
    tcp->trigger();
    QVERIFY(!w.Debug()->TcpOn());
    server.reset();
    tcp->trigger();
    QTRY_VERIFY(w.MessagePanel()->text().startsWith(QStringLiteral("Нет связи с сервером данных 127.0.0.1:")));
    QVERIFY(!w.Debug()->TcpOn() && !tcp->isChecked());
    QCOMPARE(Cell(w, true, 1), QString());
  }

  void trendSamplesTheChosenOutputs() {
    const std::string file = MakeProject();
    WriteIni(TcpSection(1) + "[Debug]\r\nDec=1\r\n");
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file));
    QVERIFY(w.Blocks()->SelectBlock(0));
    w.Actions().Get("actTcpDebug")->trigger();
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("5"));
    w.Lists()->SelectComp(w.Lists()->Outputs(), 1);
    auto* toTrend = w.findChild<QAction*>("actAddToTrend");
    QVERIFY(toTrend);
    toTrend->trigger();
    // The second trigger on the same output adds no second series, so the count stays 1.
    toTrend->trigger();  // once only
    TTrendForm* trend = w.Debug()->Trend();
    QVERIFY(trend->isVisible() && w.Actions().Get("actTrend")->isChecked());
    QCOMPARE(trend->SeriesCount(), 1);
    // The series is named by block name and component name.
    QCOMPARE(trend->SeriesName(0), QStringLiteral("o.Output"));
    // At least two samples show the sampling timer is running.
    QTRY_VERIFY(trend->SampleCount() >= 2);
    Serve("M.ODV_PUMP_Output", 8);
    QTRY_VERIFY(!trend->Points(0).isEmpty() && trend->Points(0).last().y() == 8);
    // Paused, the picture stays while the samples go on.
    trend->SetPaused(true);
    const QList<QPointF> drawn = trend->Points(0);
    Serve("M.ODV_PUMP_Output", 9);
    // While paused, the CSV keeps growing (its last row ends ";9") but the drawn points stay as
    // they were.
    QTRY_VERIFY(Q(trend->Csv().toStdString()).endsWith(";9\r\n"));
    QCOMPARE(trend->Points(0), drawn);
    trend->SetPaused(false);
    // On resume the drawing catches up with the samples taken while paused.
    QCOMPARE(trend->Points(0).last().y(), 9.0);
    const QString csv = Q(trend->Csv().toStdString());
    const QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
    // The header is "Время" (time) followed by one column per series, separated by semicolons.
    QCOMPARE(lines.first(), QStringLiteral("Время;o.Output"));
    QVERIFY2(lines.last().endsWith(";9"), qPrintable(lines.last()));
    QVERIFY(csv.contains(";8\r\n"));
    // Another project: the trend starts empty.
    QVERIFY(w.OpenProjectFile(file));
    QCOMPARE(trend->SeriesCount(), 0);
    QCOMPARE(trend->SampleCount(), 0);
    QVERIFY(!w.Debug()->TcpOn());
  }

  void trendDrawsExtremesStepsAndGaps() {
    // Five minutes of samples: a spike among flat values, a switch, and a
    // value that goes missing for a while.
    LiveValues live;
    int at = 0;
    // Driven directly with its own LiveValues and a value callback, no server: address 0 is flat 1
    // with 100 at sample 600 and -50 at 601; address 1 is (at / 100) % 2, so 0 for samples 0–99, 1
    // for 100–199 and so on; any other address is 7 but missing for samples 500–699.
    TTrendForm trend(live, [&](uint16_t addr, size_t) -> std::optional<double> {
      if (addr == 0) return at == 600 ? 100.0 : at == 601 ? -50.0 : 1.0;
      if (addr == 1) return (at / 100) % 2;
      if (at >= 500 && at < 700) return std::nullopt;
      return 7.0;
    });
    trend.AddSeries(0, 0, "a", false);
    // Only series b is added with true, and it is the one checked for edges below.
    trend.AddSeries(1, 0, "b", true);
    trend.AddSeries(2, 0, "c", false);
    // Sample times in milliseconds, 250 apart; 1200 samples cover 300 s, the five minutes named
    // above.
    const qint64 start = 1'700'000'000'000;
    for (at = 0; at < 1200; ++at) trend.TakeSample(start + at * 250);
    const QList<QPointF> a = trend.Points(0), b = trend.Points(1), c = trend.Points(2);
    // 1200 samples are thinned to fewer than 400 points, yet the spike and the dip must survive
    // the thinning.
    QVERIFY(a.size() < 400);  // a line no denser than the window can show
    auto has = [](const QList<QPointF>& l, double y) {
      return std::any_of(l.begin(), l.end(), [y](const QPointF& p) { return p.y() == y; });
    };
    QVERIFY(has(a, 100) && has(a, -50));
    for (int i = 1; i < b.size(); ++i)
      if (b[i].y() != b[i - 1].y()) QCOMPARE(b[i].x(), b[i - 1].x());  // edges, no slopes
    // The gap leaves no point between sample 500 and sample 699.
    QVERIFY(std::none_of(c.begin(), c.end(), [&](const QPointF& p) {
      return p.x() >= start + 500 * 250 && p.x() < start + 700 * 250;
    }));
    const QStringList rows = Q(trend.Csv().toStdString()).split("\r\n", Qt::SkipEmptyParts);
    // 1200 sample rows plus the header row.
    QCOMPARE(rows.size(), 1201);
    // Row 601 is sample 600 (row 0 is the header): a = 100, b = (600 / 100) % 2 = 0, and c is
    // empty because it is missing, leaving the trailing ";".
    QVERIFY2(rows[601].endsWith(";100;0;"), qPrintable(rows[601]));
  }

  void comDebuggingPollsTheSelectedBlock() {
    // The debug port's Device() is the port name handed to the window through the ini.
    test::DebugStandIn plc(DebugDialect::Text, 57600);
    const std::string file = MakeProject(0);
    // Index 0 of block 0 shows in output row 1 and index 2 in output row 3, as the checks below
    // trace.
    plc.Set(0, 0, 0x1F);  // ODV Output
    plc.Set(0, 2, 7);     // Cnt
    plc.Start();
    // LoaderAPort_online ties the port to online.ziv; DebugPeriod=50 makes the polling fast enough
    // for QTRY.
    WriteIni("[ComPort]\r\nLoaderAPort_online=" + plc.Device() + "\r\nDebugPeriod=50\r\n");
    MainWindow w{ProgramFolder(home_)};
    QVERIFY(w.OpenProjectFile(file));
    QVERIFY(w.Blocks()->SelectBlock(0));
    w.Actions().Get("actComDebug")->trigger();
    // Unlike TCP, ComOn is true at once, without waiting.
    QVERIFY(w.Debug()->ComOn());
    QTRY_COMPARE(w.MessagePanel()->text(), Q(DebugModeOnText(plc.Device())));
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("1F"));  // hexadecimal display
    QTRY_COMPARE(Cell(w, true, 3), QStringLiteral("7"));
    // 1F entered in hexadecimal writes 31.
    w.Lists()->SelectComp(w.Lists()->Outputs(), 1);
    // "20" is read as hexadecimal and reaches the port as 0x20, that is 32.
    input_ = QStringLiteral("20");
    w.Actions().Get("actWriteTag")->trigger();
    QTRY_COMPARE(plc.Get(0, 0), uint16_t(0x20));
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("20"));
    w.Actions().Get("actComDebug")->trigger();
    QVERIFY(!w.Debug()->ComOn() && !w.Live()->Active());
    // The port closes asynchronously after debugging is switched off, hence QTRY.
    QTRY_VERIFY(!plc.PortOpen());
    QVERIFY(errors_.isEmpty());
  }

  void comSettingsDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty: refused
    // A typed number or "COM n" is stored one lower ("12" → 11, "COM 3" → 2); a device path is
    // stored as typed; numbers past 255 and words are refused.
    QTest::newRow("number") << "12" << "11";
    QTest::newRow("COM n") << "COM 3" << "2";
    QTest::newRow("device") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("beyond 255") << "COM 256" << "";
    QTest::newRow("word") << "modem" << "";
  }
  void comSettingsDialog() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // An empty ini for each row, so the dialog starts from its defaults, COM 1 and a period of
    // 1000.
    WriteIni("");
    TProject p;
    p.FileName = home_ + "/Projects/line1.ziv";
    TCOMConnectionSetParamsForm f(ProgramFolder(home_), p);
    QCOMPARE(f.Port()->currentText(), QStringLiteral("COM 1"));
    QCOMPARE(f.Period()->text(), QStringLiteral("1000"));
    f.Port()->setCurrentText(typed);
    f.Period()->setText("250");
    // Apply succeeds only for entries that give something to store; a refusal raises exactly one
    // error and writes no LoaderAPort key.
    QCOMPARE(f.Apply(), !stored.isEmpty());
    const std::string ini = IniText();
    if (stored.isEmpty()) {
      QCOMPARE(errors_.size(), 1);
      QVERIFY(ini.find("LoaderAPort") == std::string::npos);
    } else {
      // The port goes both under the general key and under the key for this project's file name.
      QVERIFY2(ini.find("LoaderAPort=" + S(stored) + "\r\n") != std::string::npos, ini.c_str());
      QVERIFY(ini.find("LoaderAPort_line1=" + S(stored) + "\r\n") != std::string::npos);
      QVERIFY(ini.find("DebugPeriod=250\r\n") != std::string::npos);
      // Opened again, it shows what was stored.
      TCOMConnectionSetParamsForm again(ProgramFolder(home_), p);
      // Reopened, the dialog shows a number in "COM n" form: "12" comes back as "COM 12", a path
      // as stored.
      QCOMPARE(again.Port()->currentText(), stored.startsWith('/') ? stored : typed.startsWith("COM") ? typed : "COM " + typed);
    }
  }

  void tcpConnectionDialog() {
    // TcpSection selects protocol 0, so the dialog shows mvsvr with the address taken from Host
    // and Port.
    WriteIni(TcpSection(0) + "EmmulateMode=1\r\n");
    const std::string section = "DebugTcpClient_M";
    TDataClientConnectionPropForm f(ProgramFolder(home_), section);
    QCOMPARE(f.Protocol(), 0);
    QCOMPARE(f.Address()->text(), QStringLiteral("127.0.0.1:%1").arg(mvsvr_.Port()));
    // The mvsvr client emulates: its test tests nothing and says so.
    f.Test();
    QTRY_VERIFY(!f.Testing());
    QCOMPARE(infos_, QStringList{QStringLiteral("Включена эмуляция: подключение не проверялось.")});

    // The tag bus, set in its own dialog: the edits stay when the child closes.
    f.findChild<QRadioButton*>("JTBusTcp")->setChecked(true);
    QCOMPARE(f.Protocol(), 1);
    // The callback runs when Configure opens the child dialog; Total must equal the number of tags
    // in the shared store.
    WhenDialog<TJtbustcpClientPropForm>([&](TJtbustcpClientPropForm* d) {
      d->findChild<QLineEdit*>("filter")->setText("M\\..*");
      // A period that is not a number is not taken: after Apply, jtcl_period still reads 20.
      d->findChild<QLineEdit*>("period")->setText("x");  // not a number: kept
      d->Test();
      QTRY_VERIFY(!d->Testing());
      std::lock_guard<std::mutex> g(store_.Mutex());
      QCOMPARE(d->Total()->text(), QString::number(store_.Count()));
    });
    f.Configure();
    QCOMPARE(f.Filter()->text(), QStringLiteral("M\\..*"));
    infos_.clear();
    f.Test();
    QTRY_VERIFY(!f.Testing());
    QCOMPARE(infos_, QStringList{QStringLiteral("Тест подключения выполнен успешно!")});
    QVERIFY(f.Apply());
    IniFile ini;
    QVERIFY(ini.Load(home_ + "/cfg/mv.ini"));
    QCOMPARE(ini.ReadInteger(section, "DataClientProtocol", 0), 1);
    QCOMPARE(ini.ReadString(section, "jtcl_filter", ""), std::string("M\\..*"));
    QCOMPARE(ini.ReadInteger(section, "jtcl_period", 0), 20);

    // A server that is not there.
    f.findChild<QRadioButton*>("MvSvrTcp")->setChecked(true);
    // mvsvr with emulation off and port 1, where nothing listens, so the connection test must
    // fail.
    WhenDialog<TmvTcpClientPropForm>([&](TmvTcpClientPropForm* d) {
      d->findChild<QCheckBox*>("emulation")->setChecked(false);
      d->findChild<QLineEdit*>("port")->setText("1");
    });
    f.Configure();
    errors_.clear();
    f.Test();
    QTRY_VERIFY(!f.Testing());
    QCOMPARE(errors_, QStringList{QStringLiteral("Подключения не выполнено")});
  }

  // Pictures for a person to look at, when MV_SCREENS names a folder.
  void screens() {
    // Skipped unless MV_SCREENS is set, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("MV_SCREENS");
    if (dir.isEmpty()) QSKIP("MV_SCREENS not set");
    auto shot = [&](QWidget* w, const char* name) {
      // The short wait lets the widget paint before it is grabbed.
      QTest::qWait(100);
      w->grab().save(dir + "/" + name + ".png");
    };
    const std::string file = MakeProject();
    {
      // A switch beside the numbers, for the trend's step line.
      TProject p;
      OpenProject(p, file);
      // A TRIG block whose output is a switch; its tag is added only when Find gives a negative
      // index, so the shared store keeps a single entry.
      CreateBlockAsDialog(p, "TRIG", S(QStringLiteral("Насос включен")), "RUN", 0);
      SaveProject(p, file);
      std::lock_guard<std::mutex> g(store_.Mutex());
      if (store_.Find("M.TRIG_RUN_Output") < 0) store_.Add("M.TRIG_RUN_Output", kBool, "0");
    }
    WriteIni(TcpSection(1) + "[Debug]\r\nDec=1\r\n");
    MainWindow w{ProgramFolder(home_)};
    w.resize(1280, 760);
    w.show();
    QVERIFY(w.OpenProjectFile(file));
    QVERIFY(w.Blocks()->SelectBlock(0));
    w.Actions().Get("actTcpDebug")->trigger();
    QTRY_COMPARE(Cell(w, true, 1), QStringLiteral("5"));
    w.Lists()->SelectComp(w.Lists()->Outputs(), 1);
    shot(&w, "lists_live_values");

    TTrendForm* trend = w.Debug()->Trend();
    w.Debug()->AddToTrend(0, 1);
    w.Debug()->AddToTrend(0, 3);
    // FindOutput(0) gives the component index of the TRIG block's first output, for the step line.
    w.Debug()->AddToTrend(1, static_cast<size_t>(w.Doc().Project().Dev(1)->FindOutput(0)));
    trend->SetMinutes(1);
    for (int i = 0; i < 40; ++i) {
      // Output swings around 50 by up to 40, Cnt counts up, and RUN flips every 8 samples, each
      // 250 ms apart.
      Serve("M.ODV_PUMP_Output", 50 + static_cast<int>(40 * std::sin(i / 5.0)));
      Serve("M.ODV_PUMP_Cnt", i);
      Serve("M.TRIG_RUN_Output", (i / 8) % 2);
      QTest::qWait(250);
    }
    shot(trend, "trend");
    trend->hide();

    TCOMConnectionSetParamsForm com(ProgramFolder(home_), w.Doc().Project(), &w);
    com.show();
    shot(&com, "dialog_com_settings");
    TDataClientConnectionPropForm tcp(ProgramFolder(home_), "DebugTcpClient_M", &w);
    tcp.show();
    shot(&tcp, "dialog_tcp_connection");
    // The cast relies on this section using the tag bus, which TcpSection(1) selects.
    TJtbustcpClientPropForm jt(*static_cast<TJtbustcpClient*>(tcp.Client().ProtocolClient()), &w);
    jt.show();
    jt.Test();
    QTRY_VERIFY(!jt.Testing());
    shot(&jt, "dialog_jtbus_client");
    TmvTcpClient mvClient;
    TmvTcpClientPropForm mvf(mvClient, &w);
    mvf.show();
    shot(&mvf, "dialog_mvsvr_client");
    WhenDialog<TGetChangeDialogForm>([&](TGetChangeDialogForm* d) { shot(d, "dialog_tag_list"); });
    w.Actions().Get("actTakeValues")->trigger();
    // The callback rejects the value dialog, so the write is cancelled after the picture is taken.
    WhenDialog<QDialog>(
        [&](QDialog* d) {
          shot(d, "dialog_write_value");
          d->reject();
        },
        false);
    // The recording prompts are saved and real dialogs put in their place, so the value entry
    // opens as a window, then the recorders are restored.
    const Prompts mine = CurrentPrompts();
    CurrentPrompts() = Prompts::Dialogs();
    w.Lists()->SelectComp(w.Lists()->Outputs(), 1);
    w.Actions().Get("actWriteTag")->trigger();
    CurrentPrompts() = mine;
  }

  void mvsvrClientDialogTakesAllOrNothing() {
    TmvTcpClient client;
    client.Holder().Port = 3033;
    TmvTcpClientPropForm f(client);
    f.findChild<QLineEdit*>("port")->setText("4000");
    f.findChild<QLineEdit*>("period")->setText("fast");
    QString message;
    // A bad period refuses the whole Apply with a message, and even the valid port edit is not
    // taken: Port stays 3033.
    QVERIFY(!f.Apply(message));
    QCOMPARE(message, QStringLiteral("Период обновления: число миллисекунд больше 0"));
    QCOMPARE(client.Holder().Port, 3033);
    f.findChild<QLineEdit*>("period")->setText("250");
    f.findChild<QCheckBox*>("readOnly")->setChecked(true);
    // Once the period is valid, port, period and read-only all reach the client together.
    QVERIFY(f.Apply(message));
    QCOMPARE(client.Holder().Port, 4000);
    QCOMPARE(client.Holder().Period.load(), 250);
    QCOMPARE(int(client.Module().ReadOnly), 1);
  }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
MV_GUI_TEST(OnlineDebugTest)
#include "online_debug_test.moc"
