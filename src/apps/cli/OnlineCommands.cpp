// Online commands: tags, put-tag. Both speak to a running runtime over the
// tag bus (jtbus) or mvsvr, without a polling thread: one connection, one
// read or one acknowledged write, then the connection is closed.
#include <exception>

#include "CliCommon.h"
#include "Json.h"
#include "online/JtbustcpClient.h"
#include "online/MvTcpClient.h"
#include "online/Tags.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

// These are the connection settings parsed from the options. jtbus true selects the tag-bus
// client, false selects mvsvr.
struct Target {
  bool jtbus = true;
  std::string host;
  int port = 0;
  std::string filter;
};

bool ParseTarget(const Args& a, Target& t) {
  // --protocol has no default and must be exactly jtbus or mvsvr.
  std::string protocol = a.Get("--protocol");
  if (protocol != "jtbus" && protocol != "mvsvr") {
    Err("--protocol: jtbus or mvsvr");
    return false;
  }
  t.jtbus = protocol == "jtbus";
  t.host = a.Get("--host");
  auto port = ParseInt(a.Get("--port"));
  // --host must be non-empty and --port must be 1..65535. Each failure prints its own message and
  // returns false.
  if (t.host.empty() || !port || *port <= 0 || *port > 65535) {
    Err("--host H --port P are needed (P from 1 to 65535)");
    return false;
  }
  t.port = *port;
  // When --filter is absent, jtbus gets an empty filter and mvsvr gets "*".
  t.filter = FromArg(a.Get("--filter", t.jtbus ? "" : "*"));
  return true;
}

void ConnectFailed(const Target& t, const std::string& why) {
  // The reason is appended in parentheses only when it is non-empty. OpenMvsvr passes none, so it
  // shows just host:port.
  Err("Подключения не выполнено: " + t.host + ":" + std::to_string(t.port) + (why.empty() ? "" : " (" + why + ")"));
}

bool OpenJtbus(TJtbustcpClient& c, const Target& t) {
  c.host = t.host;
  c.port = static_cast<uint16_t>(t.port);
  c.filter = t.filter;
  c.clientDescr = "morvantis-cli";
  // No polling thread is started: Connect and any later Cycle run on the calling thread.
  c.pollThread = false;
  if (c.Connect()) return true;
  ConnectFailed(t, c.LastError());
  return false;
}

// The mvsvr client without its thread: connect, greeting, tag list. A list
// from the cache file does not count, the server must have answered.
bool OpenMvsvr(TmvTcpClient& c, const Target& t, const ProgramFolder& home) {
  // The cache folder is the program folder's path; the tag filter and address come from the
  // target.
  c.Holder().Host = t.host;
  c.Holder().Port = t.port;
  c.Module().TagFilterStr = t.filter;
  c.Module().cacheDir = home.Path();
  // Open alone is not enough: DataValid must also be 0 for the connection to count.
  if (c.Holder().Open() && c.Module().DataValid.load() == 0) return true;
  ConnectFailed(t, "");
  return false;
}

// The tags as one JSON document: the server and every tag with its type
// and its value as a JSON value of that type.
void BeginTagsJson(JsonWriter& j, const Target& t) {
  // This opens the top object and leaves the tags array open. The caller closes both with
  // End().End() after the last tag.
  j.Object().Key("protocol").String(t.jtbus ? "jtbus" : "mvsvr").Key("host").String(t.host);
  j.Key("port").Number(static_cast<int64_t>(t.port)).Key("tags").Array();
}

void TagJson(JsonWriter& j, const TTag& tag) {
  // Only the low 7 bits choose the type, so a code with bit 7 set is treated as the same type
  // without it. This mask is used for the type name and for the value switch.
  const int type = tag.TypeCode() & 0x7F;
  j.Object().Key("name").String(tag.Name()).Key("type").String(TagTypeName(type)).Key("value");
  switch (type) {
    case kBool: j.Bool(tag.AsBool()); break;
    case kLong: j.Number(tag.AsLong()); break;
    case kDouble: j.Number(tag.AsDouble()); break;
    case kString: j.String(tag.AsString()); break;
    // Any type not listed is written as a JSON integer taken from AsInt.
    default: j.Number(static_cast<int64_t>(tag.AsInt()));
  }
  j.End();
}

int Tags(const Context& ctx, const Args& a) {
  Target t;
  // tags takes no positionals; everything comes from options.
  if (!a.positional.empty() || !ParseTarget(a, t)) return kUsage;
  const bool json = a.Flag("--json");
  JsonWriter j;
  // The JSON document is begun before connecting. If the connection fails, it is dropped and
  // nothing is printed.
  if (json) BeginTagsJson(j, t);
  if (t.jtbus) {
    TJtbustcpClient c;
    if (!OpenJtbus(c, t)) return kFailed;
    // Connect returns after the first complete read of values.
    const TTagTable& tags = c.Tags();
    for (int i = 0; i < tags.Count(); ++i) {
      const TTag* tag = tags.Items(i);
      if (json)
        TagJson(j, *tag);
      else
        Out(tag->Name() + "\t" + TagTypeName(tag->TypeCode() & 0x7F) + "\t" + tag->AsString());
    }
    if (json) PrintJson(j.End().End());
    return kOk;
  }
  TmvTcpClient c;
  if (!OpenMvsvr(c, t, ctx.home)) return kFailed;
  auto& m = c.Module();
  m.Work();  // a full read of all values
  // For mvsvr the read result is checked only through errorFlag after Work returns.
  if (m.errorFlag.load()) {
    Err("Ошибка чтения значений");
    return kFailed;
  }
  for (int i = 0; i < m.RecCount(); ++i) {
    // Every mvsvr record is reported as type INT with an integer value.
    if (json)
      j.Object().Key("name").String(m.Rec(i).name).Key("type").String("INT").Key("value").Number(
          static_cast<int64_t>(m.Rec(i).value.load())).End();
    else
      Out(m.Rec(i).name + "\tINT\t" + std::to_string(m.Rec(i).value.load()));
  }
  if (json) PrintJson(j.End().End());
  return kOk;
}

