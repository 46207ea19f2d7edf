// Project commands: types, new, add, remove, resave, check.
#include "CliCommon.h"
#include "project/Factory.h"
#include "model/Groups.h"
#include "model/Order.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "schema/PinFilter.h"
#include "text/Str.h"

namespace mv::cli {

namespace {
TslGlobalPinFilter& Filters() {
  static TslGlobalPinFilter filters;
  return filters;
}
}  // namespace

void LoadPinFilters(const ProgramFolder& home) { Filters().Load(home); }
const TslGlobalPinFilter& PinFilters() { return Filters(); }

bool OpenForCommand(TProject& p, const std::string& file) {
  if (!FileExists(file)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(file));
    return false;
  }
  SchemaEnv env;
  env.GlobalFilter = &PinFilters();
  FileResult r = OpenProject(p, file, env);
  if (!r.ok) {
    // Nothing is saved over a file that could not be read whole.
    Err(r.message);
    return false;
  }
  return true;
}

int SaveForCommand(TProject& p, const std::string& file) {
  FileResult r = SaveProject(p, file);
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  return kOk;
}

namespace {

int Types(const Context&, const Args&) {
  for (const auto& t : TypeNames()) Out(t);
  return kOk;
}

int New(const Context&, const Args& a) {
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
    if (!v || *v < 0 || *v > 2) {
      Err("--platform: 0, 1 or 2");
      return kUsage;
    }
    p.Settings.PlatformId = *v;
  }
  return SaveForCommand(p, file);
}

bool InCatalogue(const std::string& type) {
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
  if (rc == kOk) Out(Hex4(r.addr));
  return rc;
}

int Remove(const Context&, const Args& a) {
  if (a.positional.size() != 2) return kUsage;
  const std::string& file = a.positional[0];
  std::string addrText = a.positional[1];
  bool hex = !addrText.empty() && addrText.size() <= 4;
  for (char c : addrText) hex = hex && IsHexDigit(UpperAsciiChar(c));
  if (!hex) {
    Err("ADDR: a hexadecimal block address");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  unsigned addr = HexToWord(addrText);
  if (!p.Dev(addr)) {
    Err("Нет логического блока по адресу " + Hex4(addr));
    return kFailed;
  }
  RemoveBlock(p, addr);
  p.Modified = true;
  return SaveForCommand(p, file);
}

int Resave(const Context&, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  return SaveForCommand(p, a.Has("--as") ? a.Get("--as") : a.positional[0]);
}

int Check(const Context&, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  IntegrityResult r = CheckIntegrity(p, BlockTreeOrder(p, BlocksOfGroup(p, 0), TreeSort::ByName));
  Out(r.message);
  return r.ok ? kOk : kFailed;
}

const Registrar kRegistrar{
      {"types", Types, "", {}},
      {"new", New, "FILE [--name T] [--module T] [--platform N]", {"--name", "--module", "--platform"}},
      {"add", Add, "FILE TYPE NAME [--tag T] [--group ID]", {"--tag", "--group"}},
      {"remove", Remove, "FILE ADDR", {}},
      {"resave", Resave, "FILE [--as OTHER]", {"--as"}},
      {"check", Check, "FILE", {}},
};

}  // namespace

}  // namespace mv::cli
