/*
 * Serves tag values over a binary request and answer protocol on a socket connection. Serve reads
 * length-prefixed frames, checks their magic and CRC32 and parses the payload with Reader. It then
 * handles five commands against the shared tag store: open a filtered subscription, page through
 * its tag list, take a summary of changed values, page those values out, and write values back.
 * Each connection keeps its own BusSession, so commands 2 to 5 act on the latest command 1, and
 * command 4 pages what the latest command 3 took. An optional hook may alter each exchange before
 * Frame wraps the answer.
 */
#include "JtbusServer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cstring>

#include "text/Cp1251.h"
#include "text/Crc.h"
#include "online/Tags.h"

namespace mv::standin {

namespace wire {

void Put8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
// Every multi-byte number on the wire is big-endian, with the most significant byte first.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put24(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 16));
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v >> 32));
  Put32(b, static_cast<uint32_t>(v));
}

// One length byte, then at most 255 bytes of the UTF-8 text; longer text is cut to that length.
void PutShortString(std::vector<uint8_t>& b, std::string_view text) {
  std::string u = cp1251::toUtf8(text);
  if (u.size() > 255) u.resize(255);
  Put8(b, static_cast<uint8_t>(u.size()));
  b.insert(b.end(), u.begin(), u.end());
}

namespace {
// Picks the smallest form: 0 and 1 are a single marker byte, and 300, for example, becomes F3 01
// 2C. Negative values and values above 65535 take the 32-bit form, or the 64-bit form when wide is
// set.
void PutInteger(std::vector<uint8_t>& b, int64_t v, bool wide) {
  if (v == 0) {
    Put8(b, 0xF0);
  } else if (v == 1) {
    Put8(b, 0xF1);
  } else if (v > 1 && v <= 255) {
    Put8(b, 0xF2);
    Put8(b, static_cast<uint8_t>(v));
  } else if (v > 255 && v <= 65535) {
    Put8(b, 0xF3);
    Put16(b, static_cast<uint16_t>(v));
  } else if (!wide) {
    Put8(b, 0xF8);
    Put32(b, static_cast<uint32_t>(v));
  } else {
    Put8(b, 0xF9);
    Put64(b, static_cast<uint64_t>(v));
  }
}
}  // namespace

void PutValue(std::vector<uint8_t>& b, const ServedTag& t) {
  switch (t.type) {
    // Booleans reuse the integer markers for zero and one.
    case kBool: Put8(b, t.i ? 0xF1 : 0xF0); break;
    case kLong: PutInteger(b, t.i, true); break;
    case kDouble: {
      uint64_t bits;
      // The double's bit pattern goes out as a 64-bit big-endian integer after its marker.
      std::memcpy(&bits, &t.d, sizeof bits);
      Put8(b, 0xFA);
      Put64(b, bits);
      break;
    }
    case kString: {
      std::string u = cp1251::toUtf8(t.s);
      // The text is sent with a 16-bit length field and capped at 4000 UTF-8 bytes.
      if (u.size() > 4000) u.resize(4000);
      Put8(b, 0xFB);
      Put16(b, static_cast<uint16_t>(u.size()));
      b.insert(b.end(), u.begin(), u.end());
      break;
    }
    // Any other type goes through the 32-bit integer path, so small values still get the one- or
    // two-byte forms.
    default: PutInteger(b, static_cast<int32_t>(t.i), false);
  }
}

}  // namespace wire

// Layout is length 2, magic 2, request number 4, command 1, payload, CRC 4. A 3-byte payload gives
// a 16-byte frame whose length field holds 14, since the field does not count itself. The CRC
// covers the request number, command and payload, but not the length or magic.
std::vector<uint8_t> JtbusServer::Frame(uint32_t requestNo, uint8_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f;
  f.reserve(payload.size() + 13);
  wire::Put16(f, 0);  // length, filled below
  wire::Put16(f, 0xABCD);
  wire::Put32(f, requestNo);
  wire::Put8(f, command);
  f.insert(f.end(), payload.begin(), payload.end());
  wire::Put32(f, Crc32(f.data() + 4, f.size() - 4));
  size_t len = f.size() - 2;
  f[0] = static_cast<uint8_t>(len >> 8);
  f[1] = static_cast<uint8_t>(len);
  return f;
}

