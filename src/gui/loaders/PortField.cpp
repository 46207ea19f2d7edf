/*
 * Reads a serial port given as a COM number or as a device path, and lets the spin-box arrows step
 * the number between 1 and 255.
 */
#include "PortField.h"

#include <QFile>
#include <algorithm>
#include <QLineEdit>

namespace mv {
namespace {

std::optional<int> Number(const QString& text) {
  const QString t = text.trimmed();
  // For example, " 07 " gives 7, while "0", "256" and "1000" give nothing.
  if (t.isEmpty() || t.size() > 3) return std::nullopt;
  for (QChar c : t)
    if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  int n = t.toInt();
  if (n < 1 || n > 255) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::string> ParsePort(const QString& text) {
  // A number comes back as its plain decimal text, so "007" becomes "7".
  if (auto n = Number(text)) return std::to_string(*n);
  const QString t = text.trimmed();
  // Otherwise, text starting with '/' and longer than '/' alone is a device path, passed on in the
  // local file name encoding.
  if (t.startsWith('/') && t.size() > 1) return QFile::encodeName(t).toStdString();
  return std::nullopt;
}

PortField::PortField(QWidget* parent) : QAbstractSpinBox(parent) {
  setToolTip(QStringLiteral("Номер COM-порта (1-255) или путь к устройству"));
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void PortField::SetText(const QString& text) { lineEdit()->setText(text); }

void PortField::stepBy(int steps) {
  auto n = Number(text());
  if (!n) return;
  // Clamped, so 255 stepped up stays 255.
  lineEdit()->setText(QString::number(std::clamp(*n + steps, 1, 255)));
}

QAbstractSpinBox::StepEnabled PortField::stepEnabled() const {
  auto n = Number(text());
  // The arrows are off for a path or any other text that is not a port number.
  if (!n) return StepNone;
  StepEnabled e = StepNone;
  if (*n < 255) e |= StepUpEnabled;
  if (*n > 1) e |= StepDownEnabled;
  return e;
}

}  // namespace mv
