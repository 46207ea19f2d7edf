/*
 * Two modal dialogs over one output of a block. The tag dialog reads the controls into a
 * TagDialogState, lets that state decide which boxes a read/write choice allows, and writes the
 * output through Apply or ApplyToGroup. It closes only when that write succeeds. The value dialog
 * keeps one value text and shows it at once as bool, int, channel, long, double and string. An
 * edit in any control normalises the text and refreshes all the other controls. Prepare must run
 * before the dialog is shown; Edit does both.
 */
#include "TagDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "model/Project.h"
#include "text/Mask.h"
#include "text/Str.h"

namespace mv {

namespace {

// "    5 - NAME": the id right-aligned in five characters.
QString IdEntry(int32_t id, const std::string& name) {
  // arg(id, 5) pads with spaces on the left. Ids longer than five characters are not cut.
  return QStringLiteral("%1 - ").arg(id, 5) + Q(name);
}
// Put first in the archive and message lists with data 0, the id meaning no archive or message.
const QString kNone = QStringLiteral("     Нет");

}  // namespace

// Only builds the controls. Until Prepare sets block_, the handlers do nothing. Установить and
// Уст. всем close the dialog only on a successful write.
TSetTagForm::TSetTagForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Установка тега"));
  setObjectName("TSetTagForm");
  auto* tagBox = new QGroupBox(QStringLiteral("Тег"), this);
  read_ = new QCheckBox(QStringLiteral("Доступен для чтения"), tagBox);
  write_ = new QCheckBox(QStringLiteral("Доступен для записи"), tagBox);
  auto* tl = new QVBoxLayout(tagBox);
  tl->addWidget(read_);
  tl->addWidget(write_);
  connect(read_, &QCheckBox::clicked, this, &TSetTagForm::ClickAccess);
  connect(write_, &QCheckBox::clicked, this, &TSetTagForm::ClickAccess);

  updateBox_ = new QGroupBox(QStringLiteral("Обновление"), this);
  auto* ul = new QVBoxLayout(updateBox_);
  auto* ug = new QButtonGroup(this);
  // Group ids 0..2 here and 0..3 below match the indexes of update_ and save_. These are the
  // numbers held in TagDialogState's update and save.
  const QString updates[] = {QStringLiteral("в периоде"), QStringLiteral("по запросу"), QStringLiteral("irregular")};
  for (int k = 0; k < 3; ++k) {
    update_[k] = new QRadioButton(updates[k], updateBox_);
    ug->addButton(update_[k], k);
    ul->addWidget(update_[k]);
  }
  saveBox_ = new QGroupBox(QStringLiteral("Сохранять как"), this);
  auto* sl = new QVBoxLayout(saveBox_);
  auto* sg = new QButtonGroup(this);
  const QString saves[] = {QStringLiteral("не сохранять"), "Bit", "Byte", "Word"};
  for (int k = 0; k < 4; ++k) {
    save_[k] = new QRadioButton(saves[k], saveBox_);
    sg->addButton(save_[k], k);
    sl->addWidget(save_[k]);
  }
  auto* top = new QHBoxLayout;
  top->addWidget(tagBox);
  top->addWidget(updateBox_);
  top->addWidget(saveBox_);

  lower_ = new QWidget(this);
  auto* lf = new QFormLayout(lower_);
  lf->setContentsMargins(0, 0, 0, 0);
  name_ = new QLineEdit(lower_);
  name_->setMaxLength(20);
  auto* gen = new QPushButton(QStringLiteral("..."), lower_);
  gen->setFixedWidth(32);
  connect(gen, &QPushButton::clicked, this, &TSetTagForm::Generate);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(name_, 1);
  nameRow->addWidget(gen);
  arc_ = new QComboBox(lower_);
  mes_ = new QComboBox(lower_);
  useText_ = new QCheckBox(QStringLiteral("Использовать для сообщения текст вместо названия устройства"), lower_);
  mesText_ = new QLineEdit(lower_);
  mesText_->setMaxLength(255);
  place_ = new QComboBox(lower_);
  place_->setEditable(true);
  place_->lineEdit()->setMaxLength(64);
  lf->addRow(QStringLiteral("Имя тега"), nameRow);
  lf->addRow(QStringLiteral("Архивация значения"), arc_);
  lf->addRow(QStringLiteral("Сообщение"), mes_);
  lf->addRow(useText_);
  lf->addRow(QStringLiteral("Текст сообщения"), mesText_);
  lf->addRow(QStringLiteral("Место"), place_);

