/*
 * Encodes the frames of the I-7188 serial loaders and carries out each platform's console dialogue
 * through the shared LoaderConsole. ROM-DOS writes one disk image after "torom.exe" as checksummed
 * blocks, each acknowledged by a single reply byte. MiniOS7 clears the disk and sends device.ziv,
 * ziv.exe and autoexec.bat one at a time through the console's "load" as CRC blocks. The hot load
 * sends the same three files, as CRC-framed commands, into the running program. The whole-load
 * steps open the port at their own speed and close it, the single-file steps use the port as they
 * find it, and every retry loop stops on the console's cancel request.
 */
#include "ComLoaders.h"

#include <chrono>
#include <ctime>

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../text/Crc.h"
#include "../text/Str.h"

namespace mv {
namespace {

const char kEscCrs[] = "\x1B\r\r\r";

// The high 16 bits come first, as the eight hex digits of the size field in the upload command.
std::string Hex8(uint32_t v) { return Hex4(v >> 16) + Hex4(v & 0xFFFF); }

// Wall-clock time, because the value becomes a local file time through LocalStamp.
int64_t NowEpochMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string RomDosBlock(std::string_view data) {
  std::string b = "S";
  // The length byte holds n - 1, so a full 255-byte block has 254 there and is 258 bytes long.
  b += static_cast<char>(data.size() - 1);
  b.append(data);
  b += static_cast<char>(Sum8(data));
  return b;
}

// The count field keeps the real payload size while the data is zero-padded to 256, so every block
// is 260 bytes: a 29-byte header gives count 29 and 227 zero bytes; the CRC covers count and
// padded data.
std::string MiniOsBlock(std::string_view payload) {
  std::string b;
  b.reserve(260);
  PutLe16(b, static_cast<unsigned>(payload.size()));
  b.append(payload.substr(0, 256));
  b.resize(258, '\0');
  uint16_t crc = Crc16Xmodem(b);
  b += static_cast<char>(crc >> 8);
  b += static_cast<char>(crc & 0xFF);
  return b;
}

FileStamp LocalStamp(int64_t epochMs) {
  std::time_t t = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  // The seconds are truncated, and localtime_r is the POSIX reentrant form.
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// A 12-byte name field and one zero byte (13), then a 4-byte size and six 2-byte time fields with
// the year counted from 1980: 13 + 4 + 12 = 29 bytes; longer names are cut here, and TransferFile
// refuses them first.
std::string MiniOsHeader(const std::string& name, uint32_t size, const FileStamp& t) {
  std::string h(13, '\0');
  h.replace(0, std::min<size_t>(name.size(), 12), name.substr(0, 12));
  PutLe32(h, size);
  for (int v : {t.year - 1980, t.month, t.day, t.hour, t.minute, t.second}) PutLe16(h, static_cast<unsigned>(v));
  return h;  // 29 bytes
}

std::string Name12(const std::string& name) {
  std::string n = name.substr(0, 12);
  // "ziv.exe" gives "ziv.exe" and five blanks.
  n.resize(12, ' ');
  return n;
}

// Two hex digits per field, twelve in all, with the year as an offset from 1980.
std::string StampHex(const FileStamp& t) {
  std::string s;
  for (int v : {t.year - 1980, t.month, t.day, t.hour, t.minute, t.second}) s += Hex2(static_cast<unsigned>(v));
  return s;
}

std::string HotUploadCommand(const std::string& name, uint32_t size, const FileStamp& now) {
  // "U", 12 name characters, 12 time digits and 8 size digits make 33 characters; the Modbus CRC
  // of exactly these is appended as four hex digits.
  std::string cmd = "U" + Name12(name) + StampHex(now) + Hex8(size);
  return cmd + Hex4(Crc16Modbus(cmd));
}

// The length field is the data size plus 6, so a 230-byte chunk gives 236; the CRC covers "F",
// length, position and data and goes last, low byte first.
std::string HotDataFrame(int32_t pos, std::string_view data) {
  std::string f = "F";
  PutLe16(f, static_cast<unsigned>(data.size() + 6));
  PutLe32(f, static_cast<uint32_t>(pos));
  f.append(data);
  PutLe16(f, Crc16Modbus(f));
  return f;
}

// ---------------------------------------------------------------- base

void TLoaderABase::Wake(int speedCode) {
  c_.Open(speedCode);
  c_.Send(kEscCrs);
  c_.Pause(100);
  // The purge after the pause removes what the wake characters caused, so the next answer starts
  // clean.
  c_.Purge();
}

bool TLoaderABase::StopPLC() {
  int speed = ProjectSpeedCode(c_.Project());
  c_.Open(speed);
  c_.Log("Останов ПЛК...");
  bool ok = c_.ConsoleCommand("STOP");
  if (ok) {
    c_.Log(" - ок");
  } else {
    // When STOP is not confirmed at the project speed, the port is reopened at OtherSpeedCode and
    // STOP is tried once more.
    c_.Log(" - команда STOP не обработана... Попытка перейти на другую скорость обмена...");
    c_.Close();
    c_.Open(OtherSpeedCode(speed));
    c_.Log("Останов ПЛК...");
    ok = c_.ConsoleCommand("STOP");
    c_.Log(ok ? " - ок" : " - команда STOP не обработана");
  }
  c_.Log("");
  c_.Close();
  return ok;
}

// ---------------------------------------------------------------- ROM-DOS

namespace {

// Each try pauses, purges, sends three CRs and waits a second for the prompt; a miss is logged and
// followed by two purges half a second apart, so late output of one try cannot match the next.
// answer keeps the last try's text, which tells silence from a console of another kind.
bool WaitPromptAt(LoaderConsole& c, int speed, std::string_view prompt, int tries, std::string& answer) {
  c.Open(speed);
  bool ok = false;
  for (int t = 0; t < tries && !ok && !c.Cancelled(); ++t) {
    c.Pause(100);
    c.Purge();
    c.Send("\r\r\r");
    ok = c.WaitFor(1000, prompt, answer);
    if (!ok) {
      c.Log("*** \"" + answer + "\"");
      c.Pause(500);
      c.Purge();
      c.Pause(500);
      c.Purge();
    }
  }
  c.Close();
  return ok;
}

}  // namespace

bool TLoaderA7188::WaitPrompt(std::string& answer) { return WaitPromptAt(c_, kSpeed57600, "A:\\>\r", 5, answer); }

bool TLoaderA7188::UploadHot() {
  c_.Log("Функция \"Загрузка на ходу\" не поддерживается для данной платформы");
  return false;
}

void TLoaderA7188::StartPLC() {
  c_.Open(kSpeed57600);
  c_.Send(kEscCrs);
  c_.Pause(100);
  c_.Send("ZIV\r");
  c_.Close();
}

bool TLoaderA7188::Identify() {
  Wake(kSpeed57600);
  c_.Send("ver\r");
  std::string answer;
  c_.ReadAnswer(77, answer);
  c_.Pause(100);
  c_.Purge();
  c_.Close();
  // Both texts must be present; otherwise the platform is not this one.
  if (answer.find("ROM-DOS Version 6.22") == std::string::npos ||
      answer.find("Copyright (c) 1989-1997 Datalight, Inc.") == std::string::npos)
    return false;
  c_.Log("Платформа определена: " + GetPlatformName());
  c_.Log("---");
  // Up to 66 characters from the seventh character of the answer are logged.
  c_.Log(answer.size() > 6 ? answer.substr(6, 66) : std::string());
  c_.Log("---");
  return true;
}

bool TLoaderA7188::PrepareLoadFiles() {
  return mv::PrepareLoadFiles(c_.Home(), c_.Project(), I7188Platform::RomDos, c_.Sink());
}

std::string TLoaderA7188::MissingInputs() const { return MissingBuildInputs(c_.Home(), I7188Platform::RomDos); }

bool TLoaderA7188::SendImage(const std::string& image) {
  const size_t size = image.size();
  size_t sent = 0;
  while (sent < size) {
    // With a 1000-byte image the blocks are 255, 255, 255 and 235 bytes, and progress goes 25, 51,
    // 76, 100.
    size_t n = std::min<size_t>(255, size - sent);
    std::string block = RomDosBlock(std::string_view(image).substr(sent, n));
    bool accepted = false;
    // Up to 11 sends per block, ending at the first reply byte 0xAA.
    for (int send = 0; send <= 10 && !accepted && !c_.Cancelled(); ++send) {
      c_.Send(block);
      accepted = c_.Port().GetCh() == 0xAA;
    }
    if (!accepted) {
      c_.Log("Ошибка передачи данных!");
      return false;
    }
    sent += n;
    c_.Progress(static_cast<int>(sent * 100 / size));
  }
  return true;
}

bool TLoaderA7188::WriteProgram() {
  const std::string imagePath = c_.Home().Find("ROM-DISK.IMG");
  bool ok = false;
  c_.Open(kSpeed57600);
  std::string got;
  bool answered = false;
  // Up to four "torom.exe" commands, purging after each one, until the expected reply text
  // appears.
  for (int t = 0; t < 4 && !answered && !c_.Cancelled(); ++t) {
    c_.Send("torom.exe\r");
    answered = c_.WaitFor(1000, "7188.exe)", got);
    c_.Purge();
  }
  c_.Pause(500);
  c_.Port().Flush(2);
  c_.Pause(500);
  c_.Port().Flush(2);
  if (!answered) {
    c_.Log("Неправильный ответ модуля на команду torom.exe!!!");
  } else {
    c_.Close();
    // The image goes at 115200 with 3 s read timeouts; after it the port is back at 57600, where
    // "Q" is sent only on success.
    c_.Open(kSpeed115200);
    c_.SetReadTimeouts(3000, 3000);
    c_.Log("");
    c_.Log("Выполняется загрузка данных в контроллер...");
    std::string image;
    if (!ReadWholeFile(imagePath, image)) {
      c_.Log("Ошибка открытия файла: " + imagePath);
    } else {
      c_.Progress(0);
      ok = SendImage(image);
      c_.Close();
      c_.Open(kSpeed57600);
      if (ok) {
        c_.Send("Q");
        c_.Log(" - ок");
        c_.Log("");
        c_.Log("Перезагрузка контроллера...");
      }
    }
  }
  c_.Close();
  // The image is made anew for every load.
  std::remove(imagePath.c_str());
  return ok;
}

// ---------------------------------------------------------------- MiniOS7

bool TLoaderA7188xa::WaitPrompt(std::string& answer) { return WaitPromptAt(c_, kSpeed115200, "7188XA>", 4, answer); }

void TLoaderA7188xa::StartPLC() {
  c_.Open(kSpeed115200);
  c_.Send(kEscCrs);
  c_.Pause(100);
  c_.Send("ZIV\r");
  c_.Close();
}

bool TLoaderA7188xa::Identify() {
  Wake(kSpeed115200);
  c_.Send("?\r");
  std::string answer;
  c_.ReadAnswer(200, answer);
  c_.Pause(100);
  c_.Purge();
  c_.Close();
  // The answer is upper-cased before the search, so the banner is kept in upper case; the two
  // MiniOS7 versions differ only in this banner.
  if (UpperAscii(answer).find(banner_) == std::string::npos) return false;
  c_.Log("Платформа определена: " + GetPlatformName());
  c_.Log("---");
  size_t help = answer.find("?,H : help");
  // The log runs from the third character to the one before "?,H : help"; min(help, 1) keeps end
  // at 0 when the phrase starts the answer.
  size_t end = help == std::string::npos ? answer.size() : help - std::min<size_t>(help, 1);
  c_.Log(end > 2 ? answer.substr(2, end - 2) : std::string());
  c_.Log("---");
  return true;
}

bool TLoaderA7188xa::PrepareLoadFiles() { return mv::PrepareLoadFiles(c_.Home(), c_.Project(), platform_, c_.Sink()); }

std::string TLoaderA7188xa::MissingInputs() const { return MissingBuildInputs(c_.Home(), platform_); }

void TLoaderA7188xa::ClearDisk() {
  c_.Log("Очистка диска...");
  std::string got;
  // One try is del, y, the prompt, del again and an empty listing; a missed step starts the next
  // try, and after five misses it returns with no message.
  for (int t = 0; t < 5 && !c_.Cancelled(); ++t) {
    c_.Send("del\r");
    if (!c_.WaitFor(1000, "do you really want to delete(y/n)?", got)) continue;
    c_.Send("y\r");
    if (!c_.WaitFor(1000, "7188XA>", got)) continue;
    c_.Send("del\r");
    if (!c_.WaitFor(1000, "Total File number is 0", got)) continue;
    c_.Log(" - ок");
    return;
  }
}

// Each block is sent up to 5 times until the reply byte 0x06; a 600-byte file shows progress 42,
// 85, 100, and empty data sends only the header.
bool TLoaderA7188xa::SendLoadBlocks(const std::string& header, const std::string& data) {
  auto sendBlock = [&](const std::string& block) {
    for (int send = 0; send < 5 && !c_.Cancelled(); ++send) {
      c_.Send(block);
      if (c_.Port().GetCh() == 0x06) return true;
    }
    return false;
  };
  if (!sendBlock(MiniOsBlock(header))) return false;
  const size_t size = data.size();
  for (size_t pos = 0; pos < size; pos += 256) {
    if (!sendBlock(MiniOsBlock(std::string_view(data).substr(pos, 256)))) return false;
    c_.Progress(static_cast<int>(std::min(size, pos + 256) * 100 / size));
  }
  return true;
}

bool TLoaderA7188xa::TransferFile(const std::string& path) {
  c_.Progress(0);
  c_.Log("Загрузка файла " + path + "...");
  std::string got;
  bool dir = false;
  // Up to ten "dir" commands until "bytes" appears, which shows that the console is at its prompt
  // before "load".
  for (int t = 0; t < 10 && !dir && !c_.Cancelled(); ++t) {
    if (t > 0) c_.Purge();
    c_.Pause(500);
    c_.Port().Flush(2);
    c_.Send("\r\r\rdir\r");
    dir = c_.WaitFor(1000, "bytes", got);
  }
  if (!dir) {
    c_.Log("Ошибка dir: " + got);
    return false;
  }
  if (!FileExists(path)) {
    c_.Log("Ошибка открытия файла: " + path);
    return false;
  }
  std::string name = BaseName(path);
  // Names of 13 or more characters do not fit the 12-byte name field of the header.
  if (name.size() >= 13) {
    c_.Log("Ошибка: имя файла больше допустимого размера - " + name);
    return false;
  }
  std::string data;
  if (!ReadWholeFile(path, data)) {
    c_.Log("Ошибка чтения файла: " + path);
    return false;
  }
  std::string header = MiniOsHeader(name, static_cast<uint32_t>(data.size()), LocalStamp(FileTimeMs(path)));

  c_.SetReadTimeouts(3000, 3000);
  c_.Send("load\r");
  // Everything the console says until the line is quiet.
  std::string said;
  // 4096-byte reads go on until a short read (the line went quiet) or 64 KiB, so long console
  // output is all there before the download prompt is sought.
  while (said.size() < (1u << 16)) {
    std::string chunk;
    c_.ReadAnswer(4096, chunk);
    said += chunk;
    if (chunk.size() < 4096) break;
  }
  if (said.find("Press ALT_E to download file!") == std::string::npos) {
    c_.Log("Ошибка load: " + said);
    return false;
  }
  if (!SendLoadBlocks(header, data)) {
    c_.Log("Ошибка передачи блока данных!");
    return false;
  }
  c_.Log(" - ок");
  return true;
}

bool TLoaderA7188xa::WriteProgram() {
  c_.Open(kSpeed115200);
  c_.Purge();
  ClearDisk();
  // Each transfer's outcome shows only in its log lines; only a cancel keeps the reset from being
  // sent.
  for (const char* file : {"device.ziv", "ziv.exe", "autoexec.bat"}) {
    if (c_.Cancelled()) break;
    c_.Purge();
    TransferFile(DiskPlcFile(c_.Home(), file));
  }
  // A transfer the person stopped restarts nothing: the controller stays at
  // its console with what it has received.
  if (c_.Cancelled()) {
    c_.Close();
    return false;
  }
  c_.Log("Перезагрузка контроллера...");
  c_.Pause(500);
  c_.Send("\r\r\rreset\r");
  c_.Close();
  return true;
}

bool TLoaderA7188xa::UploadFile(const std::string& path) {
  c_.Purge();
  c_.Progress(0);
  c_.Log("Загрузка файла " + path + "...");
  std::string data;
  if (!ReadWholeFile(path, data)) {
    c_.Log("Ошибка открытия файла: " + path);
    return false;
  }
  const auto size = static_cast<uint32_t>(data.size());
  const std::string command = HotUploadCommand(BaseName(path), size, LocalStamp(NowEpochMs()));
  std::string answer;
  if (!c_.HotCommand(command, answer, 1000)) {
    c_.Log(" - нет ответа!");
    c_.Progress(0);
    return false;
  }
  if (answer != "!READY") {
    c_.Log(" - ошибка: команда=" + command + ", ответ=" + answer);
    c_.Progress(0);
    return false;
  }
  if (size == 0) {
    // Nothing to send: the accepted header already made the file, and no
    // data frame could ever bring the completion answer.
    c_.Log(" - ок");
    return true;
  }
  uint32_t pos = 0;
  while (pos < size) {
    // Frames of at most 230 bytes: a 500-byte file goes at positions 0, 230 and 460 with 230, 230
    // and 40 bytes.
    const uint32_t n = std::min<uint32_t>(230, size - pos);
    const std::string frame = HotDataFrame(static_cast<int32_t>(pos), std::string_view(data).substr(pos, n));
    bool advanced = false;
    // A frame is resent until it draws an answer starting with '!' or has failed 20 times; a valid
    // answer of another kind is logged and purged, and a missing answer counts silently.
    for (int failed = 0; failed < 20 && !advanced && !c_.Cancelled();) {
      c_.Progress(static_cast<int>(uint64_t(pos) * 100 / size));
      bool valid = c_.HotFrame(frame, answer);
      c_.Progress(static_cast<int>(uint64_t(pos + n) * 100 / size));
      if (valid && answer[0] == '!') {
        advanced = true;
        // The 32-bit value after '!' equal to all ones is the controller's word that the file is
        // complete.
        if (GetLe32(answer, 1) == 0xFFFFFFFFu) {
          c_.Log(" - ок");
          c_.Progress(0);
          return true;
        }
      } else {
        if (valid) {
          c_.Log(std::string("command repeat: ") + answer[0] + " pos=" + Hex8(pos));
          c_.Purge();
        }
        ++failed;
      }
    }
    if (!advanced) {
      c_.Log(" - передача данных прервана!");
      c_.Progress(0);
      return false;
    }
    pos += n;
  }
  // The controller never said it has the whole file.
  c_.Progress(0);
  return false;
}

bool TLoaderA7188xa::UploadHot() {
  // The port is opened only if it was closed, and closed only if opened here, so a caller's open
  // port stays open.
  const bool opened = !c_.IsOpen();
  if (opened) c_.Open(ProjectSpeedCode(c_.Project()));
  bool ok = false;
  c_.SetReadTimeouts(10000, 10000);
  c_.Log("Очистка диска...");
  std::string answer;
  // The disk clear may take up to 10 s; "!1" means cleared and "!0" means the flash clear failed.
  bool valid = c_.HotCommand("#PREPARETOUPLOAD", answer, 10000);
  if (valid && answer == "!1") {
    c_.Log(" - ок");
    c_.SetReadTimeouts(2000, 2000);
    // The files go in a fixed order, and && stops at the first one that fails.
    ok = UploadFile(DiskPlcFile(c_.Home(), "device.ziv")) && UploadFile(DiskPlcFile(c_.Home(), "ziv.exe")) &&
         UploadFile(DiskPlcFile(c_.Home(), "autoexec.bat"));
  } else if (valid && answer == "!0") {
    c_.Log(" - Ошибка очистки флеш!");
  } else {
    c_.Log(" - неправильный ответ: " + answer);
  }
  if (opened) c_.Close();
  return ok;
}

}  // namespace mv
