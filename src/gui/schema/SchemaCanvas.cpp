/*
 * Draws one schema of the document in a scrollable, zoomable viewport and turns mouse and menu
 * actions into named steps on it. A canvas point maps to the view through origin_ (the scene's top
 * left, never right of or below 0,0), then zoom_, then the scroll bar values; ToCanvas and ToView
 * undo each other. Each change goes through Step, which runs doc_.Change and then Refresh. A drag
 * edits the schema directly, and FinishDrag turns the edit into one step from the layout kept at
 * the press. Hit tests use the same canvas coordinates and check marks first, then bricks, then
 * comments.
 */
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
// The zoom is clamped to the range 5%..400%.
constexpr double kMinZoom = 0.05, kMaxZoom = 4.0;
// This colour fills the view outside the schema's own area.
const QColor kOutside(160, 160, 160);

// Floor rather than truncation, so -0.5 gives -1 and points left of or above 0 land in the right
// cell.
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
  lineMenu_->addSeparator();
  lineMenu_->addAction(QStringLiteral("Добавить комментарий"), this, [this] { AddCommentAt(press_); });
  connect(lineMenu_, &QMenu::aboutToShow, this, [this] {
    const TslSchema* s = Schema();
    const bool line = s && SelectedLine(*s) >= 0;
    const auto acts = lineMenu_->actions();
    // Actions 0, 1, 2 and 4 need a selected line; "Перестроить все линии" (3), the separator (5)
    // and the comment action (6) stay enabled.
    for (int i : {0, 1, 2, 4}) acts[i]->setEnabled(line);
  });
  brickMenu_ = new QMenu(this);
  brickMenu_->addAction(QStringLiteral("Параметры отображения"), this, [this] {
    // Acts only when the schema has a current brick.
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

// The schema is looked up on every call, so a pointer is never kept across changes; group 0 means
// no schema.
TslSchema* SchemaCanvas::Schema() { return group_ ? doc_.Project().Schemas.ByGroup(group_) : nullptr; }
const TslSchema* SchemaCanvas::Schema() const { return group_ ? doc_.Project().Schemas.ByGroup(group_) : nullptr; }

void SchemaCanvas::SetGroup(int32_t groupId) {
  // Setting the same group only refreshes, while a new group drops any drag and scrolls back to
  // the corner.
  if (groupId != group_) {
    drag_ = Drag::None;
    before_.reset();
    // Another schema opens with its canvas's corner in view.
    origin_ = QPointF();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
  group_ = groupId;
  Refresh();
}

void SchemaCanvas::SetLive(const LiveValues* live) {
  live_ = live;
  // Each refresh of the live values repaints the viewport.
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
  // For example, at zoom 2 with scroll 100 and origin -50, view x 20 gives (20 + 100) / 2 - 50 =
  // 10.
  return QPointF((v.x() + horizontalScrollBar()->value()) / zoom_ + origin_.x(),
                 (v.y() + verticalScrollBar()->value()) / zoom_ + origin_.y());
}

QPoint SchemaCanvas::ToView(QPointF c) const {
  // This is the inverse of ToCanvas, rounded to the nearest pixel.
  return QPoint(static_cast<int>(std::lround((c.x() - origin_.x()) * zoom_)) - horizontalScrollBar()->value(),
                static_cast<int>(std::lround((c.y() - origin_.y()) * zoom_)) - verticalScrollBar()->value());
}

QRectF SchemaCanvas::SceneRect() const {
  const TslSchema* s = Schema();
  if (!s) return {};
  // The scene covers the schema's area plus anything drawn outside it, such as a brick at negative
  // coordinates.
  return QRectF(0, 0, s->Width, s->Height).united(DrawnExtent(doc_.Project(), *s));
}

void SchemaCanvas::UpdateScrollRanges() {
  const QRectF scene = SceneRect();
  // The origin is at 0,0 or left of and above it, never inside the schema's area.
  const QPointF origin(std::min(0.0, scene.left()), std::min(0.0, scene.top()));
  const int w = static_cast<int>(std::ceil((scene.right() - origin.x()) * zoom_));
  const int h = static_cast<int>(std::ceil((scene.bottom() - origin.y()) * zoom_));
  const QSize v = viewport()->size();
  QScrollBar* hb = horizontalScrollBar();
  QScrollBar* vb = verticalScrollBar();
  // What is in view stays there when the scene grows or shrinks to the left or top.
  const int x = hb->value() + static_cast<int>(std::lround((origin_.x() - origin.x()) * zoom_));
  const int y = vb->value() + static_cast<int>(std::lround((origin_.y() - origin.y()) * zoom_));
  origin_ = origin;
  // The ranges are in view pixels: the scaled scene minus the viewport, and never below 0.
  hb->setRange(0, std::max(0, w - v.width()));
  vb->setRange(0, std::max(0, h - v.height()));
  hb->setPageStep(v.width());
  vb->setPageStep(v.height());
  hb->setValue(x);
  vb->setValue(y);
}

void SchemaCanvas::SetZoom(double z, std::optional<QPoint> anchor) {
  z = std::clamp(z, kMinZoom, kMaxZoom);
  // A change below 1e-9 is ignored, with no repaint and no signal.
  if (std::abs(z - zoom_) < 1e-9) return;
  const QPoint a = anchor.value_or(QPoint(viewport()->width() / 2, viewport()->height() / 2));
  // The canvas point under the anchor is kept; the scroll values set afterwards put it back under
  // the same pixel.
  const QPointF at = ToCanvas(a);
  zoom_ = z;
  UpdateScrollRanges();
  // This solves ToView(at) == a for the scroll value: (at - origin) * zoom - a.
  horizontalScrollBar()->setValue(static_cast<int>(std::lround((at.x() - origin_.x()) * zoom_)) - a.x());
  verticalScrollBar()->setValue(static_cast<int>(std::lround((at.y() - origin_.y()) * zoom_)) - a.y());
  Repaint();
  emit zoomChanged(zoom_);
}

void SchemaCanvas::ZoomToFit() {
  const TslSchema* s = Schema();
  if (!s) return;
  const QRectF drawn = DrawnExtent(doc_.Project(), *s);
  // Twice: the scroll bars may come or go with the new zoom, and the view
  // with them.
  for (int pass = 0; pass < 2; ++pass) {
    const QSize v = viewport()->size();
    // The zoom fits the drawn extent, not the schema's nominal area.
    SetZoom(std::min(v.width() / drawn.width(), v.height() / drawn.height()));
    // Scrolls the left and top of the drawn extent to the view's corner.
    horizontalScrollBar()->setValue(static_cast<int>(std::floor((drawn.left() - origin_.x()) * zoom_)));
    verticalScrollBar()->setValue(static_cast<int>(std::floor((drawn.top() - origin_.y()) * zoom_)));
  }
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

// The scroll offset is applied in paintEvent, so scrolling only needs a repaint.
void SchemaCanvas::scrollContentsBy(int, int) { Repaint(); }

void SchemaCanvas::CancelDrag() {
  if (drag_ == Drag::None) return;
  drag_ = Drag::None;
  before_.reset();
  band_ = QRectF();
  Repaint();
}

bool SchemaCanvas::viewportEvent(QEvent* e) {
  // Only tool tips are handled here; every other event goes to the base class.
  if (e->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(e);
  // Hints: a brick's block name, an input mark's source, an output mark's
  // consumers one a line.
  auto* help = static_cast<QHelpEvent*>(e);
  const TslSchema* s = Schema();
  const Hit hit = HitAt(ToCanvas(help->pos()));
  QString text;
  // Comments get no hint, and a brick's body shows its device's address, type and name.
  if (s && hit.index >= 0 && hit.kind != Hit::Comment) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
    if (hit.kind == Hit::InputMark) text = Q(b.InputMarks[static_cast<size_t>(hit.mark)].Hint);
    else if (hit.kind == Hit::OutputMark) text = Q(b.OutputMarks[static_cast<size_t>(hit.mark)].Hint);
    else if (const TBaseDevice* d = doc_.Project().Dev(b.Addr)) text = Q(Hex4(d->Addr) + " " + d->DevType + " " + d->Name);
  }
  // Tool tips break lines on \n.
  text.replace("\r\n", "\n");
  // An empty text hides any tip already shown.
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, viewport());
  // The tip event is consumed either way.
  return true;
}

void SchemaCanvas::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A new viewport size changes the scroll ranges and page steps.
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
  // The schema's own area is white over the grey background.
  const QRect area(ToView(QPointF(0, 0)), ToView(QPointF(s->Width, s->Height)));
  g.fillRect(exposed, kOutside);
  g.fillRect(area.intersected(exposed), Qt::white);
  // These transforms apply the same mapping as ToView: scroll, then scale, then origin.
  g.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  g.scale(zoom_, zoom_);
  g.translate(-origin_);
  SchemaPaintOptions o;
  o.showOrder = showOrder_;
  o.scale = zoom_;
  // QRect's bottomRight is one pixel inside, so 1,1 is added to make the clip reach the last
  // exposed pixel.
  o.clip = QRectF(ToCanvas(exposed.topLeft()), ToCanvas(exposed.bottomRight() + QPoint(1, 1)));
  o.band = band_;
  // Values are painted only while the live values are active.
  if (live_ && live_->Active()) o.liveValue = [this](uint16_t a, size_t c) { return live_->Text(a, c); };
  SchemaPainter(doc_.Project(), *s, viewport()).Paint(g, o);
  // During a link drag, a dashed line runs from the pressed pin to the pointer.
  if (drag_ == Drag::Link && linkBrick_ >= 0 && static_cast<size_t>(linkBrick_) < s->Bricks.size()) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(linkBrick_)];
    const TslPoint from = linkPin_.Zone == BrickZone::OutputPin ? OutputPinPos(b, static_cast<size_t>(linkPin_.Pin))
                                                                 : InputPinPos(b, static_cast<size_t>(linkPin_.Pin));
    // A width of 0 draws a cosmetic pen, one pixel wide at any zoom.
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
  // Bricks are checked from last to first, the later ones lying on top; the marks of all bricks
  // come before any brick body.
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
  // The current brick is tested before the others because it lies on top.
  if (cur >= 0 && static_cast<size_t>(cur) < s->Bricks.size() && BrickRect(s->Bricks[static_cast<size_t>(cur)]).Contains(x, y))
    return {Hit::Brick, cur, -1};
  for (size_t i = s->Bricks.size(); i-- > 0;)
    if (BrickRect(s->Bricks[i]).Contains(x, y)) return {Hit::Brick, static_cast<int32_t>(i), -1};
  for (size_t i = s->Comments.size(); i-- > 0;) {
    const TslComment& k = s->Comments[i];
    // The rectangle is half-open: the right and bottom edges are outside.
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
    // HitTest takes coordinates relative to the brick's top-left corner.
    BrickZone z = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top).Zone;
    if (z == BrickZone::InputPin || z == BrickZone::OutputPin) shape = Qt::CrossCursor;
  } else if (s && h.kind == Hit::Comment &&
             CommentSizeGrip(s->Comments[static_cast<size_t>(h.index)], Floor(c.x()), Floor(c.y()))) {
    shape = Qt::SizeFDiagCursor;
  }
  // The cursor is set only when its shape changes.
  if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
}

