#pragma once
#include <cstddef>
#include <cstdint>

namespace mv {
class TProject;
}

namespace mv::test {

// A project that holds every block type with references, constants, inverted
// inputs, tags of every kind, archives and messages, groups, command lists,
// values above 16 bits, Cyrillic names, a free slot, and the variable parts
// of the types that have them. Everything in it is in the form the file keeps.
void BuildRichProject(TProject& p);

// A project of the given number of blocks for benchmarks: every type in
// factory order, repeated, with references, tags and groups.
void GenerateProject(TProject& p, size_t blocks, uint32_t seed = 1);

}  // namespace mv::test
