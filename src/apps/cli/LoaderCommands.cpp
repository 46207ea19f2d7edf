// I-7188 commands: build-i7188, load, load-tcp, plc, save-values, oper-data.

#include <cstdio>
#include <iostream>

#include "CliCommon.h"
#include "CliSink.h"
#include "load_i7188/BuildFiles.h"
#include "load_i7188/ComLoad.h"
#include "load_i7188/TcpLoader.h"
#include "load_i7188/LoaderConsole.h"
#include "load_i7188/SaveValues.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

// The monitoring and the wait for a started program end after this long:
// nobody presses "Прервать" in a script.
int WaitLimitMs(const Args& a) {
  // --wait is given in seconds and defaults to 120. A missing, unparsable, zero or negative value
  // falls back to 120000 ms, so there is always a finite limit. Example: --wait 30 gives 30000.
  auto s = ParseInt(a.Get("--wait", "120"));
  return s && *s > 0 ? *s * 1000 : 120000;
}

// The choice dialog on a terminal; elsewhere the answer is cancel.
LoadChoice AskChoice(CliSink& sink, bool hotAllowed) {
  // When the sink is not interactive, nothing is printed and stdin is not read. A script therefore
  // gets a cancel instead of blocking on a prompt.
  if (!sink.Interactive()) return LoadChoice::Cancel;
  sink.Log("Выберите действие:");
  sink.Log("  1 - Загрузка с остановом");
  if (hotAllowed) sink.Log("  2 - Загрузка \"на ходу\"");
  sink.Log("  0 - Отмена");
  sink.Finish();
  std::string reply;
  std::getline(std::cin, reply);
  // The reply is trimmed, so " 1 " counts as 1. "2" is accepted only when a hot load is offered.
  // Anything else cancels, including an empty line, end of input, or "2" when hot is not allowed.
  reply = Trim(reply);
  if (reply == "1") return LoadChoice::Stop;
  if (reply == "2" && hotAllowed) return LoadChoice::Hot;
  return LoadChoice::Cancel;
}

// Exactly one positional (the project) and a --platform that PlatformFromFolder recognises are
// required. Either one missing gives kUsage before the project is read.
int BuildI7188(const Context& ctx, const Args& a) {
  I7188Platform pl;
  if (a.positional.size() != 1 || !PlatformFromFolder(a.Get("--platform"), pl)) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  CliSink sink(a);
  bool ok = false;
  // ok is assigned only inside the lambda run by RunOperation. If the lambda never reaches that
  // assignment, ok stays false and the exit code is kFailed.
  RunOperation(sink, [&] {
    sink.Log("Подготовка данных к загрузке...");
    ok = PrepareLoadFiles(ctx.home, p, pl, sink);
    sink.Log(ok ? " - ок" : "Ошибка создания управляющей программы ПЛК!");
  });
  return ok ? kOk : kFailed;
}

int Load(const Context& ctx, const Args& a) {
  // --port and --loader are both required. The project is not opened until the options pass these
  // checks.
  if (a.positional.size() != 1 || !a.Has("--port") || !a.Has("--loader")) return kUsage;
  const std::string mode = a.Get("--mode");
  // An empty --mode means "not given"; any other value must be exactly stop or hot.
  if (!mode.empty() && mode != "stop" && mode != "hot") return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  CliSink sink(a);
  // The console is bound to the program folder, the project and the sink. The port is set on it
  // before the loader is made from it by name.
  LoaderConsole console(ctx.home, p, sink);
  console.SetPort(a.Get("--port"));
  auto loader = LoaderByArgument(console, a.Get("--loader"));
  // An unknown --loader name is reported with the name as typed and counts as bad usage.
  if (!loader) {
    Err("Загрузчик для платформы \"" + FromArg(a.Get("--loader")) + "\" не найден!");
    return kUsage;
  }
  ComLoadOptions opt;
  opt.monitorLimitMs = WaitLimitMs(a);
  // --mode stop always loads with stop. --mode hot loads hot only when the loader offers it;
  // otherwise it cancels rather than falling back to stop. Without --mode, a terminal is asked and
  // anything else gets a cancel.
  opt.choose = [&](bool hotAllowed) {
    if (mode == "stop") return LoadChoice::Stop;
    if (mode == "hot") return hotAllowed ? LoadChoice::Hot : LoadChoice::Cancel;
    return AskChoice(sink, hotAllowed);
  };
  ComLoadResult r = ComLoadResult::Failed;
  RunOperation(sink, [&] { r = RunComLoad(*loader, opt); });
  // Only Loaded maps to kOk. A cancelled or refused load ends with kFailed, as the help's exit
  // codes describe.
  return r == ComLoadResult::Loaded ? kOk : kFailed;
}

