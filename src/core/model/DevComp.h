#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace mv {

inline constexpr uint16_t kRefEmpty = 0x7000;
inline constexpr uint16_t kRefConst = 0xFFFF;
inline constexpr uint16_t kMaxBlocks = 0x7000;

enum TagType : int32_t { kBool = 1, kInt = 2, kLong = 3, kDouble = 4, kString = 5 };

const char* TagTypeName(int32_t type);             // unknown codes name "INT"
int32_t TagTypeFromName(std::string_view name);    // case-insensitive, trimmed; unknown gives INT
bool SameTagType(int32_t a, int32_t b);

// One input, output or parameter of a block. In memory the record is
// compact; the fixed 1260-byte layout of the group exchange files is made by
// the record serializer. The texts that only tags carry live in a side
// record that exists only when one of them is set.
class TDevComp {
 public:
  std::string Name;
  std::string Value = "0";
  int32_t Type = kInt;
  int32_t TagArcId = 0;
  int32_t TagMesId = 0;
  // Run-time fields: the online link's tag index and last value; not project data.
  mutable int32_t OnlineIndex = -1;
  mutable int32_t OnlineValue = 0;
  uint16_t RefAddr = kRefEmpty;
  uint8_t RefNum = 0;
  uint8_t Num = 0;
  uint8_t IsInp = 0;
  uint8_t IsVar = 0;
  uint8_t Access = 0;      // 0 read/write, 1 write, 2 read
  uint8_t Initiated = 0;   // a parameter whose value is part of the project
  uint8_t Invertor = 0;
  uint8_t IsTag = 0;
  uint8_t TagAccess = 0;   // 0 read and write, 1 write only, 2 read only
  uint8_t TagMesUseText = 0;
  uint8_t TagSaveable = 0; // 0 none, 1 bit, 2 byte, 3 word
  uint8_t TagExtType = 0;  // 0 main table, 1 on request, 2 irregular
  mutable uint8_t OnlineValid = 0;

  const std::string& OpcTagName() const { return texts_ ? texts_->opcTagName : Empty(); }
  const std::string& TagMesPlace() const { return texts_ ? texts_->mesPlace : Empty(); }
  const std::string& TagMesText() const { return texts_ ? texts_->mesText : Empty(); }
  const std::string& ValueBackup() const { return texts_ ? texts_->valueBackup : Empty(); }
  void SetOpcTagName(std::string s) { SetText(&Texts::opcTagName, std::move(s)); }
  void SetTagMesPlace(std::string s) { SetText(&Texts::mesPlace, std::move(s)); }
  void SetTagMesText(std::string s) { SetText(&Texts::mesText, std::move(s)); }
  void SetValueBackup(std::string s) { SetText(&Texts::valueBackup, std::move(s)); }

  bool IsEmptyRef() const { return RefAddr == kRefEmpty; }
  bool IsConstRef() const { return RefAddr == kRefConst; }
  bool RefersToBlock() const { return RefAddr != kRefEmpty && RefAddr != kRefConst; }

  bool operator==(const TDevComp& o) const;  // the saved fields

 private:
  struct Texts {
    std::string opcTagName, mesPlace, mesText, valueBackup;
  };
  // Owns the side record; copies copy it.
  struct TextsPtr : std::unique_ptr<Texts> {
    TextsPtr() = default;
    TextsPtr(TextsPtr&&) noexcept = default;
    TextsPtr& operator=(TextsPtr&&) noexcept = default;
    TextsPtr(const TextsPtr& o) : std::unique_ptr<Texts>(o ? std::make_unique<Texts>(*o) : nullptr) {}
    TextsPtr& operator=(const TextsPtr& o) {
      if (this != &o) reset(o ? new Texts(*o) : nullptr);
      return *this;
    }
  };
  static const std::string& Empty();
  void SetText(std::string Texts::*field, std::string s);
  TextsPtr texts_;
};

}  // namespace mv
