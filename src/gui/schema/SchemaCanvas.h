#pragma once
// The canvas of the schema shown: draws it (only what is in view) and
// forwards the mouse to the schema rules of the core — selecting and
// dragging bricks on the 4-pixel grid, the rubber band, lines and their
// segments, drawing a connection between two pins, comments — with zoom and
// scrolling. Every change of the layout is one undo step: a drag changes the
// schema as the mouse moves and is recorded as one step when it ends.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/SchemaStorage.h"
#include "schema/Geometry.h"
#include "schema/SchemaBuild.h"

class QMenu;

namespace mv {

class Document;
class LiveValues;

class SchemaCanvas : public QAbstractScrollArea {
  Q_OBJECT
 public:
  SchemaCanvas(Document& doc, QWidget* parent = nullptr);

  // The schema of a group (0 or a group without one: nothing shown).
  void SetGroup(int32_t groupId);
  int32_t Group() const { return group_; }
  TslSchema* Schema();
  const TslSchema* Schema() const;
  // What Build needs besides the project (the global pin filters).
  void SetEnv(const SchemaEnv& env) { env_ = env; }
  const SchemaEnv& Env() const { return env_; }
  void SetLive(const LiveValues* live);
  void SetShowOrder(bool on);
  bool ShowOrder() const { return showOrder_; }

  // The size or content changed: scroll ranges follow, everything repaints.
  void Refresh();

  // Zoom: 1 is 100 %; the anchor (a viewport point) stays where it is.
  double Zoom() const { return zoom_; }
  void SetZoom(double z, std::optional<QPoint> anchor = std::nullopt);
  // "Вся схема": everything drawn (bricks, marks, lines, comments, with a
  // margin) fills the view.
  void ZoomToFit();
  // What scrolls: the canvas and whatever is drawn beyond its edges (a mark
  // left of a brick at the left edge, a comment moved out).
  QRectF SceneRect() const;
  QPointF ToCanvas(QPoint viewportPos) const;
  QPoint ToView(QPointF canvasPos) const;
  // Scrolls so the brick is in view.
  void ScrollIntoView(size_t brick);

  // The commands of the popup menus (each an undo step where it changes
  // the layout or a reference).
  void AddSegment();
  void DeleteSegment();
  void RebuildSelectedLine();
  void LineAutoAll();
  void DeleteSelectedReference();
  void SelectAllBricks();
  void RemoveCurrentComment();
  // "Добавить комментарий" of the canvas menu: a comment where the menu was opened.
  void AddCommentAt(QPointF canvasPos);
  // Drops a drag in progress (the project changed under it).
  void CancelDrag();
  // Selects the brick of a block alone (the block chosen in the tree).
  void HighlightBlock(uint16_t addr);

  QMenu* LineMenu() const { return lineMenu_; }
  QMenu* BrickMenu() const { return brickMenu_; }
  QMenu* CommentMenu() const { return commentMenu_; }

 signals:
  // A brick or an input mark was clicked: its block goes to the block tree.
  void blockClicked(uint16_t addr);
  // The mouse was released on a pin, or an input mark clicked: the row of the lists.
  void pinChosen(uint16_t addr, int comp, bool output);
  // A double click on a brick's name footer.
  void blockPropertiesRequested(uint16_t addr);
  // A double click on an input mark: go to the input's source.
  void goToSource(uint16_t addr, int comp);
  void displayPropsRequested(int brick);
  void commentPropsRequested(int comment);
  void zoomChanged(double zoom);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;

 private:
  enum class Drag { None, Bricks, Segment, Band, CommentMove, CommentSize, Pan, Link };
  struct Hit {
    enum Kind { None, InputMark, OutputMark, Brick, Comment } kind = None;
    int32_t index = -1;  // brick or comment
    int32_t mark = -1;   // mark of the brick
  };
  Hit HitAt(QPointF c) const;
  void UpdateScrollRanges();
  void UpdateCursor(QPointF c);
  // Ends a drag: the layout as it is now becomes one undo step from the
  // layout at the press.
  void FinishDrag();
  void PressOnBrick(size_t brick, QPoint v, Qt::KeyboardModifiers mods);
  void PressOnLineLayer(QPointF c, bool shift);
  bool TryConnect(size_t brick, const BrickHit& hit);
  void AutoScroll(QPoint viewPos);
  void Repaint() { viewport()->update(); }
  // Runs a change of the project as one undo step.
  bool Step(const QString& name, const std::function<void(TProject&, TslSchema&)>& change);

  Document& doc_;
  int32_t group_ = 0;
  SchemaEnv env_;
  const LiveValues* live_ = nullptr;
  bool showOrder_ = false;
  double zoom_ = 1.0;
  QPointF origin_;  // the canvas point at the scroll area's corner (none positive)

  Drag drag_ = Drag::None;
  QPointF press_;        // canvas point of the press
  QPointF last_;         // canvas point the drag has been applied up to
  QPoint panFrom_;
  int32_t dragIndex_ = -1;    // comment or line being dragged
  int32_t dragSegment_ = -1;  // the segment of the selected line
  int32_t linkBrick_ = -1;    // the brick a pin drag started on
  BrickHit linkPin_;
  QPointF linkTo_;
  QRectF band_;
  std::optional<TslSchema> before_;  // the schema at the press
  QElapsedTimer scrollClock_;

  QMenu* lineMenu_;
  QMenu* brickMenu_;
  QMenu* commentMenu_;
};

}  // namespace mv
