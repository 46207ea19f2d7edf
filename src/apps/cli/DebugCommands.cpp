// Online debugging commands: watch, write-value, take-values. They drive the
// debugging session the window uses: the COM debug link (its dialect from
// the project's platform) or the project's TCP data client.
#include <chrono>
#include <thread>

#include "CliCommon.h"
#include "CliSink.h"
#include "Json.h"
#include "model/Order.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "online/DataClients.h"
#include "online/DebugSession.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

// The tag bus reads every value before its start returns; mvsvr in its
// first cycle. A server that needs longer is not working.
constexpr int kTcpValuesMs = 20000;
// The first news of the COM link is whether its port opened.
constexpr int kPortOpenMs = 10000;
// One write: the reply comes within the link's read time-out; the round
// before it may still be polling a silent controller.
constexpr int kWriteWaitMs = 60000;
// A write goes at the start of a round: the rounds of write-value (over
// nothing) follow each other quickly. take-values needs one round only.
constexpr int kWriteRoundMs = 100;
constexpr int kOneRoundMs = 3600 * 1000;

struct Link {
  bool tcp = false;
  std::string port;
};

bool ParseLink(const Args& a, Link& l) {
  l.tcp = a.Flag("--tcp");
  if (l.tcp == a.Has("--port")) {
    Err("--port PORT or --tcp");
    return false;
  }
  l.port = a.Get("--port");
  return true;
}

std::vector<uint16_t> TreeOrder(const TProject& p) {
  std::vector<uint16_t> blocks;
  for (const TBaseDevice* d : p.Blocks())
    if (d) blocks.push_back(d->Addr);
  return BlockTreeOrder(p, blocks, TreeSort::ByName);
}

bool Cancelled(const CliSink& sink) { return sink.Cancelled(); }

// Prints the messages of the COM link, and a link going down and coming
// back (with the reason); false when the port is not usable.
bool ReportEvents(const std::vector<DebugEvent>& events) {
  bool ok = true;
  for (const auto& e : events) {
    if (e.kind == DebugEventKind::Error) {
      Err(e.text);
      ok = false;
    } else if (e.kind == DebugEventKind::LinkDown || e.kind == DebugEventKind::LinkUp) {
      Err(e.text);
    }
  }
  return ok;
}

// Starts the COM link on the port given and waits until it says whether the
// port opened. A port that cannot be used ends the command.
bool StartCom(TDebugSession& s, const Link& l, int periodMs, const CliSink& sink) {
  DebugComSettings settings = LoadDebugComSettings(s.Home(), s.Project());
  settings.port = l.port;
  if (periodMs > 0) settings.periodMs = periodMs;
  s.StartCom(settings);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPortOpenMs);
  while (std::chrono::steady_clock::now() < deadline && !Cancelled(sink)) {
    s.ComLink()->WaitUpdate(50);
    auto r = s.Refresh();
    if (!r.events.empty()) return ReportEvents(r.events);
  }
  return false;
}

bool StartTcp(TDebugSession& s) {
  s.StartTcp();
  if (s.WaitTcpValues(kTcpValuesMs)) return true;
  const TDataClient* c = s.DataClient();
  Err("Подключения не выполнено: " + c->ServerHost() + ":" + std::to_string(c->ServerPort()));
  return false;
}

// Waits for the next completed round of the COM link, applying its values.
bool NextComRound(TDebugSession& s, uint64_t& seen, const CliSink& sink) {
  while (!Cancelled(sink)) {
    s.ComLink()->WaitUpdate(100);
    auto r = s.Refresh();
    ReportEvents(r.events);
    if (r.comRounds > seen) {
      seen = r.comRounds;
      return true;
    }
  }
  return false;
}

void SleepUnlessCancelled(int ms, const CliSink& sink) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Cancelled(sink) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::optional<unsigned> HexArg(const std::string& s, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  for (char c : s)
    if (!IsHexDigit(UpperAsciiChar(c))) return std::nullopt;
  return HexToWord(UpperAscii(s));
}

