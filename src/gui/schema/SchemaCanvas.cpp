#include "SchemaCanvas.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Document.h"
#include "LiveValues.h"
#include "Prompts.h"
#include "QtText.h"
#include "SchemaPainter.h"
#include "model/Project.h"
#include "schema/Geometry.h"
#include "schema/SchemaEdit.h"
#include "schema/TextMetrics.h"
#include "text/Str.h"

namespace mv {

namespace {
constexpr double kMinZoom = 0.1, kMaxZoom = 4.0;
const QColor kOutside(160, 160, 160);

int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }
}  // namespace

SchemaCanvas::SchemaCanvas(Document& doc, QWidget* parent) : QAbstractScrollArea(parent), doc_(doc) {
  setObjectName("SchemaCanvas");
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setSingleStep(16);

  lineMenu_ = new QMenu(this);
  lineMenu_->addAction(QStringLiteral("Добавить сегмент линии"), this, &SchemaCanvas::AddSegment);
  lineMenu_->addAction(QStringLiteral("Удалить сегмент линии"), this, &SchemaCanvas::DeleteSegment);
  lineMenu_->addAction(QStringLiteral("Перестроить линию"), this, &SchemaCanvas::RebuildSelectedLine);
  lineMenu_->addAction(QStringLiteral("Перестроить все линии"), this, &SchemaCanvas::LineAutoAll);
  lineMenu_->addAction(QStringLiteral("Удалить связь"), this, &SchemaCanvas::DeleteSelectedReference);
  connect(lineMenu_, &QMenu::aboutToShow, this, [this] {
    const TslSchema* s = Schema();
    const bool line = s && SelectedLine(*s) >= 0;
    const auto acts = lineMenu_->actions();
    for (int i : {0, 1, 2, 4}) acts[i]->setEnabled(line);
  });
  brickMenu_ = new QMenu(this);
  brickMenu_->addAction(QStringLiteral("Параметры отображения"), this, [this] {
    if (const TslSchema* s = Schema(); s && s->CurrentBrick >= 0) emit displayPropsRequested(s->CurrentBrick);
  });
  brickMenu_->addAction(QStringLiteral("Выделить все блоки"), QKeySequence(Qt::CTRL | Qt::Key_A), this,
                        &SchemaCanvas::SelectAllBricks);
  brickMenu_->addAction(QStringLiteral("Перестроить все линии"), this, &SchemaCanvas::LineAutoAll);
  commentMenu_ = new QMenu(this);
  commentMenu_->addAction(QStringLiteral("Свойства комментария"), this, [this] {
    if (const TslSchema* s = Schema(); s && s->CurrentComment >= 0) emit commentPropsRequested(s->CurrentComment);
  });
  commentMenu_->addAction(QStringLiteral("Удалить комментарий"), this, &SchemaCanvas::RemoveCurrentComment);
}

TslSchema* SchemaCanvas::Schema() { return group_ ? doc_.Project().Schemas.ByGroup(group_) : nullptr; }
const TslSchema* SchemaCanvas::Schema() const { return group_ ? doc_.Project().Schemas.ByGroup(group_) : nullptr; }

void SchemaCanvas::SetGroup(int32_t groupId) {
  if (groupId != group_) {
    drag_ = Drag::None;
    before_.reset();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
  group_ = groupId;
  Refresh();
}

void SchemaCanvas::SetLive(const LiveValues* live) {
  live_ = live;
  if (live_) connect(live_, &LiveValues::refreshed, viewport(), qOverload<>(&QWidget::update));
}

void SchemaCanvas::SetShowOrder(bool on) {
  showOrder_ = on;
  Repaint();
}

void SchemaCanvas::Refresh() {
  UpdateScrollRanges();
  Repaint();
}

// --- Coordinates and zoom ---------------------------------------------------

QPointF SchemaCanvas::ToCanvas(QPoint v) const {
  return QPointF((v.x() + horizontalScrollBar()->value()) / zoom_, (v.y() + verticalScrollBar()->value()) / zoom_);
}

QPoint SchemaCanvas::ToView(QPointF c) const {
  return QPoint(static_cast<int>(std::lround(c.x() * zoom_)) - horizontalScrollBar()->value(),
                static_cast<int>(std::lround(c.y() * zoom_)) - verticalScrollBar()->value());
}

void SchemaCanvas::UpdateScrollRanges() {
  const TslSchema* s = Schema();
  const int w = s ? static_cast<int>(std::ceil(s->Width * zoom_)) : 0;
  const int h = s ? static_cast<int>(std::ceil(s->Height * zoom_)) : 0;
  const QSize v = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, w - v.width()));
  verticalScrollBar()->setRange(0, std::max(0, h - v.height()));
  horizontalScrollBar()->setPageStep(v.width());
  verticalScrollBar()->setPageStep(v.height());
}

