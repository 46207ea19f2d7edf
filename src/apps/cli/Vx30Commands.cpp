// VX-30 commands: build-vx30 and bsl-write.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "CliCommon.h"
#include "model/Project.h"
#include "model/ProjectFile.h"
#include "platform/Fs.h"
#include "platform/OperationSink.h"
#include "text/Cp1251.h"
#include "text/Str.h"
#include "vx30/VxBuild.h"
#include "vx30/VxRunner.h"

namespace mv::cli {
namespace {

// Prints the log as the window would end up showing it: a line replaced by
// the next progress line is never printed. Questions are answered by --yes or
// --no; without either they are asked on a terminal, and answered No elsewhere.
class CliSink : public OperationSink {
 public:
  explicit CliSink(const Args& a) : yes_(a.Flag("--yes")), no_(a.Flag("--no")) {}
  ~CliSink() override { Flush(); }

  void Log(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mu_);
    FlushLocked();
    pending_ = line;
    hasPending_ = true;
  }
  void LogReplaceLast(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mu_);
    pending_ = line;
    hasPending_ = true;
  }
  Answer Ask(const std::string& text, Buttons buttons) override {
    std::lock_guard<std::mutex> lock(mu_);
    FlushLocked();
    bool ok = buttons == Buttons::Ok || buttons == Buttons::OkCancel;
    Answer pos = ok ? Answer::Ok : Answer::Yes, neg = ok ? Answer::Cancel : Answer::No;
    if (yes_ || no_) {
      Out(text);
      return yes_ ? pos : neg;
    }
    if (!::isatty(0)) {
      Out(text);
      return neg;
    }
    Out(text + " [y/N]");
    char buf[64] = {0};
    if (!std::fgets(buf, sizeof buf, stdin)) return neg;
    return (buf[0] == 'y' || buf[0] == 'Y') ? pos : neg;
  }
  void Flush() {
    std::lock_guard<std::mutex> lock(mu_);
    FlushLocked();
  }

 private:
  void FlushLocked() {
    if (hasPending_) Out(pending_);
    hasPending_ = false;
  }
  bool yes_, no_;
  std::mutex mu_;
  std::string pending_;
  bool hasPending_ = false;
};

int BuildVx30(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1 || !a.Has("--module")) return kUsage;
  std::string module = a.Get("--module");
  bool known = false;
  for (const char* m : kVxModules) known = known || module == m;
  if (!known) {
    Err("--module: p149_1, p149_2 or p149_3");
    return kUsage;
  }
  const std::string& file = a.positional[0];
  TProject p;
  if (!FileExists(file)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(file));
    return kUsage;
  }
  FileResult r = OpenProject(p, file);
  if (!r.ok) {
    Err(r.message);
    return kUsage;
  }
  VxBuildOptions opt;
  opt.home = ctx.home;
  opt.module = module;
  opt.askSavedTagsWarning = false;
  CliSink sink(a);
  VxRunner runner;
  runner.Start([&] { return RunVxBuild(p, opt, sink); });
  int rc = runner.Join();
  sink.Flush();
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
  VxRunner runner;
  runner.Start([&] { return RunBslWrite(opt, sink); });
  int rc = runner.Join();
  sink.Flush();
  return rc == 0 ? kOk : kFailed;
}

const Registrar kRegistrar{
    {"build-vx30", BuildVx30, "FILE --module p149_1|p149_2|p149_3 [--yes|--no]", {"--module"}},
    {"bsl-write", BslWrite, "IMAGE.txt --port PORT [--trace]", {"--port"}},
};

}  // namespace
}  // namespace mv::cli
