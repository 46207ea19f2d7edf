// Schema commands: schema FILE GROUP_ID show|build|auto-order|rename ALIAS.
#include "CliCommon.h"
#include "CliSink.h"
#include "Json.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "schema/PinFilter.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

// A pin of the listing, Hex4(block) "." caption, as its two parts.
void PinJson(JsonWriter& j, std::string_view pin) {
  // Splits a pin text at fixed places: the first four characters are the block, and everything
  // after the fifth (the "." separator) is the caption. A text of five characters or fewer gets an
  // empty caption. For example, "0012.Out" gives block "0012" and pin "Out".
  j.Key("block").String(pin.substr(0, 4)).Key("pin").String(pin.size() > 5 ? pin.substr(5) : std::string_view());
}

// The listing of "show" as one JSON document, field by field.
void PrintSchemaJson(const std::vector<std::string>& listing) {
  JsonWriter j;
  j.Object();
  // Each kind becomes an array key by adding "s", and the arrays come in this order: bricks,
  // lines, marks, comments.
  const char* const kinds[] = {"brick", "line", "mark", "comment"};
  for (const std::string& line : listing) {
    // Only a "schema" line with exactly four fields fills the "schema" object; other lines are
    // left to the per-kind loops below.
    auto f = SplitAll(line, '\t');
    if (f[0] == "schema" && f.size() == 4)
      j.Key("schema").Object().Key("alias").String(f[1]).Key("width").Value(f[2]).Key("height").Value(f[3]).End();
  }
  // The whole listing is scanned once per kind, so records are grouped by kind and keep their
  // listing order within each kind.
  for (const char* kind : kinds) {
    j.Key(std::string(kind) + "s").Array();
    for (const std::string& line : listing) {
      auto f = SplitAll(line, '\t');
      if (f[0] != kind) continue;
      // Any line whose first field matches the kind yields an object, even when its field count is
      // off; such an object stays empty.
      j.Object();
      if (f[0] == "brick" && f.size() == 6) {
        j.Key("block").String(f[1]).Key("x").Value(f[2]).Key("y").Value(f[3]);
        j.Key("width").Value(f[4]).Key("height").Value(f[5]);
      } else if (f[0] == "line" && f.size() == 4) {
        j.Key("from").Object();
        PinJson(j, f[1]);
        j.End().Key("to").Object();
        PinJson(j, f[2]);
        j.End().Key("points").Array();
        // Points are blank-separated "x,y" words, and each becomes a two-element array; a word
        // without a comma is dropped. For example, "10,20 30,40" gives [[10,20],[30,40]].
        for (auto point : SplitWords(f[3], ' ')) {
          auto comma = point.find(',');
          if (comma == std::string_view::npos) continue;
          j.Array().Value(point.substr(0, comma)).Value(point.substr(comma + 1)).End();
        }
        j.End();
      } else if (f[0] == "mark" && f.size() == 4) {
        j.Key("direction").String(f[1]);
        // A mark writes the block and pin keys straight into its own object, beside direction and
        // text, not into a nested object as a line does.
        PinJson(j, f[2]);
        j.Key("text").String(f[3]);
      } else if (f[0] == "comment" && f.size() == 4) {
        j.Key("x").Value(f[1]).Key("y").Value(f[2]).Key("text").String(f[3]);
      }
      j.End();
    }
    j.End();
  }
  // This End closes the top-level object opened at the start.
  PrintJson(j.End());
}