  auto* buttons = new QHBoxLayout;
  auto* set = new QPushButton(QStringLiteral("Установить"), this);
  set->setDefault(true);
  auto* all = new QPushButton(QStringLiteral("Уст. всем"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addStretch();
  buttons->addWidget(set);
  buttons->addWidget(all);
  buttons->addWidget(cancel);
  connect(set, &QPushButton::clicked, this, [this] {
    if (SetOne()) accept();
  });
  connect(all, &QPushButton::clicked, this, [this] {
    if (SetAll()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(lower_);
  lay->addLayout(buttons);
}

void TSetTagForm::FillPlaces() {
  // Collects the places already used by tag outputs that have a message, so the editable combo
  // offers them. std::set drops duplicates and sorts them.
  std::set<std::string> places;
  for (const TBaseDevice* d : project_.Blocks())
    if (d)
      for (const auto& c : d->Comps)
        if (c.IsVar && c.IsTag && c.TagMesId > 0 && !c.TagMesPlace().empty()) places.insert(c.TagMesPlace());
  // clear() also empties the edit text of the editable combo, so the typed place is kept and put
  // back.
  QString keep = place_->currentText();
  place_->clear();
  for (const auto& p : places) place_->addItem(Q(p));
  place_->setCurrentText(keep);
}

// Pushes only the access, update, save and name parts of the state. The archive, message, text and
// place controls keep what they show, so a round trip through ClickAccess leaves them alone.
void TSetTagForm::ToControls(const TagDialogState& s) {
  read_->setChecked(s.read);
  write_->setChecked(s.write);
  read_->setEnabled(s.readEnabled);
  write_->setEnabled(s.writeEnabled);
  // Clamping means an out-of-range value still checks a button: update 7 checks the third.
  update_[std::clamp(s.update, 0, 2)]->setChecked(true);
  save_[std::clamp(s.save, 0, 3)]->setChecked(true);
  updateBox_->setEnabled(s.updateEnabled);
  // The update box is hidden as well as disabled. The save box has separate enabled and visible
  // flags.
  updateBox_->setVisible(s.updateEnabled);
  saveBox_->setEnabled(s.saveEnabled);
  saveBox_->setVisible(s.saveVisible);
  lower_->setEnabled(s.lowerEnabled);
  lower_->setVisible(s.lowerEnabled);
  name_->setText(Q(s.name));
}

TagDialogState TSetTagForm::FromControls() const {
  TagDialogState s;
  s.read = read_->isChecked();
  s.write = write_->isChecked();
  // If no button is checked, the field keeps its TagDialogState default.
  for (int k = 0; k < 3; ++k)
    if (update_[k]->isChecked()) s.update = k;
  for (int k = 0; k < 4; ++k)
    if (save_[k]->isChecked()) s.save = k;
  s.name = S(name_->text());
  // The combo data is the id, and 0 for Нет.
  s.arcId = arc_->currentData().toInt();
  s.mesId = mes_->currentData().toInt();
  s.useText = useText_->isChecked();
  s.mesText = S(mesText_->text());
  s.place = S(place_->currentText());
  return s;
}

// Remembers block, output index and group for the handlers. comp must be a valid index, since at()
// throws otherwise. The state from TagDialogState::Open is applied last, after the lists are
// filled.
void TSetTagForm::Prepare(TBaseDevice& block, size_t comp, std::vector<uint16_t> typeGroup) {
  block_ = &block;
  comp_ = comp;
  group_ = std::move(typeGroup);
  const TDevComp& c = block.Comps.at(comp);
  TagDialogState s = TagDialogState::Open(c);
  arc_->clear();
  arc_->addItem(kNone, 0);
  for (const auto& a : project_.Archives.items) arc_->addItem(IdEntry(a.ArcId, a.Name), a.ArcId);
  // An id not in the list makes findData return -1, which selects Нет at index 0.
  arc_->setCurrentIndex(std::max(0, arc_->findData(c.TagArcId)));
  // The message list is sorted.
  std::vector<std::pair<QString, int32_t>> mes;
  for (const auto& m : project_.Messages.items) mes.push_back({IdEntry(m.MesId, m.Name), m.MesId});
  // Pairs compare by text first, and the id is right-aligned in that text. So non-negative ids of
  // up to five digits come out in number order: "    5" before "   12", because a space sorts
  // before a digit.
  std::sort(mes.begin(), mes.end());
  mes_->clear();
  mes_->addItem(kNone, 0);
  for (const auto& [t, id] : mes) mes_->addItem(t, id);
  mes_->setCurrentIndex(std::max(0, mes_->findData(c.TagMesId)));
  useText_->setChecked(c.TagMesUseText);
  mesText_->setText(Q(c.TagMesText()));
  FillPlaces();
  // This is set after FillPlaces, because FillPlaces puts back the combo's previous text.
  place_->setCurrentText(Q(c.TagMesPlace()));
  ToControls(s);
}

bool TSetTagForm::Edit(TBaseDevice& block, size_t comp, std::vector<uint16_t> typeGroup) {
  Prepare(block, comp, std::move(typeGroup));
  // The output is written by SetOne or SetAll before accept, so Accepted means a write happened.
  return exec() == QDialog::Accepted;
}

// Lets TagDialogState work out what the new read/write combination allows for this output. It then
// writes the result back, so the update, save and lower parts follow the check boxes.
void TSetTagForm::ClickAccess() {
  if (!block_) return;
  TagDialogState s = FromControls();
  s.ClickAccess(*block_, comp_);
  ToControls(s);
}

void TSetTagForm::Generate() {
  // Does nothing before Prepare.
  if (block_) name_->setText(Q(block_->MakeOpcTagName(comp_, true)));
}

bool TSetTagForm::SetOne() {
  if (!block_) return false;
  TagDialogState s = FromControls();
  // On failure the name-taken message is shown and the dialog stays open for another try.
  if (!s.Apply(project_, *block_, comp_)) {
    CurrentPrompts().error(this, Q(TagNameTakenMessage()));
    return false;
  }
  return true;
}

bool TSetTagForm::SetAll() {
  if (!block_) return false;
  TagDialogState s = FromControls();
  // Works as SetOne does, but over the group_ passed to Prepare.
  if (!s.ApplyToGroup(project_, *block_, comp_, group_)) {
    CurrentPrompts().error(this, Q(TagNameTakenMessage()));
    return false;
  }
  return true;
}

// --- Initial value ---------------------------------------------------------

TSetValueForm::TSetValueForm(QWidget* parent) : QDialog(parent) {
  // Every tab is a view of the single text_. An edit in one control becomes a value text, which
  // SetText stores and Refresh shows in every other control.
  setWindowTitle(QStringLiteral("Значение тега"));
  setObjectName("TSetValueForm");
  warning_ = new QLabel(QStringLiteral(
                            "Тип тега не установлен! Для поиска ошибки сохрани данный проект, не внося изменений, после "
                            "чего можно установить тип тега и продолжить работу."),
                        this);
  warning_->setWordWrap(true);
  warning_->setStyleSheet("color: #a00;");
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);  // flat tabs

  auto* boolPage = new QWidget;
  auto* bl = new QVBoxLayout(boolPage);
  auto* bg = new QButtonGroup(this);
  off_ = new QRadioButton("off", boolPage);
  on_ = new QRadioButton("on", boolPage);
  bg->addButton(off_);
  bg->addButton(on_);
  bl->addWidget(off_);
  bl->addWidget(on_);
  bl->addStretch();
  // Only clicked is connected, so Refresh checking a radio button does not feed back.
  connect(off_, &QRadioButton::clicked, this, [this] { SetText("off", off_); });
  connect(on_, &QRadioButton::clicked, this, [this] { SetText("on", on_); });

  auto* intPage = new QWidget;
  auto* il = new QFormLayout(intPage);
  intDec_ = new QLineEdit(intPage);
  intHex_ = new QLineEdit(intPage);
  il->addRow("Dec", intDec_);
  il->addRow("Hex", intHex_);
  channelBox_ = new QGroupBox(QStringLiteral("Channel"), intPage);
  auto* cl = new QHBoxLayout(channelBox_);
  module_ = new QSpinBox(channelBox_);
  module_->setRange(0, 255);
  channel_ = new QSpinBox(channelBox_);
  channel_->setRange(0, 127);
  analog_ = new QCheckBox("A", channelBox_);
  cl->addWidget(module_);
  cl->addWidget(new QLabel("-", channelBox_));
  cl->addWidget(channel_);
  cl->addWidget(analog_);
  il->addRow(channelBox_);
  // The typed decimal is reparsed with IntOr and rewritten as a number text, so text_ holds the
  // number and not the raw characters.
  connect(intDec_, &QLineEdit::textEdited, this, [this] { SetText(QString::number(IntOr(S(intDec_->text()))), intDec_); });
  connect(intHex_, &QLineEdit::textEdited, this, [this] {
    bool ok = false;
    // Base 16 into 32 bits, then read as signed: "FFFFFFFF" gives -1, and text that does not parse
    // gives 0.
    uint32_t v = intHex_->text().trimmed().toUInt(&ok, 16);
    SetText(QString::number(ok ? static_cast<int32_t>(v) : 0), intHex_);
  });
  auto channelChanged = [this] {
    // The module goes in the high byte, the channel in the low 7 bits and A in bit 7. Module 1 and
    // channel 44 with A gives 256 + 44 + 128 = 428.
    int v = module_->value() * 256 + channel_->value() + (analog_->isChecked() ? 128 : 0);
    SetText(QString::number(v), channelBox_);
  };
  // These also fire when Refresh sets the spin boxes and the check box. refreshing_ makes SetText
  // drop those calls.
  connect(module_, &QSpinBox::valueChanged, this, channelChanged);
  connect(channel_, &QSpinBox::valueChanged, this, channelChanged);
  connect(analog_, &QCheckBox::toggled, this, channelChanged);

  auto* longPage = new QWidget;
  auto* ll = new QFormLayout(longPage);
  longDec_ = new QLineEdit(longPage);
  longHex_ = new QLineEdit(longPage);
  ll->addRow("Dec", longDec_);
  ll->addRow("Hex", longHex_);
  connect(longDec_, &QLineEdit::textEdited, this,
          [this] { SetText(QString::number(ParseInt64(S(longDec_->text())).value_or(0)), longDec_); });
  connect(longHex_, &QLineEdit::textEdited, this, [this] {
    bool ok = false;
    // The same as the INT hex field, but in 64 bits.
    qulonglong v = longHex_->text().trimmed().toULongLong(&ok, 16);
    SetText(QString::number(ok ? static_cast<qlonglong>(v) : 0), longHex_);
  });

  auto* doublePage = new QWidget;
  auto* dl = new QFormLayout(doublePage);
  double_ = new QLineEdit(doublePage);
  dl->addRow("DOUBLE", double_);
  connect(double_, &QLineEdit::textEdited, this, [this] {
    bool ok = false;
    double v = double_->text().trimmed().toDouble(&ok);
    SetText(QString::number(ok ? v : 0.0, 'g', 15), double_);
  });

  auto* stringPage = new QWidget;
  auto* stl = new QFormLayout(stringPage);
  string_ = new QLineEdit(stringPage);
  string_->setMaxLength(255);
  stl->addRow("STRING", string_);
  connect(string_, &QLineEdit::textEdited, this, [this] { SetText(string_->text(), string_); });

  tabs_->addTab(boolPage, "BOOL");
  tabs_->addTab(intPage, "INT");
  tabs_->addTab(longPage, "LONG");
  tabs_->addTab(doublePage, "DOUBLE");
  tabs_->addTab(stringPage, "STRING");

  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(warning_);
  lay->addWidget(tabs_);
  lay->addWidget(b);
  setMinimumWidth(380);
}

void TSetValueForm::SetText(const QString& t, QObject* from) {
  // Drops changes that Refresh itself causes through control signals, which would otherwise
  // re-enter and overwrite text_ midway.
  if (refreshing_) return;
  text_ = t;
  Refresh(from);
}

// Rewrites every control except from, the one being edited, so its typed text and cursor stay as
// they are. A null from, as Prepare passes, fills them all.
void TSetValueForm::Refresh(QObject* from) {
  refreshing_ = true;
  std::string t = S(text_);
  int32_t iv = IntOr(t);
  int64_t lv = ParseInt64(t).value_or(0);
  // Only the exact text "on" checks on. Anything else, "1" included, checks off.
  if (from != off_ && from != on_) (text_ == "on" ? on_ : off_)->setChecked(true);
  if (from != intDec_) intDec_->setText(QString::number(iv));
  // Shown as the unsigned 32-bit pattern in upper case, so -1 gives FFFFFFFF.
  if (from != intHex_) intHex_->setText(QString::number(static_cast<uint32_t>(iv), 16).toUpper());
  if (from != channelBox_) {
    // lo is the low byte even for negative values. For -1, lo is 255 (channel 127 with A) and the
    // module is clamped to 0. For 300, the module is 1 and the channel 44.
    int lo = ((iv % 256) + 256) % 256;
    module_->setValue(std::clamp(iv / 256, 0, 255));
    channel_->setValue(lo & 127);
    analog_->setChecked(lo & 128);
  }
  if (from != longDec_) longDec_->setText(QString::number(lv));
  if (from != longHex_) longHex_->setText(QString::number(static_cast<qulonglong>(lv), 16).toUpper());
  if (from != double_) {
    char* end = nullptr;
    double dv = std::strtod(t.c_str(), &end);
    // strtod consumed nothing, so 0 is shown. A leading number followed by other text is read and
    // the rest ignored.
    if (end == t.c_str()) dv = 0;
    double_->setText(QString::number(dv, 'g', 15));
  }
  if (from != string_) string_->setText(text_);
  refreshing_ = false;
}

void TSetValueForm::Prepare(const TDevComp& comp) {
  text_ = Q(comp.Value);
  // Types outside kBool..kString show the warning and open the INT tab. The tab index is Type
  // minus one, and Store adds the one back.
  bool known = comp.Type >= kBool && comp.Type <= kString;
  warning_->setVisible(!known);
  tabs_->setCurrentIndex(known ? comp.Type - 1 : 1);
  // The channel editor appears only for outputs named like Chnl* or Channel*.
  channelBox_->setVisible(MatchMaskList(comp.Name, "Chnl*;Channel*"));
  Refresh(nullptr);
}

void TSetValueForm::Store(TDevComp& comp) const {
  // At most 255 chars of the std::string are kept. The type follows the tab open at Ок: the DOUBLE
  // tab, index 3, stores 4 even if the text is unchanged.
  comp.Value = S(text_).substr(0, 255);
  comp.Type = tabs_->currentIndex() + 1;
}

bool TSetValueForm::Edit(TDevComp& comp) {
  Prepare(comp);
  // Nothing is written to comp when the dialog is cancelled.
  if (exec() != QDialog::Accepted) return false;
  Store(comp);
  return true;
}

}  // namespace mv
