#pragma once
// "Автосортировка блоков": a processing order in which every block comes
// after the blocks whose outputs it reads. Blocks that read each other in a
// cycle keep their present order among themselves; otherwise the present
// order is changed no more than the references ask: at each place the
// earliest block (in the present order) whose sources are all placed comes
// next.
#include <cstdint>
#include <string>
#include <vector>

#include "../model/Order.h"

namespace mv {

class TProject;

// The addresses in the new processing order.
std::vector<uint16_t> AutoOrderSequence(const TProject& p);

struct BlockOrderResult {
  size_t changed = 0;            // blocks whose order changed
  std::vector<LaterRef> later;   // references to later blocks left afterwards (cycles)
  // "Изменён порядок блоков: " + the count.
  std::string Message() const;
};
// Gives the blocks the orders 0, 1, 2 ... of the sequence; the report of
// later references uses the exclusion filters.
BlockOrderResult AutoOrderBlocks(TProject& p, const std::vector<ExclusionFilter>& filters);

}  // namespace mv
