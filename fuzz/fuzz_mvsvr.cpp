// mvsvr answers: the checked form, value pages and tag list pages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/MvsvrText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::mvsvr;
  std::string_view a(reinterpret_cast<const char*>(data), size);
  Checked ck;
  // The fuzzer rarely hits a CRC: the body is also parsed unchecked.
  std::string_view body = SplitChecked(a, ck) ? ck.body : a;
  ValuePage v;
  ParseValuePage(body, v);
  NamePage n;
  ParseNamePage(body, n);
  return 0;
}
