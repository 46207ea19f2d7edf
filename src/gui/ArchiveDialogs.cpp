/*
 * Edits the project's value archives and messages through two list dialogs and two property
 * dialogs. Each list row stores its item's index in the project vector, so sorting the rows never
 * breaks the link to the item. The list buttons open the property dialog for index -1 (a new item)
 * or for the selected row's index. The property dialog's Store writes straight into the project's
 * vectors and appends a row only after its checks pass. After an accepted dialog, the list sets
 * the project's Modified flag and rebuilds itself with Fill.
 */
#include "ArchiveDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "model/Messages.h"
#include "model/TagArchives.h"
#include "model/Project.h"
#include "text/Str.h"

namespace mv {

namespace {

// Role holding each row's index into the project vector, because the shown order (by name or by
// number) differs from the vector order.
constexpr int kIndexRole = Qt::UserRole;

// Colours are kept as 0x00BBGGRR integers with red in the low byte: 0x00336699 gives red 0x99,
// green 0x66 and blue 0x33, and ToBgr packs these back into the same value.
QColor FromBgr(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
int ToBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The list with "Добавить", "Изменить" (also a double click), "Удалить" and a closing button.
void ListWithEditButtons(QDialog* d, QTreeWidget* list, const QString& closeCaption, std::function<void()> add,
                         std::function<void()> change, std::function<void()> remove) {
  // Lays out the list above a row of three edit buttons, a stretch and the closing button; the
  // closing button only accepts, because every edit is already in the project by then.
  auto* b = new QHBoxLayout;
  const std::pair<QString, std::function<void()>> buttons[] = {
      {QStringLiteral("Добавить"), add}, {QStringLiteral("Изменить"), change}, {QStringLiteral("Удалить"), remove}};
  for (const auto& [caption, f] : buttons) {
    auto* button = new QPushButton(caption, d);
    QObject::connect(button, &QPushButton::clicked, d, f);
    b->addWidget(button);
  }
  // A double click works like the Изменить button and edits the current item.
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, d, change);
  b->addStretch();
  auto* close = new QPushButton(closeCaption, d);
  QObject::connect(close, &QPushButton::clicked, d, &QDialog::accept);
  b->addWidget(close);
  auto* lay = new QVBoxLayout(d);
  lay->addWidget(list, 1);
  lay->addLayout(b);
}

}  // namespace

TTagLogPropForm::TTagLogPropForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Параметры архива значений"));
  name_ = new QLineEdit(this);
  // The limits of 32 and 255 characters match the truncation that Store applies.
  name_->setMaxLength(32);
  descr_ = new QLineEdit(this);
  descr_->setMaxLength(255);
  period_ = new QLineEdit(this);
  size_ = new QLineEdit(this);
  id_ = new QLineEdit(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Название"), name_);
  form->addRow(QStringLiteral("Описание"), descr_);
  form->addRow(QStringLiteral("Период архивации, мс"), period_);
  form->addRow(QStringLiteral("Размер, кол-во записей"), size_);
  form->addRow("ID", id_);
  auto* b = OkCancelButtons(this);
  // Ok closes the dialog only when Store succeeds; on a taken name the error is shown and the
  // input stays for correction.
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    if (Store()) accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(b);
}

void TTagLogPropForm::Load(int index) {
  index_ = index;
  // A new archive starts with period 2000 ms, size 100 and the next free ID; nothing enters the
  // project until Store.
  if (index < 0) {
    name_->clear();
    descr_->clear();
    period_->setText("2000");
    size_->setText("100");
    id_->setText(QString::number(project_.Archives.NextFreeArcId()));
    return;
  }
  const TTagArchive& a = project_.Archives.items[static_cast<size_t>(index)];
  name_->setText(Q(a.Name));
  descr_->setText(Q(a.Description));
  period_->setText(QString::number(a.Period));
  size_->setText(QString::number(a.Size));
  id_->setText(QString::number(a.ArcId));
}

bool TTagLogPropForm::Store() {
  // The trimmed name is written back to the field, so the duplicate check and the stored name use
  // the same text.
  name_->setText(name_->text().trimmed());
  std::string name = S(name_->text());
  auto& items = project_.Archives.items;
  // The name must differ from those of the other archives; the row being edited (index_) is
  // skipped, so keeping its own name passes.
  for (size_t i = 0; i < items.size(); ++i)
    if (static_cast<int>(i) != index_ && items[i].Name == name) {
      CurrentPrompts().error(this, QStringLiteral("Архив с таким названием уже существует!"));
      return false;
    }
  // An ID below 1, or one used by another archive, is not refused but replaced by NextFreeArcId.
  // For example, typing 5 while another archive has ArcId 5 stores the next free ID.
  int32_t wanted = static_cast<int32_t>(LeadingInt(S(id_->text())));
  bool idTaken = wanted < 1;
  for (size_t i = 0; i < items.size(); ++i)
    if (static_cast<int>(i) != index_ && items[i].ArcId == wanted) idTaken = true;
  int32_t id = idTaken ? project_.Archives.NextFreeArcId() : wanted;
  // The new row is appended only after the checks, and index_ moves to it, so a second Store on
  // the same dialog edits that row instead of appending again.
  if (index_ < 0) {
    items.emplace_back();
    index_ = static_cast<int>(items.size()) - 1;
  }
  TTagArchive& a = items[static_cast<size_t>(index_)];
  a.Name = name.substr(0, 32);
  a.Description = S(descr_->text()).substr(0, 255);
  // Period and size take the leading integer of their text, with no range check.
  a.Period = static_cast<int32_t>(LeadingInt(S(period_->text())));
  a.Size = static_cast<int32_t>(LeadingInt(S(size_->text())));
  a.ArcId = id;
  return true;
}

TTagLoggingForm::TTagLoggingForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Настройка циклических архивов значений"));
  list_ = MakeList(this, {QStringLiteral("Имя архива"), QStringLiteral("Период"), QStringLiteral("Размер"),
                          QStringLiteral("Описание"), "ID"});
  // Rows are sorted by name, so row order and vector order differ; kIndexRole ties each row back
  // to its vector item.
  list_->setSortingEnabled(true);
  list_->sortByColumn(0, Qt::AscendingOrder);
  ListWithEditButtons(this, list_, QStringLiteral("Закрыть"), [this] { Add(); }, [this] { Change(); },
                      [this] { Remove(); });
  resize(560, 320);
  Fill();
}

