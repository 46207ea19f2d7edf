/*
 * Encodes and decodes big-endian frame fields in a byte vector that grows as needed. ReadPos
 * drives sequential reads and WritePos drives sequential writes; WritePos also marks the end of
 * readable data, which Need enforces by throwing ByteBufError. The offset methods (…At, Put…) do
 * the work, and the Read…/Write… methods wrap them and advance the cursor only after a read or
 * write has succeeded. Each typed value is a code byte plus a payload. WriteValue picks the
 * shortest code, and ReadWire or ReadValue decode it. Text is UTF-8 on the wire and Windows-1251
 * in memory.
 */
#include "ByteBuf.h"

#include <cstring>

#include "../text/Cp1251.h"
#include "../text/Crc.h"
#include "Tags.h"

namespace mv {

// capacity_ keeps the given value and sets the half and quarter limits. The vector starts at that
// size, or empty when the value is negative.
TByteBuf::TByteBuf(int capacity) : capacity_(capacity), data_(static_cast<size_t>(capacity > 0 ? capacity : 0)) {}

void TByteBuf::PrepareInput(int n) {
  if (n < 0) n = 0;
  // The vector only grows. Bytes past n from earlier frames stay, but reads cannot reach them.
  if (static_cast<size_t>(n) > data_.size()) data_.resize(static_cast<size_t>(n));
  ReadPos = 0;
  WritePos = n;
}

void TByteBuf::Need(int off, int n) const {
  // For example, with WritePos 10 a 2-byte read at 8 passes (8 > 8 is false), while one at 9
  // throws.
  if (off < 0 || n < 0 || off > WritePos - n) throw ByteBufError("read past the received data");
}

void TByteBuf::Room(int off, int n) {
  size_t end = static_cast<size_t>(off) + static_cast<size_t>(n);
  // Only the vector grows here. WritePos is left alone, so the written bytes are not readable
  // until the cursor moves.
  if (end > data_.size()) data_.resize(end);
}

uint8_t TByteBuf::ByteAt(int off) const {
  Need(off, 1);
  return data_[static_cast<size_t>(off)];
}

uint16_t TByteBuf::WordAt(int off) const {
  Need(off, 2);
  const uint8_t* p = data_.data() + off;
  // Most significant byte first: the bytes 12 34 give 0x1234.
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t TByteBuf::U24At(int off) const {
  Need(off, 3);
  const uint8_t* p = data_.data() + off;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

int32_t TByteBuf::Int32At(int off) const {
  Need(off, 4);
  const uint8_t* p = data_.data() + off;
  uint32_t v = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
  // The bytes FF FF FF FE give -2.
  return static_cast<int32_t>(v);
}

int64_t TByteBuf::Int64At(int off) const {
  Need(off, 8);
  const uint8_t* p = data_.data() + off;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

double TByteBuf::DoubleAt(int off) const {
  int64_t bits = Int64At(off);
  double d;
  // memcpy copies the 64 bits into a double without breaking aliasing rules, the inverse of
  // PutDouble.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::string TByteBuf::TextAt(int off, int n) const {
  // A zero-length text returns before the bounds check, so it succeeds at any offset.
  if (n == 0) return {};
  Need(off, n);
  // The result is Windows-1251, so it can be shorter than n, for example when n counts two-byte
  // Cyrillic letters.
  return cp1251::fromUtf8(std::string_view(reinterpret_cast<const char*>(data_.data() + off), static_cast<size_t>(n)));
}

uint32_t TByteBuf::Crc(int off, int len) const {
  Need(off, len);
  return Crc32(data_.data() + off, static_cast<size_t>(len));
}

void TByteBuf::PutByte(int off, uint8_t v) {
  Room(off, 1);
  data_[static_cast<size_t>(off)] = v;
}

void TByteBuf::PutWord(int off, uint16_t v) {
  Room(off, 2);
  uint8_t* p = data_.data() + off;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void TByteBuf::Put24(int off, uint32_t v) {
  Room(off, 3);
  uint8_t* p = data_.data() + off;
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

void TByteBuf::PutInt32(int off, int32_t v) {
  Room(off, 4);
  uint8_t* p = data_.data() + off;
  auto u = static_cast<uint32_t>(v);
  // Fills from the last byte back, one byte per shift. 0x01020304 is stored as 01 02 03 04.
  for (int i = 3; i >= 0; --i, u >>= 8) p[i] = static_cast<uint8_t>(u);
}

void TByteBuf::PutInt64(int off, int64_t v) {
  Room(off, 8);
  uint8_t* p = data_.data() + off;
  auto u = static_cast<uint64_t>(v);
  for (int i = 7; i >= 0; --i, u >>= 8) p[i] = static_cast<uint8_t>(u);
}

void TByteBuf::PutDouble(int off, double v) {
  int64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutInt64(off, bits);
}

int TByteBuf::PutText(int off, std::string_view text) {
  // Empty text writes nothing and does not grow the buffer.
  if (text.empty()) return 0;
  // The returned size is the UTF-8 length, which can exceed text.size(), since each Cyrillic
  // letter becomes two bytes.
  std::string u = cp1251::toUtf8(text);
  Room(off, static_cast<int>(u.size()));
  std::memcpy(data_.data() + off, u.data(), u.size());
  return static_cast<int>(u.size());
}

uint8_t TByteBuf::ReadByte() {
  // If ByteAt throws, ReadPos stays where it was.
  uint8_t v = ByteAt(ReadPos);
  ReadPos += 1;
  return v;
}
uint16_t TByteBuf::ReadWord() {
  uint16_t v = WordAt(ReadPos);
  ReadPos += 2;
  return v;
}
uint32_t TByteBuf::Read24() {
  uint32_t v = U24At(ReadPos);
  ReadPos += 3;
  return v;
}
int32_t TByteBuf::ReadInt32() {
  int32_t v = Int32At(ReadPos);
  ReadPos += 4;
  return v;
}
int64_t TByteBuf::ReadInt64() {
  int64_t v = Int64At(ReadPos);
  ReadPos += 8;
  return v;
}
double TByteBuf::ReadDouble() {
  double v = DoubleAt(ReadPos);
  ReadPos += 8;
  return v;
}
std::string TByteBuf::ReadText(int n) {
  std::string s = TextAt(ReadPos, n);
  ReadPos += n;
  return s;
}
// The length byte is read first and the text follows it.
std::string TByteBuf::ReadShortString() { return ReadText(ReadByte()); }

namespace {

[[noreturn]] void UnknownCode(uint8_t code) { throw ByteBufError("Unknown value code: " + std::to_string(code)); }

}  // namespace

void TByteBuf::ReadWire(WireValue& v) {
  uint8_t code = ReadByte();
  // Kind is reset for each value. Fields the code does not set (d, text) keep their earlier
  // contents.
  v.kind = WireValue::Int;
  switch (code) {
    // Zero and one carry no payload after the code byte.
    case kValZero: v.i = 0; break;
    case kValOne: v.i = 1; break;
    case kValU8: v.i = ReadByte(); break;
    case kValU16: v.i = ReadWord(); break;
    case kValI32: v.i = ReadInt32(); break;
    case kValI64:
      v.kind = WireValue::Long;
      v.i = ReadInt64();
      break;
    case kValDouble:
      v.kind = WireValue::Double;
      v.d = ReadDouble();
      break;
    case kValText:
      v.kind = WireValue::Text;
      // A text value has a 16-bit length and then that many UTF-8 bytes.
      v.text = ReadText(ReadWord());
      break;
    // The code byte has already been consumed when this throws. The marker codes 0xFE and 0xFF
    // also end up here.
    default: UnknownCode(code);
  }
}

// Same codes as ReadWire, but each value goes straight to a tag setter.
void TByteBuf::ReadValue(TTagRW& tag) {
  uint8_t code = ReadByte();
  switch (code) {
    case kValZero: tag.SetInt(0); break;
    case kValOne: tag.SetInt(1); break;
    case kValU8: tag.SetInt(ReadByte()); break;
    case kValU16: tag.SetInt(ReadWord()); break;
    case kValI32: tag.SetInt(ReadInt32()); break;
    case kValI64: tag.SetLong(ReadInt64()); break;
    case kValDouble: tag.SetDouble(ReadDouble()); break;
    case kValText: tag.SetString(ReadText(ReadWord())); break;
    default: UnknownCode(code);
  }
}

void TByteBuf::WriteByte(uint8_t v) {
  PutByte(WritePos, v);
  WritePos += 1;
}
void TByteBuf::WriteWord(uint16_t v) {
  PutWord(WritePos, v);
  WritePos += 2;
}
void TByteBuf::Write24(uint32_t v) {
  Put24(WritePos, v);
  WritePos += 3;
}
void TByteBuf::WriteInt32(int32_t v) {
  PutInt32(WritePos, v);
  WritePos += 4;
}
void TByteBuf::WriteInt64(int64_t v) {
  PutInt64(WritePos, v);
  WritePos += 8;
}
void TByteBuf::WriteDouble(double v) {
  PutDouble(WritePos, v);
  WritePos += 8;
}
void TByteBuf::WriteText(std::string_view text) { WritePos += PutText(WritePos, text); }

void TByteBuf::WriteShortString(std::string_view text) {
  // Reserves the length byte, writes the text after it, and then fills the length in once it is
  // known.
  int lenPos = WritePos;
  WritePos += 1;
  int n = PutText(WritePos, text);
  if (n < 256) {
    PutByte(lenPos, static_cast<uint8_t>(n));
    WritePos += n;
  } else {
    // 255 bytes fit the length byte, longer texts are cut to 254.
    PutByte(lenPos, 254);
    // For example, n = 300 gives a length byte of 254 and moves WritePos to lenPos + 255. The
    // bytes written past that point stay in the vector beyond WritePos.
    WritePos = lenPos + 1 + 254;
  }
}

namespace {

// 0..65535 in one to three bytes.
void WriteCompact(TByteBuf& b, uint32_t v) {
  // Sizes: 0 and 1 take one byte, 2..255 take two, and 256..65535 take three. For example, 300
  // becomes F3 01 2C.
  if (v == 0) {
    b.WriteByte(kValZero);
  } else if (v == 1) {
    b.WriteByte(kValOne);
  } else if (v <= 255) {
    b.WriteByte(kValU8);
    b.WriteByte(static_cast<uint8_t>(v));
  } else {
    b.WriteByte(kValU16);
    b.WriteWord(static_cast<uint16_t>(v));
  }
}

}  // namespace

void TByteBuf::WriteValue(const TTagRW& tag) {
  // The top bit of the type code is masked off and does not change the encoding.
  switch (tag.TypeCode() & 0x7F) {
    case kBool: WriteByte(tag.SentAsBool() ? kValOne : kValZero); break;
    case kInt: {
      int32_t v = tag.SentAsInt();
      // Negative values and values above 65535 (such as -5 or 70000) take the 5-byte I32 form.
      if (v >= 0 && v <= 65535) {
        WriteCompact(*this, static_cast<uint32_t>(v));
      } else {
        WriteByte(kValI32);
        WriteInt32(v);
      }
      break;
    }
    case kLong: {
      int64_t v = tag.SentAsLong();
      // A long in 0..65535 uses the compact codes, so ReadWire decodes it with kind Int rather
      // than Long.
      if (v >= 0 && v <= 65535) {
        WriteCompact(*this, static_cast<uint32_t>(v));
      } else {
        WriteByte(kValI64);
        WriteInt64(v);
      }
      break;
    }
    case kDouble:
      WriteByte(kValDouble);
      WriteDouble(tag.SentAsDouble());
      break;
    case kString: {
      WriteByte(kValText);
      int lenPos = WritePos;
      WritePos += 2;
      int n = PutText(WritePos, tag.SentAsString());
      // Text is capped at a quarter of the capacity. With capacity 4096 a 1500-byte text gets
      // length word 1024, and WritePos moves past only 1024 bytes.
      int quarter = QuarterCapacity();
      if (n < quarter) {
        PutWord(lenPos, static_cast<uint16_t>(n));
        WritePos += n;
      } else {
        PutWord(lenPos, static_cast<uint16_t>(quarter));
        WritePos = lenPos + 2 + quarter;
      }
      break;
    }
    // An unrecognized type writes nothing, not even a code byte.
    default: break;
  }
}

}  // namespace mv