void SchemaCanvas::SetZoom(double z, std::optional<QPoint> anchor) {
  z = std::clamp(z, kMinZoom, kMaxZoom);
  if (std::abs(z - zoom_) < 1e-9) return;
  const QPoint a = anchor.value_or(QPoint(viewport()->width() / 2, viewport()->height() / 2));
  const QPointF at = ToCanvas(a);
  zoom_ = z;
  UpdateScrollRanges();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(at.x() * zoom_)) - a.x());
  verticalScrollBar()->setValue(static_cast<int>(std::lround(at.y() * zoom_)) - a.y());
  Repaint();
  emit zoomChanged(zoom_);
}

void SchemaCanvas::ZoomToFit() {
  const TslSchema* s = Schema();
  if (!s || s->Width <= 0 || s->Height <= 0) return;
  // What is drawn, from the canvas's corner.
  const QRectF drawn = DrawnExtent(*s);
  const double right = std::min<double>(drawn.right(), s->Width), bottom = std::min<double>(drawn.bottom(), s->Height);
  const QSize v = viewport()->size();
  SetZoom(std::min(v.width() / right, v.height() / bottom), QPoint(0, 0));
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void SchemaCanvas::ScrollIntoView(size_t brick) {
  const TslSchema* s = Schema();
  if (!s || brick >= s->Bricks.size()) return;
  const TslBrick& b = s->Bricks[brick];
  const QRect r(ToView(QPointF(b.Left, b.Top)), ToView(QPointF(b.Left + b.Width, b.Top + b.Height)));
  const QRect v = viewport()->rect();
  // The right and bottom edges first, then the left and top ones.
  if (r.right() > v.right()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.right() - v.right());
  if (r.bottom() > v.bottom()) verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - v.bottom());
  const QRect r2(ToView(QPointF(b.Left, b.Top)), r.size());
  if (r2.left() < 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r2.left());
  if (r2.top() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + r2.top());
}

void SchemaCanvas::scrollContentsBy(int, int) { Repaint(); }

void SchemaCanvas::CancelDrag() {
  if (drag_ == Drag::None) return;
  drag_ = Drag::None;
  before_.reset();
  band_ = QRectF();
  Repaint();
}

bool SchemaCanvas::viewportEvent(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(e);
  // Hints: a brick's block name, an input mark's source, an output mark's
  // consumers one a line.
  auto* help = static_cast<QHelpEvent*>(e);
  const TslSchema* s = Schema();
  const Hit hit = HitAt(ToCanvas(help->pos()));
  QString text;
  if (s && hit.index >= 0 && hit.kind != Hit::Comment) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
    if (hit.kind == Hit::InputMark) text = Q(b.InputMarks[static_cast<size_t>(hit.mark)].Hint);
    else if (hit.kind == Hit::OutputMark) text = Q(b.OutputMarks[static_cast<size_t>(hit.mark)].Hint);
    else if (const TBaseDevice* d = doc_.Project().Dev(b.Addr)) text = Q(Hex4(d->Addr) + " " + d->DevType + " " + d->Name);
  }
  text.replace("\r\n", "\n");
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, viewport());
  return true;
}

void SchemaCanvas::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollRanges();
}

// --- Painting ---------------------------------------------------------------

