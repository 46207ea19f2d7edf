/*
 * Draws a four-digit seven-segment preview and runs the PTBL indicator-text dialog around it.
 * Every edit of the text runs Update. Update passes the text to CheckDisplayText, turns the
 * space-separated hex codes it returns into the four digit codes for SegmentDigits, shows the text
 * the indicator will display, and shows or hides the red notes. Open fills the edit, selects it
 * and forces one Update; Text converts the edit's QString back with S.
 */
#include "PtblTextForm.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"
#include "blocks/DevPtbl.h"
#include "text/Str.h"

namespace mv {

namespace {

// These are the pixel sizes of one digit, the gap after each digit (which holds its point) and the
// border. They make sizeHint 2*8 + 4*30 + 4*12 = 184 wide and 2*8 + 50 = 66 high.
constexpr int kDigitW = 30, kDigitH = 50, kGap = 12, kMargin = 8;

}  // namespace

SegmentDigits::SegmentDigits(QWidget* parent) : QWidget(parent) {
  setObjectName("SegmentDigits");
  // Fixed to its own size hint, so the grid layout never stretches the digits.
  setFixedSize(sizeHint());
}

void SegmentDigits::SetCodes(const std::array<uint8_t, 4>& codes) {
  codes_ = codes;
  // update only schedules a repaint; all drawing happens in paintEvent.
  update();
}

QSize SegmentDigits::sizeHint() const { return {2 * kMargin + 4 * kDigitW + 4 * kGap, 2 * kMargin + kDigitH}; }

void SegmentDigits::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.fillRect(rect(), QColor(20, 20, 20));
  const QColor on(255, 60, 40), off(60, 30, 30);
  const int t = 5;  // segment thickness
  for (int d = 0; d < 4; ++d) {
    // Digit d starts at x = 8 + d*42, that is at 8, 50, 92 and 134. Each vertical segment is half
    // - t - t/2 = 25 - 5 - 2 = 18 pixels tall, which leaves gaps around the middle bar g.
    const int x = kMargin + d * (kDigitW + kGap), y = kMargin, w = kDigitW, h = kDigitH, half = h / 2;
    // a, b, c, d, e, f, g as rectangles of the digit.
    const QRect seg[7] = {
        {x + t, y, w - 2 * t, t},                 // a
        {x + w - t, y + t, t, half - t - t / 2},  // b
        {x + w - t, y + half + t / 2, t, half - t - t / 2},  // c
        {x + t, y + h - t, w - 2 * t, t},         // d
        {x, y + half + t / 2, t, half - t - t / 2},  // e
        {x, y + t, t, half - t - t / 2},          // f
        {x + t, y + half - t / 2, w - 2 * t, t},  // g
    };
    // Bit s of the code lights entry s of seg, so code 0x06 lights only b and c.
    for (int s = 0; s < 7; ++s) g.fillRect(seg[s], (codes_[d] >> s) & 1 ? on : off);
    g.setBrush((codes_[d] & 0x80) ? on : off);
    g.setPen(Qt::NoPen);
    // The point sits in the gap to the right of the digit, 2 pixels past its edge, level with
    // segment d.
    g.drawEllipse(QRect(x + w + 2, y + h - t, t + 1, t + 1));
  }
}

TPtblTextForm::TPtblTextForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Установка текста строки индикатора"));
  setObjectName("TPtblTextForm");
  edit_ = new QLineEdit(this);
  digits_ = new SegmentDigits(this);
  shown_ = new QLabel(this);
  shown_->setObjectName("shown");
  notes_ = new QLabel(this);
  notes_->setObjectName("notes");
  notes_->setWordWrap(true);
  QPalette pal = notes_->palette();
  pal.setColor(QPalette::WindowText, QColor(180, 0, 0));
  notes_->setPalette(pal);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Текст"), this), 0, 0);
  grid->addWidget(edit_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Индикатор"), this), 1, 0, Qt::AlignTop);
  grid->addWidget(digits_, 1, 1, Qt::AlignLeft);
  grid->addWidget(shown_, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addWidget(notes_);
  lay->addWidget(buttons);
  // Update runs from this signal whenever the text changes.
  connect(edit_, &QLineEdit::textChanged, this, &TPtblTextForm::Update);
  notes_->setMinimumWidth(320);
}

void TPtblTextForm::Open(const std::string& text) {
  edit_->setText(Q(text));
  edit_->selectAll();
  // Called explicitly because setText emits textChanged only when the text differs, as when the
  // form is reopened on the same text.
  Update();
}

std::string TPtblTextForm::Text() const { return S(edit_->text()); }

void TPtblTextForm::Update() {
  const DisplayTextCheck c = CheckDisplayText(Text());
  std::array<uint8_t, 4> codes{};
  size_t k = 0;
  for (auto piece : SplitWords(c.codes, ' '))
    if (k < codes.size()) codes[k++] = static_cast<uint8_t>(HexToWord(piece));
  digits_->SetCodes(codes);
  shown_->setText(QStringLiteral("Будет показано: \"") + Q(c.shown) + "\"");
  const std::string notes = DisplayTextNotes(c);
  // Trimmed, with CRLF turned into LF, so the label breaks lines on plain newlines.
  notes_->setText(Q(notes).trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Acts only when the visibility has to flip, so the window is not resized on every keystroke.
  if (notes_->isHidden() != notes.empty()) {
    notes_->setVisible(!notes.empty());
    // The window fits the notes that came or went.
    layout()->activate();
    adjustSize();
  }
}

}  // namespace mv
