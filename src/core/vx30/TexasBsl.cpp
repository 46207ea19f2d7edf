/*
 * Loads a program image into a chip's bootstrap loader over a serial port and then starts it.
 * BslFrame and BslChecksum build each command frame, and Exchange sends it after a sync handshake
 * and reads the reply back through ParseBslReply. LoadImage opens the port, drives the reset lines
 * with EnterBsl and runs Sequence, which erases the chip, sends the password, reads the loader
 * version, loads a patch into RAM when the version calls for it, and then blank-checks, writes and
 * verifies the image in chunks. The per-run state is the log sink, the patched flag and the byte
 * counters, and LoadImage sets all of it before any other step runs.
 */
#include "TexasBsl.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "../platform/OperationSink.h"
#include "../text/Str.h"
#include "TexasProject.h"

namespace mv {

// Even-indexed bytes are XORed into one sum and odd-indexed bytes into the other, and both sums
// are inverted. For example, {0x80, 0x10} gives ckl = ~0x80 = 0x7F and ckh = ~0x10 = 0xEF.
void BslChecksum(const uint8_t* frame, size_t len, uint8_t& ckl, uint8_t& ckh) {
  uint8_t even = 0, odd = 0;
  for (size_t i = 0; i < len; ++i) (i % 2 == 0 ? even : odd) ^= frame[i];
  ckl = static_cast<uint8_t>(~even);
  ckh = static_cast<uint8_t>(~odd);
}

// Only the password and data commands carry a payload, and it is aligned to whole words. An odd
// address gets a leading 0xFF and moves down by one, and an odd size gets a trailing 0xFF. So 3
// bytes at 0x0201 go as 4 bytes at 0x0200 with len 4. Other commands pass len through unchanged,
// such as the erase key.
std::vector<uint8_t> BslFrame(uint8_t cmd, uint16_t addr, uint16_t len, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> payload;
  if (cmd == kBslRxPassword || cmd == kBslRxData) {
    payload = data;
    if (addr % 2 != 0) {
      payload.insert(payload.begin(), 0xFF);
      addr = static_cast<uint16_t>(addr - 1);
    }
    if (payload.size() % 2 != 0) payload.push_back(0xFF);
    len = static_cast<uint16_t>(payload.size());
  }
  // The repeated length byte counts the four address and length bytes plus the payload. The frame
  // is these 8 header bytes, then the payload, then the 2 checksum bytes.
  const auto l = static_cast<uint8_t>(4 + payload.size());
  std::vector<uint8_t> f(8 + payload.size() + 2);
  f[0] = kBslSync;
  f[1] = cmd;
  f[2] = f[3] = l;
  f[4] = static_cast<uint8_t>(addr & 0xFF);
  f[5] = static_cast<uint8_t>(addr >> 8);
  f[6] = static_cast<uint8_t>(len & 0xFF);
  f[7] = static_cast<uint8_t>(len >> 8);
  std::copy(payload.begin(), payload.end(), f.begin() + 8);
  BslChecksum(f.data(), f.size() - 2, f[f.size() - 2], f[f.size() - 1]);
  return f;
}

// Returns a status code, and fills answer only for a valid data frame. A lone ACK counts as
// success with no data.
int ParseBslReply(const uint8_t* buf, size_t got, std::vector<uint8_t>* answer) {
  if (got == 0) return kBslNoAnswer;
  switch (buf[0]) {
    case kBslSync: {
      // A data frame: 80, a dummy byte, the length twice, the data, the checksum.
      if (got < 6 || buf[2] != buf[3]) return kBslRefused;
      size_t n = buf[2];
      // A complete data frame is 4 header bytes, n data bytes and 2 checksum bytes. The checksum
      // covers the header as well as the data.
      if (got < 4 + n + 2) return kBslRefused;
      uint8_t ckl = 0, ckh = 0;
      BslChecksum(buf, 4 + n, ckl, ckh);
      if (ckl != buf[4 + n] || ckh != buf[5 + n]) return kBslRefused;
      if (answer) answer->assign(buf + 4, buf + 4 + n);
      return kBslOk;
    }
    case kBslAck: return kBslOk;
    case kBslNak: return kBslRefused;
    default: return kBslNoAnswer;
  }
}

void TTexasBSLLoader::SetPort(const ProgramFolder& home, const std::string& port) {
  device_ = SerialDevice(home, port);
  label_ = SerialPortLabel(port);
}

// Polls both the loader's own abort flag and the sink's cancel request, so either one stops the
// next Exchange.
bool TTexasBSLLoader::Aborted() const { return abort_.load() || (log_ && log_->Cancelled()); }

// The loader talks at 9600 baud, 8 data bits, even parity. If the speed or timeouts cannot be set,
// the port is closed again so a later attempt can reopen it.
bool TTexasBSLLoader::OpenPort() {
  if (port_.Open(device_) != 0) {
    log_->Log("Порт " + label_ + " занят или не существует!");
    return false;
  }
  if (port_.Ioctl(kSpeed9600, kMode8E1) != 0 || port_.SetReadTimeouts(2000, 50) != 0) {
    port_.Close();
    log_->Log("Ошибка инициализации порта " + label_);
    return false;
  }
  return true;
}

void TTexasBSLLoader::EnterBsl() {
  // RST/NMI and TEST of the chip hang on DTR and RTS: the pulses on TEST
  // while RST is held select the bootstrap loader on reset.
  port_.Rts(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(resetPauseMs_));
  port_.Dtr(true);
  for (bool on : {true, false, true, false, true, false, true}) port_.Rts(on);
  port_.Dtr(false);
  port_.Rts(false);
  port_.Rts(true);
}

// Toggles DTR once and leaves RTS as EnterBsl set it. LoadImage calls this only after Sequence has
// succeeded.
void TTexasBSLLoader::StartProgram() {
  port_.Dtr(true);
  port_.Dtr(false);
}

void TTexasBSLLoader::LogBytes(const char* dir, const uint8_t* p, size_t n) {
  std::string line = "(" + std::to_string(n) + ")" + dir + " ";
  for (size_t i = 0; i < n; ++i) line += Hex2(p[i]) + " ";
  log_->Log(line);
}

void TTexasBSLLoader::LogChunk(uint16_t addr, const uint8_t* p, size_t n) {
  std::string line = Hex4(addr) + ": ";
  for (size_t i = 0; i < n; ++i) line += " " + Hex2(p[i]);
  log_->Log(line);
}

// Each command begins with a single sync byte, which the loader must answer with ACK before the
// frame goes out. The input is flushed before both sends so that stale bytes are not taken as the
// reply.
int TTexasBSLLoader::Exchange(uint8_t cmd, uint16_t addr, uint16_t len, const std::vector<uint8_t>& data,
                              std::vector<uint8_t>* answer) {
  if (Aborted()) return kBslNoAnswer;
  port_.Flush(0);
  port_.PutCh(kBslSync);
  ++sent_;
  int sync = port_.GetCh();
  if (sync >= 0) ++received_;
  if (sync != kBslAck) {
    log_->Log("Ошибка! Нет ответа от BSL.");
    return kBslNoAnswer;
  }
  std::vector<uint8_t> frame = BslFrame(cmd, addr, len, data);
  if (trace_) LogBytes("->", frame.data(), frame.size());
  port_.Flush(0);
  port_.Write(frame.data(), frame.size());
  sent_ += frame.size();
  // The whole reply is taken from one Read of at most 300 bytes, so a data frame must arrive
  // within that one read.
  uint8_t buf[300];
  int got = port_.Read(buf, sizeof buf);
  if (got > 0) received_ += static_cast<uint64_t>(got);
  if (trace_) LogBytes("<-", buf, got > 0 ? static_cast<size_t>(got) : 0);
  // An abort during the read discards whatever arrived, even a complete reply.
  if (Aborted() || got <= 0) return kBslNoAnswer;
  return ParseBslReply(buf, static_cast<size_t>(got), answer);
}

// Once the patch is in RAM, every read and write in Sequence is preceded by loading the PC with
// 0x0220. Without the patch this step does nothing and succeeds.
bool TTexasBSLLoader::PatchPc() { return !patched_ || Exchange(kBslLoadPc, 0x0220, 0) == kBslOk; }

// For example, addr 0x1001 and len 3 give lead 1 and words (1+3+1)&~1 = 4. The loader then reads 4
// bytes from 0x1000, and bytes 1 to 3 are returned.
bool TTexasBSLLoader::ReadChunk(uint16_t addr, size_t len, std::vector<uint8_t>& out) {
  // Reads cover whole words like writes do; the bytes asked for are cut out.
  size_t lead = addr % 2;
  size_t words = (lead + len + 1) & ~size_t{1};
  std::vector<uint8_t> answer;
  if (Exchange(kBslTxData, static_cast<uint16_t>(addr - lead), static_cast<uint16_t>(words), {}, &answer) != kBslOk)
    return false;
  if (answer.size() < lead + len) return false;
  out.assign(answer.begin() + static_cast<std::ptrdiff_t>(lead),
             answer.begin() + static_cast<std::ptrdiff_t>(lead + len));
  return true;
}

// Alignment and padding of odd addresses and sizes are left to BslFrame.
bool TTexasBSLLoader::WriteChunk(uint16_t addr, const std::vector<uint8_t>& bytes) {
  return Exchange(kBslRxData, addr, static_cast<uint16_t>(bytes.size()), bytes) == kBslOk;
}

bool TTexasBSLLoader::StepEnd(bool ok) {
  log_->Log(ok ? "Ok." : "Ошибка!");
  return ok;
}

// Writes only the first block of the patch file in kBslChunk pieces, then reads it back and
// compares. Any missing or empty file, failed write or mismatch makes it return false.
bool TTexasBSLLoader::LoadPatch() {
  log_->Log("Загрузка патча...");
  TTexasProject patch;
  if (!patch.Load(patchPath_) || patch.BlockCount() == 0) {
    log_->Log("Патч не найден или ошибка целостности файла.");
    return false;
  }
  const TTexasBlock& b = patch.Block(0);
  bool ok = true;
  for (size_t off = 0; ok && off < b.Size(); off += kBslChunk) {
    auto addr = static_cast<uint16_t>(b.Address + off);
    std::vector<uint8_t> chunk(b.Data.begin() + static_cast<std::ptrdiff_t>(off),
                               b.Data.begin() + static_cast<std::ptrdiff_t>(std::min(b.Size(), off + kBslChunk)));
    LogChunk(addr, chunk.data(), chunk.size());
    ok = WriteChunk(addr, chunk);
  }
  if (!StepEnd(ok)) return false;
  log_->Log("Проверка патча...");
  for (size_t off = 0; ok && off < b.Size(); off += kBslChunk) {
    auto addr = static_cast<uint16_t>(b.Address + off);
    size_t n = std::min(kBslChunk, b.Size() - off);
    std::vector<uint8_t> got;
    ok = ReadChunk(addr, n, got);
    if (ok) {
      LogChunk(addr, got.data(), got.size());
      ok = std::equal(got.begin(), got.end(), b.Data.begin() + static_cast<std::ptrdiff_t>(off));
    }
  }
  return StepEnd(ok);
}

// The order matters. The mass erase comes first because the all-0xFF password below only matches
// an erased chip. Every step stops the sequence on its first failure.
bool TTexasBSLLoader::Sequence(const TTexasProject& image) {
  log_->Log("Очистка памяти...");
  if (!StepEnd(Exchange(kBslMassErase, kBslEraseAddr, kBslEraseKey) == kBslOk)) return false;

  // An erased chip's password: its 32 interrupt vector bytes, all 0xFF.
  const std::vector<uint8_t> password(32, 0xFF);
  log_->Log("Проверка пароля...");
  if (!StepEnd(Exchange(kBslRxPassword, 0xFFE0, 32, password) == kBslOk)) return false;

  log_->Log("Проверка версии BSL...");
  std::vector<uint8_t> ver;
  // The two version bytes at 0x0FFA are compared as a high/low word. For example, {0x01, 0x10}
  // gives 0x0110, which is below 0x0111, so the patch is loaded.
  if (!StepEnd(ReadChunk(0x0FFA, 2, ver))) return false;
  log_->Log("BSL Ver = " + Hex2(ver[0]) + "." + Hex2(ver[1]));
  // Versions before 1.11 need the patch in RAM to read and write reliably.
  if ((ver[0] << 8 | ver[1]) < 0x0111) {
    log_->Log("Необходим патч.");
    log_->Log("Старт с $C22...");
    // Before the patch can be loaded, the PC is loaded with 0x0C22 and the password is sent again.
    if (!StepEnd(Exchange(kBslLoadPc, 0x0C22, 0) == kBslOk)) return false;
    log_->Log("Проверка пароля...");
    if (!StepEnd(Exchange(kBslRxPassword, 0xFFE0, 32, password) == kBslOk)) return false;
    if (!LoadPatch()) return false;
    patched_ = true;
  }

  // The blank check, the writing and the verification each pass over the
  // image once: the progress runs over all three.
  uint64_t total = 0, done = 0;
  // For example, blocks of 100 and 60 bytes give a total of 480. After the blank check of the
  // first block, done is 100 and the progress shows 20%.
  for (const TTexasBlock& b : image.Blocks()) total += 3 * b.Size();
  auto advance = [&](size_t n) {
    done += n;
    if (total > 0) log_->Progress(static_cast<int>(done * 100 / total));
  };
  log_->Progress(0);

  log_->Log("Проверка чистоты...");
  for (const TTexasBlock& b : image.Blocks()) {
    bool ok = true;
    for (size_t off = 0; ok && off < b.Size(); off += kBslChunk) {
      auto addr = static_cast<uint16_t>(b.Address + off);
      std::vector<uint8_t> got;
      ok = PatchPc() && ReadChunk(addr, std::min(kBslChunk, b.Size() - off), got);
      if (ok) {
        LogChunk(addr, got.data(), got.size());
        // A single byte other than 0xFF fails the blank check of the whole block.
        for (uint8_t v : got) ok = ok && v == 0xFF;
      }
      // Progress advances even for a failed chunk. The loop then stops and StepEnd ends the
      // sequence.
      advance(std::min(kBslChunk, b.Size() - off));
    }
    if (!StepEnd(ok)) return false;
  }

  log_->Log("Запись программы...");
  for (const TTexasBlock& b : image.Blocks()) {
    bool ok = true;
    for (size_t off = 0; ok && off < b.Size(); off += kBslChunk) {
      auto addr = static_cast<uint16_t>(b.Address + off);
      std::vector<uint8_t> chunk(b.Data.begin() + static_cast<std::ptrdiff_t>(off),
                                 b.Data.begin() + static_cast<std::ptrdiff_t>(std::min(b.Size(), off + kBslChunk)));
      LogChunk(addr, chunk.data(), chunk.size());
      ok = PatchPc() && WriteChunk(addr, chunk);
      advance(chunk.size());
    }
    if (!StepEnd(ok)) return false;
  }

  log_->Log("Проверка программы...");
  for (const TTexasBlock& b : image.Blocks()) {
    bool ok = true;
    for (size_t off = 0; ok && off < b.Size(); off += kBslChunk) {
      auto addr = static_cast<uint16_t>(b.Address + off);
      size_t n = std::min(kBslChunk, b.Size() - off);
      std::vector<uint8_t> got;
      ok = PatchPc() && ReadChunk(addr, n, got) &&
           std::equal(got.begin(), got.end(), b.Data.begin() + static_cast<std::ptrdiff_t>(off));
      advance(n);
    }
    if (!StepEnd(ok)) return false;
  }
  return true;
}

// Resets the per-run state on every call, so each LoadImage reports its own counts. Returns 0 on
// success and -1 otherwise. Once the port is open, it is closed on every path, and the progress is
// reset to 0.
int TTexasBSLLoader::LoadImage(const TTexasProject& image, OperationSink& log) {
  log_ = &log;
  patched_ = false;
  sent_ = received_ = 0;
  if (!image.Loaded) {
    log.Log("Нет активного проекта.");
    return -1;
  }
  if (!OpenPort()) return -1;
  EnterBsl();
  bool ok = Sequence(image);
  log.Progress(0);
  if (ok) {
    log.Log("Запуск программы...");
    StartProgram();
  }
  port_.Close();
  return ok ? 0 : -1;
}

}  // namespace mv
