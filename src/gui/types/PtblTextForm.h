#pragma once
// "Установка текста строки индикатора" of PTBL: the text of a text input,
// with the four digits the indicator will show drawn from their segment
// codes, and what of the text the indicator cannot show (characters the
// segment table lacks, digits after the fourth) said while it is typed.
#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;

namespace mv {

// Four seven-segment digits drawn from their codes: bit 0 segment a ...
// bit 6 segment g, bit 7 the digit's point.
class SegmentDigits : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentDigits(QWidget* parent = nullptr);
  void SetCodes(const std::array<uint8_t, 4>& codes);
  const std::array<uint8_t, 4>& Codes() const { return codes_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::array<uint8_t, 4> codes_{};
};

class TPtblTextForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPtblTextForm(QWidget* parent = nullptr);
  // Opens on a text (Windows-1251).
  void Open(const std::string& text);
  std::string Text() const;
  QLineEdit* Edit() const { return edit_; }
  SegmentDigits* Digits() const { return digits_; }
  QLabel* Shown() const { return shown_; }
  QLabel* Notes() const { return notes_; }

 private:
  void Update();
  QLineEdit* edit_;
  SegmentDigits* digits_;
  QLabel* shown_;
  QLabel* notes_;
};

}  // namespace mv
