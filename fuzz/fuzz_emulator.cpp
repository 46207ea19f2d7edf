// The emulator's files and its console's replies. The input holds, each
// ended by two NUL bytes: emulator/emulator.ini, cfg/mv.ini, the template
// emulator/emulator.yml, a configuration found in the project's emulator
// folder; the rest is what the console sends back. The files are read as a
// start reads them, from a program folder of this run; the console's reply
// comes over a loopback connection and is read the way a start reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "emulator/EmulatorConsole.h"
#include "emulator/EmulatorFiles.h"
#include "emulator/EmulatorSettings.h"
#include "platform/Fs.h"
#include "platform/OperationSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Tcp.h"

namespace {

class QuietSink : public mv::OperationSink {
 public:
  void Log(const std::string&) override {}
  mv::Answer Ask(const std::string&, mv::Buttons) override { return mv::Answer::Cancel; }
};

const std::string& Home() {
  static const std::string dir = [] {
    std::string d = "/tmp/fuzz_emulator." + std::to_string(::getpid());
    mv::MakeDirs(d + "/cfg");
    mv::MakeDirs(d + "/emulator");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts = TakeParts(in, 4);
  parts.resize(4);

  mv::WriteFileAtomic(Home() + "/emulator/emulator.ini", parts[0]);
  mv::WriteFileAtomic(Home() + "/cfg/mv.ini", parts[1]);
  mv::ProgramFolder home(Home());
  mv::EmulatorSettings s = mv::LoadEmulatorSettings(home, "M", 0);
  mv::CheckEmulatorSettings(s);
  mv::DebugConnectionDiffers(home.Config(), "DebugTcpClient_M", s);
  mv::EmulatorFiles f = mv::EmulatorPaths(home, Home() + "/p.ziv", "M");
  mv::EmulatorConfigText(parts[2], "M", f.mvp, s);
  mv::KeepsHandEdits(parts[3]);
  mv::ShellScript(mv::EmulatorCommand(home, f));

  static mv::TcpListener listener;
  if (listener.Fd() < 0 && !listener.Listen(0)) return 0;
  mv::ConsoleTiming t;
  t.firstWaitMs = 0;
  t.attempts = 1;
  t.attemptMs = 0;
  mv::EmulatorConsole console(t);
  QuietSink sink;
  if (!console.Connect(listener.Port(), sink, [] { return true; })) return 0;
  int peer = listener.Accept(1000);
  if (peer < 0) return 0;
  if (!in.empty()) (void)!::write(peer, in.data(), in.size());
  console.Check();
  ::close(peer);
  console.Check();
  console.Disconnect();
  return 0;
}
