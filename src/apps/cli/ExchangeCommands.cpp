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

// Accepts 0 and any positive number. A negative number or non-number prints the message and
// returns false, and the caller then exits kUsage.
bool GroupArg(const std::string& text, int32_t& id) {
  auto v = ParseInt(text);
  if (!v || *v < 0) {
    Err("GROUP_ID: a group number");
    return false;
  }
  id = *v;
  return true;
}

// GROUP_ID 0 passes GroupArg but is refused below as "no such group". In import-group, 0 is the
// default for --under, meaning the root.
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
  // --old and --new must come together: giving exactly one of them is a usage error, as is a wrong
  // number of positionals.
  if (a.positional.size() != 2 || a.Has("--old") != a.Has("--new")) return kUsage;
  int32_t under = 0;
  if (a.Has("--under") && !GroupArg(a.Get("--under"), under)) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  // The default 0 is not looked up; only an explicit nonzero --under must name an existing group.
  if (under != 0 && !p.Groups.Find(under)) {
    Err("Нет группы " + DecStr(under));
    return kFailed;
  }
  ExchangeSet set;
  ExchangeReadResult read = ReadExchangeSet(a.positional[1], set);
  if (!read.ok) {
    // When the set is not a group, the message names BASE.cpy as derived by ExchangeBase, whether
    // the argument was "BASE" or "BASE.cpy".
    Err(read.notAGroup ? "Файл не содержит группы:\r\n" + ExchangeBase(a.positional[1]) + ".cpy" : read.message);
    return kFailed;
  }
  ImportOptions o;
  o.oldText = FromArg(a.Get("--old"));
  o.newText = FromArg(a.Get("--new"));
  SyncFastFields(o);
  StorageSchemaExchange schemas;
  // The import works on the in-memory project, so a failure returns kFailed before anything is
  // saved.
  ImportResult r = ImportGroup(p, set, under, o, &schemas);
  if (!r.ok) {
    Err(r.message);
    return kFailed;
  }
  Out(ImportReport(o, r));
  // A successful import is always saved, and the report is printed before the save.
  return SaveForCommand(p, a.positional[0]);
}

// Only reads the project: the CSV is written, but FILE is never saved.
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

// The kind is checked before the project is opened, so a misspelled kind leaves FILE unread.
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
    // The sink is built from the command's arguments and used by the transformation to ask. Finish
    // runs before r.asked is checked, and when asked is false the command exits kFailed without
    // saving.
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
  // FILE is saved only when the transformation counted at least one change.
  return r.count > 0 ? SaveForCommand(p, a.positional[0]) : kOk;
}

// The exclusion filters come from Cfg/filterA.txt found through ctx.home. The result is always
// saved, even when no block was renumbered.
int AutoOrderCmd(const Context& ctx, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  TProject p;
  if (!OpenForCommand(p, a.positional[0])) return kUsage;
  BlockOrderResult r = AutoOrderBlocks(p, ReadExclusionFilters(ctx.home.Find("Cfg/filterA.txt")));
  Out(r.Message());
  // Each reference still pointing to a later block is printed on its own line as source TAB
  // reference.
  for (const LaterRef& l : r.later) Out(l.source + "\t" + l.reference);
  return SaveForCommand(p, a.positional[0]);
}

const Registrar kRegistrar{
    {"export-group", ExportGroupCmd, "FILE GROUP_ID BASE", {},
     {.theme = Theme::Exchange,
      .summary = "write a group to a set of exchange files",
      .description = "Writes the group with its blocks (and its schema) to the exchange file set BASE.cpy, "
                     "BASE.cp0 to BASE.cp6.",
      .args = {{"FILE", "the project (.ziv)"},
               {"GROUP_ID", "the group's number"},
               {"BASE", "the exchange files' path without extension", "*.cpy"}},
      .exits = "0 written, 1 no such group or a file could not be written, 2 bad usage or unreadable project",
      .example = "morvantis-cli export-group line1.ziv 3 pumps"}},
    {"import-group", ImportGroupCmd, "FILE BASE [--under GROUP_ID] [--old T --new T]", {},
     {.theme = Theme::Exchange,
      .summary = "read a group from exchange files, then save",
      .description = "Reads a group exchange set into the project with the fast replacement of the import dialog "
                     "(every --old text in names and tags becomes --new), then saves. A damaged set changes nothing. "
                     "On a terminal a progress line shows the reading and the writing of the project.",
      .args = {{"FILE", "the project (.ziv)"}, {"BASE", "the exchange set (BASE.cpy or BASE)", "*.cpy"}},
      .options = {{"--under", "GROUP_ID", "the group to import under (default: the root)"},
                  {"--old", "T", "the text to replace (with --new)"},
                  {"--new", "T", "the replacement (with --old)"}},
      .exits = "0 imported, 1 the set is damaged or not a group, or the import failed (nothing saved), 2 bad usage or "
               "unreadable project",
      .example = "morvantis-cli import-group line2.ziv pumps.cpy --old 1 --new 2"}},
    {"export-csv", ExportCsvCmd, "FILE OUT.csv", {},
     {.theme = Theme::Exchange,
      .summary = "write block parameters as CSV",
      .description = "Writes the CSV export of block parameters (sensors, machines, valves) and prints the export's "
                     "message.",
      .args = {{"FILE", "the project (.ziv)"}, {"OUT.csv", "the file to write"}},
      .example = "morvantis-cli export-csv line1.ziv params.csv"}},
    {"transform", TransformCmd, "FILE mcha-to-mchb|irregular-tags|irregular-to-req|legacy [--yes|--no]", {},
     {.theme = Theme::Exchange,
      .summary = "run a service transformation, then save",
      .description = "Runs one of the service transformations on every block it applies to, prints its report and "
                     "saves when something changed. mcha-to-mchb: every MCHA block becomes an MCHB block (asks "
                     "first); irregular-tags: rarely changing parameters of MCHB, MDTA, ZDVA, SEQC and ZCTA become "
                     "irregular tags; irregular-to-req: every irregular tag becomes a tag read on request; legacy: "
                     "every MACH, MCHA, ZDVR, ZDVC, ZDVH and RKSV block gets a block of its current replacement type "
                     "that takes over its parameters, inputs and consumers.",
      .args = {{"FILE", "the project (.ziv)"},
               {"mcha-to-mchb|irregular-tags|irregular-to-req|legacy", "the transformation"}},
      .asks = true,
      .example = "morvantis-cli transform line1.ziv mcha-to-mchb --yes"}},
    {"auto-order", AutoOrderCmd, "FILE", {},
     {.theme = Theme::Editing,
      .summary = "put every block after the blocks it reads, then save",
      .description = "Gives the blocks the automatic processing order (every block after the blocks it reads, the "
                     "exclusion filters of cfg/filterA.txt applied), prints \"Изменён порядок блоков: \" and the "
                     "number of blocks renumbered, then the references to later blocks that remain, and saves.",
      .args = {{"FILE", "the project (.ziv)"}},
      .example = "morvantis-cli auto-order line1.ziv"}},
};

}  // namespace
}  // namespace mv::cli
