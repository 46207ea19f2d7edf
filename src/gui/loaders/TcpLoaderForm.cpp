/*
 * The TCP loader window and its diagnostic dialog. TLoaderBForm holds the loader, a platform list,
 * a settings button, a configuration panel that can be clicked, "Запись!" and "Закрыть", and a
 * context menu on the log memo. Each controller command hands its work to the base window's Run.
 * EnableControls locks the widgets and menu commands while an operation is busy. Loader callbacks
 * reach the widgets through sink_, by Post or Call. TLoaderBDebugForm shares the same loader and
 * sink, runs one button's job at a time on its own runner, and polls the loader every 100 ms to
 * append received bytes to a text view and a hex view.
 */
#include "TcpLoaderForm.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "LoadChoiceDialog.h"
#include "QtText.h"
#include "platform/Fs.h"
#include "text/Str.h"

namespace mv {

// loader_ takes *sink_, which the LoaderWindow base already holds, because the base is constructed
// before this class's members.
TLoaderBForm::TLoaderBForm(const ProgramFolder& home, TProject& p, QWidget* parent)
    : LoaderWindow(p, parent), home_(home), loader_(home, p, *sink_) {
  setWindowTitle(QStringLiteral("Загрузка программы в контроллер"));
  setObjectName("TLoaderBForm");
  resize(460, 300);

  platforms_ = new QComboBox(this);
  // The list holds one entry, the loader's own platform name, so index 0 is its only choice.
  platforms_->addItem(Q(loader_.GetPlatformName()));
  platforms_->setCurrentIndex(0);
  platforms_->setMinimumContentsLength(18);
  params_ = new QPushButton(QStringLiteral("Параметры"), this);
  params_->setAutoDefault(false);
  panel_ = new QLabel(this);
  panel_->setFrameShape(QFrame::Panel);
  panel_->setFrameShadow(QFrame::Sunken);
  panel_->setMinimumWidth(150);
  // The filter sends the panel's clicks to eventFilter, where they can open the diagnostic window.
  panel_->installEventFilter(this);
  write_ = new QPushButton(QStringLiteral("Запись!"), this);
  write_->setDefault(true);
  close_ = new QPushButton(QStringLiteral("Закрыть"), this);
  close_->setAutoDefault(false);
  // Checkable, so pressing "Прервать" raises toggled(true) below, and ShowStop can release it
  // again with setChecked(false).
  stop_->setCheckable(true);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Платформа:"), this), 0, 0);
  fields->addWidget(platforms_, 1, 0);
  fields->addWidget(params_, 1, 1);
  fields->addWidget(panel_, 1, 2);
  fields->setColumnStretch(2, 1);
  LayOut(fields, write_, close_);
  BuildMenu();

  connect(write_, &QPushButton::clicked, this, &TLoaderBForm::Write);
  connect(close_, &QPushButton::clicked, this, &TLoaderBForm::reject);
  connect(params_, &QPushButton::clicked, this, &TLoaderBForm::Configure);
  connect(platforms_, &QComboBox::currentIndexChanged, this, &TLoaderBForm::RefreshPanel);
  // Only the press requests cancellation. The release that ShowStop makes raises toggled(false),
  // and that does nothing here.
  connect(stop_, &QPushButton::toggled, this, [this](bool down) {
    if (down) sink_->RequestCancel();
  });
  // The memo shows whether the controller is connected.
  loader_.onConnection = [this](bool connected) { sink_->Post([this, connected] { SetMemoActive(connected); }); };
  // Fills the panel before the first show; later refreshes follow a platform change, settings and
  // returning to idle.
  RefreshPanel();
}

TLoaderBForm::~TLoaderBForm() {
  // StopAndJoin comes first. Clearing onConnection afterwards keeps the loader from posting into a
  // window that is being destroyed.
  StopAndJoin();
  loader_.onConnection = nullptr;
}

void TLoaderBForm::BuildMenu() {
  menu_ = new QMenu(this);
  // Names each action so that MenuAction and EnableControls can find it. A null slot leaves the
  // action unconnected. The action is returned so a caller can adjust it, as actDebug is hidden
  // below.
  auto add = [this](QMenu* m, const char* name, const QString& text, void (TLoaderBForm::*slot)()) {
    QAction* a = m->addAction(text);
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add(menu_, "actWrite", QStringLiteral("Запись!"), &TLoaderBForm::Write);
  add(menu_, "actStart", QStringLiteral("Старт ПЛК"), &TLoaderBForm::StartPlc);
  add(menu_, "actStop", QStringLiteral("Стоп ПЛК"), &TLoaderBForm::StopPlc);
  add(menu_, "actIdentify", QStringLiteral("Определить платформу"), &TLoaderBForm::FindModule);
  // Hidden here, and nothing in this window shows it. Its visibility also decides whether a click
  // on the panel opens the diagnostic window.
  add(menu_, "actDebug", QStringLiteral("Debug window"), &TLoaderBForm::ShowDebugWindow)->setVisible(false);
  // The TCP loader has no operational data.
  QMenu* oper = menu_->addMenu(QStringLiteral("Оперативные данные"));
  oper->menuAction()->setObjectName("actOper");
  // The submenu's own action is named "actOper" so EnableControls can skip it, which keeps the
  // submenu disabled after every operation.
  oper->setEnabled(false);
  QMenu* values = menu_->addMenu(QStringLiteral("Сохраняемые значения"));
  add(values, "actValuesGet", QStringLiteral("Получить из ПЛК в файл"), &TLoaderBForm::GetSaveValues);
  add(values, "actValuesLoad", QStringLiteral("Загрузить из файла в ПЛК"), &TLoaderBForm::LoadSaveValues);
  // The menu opens at the click point, mapped from memo coordinates to the screen.
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->exec(memo_->mapToGlobal(at)); });
}

