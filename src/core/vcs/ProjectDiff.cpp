/*
 * Compares two projects and builds a ProjectDiff: one entry per changed settings set, block,
 * group, schema, archive or message, each holding old and new text per field. DiffProjects drives
 * it. Settings are compared after NormalizedSettings. Blocks are walked by address slot:
 * SameSavedBlock skips equal blocks and DiffBlock lists field differences. MovedInOrder finds
 * blocks whose processing order changed, and the other lists go through the id-keyed DiffList.
 * Components are paired by AlignComps and schema comments by MatchComments. The kCompFields and
 * kSettingFields tables pair a comparison with a copy step, and field keys turn into display
 * captions through FieldCaption.
 */
#include "ProjectDiff.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "../model/Order.h"
#include "../model/Project.h"
#include "../project/ProjectFile.h"
#include "../project/UndoStack.h"
#include "../text/Str.h"

namespace mv {
namespace {

// The text used for boolean values in the diff's old and new columns, for flags such as inversion,
// CRC8 or a schema's printable switch.
const char kYes[] = "да";
const char kNo[] = "нет";
std::string YesNo(bool on) { return on ? kYes : kNo; }

// The tag part of a component counts only while it is a tag.
bool TagOn(const TDevComp& c) { return c.IsTag != 0; }

// When neither component is a tag, the tag fields are ignored, so values left over from a former
// tag do not show as a change. When one side is a tag and the other is not, they always differ.
bool SameTagSettings(const TDevComp& a, const TDevComp& b) {
  if (TagOn(a) != TagOn(b)) return false;
  if (!TagOn(a)) return true;
  return a.TagAccess == b.TagAccess && a.TagExtType == b.TagExtType && a.TagSaveable == b.TagSaveable &&
         a.TagArcId == b.TagArcId && a.TagMesId == b.TagMesId && a.TagMesUseText == b.TagMesUseText;
}

// Each entry gives a field key (also used by kCaptions and CompFieldText), a predicate that says
// whether two components agree on the field, and a copy that moves the field from f into t.
// DiffBlock reports differences in this order and SameSavedComp requires all of them. The external
// name and message entries count as equal whenever either side is not a tag, so switching the tag
// off is reported only under "tag".
const std::vector<CompField> kCompFields = {
    {"reference", [](const TDevComp& a, const TDevComp& b) { return a.RefAddr == b.RefAddr && a.RefNum == b.RefNum; },
     [](TDevComp& t, const TDevComp& f) {
       // Address and number form one reference and are always copied together, so a copy never
       // leaves half of an old reference behind.
       t.RefAddr = f.RefAddr;
       t.RefNum = f.RefNum;
     }},
    {"inversion", [](const TDevComp& a, const TDevComp& b) { return a.Invertor == b.Invertor; },
     [](TDevComp& t, const TDevComp& f) { t.Invertor = f.Invertor; }},
    {"number", [](const TDevComp& a, const TDevComp& b) { return a.Num == b.Num; },
     [](TDevComp& t, const TDevComp& f) { t.Num = f.Num; }},
    {"value_type",
     [](const TDevComp& a, const TDevComp& b) { return SameTagType(a.Type, b.Type) && a.Access == b.Access; },
     [](TDevComp& t, const TDevComp& f) {
       // The predicate compares types through SameTagType rather than ==, plus Access. The copy
       // moves both, so the pair stays as the source had it.
       t.Type = f.Type;
       t.Access = f.Access;
     }},
    {"initiated", [](const TDevComp& a, const TDevComp& b) { return a.Initiated == b.Initiated; },
     [](TDevComp& t, const TDevComp& f) { t.Initiated = f.Initiated; }},
    {"initial_value", [](const TDevComp& a, const TDevComp& b) { return a.Value == b.Value; },
     [](TDevComp& t, const TDevComp& f) { t.Value = f.Value; }},
    {"tag", SameTagSettings,
     [](TDevComp& t, const TDevComp& f) {
       // Every tag field is copied, including IsTag itself, even when the source is not a tag, so
       // the target ends up with the source's values exactly.
       t.IsTag = f.IsTag;
       t.TagAccess = f.TagAccess;
       t.TagExtType = f.TagExtType;
       t.TagSaveable = f.TagSaveable;
       t.TagArcId = f.TagArcId;
       t.TagMesId = f.TagMesId;
       t.TagMesUseText = f.TagMesUseText;
     }},
    {"external_name",
     [](const TDevComp& a, const TDevComp& b) { return !TagOn(a) || !TagOn(b) || a.OpcTagName() == b.OpcTagName(); },
     [](TDevComp& t, const TDevComp& f) { t.SetOpcTagName(f.OpcTagName()); }},
    {"message_text",
     [](const TDevComp& a, const TDevComp& b) { return !TagOn(a) || !TagOn(b) || a.TagMesText() == b.TagMesText(); },
     [](TDevComp& t, const TDevComp& f) { t.SetTagMesText(f.TagMesText()); }},
    {"message_place",
     [](const TDevComp& a, const TDevComp& b) { return !TagOn(a) || !TagOn(b) || a.TagMesPlace() == b.TagMesPlace(); },
     [](TDevComp& t, const TDevComp& f) { t.SetTagMesPlace(f.TagMesPlace()); }},
};

// 0 gives "RW", 1 "W", 2 "R"; any other value shows as "?" instead of being rejected.
std::string AccessText(uint8_t a) { return a == 0 ? "RW" : a == 1 ? "W" : a == 2 ? "R" : "?"; }

// The "Тэг" column of the outputs list.
std::string TagText(const TDevComp& c) {
  // Builds a compact code. For example, TagAccess 2, TagExtType 1, TagSaveable 3, TagArcId 5 and
  // TagMesId 0 give "R Req W A5". Unlike AccessText, TagAccess 0 and 1 both show as "RW".
  if (!c.IsTag) return "-";
  std::string s = (c.TagAccess <= 1) ? "RW" : c.TagAccess == 2 ? "R" : "-";
  s += c.TagExtType == 0 ? "" : c.TagExtType == 1 ? " Req" : c.TagExtType == 2 ? " Irr" : " -";
  s += c.TagSaveable == 0 ? "" : c.TagSaveable == 1 ? " B" : c.TagSaveable == 2 ? " T" : c.TagSaveable == 3 ? " W" : " -";
  if (c.TagArcId > 0) s += " A" + DecStr(c.TagArcId);
  if (c.TagMesId > 0) s += " M" + DecStr(c.TagMesId);
  return s;
}

// CR LF is replaced before a lone LF, so each CR LF pair becomes a single " | " rather than
// leaving a CR in the text.
std::string OneLine(std::string_view s) {
  std::string t = ReplaceAll(TrimRight(s), "\r\n", " | ");
  return ReplaceAll(t, "\n", " | ");
}

// The body lines of a block (its text without the header line).
std::string BodyText(const TBaseDevice& d) {
  // WriteText produces the whole block text. Everything up to and including the first newline is
  // dropped. A text with no newline yields an empty body.
  std::string t;
  d.WriteText(t);
  size_t e = t.find('\n');
  return e == std::string::npos ? std::string() : t.substr(e + 1);
}

// Trimmed only for display. SameKey compares the untrimmed Name.
std::string CompKeyName(const TDevComp& c) { return Trim(c.Name); }

// A component's identity: input or output, variable or not, and its exact name. Alignment and
// SameSavedComp match on this key.
bool SameKey(const TDevComp& a, const TDevComp& b) {
  return a.IsInp == b.IsInp && a.IsVar == b.IsVar && a.Name == b.Name;
}

// ---- settings -------------------------------------------------------------

#define MV_SETTING(key, member, text)                                                  \
  {key, [](const ProjectSettings& s) -> std::string { return text(s.member); },       \
   [](ProjectSettings& t, const ProjectSettings& f) { t.member = f.member; }}
// Adapters that turn each member's type into text for MV_SETTING. Members read through Same are
// strings, those through Dec are numbers.
std::string Same(const std::string& s) { return s; }
std::string Dec(int64_t v) { return DecStr(v); }
std::string Platform(int32_t id) { return PlatformName(id); }
// The settings in the order DiffSettings reports them. Each key reads one member as text for
// comparison and copies that member alone, so array slots such as ComBaud[2] have entries of their
// own.
const std::vector<SettingField> kSettingFields = {
    MV_SETTING("project_name", ProjectName, Same),
    MV_SETTING("module_name", ModuleName, Same),
    MV_SETTING("platform", PlatformId, Platform),
    MV_SETTING("cycle", Cycle, Same),
    MV_SETTING("ip_address", IpAddr, Same),
    MV_SETTING("ip_port", IpPort, Dec),
    MV_SETTING("ip_mask", IpMask, Same),
    MV_SETTING("com1_general", Com1General, YesNo),
    MV_SETTING("use_crc8", UseCrc8, YesNo),
    MV_SETTING("com1_baud", ComBaud[0], Same),
    MV_SETTING("com2_baud", ComBaud[1], Same),
    MV_SETTING("com3_baud", ComBaud[2], Same),
    MV_SETTING("com4_baud", ComBaud[3], Same),
    MV_SETTING("com1_parity", ComParity[0], Dec),
    MV_SETTING("com2_parity", ComParity[1], Dec),
    MV_SETTING("com3_parity", ComParity[2], Dec),
    MV_SETTING("com1_stop", ComStop[0], Dec),
    MV_SETTING("com2_stop", ComStop[1], Dec),
    MV_SETTING("thread1_cycle", ThreadCycle[0], Same),
    MV_SETTING("thread1_timeout", ThreadTimeout[0], Same),
    MV_SETTING("thread2_cycle", ThreadCycle[1], Same),
    MV_SETTING("thread2_timeout", ThreadTimeout[1], Same),
    MV_SETTING("thread3_cycle", ThreadCycle[2], Same),
    MV_SETTING("thread3_timeout", ThreadTimeout[2], Same),
    MV_SETTING("vx_net_addr", VxNetAddr, Dec),
};
#undef MV_SETTING

}  // namespace

ProjectSettings NormalizedSettings(ProjectSettings s) {
  for (int k = 0; k < 3; ++k)
    if (IsBlank(s.ComBaud[k])) s.ComBaud[k] = "9600";
  if (IsBlank(s.ComBaud[3])) s.ComBaud[3] = "57600";
  s.IpAddr = NormalizeIp(s.IpAddr);
  s.IpMask = NormalizeIp(s.IpMask);
  // What reading the file makes of the empty forms.
  if (s.IpMask == "0.0.0.0") s.IpMask = "255.255.255.0";
  if (s.IpAddr == "0.0.0.0") s.IpAddr = "192.168.0.10";
  if (s.IpPort == 0) s.IpPort = 10100;
  return s;
}

// Exposes the table so callers can compare or copy single settings by key.
const std::vector<SettingField>& SettingFields() { return kSettingFields; }

namespace {

// Display captions for every field key. FieldCaption falls back to the key itself for anything
// missing here. Some keys, such as block_conflict, integrity and archive_name, are not emitted by
// any code in this file.
const std::map<std::string, const char*> kCaptions = {
    {"project_name", "Название проекта"},
    {"module_name", "Идентификационное имя"},
    {"platform", "Платформа ПЛК"},
    {"cycle", "Время цикла, мс"},
    {"ip_address", "IP адрес"},
    {"ip_port", "Порт"},
    {"ip_mask", "Маска"},
    {"com1_general", "COM1 общий"},
    {"use_crc8", "CRC8"},
    {"com1_baud", "COM1: скорость"},
    {"com2_baud", "COM2: скорость"},
    {"com3_baud", "COM3: скорость"},
    {"com4_baud", "COM4: скорость"},
    {"com1_parity", "COM1: четность"},
    {"com2_parity", "COM2: четность"},
    {"com3_parity", "COM3: четность"},
    {"com1_stop", "COM1: стоп-биты"},
    {"com2_stop", "COM2: стоп-биты"},
    {"thread1_cycle", "Поток 1: время цикла, мс"},
    {"thread1_timeout", "Поток 1: тайм-аут, мс"},
    {"thread2_cycle", "Поток 2: время цикла, мс"},
    {"thread2_timeout", "Поток 2: тайм-аут, мс"},
    {"thread3_cycle", "Поток 3: время цикла, мс"},
    {"thread3_timeout", "Поток 3: тайм-аут, мс"},
    {"vx_net_addr", "Сетевой адрес VX-30"},
    {"type", "тип"},
    {"name", "название"},
    {"tag_name", "имя тега блока"},
    {"description", "описание"},
    {"groups", "группы"},
    {"order", "порядок обработки"},
    {"com_thread", "поток"},
    {"command_list", "скрипт"},
    {"type_data", "данные типа"},
    {"component_added", "добавлен компонент"},
    {"component_removed", "удалён компонент"},
    {"reference", "ссылка"},
    {"inversion", "инверсия"},
    {"number", "номер"},
    {"value_type", "тип значения"},
    {"initiated", "параметр"},
    {"initial_value", "начальное значение"},
    {"tag", "тег"},
    {"external_name", "имя тега"},
    {"message_text", "текст сообщения"},
    {"message_place", "место сообщения"},
    {"block", "блок"},
    {"parent", "родитель"},
    {"masks", "выражение фильтра"},
    {"marks", "признаки группы"},
    {"alias", "название схемы"},
    {"size", "размер"},
    {"double_buffered", "двойная буферизация"},
    {"printable", "печать"},
    {"brick_added", "добавлен блок на схеме"},
    {"brick_removed", "удалён блок со схемы"},
    {"brick_moved", "перемещён блок на схеме"},
    {"pin_filter", "фильтр выводов"},
    {"line_added", "добавлена линия"},
    {"line_removed", "удалена линия"},
    {"line_route", "трасса линии"},
    {"comment_added", "добавлен комментарий"},
    {"comment_removed", "удалён комментарий"},
    {"comment_changed", "изменён комментарий"},
    {"period", "период, мс"},
    {"records", "размер, записей"},
    {"text", "текст"},
    {"flags", "флаги"},
    {"colors", "цвета"},
    {"event_type", "условие"},
    {"event_value", "значение условия"},
    {"block_conflict", "блок удалён с одной стороны и изменён с другой"},
    {"group_conflict", "группа удалена с одной стороны и изменена с другой"},
    {"schema_conflict", "схема удалена с одной стороны и изменена с другой"},
    {"archive_conflict", "архив удалён с одной стороны и изменён с другой"},
    {"message_conflict", "сообщение удалено с одной стороны и изменено с другой"},
    {"components", "состав компонентов"},
    {"integrity", "нарушение ссылочной целостности"},
    {"archive_name", "архив с таким названием уже есть"},
};

// comp names the component, brick or line the field belongs to. addr stays -1 unless a schema item
// gives its block address.
void Add(DiffEntry& e, std::string field, std::string oldV, std::string newV, std::string comp = {},
         int32_t addr = -1) {
  FieldDiff f;
  f.field = std::move(field);
  f.component = std::move(comp);
  f.addr = addr;
  f.oldValue = std::move(oldV);
  f.newValue = std::move(newV);
  e.fields.push_back(std::move(f));
}

// Produces at most one entry, titled with the second project's name, and adds it only when some
// normalized setting differs.
void DiffSettings(const TProject& a, const TProject& b, ProjectDiff& out) {
  ProjectSettings sa = NormalizedSettings(a.Settings), sb = NormalizedSettings(b.Settings);
  DiffEntry e;
  e.kind = DiffKind::Settings;
  e.title = sb.ProjectName;
  for (const auto& f : kSettingFields) {
    std::string va = f.get(sa), vb = f.get(sb);
    if (va != vb) Add(e, f.key, va, vb);
  }
  if (!e.fields.empty()) out.entries.push_back(std::move(e));
}

// ---- blocks ---------------------------------------------------------------

void DiffBlock(const TProject& pa, const TBaseDevice& a, const TProject& pb, const TBaseDevice& b, bool moved,
               const std::vector<int32_t>& ra, const std::vector<int32_t>& rb, DiffEntry& e) {
  // Header fields come first. The tag name is compared trimmed, and description and groups treat
  // blank text as empty, so whitespace-only edits are not reported.
  if (a.DevType != b.DevType) Add(e, "type", a.DevType, b.DevType);
  if (a.Name != b.Name) Add(e, "name", a.Name, b.Name);
  if (Trim(a.TagName) != Trim(b.TagName)) Add(e, "tag_name", Trim(a.TagName), Trim(b.TagName));
  auto blankless = [](const std::string& s) { return IsBlank(s) ? std::string() : s; };
  if (blankless(a.Descr) != blankless(b.Descr)) Add(e, "description", blankless(a.Descr), blankless(b.Descr));
  if (blankless(a.GroupStr) != blankless(b.GroupStr)) Add(e, "groups", blankless(a.GroupStr), blankless(b.GroupStr));
  // Only when MovedInOrder flagged the block. ra and rb are indexed by address, and both ranks are
  // shown in hex.
  if (moved) Add(e, "order", Hex4(static_cast<unsigned>(ra[a.Addr])), Hex4(static_cast<unsigned>(rb[b.Addr])));
  if (a.ComThread != b.ComThread) Add(e, "com_thread", DecStr(a.ComThread), DecStr(b.ComThread));
  // Command lists are compared in their saved form, so differences the file would not keep are not
  // reported.
  std::string ca = SavedCmdList(a.CmdList), cb = SavedCmdList(b.CmdList);
  if (ca != cb) Add(e, "command_list", OneLine(ca), OneLine(cb));
  // Components of blocks of different types are not comparable, so a type change stops here after
  // the header fields.
  if (a.DevType != b.DevType) return;
  // map[i] is the index in b of a's i-th component, or -1 when that component has no partner.
  std::vector<int> map = AlignComps(a, b);
  std::vector<bool> matched(b.Comps.size(), false);
  for (size_t i = 0; i < a.Comps.size(); ++i) {
    const TDevComp& x = a.Comps[i];
    if (map[i] < 0) {
      Add(e, "component_removed", CompKeyName(x), "", CompKeyName(x));
      continue;
    }
    // Marks b's paired components. Those left unmarked are reported as added below.
    matched[static_cast<size_t>(map[i])] = true;
    const TDevComp& y = b.Comps[static_cast<size_t>(map[i])];
    // Each differing field is labelled with the component name from a's side and shown through
    // each project's own CompFieldText, so references resolve against the right project.
    for (const auto& f : kCompFields)
      if (!f.same(x, y)) Add(e, f.key, CompFieldText(pa, x, f.key), CompFieldText(pb, y, f.key), CompKeyName(x));
  }
  for (size_t j = 0; j < b.Comps.size(); ++j)
    if (!matched[j]) Add(e, "component_added", "", CompKeyName(b.Comps[j]), CompKeyName(b.Comps[j]));
  // The state a type keeps beside its components, as its body lines show it.
  std::string bodyA = BodyText(a), bodyB = BodyText(b);
  // Only when components are equal, since otherwise the body differences are already covered
  // above. Differing lines are paired by position and joined. For example, bodies [p,q,r] and
  // [p,s] give old "q | r" and new "s | ".
  if (bodyA != bodyB && a.Comps == b.Comps) {
    auto la = SplitLines(bodyA), lb = SplitLines(bodyB);
    std::string oa, ob;
    for (size_t k = 0; k < std::max(la.size(), lb.size()); ++k) {
      std::string_view x = k < la.size() ? la[k] : std::string_view(), y = k < lb.size() ? lb[k] : std::string_view();
      if (x == y) continue;
      if (!oa.empty()) oa += " | ", ob += " | ";
      oa += Trim(x);
      ob += Trim(y);
    }
    Add(e, "type_data", oa, ob);
  }
}

// ---- schemas --------------------------------------------------------------

std::string Pos(int32_t x, int32_t y) { return DecStr(x) + "," + DecStr(y); }
// Points become "x,y" pairs separated by spaces, so any change in count or coordinates changes the
// text.
std::string Route(const std::vector<TslPoint>& pts) {
  std::string s;
  for (const auto& p : pts) {
    if (!s.empty()) s += ' ';
    s += Pos(p.x, p.y);
  }
  return s;
}
// Global flag, own flag, then include and exclude lists with line breaks turned into commas. For
// example, neither flag set and includes "a" CR LF "b" give "-; -; +a,b; -".
std::string FilterText(const TslBrick& b) {
  std::string s;
  s += b.UseGlobalPinFilter ? "общий" : "-";
  s += "; ";
  s += b.UsePinFilter ? "свой" : "-";
  s += "; +" + ReplaceAll(TrimRight(b.PinIncl), "\r\n", ",") + "; -" + ReplaceAll(TrimRight(b.PinExcl), "\r\n", ",");
  return s;
}
std::string CompName(const TProject& p, uint16_t addr, int32_t comp) {
  const TBaseDevice* d = p.Dev(addr);
  if (!d || comp < 0 || static_cast<size_t>(comp) >= d->Comps.size()) return Hex4(addr) + ".???";
  return Hex4(addr) + "." + Trim(d->Comps[static_cast<size_t>(comp)].Name);
}
// Shown as output end -> input end.
std::string LineName(const TProject& p, const TslLine& l) {
  return CompName(p, l.OutAddr, l.OutComp) + " -> " + CompName(p, l.InAddr, l.InComp);
}
// Caption, then position and size, so a comment's text and geometry compare as one value.
std::string CommentText(const TslComment& c) {
  return "\"" + OneLine(c.Caption) + "\" " + Pos(c.Left, c.Top) + " " + DecStr(c.Width) + "x" + DecStr(c.Height);
}

using LineKey = std::tuple<uint16_t, int32_t, uint16_t, int32_t>;
// A line's identity is its two endpoints. Points are left out, so a re-routed line is reported as
// "line_route" rather than a removal and an addition. Of two lines with the same ends, emplace
// keeps the first.
LineKey KeyOf(const TslLine& l) { return {l.OutAddr, l.OutComp, l.InAddr, l.InComp}; }

// Compares schema properties, then bricks by block address, lines by endpoints, and comments by
// MatchComments pairing.
void DiffSchema(const TProject& pa, const TslSchema& a, const TProject& pb, const TslSchema& b, DiffEntry& e) {
  if (a.Alias != b.Alias) Add(e, "alias", a.Alias, b.Alias);
  if (a.Width != b.Width || a.Height != b.Height)
    Add(e, "size", DecStr(a.Width) + "x" + DecStr(a.Height), DecStr(b.Width) + "x" + DecStr(b.Height));
  if (a.DoubleBuffered != b.DoubleBuffered) Add(e, "double_buffered", YesNo(a.DoubleBuffered), YesNo(b.DoubleBuffered));
  if (a.Printable != b.Printable) Add(e, "printable", YesNo(a.Printable), YesNo(b.Printable));
  // Only bricks whose block exists in that project count. This is also what lets brickName below
  // dereference Dev(addr) without a check.
  std::map<uint16_t, const TslBrick*> ba, bb;
  for (const auto& x : a.Bricks)
    if (pa.Dev(x.Addr)) ba.emplace(x.Addr, &x);
  for (const auto& x : b.Bricks)
    if (pb.Dev(x.Addr)) bb.emplace(x.Addr, &x);
  auto brickName = [](const TProject& p, uint16_t addr) { return Hex4(addr) + " " + p.Dev(addr)->Name; };
  for (const auto& [addr, x] : ba) {
    auto it = bb.find(addr);
    if (it == bb.end()) {
      Add(e, "brick_removed", Pos(x->Left, x->Top), "", brickName(pa, addr), addr);
      continue;
    }
    const TslBrick* y = it->second;
    // Moves and filter changes are labelled with the new side's block name.
    if (x->Left != y->Left || x->Top != y->Top)
      Add(e, "brick_moved", Pos(x->Left, x->Top), Pos(y->Left, y->Top), brickName(pb, addr), addr);
    if (FilterText(*x) != FilterText(*y)) Add(e, "pin_filter", FilterText(*x), FilterText(*y), brickName(pb, addr), addr);
  }
  for (const auto& [addr, y] : bb)
    if (!ba.count(addr)) Add(e, "brick_added", "", Pos(y->Left, y->Top), brickName(pb, addr), addr);
  // A line counts only if both of its ends are bricks on that same schema, so lines to removed
  // blocks fall out along with their bricks.
  std::map<LineKey, const TslLine*> la, lb;
  for (const auto& l : a.Lines)
    if (ba.count(l.OutAddr) && ba.count(l.InAddr)) la.emplace(KeyOf(l), &l);
  for (const auto& l : b.Lines)
    if (bb.count(l.OutAddr) && bb.count(l.InAddr)) lb.emplace(KeyOf(l), &l);
  // Line items carry the input block's address in addr.
  for (const auto& [k, x] : la) {
    auto it = lb.find(k);
    if (it == lb.end())
      Add(e, "line_removed", Route(x->Points), "", LineName(pa, *x), x->InAddr);
    else if (x->Points != it->second->Points)
      Add(e, "line_route", Route(x->Points), Route(it->second->Points), LineName(pb, *x), x->InAddr);
  }
  for (const auto& [k, y] : lb)
    if (!la.count(k)) Add(e, "line_added", "", Route(y->Points), LineName(pb, *y), y->InAddr);
  // pair[i] is the index of a's i-th comment in b, or -1. used marks b's paired comments so the
  // rest show as added.
  std::vector<int> pair = MatchComments(a.Comments, b.Comments);
  std::vector<bool> used(b.Comments.size(), false);
  for (int j : pair)
    if (j >= 0) used[static_cast<size_t>(j)] = true;
  for (size_t i = 0; i < a.Comments.size(); ++i) {
    if (pair[i] < 0)
      Add(e, "comment_removed", CommentText(a.Comments[i]), "");
    else if (!(a.Comments[i] == b.Comments[static_cast<size_t>(pair[i])]))
      Add(e, "comment_changed", CommentText(a.Comments[i]), CommentText(b.Comments[static_cast<size_t>(pair[i])]));
  }
  for (size_t j = 0; j < b.Comments.size(); ++j)
    if (!used[j]) Add(e, "comment_added", "", CommentText(b.Comments[j]));
}

// Id 0 shows as "0" with no name looked up. Otherwise the id is followed by the group name when
// that project has the group.
std::string GroupRef(const TProject& p, int32_t id) {
  if (id == 0) return "0";
  const TFilterRec* g = p.Groups.Find(id);
  return DecStr(id) + (g ? " " + g->Name : std::string());
}

// Indexes both lists by key, keeping the first item on duplicate keys, and walks the union of keys
// in ascending order. An item only in a is removed and titled from a. Otherwise the entry is
// titled from b, and a pair is kept only if the fields callback added something.
template <class T, class Key, class Title, class Fields>
void DiffList(const std::vector<T>& a, const std::vector<T>& b, DiffKind kind, Key key, Title title, Fields fields,
              ProjectDiff& out) {
  std::map<int32_t, const T*> ma, mb;
  for (const auto& x : a) ma.emplace(key(x), &x);
  for (const auto& x : b) mb.emplace(key(x), &x);
  std::set<int32_t> ids;
  for (const auto& [k, v] : ma) ids.insert(k);
  for (const auto& [k, v] : mb) ids.insert(k);
  for (int32_t id : ids) {
    auto ia = ma.find(id), ib = mb.find(id);
    DiffEntry e;
    e.kind = kind;
    e.id = id;
    if (ib == mb.end()) {
      e.change = DiffChange::Removed;
      e.title = title(*ia->second);
    } else if (ia == ma.end()) {
      e.change = DiffChange::Added;
      e.title = title(*ib->second);
    } else {
      e.title = title(*ib->second);
      fields(*ia->second, *ib->second, e);
      if (e.fields.empty()) continue;
    }
    out.entries.push_back(std::move(e));
  }
}

}  // namespace

// The key text for each kind. The return after the switch covers values outside the enum.
const char* KindKey(DiffKind k) {
  switch (k) {
    case DiffKind::Settings: return "settings";
    case DiffKind::Block: return "block";
    case DiffKind::Group: return "group";
    case DiffKind::Schema: return "schema";
    case DiffKind::Archive: return "archive";
    case DiffKind::Message: return "message";
  }
  return "";
}

// The display caption for each kind, with the same fallback for out-of-range values.
const char* KindCaption(DiffKind k) {
  switch (k) {
    case DiffKind::Settings: return "Параметры проекта";
    case DiffKind::Block: return "Логические блоки";
    case DiffKind::Group: return "Группы";
    case DiffKind::Schema: return "Схемы";
    case DiffKind::Archive: return "Архивы";
    case DiffKind::Message: return "Сообщения";
  }
  return "";
}

// Stable key text for each change type, with an empty string for values outside the enum.
const char* ChangeKey(DiffChange c) {
  switch (c) {
    case DiffChange::Added: return "added";
    case DiffChange::Removed: return "removed";
    case DiffChange::Changed: return "changed";
  }
  return "";
}

// Unknown keys come back unchanged, so a missing caption shows the raw key rather than nothing.
std::string FieldCaption(const std::string& field) {
  auto it = kCaptions.find(field);
  return it == kCaptions.end() ? field : it->second;
}

const std::vector<CompField>& CompFields() { return kCompFields; }

// What the file writes of a command list (lines with CR LF).
std::string SavedCmdList(const std::string& s) {
  std::string out;
  for (auto line : SplitLines(s)) {
    out += line;
    out += "\r\n";
  }
  return out;
}


// Identity key first, then every field in kCompFields, so this agrees field for field with what
// DiffBlock would report.
bool SameSavedComp(const TDevComp& a, const TDevComp& b) {
  if (!SameKey(a, b)) return false;
  for (const auto& f : kCompFields)
    if (!f.same(a, b)) return false;
  return true;
}

std::string RefDisplay(const TProject& p, const TDevComp& c) {
  if (c.IsEmptyRef()) return "пустая";
  if (c.IsConstRef()) return "CONST." + Hex2(c.RefNum);
  std::string inv = c.Invertor ? "~" : "";
  const TBaseDevice* src = p.Dev(c.RefAddr);
  if (!src) return inv + Hex4(c.RefAddr) + "." + Hex2(c.RefNum) + " ???";
  int o = src->FindOutput(c.RefNum);
  return inv + src->DevType + "." + src->Name + "." +
         (o >= 0 ? src->Comps[static_cast<size_t>(o)].Name : std::string("???"));
}

// Keys mirror kCompFields. Any other key yields an empty string.
std::string CompFieldText(const TProject& p, const TDevComp& c, const std::string& key) {
  if (key == "reference") return RefDisplay(p, c);
  if (key == "inversion") return YesNo(c.Invertor);
  if (key == "number") return Hex2(c.Num);
  if (key == "value_type") return AccessText(c.Access) + ", " + TagTypeName(c.Type);
  if (key == "initiated") return YesNo(c.Initiated);
  if (key == "initial_value") return c.Value;
  if (key == "tag") return TagText(c);
  if (key == "external_name") return c.OpcTagName();
  if (key == "message_text") return c.TagMesText();
  if (key == "message_place") return c.TagMesPlace();
  return {};
}

// Fast path: when both lists are the same length with equal keys at every position, the map is the
// identity and *same is set true. Otherwise it falls back to a longest-common-subsequence
// alignment.
std::vector<int> AlignComps(const TBaseDevice& a, const TBaseDevice& b, bool* same) {
  const auto& x = a.Comps;
  const auto& y = b.Comps;
  std::vector<int> map(x.size(), -1);
  bool oneToOne = x.size() == y.size();
  for (size_t i = 0; oneToOne && i < x.size(); ++i) oneToOne = SameKey(x[i], y[i]);
  if (same) *same = oneToOne;
  if (oneToOne) {
    for (size_t i = 0; i < x.size(); ++i) map[i] = static_cast<int>(i);
    return map;
  }
  // The longest common run of components by name and kind.
  const size_t n = x.size(), m = y.size();
  // L(i,j) is the longest common run of x[i..] and y[j..], filled from the ends. Lengths are
  // stored in 16 bits.
  std::vector<uint16_t> len((n + 1) * (m + 1), 0);
  auto L = [&](size_t i, size_t j) -> uint16_t& { return len[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      L(i, j) = SameKey(x[i], y[j]) ? static_cast<uint16_t>(L(i + 1, j + 1) + 1) : std::max(L(i + 1, j), L(i, j + 1));
  // Takes key matches greedily and otherwise steps the side that keeps the longer run. For
  // example, x=[A,B,C] and y=[A,C] give map [0,-1,1]. Matched indices always increase.
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (SameKey(x[i], y[j])) {
      map[i++] = static_cast<int>(j++);
    } else if (L(i + 1, j) >= L(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return map;
}

// Gives a clone of a the components of b, so only the state kept beside the components can make
// the body texts differ. When CloneBlock yields nothing, the whole bodies are compared.
bool SameTypeState(const TBaseDevice& a, const TBaseDevice& b) {
  if (a.DevType != b.DevType) return false;
  std::unique_ptr<TBaseDevice> probe = CloneBlock(a);
  if (!probe) return BodyText(a) == BodyText(b);
  probe->Comps = b.Comps;
  return BodyText(*probe) == BodyText(b);
}

// Each pass looks only at still-unpaired comments and takes the first free match in b by index.
// For example, a=[X] and b=[X moved, X] pair with b[1] by equality before the caption pass runs.
std::vector<int> MatchComments(const std::vector<TslComment>& a, const std::vector<TslComment>& b) {
  // Comments have no identity: equal ones pair first, then those with the
  // same caption, then those at the same place.
  std::vector<int> pair(a.size(), -1);
  std::vector<bool> used(b.size(), false);
  auto match = [&](auto pred) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (pair[i] >= 0) continue;
      for (size_t j = 0; j < b.size(); ++j)
        if (!used[j] && pred(a[i], b[j])) {
          pair[i] = static_cast<int>(j);
          used[j] = true;
          break;
        }
    }
  };
  match([](const TslComment& x, const TslComment& y) { return x == y; });
  match([](const TslComment& x, const TslComment& y) { return x.Caption == y.Caption; });
  match([](const TslComment& x, const TslComment& y) { return x.Left == y.Left && x.Top == y.Top; });
  return pair;
}

// The quick check DiffProjects uses to skip unchanged blocks. It applies the same trimming and
// blank rules as DiffBlock, but compares components by position, so a reorder fails here and is
// sent to DiffBlock. Raw command lists are tested first so the saved forms are built only when
// needed.
bool SameSavedBlock(const TBaseDevice& a, const TBaseDevice& b) {
  if (a.DevType != b.DevType || a.Name != b.Name || Trim(a.TagName) != Trim(b.TagName) ||
      a.ComThread != b.ComThread || a.Comps.size() != b.Comps.size())
    return false;
  if ((IsBlank(a.Descr) ? std::string() : a.Descr) != (IsBlank(b.Descr) ? std::string() : b.Descr)) return false;
  if ((IsBlank(a.GroupStr) ? std::string() : a.GroupStr) != (IsBlank(b.GroupStr) ? std::string() : b.GroupStr))
    return false;
  if (a.CmdList != b.CmdList && SavedCmdList(a.CmdList) != SavedCmdList(b.CmdList)) return false;
  for (size_t i = 0; i < a.Comps.size(); ++i)
    if (!SameSavedComp(a.Comps[i], b.Comps[i])) return false;
  return BodyText(a) == BodyText(b);
}

// Hex address, type, then the block's name line.
std::string BlockTitle(const TBaseDevice& d) { return Hex4(d.Addr) + " " + d.DevType + " " + d.NameLine(); }

// rank[addr] is the block's place in processing order. Addresses not in BlocksInOrder keep -1.
std::vector<int32_t> OrderRanks(const TProject& p) {
  std::vector<int32_t> rank(p.DeviceCount(), -1);
  auto rows = BlocksInOrder(p);
  for (size_t i = 0; i < rows.size(); ++i) rank[rows[i]] = static_cast<int32_t>(i);
  return rank;
}

// Patience method: tailVal[k] holds the smallest last rank of an increasing run of length k+1, and
// prev links each item to its predecessor. For example, blocks 1,2,3,4 in a with b ranks 0,3,1,2
// keep 1,3,4, and block 2 is moved.
std::vector<uint16_t> MovedInOrder(const TProject& a, const TProject& b) {
  // The common blocks in a's order; their places in b; those outside a
  // longest increasing run of places moved.
  std::vector<int32_t> rb = OrderRanks(b);
  std::vector<uint16_t> seq;
  for (uint16_t addr : BlocksInOrder(a))
    if (addr < rb.size() && rb[addr] >= 0 && b.Dev(addr)->DevType == a.Dev(addr)->DevType) seq.push_back(addr);
  const size_t n = seq.size();
  std::vector<int32_t> tailVal, tailIdx;
  std::vector<int32_t> prev(n, -1);
  for (size_t i = 0; i < n; ++i) {
    int32_t v = rb[seq[i]];
    size_t k = static_cast<size_t>(std::lower_bound(tailVal.begin(), tailVal.end(), v) - tailVal.begin());
    if (k == tailVal.size()) {
      tailVal.push_back(v);
      tailIdx.push_back(static_cast<int32_t>(i));
    } else {
      tailVal[k] = v;
      tailIdx[k] = static_cast<int32_t>(i);
    }
    prev[i] = k > 0 ? tailIdx[k - 1] : -1;
  }
  std::vector<bool> kept(n, false);
  for (int32_t i = tailIdx.empty() ? -1 : tailIdx.back(); i >= 0; i = prev[static_cast<size_t>(i)])
    kept[static_cast<size_t>(i)] = true;
  std::vector<uint16_t> moved;
  for (size_t i = 0; i < n; ++i)
    if (!kept[i]) moved.push_back(seq[i]);
  std::sort(moved.begin(), moved.end());
  return moved;
}

// Entries come out in a fixed order: settings, blocks by address, then groups, schemas, archives
// and messages by id.
ProjectDiff DiffProjects(const TProject& pa, const TProject& pb) {
  ProjectDiff out;
  DiffSettings(pa, pb, out);

  std::vector<uint16_t> movedList = MovedInOrder(pa, pb);
  std::set<uint16_t> moved(movedList.begin(), movedList.end());
  std::vector<int32_t> ra = OrderRanks(pa), rb = OrderRanks(pb);
  // Walks every address used in either project. Dev gives null for an empty slot, which decides
  // added or removed.
  const size_t slots = std::max(pa.DeviceCount(), pb.DeviceCount());
  for (size_t addr = 0; addr < slots; ++addr) {
    const TBaseDevice* a = pa.Dev(static_cast<unsigned>(addr));
    const TBaseDevice* b = pb.Dev(static_cast<unsigned>(addr));
    if (!a && !b) continue;
    DiffEntry e;
    e.kind = DiffKind::Block;
    e.id = static_cast<int32_t>(addr);
    // The title and type come from the new side, unless the block was removed.
    const TBaseDevice* shown = b ? b : a;
    e.type = shown->DevType;
    e.title = shown->NameLine();
    if (!b) {
      e.change = DiffChange::Removed;
    } else if (!a) {
      e.change = DiffChange::Added;
    } else {
      bool isMoved = moved.count(static_cast<uint16_t>(addr)) > 0;
      // A moved block always goes to DiffBlock, which adds the "order" field even when nothing
      // else changed.
      if (!isMoved && SameSavedBlock(*a, *b)) continue;
      DiffBlock(pa, *a, pb, *b, isMoved, ra, rb, e);
      if (e.fields.empty()) continue;
    }
    out.entries.push_back(std::move(e));
  }

  // Groups are keyed by Id. The parent is shown with the group name looked up in each side's own
  // project.
  DiffList(
      pa.Groups.items, pb.Groups.items, DiffKind::Group, [](const TFilterRec& g) { return g.Id; },
      [](const TFilterRec& g) { return g.Name; },
      [&](const TFilterRec& a, const TFilterRec& b, DiffEntry& e) {
        if (a.Name != b.Name) Add(e, "name", a.Name, b.Name);
        if (a.ParentId != b.ParentId) Add(e, "parent", GroupRef(pa, a.ParentId), GroupRef(pb, b.ParentId));
        if (a.Masks != b.Masks) Add(e, "masks", a.Masks, b.Masks);
        if (a.Marks != b.Marks) Add(e, "marks", a.Marks, b.Marks);
      },
      out);

  // Schemas of groups that exist (a save writes no others).
  std::vector<TslSchema> sa, sb;
  for (const auto& s : pa.Schemas.Items)
    if (pa.Groups.Find(s.GroupId)) sa.push_back(s);
  for (const auto& s : pb.Schemas.Items)
    if (pb.Groups.Find(s.GroupId)) sb.push_back(s);
  DiffList(
      sa, sb, DiffKind::Schema, [](const TslSchema& s) { return s.GroupId; },
      [](const TslSchema& s) { return s.Alias; },
      [&](const TslSchema& a, const TslSchema& b, DiffEntry& e) { DiffSchema(pa, a, pb, b, e); }, out);

  DiffList(
      pa.Archives.items, pb.Archives.items, DiffKind::Archive, [](const TTagArchive& a) { return a.ArcId; },
      [](const TTagArchive& a) { return a.Name; },
      [](const TTagArchive& a, const TTagArchive& b, DiffEntry& e) {
        if (a.Name != b.Name) Add(e, "name", a.Name, b.Name);
        if (a.Period != b.Period) Add(e, "period", DecStr(a.Period), DecStr(b.Period));
        if (a.Size != b.Size) Add(e, "records", DecStr(a.Size), DecStr(b.Size));
        if (a.Description != b.Description) Add(e, "description", a.Description, b.Description);
      },
      out);

  // All six colour numbers are joined into one value, so a change in any one of them reports the
  // full set.
  auto colors = [](const TMessage& m) {
    return DecStr(m.ClbInp) + " " + DecStr(m.ClfInp) + " " + DecStr(m.ClbOut) + " " + DecStr(m.ClfOut) + " " +
           DecStr(m.ClbAck) + " " + DecStr(m.ClfAck);
  };
  // Known event types show by name, and out-of-range values show as plain numbers.
  auto event = [](int32_t t) { return t >= 0 && t < kEventTypeCount ? std::string(EventTypeName(t)) : DecStr(t); };
  DiffList(
      pa.Messages.items, pb.Messages.items, DiffKind::Message, [](const TMessage& m) { return m.MesId; },
      [](const TMessage& m) { return m.Name; },
      [&](const TMessage& a, const TMessage& b, DiffEntry& e) {
        if (a.Name != b.Name) Add(e, "text", a.Name, b.Name);
        if (a.Alarm != b.Alarm) Add(e, "flags", DecStr(a.Alarm), DecStr(b.Alarm));
        if (colors(a) != colors(b)) Add(e, "colors", colors(a), colors(b));
        if (a.EventType != b.EventType) Add(e, "event_type", event(a.EventType), event(b.EventType));
        if (a.EventVal != b.EventVal) Add(e, "event_value", DecStr(a.EventVal), DecStr(b.EventVal));
      },
      out);
  return out;
}

}  // namespace mv
