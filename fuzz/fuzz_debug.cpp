// The COM debug link's replies in both dialects, cut from the line as the
// link cuts them: the text dialect at CR or LF (a line end alone starts no
// reply, a line longer than the limit is noise), the binary dialect in
// replies of six bytes. Each reply is read as a poll reply and as a write's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "online/DebugProtocol.h"

namespace {

void Both(mv::DebugDialect d, std::string_view reply) {
  auto v = mv::ParseDebugPollReply(d, reply);
  mv::CheckDebugWriteReply(d, reply);
  if (v && d == mv::DebugDialect::Text) FUZZ_CHECK(!reply.empty() && reply[0] == '!', "a text value without \"!\"");
  if (v && d == mv::DebugDialect::Binary) FUZZ_CHECK(reply.size() == mv::kDebugBinaryReplySize, "a binary value of another size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t i = 0; i <= in.size(); ++i) {
    if (i < in.size() && in[i] != '\r' && in[i] != '\n' && i - start <= mv::kDebugMaxTextReply) continue;
    if (i > start) Both(mv::DebugDialect::Text, in.substr(start, i - start));
    start = i + 1;
  }
  for (size_t off = 0; off < in.size(); off += mv::kDebugBinaryReplySize)
    Both(mv::DebugDialect::Binary, in.substr(off, mv::kDebugBinaryReplySize));
  return 0;
}
