#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TProject;

// Blocks in processing order (by Order, equal orders by address).
std::vector<uint16_t> BlocksInOrder(const TProject& p);
// Orders 0, 1, 2 ... in that list's order, as "Применить" of the order dialog does.
void ApplyProcessingOrder(TProject& p);
// Applies a given row order (addresses top to bottom).
void ApplyOrder(TProject& p, const std::vector<uint16_t>& rows);

// References to blocks processed later in the cycle.
struct LaterRef {
  uint16_t addr = 0;
  int comp = 0;
  std::string source;     // Hex4(addr) "   " type "\" name "\" input
  std::string reference;  // Hex4(ref) "." Hex2(num) "   " type "\" name "\" output
};
struct ExclusionFilter {
  std::string sourceMask;
  std::string refMask;
  bool operator==(const ExclusionFilter&) const = default;
};
std::vector<LaterRef> LaterReferences(const TProject& p, const std::vector<ExclusionFilter>& filters);
// "Cfg/filterA.txt": two lines per filter.
std::vector<ExclusionFilter> ReadExclusionFilters(const std::string& path);
bool WriteExclusionFilters(const std::string& path, const std::vector<ExclusionFilter>& filters);

// Integrity check over the given blocks (in the given order): the first
// input that names a missing block or output.
struct IntegrityResult {
  bool ok = true;
  uint16_t addr = 0;
  int comp = -1;
  std::string message;  // the message box text
};
IntegrityResult CheckIntegrity(const TProject& p, const std::vector<uint16_t>& blocks);

}  // namespace mv

namespace mv {

enum class TreeSort { ByAddress, ByName, ByOrder };
// Blocks grouped under their type nodes and sorted as the block tree shows
// them; the result is the tree order of the block nodes.
std::vector<uint16_t> BlockTreeOrder(const TProject& p, const std::vector<uint16_t>& blocks, TreeSort mode);
// The "по названию" comparison of two block names.
bool BlockNameLess(const std::string& a, const std::string& b);

}  // namespace mv
