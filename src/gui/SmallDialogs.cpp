/*
 * Three small dialogs over the project and settings. The project list shows what ListProjects
 * finds in a folder and preselects the entry stored as Main/LastFile; Fill must be called after
 * construction. On open it writes the chosen name back to LastFile and keeps the full path for the
 * caller. The COM thread dialog returns one of four thread numbers. The extra threads dialog lists
 * the blocks with a nonzero ComThread and can reset one of them to 0.
 */
#include "SmallDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"
#include "Settings.h"
#include "model/Project.h"
#include "project/Workspace.h"
#include "platform/Fs.h"
#include "text/Str.h"

namespace mv {

TProjectListForm::TProjectListForm(std::string folder, MvSettings& settings, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), settings_(settings) {
  setWindowTitle(QStringLiteral("Открытие проекта"));
  list_ = MakeList(this, {QStringLiteral("Имя файла"), QStringLiteral("Идент.имя"), QStringLiteral("Название")});
  list_->setSortingEnabled(true);
  list_->header()->resizeSection(0, 160);
  list_->header()->resizeSection(1, 120);
  busy_ = new QLabel(QStringLiteral("Загрузка списка проектов..."), this);
  busy_->setAlignment(Qt::AlignCenter);
  busy_->hide();
  auto* buttons = new QDialogButtonBox(this);
  open_ = buttons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole);
  open_->setDefault(true);
  // "Выбрать из файла" is hidden and does nothing: it is left out.
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  connect(open_, &QPushButton::clicked, this, &TProjectListForm::OpenSelected);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &TProjectListForm::OpenSelected);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(busy_);
  lay->addWidget(list_, 1);
  lay->addWidget(buttons);
  resize(600, 400);
}

// Открыть stays disabled while the list is rebuilt. processEvents lets the busy label paint before
// ListProjects runs.
void TProjectListForm::Fill() {
  busy_->show();
  open_->setEnabled(false);
  list_->clear();
  QApplication::processEvents();
  QString last = Q(settings_.Str("Main", "LastFile"));
  QTreeWidgetItem* pre = nullptr;
  for (const auto& e : ListProjects(folder_)) {
    auto* it = new QTreeWidgetItem(list_, {Q(e.file), Q(e.moduleName), Q(e.projectName)});
    // LastFile holds the name with ".ziv", as OpenSelected writes it, so "Alpha" matches
    // "ALPHA.ZIV" whatever the case.
    if (!last.isEmpty() && QString::compare(Q(e.file) + ".ziv", last, Qt::CaseInsensitive) == 0) pre = it;
  }
  // The item kept in pre survives the sort, so it is selected and scrolled to at its sorted place.
  list_->sortItems(0, Qt::AscendingOrder);
  if (pre) {
    list_->setCurrentItem(pre);
    list_->scrollToItem(pre);
  }
  busy_->hide();
  open_->setEnabled(true);
}

void TProjectListForm::OpenSelected() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it) return;
  // Column 0 holds the file name without extension. The extension is added both to the stored
  // LastFile and to the returned path.
  std::string name = S(it->text(0));
  settings_.SetStr("Main", "LastFile", name + ".ziv");
  chosen_ = PathJoin(folder_, name + ".ziv");
  accept();
}

TComThreadForm::TComThreadForm(int current, QWidget* parent) : QDialog(parent), thread_(current) {
  setWindowTitle(QStringLiteral("Установка рабочего потока"));
  setMinimumWidth(240);
  auto* lay = new QVBoxLayout(this);
  const QString names[] = {QStringLiteral("Основной поток"), QStringLiteral("Поток 1"), QStringLiteral("Поток 2"),
                           QStringLiteral("Поток 3")};
  // Button t stands for thread t, 0 being the main one. A click sets it and closes with Accepted
  // at once, so Thread() keeps the passed value only after Закрыть.
  for (int t = 0; t < 4; ++t) {
    auto* b = new QPushButton(names[t], this);
    b->setCheckable(true);
    b->setChecked(t == current);
    connect(b, &QPushButton::clicked, this, [this, t] {
      thread_ = t;
      accept();
    });
    lay->addWidget(b);
  }
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  lay->addWidget(close);
}

TExtraThreadsForm::TExtraThreadsForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Дополнительные потоки"));
  list_ = MakeList(this, {QStringLiteral("№ потока"), QStringLiteral("Адрес"), QStringLiteral("Порядок"),
                          QStringLiteral("Тип"), QStringLiteral("Название блока")});
  auto* remove = new QPushButton(QStringLiteral("Убрать из потока"), this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  connect(remove, &QPushButton::clicked, this, &TExtraThreadsForm::RemoveSelected);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(remove);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(list_, 1);
  lay->addLayout(buttons);
  resize(560, 360);
  Fill();
}

void TExtraThreadsForm::Fill() {
  list_->clear();
  for (const TBaseDevice* d : project_.Blocks()) {
    // Null entries are skipped, and so are blocks with ComThread 0, which run in the main thread.
    if (!d || !d->ComThread) continue;
    auto* it = new QTreeWidgetItem(list_, {QString::number(d->ComThread), Q(Hex4(d->Addr)), Q(Hex4(d->Order)),
                                           Q(d->DevType), Q(d->Name)});
    // The address is kept in the row so RemoveSelected finds the block by address rather than by
    // row position.
    it->setData(0, Qt::UserRole, d->Addr);
  }
  FitColumns(list_);
}

void TExtraThreadsForm::RemoveSelected() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it) return;
  // Puts the block back into thread 0, deletes the row from the list and marks the project
  // changed.
  if (TBaseDevice* d = project_.Edit(it->data(0, Qt::UserRole).toUInt())) d->ComThread = 0;
  delete it;
  project_.Modified = true;
}

}  // namespace mv
