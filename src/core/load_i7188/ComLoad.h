#pragma once
// The sequences of the COM loader window: the full load (with stop or on the
// fly), the platform identification over all loaders, and the window's
// single commands. They run on the caller's thread; a window or the command
// line starts them on an OperationRunner and joins it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComLoaders.h"

namespace mv {

// The choice dialog of a load into a running controller.
enum class LoadChoice { Cancel = 0, Stop = 1, Hot = 2 };

struct ComLoadOptions {
  // Asked when a running program was found; hotAllowed is false where the
  // dialog's hot-load button is disabled.
  std::function<LoadChoice(bool hotAllowed)> choose;
  // "Прервать" shown released (true) or hidden (false); pressing it is the
  // sink's cancel request.
  std::function<void(bool shown)> stopButton;
  // The monitoring waits for the program's answer until the stop button is
  // pressed; a limit (ms) ends it earlier where nobody can press it.
  int monitorLimitMs = 0;
};

// Outcome of a full load: the program answered after the load.
enum class ComLoadResult { Loaded, NotStarted, Failed };

// "Запись!" of the COM window with the selected loader.
ComLoadResult RunComLoad(TLoaderABase& loader, const ComLoadOptions& opt);

// "Определить платформу": the first loader whose Identify recognises its platform.
TLoaderABase* IdentifyPlatform(LoaderConsole& c, const std::vector<TLoaderABase*>& loaders);

// The loaders of the COM window, in their list order.
std::vector<std::unique_ptr<TLoaderABase>> MakeComLoaders(LoaderConsole& c);
// The loader of an automatic load's argument: LOAD_I7188, LOAD_I7188XA,
// LOAD_I7188XA2 (trimmed, any case); null for anything else.
std::unique_ptr<TLoaderABase> LoaderByArgument(LoaderConsole& c, const std::string& arg);

// "ddmmyyyyhhnnss..." -> "dd-mm-yyyy hh:nn:ss ..." as the logs show a program id.
std::string FormatProgId(const std::string& text, char beforeRest);

}  // namespace mv