void SchemaCanvas::paintEvent(QPaintEvent* e) {
  QPainter g(viewport());
  const QRect exposed = e->rect();
  const TslSchema* s = Schema();
  if (!s) {
    g.fillRect(exposed, kOutside);
    return;
  }
  const QRect area(ToView(QPointF(0, 0)), ToView(QPointF(s->Width, s->Height)));
  g.fillRect(exposed, kOutside);
  g.fillRect(area.intersected(exposed), Qt::white);
  g.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  g.scale(zoom_, zoom_);
  SchemaPaintOptions o;
  o.showOrder = showOrder_;
  o.scale = zoom_;
  o.clip = QRectF(ToCanvas(exposed.topLeft()), ToCanvas(exposed.bottomRight() + QPoint(1, 1)));
  o.band = band_;
  if (live_ && live_->Active()) o.liveValue = [this](uint16_t a, size_t c) { return live_->Text(a, c); };
  SchemaPainter(doc_.Project(), *s, viewport()).Paint(g, o);
  if (drag_ == Drag::Link && linkBrick_ >= 0 && static_cast<size_t>(linkBrick_) < s->Bricks.size()) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(linkBrick_)];
    const TslPoint from = linkPin_.Zone == BrickZone::OutputPin ? OutputPinPos(b, static_cast<size_t>(linkPin_.Pin))
                                                                 : InputPinPos(b, static_cast<size_t>(linkPin_.Pin));
    g.setPen(QPen(Qt::red, 0, Qt::DashLine));
    g.drawLine(QPointF(from.x, from.y), linkTo_);
  }
}

// --- Hits -------------------------------------------------------------------

SchemaCanvas::Hit SchemaCanvas::HitAt(QPointF c) const {
  Hit hit;
  const TslSchema* s = Schema();
  if (!s) return hit;
  const int32_t x = Floor(c.x()), y = Floor(c.y());
  const TextMetrics& font = SchemaFont();
  for (size_t i = s->Bricks.size(); i-- > 0;) {
    const TslBrick& b = s->Bricks[i];
    if (InputMarkVisible(*s, b))
      for (size_t m = 0; m < b.InputMarks.size(); ++m)
        if (InputMarkRect(b, b.InputMarks[m], font).Contains(x, y))
          return {Hit::InputMark, static_cast<int32_t>(i), static_cast<int32_t>(m)};
    if (OutputMarkVisible(*s, b))
      for (size_t m = 0; m < b.OutputMarks.size(); ++m)
        if (OutputMarkRect(b, b.OutputMarks[m], font).Contains(x, y))
          return {Hit::OutputMark, static_cast<int32_t>(i), static_cast<int32_t>(m)};
  }
  // The brick last touched lies on top.
  const int32_t cur = s->CurrentBrick;
  if (cur >= 0 && static_cast<size_t>(cur) < s->Bricks.size() && BrickRect(s->Bricks[static_cast<size_t>(cur)]).Contains(x, y))
    return {Hit::Brick, cur, -1};
  for (size_t i = s->Bricks.size(); i-- > 0;)
    if (BrickRect(s->Bricks[i]).Contains(x, y)) return {Hit::Brick, static_cast<int32_t>(i), -1};
  for (size_t i = s->Comments.size(); i-- > 0;) {
    const TslComment& k = s->Comments[i];
    if (x >= k.Left && x < k.Left + k.Width && y >= k.Top && y < k.Top + k.Height)
      return {Hit::Comment, static_cast<int32_t>(i), -1};
  }
  return hit;
}

void SchemaCanvas::UpdateCursor(QPointF c) {
  const TslSchema* s = Schema();
  Hit h = HitAt(c);
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (s && h.kind == Hit::Brick) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(h.index)];
    BrickZone z = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top).Zone;
    if (z == BrickZone::InputPin || z == BrickZone::OutputPin) shape = Qt::CrossCursor;
  } else if (s && h.kind == Hit::Comment &&
             CommentSizeGrip(s->Comments[static_cast<size_t>(h.index)], Floor(c.x()), Floor(c.y()))) {
    shape = Qt::SizeFDiagCursor;
  }
  if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
}

// --- Steps ------------------------------------------------------------------

bool SchemaCanvas::Step(const QString& name, const std::function<void(TProject&, TslSchema&)>& change) {
  if (!Schema()) return false;
  bool changed = doc_.Change(name, [&] {
    if (TslSchema* s = Schema()) change(doc_.Project(), *s);
  });
  Refresh();
  return changed;
}

void SchemaCanvas::FinishDrag() {
  const Drag was = drag_;
  drag_ = Drag::None;
  TslSchema* s = Schema();
  if (!before_ || !s) {
    before_.reset();
    return;
  }
  if (*s == *before_) {
    before_.reset();
    Repaint();
    return;
  }
  // The step records the layout at the press and the layout now.
  TslSchema now = *s;
  *s = std::move(*before_);
  before_.reset();
  QString name = was == Drag::Bricks        ? QStringLiteral("перемещение блоков на схеме")
                 : was == Drag::Segment     ? QStringLiteral("перемещение сегмента линии")
                 : was == Drag::CommentSize ? QStringLiteral("размер комментария")
                                            : QStringLiteral("перемещение комментария");
  Step(name, [&](TProject&, TslSchema& t) { t = std::move(now); });
}

