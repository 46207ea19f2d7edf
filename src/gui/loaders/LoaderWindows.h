#pragma once
// How the main window opens the loader windows. They do not block the main
// window: it stays usable while a loader works.
#include "platform/ProgramFolder.h"

class QWidget;

namespace mv {

class LoaderWindow;
class TProject;

// "Загрузчик I-7188" (Alt+F5) and its tool button: the COM loader window for
// an I-7188XA project (platform id 0), the TCP loader window otherwise. One at
// a time: the window of the project's platform that is open already is
// raised, another one is closed first unless it works. A window goes away
// when it is closed.
LoaderWindow* OpenI7188Loader(QWidget* parent, const ProgramFolder& home, TProject& p);

// "Загрузчик VX-30": the window is created at its first use as a child of the
// parent and kept; shown again at every use.
LoaderWindow* OpenVx30Loader(QWidget* parent, const ProgramFolder& home, TProject& p);

}  // namespace mv
