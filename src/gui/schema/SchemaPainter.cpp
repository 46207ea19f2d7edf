/*
 * Draws a schema with a QPainter in layers: lines, comments, bricks, brick marks, then optional
 * live output values, so each layer covers the one before. SchemaPainter keeps the project, the
 * schema and fonts sized from the device's logical DPI. Paint takes options that turn on the
 * editing highlights, give a clip rectangle used to skip items outside it, give the scale below
 * which texts are left out, and supply a callback for live values. DrawnExtent measures the area
 * all of these cover, and ColorOf and BgrOf convert the schema's packed colours.
 */
#include "SchemaPainter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>

#include "QtText.h"
#include "model/Project.h"
#include "schema/Geometry.h"
#include "schema/TextMetrics.h"
#include "text/Str.h"

namespace mv {

namespace {

// The schema's colours (0x00BBGGRR).
constexpr int32_t kSelectedBody = 16636089;
constexpr int32_t kHighlightedBody = 10878893;
constexpr int32_t kTitle = 13421772;
constexpr int32_t kInputMark = 8978428;
constexpr int32_t kOutputMark = 13827776;
constexpr int32_t kBand = 13342308;

// Texts are read at 7 points and more; below this scale they are left out.
constexpr double kTextScale = 0.45;

QRectF RectOf(const TslRect& r) { return QRectF(r.Left, r.Top, r.Width, r.Height); }

// An empty clip draws every item.
bool Visible(const SchemaPaintOptions& o, const QRectF& r) { return o.clip.isEmpty() || o.clip.intersects(r); }

// A line's extent (its route is orthogonal, so its points bound it).
QRectF Extent(const TslLine& l) {
  if (l.Points.empty()) return {};
  int32_t x0 = l.Points[0].x, x1 = x0, y0 = l.Points[0].y, y1 = y0;
  for (const auto& p : l.Points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // The 3-pixel margin takes in the end squares and the 3-pixel pen of a selected line. Points
  // (10,20) and (50,20) give the rectangle (7, 17, 46, 6).
  return QRectF(x0 - 3, y0 - 3, x1 - x0 + 6, y1 - y0 + 6);
}

QPolygon Polyline(const TslLine& l) {
  QPolygon poly(static_cast<int>(l.Points.size()));
  for (size_t i = 0; i < l.Points.size(); ++i) poly.setPoint(static_cast<int>(i), l.Points[i].x, l.Points[i].y);
  return poly;
}

void Square(QPainter& g, QPoint at, int half, const QColor& fill) {
  // The square is 2·half+1 pixels wide and centred on the point, so half 2 gives a 5 × 5 square
  // from at−2.
  g.fillRect(QRect(at.x() - half, at.y() - half, 2 * half + 1, 2 * half + 1), fill);
}

bool Touches(const TslSchema& s, const TslLine& l) {
  // A negative or out-of-range brick index at either end counts as not selected.
  auto selected = [&](int32_t b) { return b >= 0 && static_cast<size_t>(b) < s.Bricks.size() && s.Bricks[static_cast<size_t>(b)].Selected; };
  return selected(l.OutBrick) || selected(l.InBrick);
}

}  // namespace

// Every mark is counted here, shown or not, as are overflowing names, comments and hand-laid
// lines. The result gets a 16-pixel margin.
QRectF DrawnExtent(const TProject& p, const TslSchema& s) {
  QRectF r;
  const TextMetrics& font = SchemaFont();
  auto add = [&](const TslRect& t) { r = r.united(RectOf(t)); };
  for (const auto& b : s.Bricks) {
    add(BrickRect(b));
    // A name wider than its brick runs over both edges (8 points against
    // the 7 of the width table).
    if (const TBaseDevice* d = p.Dev(b.Addr)) {
      // For example, a name 70 wide in the table is 80 at 8 points, plus 4 gives 84. With 60
      // between the pin zones, it runs over by (84 − 60) / 2 = 12 on each side.
      const int32_t over = (font.Width(d->Name) * 8 / 7 + 4 - (b.Width - 2 * kPinZone)) / 2;
      if (over > 0) add({b.Left - over, b.Top + b.Height - kFooterHeight, b.Width + 2 * over, kFooterHeight});
    }
    for (const auto& m : b.InputMarks) add(InputMarkRect(b, m, font));
    for (const auto& m : b.OutputMarks) add(OutputMarkRect(b, m, font));
  }
  for (const auto& c : s.Comments) add({c.Left, c.Top, c.Width, c.Height});
  // A line laid by hand may run outside every brick.
  for (const auto& l : s.Lines)
    if (!l.Points.empty()) r = r.united(Extent(l));
  // A schema with nothing drawn falls back to its own width and height.
  if (r.isEmpty()) return QRectF(0, 0, s.Width, s.Height);
  return r.adjusted(-16, -16, 16, 16);
}

// The low byte is red, so 0x0000FF converts to pure red. BgrOf packs the colour back and drops the
// alpha.
QColor ColorOf(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
int32_t BgrOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// A null device, or one that reports no DPI, is taken as 96 dpi.
SchemaPainter::SchemaPainter(const TProject& p, const TslSchema& s, QPaintDevice* device)
    : p_(p), s_(s), dpi_(device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96) {
  // Sizes in points of a 96 dpi canvas: 7 for pins and marks (the width
  // table's size), 8 for the name, 10 bold for the title.
  pin_ = Font(kSchemaFontPixels);
  mark_ = pin_;
  footer_ = Font(8 * 96.0 / 72);
  title_ = Font(10 * 96.0 / 72, true);
  value_ = Font(kSchemaFontPixels, false, "DejaVu Sans Mono");
  value_.setStyleHint(QFont::Monospace);
}

QFont SchemaPainter::Font(double pixels, bool bold, const char* family) const {
  QFont f(QString::fromLatin1(family));
  // The point size is converted so that the font spans the given number of device pixels. 10.67
  // pixels is 8 pt at 96 dpi and 2.56 pt at 300 dpi, which is again 10.67 pixels there.
  f.setPointSizeF(pixels * 72.0 / dpi_);
  f.setBold(bold);
  // With kerning and hinting off, a string's advance depends on its glyphs alone, not on the
  // device's pixel grid.
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void SchemaPainter::Paint(QPainter& g, const SchemaPaintOptions& o) const {
  PaintLines(g, o);
  PaintComments(g, o);
  const int32_t current = s_.CurrentBrick;
  // The brick last touched lies on top.
  for (size_t i = 0; i < s_.Bricks.size(); ++i)
    if (static_cast<int32_t>(i) != current) PaintBrick(g, s_.Bricks[i], o);
  // Bricks are painted in order, so the current one, painted last, covers any bricks it overlaps.
  if (current >= 0 && static_cast<size_t>(current) < s_.Bricks.size()) PaintBrick(g, s_.Bricks[static_cast<size_t>(current)], o);
  // Marks come after all bricks, so no brick hides another brick's marks.
  for (const auto& b : s_.Bricks) PaintMarks(g, b, o);
  if (o.liveValue)
    for (const auto& b : s_.Bricks) PaintLiveValues(g, b, o);
}

void SchemaPainter::PaintLines(QPainter& g, const SchemaPaintOptions& o) const {
  // The selection band is filled first, so the lines stay visible over it.
  if (o.editing && !o.band.isEmpty()) g.fillRect(o.band, ColorOf(kBand));
  g.setRenderHint(QPainter::Antialiasing, false);
  // A pen width of 0 is Qt's cosmetic one-pixel pen at any scale.
  const QPen black(Qt::black, 0);
  g.setPen(black);
  g.setBrush(Qt::NoBrush);
  std::vector<const TslLine*> red;
  const TslLine* selected = nullptr;
  for (const auto& l : s_.Lines) {
    // A route with fewer than two points draws nothing.
    if (l.Points.size() < 2 || !Visible(o, Extent(l))) continue;
    if (o.editing && l.LineSelected) {
      selected = &l;
    } else if (o.editing && Touches(s_, l)) {
      red.push_back(&l);
    } else {
      g.drawPolyline(Polyline(l));
    }
  }
  for (const auto& j : s_.Junctions)
    if (o.clip.isEmpty() || o.clip.contains(j.x, j.y)) Square(g, QPoint(j.x, j.y), 2, Qt::black);
  g.setPen(QPen(Qt::red, 0));
  for (const TslLine* l : red) {
    g.drawPolyline(Polyline(*l));
    Square(g, QPoint(l->Points.front().x, l->Points.front().y), 2, Qt::red);
    Square(g, QPoint(l->Points.back().x, l->Points.back().y), 2, Qt::red);
  }
  if (selected) {
    // The selected line is drawn last, 3 pixels wide, with a dark square on each vertex.
    g.setPen(QPen(QColor(0, 255, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    g.drawPolyline(Polyline(*selected));
    for (const auto& p : selected->Points) Square(g, QPoint(p.x, p.y), 2, QColor(0, 128, 0));
  }
}

void SchemaPainter::PaintComments(QPainter& g, const SchemaPaintOptions& o) const {
  for (const auto& c : s_.Comments) {
    QRectF r(c.Left, c.Top, c.Width, c.Height);
    if (!Visible(o, r)) continue;
    g.setPen(QPen(Qt::black, 0));
    g.setBrush(ColorOf(c.Background));
    g.drawRect(r);
    if (o.scale < kTextScale) continue;
    QFont f(Q(c.Font.Name));
    // The comment's size is scaled by 96/dpi: size 10 gives 10 pt at 96 dpi and 3.2 pt at 300 dpi.
    // A size of zero or less is taken as 1.
    f.setPointSizeF(std::max(1, c.Font.Size) * 96.0 / dpi_);
    f.setBold(c.Font.Bold);
    f.setItalic(c.Font.Italic);
    f.setUnderline(c.Font.Underline);
    f.setStrikeOut(c.Font.StrikeOut);
    g.setFont(f);
    g.setPen(ColorOf(c.Font.Color));
    // Alignment 1 is right, 2 is centred, and any other value is left.
    const int align = c.Alignment == 1 ? Qt::AlignRight : c.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    QString text = Q(ReplaceAll(c.Caption, "\r\n", "\n"));
    if (text.trimmed().isEmpty()) text = QStringLiteral("Комментарий");
    g.save();
    // The clip keeps wrapped text inside the box, and save/restore drops the clip again before the
    // next comment.
    g.setClipRect(r);
    g.drawText(r.adjusted(4, 4, -4, -4), align | Qt::AlignTop | Qt::TextWordWrap, text);
    g.restore();
  }
}

void SchemaPainter::PaintBrick(QPainter& g, const TslBrick& b, const SchemaPaintOptions& o) const {
  const QRectF whole(b.Left, b.Top, b.Width, b.Height);
  // The 2-pixel margin keeps bricks whose outline just touches the clip.
  if (!Visible(o, whole.adjusted(-2, -2, 2, 2))) return;
  const TBaseDevice* d = p_.Dev(b.Addr);
  const int w = b.Width, h = b.Height;
  g.save();
  // After the translation, everything on the brick is drawn in brick-local coordinates.
  g.translate(b.Left, b.Top);
  // Body and title.
  QColor body = Qt::white, title = ColorOf(kTitle);
  // Selected outranks highlighted, and both apply only while editing.
  if (o.editing && b.Selected) body = title = ColorOf(kSelectedBody);
  else if (o.editing && b.Highlighted) body = title = ColorOf(kHighlightedBody);
  g.setPen(QPen(Qt::black, 0));
  g.setBrush(body);
  // The body spans only the area between the two pin zones, where the pin lines are drawn.
  g.drawRect(QRect(kPinZone, 0, w - 2 * kPinZone, h - 1));
  g.fillRect(QRect(kPinZone + 1, 1, w - 2 * kPinZone - 1, kTitleBottom - 1), title);
  g.drawLine(kPinZone, kTitleBottom, w - kPinZone, kTitleBottom);
  g.drawLine(kPinZone, h - kFooterHeight, w - kPinZone, h - kFooterHeight);
  const bool texts = o.scale >= kTextScale;
  const TextMetrics& metrics = SchemaFont();
  // Pins.
  g.setFont(pin_);
  for (size_t i = 0; i < b.InputPins.size(); ++i) {
    const TslBrickPin& pin = b.InputPins[i];
    const TDevComp* c = d && static_cast<size_t>(pin.CompIndex) < d->Comps.size() ? &d->Comps[static_cast<size_t>(pin.CompIndex)] : nullptr;
    // An input whose component is missing, or holds an empty reference, is drawn grey.
    g.setPen(QPen(c && !c->IsEmptyRef() ? Qt::black : Qt::gray, 0));
    g.drawLine(0, pin.PinY, kPinZone, pin.PinY);
    if (pin.PinInverted) {
      g.setBrush(Qt::black);
      g.drawEllipse(QRectF(8, pin.PinY - 2.5, 5, 5));
    }
    if (texts) {
      g.setPen(Qt::black);
      // Captions stack in 16-pixel rows from y 20, so the third input (i = 2) fills rows 52 to 68.
      g.drawText(QRectF(13, 20 + 16 * static_cast<int>(i), w, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                 Q(pin.PinCaption));
    }
  }
  for (size_t i = 0; i < b.OutputPins.size(); ++i) {
    const TslBrickPin& pin = b.OutputPins[i];
    g.setPen(QPen(Qt::black, 0));
    g.drawLine(w - kPinZone, pin.PinY, w, pin.PinY);
    if (texts) {
      // The caption is placed by its table width so that it ends at w − 9: with w 120 and tw 30,
      // the rectangle starts at 77 and is 34 wide.
      const int tw = metrics.Width(pin.PinCaption);
      g.drawText(QRectF(w - 13 - tw, 20 + 16 * static_cast<int>(i), tw + 4, 16),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, Q(pin.PinCaption));
    }
  }
  // The pin chosen for a connection.
  if (o.editing) {
    auto chosen = [&](const TslBrickPin& pin, int x) {
      if (!pin.PinSelected) return;
      // The 7 × 7 square is red in link mode and black otherwise, with a 3 × 3 cyan centre.
      g.fillRect(QRect(x - 3, pin.PinY - 3, 7, 7), s_.LinkMode ? Qt::red : Qt::black);
      g.fillRect(QRect(x - 1, pin.PinY - 1, 3, 3), Qt::cyan);
    };
    for (const auto& pin : b.InputPins) chosen(pin, 4);
    for (const auto& pin : b.OutputPins) chosen(pin, w - 5);
  }
  if (texts && d) {
    g.setPen(Qt::black);
    // The name stays readable when it is wider than the brick: centred
    // under it, running over both edges.
    g.setFont(footer_);
    g.drawText(QRectF(kPinZone, h - kFooterHeight, w - 2 * kPinZone, kFooterHeight),
               Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, Q(d->Name));
    // The title is centred in its band, from the band's start when wider,
    // and ends at the brick's edge.
    g.save();
    g.setClipRect(QRect(kPinZone, 0, w - 2 * kPinZone, kTitleBottom), Qt::IntersectClip);
    g.setFont(title_);
    // The title shows the block's order number when showOrder is set, and its type otherwise.
    const QString title = o.showOrder ? QString::number(d->Order) : Q(d->DevType);
    const QRectF band(kPinZone, 0, w - 2 * kPinZone, kTitleBottom);
    const bool wider = g.fontMetrics().horizontalAdvance(title) > band.width() - 2;
    g.drawText(band.adjusted(wider ? 1 : 0, 0, 0, 0), (wider ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, title);
    g.restore();
  }
  // A yellow square near the top right marks a brick whose HasCmdList is set.
  if (b.HasCmdList) g.fillRect(QRect(w - 16, 2, 5, 5), Qt::yellow);
  g.restore();
}

void SchemaPainter::PaintMarks(QPainter& g, const TslBrick& b, const SchemaPaintOptions& o) const {
  const bool texts = o.scale >= kTextScale;
  const TextMetrics& metrics = SchemaFont();
  g.setFont(mark_);
  auto draw = [&](const TslRect& tr, const QColor& fill, const std::string& text) {
    QRectF r = RectOf(tr);
    if (!Visible(o, r)) return;
    g.setPen(QPen(Qt::black, 0));
    g.setBrush(fill);
    // Shrinking by one pixel keeps the outline inside the mark's rectangle.
    g.drawRect(r.adjusted(0, 0, -1, -1));
    if (texts) g.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, Q(text));
  };
  // Marks are shown when the schema shows them or their brick is selected
  // (a printed schema shows what the schema shows).
  if (s_.ShowInputMarks || (o.editing && b.Selected))
    for (const auto& m : b.InputMarks)
      draw(InputMarkRect(b, m, metrics), m.IsConst ? QColor(0, 255, 0) : ColorOf(kInputMark), m.Hint);
  if (s_.ShowOutputMarks || (o.editing && b.Selected))
    for (const auto& m : b.OutputMarks) draw(OutputMarkRect(b, m, metrics), ColorOf(kOutputMark), m.Caption);
}

void SchemaPainter::PaintLiveValues(QPainter& g, const TslBrick& b, const SchemaPaintOptions& o) const {
  // The option is checked again here, so this method is safe to call on its own as well.
  if (!o.liveValue || o.scale < kTextScale) return;
  // The test area reaches 200 pixels right of the brick, where the values are drawn.
  if (!Visible(o, QRectF(b.Left, b.Top, b.Width + 200, b.Height))) return;
  const TextMetrics& metrics = SchemaFont();
  g.setFont(value_);
  const bool marks = s_.ShowOutputMarks || (o.editing && b.Selected);
  for (size_t i = 0; i < b.OutputPins.size(); ++i) {
    // An empty string means that the output has no value to show.
    QString v = o.liveValue(b.Addr, static_cast<size_t>(b.OutputPins[i].CompIndex));
    if (v.isEmpty()) continue;
    TslPoint at = OutputPinPos(b, i);
    // The value sits 3 pixels right of the pin, or 2 pixels past the output's mark when the mark
    // is shown.
    int x = at.x + 3;
    // Beside the output's mark when it has one shown.
    if (marks)
      for (const auto& m : b.OutputMarks)
        if (m.Pin == static_cast<int32_t>(i)) x = OutputMarkRect(b, m, metrics).Right() + 2;
    // A small box on the pin's line (it covers the start of a line there).
    const int wv = static_cast<int>(v.size()) * 6 + 4;
    QRect r(x, at.y - 6, wv, 13);
    g.setPen(QPen(QColor(0, 0, 160), 0));
    g.setBrush(QColor(255, 255, 210));
    g.drawRect(r);
    g.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, v);
  }
}

}  // namespace mv
