#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// INI text as the Windows profile functions read it: sections and keys are
// found without regard to letter case, keys and values are trimmed. Bytes are
// kept as they are (Windows-1251). Order of sections and keys is kept.
class IniFile {
 public:
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  IniFile() = default;
  // Parses text. Returns false when some line is neither a section header,
  // key=value, a comment nor blank, or when the text holds NUL bytes; what
  // could be read is kept either way.
  bool Parse(std::string_view text);
  // Loads a file; a missing file gives an empty INI and false.
  bool Load(const std::string& path);
  bool Save(const std::string& path) const;  // atomic
  std::string Text() const;

  bool HasSection(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  const std::vector<Section>& Sections() const { return sections_; }

 private:
  const Section* Find(std::string_view section) const;
  Section& Get(std::string_view section);
  std::vector<Section> sections_;
};

}  // namespace mv