// findChild searches recursively, so actions inside the submenus are found too. An unknown name
// yields null.
QAction* TLoaderBForm::MenuAction(const char* name) const { return menu_->findChild<QAction*>(name); }

void TLoaderBForm::RefreshPanel() { panel_->setText(Q(loader_.ConfigText())); }

bool TLoaderBForm::eventFilter(QObject* o, QEvent* e) {
  // The panel opens the diagnostic window while its menu item is offered.
  if (o == panel_ && e->type() == QEvent::MouseButtonRelease && !Busy() && MenuAction("actDebug")->isVisible()) {
    ShowDebugWindow();
    return true;
  }
  return LoaderWindow::eventFilter(o, e);
}

void TLoaderBForm::showEvent(QShowEvent* e) {
  LoaderWindow::showEvent(e);
  // Focus goes to the default button after the base has shown the window, so Enter starts a write.
  write_->setFocus();
}

void TLoaderBForm::EnableControls(bool idle) {
  // The four widgets and every menu action follow idle. Recursive findChildren also reaches the
  // actions in "Сохраняемые значения".
  for (QWidget* w : std::initializer_list<QWidget*>{write_, params_, platforms_, close_}) w->setEnabled(idle);
  for (QAction* a : menu_->findChildren<QAction*>())
    if (a->objectName() != "actOper") a->setEnabled(idle);
  // The panel is re-read from the loader once an operation has ended.
  if (idle) RefreshPanel();
}

void TLoaderBForm::ShowStop(bool shown) {
  // "Прервать" stays offered for the whole operation; the wait for the
  // started program shows it released again, and there it ends the wait.
  if (shown && Busy()) stop_->setChecked(false);
}

void TLoaderBForm::Write() {
  if (Busy()) return;
  TcpLoadOptions opt;
  // The load on the fly is not offered over TCP.
  opt.chooseLoad = [this] {
    return sink_
        ->Call<bool>([this] {
          sink_->Flush();
          return TLoaderADlg1Form::Ask(this, false) == LoadChoice::Stop;
        })
        .value_or(false);
  };
  // The load reports the stop button's state through this callback, and Post hands it to ShowStop.
  opt.stopButton = [this](bool shown) { sink_->Post([this, shown] { ShowStop(shown); }); };
  // opt is copied into the job, so its callbacks outlive this function.
  Run([this, opt] { RunTcpLoad(loader_, opt); });
}

void TLoaderBForm::StartPlc() {
  Run([this] { loader_.StartPLC(); });
}

void TLoaderBForm::StopPlc() {
  Run([this] { loader_.StopPLC(); });
}

void TLoaderBForm::FindModule() {
  Run([this] { loader_.FindModule(); });
}

void TLoaderBForm::GetSaveValues() {
  if (Busy()) return;
  // The Temp folder is created before it is offered as the starting folder of the file dialog.
  std::string temp = home_.Find("Temp");
  MakeDirs(temp);
  // The file is chosen here, before Run. An empty name means the dialog was cancelled, and nothing
  // runs.
  std::string file = AskTableFile(true, temp, true);
  if (file.empty()) return;
  Run([this, file] { loader_.GetSaveValues(file); });
}

