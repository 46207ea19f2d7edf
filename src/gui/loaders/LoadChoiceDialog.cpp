/*
 * A modal tool window with three buttons; each button closes it with its LoadChoice as the
 * dialog's result. Ask builds the dialog, turns the load on the fly on or off, runs it and reads
 * that result back.
 */
#include "LoadChoiceDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mv {

TLoaderADlg1Form::TLoaderADlg1Form(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Загрузка программы в контроллер"));
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(QStringLiteral("Выберите действие:"), this));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  top->addLayout(grid);

  stopLoad_ = new QPushButton(QStringLiteral("Загрузка с остановом"), this);
  hotLoad_ = new QPushButton(QStringLiteral("Загрузка \"на ходу\""), this);
  cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  const char* explanations[] = {
      "Работа ПЛК будет остановлена, после чего будет выполнена загрузка файлов\nи старт ПЛК",
      "Загрузка файлов будет выполнена без остановки ПЛК, после чего загруженные \nизменения вступят в силу",
      "Отменить загрузку немедленно"};
  QPushButton* buttons[] = {stopLoad_, hotLoad_, cancel_};
  // Each row pairs a button with its explanation; the buttons share a minimum width so they line
  // up.
  for (int i = 0; i < 3; ++i) {
    buttons[i]->setMinimumWidth(170);
    grid->addWidget(buttons[i], i, 0, Qt::AlignTop);
    grid->addWidget(new QLabel(QString::fromUtf8(explanations[i]), this), i, 1, Qt::AlignTop);
  }
  stopLoad_->setDefault(true);
  stopLoad_->setFocus();
  // The result code is the LoadChoice value; Escape or closing the window gives QDialog::Rejected,
  // which is 0.
  connect(stopLoad_, &QPushButton::clicked, this, [this] { done(static_cast<int>(LoadChoice::Stop)); });
  connect(hotLoad_, &QPushButton::clicked, this, [this] { done(static_cast<int>(LoadChoice::Hot)); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(static_cast<int>(LoadChoice::Cancel)); });
  // Fixed to the size the finished layout asks for.
  setFixedSize(sizeHint());
}

void TLoaderADlg1Form::SetHotAllowed(bool allowed) { hotLoad_->setEnabled(allowed); }

LoadChoice TLoaderADlg1Form::Ask(QWidget* parent, bool hotAllowed) {
  TLoaderADlg1Form d(parent);
  d.SetHotAllowed(hotAllowed);
  // Blocks in its own event loop until a button or Escape ends it.
  d.exec();
  return d.Choice();
}

}  // namespace mv
