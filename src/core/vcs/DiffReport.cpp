/*
 * Renders a ProjectDiff three ways: as text under a caption per kind, as per-kind counts, and as
 * JSON. kKinds fixes the order of the sections and of the JSON stat keys, and entries keep their
 * order within a kind. Settings entries have no heading line; their fields hang directly under the
 * kind caption.
 */
#include "DiffReport.h"

#include <array>

#include "../text/Str.h"

namespace mv {
namespace {

// The section order of every output; a kind that is not listed here is never printed by DiffText
// or DiffStat.
constexpr std::array<DiffKind, 6> kKinds = {DiffKind::Settings, DiffKind::Block,   DiffKind::Group,
                                            DiffKind::Schema,   DiffKind::Archive, DiffKind::Message};

struct Counts {
  size_t added = 0, removed = 0, changed = 0;
};

Counts CountsOf(const ProjectDiff& d, DiffKind k) {
  Counts c;
  for (const auto& e : d.entries) {
    if (e.kind != k) continue;
    if (e.change == DiffChange::Added) ++c.added;
    if (e.change == DiffChange::Removed) ++c.removed;
    if (e.change == DiffChange::Changed) ++c.changed;
  }
  return c;
}

std::string EntryHead(const DiffEntry& e) {
  const char* sign = e.change == DiffChange::Added ? "+ " : e.change == DiffChange::Removed ? "- " : "* ";
  switch (e.kind) {
    // Block ids print as 4 hex digits, the same form JSON gives under "addr"; other ids print in
    // decimal.
    case DiffKind::Block: return sign + Hex4(static_cast<unsigned>(e.id)) + " " + e.type + " " + e.title;
    case DiffKind::Settings: return "";
    default: return sign + DecStr(e.id) + " " + e.title;
  }
}

std::string FieldLine(const FieldDiff& f) {
  // For a whole component added or removed, the component is the value, so it is not also put in
  // front.
  const bool whole = f.field == "component_added" || f.field == "component_removed";
  std::string s = f.component.empty() || whole ? "" : f.component + ": ";
  s += FieldCaption(f.field);
  // An empty old value with a new one reads as an addition and shows only the new value: old ""
  // and new "5" give "caption: 5".
  if (f.oldValue.empty() && !f.newValue.empty()) return s + ": " + f.newValue;
  // Only a field whose name holds "removed" shows just its old value; any other emptied field
  // keeps the arrow, so old "5" and new "" give "caption: 5 -> ".
  if (f.newValue.empty() && !f.oldValue.empty() && f.field.find("removed") != std::string::npos)
    return s + ": " + f.oldValue;
  return s + ": " + f.oldValue + " -> " + f.newValue;
}

}  // namespace

std::string DiffText(const ProjectDiff& d) {
  std::string out;
  for (DiffKind k : kKinds) {
    bool head = false;
    for (const auto& e : d.entries) {
      if (e.kind != k) continue;
      // A kind's caption is written only before its first entry, so kinds without entries leave no
      // trace.
      if (!head) {
        out += KindCaption(k);
        out += "\r\n";
        head = true;
      }
      std::string indent = "  ";
      if (k != DiffKind::Settings) {
        out += "  " + EntryHead(e) + "\r\n";
        // Fields of the other kinds sit four spaces deeper than their entry line.
        indent = "      ";
      }
      for (const auto& f : e.fields) out += indent + FieldLine(f) + "\r\n";
    }
  }
  return out;
}

std::string DiffStat(const ProjectDiff& d) {
  std::string out;
  for (DiffKind k : kKinds) {
    Counts c = CountsOf(d, k);
    if (c.added + c.removed + c.changed == 0) continue;
    // Settings are counted by changed fields, not entries, and have no added or removed counts.
    if (k == DiffKind::Settings) {
      size_t n = 0;
      for (const auto& e : d.entries)
        if (e.kind == k) n += e.fields.size();
      out += std::string(KindCaption(k)) + ": изменено " + DecStr(static_cast<int64_t>(n)) + "\r\n";
      continue;
    }
    out += std::string(KindCaption(k)) + ": добавлено " + DecStr(static_cast<int64_t>(c.added)) + ", удалено " +
           DecStr(static_cast<int64_t>(c.removed)) + ", изменено " + DecStr(static_cast<int64_t>(c.changed)) + "\r\n";
  }
  return out;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string DiffJson(const ProjectDiff& d, const std::string& oldName, const std::string& newName) {
  std::string o = "{\"equal\":";
  o += d.Equal() ? "true" : "false";
  o += ",\"old\":" + JsonString(oldName) + ",\"new\":" + JsonString(newName) + ",\"stat\":{";
  // Unlike DiffStat, every kind gets counts here, zeros included, so the keys are always present.
  for (size_t i = 0; i < kKinds.size(); ++i) {
    Counts c = CountsOf(d, kKinds[i]);
    if (i) o += ',';
    o += JsonString(KindKey(kKinds[i])) + ":{\"added\":" + DecStr(static_cast<int64_t>(c.added)) +
         ",\"removed\":" + DecStr(static_cast<int64_t>(c.removed)) +
         ",\"changed\":" + DecStr(static_cast<int64_t>(c.changed)) + "}";
  }
  o += "},\"changes\":[";
  bool firstEntry = true;
  for (const auto& e : d.entries) {
    if (!firstEntry) o += ',';
    firstEntry = false;
    o += "\n{\"kind\":" + JsonString(KindKey(e.kind)) + ",\"change\":" + JsonString(ChangeKey(e.change));
    if (e.kind == DiffKind::Block) {
      o += ",\"addr\":" + JsonString(Hex4(static_cast<unsigned>(e.id))) + ",\"type\":" + JsonString(e.type);
    } else if (e.kind != DiffKind::Settings) {
      o += ",\"id\":" + DecStr(e.id);
    }
    o += ",\"title\":" + JsonString(e.title) + ",\"fields\":[";
    for (size_t i = 0; i < e.fields.size(); ++i) {
      const FieldDiff& f = e.fields[i];
      if (i) o += ',';
      o += "{\"field\":" + JsonString(f.field) + ",\"caption\":" + JsonString(FieldCaption(f.field));
      if (!f.component.empty()) o += ",\"component\":" + JsonString(f.component);
      // A field address appears only when it is not negative.
      if (f.addr >= 0) o += ",\"addr\":" + JsonString(Hex4(static_cast<unsigned>(f.addr)));
      o += ",\"old\":" + JsonString(f.oldValue) + ",\"new\":" + JsonString(f.newValue) + "}";
    }
    o += "]}";
  }
  o += "\n]}";
  return o;
}

}  // namespace mv
