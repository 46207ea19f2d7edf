// Checksums, the tag-bus byte buffer and value codes, tag conversions and the
// tag table, and the text forms of mvsvr.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/ByteBuf.h"
#include "online/MvsvrText.h"
#include "online/TagTable.h"
#include "online/Tags.h"
#include "text/Crc.h"

namespace mv {
namespace {

// Crc32 and Crc16Modbus are checked against the published check values of the string "123456789".
// The empty input gives 0. The three-argument call carries the first part's CRC into the rest, so
// the split input must give the same result as the whole.
TEST(Checksums, StandardCheckValues) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc16Modbus("123456789"), 0x4B37);
  // Continuing over a split gives the same as the whole.
  EXPECT_EQ(Crc32("6789", 4, Crc32("12345")), 0xCBF43926u);
}

// Copies only the bytes written so far, from Data() up to WritePos, so a comparison never sees the
// unused part of the 16000-byte capacity.
std::vector<uint8_t> Bytes(const TByteBuf& b) { return {b.Data(), b.Data() + b.WritePos}; }

// A tag whose sent value is v, ready for WriteValue.
template <typename Tag, typename V>
std::unique_ptr<Tag> SentTag(TMutex& m, V v) {
  // The tag is written through the call that matches V's type, then the pending write is taken so
  // that WriteValue has a sent value to encode. The EXPECT fails if no write was pending.
  auto t = std::make_unique<Tag>("t", &m);
  if constexpr (std::is_same_v<V, bool>) t->WriteBool(v);
  else if constexpr (std::is_same_v<V, int32_t>) t->WriteInt(v);
  else if constexpr (std::is_same_v<V, int64_t>) t->WriteLong(v);
  else if constexpr (std::is_same_v<V, double>) t->WriteDouble(v);
  else t->WriteString(v);
  EXPECT_TRUE(t->TakeWriteIfPending());
  return t;
}

// Each call gets its own mutex, tag and buffer, so the returned bytes hold exactly one value code.
template <typename Tag, typename V>
std::vector<uint8_t> Encode(V v) {
  TMutex m("test");
  auto t = SentTag<Tag>(m, v);
  TByteBuf b(16000);
  b.WriteValue(*t);
  return Bytes(b);
}

using B = std::vector<uint8_t>;

