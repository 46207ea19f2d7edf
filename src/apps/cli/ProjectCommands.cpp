// Project commands: types, new, add, remove, resave, check.
#include "CliCommon.h"
#include "Json.h"
#include "project/Factory.h"
#include "model/Groups.h"
#include "model/Order.h"
#include "model/Project.h"
#include "project/FileProgress.h"
#include "project/ProjectFile.h"
#include "Progress.h"
#include "platform/Fs.h"
#include "schema/PinFilter.h"
#include "text/Str.h"

namespace mv::cli {

namespace {
TslGlobalPinFilter& Filters() {
  // The filter object is built on first use and shared. OpenForCommand passes whatever
  // LoadPinFilters has loaded into it by then.
  static TslGlobalPinFilter filters;
  return filters;
}
}  // namespace

void LoadPinFilters(const ProgramFolder& home) { Filters().Load(home); }
const TslGlobalPinFilter& PinFilters() { return Filters(); }

bool OpenForCommand(TProject& p, const std::string& file) {
  // A missing file is reported with its name and gives false. Callers turn false into kUsage.
  if (!FileExists(file)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(file));
    return false;
  }
  SchemaEnv env;
  // The schema environment points at the shared pin filters.
  env.GlobalFilter = &PinFilters();
  // A large project shows how far the reading is on a terminal.
  ProgressLine line;
  line.Start("reading " + BaseName(file), ProgressLine::Unit::Bytes);
  // The reader's byte counts go straight to the progress line.
  FileResult r = OpenProject(p, file, env, [&](uint64_t done, uint64_t total) { line.Update(done, total); });
  // The line is stopped before any error is printed, so the message does not share the status
  // line.
  line.Stop();
  if (!r.ok) {
    // Nothing is saved over a file that could not be read whole.
    Err(r.message);
    return false;
  }
  return true;
}

// The result is an exit code: kOk, or kFailed with the save's message printed.
int SaveForCommand(TProject& p, const std::string& file) {
  // The XML copy is most of what a save writes; its writer reports it.
  ProgressLine line;
  // The label names the .mvp file derived from the target, e.g. line1.ziv shows "writing
  // line1.mvp".
  line.Start("writing " + BaseName(ChangeExt(file, ".mvp")), ProgressLine::Unit::Bytes);
  FileResult r = SaveProject(p, file, [&](uint64_t done, uint64_t total) { line.Update(done, total); });
  line.Stop();
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  return kOk;
}