// --- Mouse ------------------------------------------------------------------

void SchemaCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPointF c = ToCanvas(e->position().toPoint());
  if (e->button() == Qt::MiddleButton) {
    drag_ = Drag::Pan;
    panFrom_ = e->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  TslSchema* s = Schema();
  if (!s || e->button() != Qt::LeftButton || drag_ != Drag::None) return;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const Hit hit = HitAt(c);
  switch (hit.kind) {
    case Hit::InputMark: {
      // The mark's brick alone, its block in the tree, the input's row in the list.
      s->LinkMode = false;
      DeselectAllBricks(*s);
      SelectBrick(*s, static_cast<size_t>(hit.index), false);
      s->CurrentBrick = hit.index;
      const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
      const uint16_t addr = b.Addr;
      const int comp = b.InputMarks[static_cast<size_t>(hit.mark)].CompIndex;
      Repaint();
      emit blockClicked(addr);
      emit pinChosen(addr, comp, false);
      return;
    }
    case Hit::OutputMark:
      s->LinkMode = false;
      Repaint();
      return;
    case Hit::Brick:
      PressOnBrick(static_cast<size_t>(hit.index), e->position().toPoint(), e->modifiers());
      return;
    case Hit::Comment: {
      s->LinkMode = false;
      s->CurrentComment = hit.index;
      const TslComment& k = s->Comments[static_cast<size_t>(hit.index)];
      drag_ = CommentSizeGrip(k, Floor(c.x()), Floor(c.y())) ? Drag::CommentSize : Drag::CommentMove;
      dragIndex_ = hit.index;
      before_ = *s;
      press_ = last_ = c;
      return;
    }
    case Hit::None:
      PressOnLineLayer(c, shift);
      return;
  }
}

void SchemaCanvas::PressOnBrick(size_t brick, QPoint v, Qt::KeyboardModifiers mods) {
  TslSchema* s = Schema();
  const QPointF c = ToCanvas(v);
  TslBrick& b = s->Bricks[brick];
  const BrickHit hit = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top);
  const bool pin = hit.Zone == BrickZone::InputPin || hit.Zone == BrickZone::OutputPin;
  s->CurrentBrick = static_cast<int32_t>(brick);
  // While a connection is drawn, a pin of the other kind completes it; a
  // pin of the same kind becomes its start instead.
  if (s->LinkMode && pin && TryConnect(brick, hit)) return;
  if (!pin) s->LinkMode = false;
  SelectPin(*s, brick, hit);
  SelectBrick(*s, brick, mods & Qt::ShiftModifier);
  ScrollIntoView(brick);
  const uint16_t addr = s->Bricks[brick].Addr;
  Repaint();
  // The block tree follows first (it may commit an edit of the script).
  emit blockClicked(addr);
  s = Schema();
  if (!s) return;
  // The brick may have scrolled under the pointer.
  press_ = last_ = ToCanvas(v);
  if (pin) {
    drag_ = Drag::Link;
    linkBrick_ = static_cast<int32_t>(brick);
    linkPin_ = hit;
    linkTo_ = c;
  } else if (hit.Zone != BrickZone::None) {
    drag_ = Drag::Bricks;
    before_ = *s;
  }
}

void SchemaCanvas::PressOnLineLayer(QPointF c, bool shift) {
  TslSchema* s = Schema();
  s->LinkMode = false;
  int32_t seg = -1;
  const int32_t line = SelectLineAt(*s, Floor(c.x()), Floor(c.y()), shift, &seg);
  press_ = last_ = c;
  if (line >= 0) {
    drag_ = Drag::Segment;
    dragIndex_ = line;
    dragSegment_ = seg;
    before_ = *s;
  } else {
    drag_ = Drag::Band;
    band_ = QRectF(c, c);
  }
  Repaint();
}