// --- Steps ------------------------------------------------------------------

bool SchemaCanvas::Step(const QString& name, const std::function<void(TProject&, TslSchema&)>& change) {
  if (!Schema()) return false;
  // The schema is looked up again inside the change.
  bool changed = doc_.Change(name, [&] {
    if (TslSchema* s = Schema()) change(doc_.Project(), *s);
  });
  // Refresh runs even when the change altered nothing.
  Refresh();
  return changed;
}

void SchemaCanvas::FinishDrag() {
  const Drag was = drag_;
  drag_ = Drag::None;
  TslSchema* s = Schema();
  // Without a layout kept at the press, or without a schema, nothing is recorded.
  if (!before_ || !s) {
    before_.reset();
    return;
  }
  // An unchanged layout records no step; the repaint drops the drag's picture.
  if (*s == *before_) {
    before_.reset();
    Repaint();
    return;
  }
  // The step records the layout at the press and the layout now.
  TslSchema now = *s;
  *s = std::move(*before_);
  before_.reset();
  // Any drag kind not listed here is named as a comment move.
  QString name = was == Drag::Bricks        ? QStringLiteral("перемещение блоков на схеме")
                 : was == Drag::Segment     ? QStringLiteral("перемещение сегмента линии")
                 : was == Drag::CommentSize ? QStringLiteral("размер комментария")
                                            : QStringLiteral("перемещение комментария");
  Step(name, [&](TProject&, TslSchema& t) { t = std::move(now); });
}