void TTagLoggingForm::Fill() {
  // Rebuilt from scratch after each change, because the vector indices shift when an archive is
  // removed.
  list_->clear();
  const auto& items = project_.Archives.items;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& a = items[i];
    auto* it = new QTreeWidgetItem(list_, {Q(a.Name), QString::number(a.Period), QString::number(a.Size),
                                           Q(a.Description), QString::number(a.ArcId)});
    it->setData(0, kIndexRole, static_cast<int>(i));
  }
  FitColumns(list_);
}

void TTagLoggingForm::Add() {
  // A fresh property dialog is made for each add or change, unlike the message list, which reuses
  // one dialog.
  TTagLogPropForm f(project_, this);
  f.Load(-1);
  if (f.exec() != QDialog::Accepted) return;
  project_.Modified = true;
  Fill();
}

void TTagLoggingForm::Change() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it) return;
  TTagLogPropForm f(project_, this);
  f.Load(it->data(0, kIndexRole).toInt());
  if (f.exec() != QDialog::Accepted) return;
  project_.Modified = true;
  Fill();
}

void TTagLoggingForm::Remove() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it) return;
  // There is no confirmation; the archive goes by its stored vector index, not its row position,
  // and the list is rebuilt.
  project_.Archives.Remove(project_, static_cast<size_t>(it->data(0, kIndexRole).toInt()));
  Fill();
}

