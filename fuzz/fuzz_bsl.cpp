// Replies of the MSP430 bootstrap loader as they come within the read
// time-outs (at most the 300 bytes the loader reads at once): ACK, NAK or a
// data frame whose length byte must stay inside what arrived.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "vx30/TexasBsl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> reply(data, data + std::min<size_t>(size, 300));
  std::vector<uint8_t> answer;
  int r = mv::ParseBslReply(reply.data(), reply.size(), &answer);
  if (r == mv::kBslOk && !reply.empty() && reply[0] == mv::kBslSync)
    FUZZ_CHECK(answer.size() + 6 <= reply.size(), "data beyond the reply");
  return 0;
}
