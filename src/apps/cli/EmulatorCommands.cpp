// Emulator command: emulator-config writes the configuration and the start
// script a start of the emulator would write, and prints the command line;
// nothing is started.
#include <cstdio>

#include "CliCommon.h"
#include "emulator/EmulatorFiles.h"
#include "emulator/EmulatorSettings.h"
#include "model/Project.h"

namespace mv::cli {
namespace {

int EmulatorConfig(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  const std::string& file = a.positional[0];
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  const std::string& module = p.Settings.ModuleName;
  if (std::string m = CheckEmulatorName(module); !m.empty()) {
    Err(m);
    return kFailed;
  }
  EmulatorSettings s = LoadEmulatorSettings(ctx.home, module, 0);
  if (std::string m = CheckEmulatorSettings(s); !m.empty()) {
    Err(m);
    return kFailed;
  }
  EmulatorFiles f = EmulatorPaths(ctx.home, file, module);
  bool kept = false;
  std::string message;
  if (!WriteEmulatorFiles(ctx.home, f, module, s, kept, message)) {
    Err(message);
    return kFailed;
  }
  // Paths are printed as the file system names them.
  std::printf("%s\n", EmulatorCommandLine(ctx.home, f).c_str());
  return kOk;
}

const Registrar kRegistrar{
    {"emulator-config", EmulatorConfig, "FILE", {},
     {.theme = Theme::Online,
      .summary = "write the emulator's configuration and script",
      .description = "Writes the emulator configuration (B.yml, from emulator/emulator.yml of the program folder) and "
                     "the script B.sh into emulator.MODULE/ beside the project, B being the project file's name "
                     "without \".ziv\", and prints the command line that starts the emulator. Nothing is started.",
      .args = {{"FILE", "the project (.ziv)"}},
      .exits = "0 written, 1 the module name or the emulator settings are not usable, or a file could not be "
               "written, 2 bad usage or unreadable project",
      .example = "morvantis-cli emulator-config line1.ziv"}},
};

}  // namespace
}  // namespace mv::cli