int LoadTcp(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  // --host and --port change only the in-memory settings that the TCP loader reads. The project
  // file itself is not saved by this command.
  if (a.Has("--host")) p.Settings.IpAddr = a.Get("--host");
  if (a.Has("--port")) {
    auto port = ParseInt(a.Get("--port"));
    // The port must be 1..65535; for example 0 or 70000 gives kUsage.
    if (!port || *port <= 0 || *port > 65535) return kUsage;
    p.Settings.IpPort = *port;
  }
  CliSink sink(a);
  // The loader is built after the overrides, so it uses the overridden address.
  TLoaderBTcp7188ex loader(ctx.home, p, sink);
  TcpLoadOptions opt;
  opt.waitLimitMs = WaitLimitMs(a);
  const std::string mode = a.Get("--mode");
  // Over TCP only stop is accepted for --mode; "hot" is bad usage.
  if (!mode.empty() && mode != "stop") return kUsage;
  // Without --mode the choice dialog is one more question for --yes / --no.
  opt.chooseLoad = [&] {
    // --mode stop and --yes both win over --no. With none of them, a terminal is asked with hot
    // not offered, and a non-terminal gets cancel, which means false.
    if (mode == "stop" || a.Flag("--yes")) return true;
    if (a.Flag("--no")) return false;
    return AskChoice(sink, false) == LoadChoice::Stop;
  };
  TcpLoadResult r = TcpLoadResult::Failed;
  RunOperation(sink, [&] { r = RunTcpLoad(loader, opt); });
  return r == TcpLoadResult::Loaded ? kOk : kFailed;
}

int Plc(const Context& ctx, const Args& a) {
  // positional[0] is the action and positional[1] the project. The action is checked before the
  // project is opened.
  if (a.positional.size() != 2) return kUsage;
  const std::string& what = a.positional[0];
  if (what != "start" && what != "stop" && what != "identify") return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[1])) return kUsage;
  CliSink sink(a);
  bool ok = false;
  // With --tcp, neither --port nor --loader is needed; the loader takes the controller's address
  // from the project settings. Unlike the serial branch, no confirmation is asked.
  if (a.Flag("--tcp")) {
    TLoaderBTcp7188ex loader(ctx.home, p, sink);
    RunOperation(sink, [&] {
      if (what == "start") {
        // StartPLC gives no result here, so a start counts as done once the call returns.
        loader.StartPLC();
        ok = true;
      } else if (what == "stop") {
        ok = loader.StopPLC();
      } else {
        // Identify over TCP succeeds when FindModule returns nonzero.
        ok = loader.FindModule() != 0;
      }
    });
    return ok ? kOk : kFailed;
  }
  // Over serial, --port is always required, and --loader only for start and stop.
  if (!a.Has("--port") || (what != "identify" && !a.Has("--loader"))) return kUsage;
  LoaderConsole console(ctx.home, p, sink);
  console.SetPort(a.Get("--port"));
  if (what == "identify") {
    // The loaders vector keeps ownership while list holds raw pointers into it. The vector
    // therefore stays alive for the whole IdentifyPlatform call, and success means some loader's
    // platform was returned.
    auto loaders = MakeComLoaders(console);
    std::vector<TLoaderABase*> list;
    for (auto& l : loaders) list.push_back(l.get());
    RunOperation(sink, [&] { ok = IdentifyPlatform(console, list) != nullptr; });
    return ok ? kOk : kFailed;
  }
  auto loader = LoaderByArgument(console, a.Get("--loader"));
  // An unknown loader name gives kUsage here without a message of its own.
  if (!loader) return kUsage;
  const bool start = what == "start";
  // Any answer other than Ok stops before the controller is touched and gives kFailed.
  if (sink.Ask(start ? "Выполнить старт ПЛК?" : "Выполнить стоп ПЛК?", Buttons::OkCancel) != Answer::Ok) return kFailed;
  RunOperation(sink, [&] {
    if (start) {
      loader->StartPLC();
      ok = true;
    } else {
      ok = loader->StopPLC();
    }
  });
  return ok ? kOk : kFailed;
}

