/*
 * Converts tag values between bool, 32-bit, 64-bit, double and text forms, and builds typed tags
 * from a type code. TakeWriteIfPending lets the polling thread move a value the user asked to
 * write into the sent slot, under the client's lock.
 */
#include "Tags.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "../text/Str.h"

namespace mv {

bool TTagRW::TakeWriteIfPending() {
  // A cheap check without the lock comes first; the flag is read again under the lock because
  // another thread may have changed it in between.
  if (!writePending_.load(std::memory_order_acquire)) return false;
  // If the lock is not obtained in time, the write stays pending and a later call can take it.
  if (!mutex_->Lock(kWriteLockTimeoutMs)) return false;
  bool taken = writePending_.load(std::memory_order_relaxed);
  if (taken) TakeWrite();
  mutex_->Unlock();
  return taken;
}

namespace tagconv {

std::string FormatDouble(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // The precision of 15 limits the output to 15 significant digits, so 0.1 + 0.2 prints as "0.3".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  // "1e+20" -> "1E20", "1.5e-06" -> "1.5E-6": the exponent without plus sign
  // and leading zeros.
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  size_t d = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
  while (d + 1 < exp.size() && exp[d] == '0') ++d;
  return mant + "E" + (neg ? "-" : "") + exp.substr(d);
}

bool ParseDouble(std::string_view s, double& out) {
  s = TrimView(s);
  // from_chars rejects a leading '+', so one is removed here; "+2.5" parses as 2.5.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "1.5x" fails. On failure `out` is left unchanged.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

int64_t DoubleToLong(double v) {
  // Values beyond the 64-bit range stop at its bounds, NaN gives 0.
  if (std::isnan(v)) return 0;
  // The literal rounds to 2^63, which no int64_t can hold, so `>=` sends it and anything larger to
  // the maximum.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Keeps the low 32 bits of the clamped value: 4294967297.0 gives 1.
int32_t DoubleToInt(double v) { return ToInt(DoubleToLong(v)); }

// Text that does not parse gives 0.
int32_t ToInt(std::string_view v) { return ParseInt(v).value_or(0); }
int64_t ToLong(std::string_view v) { return ParseInt64(v).value_or(0); }
double ToDouble(std::string_view v) {
  double d = 0.0;
  return ParseDouble(v, d) ? d : 0.0;
}
std::string ToString(int32_t v) { return std::to_string(v); }
std::string ToString(int64_t v) { return std::to_string(v); }

}  // namespace tagconv

std::unique_ptr<TTagRW> CreateTagRW(int32_t typeCode, std::string name, TMutex* mutex) {
  switch (typeCode) {
    case kBool: return std::make_unique<TTagRWBool>(std::move(name), mutex);
    case kInt: return std::make_unique<TTagRWInt>(std::move(name), mutex);
    case kLong: return std::make_unique<TTagRWLong>(std::move(name), mutex);
    case kDouble: return std::make_unique<TTagRWDouble>(std::move(name), mutex);
    case kString: return std::make_unique<TTagRWString>(std::move(name), mutex);
    // Unknown type codes give null, which callers must check.
    default: return nullptr;
  }
}

}  // namespace mv