int Watch(const Context& ctx, const Args& a) {
  Link l;
  if (a.positional.size() != 1 || !ParseLink(a, l)) return kUsage;
  int rounds = 0;  // until Ctrl+C
  if (a.Has("--rounds")) {
    auto n = ParseInt(a.Get("--rounds"));
    if (!n || *n < 1) return kUsage;
    rounds = *n;
  }
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  TDebugSession s(p, ctx.home);
  const std::vector<DebugPollItem> outputs = DebugPollItems(p, TreeOrder(p), true);
  const bool json = a.Flag("--json");
  int64_t round = 0;
  auto print = [&] {
    if (json) {
      // One object a round, on one line, so a reader takes each as it comes.
      JsonWriter j;
      j.Object().Key("round").Number(++round).Key("values").Array();
      for (const auto& it : outputs) {
        const TBaseDevice* d = p.Dev(it.block);
        const TDevComp& c = d->Comps[it.comp];
        j.Object().Key("block").String(Hex4(it.block)).Key("output").String(Hex2(c.Num));
        j.Key("name").String(c.Name).Key("value").Value(s.OutputCell(c, false)).End();
      }
      j.End().End();
      PrintJson(j);
      return;
    }
    for (const auto& it : outputs) {
      const TDevComp& c = p.Dev(it.block)->Comps[it.comp];
      Out(Hex4(it.block) + "." + Hex2(c.Num) + "\t" + s.OutputCell(c, false));
    }
  };
  CliSink sink(a);
  int rc = kOk;
  RunOperation(sink, [&] {
    int printed = 0;
    if (l.tcp) {
      if (!StartTcp(s)) {
        rc = kFailed;
        return;
      }
      const int period = LoadDebugComSettings(s.Home(), p).periodMs;
      while (!Cancelled(sink)) {
        // A connection that drops comes back by itself; the values are empty meanwhile.
        auto r = s.Refresh();
        ReportEvents(r.events);
        if (r.tcpSwitchedOff) {
          Err("Подключение к серверу потеряно");
          rc = kFailed;
          break;
        }
        print();
        if (++printed == rounds) break;
        SleepUnlessCancelled(period, sink);
      }
    } else {
      s.SetComPollItems(outputs, false);
      if (!StartCom(s, l, 0, sink)) {
        rc = kFailed;
      } else {
        uint64_t seen = 0;
        while (NextComRound(s, seen, sink)) {
          print();
          if (++printed == rounds) break;
        }
      }
    }
    s.StopCom();
    s.StopTcp();
  });
  return rc;
}