int SaveValues(const Context& ctx, const Args& a) {
  // positional[0] chooses get or apply; anything else falls through to kUsage at the end.
  if (a.positional.empty()) return kUsage;
  const std::string& what = a.positional[0];
  if (what == "get") {
    // The equality test demands exactly one of --port and --tcp. Both given or neither given is
    // bad usage. Example: --port 3 alone gives Has true and Flag false, so it is accepted.
    if (a.positional.size() != 2 || !a.Has("--out") || (a.Has("--port") == a.Flag("--tcp"))) return kUsage;
    TProject p;
    if (!OpenForCommand(p, a.positional[1])) return kUsage;
    CliSink sink(a);
    const std::string out = a.Get("--out");
    bool ok = false;
    if (a.Flag("--tcp")) {
      TLoaderBTcp7188ex loader(ctx.home, p, sink);
      // The TCP reader reports success as true, while the serial reader below reports it as 0.
      RunOperation(sink, [&] { ok = loader.GetSaveValues(out); });
    } else {
      LoaderConsole console(ctx.home, p, sink);
      console.SetPort(a.Get("--port"));
      RunOperation(sink, [&] { ok = GetSaveValuesSerial(console, out) == 0; });
    }
    return ok ? kOk : kFailed;
  }
  if (what == "apply") {
    if (a.positional.size() != 3) return kUsage;
    // The file name is kept because the project is written back to it after a successful apply.
    const std::string file = a.positional[1];
    TProject p;
    if (!OpenForCommand(p, file)) return kUsage;
    CliSink sink(a);
    // r starts at 1, so a lambda that never assigns it is treated like the bad-usage result.
    int r = 1;
    RunOperation(sink, [&] {
      // The COM window keeps a log file of the changes; the TCP window does not.
      r = p.Settings.PlatformId == 0 ? LoadSaveValuesSerial(p, ctx.home, a.positional[2], sink)
                                     : ApplySaveTable(p, ctx.home, a.positional[2], std::string(), sink);
    });
    sink.Finish();
    // A result of 1 maps to kUsage and any other nonzero result to kFailed. Only 0 goes on to save
    // the project.
    if (r == 1) return kUsage;
    if (r != 0) return kFailed;
    // The save goes straight through SaveProject, so unlike SaveForCommand no progress line is
    // shown.
    FileResult saved = SaveProject(p, file);
    if (!saved.ok) {
      Err(saved.message);
      return kFailed;
    }
    return kOk;
  }
  return kUsage;
}

// Operational data live only while the program runs; the command line keeps
// them between a read and a write in a dump file: Hex4(address) "=" hex bytes.
std::string OperDump(const TProject& p) {
  // Only blocks with OperDataValid set are written, and null entries are skipped. Example: a block
  // at 0x0030 holding bytes 0x01 0x20 gives the line "0030=0120" followed by kCrLf.
  std::string out;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d || !d->OperDataValid) continue;
    out += Hex4(d->Addr) + "=";
    // The cast to uint8_t stops bytes above 0x7F from sign-extending where char is signed.
    for (char ch : d->OperData) out += Hex2(static_cast<uint8_t>(ch));
    out += kCrLf;
  }
  return out;
}

bool ReadOperDump(TProject& p, const std::string& text) {
  // This reads the format OperDump writes. It stops with false at the first bad line, but blocks
  // filled from earlier lines keep their new data.
  for (std::string_view line : SplitLines(text)) {
    if (IsBlank(line)) continue;
    size_t eq = line.find('=');
    // A line without '=' or with nothing before it is rejected.
    if (eq == std::string_view::npos || eq == 0) return false;
    // The address before '=' is parsed as hex and looked up with Edit. An address with no block
    // gives null and rejects the line.
    TBaseDevice* d = p.Edit(HexToWord(line.substr(0, eq)));
    std::string_view hex = TrimView(line.substr(eq + 1));
    // An odd number of hex digits is rejected; for example "0030=012" fails.
    if (!d || hex.size() % 2 != 0) return false;
    d->OperData.clear();
    // Each pair of digits becomes one byte. Only the ends of the hex part are trimmed. An empty
    // part after '=' leaves the block with empty data that is still marked valid.
    for (size_t k = 0; k < hex.size(); k += 2) d->OperData += static_cast<char>(HexToWord(hex.substr(k, 2)));
    d->OperDataValid = true;
  }
  return true;
}

