#pragma once
// The frame buffer of the tag bus: big-endian fields, UTF-8 text converted
// to and from Windows-1251, the typed-value codes and the CRC-32 of frames.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TTagRW;

// A read that would pass the received data, or a value code that names no
// value. The tag-bus client treats the exchange as failed.
class ByteBufError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Value codes.
enum : uint8_t {
  kValZero = 0xF0,
  kValOne = 0xF1,
  kValU8 = 0xF2,
  kValU16 = 0xF3,
  kValI32 = 0xF8,
  kValI64 = 0xF9,
  kValDouble = 0xFA,
  kValText = 0xFB,
  kMarker16 = 0xFE,  // index markers between values, not values
  kMarker24 = 0xFF,
};

// A decoded value before it reaches a tag.
struct WireValue {
  enum Kind : uint8_t { Int, Long, Double, Text } kind = Int;
  int64_t i = 0;
  double d = 0;
  std::string text;  // Windows-1251
};

class TByteBuf {
 public:
  explicit TByteBuf(int capacity);

  int Capacity() const { return capacity_; }
  int HalfCapacity() const { return capacity_ / 2; }
  int QuarterCapacity() const { return capacity_ / 4; }
  void Reset() { ReadPos = WritePos = 0; }
  bool HasRoom() const { return WritePos < HalfCapacity(); }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  // An input buffer takes a received frame of n bytes: grows when needed and
  // sets WritePos to n (the end of the data that reads may reach).
  void PrepareInput(int n);

  // Reads at an offset; they never pass WritePos (ByteBufError instead).
  uint8_t ByteAt(int off) const;
  uint16_t WordAt(int off) const;
  uint32_t U24At(int off) const;
  int32_t Int32At(int off) const;
  int64_t Int64At(int off) const;
  double DoubleAt(int off) const;
  std::string TextAt(int off, int n) const;
  uint32_t Crc(int off, int len) const;

  // Writes at an offset (the buffer grows when a write would pass its end).
  void PutByte(int off, uint8_t v);
  void PutWord(int off, uint16_t v);
  void Put24(int off, uint32_t v);
  void PutInt32(int off, int32_t v);
  void PutInt64(int off, int64_t v);
  void PutDouble(int off, double v);
  int PutText(int off, std::string_view text);  // UTF-8 bytes written

  // Sequential reading at ReadPos.
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t Read24();
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();
  std::string ReadText(int n);
  std::string ReadShortString();
  // Decodes one value (code byte first).
  void ReadWire(WireValue& v);
  // Decodes one value into the tag's current value.
  void ReadValue(TTagRW& tag);
  uint8_t PeekByte() const { return ByteAt(ReadPos); }

  // Sequential writing at WritePos.
  void WriteByte(uint8_t v);
  void WriteWord(uint16_t v);
  void Write24(uint32_t v);
  void WriteInt32(int32_t v);
  void WriteInt64(int64_t v);
  void WriteDouble(double v);
  void WriteText(std::string_view text);
  void WriteShortString(std::string_view text);
  // Encodes the tag's sent value in the shortest form its type allows.
  void WriteValue(const TTagRW& tag);

  int ReadPos = 0;
  int WritePos = 0;

 private:
  void Need(int off, int n) const;  // read bounds
  void Room(int off, int n);        // write room
  int capacity_;
  std::vector<uint8_t> data_;
};

}  // namespace mv
