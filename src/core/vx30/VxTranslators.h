#pragma once
// Translation of the VX-30 block types into the assembler's object table:
// one translator per supported type, chosen by the block's type name, and the
// line writers they share.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TBaseDevice;
class TDevComp;

// A translation that cannot go on; the text is what the build shows.
class VxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Несоответсвие формата: " + expected + " : " + found.
[[noreturn]] void ThrowFormatError(std::string_view expected, std::string_view found);

// Hexadecimal with at least the given number of upper-case digits; a
// negative value shows as its 32-bit two's complement.
std::string HexMin(int64_t v, int digits);
// The value of a component: its text as a decimal integer, 0 when it is not one.
int64_t CompValue(const TDevComp& c);
// The reference address as the project text writes it (bit 15 = inverted).
unsigned RefAddrValue(const TDevComp& c);

// The data lines of one object. Directives stand right-aligned in ten
// places, so every line starts with eight blanks before DB or DW.
class VxLines {
 public:
  explicit VxLines(std::string& out) : out_(out) {}

  void Line(std::string_view directive, std::string_view text);
  void Raw(std::string_view line);
  void OramLine(const TBaseDevice& d);
  void ConstByte(std::string_view comment, int64_t v);
  void ConstWord(std::string_view comment, int64_t v);
  // The component at index i must be named name; these abort the
  // translation with the format message otherwise.
  void ParamByte(std::string_view name, const TBaseDevice& d, size_t i);
  void ParamWord(std::string_view name, const TBaseDevice& d, size_t i);
  void RefPairLines(std::string_view name, const TBaseDevice& d, size_t i);
  void RefAddrLine(std::string_view name, const TBaseDevice& d, size_t i);
  void RefNumLine(std::string_view name, const TBaseDevice& d, size_t i);
  // The component must be named prefix + one letter; the group letter goes
  // into the high byte of the number word.
  void RefLetteredLines(std::string_view prefix, const TBaseDevice& d, size_t i);

 private:
  std::string& out_;
};

// The component at index i, which must exist and be named name.
const TDevComp& NamedComp(const TBaseDevice& d, size_t i, std::string_view name);

// What the runtime needs to know about a block type besides its data lines.
enum VxOram { kOramBit = 1, kOramBytes = 2, kOramWords = 3 };
enum VxCycle { kCycleMain = 0, kCycleInterrupt = 1, kCycleMcu = 2 };
enum VxChannel { kChannelNone = 0, kChannelIn = 1, kChannelOut = 2 };

class VXMModule {
 public:
  virtual ~VXMModule() = default;
  virtual int OramKind() const = 0;
  // Size of the object RAM area; -1 leaves it to the runtime's
  // TYPE_RAM_SPACE symbol.
  virtual int64_t OramSize(const TBaseDevice&) const { return -1; }
  virtual int CycleKind() const = 0;
  virtual void WriteObject(VxLines& out, const TBaseDevice& d) const = 0;
  virtual int ChannelKind(const TBaseDevice&) const { return kChannelNone; }
};

// The translator of a type (exact, case-sensitive), null when the VX-30 has none.
const VXMModule* FindTranslator(std::string_view devType);
// The types that have a translator, sorted.
std::vector<std::string> TranslatedTypes();

// The operation sign of an OPER code as the comment of its data word shows it.
std::string OperSign(int64_t code);

}  // namespace mv
