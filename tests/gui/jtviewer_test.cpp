// jtviewer's window against a stand-in tag server on 127.0.0.1: settings
// file and command line, connect panel states, local filter with history,
// sorting (numbers by their value) and editing, the name column's width, the
// period bound when editing ends, and a server that goes away and comes back.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "ViewerWindow.h"
#include "OnlineTestUtil.h"
#include "ViewerText.h"
#include "standin/JtbusServer.h"
#include "text/Cp1251.h"
#include "platform/Ini.h"

using namespace mv;
using namespace mv::viewer;

// Unicode text of the test (narrow literals here are Windows-1251).
static QString U(const char16_t* s) { return QString::fromUtf16(s); }

class JtviewerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::ScratchFolder> dir;
  // The server also reads this store, so every access from the test takes the store's mutex first.
  std::unique_ptr<standin::TagStore> store;
  // Built on a reference to *store, so it must go before the store does; cleanup keeps that order.
  std::unique_ptr<standin::JtbusServer> server;

  // Windows read this file when they are built and write it back when they are destroyed, as
  // settingsFileAndCommandLine checks.
  QString Ini() const { return QString::fromStdString(dir->File("jtviewer.ini")); }
  QStringList Args(QStringList more = {}) const {
    return QStringList{"-host=127.0.0.1", "-port=" + QString::number(server->Port()), "-period=30"} + more;
  }
  // Reads what the server holds for a tag now, which is how the tests see what the window wrote.
  std::string Served(const char* name) {
    std::lock_guard<std::mutex> g(store->Mutex());
    return store->Text(store->Find(name));
  }
  // Column 0 is the tag name; the tests read column 1 as the type and column 2 as the value.
  static QString Name(const ViewerWindow& f, int row) { return f.grid->item(row, 0)->text(); }
  static void EnterLocalFilter(ViewerWindow& f, const QString& text) {
    f.cmbLocalFilter->lineEdit()->setText(text);  // keyClicks types Latin-1 only
    // Return commits the filter: the grid is refiltered and the text joins the combo's history.
    QTest::keyClick(f.cmbLocalFilter, Qt::Key_Return);
  }

 private slots:
  // One tag of each kind the grid shows (double, two ints, string, bool, long), including a
  // Cyrillic name for the Unicode paths.
  void init() {
    dir = std::make_unique<test::ScratchFolder>();
    store = std::make_unique<standin::TagStore>();
    {
      std::lock_guard<std::mutex> g(store->Mutex());
      store->Add("scr.level", kDouble, "1.5");
      store->Add("AI5", kInt, "5");
      store->Add("AI12", kInt, "12");
      store->Add("Насос.Режим", kString, "Авто");
      store->Add("flag", kBool, "1");
      store->Add("b.total", kLong, "10000000000");
    }
    server = std::make_unique<standin::JtbusServer>(*store);
    // Port 0 lets the system choose a free port, which Args and the reconnect test read back
    // through Port().
    QVERIFY(server->Start(0));
  }
  // Reverse order of creation, because the server refers to the store.
  void cleanup() {
    server.reset();
    store.reset();
    dir.reset();
  }

  // The rows show that ';' separates alternatives and that matching is case sensitive ("ai5"
  // fails). "AI#" keeps AI5 but not AI12. An empty or blank filter keeps any name, and so does a
  // filter with an empty alternative between two semicolons.
  void localFilterPatterns() {
    struct {
      const char* name;
      const char* filter;
      bool kept;
    } cases[] = {
        {"scr.level", "scr.*;AI#", true}, {"AI5", "scr.*;AI#", true},  {"AI12", "scr.*;AI#", false},
        {"ai5", "scr.*;AI#", false},      {"x", "a;;b", true},         {"x", "", true},
        {"x", "  ", true},                {"AB1", "$$#", true},        {"A_1", "@~#", true},
        {"A 1", "@~#", false},            {"AI5x", "AI#*", true},      {"abc", "a?c", true},
    };
    // The name is the failure message, so a failing row can be identified.
    for (const auto& c : cases) QVERIFY2(LocalFilterMatch(c.name, c.filter) == c.kept, c.name);
  }

  void commandLineNames() {
    // Only words that start with '-' count, so "host=other" is ignored. Keys are trimmed and
    // upper-cased, the value is everything after the first '=' ("a=b"), and a bare -start sets the
    // start flag.
    CommandLine cl = ParseCommandLine({"-host=plc1", "host=other", " -PERIOD=250 ", "-filter=a=b", "-start=1"});
    QCOMPARE(cl.values["-HOST"], std::string("plc1"));
    QCOMPARE(cl.values["-PERIOD"], std::string("250"));
    QCOMPARE(cl.values["-FILTER"], std::string("a=b"));
    QVERIFY(cl.start);
    QCOMPARE(ParseCommandLine({"-HOST=plc1"}).values["-HOST"], std::string("plc1"));
    QVERIFY(!ParseCommandLine({"-host=plc1"}).start);
  }

  void settingsFileAndCommandLine() {
    IniFile ini;
    ini.WriteString("JtbustcpClient", "host", "inihost");
    ini.WriteString("JtbustcpClient", "port", "1234");
    ini.WriteString("JtbustcpClient", "period", "250");
    ini.WriteString("JtbustcpClient", "descr", "d");
    ini.WriteString("JtbustcpClient", "filter", "f.*");
    ini.WriteString("JtbustcpClient", "localfilter", "AI*");
    ini.WriteInteger("MainForm", "Width", 700);
    QVERIFY(ini.Save(Ini().toStdString()));
    {
      // The command line overrides host and port. "period=99" has no dash, so the file's 250
      // stays. -START only records the request and does not connect.
      ViewerWindow f(Ini(), {"-host=plc1", "  -PORT=4321 ", "period=99", "-START"});
      QCOMPARE(f.edHost->text(), QString("plc1"));
      QCOMPARE(f.edPort->text(), QString("4321"));
      QCOMPARE(f.edPeriod->text(), QString("250"));
      QCOMPARE(f.edClientDescr->text(), QString("d"));
      QCOMPARE(f.edRemoteFilter->text(), QString("f.*"));
      QCOMPARE(f.cmbLocalFilter->currentText(), QString("AI*"));
      QCOMPARE(f.width(), 700);
      QVERIFY(f.StartRequested());
      QVERIFY(!f.DesiredOn());
      QCOMPARE(f.pnlConnect->text(), QString("Connect"));
      // Light green marks the idle "Connect" state; connected is red, as checked below.
      QCOMPARE(f.pnlConnect->palette().color(QPalette::Window), QColor(128, 255, 128));
      // The change is saved when the window is destroyed at the end of this scope, then read back
      // from the file below.
      f.edClientDescr->setText(U(u"Клиент"));
    }
    IniFile back;
    QVERIFY(back.Load(Ini().toStdString()));
    QCOMPARE(back.ReadString("JtbustcpClient", "host"), std::string("plc1"));
    QCOMPARE(back.ReadString("JtbustcpClient", "port"), std::string("4321"));
    QCOMPARE(back.ReadString("JtbustcpClient", "descr"), std::string("Клиент"));  // Windows-1251 in the file
    QCOMPARE(back.ReadInteger("MainForm", "Width", 0), 700);

    // Without a file the defaults.
    ViewerWindow fresh(QString::fromStdString(dir->File("none.ini")), {});
    // A missing settings file gives the built-in defaults.
    QCOMPARE(fresh.edHost->text(), QString("localhost"));
    QCOMPARE(fresh.edPort->text(), QString("30000"));
    QCOMPARE(fresh.edPeriod->text(), QString("500"));
    QCOMPARE(fresh.edClientDescr->text(), QString("viewer"));
    QCOMPARE(fresh.cmbLocalFilter->currentText(), QString("*"));
  }

  void connectAndLocalFilter() {
    ViewerWindow f(Ini(), Args());
    f.ConnectClick();
    QVERIFY(f.DesiredOn());
    QCOMPARE(f.pnlConnect->text(), QString("Disconnect"));
    QCOMPARE(f.pnlConnect->palette().color(QPalette::Window), QColor(255, 66, 66));
    // The total and the list size both count all six tags because the default local filter keeps
    // everything.
    QCOMPARE(f.pnlTotal->text(), QString("6"));
    QCOMPARE(f.pnlListSize->text(), QString("6"));
    QCOMPARE(f.grid->rowCount(), 6);

    EnterLocalFilter(f, "scr.*;AI#");
    QCOMPARE(f.pnlListSize->text(), QString("2"));
    // The history holds one entry for each filter entered; "zzz" below makes it two.
    QCOMPARE(f.cmbLocalFilter->count(), 1);
    QCOMPARE(f.cmbLocalFilter->itemText(0), QString("scr.*;AI#"));
    QStringList names{Name(f, 0), Name(f, 1)};
    names.sort();
    QCOMPARE(names, (QStringList{"AI5", "scr.level"}));

    EnterLocalFilter(f, "zzz");
    // With nothing kept, the grid still has one empty row while the list size says 0.
    QCOMPARE(f.grid->rowCount(), 1);
    QCOMPARE(f.pnlListSize->text(), QString("0"));
    QCOMPARE(Name(f, 0), QString());
    QCOMPARE(f.cmbLocalFilter->count(), 2);

    EnterLocalFilter(f, U(u"Насос*"));
    QCOMPARE(f.grid->rowCount(), 1);
    QCOMPARE(Name(f, 0), U(u"Насос.Режим"));
    QCOMPARE(f.grid->item(0, 1)->text(), QString("STRING"));
    QCOMPARE(f.grid->item(0, 2)->text(), U(u"Авто"));

    // A value changed in the runtime shows at the next refresh.
    {
      std::lock_guard<std::mutex> g(store->Mutex());
      store->SetText(store->Find("Насос.Режим"), "Ручной");
    }
    // The 20 s timeout is a ceiling; with a 30 ms period the new value normally shows at the next
    // refresh.
    QTRY_COMPARE_WITH_TIMEOUT(f.grid->item(0, 2)->text(), U(u"Ручной"), 20000);

    f.ConnectClick();
    QVERIFY(!f.DesiredOn());
    QCOMPARE(f.pnlConnect->text(), QString("Connect"));
    // The second click both clears the wish to be connected and closes the client.
    QVERIFY(!f.Client().Connected());
  }

  void editingASortedTableWritesTheRowsTag() {
    ViewerWindow f(Ini(), Args());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.ConnectClick();
    f.grid->sortByColumn(2, Qt::AscendingOrder);
    // By value text "1.5" comes first; by name it would be AI12.
    QCOMPARE(Name(f, 0), QString("scr.level"));
    // Editing opens a QLineEdit that takes focus, and EditState is 1 while it is open.
    f.grid->setCurrentCell(0, 2);
    f.grid->editItem(f.grid->item(0, 2));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(f.EditState(), 1);
    editor->setText("77");
    QTest::keyClick(editor, Qt::Key_Return);
    // The write goes to scr.level even though sorting moved its row; AI12 unchanged shows the
    // visual row was not used.
    QTRY_COMPARE_WITH_TIMEOUT(Served("scr.level"), std::string("77"), 20000);
    QCOMPARE(Served("AI12"), std::string("12"));
    // EditState returns to 0 once the write has been handled.
    QTRY_COMPARE_WITH_TIMEOUT(f.EditState(), 0, 20000);
    // The row keeps its tag wherever the sort put it.
    bool shown = false;
    for (int r = 0; r < f.grid->rowCount(); ++r)
      if (Name(f, r) == "scr.level") shown = f.grid->item(r, 2)->text() == "77";
    QVERIFY(shown);

    // Rows can be moved without losing their tags either.
    f.grid->verticalHeader()->moveSection(0, 5);
    {
      std::lock_guard<std::mutex> g(store->Mutex());
      // The change is made after the rows were moved, and the value must still reach the row named
      // AI5.
      store->SetInt(store->Find("AI5"), 55);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (int r = 0; r < f.grid->rowCount(); ++r)
            if (Name(f, r) == "AI5") return f.grid->item(r, 2)->text() == "55";
          return false;
        }(),
        20000);
  }

  void periodIsBoundWhenEditingEnds() {
    ViewerWindow f(Ini(), Args());
    f.ConnectClick();
    // Typing is not interrupted: the first digit of 250 is no period of 10.
    f.edPeriod->clear();
    // A valid period is applied on every keystroke, so 250 reaches both the client and the timer
    // at once.
    QTest::keyClicks(f.edPeriod, "250");
    QCOMPARE(f.edPeriod->text(), QString("250"));
    QCOMPARE(f.Client().period.load(), 250);
    QCOMPARE(f.timer->interval(), 250);
    f.edPeriod->clear();
    QTest::keyClicks(f.edPeriod, "5");
    QCOMPARE(f.edPeriod->text(), QString("5"));
    // "5" is below the lower bound of 10, so it is not applied while typing.
    QCOMPARE(f.Client().period.load(), 250);
    QTest::keyClick(f.edPeriod, Qt::Key_Return);
    // When editing ends, the value is raised to 10 and applied to both the client and the timer.
    QCOMPARE(f.edPeriod->text(), QString("10"));
    QCOMPARE(f.Client().period.load(), 10);
    QCOMPARE(f.timer->interval(), 10);
  }

  void sortingByValueOrdersNumbersAsNumbers() {
    ViewerWindow f(Ini(), Args());
    f.ConnectClick();
    auto names = [&] {
      QStringList n;
      for (int r = 0; r < f.grid->rowCount(); ++r) n << Name(f, r);
      return n;
    };
    f.grid->sortByColumn(2, Qt::AscendingOrder);
    // 1.5 < 5 < 12 < 1e10, then the texts "on" and "Авто".
    QCOMPARE(names(), (QStringList{"scr.level", "AI5", "AI12", "b.total", "flag", U(u"Насос.Режим")}));
    // Descending order is exactly the ascending order reversed.
    f.grid->sortByColumn(2, Qt::DescendingOrder);
    QCOMPARE(names(), (QStringList{U(u"Насос.Режим"), "flag", "b.total", "AI12", "AI5", "scr.level"}));
  }

  void nameColumnFitsTheLongestName() {
    ViewerWindow f(Ini(), Args());
    f.ConnectClick();
    QCOMPARE(f.grid->columnWidth(0), 200);  // short names keep the design width
    // Disconnecting first lets the long tag join the listing that the next connect rebuilds.
    f.ConnectClick();
    const QString longName = "plant.area7.line3.conveyor12.motor4.frequency_converter.actual_speed_setpoint";
    {
      std::lock_guard<std::mutex> g(store->Mutex());
      store->Add(longName.toStdString(), kInt, "1");
    }
    f.ConnectClick();
    // The rebuilt column is wider than the long name's drawn text.
    QVERIFY(f.grid->columnWidth(0) > f.grid->fontMetrics().horizontalAdvance(longName));
  }

  // A connection that worked comes back when the server does, with the
  // table built from the new connection; meanwhile the panel says so.
  void lostServerIsReconnectedWhenItIsBack() {
    ViewerWindow f(Ini(), Args());
    f.ConnectClick();
    QVERIFY(f.Client().Connected());
    // Kept so that the new server can listen on the port the window keeps retrying.
    const int port = server->Port();
    server->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(f.Reconnecting(), 20000);
    QCOMPARE(f.pnlConnect->text(), QString("Reconnecting..."));
    QVERIFY(f.DesiredOn());
    {
      std::lock_guard<std::mutex> g(store->Mutex());
      // Changed while the server is down; the value 55 can only appear through the new connection.
      store->SetInt(store->Find("AI5"), 55);
    }
    // A new server on the same store and port stands for the server coming back.
    server = std::make_unique<standin::JtbusServer>(*store);
    QVERIFY(server->Start(port));
    QTRY_VERIFY_WITH_TIMEOUT(!f.Reconnecting() && f.Client().Connected(), 20000);
    QCOMPARE(f.pnlConnect->text(), QString("Disconnect"));
    QTRY_VERIFY_WITH_TIMEOUT(f.grid->findItems("55", Qt::MatchExactly).size() == 1, 5000);
  }

  // With no server listening, the connect attempt fails. The window drops back to not wanting a
  // connection without any message box blocking the test.
  void failedConnectShowsNoMessageAndDropsBack() {
    int port = server->Port();
    server->Stop();
    ViewerWindow f(Ini(), {"-host=127.0.0.1", "-port=" + QString::number(port), "-period=30"});
    f.ConnectClick();
    QVERIFY(f.DesiredOn());
    QTRY_VERIFY_WITH_TIMEOUT(!f.DesiredOn(), 20000);
  }
};

// QTEST_MAIN makes this file its own test program, with its own main.
QTEST_MAIN(JtviewerTest)
#include "jtviewer_test.moc"