int WriteValue(const Context& ctx, const Args& a) {
  Link l;
  if (a.positional.size() != 4 || !ParseLink(a, l)) return kUsage;
  auto addr = HexArg(a.positional[1], 4);
  auto num = HexArg(a.positional[2], 2);
  if (!addr || !num) {
    Err("ADDR and NUM are hexadecimal (up to 4 and 2 digits)");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  const TBaseDevice* d = p.Dev(*addr);
  int comp = d ? d->FindOutput(*num) : -1;
  if (comp < 0) {
    Err("Нет выхода " + Hex4(*addr) + "." + Hex2(*num));
    return kUsage;
  }
  const std::string value = FromArg(a.positional[3]);
  TDebugSession s(p, ctx.home);
  CliSink sink(a);
  int rc = kFailed;
  RunOperation(sink, [&] {
    if (l.tcp ? StartTcp(s) : StartCom(s, l, kWriteRoundMs, sink)) {
      if (l.tcp && p.Dev(*addr)->Comps[static_cast<size_t>(comp)].OnlineIndex < 0) {
        Err("Тег не найден: " + ComponentTagNames(*p.Dev(*addr), p.Settings.ModuleName)[static_cast<size_t>(comp)]);
      } else {
        auto w = s.Write(*addr, comp, value, false);
        if (!w.ok) {
          Err(w.message);
          rc = kUsage;
        } else {
          std::string message;
          bool done = s.WaitWrite(w, kWriteWaitMs, message);
          if (done) Out(message); else Err(message);
          rc = done ? kOk : kFailed;
        }
      }
    }
    s.StopCom();
    s.StopTcp();
  });
  return rc;
}

int TakeValues(const Context& ctx, const Args& a) {
  Link l;
  if (a.positional.size() != 1 || !ParseLink(a, l)) return kUsage;
  const std::string file = a.positional[0];
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  CliSink sink(a);
  if (sink.Ask(TakeValuesQuestion(), Buttons::OkCancel) != Answer::Ok) return kFailed;
  TDebugSession s(p, ctx.home);
  TakeValuesResult r;
  bool linked = false;
  RunOperation(sink, [&] {
    if (l.tcp) {
      linked = StartTcp(s);
    } else {
      // The saved tags are all that is needed: one round over them.
      std::vector<DebugPollItem> saved;
      for (const auto& it : DebugPollItems(p, TreeOrder(p))) {
        const TDevComp& c = p.Dev(it.block)->Comps[it.comp];
        if (c.IsTag && c.Initiated && c.TagSaveable != 0) saved.push_back(it);
      }
      s.SetComPollItems(std::move(saved), false);
      uint64_t seen = 0;
      linked = StartCom(s, l, kOneRoundMs, sink) && NextComRound(s, seen, sink);
    }
    if (linked) r = s.TakeValues();
    s.StopCom();
    s.StopTcp();
  });
  if (!linked) return kFailed;
  if (r.accepted == 0) {
    Err(r.error);
    return kFailed;
  }
  Out(r.report);
  if (p.Modified) {
    FileResult saved = SaveProject(p, file);
    if (!saved.ok) {
      Err(saved.message);
      return kFailed;
    }
  }
  return kOk;
}

const Registrar kRegistrar{
    {"watch", Watch, "FILE (--port PORT | --tcp) [--rounds N] [--json]", {},
     {.theme = Theme::Online,
      .summary = "print the online values of every block output",
      .description = "Polls every block output of the running project over the COM debug link (the dialect from the "
                     "project's platform) or the project's TCP data client (settings in cfg/mv.ini "
                     "[DebugTcpClient_MODULE]) and prints, per round, one line per output in block tree order: "
                     "Hex4(address) \".\" Hex2(number) TAB the value in decimal (empty when not valid). Runs until "
                     "Ctrl+C or --rounds.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--port", "PORT", "the controller's COM debug port (number or device path)", "*"},
                  {"--tcp", "", "the project's TCP data client instead"},
                  {"--rounds", "N", "stop after N rounds"},
                  {"--json", "", "one JSON object a round, one a line: round and values (block, output, name, value)"}},
      .exits = "0 stopped by Ctrl+C or after --rounds, 1 the port or the server could not be used or the connection "
               "was lost, 2 bad usage or unreadable project",
      .example = "morvantis-cli watch line1.ziv --tcp --rounds 1 --json"}},
    {"write-value", WriteValue, "FILE (--port PORT | --tcp) ADDR NUM VALUE", {},
     {.theme = Theme::Online,
      .summary = "write one output's value as the debug link does",
      .description = "Writes the value of one block output over the COM debug link or the TCP data client, as "
                     "\"Запись значения тэга\" does, and waits for the controller's answer.",
      .args = {{"FILE", "the project (.ziv)"},
               {"ADDR", "the block's address, hexadecimal"},
               {"NUM", "the output's number, hexadecimal"},
               {"VALUE", "the value, decimal"}},
      .options = {{"--port", "PORT", "the controller's COM debug port (number or device path)", "*"},
                  {"--tcp", "", "the project's TCP data client instead"}},
      .exits = "0 written, 1 the controller refused it or did not answer, 2 bad usage, no such output or unreadable "
               "project",
      .example = "morvantis-cli write-value line1.ziv --tcp 001E 0 1"}},
    {"take-values", TakeValues, "FILE (--port PORT | --tcp) [--yes | --no]", {},
     {.theme = Theme::Online,
      .summary = "take current values of saved tags as initial values",
      .description = "Reads the current values of the saved tags from the running controller and takes them into "
                     "the blocks' initial values, as \"Принять текущие значения в Инит\" does; prints the report "
                     "and saves.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--port", "PORT", "the controller's COM debug port (number or device path)", "*"},
                  {"--tcp", "", "the project's TCP data client instead"}},
      .asks = true,
      .example = "morvantis-cli take-values line1.ziv --tcp --yes"}},
};

}  // namespace
}  // namespace mv::cli
