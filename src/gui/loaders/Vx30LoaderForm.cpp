/*
 * The VX-30 loader window builds the project into a program image and writes that image through a
 * serial port. The constructor restores the module choice and the port from the kWin section of
 * the settings. The module index is saved again on done and in the destructor; the port is saved
 * only when a write starts with a valid one. Build and WriteImage fill their options from the
 * widgets and hand the job to the base window's Run. EnableControls locks the build, write, module
 * and port controls while busy.
 */
#include "Vx30LoaderForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "PortField.h"
#include "QtText.h"
#include "Settings.h"
#include "platform/Fs.h"
#include "vx30/VxBuild.h"

namespace mv {
namespace {

// The settings section shared by the constructor, WriteSettings and WriteImage.
const char kWin[] = "TexasWin";

}  // namespace

TVx30LoaderForm::TVx30LoaderForm(const ProgramFolder& home, TProject& p, QWidget* parent)
    : LoaderWindow(p, parent), home_(home) {
  setWindowTitle(QStringLiteral("Загрузка программы в ПЛК Талвестра VX-30"));
  setObjectName("TVx30LoaderForm");
  resize(620, 440);

  file_ = new QLabel(this);
  file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  modules_ = new QComboBox(this);
  // The list order matches kVxModules, so Build turns the current index straight back into a
  // module name.
  for (const char* m : kVxModules) modules_->addItem(QString::fromLatin1(m));
  port_ = new PortField(this);
  port_->setMinimumWidth(110);
  trace_ = new QCheckBox(QStringLiteral("Лог. процесса записи"), this);
  build_ = new QPushButton(QStringLiteral("Сборка"), this);
  write_ = new QPushButton(QStringLiteral("Записать"), this);
  for (QPushButton* b : {build_, write_, stop_}) b->setAutoDefault(false);
  HideStopWhenIdle(false);
  bar_->hide();

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Проект:"), this), 0, 0);
  fields->addWidget(file_, 0, 1, 1, 4);
  fields->addWidget(new QLabel(QStringLiteral("Модуль:"), this), 1, 0);
  fields->addWidget(modules_, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("Порт:"), this), 1, 2, Qt::AlignRight);
  fields->addWidget(port_, 1, 3);
  fields->addWidget(trace_, 1, 4);
  fields->setColumnStretch(4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(build_);
  buttons->addWidget(write_);
  buttons->addWidget(stop_);
  buttons->addStretch(1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(fields);
  top->addLayout(buttons);
  top->addWidget(memo_, 1);

  connect(build_, &QPushButton::clicked, this, &TVx30LoaderForm::Build);
  connect(write_, &QPushButton::clicked, this, &TVx30LoaderForm::WriteImage);

  MvSettings s(home_);
  const int module = s.Int(kWin, "DstMod", 0);
  // A saved index outside the list falls back to the first module. For example, 7 with three
  // modules gives 0.
  modules_->setCurrentIndex(module >= 0 && module < modules_->count() ? module : 0);
  // The port used last; the first one before any.
  const QString port = Q(s.Str(kWin, "Port", "1"));
  // A saved port that ParsePort rejects is replaced with "1".
  port_->SetText(ParsePort(port) ? port : QStringLiteral("1"));
}

TVx30LoaderForm::~TVx30LoaderForm() {
  StopAndJoin();
  // The destructor saves the module too, after any operation has been stopped and joined.
  WriteSettings();
}

void TVx30LoaderForm::WriteSettings() {
  MvSettings s(home_);
  s.SetInt(kWin, "DstMod", modules_->currentIndex());
  s.Save();
}

void TVx30LoaderForm::done(int r) {
  // The dialog cannot close during an operation; otherwise the module choice is saved first.
  if (Busy()) return;
  WriteSettings();
  LoaderWindow::done(r);
}

void TVx30LoaderForm::showEvent(QShowEvent* e) {
  LoaderWindow::showEvent(e);
  // The file name is re-read on each show, and the log starts empty.
  ShowProjectFile();
  sink_->Clear();
}

void TVx30LoaderForm::ShowProjectFile() { file_->setText(QFile::decodeName(project_.FileName.c_str())); }

void TVx30LoaderForm::EnableControls(bool idle) {
  for (QWidget* w : std::initializer_list<QWidget*>{build_, write_, modules_, port_}) w->setEnabled(idle);
}

void TVx30LoaderForm::Build() {
  if (Busy()) return;
  sink_->Clear();
  VxBuildOptions opt;
  opt.home = home_;
  // std::max guards against index -1, which an empty list reports.
  opt.module = kVxModules[std::max(0, modules_->currentIndex())];
  opt.askSavedTagsWarning = true;
  Run([this, opt] { RunVxBuild(project_, opt, *sink_); });
}

void TVx30LoaderForm::WriteImage() {
  if (Busy()) return;
  std::optional<std::string> port = ParsePort(port_->text());
  // An invalid port is reported in the log and no job starts.
  if (!port) {
    sink_->Log(Text1251("Порт: номер от 1 до 255 или путь к устройству, не ") + S(port_->text().trimmed()));
    sink_->Log(Text1251("Ошибка загрузки программы!"));
    sink_->Flush();
    return;
  }
  // The trimmed text is saved before the image check, so it is kept even when no image exists yet.
  MvSettings(home_).SetStr(kWin, "Port", S(port_->text().trimmed()));
  BslWriteOptions opt;
  opt.home = home_;
  // The image path comes from the program folder alone, not from the chosen module or the project.
  opt.imageFile = VxImageFile(home_);
  // "Записать" writes the program the last build of the project made; before
  // one has succeeded there is none, and that is what the person is told.
  if (!FileExists(opt.imageFile)) {
    sink_->Log(Text1251("Нет программы для записи: ") + opt.imageFile + Text1251(" не создан."));
    sink_->Log(Text1251("Сначала соберите проект ") + project_.FileName + Text1251(" кнопкой \"Сборка\"."));
    sink_->Log(Text1251("Ошибка загрузки программы!"));
    sink_->Flush();
    return;
  }
  opt.port = *port;
  opt.trace = trace_->isChecked();
  Run([this, opt] { RunBslWrite(opt, *sink_); });
}

}  // namespace mv
