/*
 * The window for loading over a COM port. It lists ports 1 to 255 and the project's loaders, and
 * it restores and stores the chosen port and platform for each project. The write button and the
 * memo-menu commands become operations that the LoaderWindow base runs on its thread. The console
 * gets the port number whenever the port list changes, and the loader picked in the platform list
 * is found at the same index in loaders_. SetAutomatic swaps every question for its default
 * answer, written to a log, and Write reports its outcome through LoadFinished once the base has
 * ended the operation.
 */
#include "ComLoaderForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "LoadChoiceDialog.h"
#include "QtText.h"
#include "Settings.h"
#include "load_i7188/SaveValues.h"
#include "platform/Fs.h"

namespace mv {
namespace {

const char kWin[] = "LoaderAWin";
const char kCom[] = "ComPort";
// Number of COM entries; list index i stands for port i+1, so valid stored indices run from 0 to
// 254.
constexpr int kPorts = 255;

}  // namespace

TLoaderAForm::TLoaderAForm(const ProgramFolder& home, TProject& p, QWidget* parent)
    : LoaderWindow(p, parent), home_(home), key_(StemName(p.FileName)), console_(home, p, *sink_) {
  setWindowTitle(QStringLiteral("Загрузка программы в контроллер"));
  setObjectName("TLoaderAForm");

  ports_ = new QComboBox(this);
  for (int n = 1; n <= kPorts; ++n) ports_->addItem(QStringLiteral("COM %1").arg(n));
  ports_->setMaxVisibleItems(16);
  platforms_ = new QComboBox(this);
  platforms_->setMinimumContentsLength(24);
  platforms_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  speed_ = new QLineEdit(this);
  speed_->setReadOnly(true);
  speed_->setFont(memo_->font());
  speed_->setMaximumWidth(90);
  speed_->setToolTip(QStringLiteral("Скорость соединения с работающим ПЛК. Устанавливается в настройках проекта"));
  write_ = new QPushButton(QStringLiteral("Запись!"), this);
  write_->setDefault(true);
  close_ = new QPushButton(QStringLiteral("Закрыть"), this);
  close_->setAutoDefault(false);
  // Checkable so that its toggled(true) cancels the operation; ShowStop releases it again during
  // waits, so the next press counts.
  stop_->setCheckable(true);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("COM-порт:"), this), 0, 0);
  fields->addWidget(ports_, 1, 0);
  fields->addWidget(new QLabel(QStringLiteral("Платформа:"), this), 0, 1);
  fields->addWidget(platforms_, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("Скорость:"), this), 0, 2);
  fields->addWidget(speed_, 1, 2);
  fields->setColumnStretch(1, 1);
  LayOut(fields, write_, close_);
  BuildMenu();

  connect(write_, &QPushButton::clicked, this, &TLoaderAForm::Write);
  connect(close_, &QPushButton::clicked, this, &TLoaderAForm::reject);
  connect(stop_, &QPushButton::toggled, this, [this](bool down) {
    if (down) sink_->RequestCancel();
  });
  // Connected after the list is filled, so adding the 255 items sends no port to the console;
  // ReadSettings then sets the port explicitly.
  connect(ports_, &QComboBox::currentIndexChanged, this,
          [this](int i) { console_.SetPort(std::to_string(i + 1)); });

  // The speed of the line to a running program, as the project sets it.
  speed_->setText(ProjectSpeedCode(p) == kSpeed115200 ? QStringLiteral("  115200") : QStringLiteral("   57600"));
  // The I-7188 loaders are offered only for the I-7188XA family.
  if (p.Settings.PlatformId == 0) loaders_ = MakeComLoaders(console_);
  // Items are added in loaders_ order, which Selected relies on: item i is loaders_[i]. With a
  // non-zero platform id the list stays empty.
  for (const auto& l : loaders_) platforms_->addItem(Q(l->GetPlatformName()));
  ReadSettings();
}

// Stops and joins the operation thread here, before console_ and loaders_ are destroyed, because
// the running work uses them.
TLoaderAForm::~TLoaderAForm() { StopAndJoin(); }

