#include "Settings.h"

#include <QWidget>


namespace mv {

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

void MvSettings::StoreBounds(const QWidget* w, const char* section) {
  QRect g = w->geometry();
  SetInt(section, "Left", g.x());
  SetInt(section, "Top", g.y());
  SetInt(section, "Width", g.width());
  SetInt(section, "Height", g.height());
}

}  // namespace mv