// The command line is strict where a data client would quietly write 0: a
// value that does not fit the tag's type is refused.
bool RequestWrite(TTag& tag, const std::string& text) {
  // false means either that the text does not parse for the tag's type or that the tag's write
  // call returned false. Examples: "yes" for a BOOL and "1.5" for a LONG are refused.
  switch (tag.TypeCode() & 0x7F) {
    case kBool:
      if (text == "on" || text == "1" || text == "true") return tag.WriteBool(true);
      if (text == "off" || text == "0" || text == "false") return tag.WriteBool(false);
      return false;
    case kLong: {
      auto v = ParseInt64(text);
      return v && tag.WriteLong(*v);
    }
    case kDouble: {
      double d;
      return tagconv::ParseDouble(text, d) && tag.WriteDouble(d);
    }
    // A STRING tag takes any text, including an empty one.
    case kString: return tag.WriteString(text);
    default: {
      auto v = ParseInt(text);
      return v && tag.WriteInt(*v);
    }
  }
}

int PutTag(const Context& ctx, const Args& a) {
  Target t;
  // Exactly NAME and VALUE are expected; both pass through FromArg before use.
  if (a.positional.size() != 2 || !ParseTarget(a, t)) return kUsage;
  std::string name = FromArg(a.positional[0]);
  std::string value = FromArg(a.positional[1]);
  if (t.jtbus) {
    TJtbustcpClient c;
    if (!OpenJtbus(c, t)) return kFailed;
    TTag* tag = c.Tags().Find(name);
    if (!tag) {
      Err("Тег не найден: " + name);
      return kFailed;
    }
    // A value that does not fit counts as bad usage (kUsage), even though the connection was
    // already made.
    if (!RequestWrite(*tag, value)) {
      Err("Значение не подходит к типу " + std::string(TagTypeName(tag->TypeCode() & 0x7F)) + ": " + value);
      return kUsage;
    }
    // One cycle sends the write and waits for its acknowledgement.
    if (!c.Cycle()) {
      Err("Запись не подтверждена");
      return kFailed;
    }
    return kOk;
  }
  // mvsvr tags take only integers. The value is parsed before connecting, so a bad value never
  // opens a connection.
  auto v = ParseInt(value);
  if (!v) {
    Err("Значение не подходит к типу INT: " + value);
    return kUsage;
  }
  TmvTcpClient c;
  if (!OpenMvsvr(c, t, ctx.home)) return kFailed;
  auto& m = c.Module();
  int i = m.IndexOfName(name);
  if (i < 0) {
    Err("Тег не найден: " + name);
    return kFailed;
  }
  // The record is marked pending here. Whether that mark is still set after Work decides the
  // result.
  m.Rec(i).RequestWrite(*v);
  m.Work();  // sends the write; the answer "109 !" clears the pending mark
  if (m.Rec(i).WritePending()) {
    Err("Запись не подтверждена");
    return kFailed;
  }
  return kOk;
}

// This help text is shared by the --protocol option of tags and put-tag.
constexpr const char* kProtocolText = "jtbus: the tag bus (Jtbustcp); mvsvr: the runtime's text protocol";

// One entry each for tags and put-tag, giving name, handler, usage line and help.
const Registrar reg{
    {"tags", Tags, "--protocol jtbus|mvsvr --host H --port P [--filter F] [--json]", {},
     {.theme = Theme::Online,
      .summary = "print the tags of a running runtime",
      .description = "Connects to a runtime (a controller, the emulator or morvantis-simrt), waits for the first "
                     "complete read of values and prints every tag as NAME TAB TYPE TAB VALUE, then disconnects.",
      .options = {{"--protocol", "jtbus|mvsvr", kProtocolText},
                  {"--host", "H", "the server's address"},
                  {"--port", "P", "the server's port (the tag bus: 30000, mvsvr: 3033 by default on a runtime)"},
                  {"--filter", "F", "the server-side tag filter (tag bus: a regular expression; mvsvr: a mask)"},
                  {"--json", "", "one JSON document: protocol, host, port and the tags (name, type, typed value)"}},
      .exits = "0 printed, 1 no connection or the values could not be read, 2 bad usage",
      .example = "morvantis-cli tags --protocol jtbus --host 127.0.0.1 --port 30000 --json"}},
    {"put-tag", PutTag, "--protocol jtbus|mvsvr --host H --port P [--filter F] NAME VALUE", {},
     {.theme = Theme::Online,
      .summary = "write one tag of a running runtime",
      .description = "Connects to a runtime, writes the tag and returns once the server has acknowledged the write. "
                     "A value that does not fit the tag's type is refused (BOOL takes 1/0, on/off, true/false).",
      .args = {{"NAME", "the tag's name"}, {"VALUE", "the value"}},
      .options = {{"--protocol", "jtbus|mvsvr", kProtocolText},
                  {"--host", "H", "the server's address"},
                  {"--port", "P", "the server's port"},
                  {"--filter", "F", "the server-side tag filter"}},
      .exits = "0 written and acknowledged, 1 no connection, no such tag or no acknowledgement, 2 bad usage or a "
               "value that does not fit",
      .example = "morvantis-cli put-tag --protocol jtbus --host 127.0.0.1 --port 30000 line1.PUMP1.Q 1"}},
};

}  // namespace
}  // namespace mv::cli
