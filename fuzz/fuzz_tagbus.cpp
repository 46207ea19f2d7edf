// Tag-bus answers: a change page (header, index markers, typed values) into
// a tag list with one tag of each type and positions without a tag, and the
// entries of a list page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "online/ByteBuf.h"
#include "online/JtbustcpClient.h"
#include "online/Tags.h"

namespace {

struct TagList {
  mv::TMutex mutex{"fuzz"};
  std::vector<std::unique_ptr<mv::TTagRW>> tags;
  std::vector<mv::TTagRW*> byIndex;
  TagList() {
    for (int32_t type = mv::kBool; type <= mv::kString; ++type) {
      tags.push_back(mv::CreateTagRW(type, "t" + std::to_string(type), &mutex));
      byIndex.push_back(tags.back().get());
      byIndex.push_back(nullptr);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;  // a frame's length is 16 bits
  static TagList list;
  mv::TByteBuf in(mv::kJtbusBufferSize);
  in.PrepareInput(static_cast<int>(size));
  if (size) std::memcpy(in.Data(), data, size);
  mv::WireValue scratch;
  try {
    uint32_t pos = in.Read24();
    uint32_t count = in.Read24();
    in.Read24();
    mv::DecodeChangeValues(in, pos, count, list.byIndex, scratch);
  } catch (const mv::ByteBufError&) {
  }
  in.ReadPos = 0;
  try {
    in.Read24();
    uint32_t c = in.Read24();
    in.Read24();
    for (uint32_t j = 0; j < c; ++j) {
      in.ReadByte();
      in.ReadShortString();
      in.ReadShortString();
    }
  } catch (const mv::ByteBufError&) {
  }
  return 0;
}
