// The mouse, the wheel and the keys of the schema canvas: what a press,
// a move, a release or a double click does where, as the schema rules of
// the core decide it.
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Document.h"
#include "QtText.h"
#include "SchemaCanvas.h"
#include "model/Project.h"
#include "schema/Geometry.h"
#include "schema/SchemaEdit.h"

namespace mv {

namespace {
// Canvas positions are fractional when zoomed, and std::floor keeps negative ones on the correct
// side: -0.5 becomes -1, where a plain cast would give 0.
int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }
}  // namespace

void SchemaCanvas::mousePressEvent(QMouseEvent* e) {
  // The canvas takes focus so that the keys handled in keyPressEvent (Escape, Delete, zoom) reach
  // it after a click.
  setFocus();
  const QPointF c = ToCanvas(e->position().toPoint());
  if (e->button() == Qt::MiddleButton) {
    drag_ = Drag::Pan;
    // The pan origin is kept in viewport pixels, because scrolling changes every canvas coordinate
    // while the pan runs.
    panFrom_ = e->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  TslSchema* s = Schema();
  // Once a drag is under way (drag_ not None), a press of another button does not start a second
  // gesture.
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
      // CompIndex is the input's component in its block, and pinChosen carries false to say that
      // it is an input.
      const int comp = b.InputMarks[static_cast<size_t>(hit.mark)].CompIndex;
      Repaint();
      emit blockClicked(addr);
      emit pinChosen(addr, comp, false);
      return;
    }
    case Hit::OutputMark:
      // An output mark only ends link mode. It selects nothing and starts no drag.
      s->LinkMode = false;
      Repaint();
      return;
    case Hit::Brick:
      // The press is passed in viewport pixels, because PressOnBrick converts it again after the
      // tree's handler may have scrolled the canvas.
      PressOnBrick(static_cast<size_t>(hit.index), e->position().toPoint(), e->modifiers());
      return;
    case Hit::Comment: {
      s->LinkMode = false;
      s->CurrentComment = hit.index;
      const TslComment& k = s->Comments[static_cast<size_t>(hit.index)];
      // The grip decides between a resize and a move. before_ keeps a copy of the whole schema as
      // it stood before anything changed.
      drag_ = CommentSizeGrip(k, Floor(c.x()), Floor(c.y())) ? Drag::CommentSize : Drag::CommentMove;
      dragIndex_ = hit.index;
      before_ = *s;
      // press_ stays at the press point, while last_ advances with each applied move.
      press_ = last_ = c;
      return;
    }
    case Hit::None:
      PressOnLineLayer(c, shift);
      return;
  }
}

// A press on a brick either completes or starts a connection on a pin, or starts moving the
// selected bricks elsewhere on the brick. The zone comes from HitTest in brick-local coordinates.
void SchemaCanvas::PressOnBrick(size_t brick, QPoint v, Qt::KeyboardModifiers mods) {
  TslSchema* s = Schema();
  const QPointF c = ToCanvas(v);
  TslBrick& b = s->Bricks[brick];
  // For a brick at Left 100, Top 50, a press at canvas (130.6, 75.2) is tested at (30, 25).
  const BrickHit hit = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top);
  const bool pin = hit.Zone == BrickZone::InputPin || hit.Zone == BrickZone::OutputPin;
  s->CurrentBrick = static_cast<int32_t>(brick);
  // While a connection is drawn, a pin of the other kind completes it; a
  // pin of the same kind becomes its start instead.
  if (s->LinkMode && pin && TryConnect(brick, hit)) return;
  // Only a press away from the pins leaves link mode.
  if (!pin) s->LinkMode = false;
  SelectPin(*s, brick, hit);
  // The Shift state is handed to SelectBrick, which decides what becomes of the bricks already
  // selected.
  SelectBrick(*s, brick, mods & Qt::ShiftModifier);
  ScrollIntoView(brick);
  const uint16_t addr = s->Bricks[brick].Addr;
  Repaint();
  // The block tree follows first (it may commit an edit of the script).
  emit blockClicked(addr);
  // The schema is fetched again after the signal, because its handlers may have changed or closed
  // it. From here on, s and b from before the signal are not used.
  s = Schema();
  if (!s) return;
  // The brick may have scrolled under the pointer.
  press_ = last_ = ToCanvas(v);
  // A pin press starts a link drag from that pin. A press anywhere else on the brick starts moving
  // the selection. Zone None starts nothing.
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
  // SelectLineAt returns the hit line's index, or a negative value, and writes the hit segment
  // into seg.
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