namespace {

// Reads of a request payload; a short payload reads as zeros (the answer
// then only makes no sense, the server stays sound).
struct Reader {
  const std::vector<uint8_t>& b;
  size_t pos = 0;
  bool ok = true;
  uint8_t U8() {
    // After a failed read pos sits at the end, so every later read also fails and yields zero.
    if (pos + 1 > b.size()) return Fail();
    return b[pos++];
  }
  // Each read is its own statement: the operands of | have no order.
  uint32_t U16() {
    uint32_t hi = U8();
    return hi << 8 | U8();
  }
  uint32_t U24() {
    uint32_t hi = U16();
    return hi << 8 | U8();
  }
  uint32_t U32() {
    uint32_t hi = U16();
    return hi << 16 | U16();
  }
  uint64_t U64() {
    uint64_t hi = U32();
    return hi << 32 | U32();
  }
  // Takes n raw UTF-8 bytes and returns them converted with cp1251::fromUtf8; a short payload
  // gives an empty string.
  std::string Text(size_t n) {
    if (pos + n > b.size()) {
      Fail();
      return {};
    }
    std::string s(reinterpret_cast<const char*>(b.data() + pos), n);
    pos += n;
    return cp1251::fromUtf8(s);
  }
  std::string ShortString() { return Text(U8()); }
  uint8_t Fail() {
    ok = false;
    pos = b.size();
    return 0;
  }
};

// A null pattern matches every name. The match is anchored at the start and must end exactly at
// the name's end, so the filter has to match the whole name.
bool FilterMatches(pcre2_code* re, pcre2_match_data* md, const std::string& nameUtf8) {
  if (!re) return true;
  int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(nameUtf8.data()), nameUtf8.size(), 0, PCRE2_ANCHORED, md, nullptr);
  if (rc < 0) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  return ov[1] == nameUtf8.size();
}

// One connection's subscription and its view of the changes.
struct BusSession {
  std::vector<int> tags;         // store index per position
  std::vector<uint64_t> seen;    // version last reported per position
  // The store's list version when the subscription was opened; command 3 reports whether it has
  // moved since.
  uint64_t listVersion = 0;
  // Values taken by the last change summary, paged out by command 4.
  std::vector<uint32_t> changePos;
  std::vector<uint32_t> changeOff;  // offset of each value in changeData
  // changeOff gets one more entry than changePos, so value j lies between changeOff[j] and
  // changeOff[j+1].
  std::vector<uint8_t> changeData;
};

}  // namespace

