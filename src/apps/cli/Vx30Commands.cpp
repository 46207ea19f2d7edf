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

int BuildVx30(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1 || !a.Has("--module")) return kUsage;
  std::string module = a.Get("--module");
  bool known = false;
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
  opt.askSavedTagsWarning = false;
  CliSink sink(a);
  int rc = 1;
  RunOperation(sink, [&] { rc = RunVxBuild(p, opt, sink); });
  return rc == 0 ? kOk : kFailed;
}

int BslWrite(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1 || !a.Has("--port") || Trim(a.Get("--port")).empty()) return kUsage;
  BslWriteOptions opt;
  opt.home = ctx.home;
  opt.imageFile = a.positional[0];
  opt.port = a.Get("--port");
  opt.trace = a.Flag("--trace");
  std::string probe;
  if (!ReadWholeFile(opt.imageFile, probe)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(opt.imageFile));
    return kUsage;
  }
  CliSink sink(a);
  int rc = 1;
  RunOperation(sink, [&] { rc = RunBslWrite(opt, sink); });
  return rc == 0 ? kOk : kFailed;
}

const Registrar kRegistrar{
    {"build-vx30", BuildVx30, "FILE --module p149_1|p149_2|p149_3 [--yes|--no]", {"--module"}},
    {"bsl-write", BslWrite, "IMAGE.txt --port PORT [--trace]", {"--port"}},
};

}  // namespace
}  // namespace mv::cli
