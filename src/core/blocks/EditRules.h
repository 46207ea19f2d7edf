#pragma once
// Rules that the editing operations of several block types share: where the
// references of other blocks go when a block's outputs move, the texts a
// name may hold, the messages of refused adds.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "../model/BaseDevice.h"

namespace mv {

class TProject;

// The new output numbers of a block after its outputs were removed or moved:
// applied in one pass, so that chains of moves (5 -> 4, 6 -> 5 ...) and
// exchanges never catch a reference twice.
class OutputRemap {
 public:
  OutputRemap() { to_.fill(kKeep); }
  void Move(unsigned from, unsigned to) {
    if (from < 256) to_[from] = static_cast<int>(to & 0xFF);
  }
  void Clear(unsigned from) {
    if (from < 256) to_[from] = kClear;
  }
  bool Touches(unsigned num) const { return num < 256 && to_[num] != kKeep; }
  // Every input of the project that refers to the block at addr with a
  // number named here follows it; a cleared one becomes empty. Returns the
  // number of inputs changed.
  size_t Apply(TProject& p, uint16_t addr) const;

 private:
  static constexpr int kKeep = -2;
  static constexpr int kClear = -1;
  std::array<int, 256> to_;
};

// Empties an input: no reference; the inverter flag is left as it was.
void ClearRef(TDevComp& c);

// A name stored by an item or a dialog goes into a body line: a line break
// would split it. The message, or nothing when the name may be stored.
std::optional<std::string> NameRefusal(std::string_view name);

// The message of an add that a type's limit refuses.
std::string LimitMessage(const TBaseDevice& d, std::string_view limit);

// The rename query of the variable lists.
ListQuery RenameQuery(std::string current);
// The text of the answer to a query (the first argument; empty without one).
std::string Answer(const std::vector<std::string>& args);

// Whether comp names a component of d (and, with wantInput, of the given side).
bool IsComp(const TBaseDevice& d, int comp);
bool IsInputComp(const TBaseDevice& d, int comp);
bool IsOutputComp(const TBaseDevice& d, int comp);

}  // namespace mv
