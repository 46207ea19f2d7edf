/*
 * Supplies the default prompt callbacks built on Qt's standard dialogs, and keeps one process-wide
 * instance that windows reach through CurrentPrompts. The ask callback turns the requested Buttons
 * set into message-box flags, then turns the pressed button back into an Answer. The input
 * callback reports a cancelled dialog as nullopt. The error and info callbacks use the application
 * name as the caption.
 */
#include "Prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace mv {

Prompts Prompts::Dialogs() {
  Prompts p;
  p.ask = [](QWidget* parent, const QString& caption, const QString& text, Buttons b) {
    QMessageBox::StandardButtons buttons;
    switch (b) {
      case Buttons::Ok: buttons = QMessageBox::Ok; break;
      case Buttons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case Buttons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
      case Buttons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
      case Buttons::YesCancel: buttons = QMessageBox::Yes | QMessageBox::Cancel; break;
    }
    auto r = QMessageBox::question(parent, caption, text, buttons);
    switch (r) {
      case QMessageBox::Ok: return Answer::Ok;
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      // Cancel, and any button code not matched above, is reported as Answer::Cancel.
      default: return Answer::Cancel;
    }
  };
  p.input = [](QWidget* parent, const QString& caption, const QString& prompt,
               const QString& def) -> std::optional<QString> {
    bool ok = false;
    QString s = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, def, &ok);
    // Only a cancel gives nullopt, so an empty accepted text is still a real answer.
    if (!ok) return std::nullopt;
    return s;
  };
  p.error = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationName(), text);
  };
  p.info = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text);
  };
  return p;
}

Prompts& CurrentPrompts() {
  // Built on the first call only. Tests can overwrite the fields through the returned reference,
  // and every later caller then sees them.
  static Prompts p = Prompts::Dialogs();
  return p;
}

}  // namespace mv
