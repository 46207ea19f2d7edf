// Schema commands: schema FILE GROUP_ID show|build|auto-order|rename ALIAS.
#include "CliCommon.h"
#include "CliSink.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "schema/PinFilter.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

int Schema(const Context&, const Args& a) {
  const auto& pos = a.positional;
  if (pos.size() < 3) return kUsage;
  const std::string& file = pos[0];
  const std::string& op = pos[2];
  const bool known = op == "show" || op == "build" || op == "auto-order" || op == "rename";
  if (!known || pos.size() != (op == "rename" ? 4u : 3u)) return kUsage;
  auto groupId = ParseInt(pos[1]);
  if (!groupId) {
    Err("GROUP_ID: a decimal group number");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, file)) return kUsage;
  const TFilterRec* group = p.Groups.Find(*groupId);
  if (!group) {
    Err("Нет группы " + DecStr(*groupId));
    return kFailed;
  }
  SchemaEnv env;
  env.GlobalFilter = &PinFilters();

  TslSchema* s = p.Schemas.ByGroup(*groupId);
  if (op == "build") {
    if (!s) s = CreateSchema(p, *groupId);
    Build(p, *s, env);
    return SaveForCommand(p, file);
  }
  if (!s) {
    Err("У группы " + group->Name + " нет схемы");
    return kFailed;
  }
  if (op == "show") {
    Build(p, *s, env);
    for (const auto& line : SchemaListing(*s)) Out(line);
    return kOk;
  }
  if (op == "rename") {
    RenameSchema(p, *s, FromArg(pos[3]));
    return SaveForCommand(p, file);
  }
  // auto-order: the schema as the window shows it, then the question.
  Build(p, *s, env);
  CliSink sink(a);
  if (sink.Ask(AutoOrderQuestion(), Buttons::YesNo) != Answer::Yes) return kFailed;
  AutoOrderResult r = AutoOrder(p, *s, env);
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  return SaveForCommand(p, file);
}

const Registrar kRegistrar{
    {"schema", Schema, "FILE GROUP_ID show|build|auto-order|rename ALIAS [--yes|--no]", {}},
};

}  // namespace
}  // namespace mv::cli