// Returns true when the press was used up, whether it connected or was refused at a write-only
// output. False lets the caller treat the pin as a new start. The earlier pin is found by scanning
// for PinSelected.
bool SchemaCanvas::TryConnect(size_t brick, const BrickHit& hit) {
  TslSchema* s = Schema();
  // The pin chosen before this one.
  int32_t prevBrick = -1, prevPin = -1;
  bool prevOutput = false;
  // The scan stops at the first brick that holds a chosen pin. Within that brick, outputs are
  // looked at only when no input was chosen.
  for (size_t i = 0; i < s->Bricks.size() && prevBrick < 0; ++i) {
    const TslBrick& b = s->Bricks[i];
    for (size_t k = 0; k < b.InputPins.size(); ++k)
      if (b.InputPins[k].PinSelected) prevBrick = static_cast<int32_t>(i), prevPin = static_cast<int32_t>(k);
    for (size_t k = 0; k < b.OutputPins.size() && prevBrick < 0; ++k)
      if (b.OutputPins[k].PinSelected) prevBrick = static_cast<int32_t>(i), prevPin = static_cast<int32_t>(k), prevOutput = true;
  }
  const bool output = hit.Zone == BrickZone::OutputPin;
  // With no earlier pin, or with two inputs or two outputs, nothing is connected.
  if (prevBrick < 0 || output == prevOutput) return false;
  // The pair is ordered output first, whichever was pressed first. If output 2 of brick 5 was
  // chosen and an input is now pressed, then ob = 5, op = 2, ib = brick and ip = hit.Pin.
  const size_t ob = output ? brick : static_cast<size_t>(prevBrick), op = output ? static_cast<size_t>(hit.Pin) : static_cast<size_t>(prevPin);
  const size_t ib = output ? static_cast<size_t>(prevBrick) : brick, ip = output ? static_cast<size_t>(prevPin) : static_cast<size_t>(hit.Pin);
  // Link mode and the drag end before the source is checked, so a refused output leaves no pending
  // connection either.
  s->LinkMode = false;
  drag_ = Drag::None;
  if (!LinkSource(doc_.Project(), *s, ob, op)) {
    Repaint();
    return true;  // a write-only output: nothing is connected
  }
  const TBaseDevice* in = doc_.Project().Dev(s->Bricks[ib].Addr);
  QString name = QStringLiteral("связь ") + (in ? Q(in->Name) + "." + Q(s->Bricks[ib].InputPins[ip].PinCaption) : QString());
  // The step's name joins the prefix with the input block's name and pin caption. When the block
  // is not found, the name is the prefix alone.
  Step(name, [&](TProject& p, TslSchema& t) { Connect(p, t, ob, op, ib, ip, env_); });
  return true;
}

void SchemaCanvas::AutoScroll(QPoint v) {
  // While dragging out of the panel it scrolls 16 pixels, at most every 50 ms.
  if (viewport()->rect().contains(v)) return;
  // scrollClock_ is invalid until the first scroll, so the first step happens at once.
  if (scrollClock_.isValid() && scrollClock_.elapsed() < 50) return;
  scrollClock_.start();
  // Each axis is tested on its own, so a pointer beyond a corner scrolls both ways at once.
  if (v.x() < 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 16);
  if (v.x() >= viewport()->width()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 16);
  if (v.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - 16);
  if (v.y() >= viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 16);
}