void TLoaderAForm::BuildMenu() {
  menu_ = new QMenu(this);
  // Each action gets an object name so that MenuAction and EnableControls can find it among the
  // menu's children.
  auto add = [this](QMenu* m, const char* name, const QString& text, void (TLoaderAForm::*slot)()) {
    QAction* a = m->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
  };
  add(menu_, "actWrite", QStringLiteral("Запись!"), &TLoaderAForm::Write);
  add(menu_, "actStart", QStringLiteral("Старт ПЛК"), &TLoaderAForm::StartPlc);
  add(menu_, "actStop", QStringLiteral("Стоп ПЛК"), &TLoaderAForm::StopPlc);
  add(menu_, "actIdentify", QStringLiteral("Определить платформу"), &TLoaderAForm::Identify);
  QMenu* oper = menu_->addMenu(QStringLiteral("Оперативные данные"));
  add(oper, "actOperRead", QStringLiteral("Принять из ПЛК"), &TLoaderAForm::ReadOperData);
  add(oper, "actOperWrite", QStringLiteral("Передать в ПЛК"), &TLoaderAForm::WriteOperData);
  QMenu* values = menu_->addMenu(QStringLiteral("Сохраняемые значения"));
  add(values, "actValuesGet", QStringLiteral("Получить из ПЛК в файл"), &TLoaderAForm::GetSaveValues);
  add(values, "actValuesLoad", QStringLiteral("Загрузить из файла в ПЛК"), &TLoaderAForm::LoadSaveValues);
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu opens on a right click in the memo, at the clicked point mapped to screen
  // coordinates.
  connect(memo_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->exec(memo_->mapToGlobal(at)); });
}

QAction* TLoaderAForm::MenuAction(const char* name) const { return menu_->findChild<QAction*>(name); }

void TLoaderAForm::ReadSettings() {
  MvSettings s(home_);
  s.RestoreBounds(this, kWin, QRect(46, 24, 404, 223));
  // Per-project keys end in the project's file stem; the stored port is a list index, not a COM
  // number.
  int port = s.Int(kCom, "LoaderAPort_" + key_, 0);
  std::string platform = s.Str(kCom, "LoaderAPlatform_" + key_);
  // A project without its own choice takes the one made last in any project.
  if (platform.empty()) {
    port = s.Int(kCom, "LoaderAPort", 0);
    platform = s.Str(kCom, "LoaderAPlatform");
  }
  // An out-of-range stored index, say 300, falls back to index 0, which is COM 1.
  ports_->setCurrentIndex(port >= 0 && port < kPorts ? port : 0);
  // Set explicitly because setCurrentIndex emits nothing when the index is already 0, the index
  // the first added item got.
  console_.SetPort(std::to_string(ports_->currentIndex() + 1));
  SelectPlatform(platform);
}

void TLoaderAForm::WriteSettings() {
  MvSettings s(home_);
  s.StoreBounds(this, kWin);
  // Both the shared and the per-project keys are written, so a project without its own entry
  // starts from this choice.
  s.SetInt(kCom, "LoaderAPort", ports_->currentIndex());
  s.SetInt(kCom, "LoaderAPort_" + key_, ports_->currentIndex());
  // With no platform selected, the stored names are kept, not cleared.
  if (platforms_->currentIndex() >= 0) {
    const std::string name = S(platforms_->currentText());
    s.SetStr(kCom, "LoaderAPlatform", name);
    s.SetStr(kCom, "LoaderAPlatform_" + key_, name);
  }
  s.Save();
}

void TLoaderAForm::done(int r) {
  // While an operation runs the window stays open; reject and closeEvent ask the operation to
  // stop, and the window closes once Ended runs.
  if (Busy()) return;
  WriteSettings();
  LoaderWindow::done(r);
}

void TLoaderAForm::showEvent(QShowEvent* e) {
  LoaderWindow::showEvent(e);
  write_->setFocus();
}

void TLoaderAForm::SelectPort(int number) {
  // A number outside 1 to 255 keeps the current port, which is still passed to the console.
  if (number >= 1 && number <= kPorts) ports_->setCurrentIndex(number - 1);
  console_.SetPort(std::to_string(ports_->currentIndex() + 1));
}

bool TLoaderAForm::SelectPlatform(const std::string& name) {
  // Cleared first, so a name that is not found leaves nothing selected and Selected gives null.
  platforms_->setCurrentIndex(-1);
  for (int i = 0; i < platforms_->count(); ++i)
    if (S(platforms_->itemText(i)) == name) {
      platforms_->setCurrentIndex(i);
      return true;
    }
  return false;
}

void TLoaderAForm::SetAutomatic(std::function<void(const std::string&)> log, OperationSink* mirror) {
  autoLog_ = std::move(log);
  sink_->mirror = mirror;
  // Each question takes the default for its buttons; the question and the answer go to the log as
  // two lines.
  sink_->answerer = [this](const std::string& text, Buttons b) {
    Answer a = GuiSink::Default(b);
    autoLog_(text);
    autoLog_(S(QStringLiteral("Ответ: ") + GuiSink::AnswerText(a)));
    return a;
  };
  // Nobody can press "Прервать": the wait for the started program has an end.
  monitorLimitMs_ = 120000;
}

void TLoaderAForm::NoPlatform(const TLoaderABase* loader) {
  // The command does nothing without a loader; the log says why.
  if (loader || Busy()) return;
  // An empty list means the project's platform has no COM loader; otherwise the person has not
  // picked one yet.
  sink_->Log(platforms_->count() == 0
                 ? Text1251("Нет загрузчика для платформы проекта: загрузчики COM-порта есть только для I-7188XA.")
                 : Text1251("Платформа не выбрана: выберите её в списке \"Платформа\"."));
  sink_->Flush();
}

