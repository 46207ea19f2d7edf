/*
 * Computes a new processing order for the blocks from the references between them. It builds a
 * graph with edges from each source block to the blocks that read it, finds cycles as strongly
 * connected parts, and replaces each part's inner edges with a chain in the present order. A
 * topological sort then always takes the ready block that stands earliest in the present order.
 * AutoOrderBlocks writes the positions of that sequence as Order values and then collects the
 * references to later blocks that remain.
 */
#include "AutoOrder.h"

#include <algorithm>
#include <functional>
#include <queue>

#include "../model/Project.h"
#include "../text/Str.h"

namespace mv {
namespace {

// Strongly connected parts of a graph (iterative, so a long chain of blocks
// needs no deep call stack); part[v] numbers them.
std::vector<size_t> StrongParts(const std::vector<std::vector<size_t>>& next) {
  // Tarjan's algorithm with an explicit stack of frames. Each Frame holds a vertex and the next
  // edge to try, so popping back to a frame resumes its loop. none marks an unvisited vertex. A
  // part gets its number when its root's frame ends.
  const size_t n = next.size(), none = SIZE_MAX;
  std::vector<size_t> index(n, none), low(n, 0), part(n, none), stack;
  std::vector<bool> onStack(n, false);
  size_t counter = 0, parts = 0;
  struct Frame {
    size_t v, edge;
  };
  std::vector<Frame> calls;
  for (size_t s = 0; s < n; ++s) {
    if (index[s] != none) continue;
    calls.push_back({s, 0});
    index[s] = low[s] = counter++;
    stack.push_back(s);
    onStack[s] = true;
    while (!calls.empty()) {
      // f is not used after calls.push_back, because the push may move the vector's storage; the
      // loop continues instead.
      Frame& f = calls.back();
      if (f.edge < next[f.v].size()) {
        size_t w = next[f.v][f.edge++];
        if (index[w] == none) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          calls.push_back({w, 0});
        } else if (onStack[w]) {
          low[f.v] = std::min(low[f.v], index[w]);
        }
        continue;
      }
      size_t v = f.v;
      calls.pop_back();
      // When a child's frame ends, its low passes to the parent.
      if (!calls.empty()) low[calls.back().v] = std::min(low[calls.back().v], low[v]);
      // v is the root of its part: the stack is popped down to v, and every vertex popped gets the
      // part number.
      if (low[v] == index[v]) {
        size_t w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          part[w] = parts;
        } while (w != v);
        ++parts;
      }
    }
  }
  return part;
}

}  // namespace

std::vector<uint16_t> AutoOrderSequence(const TProject& p) {
  std::vector<uint16_t> rows = BlocksInOrder(p);
  const size_t n = rows.size();
  // at maps a block address to its position in rows; addresses not in rows stay SIZE_MAX.
  std::vector<size_t> at(p.DeviceCount(), SIZE_MAX);
  for (size_t i = 0; i < n; ++i) at[rows[i]] = i;

  // An edge from each source to the block that reads it.
  std::vector<std::vector<size_t>> next(n);
  // Only input components that refer to another block listed in rows give an edge; self-references
  // are dropped. Two inputs from the same source give two equal edges, and waiting counts both, so
  // the sort stays consistent.
  for (size_t i = 0; i < n; ++i)
    for (const TDevComp& c : p.Dev(rows[i])->Comps)
      if (c.IsInp && c.RefersToBlock() && c.RefAddr < at.size() && at[c.RefAddr] != SIZE_MAX && c.RefAddr != rows[i])
        next[at[c.RefAddr]].push_back(i);

  // Inside a cycle the present order holds: its blocks are chained in that
  // order and its own references are left out.
  std::vector<size_t> part = StrongParts(next);
  std::vector<std::vector<size_t>> edges(n);
  std::vector<size_t> lastOfPart(n, SIZE_MAX);
  // Inner edges of a part are dropped. Instead each member gets an edge from the member before it
  // in the present order: a cycle at positions 2, 5 and 7 gets 2→5 and 5→7. This leaves the graph
  // acyclic.
  for (size_t i = 0; i < n; ++i) {
    for (size_t j : next[i])
      if (part[j] != part[i]) edges[i].push_back(j);
    size_t& prev = lastOfPart[part[i]];
    if (prev != SIZE_MAX) edges[prev].push_back(i);
    prev = i;
  }
  std::vector<size_t> waiting(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j : edges[i]) ++waiting[j];
  // A min-heap of positions: among the ready blocks, the one earliest in the present order comes
  // next.
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
  for (size_t i = 0; i < n; ++i)
    if (waiting[i] == 0) ready.push(i);
  std::vector<uint16_t> out;
  out.reserve(n);
  while (!ready.empty()) {
    size_t i = ready.top();
    ready.pop();
    out.push_back(rows[i]);
    for (size_t j : edges[i])
      if (--waiting[j] == 0) ready.push(j);
  }
  return out;
}

std::string BlockOrderResult::Message() const { return "Изменён порядок блоков: " + DecStr(static_cast<int64_t>(changed)); }

BlockOrderResult AutoOrderBlocks(TProject& p, const std::vector<ExclusionFilter>& filters) {
  BlockOrderResult r;
  std::vector<uint16_t> seq = AutoOrderSequence(p);
  // The position in the sequence becomes the Order. Only blocks whose Order differs are edited and
  // counted.
  for (size_t i = 0; i < seq.size(); ++i)
    if (p.Dev(seq[i])->Order != i) {
      p.Edit(seq[i])->Order = static_cast<uint16_t>(i);
      ++r.changed;
    }
  // Run after the new orders are set, so only references that still point later are listed.
  r.later = LaterReferences(p, filters);
  return r;
}

}  // namespace mv