bool SchemaCanvas::TryConnect(size_t brick, const BrickHit& hit) {
  TslSchema* s = Schema();
  // The pin chosen before this one.
  int32_t prevBrick = -1, prevPin = -1;
  bool prevOutput = false;
  for (size_t i = 0; i < s->Bricks.size() && prevBrick < 0; ++i) {
    const TslBrick& b = s->Bricks[i];
    for (size_t k = 0; k < b.InputPins.size(); ++k)
      if (b.InputPins[k].PinSelected) prevBrick = static_cast<int32_t>(i), prevPin = static_cast<int32_t>(k);
    for (size_t k = 0; k < b.OutputPins.size() && prevBrick < 0; ++k)
      if (b.OutputPins[k].PinSelected) prevBrick = static_cast<int32_t>(i), prevPin = static_cast<int32_t>(k), prevOutput = true;
  }
  const bool output = hit.Zone == BrickZone::OutputPin;
  if (prevBrick < 0 || output == prevOutput) return false;
  const size_t ob = output ? brick : static_cast<size_t>(prevBrick), op = output ? static_cast<size_t>(hit.Pin) : static_cast<size_t>(prevPin);
  const size_t ib = output ? static_cast<size_t>(prevBrick) : brick, ip = output ? static_cast<size_t>(prevPin) : static_cast<size_t>(hit.Pin);
  s->LinkMode = false;
  drag_ = Drag::None;
  if (!LinkSource(doc_.Project(), *s, ob, op)) {
    Repaint();
    return true;  // a write-only output: nothing is connected
  }
  const TBaseDevice* in = doc_.Project().Dev(s->Bricks[ib].Addr);
  QString name = QStringLiteral("связь ") + (in ? Q(in->Name) + "." + Q(s->Bricks[ib].InputPins[ip].PinCaption) : QString());
  Step(name, [&](TProject& p, TslSchema& t) { Connect(p, t, ob, op, ib, ip, env_); });
  return true;
}

void SchemaCanvas::AutoScroll(QPoint v) {
  // While dragging out of the panel it scrolls 16 pixels, at most every 50 ms.
  if (viewport()->rect().contains(v)) return;
  if (scrollClock_.isValid() && scrollClock_.elapsed() < 50) return;
  scrollClock_.start();
  if (v.x() < 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 16);
  if (v.x() >= viewport()->width()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 16);
  if (v.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - 16);
  if (v.y() >= viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 16);
}

void SchemaCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPoint v = e->position().toPoint();
  const QPointF c = ToCanvas(v);
  TslSchema* s = Schema();
  if (drag_ == Drag::Pan) {
    const QPoint d = v - panFrom_;
    panFrom_ = v;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    return;
  }
  if (!s) return;
  switch (drag_) {
    case Drag::None:
      UpdateCursor(c);
      return;
    case Drag::Bricks: {
      // The move applied is read back from a selected brick: an axis on
      // which the selection would leave the canvas does not move.
      auto first = std::find_if(s->Bricks.begin(), s->Bricks.end(), [](const TslBrick& b) { return b.Selected; });
      if (first == s->Bricks.end()) return;
      const int32_t x0 = first->Left, y0 = first->Top;
      const size_t at = static_cast<size_t>(first - s->Bricks.begin());
      if (MoveSelectedBricks(*s, Floor(c.x() - last_.x()), Floor(c.y() - last_.y()))) {
        last_ += QPointF(s->Bricks[at].Left - x0, s->Bricks[at].Top - y0);
        Repaint();
      }
      AutoScroll(v);
      return;
    }
    case Drag::Segment:
      if (DragSegment(*s, static_cast<size_t>(dragIndex_), static_cast<size_t>(std::max(0, dragSegment_)), Floor(c.x()),
                      Floor(c.y())))
        Repaint();
      return;
    case Drag::Band:
      band_ = QRectF(press_, c).normalized();
      last_ = c;
      Repaint();
      return;
    case Drag::CommentMove:
    case Drag::CommentSize: {
      if (dragIndex_ < 0 || static_cast<size_t>(dragIndex_) >= s->Comments.size()) return;
      TslComment& k = s->Comments[static_cast<size_t>(dragIndex_)];
      if (drag_ == Drag::CommentSize) {
        ResizeComment(k, Floor(c.x()) - k.Left, Floor(c.y()) - k.Top);
      } else {
        const int32_t x0 = k.Left, y0 = k.Top;
        MoveComment(k, Floor(c.x() - last_.x()), Floor(c.y() - last_.y()));
        last_ += QPointF(k.Left - x0, k.Top - y0);
      }
      Repaint();
      return;
    }
    case Drag::Link:
      linkTo_ = c;
      Repaint();
      return;
    case Drag::Pan:
      return;
  }
}

