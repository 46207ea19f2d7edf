#pragma once
// A serial port as a person types it: a COM number 1-255, stepped with the
// arrows, or the path of a device.
#include <QAbstractSpinBox>
#include <optional>
#include <string>

namespace mv {

// The port of the text: the number or the device path as the serial layer
// takes it; nothing when the text is neither.
std::optional<std::string> ParsePort(const QString& text);

class PortField : public QAbstractSpinBox {
  Q_OBJECT
 public:
  explicit PortField(QWidget* parent = nullptr);
  void SetText(const QString& text);
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;
};

}  // namespace mv
