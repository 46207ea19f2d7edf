#include "LoaderWindows.h"

#include <memory>

#include "ComLoaderForm.h"
#include "TcpLoaderForm.h"
#include "Vx30LoaderForm.h"

namespace mv {

bool OpenI7188Loader(QWidget* parent, const ProgramFolder& home, TProject& p) {
  if (p.Settings.PlatformId == 0) {
    TLoaderAForm w(home, p, parent);
    w.exec();
    return w.ProjectTouched();
  }
  TLoaderBForm w(home, p, parent);
  w.exec();
  return w.ProjectTouched();
}

bool OpenVx30Loader(QWidget* parent, const ProgramFolder& home, TProject& p) {
  TVx30LoaderForm* w = parent ? parent->findChild<TVx30LoaderForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  std::unique_ptr<TVx30LoaderForm> own;
  if (!w) {
    w = new TVx30LoaderForm(home, p, parent);
    if (!parent) own.reset(w);
  }
  w->ResetTouched();
  w->exec();
  return w->ProjectTouched();
}

}  // namespace mv