// --- Commands -----------------------------------------------------------------

void SchemaCanvas::AddSegment() {
  const TslSchema* s = Schema();
  const int32_t line = s ? SelectedLine(*s) : -1;
  // dragSegment_ is the segment under the press, and press_ is the point where it is split.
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
    // With no segment known, the first one is deleted.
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
  // Any answer but Yes leaves the lines as they are.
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
  // The index is read before the step runs.
  const size_t index = static_cast<size_t>(s->CurrentComment);
  Step(QStringLiteral("удаление комментария"), [&](TProject&, TslSchema& t) { RemoveComment(t, index); });
}

void SchemaCanvas::AddCommentAt(QPointF c) {
  // The comment's position is floored to whole canvas units.
  Step(QStringLiteral("добавление комментария"),
       [&](TProject&, TslSchema& t) { mv::AddComment(t, Floor(c.x()), Floor(c.y())); });
}

void SchemaCanvas::HighlightBlock(uint16_t addr) {
  TslSchema* s = Schema();
  if (!s) return;
  // BrickOf gives a negative index when no brick shows that address.
  const int32_t i = s->BrickOf(addr);
  // A brick already selected keeps the selection (a group is being dragged).
  if (i < 0 || s->Bricks[static_cast<size_t>(i)].Selected) return;
  // The selection changes directly and records no step.
  DeselectAllBricks(*s);
  s->Bricks[static_cast<size_t>(i)].Selected = true;
  s->CurrentBrick = i;
  ScrollIntoView(static_cast<size_t>(i));
  Repaint();
}

}  // namespace mv