int OperData(const Context& ctx, const Args& a) {
  // --port is needed for both read and write. --in and --out are optional.
  if (a.positional.size() != 2 || !a.Has("--port")) return kUsage;
  const std::string& what = a.positional[0];
  if (what != "read" && what != "write") return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[1])) return kUsage;
  CliSink sink(a);
  LoaderConsole console(ctx.home, p, sink);
  console.SetPort(a.Get("--port"));
  // --in is used only for write, and is loaded into the project before the transfer. Given with
  // read, it is ignored.
  if (what == "write" && a.Has("--in")) {
    std::string text;
    // An unreadable file and a malformed dump both give the same message and kUsage.
    if (!ReadWholeFile(a.Get("--in"), text) || !ReadOperDump(p, text)) {
      Err("Ошибка открытия файла!");
      return kUsage;
    }
    // This is set only when the data came from --in. A write without --in leaves the console's
    // flag as it was.
    console.operDataRead = true;
  }
  bool ok = false;
  RunOperation(sink, [&] { ok = what == "read" ? ReadOperData(console) : WriteOperData(console); });
  sink.Finish();
  // The dump is written only after a successful read. If writing the file fails, the result is
  // kFailed even though the controller read succeeded.
  if (ok && what == "read" && a.Has("--out") && !WriteFileAtomic(a.Get("--out"), OperDump(p))) {
    Err("Ошибка записи в файл данных:\r\n" + FromArg(a.Get("--out")));
    return kFailed;
  }
  return ok ? kOk : kFailed;
}

// This help text is shared by the --wait option of load and load-tcp.
constexpr const char* kWaitText =
    "how long to wait for the controller's monitoring and the started program, in seconds (default 120)";