// Panning is handled before the schema check, so it works even when no schema is open.
void SchemaCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPoint v = e->position().toPoint();
  const QPointF c = ToCanvas(v);
  TslSchema* s = Schema();
  if (drag_ == Drag::Pan) {
    // The scroll bars move against the pointer: dragging 10 pixels right lowers the horizontal
    // value by 10, so the content follows the hand.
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
      // last_ advances only by what the first selected brick really moved. If the pointer goes 5
      // right while the bricks are stopped on x, last_.x stays put, and the next delta is again
      // measured from it.
      if (MoveSelectedBricks(*s, Floor(c.x() - last_.x()), Floor(c.y() - last_.y()))) {
        last_ += QPointF(s->Bricks[at].Left - x0, s->Bricks[at].Top - y0);
        Repaint();
      }
      // The panel scrolls whether or not the bricks moved, so a selection held at the panel's edge
      // can still travel.
      AutoScroll(v);
      return;
    }
    case Drag::Segment:
      // A segment index of -1 from the selection is taken as segment 0.
      if (DragSegment(*s, static_cast<size_t>(dragIndex_), static_cast<size_t>(std::max(0, dragSegment_)), Floor(c.x()),
                      Floor(c.y())))
        Repaint();
      return;
    case Drag::Band:
      // Normalising keeps the width and height positive when the band is dragged up or left from
      // the press.
      band_ = QRectF(press_, c).normalized();
      // last_ holds the band's far corner, and the release selects with it, not with the release
      // point.
      last_ = c;
      Repaint();
      return;
    case Drag::CommentMove:
    case Drag::CommentSize: {
      // The index is checked against the current comment list before use.
      if (dragIndex_ < 0 || static_cast<size_t>(dragIndex_) >= s->Comments.size()) return;
      TslComment& k = s->Comments[static_cast<size_t>(dragIndex_)];
      if (drag_ == Drag::CommentSize) {
        // The pointer's offset from the comment's corner is the size asked for: the pointer at
        // (250, 180) over a comment at (200, 150) asks for 50 × 30.
        ResizeComment(k, Floor(c.x()) - k.Left, Floor(c.y()) - k.Top);
      } else {
        const int32_t x0 = k.Left, y0 = k.Top;
        // As with bricks, last_ advances by the distance actually moved.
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
      // A drag shorter than 5 pixels in the sum of both axes, such as 3 right and 1 down, counts
      // as a click on the pin, not as a drag to another pin.
      if (std::abs(d.x()) + std::abs(d.y()) > 4 && hit.kind == Hit::Brick) {
        // A pin dragged onto a pin of the other kind connects the two.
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
    // Brick, segment and comment drags end in FinishDrag.
    default:
      FinishDrag();
      return;
  }
}

void SchemaCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  TslSchema* s = Schema();
  if (!s || e->button() != Qt::LeftButton) return;
  // The first press of a double click may have started a drag, so the drag and its snapshot are
  // dropped.
  drag_ = Drag::None;
  before_.reset();
  const QPointF c = ToCanvas(e->position().toPoint());
  const Hit hit = HitAt(c);
  if (hit.kind == Hit::Brick) {
    const TslBrick& b = s->Bricks[static_cast<size_t>(hit.index)];
    const BrickHit h = HitTest(b, Floor(c.x()) - b.Left, Floor(c.y()) - b.Top);
    // An input pin always enters link mode. An output does so only when LinkSource accepts it as a
    // source.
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
    // Each notch of 120 units scales by 1.25 around the pointer. Two notches give 1.5625, and one
    // notch back multiplies by 0.8.
    if (steps != 0) SetZoom(zoom_ * std::pow(1.25, steps), e->position().toPoint());
    e->accept();
    return;
  }
  if (e->modifiers() & Qt::ShiftModifier) {
    // Shift turns the wheel sideways.
    QScrollBar* h = horizontalScrollBar();
    // One notch up moves the view left by three single steps of the horizontal bar.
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
      // An index past the last brick, with an empty hit, is passed so that no brick keeps a chosen
      // pin.
      SelectPin(*s, s->Bricks.size(), {});
      Repaint();
    }
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void SchemaCanvas::contextMenuEvent(QContextMenuEvent* e) {
  TslSchema* s = Schema();
  // No menu opens during a drag. The current brick or comment is set first, so that the menu's
  // commands act on the item under the pointer.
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
    // The selected line stays when the pointer is on it. Otherwise the line under the pointer, if
    // any, is selected without Shift.
    if (cur < 0 || HitSegment(s->Lines[static_cast<size_t>(cur)], Floor(c.x()), Floor(c.y())) < 0) {
      bool any = false;
      for (const auto& l : s->Lines) any = any || HitSegment(l, Floor(c.x()), Floor(c.y())) >= 0;
      if (any) SelectLineAt(*s, Floor(c.x()), Floor(c.y()), false, &seg);
    } else {
      seg = HitSegment(s->Lines[static_cast<size_t>(cur)], Floor(c.x()), Floor(c.y()));
    }
    // The segment and the point are left for the line menu's commands to read.
    if (seg >= 0) dragSegment_ = seg;
    press_ = c;
    Repaint();
    lineMenu_->exec(e->globalPos());
  }
}

}  // namespace mv
