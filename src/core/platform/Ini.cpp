/*
 * Holds an INI file in memory as sections in order of first appearance, each holding entries in
 * order, with section and key lookups that ignore letter case. Parse or Load fills the object, the
 * Read functions query it and the Write, Erase and Delete functions change it. Text and Save write
 * it back with CRLF line endings, dropping comments and any malformed lines.
 */
#include "Ini.h"

#include "../platform/Fs.h"
#include "../text/Str.h"

namespace mv {

bool IniFile::Parse(std::string_view text) {
  sections_.clear();
  bool ok = true;
  // Text after the first NUL is ignored and the result is false, but the part before it is still
  // parsed.
  if (text.find('\0') != std::string_view::npos) {
    ok = false;
    text = text.substr(0, text.find('\0'));
  }
  Section* cur = nullptr;
  for (auto raw : SplitLines(text)) {
    auto line = TrimView(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      auto e = line.find(']');
      // A header without ']' is reported, and the key lines after it go to the section that was
      // current before it.
      if (e == std::string_view::npos) {
        ok = false;
        continue;
      }
      // "[ Main ]" names the section "Main". A header that repeats an earlier section name in
      // another case reopens that section instead of adding a second one.
      cur = &Get(TrimView(line.substr(1, e - 1)));
      continue;
    }
    auto eq = line.find('=');
    // A line without '=', or a key line before any section header, is dropped and the result
    // becomes false.
    if (eq == std::string_view::npos || cur == nullptr) {
      ok = false;
      continue;
    }
    // The line is split at the first '=', so "a = b=c" gives key "a" and value "b=c".
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    bool found = false;
    for (auto& e : cur->entries)
      if (EqualNoCase(e.key, key)) {
        found = true;  // the first occurrence wins, as the profile functions do
        break;
      }
    if (!found) cur->entries.push_back({std::move(key), std::move(value)});
  }
  // False means at least one line was malformed or a NUL was found; everything that did parse is
  // kept.
  return ok;
}

bool IniFile::Load(const std::string& path) {
  std::string text;
  // A file that cannot be read leaves the object empty.
  if (!ReadWholeFile(path, text)) {
    sections_.clear();
    return false;
  }
  return Parse(text);
}

std::string IniFile::Text() const {
  std::string out;
  for (const auto& s : sections_) {
    out += '[';
    out += s.name;
    // Each section is followed by a blank line.
    out += "]\r\n";
    for (const auto& e : s.entries) {
      out += e.key;
      out += '=';
      out += e.value;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

// Writes through a temporary file, so a failed save leaves the old file intact.
bool IniFile::Save(const std::string& path) const { return WriteFileAtomic(path, Text()); }

const IniFile::Section* IniFile::Find(std::string_view section) const {
  for (const auto& s : sections_)
    if (EqualNoCase(s.name, section)) return &s;
  return nullptr;
}

IniFile::Section& IniFile::Get(std::string_view section) {
  for (auto& s : sections_)
    if (EqualNoCase(s.name, section)) return s;
  // New sections go to the end, so they are saved after the existing ones.
  sections_.push_back({std::string(section), {}});
  return sections_.back();
}

bool IniFile::HasSection(std::string_view section) const { return Find(section) != nullptr; }

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return false;
  for (const auto& e : s->entries)
    if (EqualNoCase(e.key, key)) return true;
  return false;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Section* s = Find(section);
  if (s)
    for (const auto& e : s->entries)
      if (EqualNoCase(e.key, key)) return e.value;
  return std::string(def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  // An absent key and a value that does not parse, such as "abc", both give `def`.
  if (!HasKey(section, key)) return def;
  return ParseInt(ReadString(section, key)).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Any nonzero integer is true; text like "yes" does not parse and so gives `def`.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section& s = Get(section);
  for (auto& e : s.entries)
    if (EqualNoCase(e.key, key)) {
      e.value = std::string(value);
      return;
    }
  // The section is created first if it is missing.
  s.entries.push_back({std::string(key), std::string(value)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, DecStr(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it)
    if (EqualNoCase(it->name, section)) {
      // Parse and Get never make two sections with the same name in any case, so erasing the first
      // match removes that section.
      sections_.erase(it);
      return;
    }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  for (auto& s : sections_)
    if (EqualNoCase(s.name, section))
      for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
        if (EqualNoCase(it->key, key)) {
          // Only the first matching key is removed, and an absent section or key changes nothing.
          s.entries.erase(it);
          return;
        }
}

}  // namespace mv