// Each entry gives the command name, its handler, the usage line and the help. The exits texts
// read kOk as 0, kFailed as 1 and kUsage as 2, matching the handlers' returns.
const Registrar kRegistrar{
    {"build-i7188", BuildI7188, "FILE --platform i7188|i7188xa|i7188xa2|i7188ex", {},
     {.theme = Theme::Controllers,
      .summary = "prepare and build the files of an I-7188",
      .description = "Saves a compact copy of the project into the folder DiskPLC, writes the runtime sources of the "
                     "block types it uses and runs the external build batch of the platform (started through "
                     "[Tools] BatchRunner of cfg/mv.ini when set). The log shows each step.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--platform", "i7188|i7188xa|i7188xa2|i7188ex", "the controller platform (its build folder)"}},
      .example = "morvantis-cli build-i7188 line1.ziv --platform i7188xa"}},
    {"load", Load, "FILE --loader LOAD_I7188|LOAD_I7188XA|LOAD_I7188XA2 --port PORT [--mode stop|hot] [--wait S]", {},
     {.theme = Theme::Controllers,
      .summary = "build and load an I-7188 controller over a serial port",
      .description = "Runs \"Запись!\" of the COM loader window: saves and builds the controller files, reads the "
                     "saved values (and for a hot load the run-time state), transfers the files and restarts the "
                     "controller. --mode answers the choice between a load with stop and a hot load; --yes / --no "
                     "answer every other question. Ctrl+C asks the load to stop. On a terminal a progress line shows "
                     "each file's transfer.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--loader", "LOAD_I7188|LOAD_I7188XA|LOAD_I7188XA2", "the loader of the platform"},
                  {"--port", "PORT", "the COM port number (cfg/mv.ini [SerialPorts]) or a device path", "*"},
                  {"--mode", "stop|hot", "load with stop, or hot load (without it the choice is asked on a terminal)"},
                  {"--wait", "S", kWaitText}},
      .asks = true,
      .exits = "0 loaded, 1 the load failed or was refused, 2 bad usage or unreadable project",
      .example = "morvantis-cli load line1.ziv --loader LOAD_I7188XA --port 3 --mode stop --yes"}},
    {"load-tcp", LoadTcp, "FILE [--host H] [--port P] [--mode stop] [--wait S]", {},
     {.theme = Theme::Controllers,
      .summary = "build and load an I-7188EX controller over TCP",
      .description = "Runs \"Запись!\" of the TCP loader window against the controller address of the project's "
                     "settings (or --host / --port). On a terminal a progress line shows each file's transfer.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--host", "H", "the controller's address instead of the project's"},
                  {"--port", "P", "the controller's TCP port instead of the project's"},
                  {"--mode", "stop", "answer the choice dialog with the load with stop"},
                  {"--wait", "S", kWaitText}},
      .asks = true,
      .exits = "0 loaded, 1 the load failed or was refused, 2 bad usage or unreadable project",
      .example = "morvantis-cli load-tcp line1.ziv --host 192.168.0.30 --mode stop --yes"}},
    {"plc", Plc, "start|stop|identify FILE --loader L --port PORT (or --tcp)", {},
     {.theme = Theme::Controllers,
      .summary = "start, stop or identify a controller",
      .description = "Starts or stops the controller's program, or finds out which platform answers on the port, "
                     "over the serial console (--loader and --port; identify needs only --port) or for an I-7188EX "
                     "over TCP (--tcp, address from the project).",
      .args = {{"start|stop|identify", "what to do"}, {"FILE", "the project (.ziv)"}},
      .options = {{"--loader", "L", "the loader: LOAD_I7188, LOAD_I7188XA or LOAD_I7188XA2",
                   "LOAD_I7188|LOAD_I7188XA|LOAD_I7188XA2"},
                  {"--port", "PORT", "the COM port number or a device path", "*"},
                  {"--tcp", "", "the I-7188EX over TCP"}},
      .asks = true,
      .exits = "0 done, 1 the controller did not answer or refused, 2 bad usage or unreadable project",
      .example = "morvantis-cli plc stop line1.ziv --loader LOAD_I7188XA --port 3 --yes"}},
    {"save-values", SaveValues, "get FILE (--port PORT | --tcp) --out TABLE.stb | apply FILE TABLE.stb", {},
     {.theme = Theme::Controllers,
      .summary = "read saved values, or apply a save table",
      .description = "get: reads the values the controller keeps over a load into a save table (over the serial "
                     "console, or TCP for an I-7188EX). apply: writes a save table's values into the blocks' initial "
                     "values and saves the project. On a terminal a progress line shows the reading.",
      .args = {{"get|apply", "what to do"}, {"FILE", "the project (.ziv)"}, {"TABLE.stb", "the save table (apply)"}},
      .options = {{"--port", "PORT", "the COM port number or a device path (get)", "*"},
                  {"--tcp", "", "read from an I-7188EX over TCP (get)"},
                  {"--out", "TABLE.stb", "the save table to write (get)"}},
      .exits = "0 done, 1 the controller did not answer, the table does not fit or the save failed, 2 bad usage or "
               "unreadable input",
      .example = "morvantis-cli save-values get line1.ziv --port 3 --out line1.stb"}},
    {"oper-data", OperData, "read|write FILE --port PORT [--out DUMP | --in DUMP]", {},
     {.theme = Theme::Controllers,
      .summary = "read or write the controller's operational data",
      .description = "Reads every block's operational data from the controller, or writes them back. They live only "
                     "while the program runs: --out keeps what was read in a dump file (Hex4(address) \"=\" hex "
                     "bytes a line), --in gives it to a later write. On a terminal a progress line shows the pass.",
      .args = {{"read|write", "what to do"}, {"FILE", "the project (.ziv)"}},
      .options = {{"--port", "PORT", "the COM port number or a device path", "*"},
                  {"--out", "DUMP", "write what was read to this file (read)", "*"},
                  {"--in", "DUMP", "the data to write (write)", "*"}},
      .exits = "0 done, 1 the controller did not answer or refused, 2 bad usage or unreadable input",
      .example = "morvantis-cli oper-data read line1.ziv --port 3 --out line1.oper"}},
};

}  // namespace
}  // namespace mv::cli
