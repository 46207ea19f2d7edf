/*
 * Serves the mvsvr text protocol on one connection, one answer per request line, each answer
 * passed through the hook before it is written. Per connection, an MvSession keeps the filter, the
 * tag list built by CREATETAGLIST as store indices, the values frozen by FIXALL and what GETALL or
 * GETCHG last reported. CREATETAGLIST sizes all of these and FIXALL fills the frozen set. GETCRC,
 * GETALL and GETCHG read only that frozen set, never the live store, so every page comes from the
 * same moment.
 */
#include "MvsvrServer.h"

#include <cstdio>
#include <vector>

#include "text/Crc.h"
#include "text/Mask.h"
#include "text/Str.h"
#include "online/MvsvrText.h"

namespace mv::standin {
namespace {

using namespace mvsvr;

// All four vectors share one length, set by CREATETAGLIST. Before that they are empty, and a value
// page then holds zero values and is marked last.
struct MvSession {
  std::string filter = "*";
  std::vector<int> tags;          // store index per position
  std::vector<int32_t> fixed;     // values taken by FIXALL
  std::vector<int32_t> reported;  // values last sent by GETALL/GETCHG
  // Makes GETCHG send each position once even when its frozen value equals the starting value 0 in
  // reported.
  std::vector<bool> everSent;
};

// A value page of the positions the callback picks, from `from` on.
template <typename Pick>
std::string ValuePageFrom(uint32_t from, size_t count, int perPage, Pick pick, const std::vector<int32_t>& v,
                          std::vector<uint32_t>* taken) {
  // Consecutive positions share one "#pos!" header with values joined by ";". A gap starts a new
  // header: picks 3, 4 and 7 give a header for 3 with two values, then a header for 7.
  std::string groups;
  uint32_t n = 0;
  // No position equals UINT32_MAX, so the first picked position always gets a header.
  uint32_t expect = UINT32_MAX;
  uint32_t pos = from;
  for (; pos < count && n < static_cast<uint32_t>(perPage); ++pos) {
    if (!pick(pos)) continue;
    if (pos != expect) {
      groups += "#" + Hex(pos) + "!";
    } else {
      groups += ";";
    }
    groups += SignedHex(v[pos]);
    expect = pos + 1;
    ++n;
    if (taken) taken->push_back(pos);
  }
  // The page is marked last only if no position after it would be picked. A page that ends on the
  // final pick is therefore marked last.
  bool last = true;
  for (uint32_t q = pos; q < count; ++q)
    if (pick(q)) {
      last = false;
      break;
    }
  return MakeChecked(Hex(n) + groups, last);
}

}  // namespace

void MvsvrServer::Serve(Conn& c) {
  if (!c.Write(std::string("MVSVR stand-in runtime\r\n") + kGreeting + "\r\n")) return;
  MvSession s;
  std::string line;
  while (c.ReadLine(line, 65536)) {
    // The command is the text before the first space, trimmed and upper-cased. With no space the
    // argument is empty.
    std::string cmd = UpperAscii(Trim(line.substr(0, line.find(' '))));
    std::string arg = line.find(' ') == std::string::npos ? std::string() : Trim(line.substr(line.find(' ') + 1));
    // This answer also stands when a paged command's hex argument fails to parse, and when GETCRC
    // or GETPROPS is switched off.
    std::string answer = "400 Unknown command";
    uint32_t p = 0;
    if (cmd == "SETFILTER") {
      s.filter = arg;
      answer = "101 OK";
    } else if (cmd == "GETFILTER") {
      answer = "102 '" + s.filter + "'";
    } else if (cmd == "CLEAREXTRALIST") {
      answer = "112 OK";
    } else if (cmd == "ADDEXTRATAG") {
      answer = "111 OK";
    } else if (cmd == "CREATETAGLIST") {
      // Rebuilding the list resets the frozen, reported and sent state, so the next GETCHG sends
      // every position again.
      std::lock_guard<std::mutex> g(store_.Mutex());
      s.tags.clear();
      for (size_t i = 0; i < store_.Count(); ++i)
        if (MatchMaskList(store_.At(static_cast<int>(i)).name, s.filter)) s.tags.push_back(static_cast<int>(i));
      s.fixed.assign(s.tags.size(), 0);
      s.reported.assign(s.tags.size(), 0);
      s.everSent.assign(s.tags.size(), false);
      answer = "103 " + Hex(static_cast<uint32_t>(s.tags.size()));
    } else if (cmd == "GETTAGLIST" && ParseHex(arg, p)) {
      std::lock_guard<std::mutex> g(store_.Mutex());
      uint32_t n = 0;
      std::string names;
      for (uint32_t k = p; k < s.tags.size() && n < static_cast<uint32_t>(namesPerPage); ++k, ++n) {
        if (n) names += ";";
        int idx = s.tags[k];
        // The store may have lost tags since CREATETAGLIST, so an index past its end is named "?".
        names += idx < static_cast<int>(store_.Count()) ? store_.At(idx).name : std::string("?");
      }
      std::string body = n ? Hex(n) + "#" + Hex(p) + "!" + names : "0";
      // Example: 250 tags, 100 names per page and p = 200 give n = 50; 200 + 50 reaches 250, so
      // the page is last.
      answer = "104 " + MakeChecked(body, p + n >= s.tags.size());
    } else if (cmd == "FIXALL") {
      std::lock_guard<std::mutex> g(store_.Mutex());
      for (size_t k = 0; k < s.tags.size(); ++k)
        s.fixed[k] = s.tags[k] < static_cast<int>(store_.Count()) ? store_.AsInt32(s.tags[k]) : 0;
      answer = "105";
    } else if (cmd == "GETCRC") {
      if (offerCrc) {
        std::string high, low;
        // One Modbus CRC-16 covers bits 8–15 of each frozen value and one covers the low bytes;
        // bits 16–31 do not enter. The answer is eight hex digits, high CRC first.
        for (int32_t v : s.fixed) {
          high += static_cast<char>(static_cast<uint32_t>(v) >> 8);
          low += static_cast<char>(v);
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X%04X", Crc16Modbus(high), Crc16Modbus(low));
        answer = std::string("118 ") + buf;
      }
    } else if ((cmd == "GETALL" || cmd == "GETCHG") && ParseHex(arg, p)) {
      bool all = cmd == "GETALL";
      std::vector<uint32_t> taken;
      // GETCHG picks positions never sent, or whose frozen value differs from the value last
      // reported. If GETALL sent 5 and FIXALL reads 5 again, GETCHG skips that position; 6 would
      // be sent.
      auto pick = [&](uint32_t k) { return all || !s.everSent[k] || s.reported[k] != s.fixed[k]; };
      answer = (all ? "106 " : "107 ") + ValuePageFrom(p, s.fixed.size(), valuesPerPage, pick, s.fixed, &taken);
      // Only positions on this page are marked, so GETALL also resets what GETCHG compares
      // against.
      for (uint32_t k : taken) {
        s.reported[k] = s.fixed[k];
        s.everSent[k] = true;
      }
    } else if (cmd == "GETPROPS" && ParseHex(arg, p)) {
      if (offerProps) {
        std::vector<int32_t> props(s.tags.size());
        {
          std::lock_guard<std::mutex> g(store_.Mutex());
          for (size_t k = 0; k < s.tags.size(); ++k)
            props[k] = s.tags[k] < static_cast<int>(store_.Count()) ? store_.At(s.tags[k]).props : 0;
        }
        answer = "116 " + ValuePageFrom(p, props.size(), valuesPerPage, [](uint32_t) { return true; }, props, nullptr);
      }
    } else if (cmd == "WNM" || cmd == "SETFLAG") {
      // index value crc: the CRC covers "index value".
      auto words = SplitWords(arg, ' ');
      uint32_t pos = 0, crc = 0;
      int32_t v = 0;
      answer = "401 Bad request";
      // The CRC is recomputed over the two words as received. A bad word, a wrong CRC or a
      // position past the list leaves "401".
      if (words.size() == 3 && ParseHex(words[0], pos) && ParseSignedHex(words[1], v) && ParseHex(words[2], crc) &&
          crc == Crc16Modbus(std::string(words[0]) + " " + std::string(words[1])) && pos < s.tags.size()) {
        std::lock_guard<std::mutex> g(store_.Mutex());
        int idx = s.tags[pos];
        if (idx < static_cast<int>(store_.Count())) {
          if (cmd == "WNM") {
            store_.SetInt(idx, v);
            answer = "109 !";
          } else {
            // SETFLAG keeps only the low 8 bits of the value. WNM goes through SetInt, which
            // converts the value to the tag's type.
            store_.At(idx).flags = static_cast<uint8_t>(v);
            answer = "117 !";
          }
        }
      }
    }
    bool close = false;
    {
      // The hook runs under hookMutex_, so SetHook waits for a hook that is still running.
      std::lock_guard<std::mutex> g(hookMutex_);
      if (hook_) hook_(line, answer, close);
    }
    // A close requested by the hook drops the answer unsent.
    if (close || !c.Write(answer + "\r\n")) return;
  }
}

}  // namespace mv::standin