TMesLogPropForm::TMesLogPropForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Свойства сообщения"));
  number_ = new QSpinBox(this);
  // Numbers range from 1 to 32767; Store checks that the number is unique.
  number_->setRange(1, 32767);
  const QString flagNames[] = {QStringLiteral("Аварийное"), QStringLiteral("Без визуализации"),
                               QStringLiteral("Без подтверждения"), QStringLiteral("Без \"ушло\""),
                               QStringLiteral("Без архивирования \"Пришло\""),
                               QStringLiteral("Без архивирования \"Ушло\"")};
  auto* flags = new QGridLayout;
  // Six flag boxes sit in a two-column grid: box k is at row k/2, column k%2, and stands for bit k
  // of the message's Alarm mask.
  for (int k = 0; k < 6; ++k) {
    flags_[static_cast<size_t>(k)] = new QCheckBox(flagNames[k], this);
    flags->addWidget(flags_[static_cast<size_t>(k)], k / 2, k % 2);
  }
  cond_ = new QComboBox(this);
  // The combo index is the event type itself, so item k is EventTypeName(k); Load and Store rely
  // on this.
  for (int k = 0; k < kEventTypeCount; ++k) cond_->addItem(Q(EventTypeName(k)));
  value_ = new QLineEdit(this);
  text_ = new QLineEdit(this);
  text_->setMaxLength(64);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Номер"), number_);
  auto* condRow = new QHBoxLayout;
  condRow->addWidget(cond_, 1);
  condRow->addWidget(value_);
  form->addRow(QStringLiteral("Условие наступления события:"), condRow);
  form->addRow(QStringLiteral("Текст сообщения:"), text_);
  auto* colours = new QGridLayout;
  const QString rows[] = {QStringLiteral("Цвет \"Пришло\""), QStringLiteral("Цвет \"Ушло\""),
                          QStringLiteral("Цвет \"Подтверждено\"")};
  for (int k = 0; k < 3; ++k) {
    colours->addWidget(new QLabel(rows[k], this), k, 0);
    samples_[static_cast<size_t>(k)] = new QLabel(QStringLiteral("Текст"), this);
    samples_[static_cast<size_t>(k)]->setAutoFillBackground(true);
    samples_[static_cast<size_t>(k)]->setMinimumWidth(80);
    samples_[static_cast<size_t>(k)]->setAlignment(Qt::AlignCenter);
    colours->addWidget(samples_[static_cast<size_t>(k)], k, 1);
    auto* bg = new QPushButton(QStringLiteral("Фон"), this);
    auto* fg = new QPushButton(QStringLiteral("Шрифт"), this);
    colours->addWidget(bg, k, 2);
    colours->addWidget(fg, k, 3);
    // Each row has a background button and a text button, and slot k*2+which picks the colour: row
    // 1's Шрифт button edits slot 3, the departure text colour. A cancelled colour dialog returns
    // an invalid colour and changes nothing.
    for (int which = 0; which < 2; ++which) {
      connect(which == 0 ? bg : fg, &QPushButton::clicked, this, [this, k, which] {
        size_t idx = static_cast<size_t>(k * 2 + which);
        QColor c = QColorDialog::getColor(FromBgr(colours_[idx]), this);
        if (c.isValid()) SetColour(k * 2 + which, ToBgr(c));
      });
    }
  }
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    if (Store()) accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(flags);
  lay->addLayout(colours);
  lay->addWidget(b);
  // Paints the samples from the default colours (white background, black text) before any Load.
  ShowColours();
}

void TMesLogPropForm::ShowColours() {
  // Even slots are backgrounds and odd slots are text colours, with one sample label per pair.
  for (size_t k = 0; k < 3; ++k) {
    QPalette p = samples_[k]->palette();
    p.setColor(QPalette::Window, FromBgr(colours_[k * 2]));
    p.setColor(QPalette::WindowText, FromBgr(colours_[k * 2 + 1]));
    samples_[k]->setPalette(p);
  }
}

void TMesLogPropForm::Load(int index) {
  index_ = index;
  if (index < 0) {
    // A new message gets the highest number + 1; the other fields keep what was shown last.
    int32_t highest = 0;
    // With no messages the highest number stays 0, so the first message gets number 1.
    for (const auto& m : project_.Messages.items) highest = std::max(highest, m.MesId);
    number_->setValue(highest + 1);
    return;
  }
  const TMessage& m = project_.Messages.items[static_cast<size_t>(index)];
  number_->setValue(m.MesId);
  // Bit k of Alarm checks box k.
  for (int k = 0; k < 6; ++k) flags_[static_cast<size_t>(k)]->setChecked(m.Alarm & (1 << k));
  // An event type outside the combo's range is shown as the first type.
  cond_->setCurrentIndex(m.EventType >= 0 && m.EventType < kEventTypeCount ? m.EventType : 0);
  value_->setText(QString::number(m.EventVal));
  text_->setText(Q(m.Name));
  // The order matches the sample rows (arrival, departure, acknowledged), with the background
  // before the text colour.
  colours_ = {m.ClbInp, m.ClfInp, m.ClbOut, m.ClfOut, m.ClbAck, m.ClfAck};
  ShowColours();
}

