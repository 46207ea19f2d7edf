/*
 * Edits the project settings in a dialog. Load copies project_.Settings into the widgets and shows
 * the page of the stored platform; on OK, Store writes every field back and sets Modified, so Load
 * must run before each exec. The platform combo lists three platforms sorted by name, each
 * carrying its id as item data. Tabs are added in id order 0 to 2, and only the tab whose index
 * equals the selected id stays visible. The pages hold serial port and thread timing, a network
 * address, and IP settings.
 */
#include "ProjectParamsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "text/Str.h"

namespace mv {

namespace {
// Baud rates offered for COM1 to COM3; the combos are editable, so other text can be entered and
// stored.
const char* const kSpeeds[] = {"50",    "75",    "110",   "134.5", "150",    "300",    "600",
                               "1200",  "1800",  "2400",  "4800",  "7200",   "9600",   "19200",
                               "38400", "57600", "115200", "230400", "460800", "921600"};
}

TProjectParamsForm::TProjectParamsForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Установка параметров"));
  setObjectName("TProjectParamsForm");

  auto* main = new QGroupBox(QStringLiteral("Основные"), this);
  projectName_ = new QLineEdit(main);
  moduleName_ = new QLineEdit(main);
  platform_ = new QComboBox(main);
  auto* mainForm = new QFormLayout(main);
  mainForm->addRow(QStringLiteral("Название проекта"), projectName_);
  mainForm->addRow(QStringLiteral("Идентификационное имя"), moduleName_);
  mainForm->addRow(QStringLiteral("Платформа ПЛК"), platform_);
  // The platform list is sorted by text; each entry carries its platform number.
  std::vector<std::pair<QString, int>> platforms;
  // After sorting by name, a combo index need not equal the platform id, so lookups go through
  // findData and currentData.
  for (int id = 0; id < 3; ++id) platforms.push_back({Q(PlatformName(id)), id});
  std::sort(platforms.begin(), platforms.end());
  for (const auto& [name, id] : platforms) platform_->addItem(name, id);

  pages_ = new QTabWidget(this);
  // ICP I-7188XA: serial ports and threads.
  auto* xa = new QWidget;
  auto* ports = new QGroupBox(QStringLiteral("Параметры СОМ-портов"), xa);
  auto* pg = new QGridLayout(ports);
  pg->addWidget(new QLabel(QStringLiteral("Скорость")), 0, 1);
  pg->addWidget(new QLabel(QStringLiteral("Четность")), 0, 2);
  // Every COM row has a baud rate, only COM1 to COM3 have parity and only COM1 and COM2 have a
  // two-stop-bit box, matching the loop bounds in Load and Store. COM4 offers just two rates.
  for (int k = 0; k < 4; ++k) {
    pg->addWidget(new QLabel(QStringLiteral("COM%1").arg(k + 1)), k + 1, 0);
    baud_[k] = new QComboBox(ports);
    baud_[k]->setEditable(true);
    if (k < 3)
      for (const char* s : kSpeeds) baud_[k]->addItem(QString::fromLatin1(s));
    else
      baud_[k]->addItems({"57600", "115200"});
    pg->addWidget(baud_[k], k + 1, 1);
    if (k < 3) {
      parity_[k] = new QComboBox(ports);
      parity_[k]->addItems({"None", "Even", "Odd"});
      pg->addWidget(parity_[k], k + 1, 2);
    }
    if (k < 2) {
      stop_[k] = new QCheckBox(QStringLiteral("2стоп"), ports);
      stop_[k]->setToolTip(QStringLiteral("Два стоп-бита"));
      pg->addWidget(stop_[k], k + 1, 3);
    }
  }
  auto* threads = new QGroupBox(QStringLiteral("Параметры потоков"), xa);
  auto* tg = new QGridLayout(threads);
  tg->addWidget(new QLabel(QStringLiteral("Время цикла, мс")), 0, 1);
  tg->addWidget(new QLabel(QStringLiteral("Тайм-аут, мс")), 0, 2);
  tg->addWidget(new QLabel(QStringLiteral("Основной")), 1, 0);
  cycle_ = new QLineEdit(threads);
  tg->addWidget(cycle_, 1, 1);
  // The main thread has only a cycle time; COM1 to COM3 threads have a cycle time and a timeout.
  for (int k = 0; k < 3; ++k) {
    tg->addWidget(new QLabel(QStringLiteral("СОМ%1").arg(k + 1)), k + 2, 0);
    threadCycle_[k] = new QLineEdit(threads);
    threadTimeout_[k] = new QLineEdit(threads);
    tg->addWidget(threadCycle_[k], k + 2, 1);
    tg->addWidget(threadTimeout_[k], k + 2, 2);
  }
  auto* xaLay = new QHBoxLayout(xa);
  xaLay->addWidget(ports);
  xaLay->addWidget(threads);
  // VX-30: the network address.
  auto* vx = new QWidget;
  vxAddr_ = new QSpinBox(vx);
  vxAddr_->setRange(0, 250);
  auto* vxForm = new QFormLayout(vx);
  vxForm->addRow(QStringLiteral("Сетевой адрес контролера"), vxAddr_);
  // ICP I-7188EX: the TCP address.
  auto* ex = new QWidget;
  ipAddr_ = new QLineEdit(ex);
  ipMask_ = new QLineEdit(ex);
  ipPort_ = new QLineEdit(ex);
  auto* exForm = new QFormLayout(ex);
  exForm->addRow(QStringLiteral("IP адрес"), ipAddr_);
  exForm->addRow(QStringLiteral("Маска"), ipMask_);
  exForm->addRow(QStringLiteral("Порт"), ipPort_);
  // Addresses are normalised when the field is left.
  for (QLineEdit* e : {ipAddr_, ipMask_})
    connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(Q(NormalizeIp(S(e->text())))); });
  pages_->addTab(xa, Q(PlatformName(0)));
  pages_->addTab(vx, Q(PlatformName(1)));
  pages_->addTab(ex, Q(PlatformName(2)));
  // Changing the platform switches the visible page at once.
  connect(platform_, &QComboBox::currentIndexChanged, this, [this] { ShowPlatformPage(); });

  auto* buttons = OkCancelButtons(this);
  // Settings are written only on OK; closing the dialog any other way leaves the project
  // unchanged.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Store();
    accept();
  });

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(main);
  lay->addWidget(pages_, 1);
  lay->addWidget(buttons);
}

