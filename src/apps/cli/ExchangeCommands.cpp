// Exchange and service commands: export-group, import-group, export-csv,
// transform and auto-order.
#include "CliCommon.h"
#include "CliSink.h"
#include "exchange/AutoOrder.h"
#include "exchange/GroupExchange.h"
#include "exchange/StorageSchemaExchange.h"
#include "exchange/LegacyTransform.h"
#include "exchange/ServiceTransforms.h"
#include "model/Order.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

bool GroupArg(const std::string& text, int32_t& id) {
  auto v = ParseInt(text);
  if (!v || *v < 0) {
    Err("GROUP_ID: a group number");
    return false;
  }
  id = *v;
  return true;
}

int ExportGroupCmd(const Context&, const Args& a) {
  if (a.positional.size() != 3) return kUsage;
  int32_t id = 0;
  if (!GroupArg(a.positional[1], id)) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  if (id == 0 || !p.Groups.Find(id)) {
    Err("Нет группы " + DecStr(id));
    return kFailed;
  }
  StorageSchemaExchange schemas;
  ExportResult r = ExportGroup(p, id, a.positional[2], &schemas);
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  return kOk;
}

int ImportGroupCmd(const Context&, const Args& a) {
  if (a.positional.size() != 2 || a.Has("--old") != a.Has("--new")) return kUsage;
  int32_t under = 0;
  if (a.Has("--under") && !GroupArg(a.Get("--under"), under)) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  if (under != 0 && !p.Groups.Find(under)) {
    Err("Нет группы " + DecStr(under));
    return kFailed;
  }
  ExchangeSet set;
  ExchangeReadResult read = ReadExchangeSet(a.positional[1], set);
  if (!read.ok) {
    Err(read.notAGroup ? "Файл не содержит группы:\r\n" + ExchangeBase(a.positional[1]) + ".cpy" : read.message);
    return kFailed;
  }
  ImportOptions o;
  o.oldText = FromArg(a.Get("--old"));
  o.newText = FromArg(a.Get("--new"));
  SyncFastFields(o);
  StorageSchemaExchange schemas;
  ImportResult r = ImportGroup(p, set, under, o, &schemas);
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  Out(ImportReport(o, r));
  return SaveForCommand(p, a.positional[0]);
}

int ExportCsvCmd(const Context&, const Args& a) {
  if (a.positional.size() != 2) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  if (!ExportCsv(p, a.positional[1])) {
    Err("Ошибка записи в файл данных:\r\n" + FromArg(a.positional[1]));
    return kFailed;
  }
  Out(CsvDoneMessage(FromArg(a.positional[1])));
  return kOk;
}

int TransformCmd(const Context&, const Args& a) {
  if (a.positional.size() != 2) return kUsage;
  const std::string& kind = a.positional[1];
  if (kind != "mcha-to-mchb" && kind != "irregular-tags" && kind != "irregular-to-req" && kind != "legacy") {
    Err("transform: mcha-to-mchb, irregular-tags, irregular-to-req or legacy");
    return kUsage;
  }
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  ServiceResult r;
  if (kind == "mcha-to-mchb") {
    CliSink sink(a);
    r = ReplaceMchaByMchb(p, sink);
    sink.Finish();
    if (!r.asked) return kFailed;
  } else if (kind == "irregular-tags") {
    r = MarkIrregularTags(p);
  } else if (kind == "irregular-to-req") {
    r = IrregularToRequest(p);
  } else {
    r = TransformLegacyBlocks(p);
  }
  if (!r.report.empty()) Out(r.report);
  return r.count > 0 ? SaveForCommand(p, a.positional[0]) : kOk;
}

int AutoOrderCmd(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  BlockOrderResult r = AutoOrderBlocks(p, ReadExclusionFilters(ctx.home.Find("Cfg/filterA.txt")));
  Out(r.Message());
  for (const LaterRef& l : r.later) Out(l.source + "\t" + l.reference);
  return SaveForCommand(p, a.positional[0]);
}

const Registrar kRegistrar{
    {"export-group", ExportGroupCmd, "FILE GROUP_ID BASE", {}},
    {"import-group", ImportGroupCmd, "FILE BASE [--under GROUP_ID] [--old T --new T]", {"--under", "--old", "--new"}},
    {"export-csv", ExportCsvCmd, "FILE OUT.csv", {}},
    {"transform", TransformCmd, "FILE mcha-to-mchb|irregular-tags|irregular-to-req|legacy [--yes|--no]", {}},
    {"auto-order", AutoOrderCmd, "FILE", {}},
};

}  // namespace
}  // namespace mv::cli