bool TMesLogPropForm::Store() {
  int32_t id = number_->value();
  auto& items = project_.Messages.items;
  // The number must not belong to another message; the message being edited is skipped.
  for (size_t i = 0; i < items.size(); ++i)
    if (static_cast<int>(i) != index_ && items[i].MesId == id) {
      CurrentPrompts().error(this, QStringLiteral("Сообщение с таким номером уже существует!"));
      return false;
    }
  if (index_ < 0) {
    items.emplace_back();
    index_ = static_cast<int>(items.size()) - 1;
  }
  TMessage& m = items[static_cast<size_t>(index_)];
  m.MesId = id;
  m.Name = S(text_->text().trimmed()).substr(0, 64);
  // Alarm is rebuilt from the six boxes, so any bit above bit 5 is cleared.
  m.Alarm = 0;
  for (int k = 0; k < 6; ++k)
    if (flags_[static_cast<size_t>(k)]->isChecked()) m.Alarm |= 1 << k;
  m.EventType = cond_->currentIndex();
  m.EventVal = static_cast<int32_t>(LeadingInt(S(value_->text())));
  m.ClbInp = colours_[0];
  m.ClfInp = colours_[1];
  m.ClbOut = colours_[2];
  m.ClfOut = colours_[3];
  m.ClbAck = colours_[4];
  m.ClfAck = colours_[5];
  return true;
}

// The property dialog is passed in and reused, so fields left from the previous edit carry over
// into the next new message.
TMesLoggingForm::TMesLoggingForm(TProject& project, TMesLogPropForm& prop, QWidget* parent)
    : QDialog(parent), project_(project), prop_(prop) {
  setWindowTitle(QStringLiteral("Настройка системы сообщений"));
  list_ = MakeList(this, {"N", QStringLiteral("Авр"), QStringLiteral("Сообщение"), QStringLiteral("Цвет \"пришло\""),
                          QStringLiteral("Цвет \"ушло\""), QStringLiteral("Цвет \"подтв\"")});
  list_->header()->resizeSection(2, 220);
  ListWithEditButtons(this, list_, QStringLiteral("Выход"), [this] { Add(); }, [this] { Change(); },
                      [this] { Remove(); });
  resize(640, 340);
  Fill();
}

void TMesLoggingForm::Fill(int select) {
  list_->clear();
  // Sorts indices rather than items so each row can keep its vector index; stable_sort keeps equal
  // numbers in vector order.
  std::vector<size_t> order(project_.Messages.items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto& items = project_.Messages.items;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].MesId < items[b].MesId; });
  for (size_t row = 0; row < order.size(); ++row) {
    const TMessage& m = items[order[row]];
    // The three colour columns show placeholder text painted in each pair's background and text
    // colour.
    auto* it = new QTreeWidgetItem(list_, {QString::number(m.MesId), QString::number(m.Alarm), Q(m.Name), "Text", "Text", "Text"});
    it->setData(0, kIndexRole, static_cast<int>(order[row]));
    const int bg[] = {m.ClbInp, m.ClbOut, m.ClbAck}, fg[] = {m.ClfInp, m.ClfOut, m.ClfAck};
    for (int k = 0; k < 3; ++k) {
      it->setBackground(3 + k, FromBgr(bg[k]));
      it->setForeground(3 + k, FromBgr(fg[k]));
    }
  }
  FitColumns(list_);
  // select is a row position clamped to the last row. Removing the last of 5 rows calls Fill(4);
  // with 4 rows left, min(4, 3) selects row 3.
  if (select >= 0 && list_->topLevelItemCount() > 0)
    list_->setCurrentItem(list_->topLevelItem(std::min(select, list_->topLevelItemCount() - 1)));
}

void TMesLoggingForm::Add() {
  prop_.Load(-1);
  if (prop_.exec() != QDialog::Accepted) return;
  project_.Modified = true;
  Fill();
}

void TMesLoggingForm::Change() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it) return;
  prop_.Load(it->data(0, kIndexRole).toInt());
  if (prop_.exec() != QDialog::Accepted) return;
  project_.Modified = true;
  Fill();
}

void TMesLoggingForm::Remove() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it) return;
  // The position is read before the removal, because Fill destroys the item.
  int row = list_->indexOfTopLevelItem(it);
  project_.Messages.Remove(project_, static_cast<size_t>(it->data(0, kIndexRole).toInt()));
  // The row at the same position, or the new last row.
  Fill(row);
}

}  // namespace mv