void TProjectParamsForm::ShowPlatformPage() {
  int id = platform_->currentData().toInt();
  // Works only because tab index equals platform id.
  for (int i = 0; i < pages_->count(); ++i) pages_->setTabVisible(i, i == id);
  pages_->setCurrentIndex(id);
}

void TProjectParamsForm::Load() {
  const auto& S = project_.Settings;
  projectName_->setText(Q(S.ProjectName));
  moduleName_->setText(Q(S.ModuleName));
  // An unknown stored id gives findData -1, clamped to 0, which selects the first name
  // alphabetically rather than id 0.
  platform_->setCurrentIndex(std::max(0, platform_->findData(S.PlatformId)));
  // setCurrentText on an editable combo shows a stored rate even if it is not in the list.
  for (int k = 0; k < 4; ++k) baud_[k]->setCurrentText(Q(S.ComBaud[k]));
  // Parity is clamped to None, Even, Odd; a stored 5 shows as Odd.
  for (int k = 0; k < 3; ++k) parity_[k]->setCurrentIndex(std::clamp(S.ComParity[k], 0, 2));
  // Only a stored 2 checks the box; Store writes back 2 or 1, so any other stored value becomes 1.
  for (int k = 0; k < 2; ++k) stop_[k]->setChecked(S.ComStop[k] == 2);
  cycle_->setText(Q(S.Cycle));
  for (int k = 0; k < 3; ++k) {
    threadCycle_[k]->setText(Q(S.ThreadCycle[k]));
    threadTimeout_[k]->setText(Q(S.ThreadTimeout[k]));
  }
  vxAddr_->setValue(S.VxNetAddr);
  ipAddr_->setText(Q(S.IpAddr));
  ipMask_->setText(Q(S.IpMask));
  ipPort_->setText(QString::number(S.IpPort));
  ShowPlatformPage();
}

void TProjectParamsForm::Store() {
  auto& S = project_.Settings;
  S.ProjectName = mv::S(projectName_->text());
  // The id comes from the item data, not the combo index.
  S.PlatformId = platform_->currentData().toInt();
  S.Cycle = mv::S(cycle_->text());
  for (int k = 0; k < 4; ++k) S.ComBaud[k] = mv::S(baud_[k]->currentText());
  for (int k = 0; k < 3; ++k) S.ComParity[k] = parity_[k]->currentIndex();
  for (int k = 0; k < 2; ++k) S.ComStop[k] = stop_[k]->isChecked() ? 2 : 1;
  S.ModuleName = mv::S(moduleName_->text());
  S.IpAddr = mv::S(ipAddr_->text());
  S.IpMask = mv::S(ipMask_->text());
  S.IpPort = IntOr(mv::S(ipPort_->text()));
  S.VxNetAddr = vxAddr_->value();
  for (int k = 0; k < 3; ++k) {
    S.ThreadCycle[k] = mv::S(threadCycle_[k]->text());
    S.ThreadTimeout[k] = mv::S(threadTimeout_[k]->text());
  }
  // Set on every OK, even if no field changed.
  project_.Modified = true;
}

}  // namespace mv
