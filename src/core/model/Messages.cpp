/*
 * Keeps the project's message list and converts it to and from an INI-style text with one main
 * section and one numbered section per message. The link between a message and its tags lives in
 * the tag components, through TagMesId, and not in TMessage. Writing therefore scans every block
 * for components carrying each message id. Reading clears the list, rebuilds the messages and
 * looks up each listed tag to set its id, text and place. A damaged file is reported, but what was
 * read before the damage is kept.
 */
#include "Messages.h"

#include "../model/Project.h"
#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {

const char* EventTypeName(int index) {
  static const char* const names[kEventTypeCount] = {"x = val",
                                                     "x >= val",
                                                     "x <= val",
                                                     "(x & val) = val",
                                                     "(x & val) = 0",
                                                     "(x & val) > 0",
                                                     "((x & val) > 0) && (x & val) != val",
                                                     "по изменению"};
  // Any index outside 0..kEventTypeCount-1 falls back to the first name, so a stray EventType
  // still shows a condition instead of reading past the table.
  return index >= 0 && index < kEventTypeCount ? names[index] : names[0];
}

const TMessage* MessageList::FindById(int32_t id) const {
  // Linear search; with duplicate ids the first one in list order wins.
  for (const auto& m : items)
    if (m.MesId == id) return &m;
  return nullptr;
}

void MessageList::Remove(TProject& p, size_t index) {
  if (index >= items.size()) return;
  int32_t id = items[index].MesId;
  // Tags that point at the removed id are cleared through ChangeComps, which goes through Edit so
  // the recorder sees each touched block; otherwise they would keep an id that no message holds.
  p.ChangeComps([&](const TBaseDevice&, const TDevComp& c) { return c.IsTag && c.TagMesId == id; },
                [](TBaseDevice&, TDevComp& c) { c.TagMesId = 0; });
  // Swap-with-last removal does not keep order: removing index 0 of [A,B,C] leaves [C,B]. When the
  // index is the last one, it assigns to itself and then pops.
  items[index] = items.back();
  items.pop_back();
  // The recorder only hears of block changes, so the change to the message list marks the project
  // itself.
  p.Modified = true;
}

std::string WriteMessages(const TProject& p) {
  std::string out;
  auto kv = [&](std::string_view k, std::string_view v) {
    out += k;
    out += '=';
    out += v;
    out += kCrLf;
  };
  // Sections are numbered from 0 in list order, so a section number is not a message id; MesCount
  // tells the reader how many sections to expect.
  out += "[MesLogMain]\r\n";
  kv("OpcAccessPath", p.Settings.ModuleName);
  kv("MesCount", DecStr(static_cast<int64_t>(p.Messages.items.size())));
  for (size_t i = 0; i < p.Messages.items.size(); ++i) {
    const auto& m = p.Messages.items[i];
    out += "[MesLogArc" + DecStr(static_cast<int64_t>(i)) + "]\r\n";
    kv("MesId", DecStr(m.MesId));
    kv("Name", m.Name);
    kv("Alarm", DecStr(m.Alarm));
    kv("Clb_inp", DecStr(m.ClbInp));
    kv("Clf_inp", DecStr(m.ClfInp));
    kv("Clb_out", DecStr(m.ClbOut));
    kv("Clf_out", DecStr(m.ClfOut));
    kv("Clb_ack", DecStr(m.ClbAck));
    kv("Clf_ack", DecStr(m.ClfAck));
    kv("EventType", DecStr(m.EventType));
    kv("EventVal", DecStr(m.EventVal));
    std::vector<std::string> tags;
    // The whole block table is scanned once per message.
    for (const TBaseDevice* d : p.Blocks()) {
      if (!d) continue;
      for (const auto& c : d->Comps) {
        if (!c.IsTag || c.TagMesId != m.MesId) continue;
        // The text is the component's own text when its flag is set, otherwise the block
        // description, or the block name when the description is blank.
        std::string text = c.TagMesUseText ? c.TagMesText() : (!IsBlank(d->Descr) ? d->Descr : d->Name);
        if (!IsBlank(c.TagMesPlace())) text += "{place=" + c.TagMesPlace() + "}";
        // Example: tag "T1", text "Pump", place "A", flag set gives "T1;Pump{place=A};1".
        tags.push_back(c.OpcTagName() + ";" + text + (c.TagMesUseText ? ";1" : ";0"));
      }
    }
    kv("TagCount", DecStr(static_cast<int64_t>(tags.size())));
    for (size_t j = 0; j < tags.size(); ++j) kv("Tag" + DecStr(static_cast<int64_t>(j)), tags[j]);
  }
  return out;
}

