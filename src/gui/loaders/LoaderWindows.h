#pragma once
// How the main window opens the loader windows.
#include "platform/ProgramFolder.h"

class QWidget;

namespace mv {

class TProject;

// "Загрузчик I-7188" (Alt+F5) and its tool button: the COM loader window for
// an I-7188XA project (platform id 0), the TCP loader window otherwise;
// created, shown modally and freed. True when an operation of the window
// changed (or may have changed) blocks of the project (saved values applied).
bool OpenI7188Loader(QWidget* parent, const ProgramFolder& home, TProject& p);

// "Загрузчик VX-30": the window is created at its first use as a child of
// the parent and kept; shown modally. True as above (the build corrects the
// update kind of tags when asked to, and saves the project).
bool OpenVx30Loader(QWidget* parent, const ProgramFolder& home, TProject& p);

}  // namespace mv
