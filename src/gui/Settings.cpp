/*
 * Saves a widget's geometry as four integer keys of a settings section and restores it. It also
 * keeps a splitter's first pane at a fixed size: SplitterSize re-applies that size on every resize
 * or show and takes a new size only from a handle drag.
 */
#include "Settings.h"

#include <QEvent>
#include <QSplitter>
#include <QWidget>


namespace mv {

// Size and position are checked and reset separately. A stored width of 50 resets only the size,
// and a Left of 20000 resets only the position.
void MvSettings::RestoreBounds(QWidget* w, const char* section, QRect def) const {
  int x = Int(section, "Left", def.x()), y = Int(section, "Top", def.y());
  int wd = Int(section, "Width", def.width()), ht = Int(section, "Height", def.height());
  // Damaged values give the defaults.
  if (wd < 100 || ht < 80 || wd > 10000 || ht > 10000) {
    wd = def.width();
    ht = def.height();
  }
  if (x < -5000 || x > 10000 || y < -5000 || y > 10000) {
    x = def.x();
    y = def.y();
  }
  w->setGeometry(x, y, wd, ht);
}

SplitterSize::SplitterSize(QSplitter* splitter, int first) : QObject(splitter), splitter_(splitter), first_(first) {
  // The other pane takes what the window gains or loses.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->installEventFilter(this);
  // Only a drag of the handle moves it (setSizes does not).
  connect(splitter, &QSplitter::splitterMoved, this, [this] { first_ = splitter_->sizes().value(0); });
  Apply();
}

void SplitterSize::Apply() {
  const int total = splitter_->orientation() == Qt::Horizontal ? splitter_->width() : splitter_->height();
  // The second pane gets what is left after the first pane and the handle, at least 1. For
  // example, a total of 800, first 200 and handle 5 gives 595.
  splitter_->setSizes({first_, std::max(1, total - first_ - splitter_->handleWidth())});
}

bool SplitterSize::eventFilter(QObject* o, QEvent* e) {
  if (o == splitter_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) Apply();
  return false;
}

void MvSettings::StoreBounds(const QWidget* w, const char* section) {
  QRect g = w->geometry();
  SetInt(section, "Left", g.x());
  SetInt(section, "Top", g.y());
  SetInt(section, "Width", g.width());
  SetInt(section, "Height", g.height());
}

}  // namespace mv