// Returns kUsage for malformed arguments or an unreadable project, and kFailed for a missing group
// or schema, a refused question or a failed auto-order. Otherwise it returns kOk or whatever
// SaveForCommand gives.
int Schema(const Context&, const Args& a) {
  const auto& pos = a.positional;
  if (pos.size() < 3) return kUsage;
  const std::string& file = pos[0];
  const std::string& op = pos[2];
  const bool known = op == "show" || op == "build" || op == "auto-order" || op == "rename";
  // For example, "a.ziv 3 rename" without an alias has three positionals and is bad usage, and so
  // is "show" with an extra word.
  if (!known || pos.size() != (op == "rename" ? 4u : 3u)) return kUsage;
  auto groupId = ParseInt(pos[1]);
  if (!groupId) {
    Err("GROUP_ID: a decimal group number");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  // A number that parses but names no group is kFailed, exit 1, not bad usage.
  const TFilterRec* group = p.Groups.Find(*groupId);
  if (!group) {
    Err("Нет группы " + DecStr(*groupId));
    return kFailed;
  }
  SchemaEnv env;
  // The pin filters that main loads before every command decide which pins the bricks show.
  env.GlobalFilter = &PinFilters();

  TslSchema* s = p.Schemas.ByGroup(*groupId);
  if (op == "build") {
    // Only build creates a missing schema; every other operation fails below when the group has
    // none.
    if (!s) s = CreateSchema(p, *groupId);
    Build(p, *s, env);
    return SaveForCommand(p, file);
  }
  if (!s) {
    Err("У группы " + group->Name + " нет схемы");
    return kFailed;
  }
  if (op == "show") {
    // The schema is built in memory only and never saved, so the listing follows the group's
    // current blocks while the files stay untouched.
    Build(p, *s, env);
    if (a.Flag("--json")) {
      PrintSchemaJson(SchemaListing(*s));
      return kOk;
    }
    for (const auto& line : SchemaListing(*s)) Out(line);
    return kOk;
  }
  if (op == "rename") {
    // Rename works on the schema as stored, without building it first.
    RenameSchema(p, *s, FromArg(pos[3]));
    return SaveForCommand(p, file);
  }
  // auto-order: the schema as the window shows it, then the question.
  Build(p, *s, env);
  CliSink sink(a);
  // Any answer but Yes ends with kFailed before AutoOrder changes anything.
  if (sink.Ask(AutoOrderQuestion(), Buttons::YesNo) != Answer::Yes) return kFailed;
  AutoOrderResult r = AutoOrder(p, *s, env);
  // A failed auto-order reports its own message and saves nothing.
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  return SaveForCommand(p, file);
}

// Registers the command during static initialisation; its description spells out the tab-separated
// listing that PrintSchemaJson parses.
const Registrar kRegistrar{
    {"schema", Schema, "FILE GROUP_ID show|build|auto-order|rename ALIAS [--json] [--yes|--no]", {},
     {.theme = Theme::Schemas,
      .summary = "show, build, order or rename a group's schema",
      .description =
          "Works on the schema of a group (the .sch file beside the project).\n\n"
          "show: builds the schema in memory and prints it, saving nothing: \"schema\" TAB alias TAB width TAB "
          "height; per brick \"brick\" TAB Hex4(addr) TAB x TAB y TAB width TAB height; per line \"line\" TAB "
          "Hex4(addr) \".\" output caption TAB Hex4(addr) \".\" input caption TAB the points \"x,y\" joined by "
          "blanks; per mark \"mark\" TAB in|out TAB Hex4(addr) \".\" pin caption TAB text; per comment \"comment\" "
          "TAB x TAB y TAB caption.\n\n"
          "build: creates the schema when the group has none and brings it in step with the group's blocks. "
          "auto-order: gives the blocks processing orders by their position (asks first). rename ALIAS: renames "
          "the schema with the blocks' group lists. These three save. Bricks show the pins the pin filters of "
          "cfg/mv_sl_gpf.dat let through.",
      .args = {{"FILE", "the project (.ziv)"},
               {"GROUP_ID", "the group's number"},
               {"show|build|auto-order|rename", "what to do"},
               {"ALIAS", "the new name (rename)"}},
      .options = {{"--json", "", "show: one JSON document with schema, bricks, lines, marks and comments"}},
      .asks = true,
      .exits = "0 done, 1 no such group, the group has no schema (show, auto-order, rename), the question was "
               "answered No or the save failed, 2 bad usage or unreadable project",
      .example = "morvantis-cli schema line1.ziv 3 show --json"}},
};

}  // namespace
}  // namespace mv::cli