void JtbusServer::Serve(Conn& c) {
  BusSession s;
  std::vector<uint8_t> frame;
  for (;;) {
    uint8_t lenBytes[2];
    if (!c.ReadExact(lenBytes, 2)) return;
    // The length counts the bytes after its own two, so at most 65535 follow it.
    size_t len = static_cast<size_t>(lenBytes[0] << 8 | lenBytes[1]);
    frame.resize(len);
    if (len > 0 && !c.ReadExact(frame.data(), len)) return;
    // magic 2, request number 4, command 1, payload, CRC 4
    if (len < 11) continue;
    uint32_t crc = static_cast<uint32_t>(frame[len - 4]) << 24 | static_cast<uint32_t>(frame[len - 3]) << 16 |
                   static_cast<uint32_t>(frame[len - 2]) << 8 | frame[len - 1];
    // Bad magic or a CRC mismatch drops the frame without an answer; the CRC range here matches
    // the one Frame computes.
    if ((frame[0] << 8 | frame[1]) != 0xABCD || crc != Crc32(frame.data() + 2, len - 6)) continue;
    Exchange x;
    x.requestNo = static_cast<uint32_t>(frame[2]) << 24 | static_cast<uint32_t>(frame[3]) << 16 |
                  static_cast<uint32_t>(frame[4]) << 8 | frame[5];
    x.command = frame[6];
    auto t0 = std::chrono::steady_clock::now();
    // The payload is what lies between the command byte and the CRC.
    x.payload.assign(frame.begin() + 7, frame.end() - 4);
    Reader in{x.payload};
    std::vector<uint8_t>& out = x.answer;

    switch (x.command) {
      case 1: {  // open: filter, description, reserved -> N
        std::string filter = in.ShortString();
        // The description and the reserved 16-bit field are read and ignored.
        in.ShortString();
        in.U16();
        pcre2_code* re = nullptr;
        // An empty filter leaves re null, which subscribes to every tag.
        if (!filter.empty()) {
          std::string f = cp1251::toUtf8(filter);
          int err;
          PCRE2_SIZE off;
          re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(f.data()), f.size(), PCRE2_UTF, &err, &off, nullptr);
        }
        pcre2_match_data* md = re ? pcre2_match_data_create_from_pattern(re, nullptr) : nullptr;
        // A new open discards the previous subscription and any values taken by command 3.
        s = BusSession{};
        {
          std::lock_guard<std::mutex> g(store_.Mutex());
          s.listVersion = store_.ListVersion();
          // A filter that fails to compile subscribes to nothing, so the answer is N = 0.
          bool badFilter = !filter.empty() && !re;
          for (size_t i = 0; i < store_.Count() && !badFilter; ++i)
            if (FilterMatches(re, md, cp1251::toUtf8(store_.At(static_cast<int>(i)).name)))
              s.tags.push_back(static_cast<int>(i));
        }
        if (md) pcre2_match_data_free(md);
        if (re) pcre2_code_free(re);
        // Every seen version starts at zero, so the first summary reports each tag whose version
        // is not zero.
        s.seen.assign(s.tags.size(), 0);
        wire::Put24(out, static_cast<uint32_t>(s.tags.size()));
        break;
      }
      // Answers with the start position, an entry count patched in below and a third 24-bit field
      // that stays zero; each entry is a type, a name and an empty string.
      case 2: {  // list page from p
        uint32_t p = in.U24();
        wire::Put24(out, p);
        size_t countPos = out.size();
        wire::Put24(out, 0);
        wire::Put24(out, 0);
        uint32_t count = 0;
        std::lock_guard<std::mutex> g(store_.Mutex());
        // The size check comes before each entry, so the last entry may run past pageBytes; paging
        // stops at the end of the subscription.
        for (uint32_t k = p; k < s.tags.size() && out.size() < static_cast<size_t>(pageBytes); ++k, ++count) {
          int idx = s.tags[k];
          // A tag index past the store's count is answered with kInt and the name "?".
          bool present = idx < static_cast<int>(store_.Count());
          wire::Put8(out, static_cast<uint8_t>(present ? store_.At(idx).type : kInt));
          wire::PutShortString(out, present ? store_.At(idx).name : std::string("?"));
          wire::PutShortString(out, "");
        }
        out[countPos] = static_cast<uint8_t>(count >> 16);
        out[countPos + 1] = static_cast<uint8_t>(count >> 8);
        out[countPos + 2] = static_cast<uint8_t>(count);
        break;
      }
      case 3: {  // change summary: take the changed values
        // Each summary replaces the values taken before, including any that command 4 has not yet
        // paged out.
        s.changePos.clear();
        s.changeOff.clear();
        s.changeData.clear();
        bool listChanged;
        {
          std::lock_guard<std::mutex> g(store_.Mutex());
          listChanged = store_.ListVersion() != s.listVersion;
          for (size_t k = 0; k < s.tags.size(); ++k) {
            int idx = s.tags[k];
            if (idx >= static_cast<int>(store_.Count())) continue;
            const ServedTag& t = store_.At(idx);
            // Only a version that differs from the one last reported counts as a change; the value
            // is encoded here under the lock, so later pages send this snapshot.
            if (t.version == s.seen[k]) continue;
            s.seen[k] = t.version;
            s.changePos.push_back(static_cast<uint32_t>(k));
            s.changeOff.push_back(static_cast<uint32_t>(s.changeData.size()));
            wire::PutValue(s.changeData, t);
          }
        }
        s.changeOff.push_back(static_cast<uint32_t>(s.changeData.size()));
        wire::Put24(out, static_cast<uint32_t>(s.changePos.size()));
        wire::Put24(out, 0);  // the first page's cursor
        // 0xFF when the store's list version has moved since the open, 0 otherwise.
        wire::Put8(out, listChanged ? 0xFF : 0);
        break;
      }
      case 4: {  // change page from cursor k
        uint32_t k = in.U24();
        // Positions that follow the previous one get no marker; a gap gets FE with a 16-bit
        // position or FF with a 24-bit one. For example, positions 3, 4 and 9 from cursor 0 give
        // header position 3, values for 3 and 4, then FE 00 09 before the value for 9.
        uint32_t first = k < s.changePos.size() ? s.changePos[k] : 0;
        wire::Put24(out, first);
        size_t countPos = out.size();
        wire::Put24(out, 0);
        wire::Put24(out, 0);
        uint32_t count = 0;
        uint32_t expect = first;
        size_t j = k;
        for (; j < s.changePos.size() && out.size() < static_cast<size_t>(pageBytes); ++j, ++count) {
          uint32_t pos = s.changePos[j];
          if (pos != expect) {
            if (pos > 0xFFFF) {
              wire::Put8(out, 0xFF);
              wire::Put24(out, pos);
            } else {
              wire::Put8(out, 0xFE);
              wire::Put16(out, static_cast<uint16_t>(pos));
            }
          }
          out.insert(out.end(), s.changeData.begin() + s.changeOff[j], s.changeData.begin() + s.changeOff[j + 1]);
          expect = pos + 1;
        }
        // Once every taken value is sent, the next cursor is 0.
        uint32_t next = j < s.changePos.size() ? static_cast<uint32_t>(j) : 0;
        out[countPos] = static_cast<uint8_t>(count >> 16);
        out[countPos + 1] = static_cast<uint8_t>(count >> 8);
        out[countPos + 2] = static_cast<uint8_t>(count);
        out[countPos + 3] = static_cast<uint8_t>(next >> 16);
        out[countPos + 4] = static_cast<uint8_t>(next >> 8);
        out[countPos + 5] = static_cast<uint8_t>(next);
        break;
      }
      case 5: {  // write: first position, count, values with markers
        // Values go to consecutive subscription positions starting at pos, and FE or FF markers
        // move pos as in the change pages.
        uint32_t pos = in.U24();
        uint32_t count = in.U24();
        std::lock_guard<std::mutex> g(store_.Mutex());
        for (uint32_t j = 0; j < count && in.ok; ++j) {
          uint8_t code = in.U8();
          while (in.ok && (code == 0xFE || code == 0xFF)) {
            pos = code == 0xFE ? in.U16() : in.U24();
            code = in.U8();
          }
          // A position outside the subscription, or a tag gone from the store, still consumes its
          // value but stores nothing.
          int idx = pos < s.tags.size() ? s.tags[pos] : -1;
          if (idx >= static_cast<int>(store_.Count())) idx = -1;
          switch (code) {
            case 0xF0: if (idx >= 0) store_.SetInt(idx, 0); break;
            case 0xF1: if (idx >= 0) store_.SetInt(idx, 1); break;
            case 0xF2: { uint32_t v = in.U8(); if (idx >= 0) store_.SetInt(idx, v); break; }
            case 0xF3: { uint32_t v = in.U16(); if (idx >= 0) store_.SetInt(idx, v); break; }
            case 0xF8: { auto v = static_cast<int32_t>(in.U32()); if (idx >= 0) store_.SetInt(idx, v); break; }
            case 0xF9: { auto v = static_cast<int64_t>(in.U64()); if (idx >= 0) store_.SetInt(idx, v); break; }
            case 0xFA: {
              uint64_t bits = in.U64();
              double d;
              std::memcpy(&d, &bits, sizeof d);
              if (idx >= 0) store_.SetDouble(idx, d);
              break;
            }
            case 0xFB: {
              std::string t = in.Text(in.U16());
              if (idx >= 0) store_.SetText(idx, t);
              break;
            }
            // An unknown marker fails the reader, which ends the loop.
            default: in.Fail();
          }
          ++pos;
        }
        break;
      }
      default: continue;  // unknown commands get no answer
    }

    {
      // The hook runs under its own mutex and may change the exchange: frames to send first,
      // closing the connection, or whether the answer is sent.
      std::lock_guard<std::mutex> g(hookMutex_);
      if (hook_) hook_(x);
    }
    // busyNs adds the time from payload parsing through the hook, without the frame reads or
    // writes.
    busyNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    for (const auto& f : x.before)
      if (!c.Write(f.data(), f.size())) return;
    // A close ends the connection after the frames in before, without sending the answer.
    if (x.close) return;
    if (x.sendAnswer) {
      // The answer repeats the request number, with 0x80 added to the command; command 3, for
      // example, is answered as 0x83.
      auto f = Frame(x.requestNo, static_cast<uint8_t>(x.command + 0x80), x.answer);
      if (!c.Write(f.data(), f.size())) return;
    }
  }
}

}  // namespace mv::standin