TLoaderABase* TLoaderAForm::Selected() const {
  int i = platforms_->currentIndex();
  // Index -1 (nothing selected) or an index past the end gives null.
  return i >= 0 && i < static_cast<int>(loaders_.size()) ? loaders_[static_cast<size_t>(i)].get() : nullptr;
}

void TLoaderAForm::EnableControls(bool idle) {
  // The close button is disabled as well; the window's own close and Escape still go through
  // reject.
  for (QWidget* w : std::initializer_list<QWidget*>{write_, ports_, platforms_, close_}) w->setEnabled(idle);
  for (QAction* a : menu_->findChildren<QAction*>()) a->setEnabled(idle);
}

void TLoaderAForm::ShowStop(bool shown) {
  // "Прервать" stays offered for the whole operation; the waits for the
  // started program show it released again, and there it ends the wait.
  if (shown && Busy()) stop_->setChecked(false);
}

LoadChoice TLoaderAForm::Choose(bool hotAllowed) {
  // In the automatic load nobody chooses: the load with stop is taken and logged, so the load on
  // the fly is never picked.
  if (autoLog_) {
    autoLog_(Text1251("Выберите действие:"));
    autoLog_(Text1251("Ответ: Загрузка с остановом"));
    return LoadChoice::Stop;
  }
  // Flushed so the log shows everything up to this question before the modal dialog blocks.
  sink_->Flush();
  return TLoaderADlg1Form::Ask(this, hotAllowed);
}

void TLoaderAForm::Write() {
  TLoaderABase* loader = Selected();
  if (!loader || Busy()) return NoPlatform(loader);
  ComLoadOptions opt;
  // Runs on the operation thread: sink_->Call performs Choose on the GUI thread and hands back its
  // choice; when Call gives no value, the load is cancelled.
  opt.choose = [this](bool hotAllowed) {
    return sink_->Call<LoadChoice>([this, hotAllowed] { return Choose(hotAllowed); }).value_or(LoadChoice::Cancel);
  };
  // Posted rather than called, so the operation thread does not wait for the button.
  opt.stopButton = [this](bool shown) { sink_->Post([this, shown] { ShowStop(shown); }); };
  opt.monitorLimitMs = monitorLimitMs_;
  // Reset so that LastResult reads Failed, not the previous load's result, until this load ends.
  result_ = ComLoadResult::Failed;
  // The signal is emitted from after, on the GUI thread, once Ended has turned the controls back
  // on.
  Run([this, loader, opt] { result_ = RunComLoad(*loader, opt); },
      [this] { emit LoadFinished(static_cast<int>(result_)); });
}

void TLoaderAForm::StartPlc() {
  TLoaderABase* loader = Selected();
  if (!loader || Busy()) return NoPlatform(loader);
  // The question is asked on the GUI thread before the operation starts; in the automatic load the
  // answerer replies.
  if (sink_->Ask(Text1251("Выполнить старт ПЛК?"), Buttons::OkCancel) != Answer::Ok) return;
  Run([loader] { loader->StartPLC(); });
}

void TLoaderAForm::StopPlc() {
  TLoaderABase* loader = Selected();
  if (!loader || Busy()) return NoPlatform(loader);
  if (sink_->Ask(Text1251("Выполнить стоп ПЛК?"), Buttons::OkCancel) != Answer::Ok) return;
  Run([loader] { loader->StopPLC(); });
}

void TLoaderAForm::Identify() {
  std::vector<TLoaderABase*> list;
  // Raw pointers are copied for the thread; the unique_ptrs in loaders_ keep owning them until the
  // destructor has joined.
  for (const auto& l : loaders_) list.push_back(l.get());
  // No Busy check here: Run refuses to start while another operation runs.
  Run([this, list] { IdentifyPlatform(console_, list); });
}

void TLoaderAForm::ReadOperData() {
  Run([this] { mv::ReadOperData(console_); });
}

void TLoaderAForm::WriteOperData() {
  Run([this] { mv::WriteOperData(console_); });
}

void TLoaderAForm::GetSaveValues() {
  // Checked before the file dialog, so no dialog opens while an operation runs.
  if (Busy()) return;
  // A file to save into, starting in the program folder; the name is forced to end in .stb.
  std::string file = AskTableFile(true, home_.Path(), true);
  if (file.empty()) return;
  Run([this, file] { GetSaveValuesSerial(console_, file); });
}

void TLoaderAForm::LoadSaveValues() {
  if (Busy()) return;
  // An existing file to read, with whatever extension it has.
  std::string file = AskTableFile(false, home_.Path(), false);
  if (file.empty()) return;
  Run([this, file] { LoadSaveValuesSerial(project_, home_, file, *sink_); });
}

}  // namespace mv