void TLoaderBForm::LoadSaveValues() {
  if (Busy()) return;
  std::string temp = home_.Find("Temp");
  MakeDirs(temp);
  // The same steps as GetSaveValues; only the first argument of AskTableFile differs.
  std::string file = AskTableFile(false, temp, true);
  if (file.empty()) return;
  Run([this, file] { loader_.LoadSaveValues(file); });
}

void TLoaderBForm::Configure() {
  if (Busy()) return;
  // Runs directly, not through Run, and the panel then shows the settings as they now stand.
  loader_.Configure();
  RefreshPanel();
}

void TLoaderBForm::ShowDebugWindow() {
  if (Busy()) return;
  // Modal, and it shares this window's loader and log sink. The panel is refreshed once the dialog
  // closes.
  TLoaderBDebugForm d(loader_, *sink_, this);
  d.exec();
  RefreshPanel();
}

// ---------------------------------------------------------------- diagnostic window

TLoaderBDebugForm::TLoaderBDebugForm(TLoaderBTcp7188ex& loader, OperationSink& log, QWidget* parent)
    : QDialog(parent), loader_(loader), log_(log) {
  setWindowTitle(QStringLiteral("Debug window"));
  setObjectName("TLoaderBDebugForm");
  resize(560, 420);
  // Read-only views of the loader's current host and port, read once when the dialog opens.
  host_ = new QLineEdit(Q(loader_.GetHost()), this);
  host_->setReadOnly(true);
  port_ = new QLineEdit(QString::number(loader_.GetPort()), this);
  port_->setReadOnly(true);
  port_->setMaximumWidth(80);
  // The initial command text; DebugCommandBytes turns it into the frame when "SendCmd and
  // ReadBytes" is pressed.
  command_ = new QLineEdit(QStringLiteral("0 0 0 0"), this);
  text_ = new QPlainTextEdit(this);
  hex_ = new QPlainTextEdit(this);
  for (QPlainTextEdit* m : {text_, hex_}) {
    m->setReadOnly(true);
    m->setUndoRedoEnabled(false);
    m->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  }

  auto button = [this](const char* caption) {
    // The caption doubles as the object name, so Button("OpenPort") finds the button by its
    // visible text.
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(caption);
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* open = button("OpenPort");
  QPushButton* close = button("ClosePort");
  QPushButton* find = button("FindModule");
  QPushButton* prepare = button("PrepareToUpload");
  QPushButton* sendFile = button("SendFile Test");
  QPushButton* readCmd = button("ReadCmd Test");
  QPushButton* sendCmd = button("SendCmd and ReadBytes");

  auto* address = new QHBoxLayout;
  address->addWidget(new QLabel(QStringLiteral("Host:"), this));
  address->addWidget(host_, 1);
  address->addWidget(new QLabel(QStringLiteral("Port:"), this));
  address->addWidget(port_);
  auto* grid = new QGridLayout;
  grid->addWidget(open, 0, 0);
  grid->addWidget(close, 0, 1);
  grid->addWidget(find, 0, 2);
  grid->addWidget(prepare, 1, 0);
  grid->addWidget(sendFile, 1, 1);
  grid->addWidget(readCmd, 1, 2);
  auto* cmd = new QHBoxLayout;
  cmd->addWidget(command_, 1);
  cmd->addWidget(sendCmd);
  auto* views = new QHBoxLayout;
  views->addWidget(text_, 1);
  views->addWidget(hex_, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(address);
  top->addLayout(grid);
  top->addLayout(cmd);
  top->addLayout(views, 1);

  // Logs, for example, "PortOpen - ok" or "PortOpen - FAILED!" into the loader window's sink.
  auto report = [this](const char* what, bool ok) {
    log_.Log(std::string(what) + (ok ? " - ok" : " - FAILED!"));
  };
  // Each handler wraps its work in Run. While one job runs, every push button is disabled and Run
  // ignores further calls.
  connect(open, &QPushButton::clicked, this, [this, report] { Run([this, report] { report("PortOpen", loader_.Connect()); }); });
  connect(close, &QPushButton::clicked, this,
          [this, report] { Run([this, report] { report("PortClose", loader_.Disconnect()); }); });
  connect(find, &QPushButton::clicked, this,
          [this] { Run([this] { log_.Log("FindModule - " + std::to_string(loader_.FindModule())); }); });
  connect(prepare, &QPushButton::clicked, this, [this, report] {
    Run([this, report] {
      // Nothing is sent and nothing is logged without a connection.
      if (!loader_.Connected()) return;
      std::string answer;
      // Short-circuit order: ReceiveFrame runs only if the send succeeded. The result is ok only
      // when the answer is exactly "!0".
      bool ok = loader_.SendFrame(std::string("\x05" "PREPARETOUPLOAD")) && loader_.ReceiveFrame(2, answer) &&
                answer == "!0";
      report("PrepareToUpload", ok);
    });
  });
  connect(sendFile, &QPushButton::clicked, this, [this, report] {
    Run([this, report] {
      // The upload is timed with the steady clock, and the elapsed milliseconds are logged after
      // the ok/FAILED line.
      auto start = std::chrono::steady_clock::now();
      report("UploadFiles", loader_.UploadFiles());
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      log_.Log("time - " + std::to_string(ms.count()));
    });
  });
  connect(readCmd, &QPushButton::clicked, this, [this, report] {
    Run([this, report] {
      if (!loader_.Connected()) return;
      std::string answer;
      // Sends four zero bytes, then waits for a frame with 6 as its argument. The answer itself is
      // discarded; only success is reported.
      report("ReadCmd", loader_.SendFrame(std::string(4, '\0')) && loader_.ReceiveFrame(6, answer));
    });
  });
  connect(sendCmd, &QPushButton::clicked, this, [this] {
    // The command line is read here on the GUI thread, before the job starts, and its bytes are
    // captured by value.
    std::string bytes = DebugCommandBytes(S(command_->text()));
    Run([this, bytes] {
      if (loader_.Connected()) loader_.SendFrame(bytes);
    });
  });
  open->setFocus();
  // What the controller sends shows while the connection is open.
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &TLoaderBDebugForm::ShowReceived);
  timer_.start();
}

TLoaderBDebugForm::~TLoaderBDebugForm() {
  // The timer is stopped first, so no poll runs while the runner's last job is joined.
  timer_.stop();
  runner_.Join();
}

QPushButton* TLoaderBDebugForm::Button(const char* objectName) const {
  return findChild<QPushButton*>(objectName);
}

void TLoaderBDebugForm::Run(std::function<void()> work) {
  if (Busy()) return;
  // Joins a previous job whose work has finished but whose thread may still be joinable. Busy()
  // returning false is what allows this.
  runner_.Join();
  busy_ = true;
  for (QPushButton* b : findChildren<QPushButton*>()) b->setEnabled(false);
  // After the work, the reset of busy_ and the re-enabling of the buttons are queued back to this
  // dialog's thread.
  runner_.Start([this, work = std::move(work)] {
    work();
    QMetaObject::invokeMethod(
        this,
        [this] {
          busy_ = false;
          for (QPushButton* b : findChildren<QPushButton*>()) b->setEnabled(true);
        },
        Qt::QueuedConnection);
  });
}

void TLoaderBDebugForm::ShowReceived() {
  // Skipped during a job or without a connection.
  if (busy_ || !loader_.Connected()) return;
  std::string bytes = loader_.TakeReceived();
  if (bytes.empty()) return;
  QString hex;
  // Each byte becomes Hex2's text followed by a space, built from the unsigned value so bytes
  // above 127 are not negative.
  for (char ch : bytes) hex += Q(Hex2(static_cast<uint8_t>(ch))) + ' ';
  // Control characters show as dots, line ends as they are.
  std::string shown = bytes;
  // Control bytes other than CR and LF become dots. For example, the bytes 0x01 'O' 'K' CR LF show
  // as ".OK" with a line end, after CRLF collapses to LF below.
  for (char& ch : shown)
    if (static_cast<uint8_t>(ch) < 32 && ch != '\r' && ch != '\n') ch = '.';
  // Moving to the end first makes the insert append, wherever the person has clicked in the view.
  text_->moveCursor(QTextCursor::End);
  text_->insertPlainText(Q(ReplaceAll(shown, "\r\n", "\n")));
  hex_->moveCursor(QTextCursor::End);
  hex_->insertPlainText(hex);
}

void TLoaderBDebugForm::reject() {
  // Esc and the close button do nothing while a job runs.
  if (busy_) return;
  timer_.stop();
  // Closing the window ends the connection.
  loader_.Disconnect();
  QDialog::reject();
}

}  // namespace mv