// The first byte names the form. F0 and F1 carry 0 and 1 with no payload, F2 one byte, F3 two
// big-endian bytes, F8 four, F9 eight, FA a double, FB a two-byte length and text. Worked: 256 is
// 0x0100, too big for F2, so F3 01 00. A negative INT such as -1 always needs F8.
TEST(ByteBuf, ValueEncodingTakesTheShortestFormOfTheType) {
  EXPECT_EQ(Encode<TTagRWInt>(0), (B{0xF0}));
  EXPECT_EQ(Encode<TTagRWInt>(1), (B{0xF1}));
  EXPECT_EQ(Encode<TTagRWInt>(2), (B{0xF2, 0x02}));
  EXPECT_EQ(Encode<TTagRWInt>(255), (B{0xF2, 0xFF}));
  EXPECT_EQ(Encode<TTagRWInt>(256), (B{0xF3, 0x01, 0x00}));
  EXPECT_EQ(Encode<TTagRWInt>(65535), (B{0xF3, 0xFF, 0xFF}));
  EXPECT_EQ(Encode<TTagRWInt>(65536), (B{0xF8, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Encode<TTagRWInt>(-1), (B{0xF8, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode<TTagRWLong>(int64_t{-1}), (B{0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // 70000 is 0x011170. That is more than two bytes, and a LONG then jumps to the eight-byte F9
  // form. Only values that fit F0 to F3 shrink, as 300 does to F3 01 2C.
  EXPECT_EQ(Encode<TTagRWLong>(int64_t{70000}), (B{0xF9, 0, 0, 0, 0, 0, 0x01, 0x11, 0x70}));
  EXPECT_EQ(Encode<TTagRWLong>(int64_t{300}), (B{0xF3, 0x01, 0x2C}));
  EXPECT_EQ(Encode<TTagRWDouble>(1.0), (B{0xFA, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Encode<TTagRWBool>(true), (B{0xF1}));
  EXPECT_EQ(Encode<TTagRWBool>(false), (B{0xF0}));
  // Text goes as UTF-8: two bytes per Cyrillic letter.
  EXPECT_EQ(Encode<TTagRWString>(std::string_view("Да")), (B{0xFB, 0x00, 0x04, 0xD0, 0x94, 0xD0, 0xB0}));
}

TEST(ByteBuf, LongTextsAreCut) {
  // A STRING value stops at a quarter of the capacity.
  auto v = Encode<TTagRWString>(std::string_view(std::string(5000, 'x')));
  // 5000 characters are cut to 4000, a quarter of 16000. The total is one code byte, two length
  // bytes (0x0F 0xA0 = 4000) and the text.
  ASSERT_EQ(v.size(), 3u + 4000u);
  EXPECT_EQ(v[1], 0x0F);
  EXPECT_EQ(v[2], 0xA0);
  // A short string keeps 255 bytes whole and cuts longer ones to 254.
  for (auto [in, kept] : {std::pair{255, 255}, {256, 254}, {300, 254}, {0, 0}}) {
    TByteBuf b(16000);
    b.WriteShortString(std::string(static_cast<size_t>(in), 'a'));
    EXPECT_EQ(b.Data()[0], kept) << in;
    EXPECT_EQ(b.WritePos, 1 + kept) << in;
  }
}

TEST(ByteBuf, ReadsDecodeIntoTheTagsType) {
  TMutex m("test");
  TByteBuf b(64);
  // Worked: F2 07 reads one byte, and 7 into a BOOL is true. FF FF FF D1 is -47 in 32-bit two's
  // complement. FA 40 04 00... is the double 2.5, which a STRING tag takes as the text "2.5".
  const uint8_t frame[] = {0xF2, 0x07,                          // 7 into BOOL: true
                           0xF8, 0xFF, 0xFF, 0xFF, 0xD1,        // -47
                           0xFA, 0x40, 0x04, 0, 0, 0, 0, 0, 0,  // 2.5
                           0xFB, 0x00, 0x04, 0xD0, 0x94, 0xD0, 0xB0};
  // The frame is copied into the buffer after PrepareInput(size). The final check that ReadPos
  // equals WritePos shows the four reads used all 23 bytes.
  b.PrepareInput(sizeof frame);
  std::memcpy(b.Data(), frame, sizeof frame);
  TTagRWBool flag("a", &m);
  TTagRWInt level("b", &m);
  TTagRWString text("c", &m);
  TTagRWString word("d", &m);
  b.ReadValue(flag);
  b.ReadValue(level);
  b.ReadValue(text);
  b.ReadValue(word);
  EXPECT_TRUE(flag.Current());
  EXPECT_EQ(level.Current(), -47);
  EXPECT_EQ(text.Current(), "2.5");
  EXPECT_EQ(word.Current(), "Да");  // back to Windows-1251
  EXPECT_EQ(b.ReadPos, b.WritePos);
}

// Each case must throw ByteBufError with the given text in its message. FB 10 00 claims 4096 bytes
// with two present. F9 needs eight bytes with three present, and F3 needs two with one. The empty
// input has no code byte at all.
TEST(ByteBuf, NoReadPassesTheReceivedData) {
  TMutex m("test");
  TTagRWString t("t", &m);
  struct Case {
    B data;
    const char* what;
  } cases[] = {
      {{0xF5}, "Unknown value code: 245"},
      {{0xF4}, "Unknown value code: 244"},
      {{0xFE, 0x00, 0x01}, "Unknown value code: 254"},  // a marker is no value
      {{0xFB, 0x10, 0x00, 'a', 'b'}, "read past"},       // a length beyond the data
      {{0xF9, 1, 2, 3}, "read past"},
      {{0xF3, 1}, "read past"},
      {{}, "read past"},
  };
  for (const auto& c : cases) {
    TByteBuf b(16);
    b.PrepareInput(static_cast<int>(c.data.size()));
    if (!c.data.empty()) std::memcpy(b.Data(), c.data.data(), c.data.size());
    try {
      b.ReadValue(t);
      // This line is reached only if ReadValue returned without throwing.
      ADD_FAILURE() << c.what;
    } catch (const ByteBufError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
  // A short string whose length byte points past the end.
  TByteBuf b(16);
  // The length byte says 200 while only three bytes were received, so the read must throw instead
  // of reading past them.
  b.PrepareInput(3);
  b.Data()[0] = 200;
  EXPECT_THROW(b.ReadShortString(), ByteBufError);
}

// Codes 0 and 7 both name INT. Lookup by name trims spaces and ignores case. Codes 0 and 2 count
// as the same type, 1 and 2 do not, and CreateTagRW gives null for code 6.
TEST(TagModel, TypeNames) {
  EXPECT_STREQ(TagTypeName(0), "INT");
  EXPECT_STREQ(TagTypeName(7), "INT");
  EXPECT_STREQ(TagTypeName(4), "DOUBLE");
  EXPECT_EQ(TagTypeFromName(" double "), 4);
  EXPECT_EQ(TagTypeFromName("FLOAT"), 2);
  EXPECT_TRUE(SameTagType(0, 2));
  EXPECT_FALSE(SameTagType(1, 2));
  EXPECT_EQ(CreateTagRW(6, "x", nullptr), nullptr);
}

// Double to integer drops the fraction toward zero, so -2.7 gives -2. Any nonzero value is true.
// Text uses up to 15 significant digits and an upper-case exponent. A value beyond the integer
// range clamps to the bound instead of faulting.
TEST(TagModel, Conversions) {
  TMutex m("test");
  TTagRWDouble d("d", &m);
  d.SetDouble(-2.7);
  EXPECT_EQ(d.AsInt(), -2);
  EXPECT_EQ(d.AsLong(), -2);
  EXPECT_TRUE(d.AsBool());
  d.SetDouble(0.0);
  EXPECT_EQ(d.AsString(), "0");
  EXPECT_FALSE(d.AsBool());
  d.SetDouble(1e20);
  EXPECT_EQ(d.AsString(), "1E20");
  d.SetDouble(0.1);
  EXPECT_EQ(d.AsString(), "0.1");
  d.SetDouble(1.0 / 3);
  EXPECT_EQ(d.AsString(), "0.333333333333333");
  d.SetDouble(1e300);  // out of every integer range: stops at the bound, no fault
  EXPECT_EQ(d.AsLong(), INT64_MAX);

  TTagRWLong l("l", &m);
  // 2^32 + 5 as INT keeps the low 32 bits, giving 5. The text form keeps the full value
  // 4294967301.
  l.SetLong((int64_t{1} << 32) + 5);
  EXPECT_EQ(l.AsInt(), 5);
  EXPECT_TRUE(l.AsBool());
  EXPECT_EQ(l.AsString(), "4294967301");

  TTagRWBool b("b", &m);
  struct {
    const char* text;
    bool value;
  } boolCases[] = {{"on", true}, {"On", false}, {"off", false}, {"1", false}, {"", false}};
  for (auto c : boolCases) {
    b.SetString(c.text);
    EXPECT_EQ(b.Current(), c.value) << c.text;
  }
  b.SetBool(true);
  EXPECT_EQ(b.AsString(), "on");
  EXPECT_EQ(b.AsDouble(), 1.0);

  TTagRWInt i("i", &m);
  struct {
    const char* text;
    int32_t value;
  } intCases[] = {{"42", 42}, {" -7", -7}, {"abc", 0}, {"12x", 0}, {"99999999999", 0}};
  for (auto c : intCases) {
    i.SetString(c.text);
    EXPECT_EQ(i.Current(), c.value) << c.text;
  }
  i.SetInt(-5);
  EXPECT_EQ(i.AsLong(), -5);
  EXPECT_EQ(i.AsString(), "-5");

  d.SetString("2.5");
  EXPECT_EQ(d.Current(), 2.5);
  d.SetString("2,5");  // the separator is a point
  EXPECT_EQ(d.Current(), 0.0);

  TTagRWString s("s", &m);
  s.SetInt(12);
  TTagRWInt twelve("x", &m);
  twelve.SetInt(12);
  // The STRING tag set to 12 and the INT 12 compare equal in both directions. Once the text is
  // "12.0" they differ, because text is compared as text.
  EXPECT_TRUE(twelve.SameValue(s));
  EXPECT_TRUE(s.SameValue(twelve));
  s.SetString("12.0");
  EXPECT_FALSE(s.SameValue(twelve));  // text compares as text
}

// A later write request replaces the earlier one, so 5 then "7" sends only 7. TakeWriteIfPending
// succeeds once per request. RestoreSent copies the sent value back into the current value.
TEST(TagModel, OnlyTheLatestWriteRequestIsSent) {
  TMutex m("test");
  TTagRWInt t("t", &m);
  EXPECT_FALSE(t.TakeWriteIfPending());
  EXPECT_TRUE(t.WriteInt(5));
  EXPECT_TRUE(t.WriteString("7"));
  EXPECT_TRUE(t.WritePending());
  EXPECT_TRUE(t.TakeWriteIfPending());
  EXPECT_EQ(t.SentValue(), 7);
  EXPECT_FALSE(t.TakeWriteIfPending());
  EXPECT_EQ(t.Current(), 0);  // the current value waits for the runtime
  t.SetInt(1);
  t.RestoreSent();
  EXPECT_EQ(t.Current(), 7);
}

// This thread holds the lock, so its own write succeeds. The write from the other thread returns
// false and leaves 3 as the value to send.
TEST(TagModel, WriteRequestGivesUpWhenTheLockIsHeld) {
  TMutex m("test");
  TTagRWInt t("t", &m);
  ASSERT_TRUE(m.Lock(0));
  EXPECT_TRUE(t.WriteInt(3));  // the owner may re-enter
  std::thread other([&] { EXPECT_FALSE(t.WriteInt(4)); });
  other.join();
  m.Unlock();
  EXPECT_TRUE(t.TakeWriteIfPending());
  EXPECT_EQ(t.SentValue(), 3);
}

// Names compare without regard to case, Cyrillic included, and the table keeps them in that order:
// alpha, Pump, Насос. Adding "PUMP" replaces the entry for "Pump", so the count stays 3.
TEST(TagTable, NamesIgnoreLetterCase) {
  TMutex m("test");
  TTagTable table;
  table.Add(CreateTagRW(kInt, "Pump", &m));
  table.Add(CreateTagRW(kInt, "alpha", &m));
  table.Add(CreateTagRW(kInt, "Насос", &m));
  TTag* replaced = table.Add(CreateTagRW(kDouble, "PUMP", &m));
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Find("pump"), replaced);
  EXPECT_EQ(table.Find("pump")->TypeCode(), kDouble);
  EXPECT_EQ(table.IndexOf("НАСОС"), 2);
  EXPECT_EQ(table.IndexOf("ALPHA"), 0);
  EXPECT_EQ(table.IndexOf("beta"), -1);

  // Many at once: merged in order, the last of equal names wins.
  std::vector<std::unique_ptr<TTag>> more;
  more.push_back(CreateTagRW(kBool, "beta", &m));
  more.push_back(CreateTagRW(kString, "ALPHA", &m));
  more.push_back(CreateTagRW(kLong, "Alpha", &m));
  // The merge keeps name order. Of "ALPHA" and "Alpha" the later one wins, giving the name "Alpha"
  // and the type kLong, and "beta" lands at index 1. Purge then drops the entries marked
  // kTagToRemove, and a Purge on an empty table leaves it empty.
  table.AddAll(std::move(more));
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(table.Items(0)->Name(), "Alpha");
  EXPECT_EQ(table.Items(0)->TypeCode(), kLong);
  EXPECT_EQ(table.Items(1)->Name(), "beta");

  table.Items(1)->SetStatus(kTagToRemove);
  table.Items(3)->SetStatus(kTagToRemove);
  table.Purge();
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Items(1)->Name(), "PUMP");
  for (int i = 0; i < table.Count(); ++i) table.Items(i)->SetStatus(kTagToRemove);
  table.Purge();
  EXPECT_EQ(table.Count(), 0);
  table.Purge();
  EXPECT_EQ(table.Count(), 0);
}

TEST(MvsvrText, ValuePages) {
  mvsvr::ValuePage page;
  // The form is count#start!values, in hex, with the values separated by ';'. Worked: start A is
  // index 10, and -2F is -47. A further #64! starts a new run at index 100.
  ASSERT_TRUE(mvsvr::ParseValuePage("3#A!1;-2F;5", page));
  EXPECT_EQ(page.values, (std::vector<std::pair<uint32_t, int32_t>>{{10, 1}, {11, -47}, {12, 5}}));
  ASSERT_TRUE(mvsvr::ParseValuePage("2#0!7#64!8", page));
  EXPECT_EQ(page.values, (std::vector<std::pair<uint32_t, int32_t>>{{0, 7}, {100, 8}}));
  ASSERT_TRUE(mvsvr::ParseValuePage("0", page));
  EXPECT_EQ(page.count, 0u);
  ASSERT_TRUE(mvsvr::ParseValuePage("1#0!-80000000", page));
  EXPECT_EQ(page.values[0].second, INT32_MIN);
  // The rejected forms are: no text, a count with no body, missing or empty values, a non-hex
  // value, nine hex digits, and a missing start.
  for (const char* bad : {"", "3", "2#A", "2#A!", "2#A!1;;2", "2#A!x", "1#A!123456789", "2#!1"})
    EXPECT_FALSE(mvsvr::ParseValuePage(bad, page)) << bad;

  mvsvr::NamePage names;
  // A name page is count#first!names. The names are split on ';' and numbered on from first, here
  // 5.
  ASSERT_TRUE(mvsvr::ParseNamePage("3#5!M.A;M.B;M.C", names));
  EXPECT_EQ(names.first, 5u);
  EXPECT_EQ(names.names, (std::vector<std::string>{"M.A", "M.B", "M.C"}));
  EXPECT_FALSE(mvsvr::ParseNamePage("3#5", names));
}

TEST(MvsvrText, ChecksummedLines) {
  // The write line carries the CRC of "index value".
  std::string t = "A " + mvsvr::SignedHex(-47);
  EXPECT_EQ(t, "A -2F");
  EXPECT_EQ("WNM " + mvsvr::WithCrc(t), "WNM A -2F " + mvsvr::Hex(Crc16Modbus("A -2F")));
  EXPECT_EQ(mvsvr::SignedHex(INT32_MIN), "-80000000");

  mvsvr::Checked c;
  const std::string page = "3#A!1;-2F;5";
  const std::string crc = mvsvr::Hex(Crc16Modbus(page));
  std::string lower = crc;
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
  // A checked line is the body, then '=' for the last page or '~' when more follow, then the CRC
  // in hex. Lower-case hex digits are accepted.
  const std::string last = page + "=" + crc, more = page + "~" + crc, lowerCase = page + "=" + lower,
                    wrong = page + "=0";
  ASSERT_TRUE(mvsvr::SplitChecked(last, c));
  EXPECT_TRUE(c.last);
  EXPECT_EQ(c.body, page);
  ASSERT_TRUE(mvsvr::SplitChecked(more, c));
  EXPECT_FALSE(c.last);
  EXPECT_TRUE(mvsvr::SplitChecked(lowerCase, c));  // digit case does not matter
  EXPECT_FALSE(mvsvr::SplitChecked(wrong, c));     // wrong checksum
  EXPECT_FALSE(mvsvr::SplitChecked(page, c));      // no separator
  // Answers match without regard to case. "10" against "101" fails, so a mere prefix is not
  // enough.
  EXPECT_TRUE(mvsvr::AnswerIs("101 ok", "101 OK"));
  EXPECT_FALSE(mvsvr::AnswerIs("10", "101"));
}

}  // namespace
}  // namespace mv