namespace {

int Types(const Context&, const Args& a) {
  // Without --json, only the names are printed, one per line.
  if (!a.positional.empty()) return kUsage;
  if (!a.Flag("--json")) {
    for (const auto& t : TypeNames()) Out(t);
    return kOk;
  }
  JsonWriter j;
  j.Object().Key("types").Array();
  for (const auto& t : TypeNames()) {
    j.Object().Key("name").String(t).Key("class").String(ClassOfType(t));
    // Where the add-block dialog offers it; types it does not offer have none.
    const CatalogueCategory* category = nullptr;
    std::string node;
    // Every category is scanned. The !category test keeps the first matching node and ignores
    // later ones.
    for (const auto& cat : Catalogue())
      for (const auto& n : cat.nodes)
        if (!category && NodeType(n) == t) {
          category = &cat;
          node = n;
        }
    j.Key("category");
    if (category) j.String(category->caption); else j.Null();
    j.Key("description");
    // The catalogue node reads "TYPE - description".
    const size_t dash = node.find(" - ");
    // The description is the text after the first " - ". If there is no dash, or the type has no
    // node, it is null.
    if (dash != std::string::npos) j.String(node.substr(dash + 3)); else j.Null();
    j.End();
  }
  j.End().End();
  PrintJson(j);
  return kOk;
}

int New(const Context&, const Args& a) {
  // New refuses an existing file with kFailed, not kUsage, so nothing is overwritten.
  if (a.positional.size() != 1) return kUsage;
  const std::string& file = a.positional[0];
  if (FileExists(file)) {
    Err("Файл уже существует:\r\n" + FromArg(file));
    return kFailed;
  }
  TProject p;
  p.Settings.ProjectName = FromArg(a.Get("--name"));
  p.Settings.ModuleName = FromArg(a.Get("--module"));
  if (a.Has("--platform")) {
    auto v = ParseInt(a.Get("--platform"));
    // --platform must be an integer from 0 to 2.
    if (!v || *v < 0 || *v > 2) {
      Err("--platform: 0, 1 or 2");
      return kUsage;
    }
    p.Settings.PlatformId = *v;
  }
  return SaveForCommand(p, file);
}

bool InCatalogue(const std::string& type) {
  // This uses the same node-to-type matching as Types. The type must appear in at least one
  // category.
  for (const auto& cat : Catalogue())
    for (const auto& node : cat.nodes)
      if (NodeType(node) == type) return true;
  return false;
}

int Add(const Context& ctx, const Args& a) {
  if (a.positional.size() != 3) return kUsage;
  const std::string& file = a.positional[0];
  std::string type = a.positional[1];
  std::string name = FromArg(a.positional[2]);
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  // The checks run in order: catalogue, platform, name, group. Each refusal gives kFailed, and
  // nothing is saved.
  if (!InCatalogue(type)) {
    Err("Тип не предлагается каталогом: " + FromArg(type));
    return kFailed;
  }
  if (!TypeAllowed(AllowedTypes(ctx.home, p.Settings.PlatformId), type)) {
    Err("Тип не поддерживается платформой " + std::string(PlatformName(p.Settings.PlatformId)) + ": " + type);
    return kFailed;
  }
  if (IsBlank(name)) {
    Err("Не задано название блока");
    return kFailed;
  }
  // Without --group the block goes to group 0. With it, the number must parse and name an existing
  // group.
  int32_t group = 0;
  if (a.Has("--group")) {
    auto g = ParseInt(a.Get("--group"));
    if (!g || !p.Groups.Find(*g)) {
      Err("Нет группы " + FromArg(a.Get("--group")));
      return kFailed;
    }
    group = *g;
  }
  AddBlockResult r = CreateBlockAsDialog(p, type, name, FromArg(a.Get("--tag")), group);
  if (!r.created) {
    Err("Блок не создан");
    return kFailed;
  }
  int rc = SaveForCommand(p, file);
  // The new address is printed only after the save succeeds.
  if (rc == kOk) Out(Hex4(r.addr));
  return rc;
}

int Remove(const Context&, const Args& a) {
  if (a.positional.size() != 2) return kUsage;
  const std::string& file = a.positional[0];
  std::string addrText = a.positional[1];
  // The address must be 1 to 4 hex digits, checked case-insensitively. Example: "1e" passes and
  // names the block at 001E.
  bool hex = !addrText.empty() && addrText.size() <= 4;
  for (char c : addrText) hex = hex && IsHexDigit(UpperAsciiChar(c));
  if (!hex) {
    Err("ADDR: a hexadecimal block address");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  unsigned addr = HexToWord(addrText);
  // A valid address with no block there gives kFailed.
  if (!p.Dev(addr)) {
    Err("Нет логического блока по адресу " + Hex4(addr));
    return kFailed;
  }
  RemoveBlock(p, addr);
  // The project is marked modified after the removal and before saving.
  p.Modified = true;
  return SaveForCommand(p, file);
}

int Resave(const Context&, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  // With --as, the original file is only read, never written.
  return SaveForCommand(p, a.Has("--as") ? a.Get("--as") : a.positional[0]);
}

int Check(const Context&, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  // The blocks of group 0 are checked in name-sorted tree order. The result carries the address
  // and input index of the first broken reference.
  IntegrityResult r = CheckIntegrity(p, BlockTreeOrder(p, BlocksOfGroup(p, 0), TreeSort::ByName));
  if (!a.Flag("--json")) {
    Out(r.message);
    return r.ok ? kOk : kFailed;
  }
  JsonWriter j;
  j.Object().Key("file").String(FromArg(a.positional[0])).Key("ok").Bool(r.ok);
  // CRLF in the message becomes LF for JSON.
  j.Key("message").String(ReplaceAll(r.message, "\r\n", "\n"));
  j.Key("problem");
  if (r.ok) {
    j.Null();
  } else {
    // The input whose reference names no output of the block it refers to.
    const TBaseDevice* d = p.Dev(r.addr);
    // r.comp indexes the block's component list to find the offending input.
    const TDevComp& c = d->Comps[static_cast<size_t>(r.comp)];
    j.Object().Key("block").String(Hex4(r.addr)).Key("type").String(d->DevType).Key("name").String(d->Name);
    // The reference is written as Hex4 address, ".", then Hex2 output number.
    j.Key("input").String(c.Name).Key("reference").String(Hex4(c.RefAddr) + "." + Hex2(static_cast<uint8_t>(c.RefNum)));
    j.End();
  }
  j.End();
  PrintJson(j);
  return r.ok ? kOk : kFailed;
}

// One entry each for types, new, add, remove, resave and check, with their handlers and help.
const Registrar kRegistrar{
    {"types", Types, "[--json]", {},
     {.theme = Theme::Files,
      .summary = "list the block types in factory order",
      .description = "Prints the names of the block types the factory knows, one per line, in factory order.",
      .options = {{"--json", "", "one JSON document: every type's name, class, catalogue category and description"}},
      .example = "morvantis-cli types --json"}},
    {"new", New, "FILE [--name T] [--module T] [--platform N]", {},
     {.theme = Theme::Files,
      .summary = "create an empty project and save it",
      .description = "Creates an empty project with the given settings and saves it with its companion files. An "
                     "existing file is not overwritten (exit 1).",
      .args = {{"FILE", "the project file to create (.ziv)"}},
      .options = {{"--name", "T", "the project name"},
                  {"--module", "T", "the module name (tags, emulator and TCP debugging settings use it)"},
                  {"--platform", "N", "0 I-7188 family (default), 1 or 2 the VX-30 platforms", "0|1|2"}},
      .example = "morvantis-cli new line1.ziv --name \"Line 1\" --module line1"}},
    {"add", Add, "FILE TYPE NAME [--tag T] [--group ID]", {},
     {.theme = Theme::Files,
      .summary = "add a block as the add-block dialog does, then save",
      .description = "Creates a block of the type as \"Создать\" of the add-block dialog does (a free address, a "
                     "unique tag name from the template), saves the project and prints the new block's address as "
                     "4 hexadecimal digits. The type must be in the catalogue and allowed for the project's platform.",
      .args = {{"FILE", "the project (.ziv)"},
               {"TYPE", "the block type (see types)", "@types"},
               {"NAME", "the block's name"}},
      .options = {{"--tag", "T", "the tag name template"},
                  {"--group", "ID", "the group selected in the tree (its filters give the block its group list)"}},
      .exits = "0 added (the address printed), 1 the type or group is refused or the block not created, 2 bad usage "
               "or unreadable project",
      .example = "morvantis-cli add line1.ziv TRIG \"Pump 1\" --tag PUMP1"}},
    {"remove", Remove, "FILE ADDR", {},
     {.theme = Theme::Files,
      .summary = "remove a block as the editor does, then save",
      .description = "Removes the block at the address: every input that refers to it becomes empty, then the "
                     "project is saved.",
      .args = {{"FILE", "the project (.ziv)"}, {"ADDR", "the block's address, hexadecimal"}},
      .exits = "0 removed, 1 no block there or the save failed, 2 bad usage or unreadable project",
      .example = "morvantis-cli remove line1.ziv 001E"}},
    {"resave", Resave, "FILE [--as OTHER.ziv]", {},
     {.theme = Theme::Files,
      .summary = "open and save with the full save sequence",
      .description = "Opens the project and saves it with the full save sequence: the processing order is "
                     "renumbered and the XML copy (.mvp), the project file and its companions (.atg, .ams, .flt, "
                     ".sch) are written. A project that cannot be read whole is never saved over. On a terminal a "
                     "progress line shows the reading and the writing.",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--as", "OTHER.ziv", "save under this name instead"}},
      .example = "morvantis-cli resave line1.ziv --as line1-copy.ziv"}},
    {"check", Check, "FILE [--json]", {},
     {.theme = Theme::Files,
      .summary = "integrity check of all blocks",
      .description = "Runs the integrity check of all blocks: every input that refers to a block must name an "
                     "output that block has. Prints the check's message (the first broken reference).",
      .args = {{"FILE", "the project (.ziv)"}},
      .options = {{"--json", "", "one JSON document: file, ok, message and the broken reference (problem)"}},
      .exits = "0 the check passed, 1 a reference is broken, 2 bad usage or unreadable project",
      .example = "morvantis-cli check line1.ziv --json"}},
};

}  // namespace

}  // namespace mv::cli
