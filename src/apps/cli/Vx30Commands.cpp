// VX-30 commands: build-vx30 and bsl-write.
#include <cstdio>

#include "CliCommon.h"
#include "CliSink.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "text/Cp1251.h"
#include "text/Str.h"
#include "vx30/VxBuild.h"

namespace mv::cli {
namespace {

// Checks the arity and --module before opening the project, so bad usage never reads the file.
int BuildVx30(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1 || !a.Has("--module")) return kUsage;
  std::string module = a.Get("--module");
  bool known = false;
  // The module must equal one of kVxModules; any other value is bad usage.
  for (const char* m : kVxModules) known = known || module == m;
  if (!known) {
    Err("--module: p149_1, p149_2 or p149_3");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  VxBuildOptions opt;
  opt.home = ctx.home;
  opt.module = module;
  // The saved-tags warning is printed rather than asked; the --yes or --no answer given to the
  // sink decides the correction of update kinds.
  opt.askSavedTagsWarning = false;
  CliSink sink(a);
  // rc starts at 1, a failure, and changes only when RunVxBuild's result is stored; only 0 maps to
  // kOk.
  int rc = 1;
  RunOperation(sink, [&] { rc = RunVxBuild(p, opt, sink); });
  return rc == 0 ? kOk : kFailed;
}

int BslWrite(const Context& ctx, const Args& a) {
  // A port made only of blanks counts as missing.
  if (a.positional.size() != 1 || !a.Has("--port") || Trim(a.Get("--port")).empty()) return kUsage;
  BslWriteOptions opt;
  opt.home = ctx.home;
  opt.imageFile = a.positional[0];
  opt.port = a.Get("--port");
  opt.trace = a.Flag("--trace");
  std::string probe;
  // The image is read only to prove it can be opened, with exit 2 when it cannot; RunBslWrite
  // receives the path, not these bytes.
  if (!ReadWholeFile(opt.imageFile, probe)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(opt.imageFile));
    return kUsage;
  }
  CliSink sink(a);
  // As in BuildVx30, rc stays 1 unless RunBslWrite's result is stored, and only 0 gives kOk.
  int rc = 1;
  RunOperation(sink, [&] { rc = RunBslWrite(opt, sink); });
  return rc == 0 ? kOk : kFailed;
}

const Registrar kRegistrar{
    {"build-vx30", BuildVx30, "FILE --module p149_1|p149_2|p149_3 [--yes|--no]", {},
     {.theme = Theme::Controllers,
      .summary = "translate a project for the VX-30 and build its image",
      .description = "Translates the project into the VX-30 assembler tables and runs the external assembler and "
                     "linker (through [Tools] ExeRunner of cfg/mv.ini when set) to make the TI-TXT image auto.txt. "
                     "The warning about saved tags is printed, not asked; --yes allows the correction of update "
                     "kinds, --no refuses it. On a terminal the block being translated shows in place.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--module", "p149_1|p149_2|p149_3", "the hardware variant"}},
      .asks = true,
      .example = "morvantis-cli build-vx30 line1.ziv --module p149_2 --yes"}},
    {"bsl-write", BslWrite, "IMAGE.txt --port PORT [--trace]", {},
     {.theme = Theme::Controllers,
      .summary = "write a VX-30 image through the MSP430 bootstrap loader",
      .description = "Erases the controller's flash, writes the TI-TXT image through the MSP430 bootstrap loader, "
                     "verifies it and starts the program. On a terminal a progress line shows the blank check, the "
                     "writing and the verification.",
      .args = {{"IMAGE.txt", "the TI-TXT image (auto.txt of build-vx30)"}},
      .options = {{"--port", "PORT", "the COM port number or a device path", "*"},
                  {"--trace", "", "log every block sent and received"}},
      .exits = "0 written and started, 1 the loader failed, 2 bad usage or unreadable image",
      .example = "morvantis-cli bsl-write auto.txt --port /dev/ttyUSB0"}},
};

}  // namespace
}  // namespace mv::cli