ArchiveFileResult ReadMessages(TProject& p, std::string_view text, const std::string& fileName) {
  ArchiveFileResult res;
  // The list is emptied first; on a damaged file, the messages read up to the break remain.
  p.Messages.Clear();
  IniFile ini;
  bool clean = ini.Parse(text);
  // The writer ends every line; a last line without its end was cut short.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') clean = false;
  TagIndex tagIndex(p);
  int32_t count = ini.ReadInteger("MesLogMain", "MesCount", 0);
  // A missing section stops reading and marks the file damaged; a count of zero or less reads
  // nothing.
  for (int32_t i = 0; i < count; ++i) {
    std::string sec = "MesLogArc" + DecStr(i);
    if (!ini.HasSection(sec)) {
      clean = false;
      break;
    }
    TMessage m;
    m.MesId = ini.ReadInteger(sec, "MesId", 0);
    // Cut to 64 bytes, not characters.
    m.Name = ini.ReadString(sec, "Name").substr(0, 64);
    m.Alarm = ini.ReadInteger(sec, "Alarm", 0);
    m.ClbInp = ini.ReadInteger(sec, "Clb_inp", 0);
    m.ClfInp = ini.ReadInteger(sec, "Clf_inp", 0);
    m.ClbOut = ini.ReadInteger(sec, "Clb_out", 0);
    m.ClfOut = ini.ReadInteger(sec, "Clf_out", 0);
    m.ClbAck = ini.ReadInteger(sec, "Clb_ack", 0);
    m.ClfAck = ini.ReadInteger(sec, "Clf_ack", 0);
    // A missing EventType or EventVal becomes 1, the same as the TMessage defaults.
    m.EventType = ini.ReadInteger(sec, "EventType", 1);
    m.EventVal = ini.ReadInteger(sec, "EventVal", 1);
    int32_t tags = ini.ReadInteger(sec, "TagCount", 0);
    for (int32_t j = 0; j < tags; ++j) {
      if (!ini.HasKey(sec, "Tag" + DecStr(j))) {
        clean = false;  // fewer tags than the count says
        break;
      }
      std::string v = ini.ReadString(sec, "Tag" + DecStr(j));
      auto s1 = v.find(';');
      // The lookup key is the text before the first ";", or the whole value when there is none.
      TDevComp* c = tagIndex.Find(v.substr(0, s1));
      // An unknown tag name is skipped and does not mark the file damaged.
      if (!c) continue;
      // A tag listed under two messages ends up with the id of the later one.
      c->TagMesId = m.MesId;
      // With no ";", rest is empty, so the tag gets an empty text and a cleared flag.
      std::string rest = s1 == std::string::npos ? std::string() : v.substr(s1 + 1);
      // The flag follows the last ";", so a text holding ";" stays whole.
      auto s2 = rest.rfind(';');
      // Example: "T1;Pump;A;1" gives rest "Pump;A;1", text "Pump;A" and flag "1".
      std::string tagText = Trim(s2 == std::string::npos ? rest : rest.substr(0, s2));
      std::string flag = s2 == std::string::npos ? std::string() : Trim(rest.substr(s2 + 1));
      // Any flag other than exactly "1" clears it.
      c->TagMesUseText = flag == "1" ? 1 : 0;
      auto pl = tagText.find("{place=");
      auto close = tagText.rfind('}');
      if (pl != std::string::npos && close != std::string::npos && close > pl) {
        // The 7 skips "{place=". Example: "Pump{place=A}" gives place "A" and leaves text "Pump".
        c->SetTagMesPlace(tagText.substr(pl + 7, close - pl - 7).substr(0, 64));
        tagText.erase(pl, close - pl + 1);
      }
      // The text is stored only when the flag is set; otherwise the component keeps its current
      // text.
      if (c->TagMesUseText) c->SetTagMesText(tagText.substr(0, 255));
    }
    p.Messages.items.push_back(std::move(m));
  }
  if (!clean) {
    res.ok = false;
    res.message = "Ошибка открытия файла данных:\r\n" + fileName;
  }
  return res;
}

}  // namespace mv