void SchemaCanvas::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF c = ToCanvas(e->position().toPoint());
  TslSchema* s = Schema();
  switch (drag_) {
    case Drag::Pan:
      drag_ = Drag::None;
      viewport()->setCursor(Qt::ArrowCursor);
      return;
    case Drag::Band:
      drag_ = Drag::None;
      if (s) SelectInBand(*s, Floor(press_.x()), Floor(press_.y()), Floor(last_.x()), Floor(last_.y()));
      band_ = QRectF();
      Repaint();
      return;
    case Drag::Link: {
      drag_ = Drag::None;
      if (!s || linkBrick_ < 0 || static_cast<size_t>(linkBrick_) >= s->Bricks.size()) return;
      const QPointF d = c - press_;
      const Hit hit = HitAt(c);
      if (std::abs(d.x()) + std::abs(d.y()) > 4 && hit.kind == Hit::Brick && hit.index != linkBrick_) {
        // A pin dragged onto a pin of another brick connects the two.
        const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
        const BrickHit to = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top);
        if ((to.Zone == BrickZone::InputPin || to.Zone == BrickZone::OutputPin) && TryConnect(static_cast<size_t>(hit.index), to))
          return;
      }
      Repaint();
      // The mouse up on a pin chooses its row in the lists.
      const TslBrick& b = s->Bricks[static_cast<size_t>(linkBrick_)];
      const bool output = linkPin_.Zone == BrickZone::OutputPin;
      const auto& pins = output ? b.OutputPins : b.InputPins;
      if (linkPin_.Pin >= 0 && static_cast<size_t>(linkPin_.Pin) < pins.size())
        emit pinChosen(b.Addr, pins[static_cast<size_t>(linkPin_.Pin)].CompIndex, output);
      return;
    }
    case Drag::None:
      return;
    default:
      FinishDrag();
      return;
  }
}

void SchemaCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  TslSchema* s = Schema();
  if (!s || e->button() != Qt::LeftButton) return;
  drag_ = Drag::None;
  before_.reset();
  const QPointF c = ToCanvas(e->position().toPoint());
  const Hit hit = HitAt(c);
  if (hit.kind == Hit::Brick) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
    const BrickHit h = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top);
    if (h.Zone == BrickZone::InputPin ||
        (h.Zone == BrickZone::OutputPin && LinkSource(doc_.Project(), *s, static_cast<size_t>(hit.index), static_cast<size_t>(h.Pin)))) {
      SelectPin(*s, static_cast<size_t>(hit.index), h);
      s->LinkMode = true;
      Repaint();
    } else if (h.Zone == BrickZone::Footer) {
      emit blockPropertiesRequested(b.Addr);
    }
  } else if (hit.kind == Hit::InputMark) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
    emit goToSource(b.Addr, b.InputMarks[static_cast<size_t>(hit.mark)].CompIndex);
  } else if (hit.kind == Hit::Comment) {
    s->CurrentComment = hit.index;
    emit commentPropsRequested(hit.index);
  } else if (hit.kind == Hit::None && SelectedLine(*s) >= 0) {
    RebuildSelectedLine();
  }
}

