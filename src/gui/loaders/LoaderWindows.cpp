/*
 * Opens the loader windows as modeless dialogs. The I-7188 window is chosen by the project's
 * platform id and is either reused or replaced; the VX-30 window is found among the parent's
 * children or created once.
 */
#include "LoaderWindows.h"

#include "ComLoaderForm.h"
#include "TcpLoaderForm.h"
#include "Vx30LoaderForm.h"

namespace mv {

namespace {

void ShowModeless(LoaderWindow* w) {
  w->setModal(false);
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

LoaderWindow* OpenI7188Loader(QWidget* parent, const ProgramFolder& home, TProject& p) {
  const char* wanted = p.Settings.PlatformId == 0 ? "TLoaderAForm" : "TLoaderBForm";
  if (parent)
    for (LoaderWindow* open : parent->findChildren<LoaderWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
      // Invisible windows are skipped: a closed window with WA_DeleteOnClose stays a child until
      // its deferred deletion.
      if (qobject_cast<TVx30LoaderForm*>(open) || !open->isVisible()) continue;
      // A busy window of the other kind is also raised and returned, instead of opening a second
      // window.
      if (open->objectName() == wanted || open->Busy()) {
        ShowModeless(open);
        return open;
      }
      open->close();
    }
  LoaderWindow* w = nullptr;
  if (p.Settings.PlatformId == 0)
    w = new TLoaderAForm(home, p, parent);
  else
    w = new TLoaderBForm(home, p, parent);
  w->setAttribute(Qt::WA_DeleteOnClose);
  ShowModeless(w);
  return w;
}

LoaderWindow* OpenVx30Loader(QWidget* parent, const ProgramFolder& home, TProject& p) {
  // This window is not set to delete on close, so later calls find it and show it again.
  TVx30LoaderForm* w = parent ? parent->findChild<TVx30LoaderForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!w) w = new TVx30LoaderForm(home, p, parent);
  ShowModeless(w);
  return w;
}

}  // namespace mv