void SchemaCanvas::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    const double steps = e->angleDelta().y() / 120.0;
    if (steps != 0) SetZoom(zoom_ * std::pow(1.25, steps), e->position().toPoint());
    e->accept();
    return;
  }
  if (e->modifiers() & Qt::ShiftModifier) {
    // Shift turns the wheel sideways.
    QScrollBar* h = horizontalScrollBar();
    h->setValue(h->value() - e->angleDelta().y() / 120 * 3 * h->singleStep());
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

void SchemaCanvas::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl && e->key() == Qt::Key_0) return ZoomToFit();
  if (ctrl && e->key() == Qt::Key_1) return SetZoom(1.0);
  if (ctrl && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal)) return SetZoom(zoom_ * 1.25);
  if (ctrl && e->key() == Qt::Key_Minus) return SetZoom(zoom_ / 1.25);
  if (ctrl && e->key() == Qt::Key_A) return SelectAllBricks();
  if (e->key() == Qt::Key_Delete) return DeleteSelectedReference();
  if (e->key() == Qt::Key_Escape) {
    if (TslSchema* s = Schema()) {
      s->LinkMode = false;
      SelectPin(*s, s->Bricks.size(), {});
      Repaint();
    }
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void SchemaCanvas::contextMenuEvent(QContextMenuEvent* e) {
  TslSchema* s = Schema();
  if (!s || drag_ != Drag::None) return;
  const QPointF c = ToCanvas(e->pos());
  const Hit hit = HitAt(c);
  if (hit.kind == Hit::Brick) {
    s->CurrentBrick = hit.index;
    brickMenu_->exec(e->globalPos());
  } else if (hit.kind == Hit::Comment) {
    s->CurrentComment = hit.index;
    commentMenu_->exec(e->globalPos());
  } else if (hit.kind == Hit::None) {
    // The line under the pointer is the one the menu works on.
    int32_t seg = -1;
    const int32_t cur = SelectedLine(*s);
    if (cur < 0 || HitSegment(s->Lines[static_cast<size_t>(cur)], Floor(c.x()), Floor(c.y())) < 0) {
      bool any = false;
      for (const auto& l : s->Lines) any = any || HitSegment(l, Floor(c.x()), Floor(c.y())) >= 0;
      if (any) SelectLineAt(*s, Floor(c.x()), Floor(c.y()), false, &seg);
    } else {
      seg = HitSegment(s->Lines[static_cast<size_t>(cur)], Floor(c.x()), Floor(c.y()));
    }
    if (seg >= 0) dragSegment_ = seg;
    press_ = c;
    Repaint();
    lineMenu_->exec(e->globalPos());
  }
}

// --- Commands -----------------------------------------------------------------

void SchemaCanvas::AddSegment() {
  const TslSchema* s = Schema();
  const int32_t line = s ? SelectedLine(*s) : -1;
  if (line < 0 || dragSegment_ < 0) return;
  Step(QStringLiteral("добавление сегмента линии"), [&](TProject&, TslSchema& t) {
    mv::AddSegment(t, static_cast<size_t>(line), static_cast<size_t>(dragSegment_), Floor(press_.x()), Floor(press_.y()));
  });
  // The new segment is the one after the segment that was split.
  ++dragSegment_;
}

void SchemaCanvas::DeleteSegment() {
  const TslSchema* s = Schema();
  const int32_t line = s ? SelectedLine(*s) : -1;
  if (line < 0) return;
  Step(QStringLiteral("удаление сегмента линии"), [&](TProject&, TslSchema& t) {
    mv::DeleteSegment(t, static_cast<size_t>(line), static_cast<size_t>(std::max(0, dragSegment_)));
  });
}

void SchemaCanvas::RebuildSelectedLine() {
  const TslSchema* s = Schema();
  const int32_t line = s ? SelectedLine(*s) : -1;
  if (line < 0) return;
  Step(QStringLiteral("перестроение линии"), [&](TProject&, TslSchema& t) { RebuildLine(t, static_cast<size_t>(line)); });
}

void SchemaCanvas::LineAutoAll() {
  if (!Schema()) return;
  if (CurrentPrompts().ask(this, QStringLiteral("Схема"), Q(LineAutoAllQuestion()), Buttons::YesNo) != Answer::Yes) return;
  Step(QStringLiteral("перестроение всех линий"), [&](TProject&, TslSchema& t) { mv::LineAutoAll(t); });
}

void SchemaCanvas::DeleteSelectedReference() {
  const TslSchema* s = Schema();
  if (!s || SelectedLine(*s) < 0) return;
  Step(QStringLiteral("удаление связи"), [&](TProject& p, TslSchema& t) { mv::DeleteSelectedReference(p, t, env_); });
}

void SchemaCanvas::SelectAllBricks() {
  if (TslSchema* s = Schema()) {
    mv::SelectAllBricks(*s);
    Repaint();
  }
}

void SchemaCanvas::RemoveCurrentComment() {
  const TslSchema* s = Schema();
  if (!s || s->CurrentComment < 0) return;
  const size_t index = static_cast<size_t>(s->CurrentComment);
  Step(QStringLiteral("удаление комментария"), [&](TProject&, TslSchema& t) { RemoveComment(t, index); });
}

void SchemaCanvas::HighlightBlock(uint16_t addr) {
  TslSchema* s = Schema();
  if (!s) return;
  const int32_t i = s->BrickOf(addr);
  // A brick already selected keeps the selection (a group is being dragged).
  if (i < 0 || s->Bricks[static_cast<size_t>(i)].Selected) return;
  DeselectAllBricks(*s);
  s->Bricks[static_cast<size_t>(i)].Selected = true;
  s->CurrentBrick = i;
  ScrollIntoView(static_cast<size_t>(i));
  Repaint();
}

}  // namespace mv
