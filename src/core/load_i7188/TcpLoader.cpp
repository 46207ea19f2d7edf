/*
 * The Ethernet loader for the I-7188EX: it connects over TCP, requires a greeting that contains
 * the controller mark, and sends binary frames of a 0x01 byte, little-endian length, data and
 * CRC-16/MODBUS, retrying through Exchange. FindModule, WriteProgram, StartPLC, StopPLC and
 * GetSaveValues each connect, exchange command frames and disconnect, and UseOwnAddress chooses
 * between the loader's own address and the project's. RunTcpLoad ties these together: it checks
 * the build tools, finds the controller, can save its current values into the project, writes the
 * program, then polls until the program runs, the user stops or the time limit passes.
 */
#include "TcpLoader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../text/Crc.h"
#include "../platform/Ini.h"
#include "../text/Str.h"
#include "BuildFiles.h"
#include "ComLoad.h"
#include "ComLoaders.h"
#include "LoaderConsole.h"
#include "SaveValues.h"

namespace mv {
namespace {

const char kGreetingMark[] = "MorvantisPLC";

// Example: 0x00012345 gives "00012345", high half first.
std::string Hex8(uint32_t v) { return Hex4(v >> 16) + Hex4(v & 0xFFFF); }

int64_t NowEpochMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Command(uint8_t code, std::string_view rest = {}) {
  std::string d(1, static_cast<char>(code));
  d.append(rest);
  return d;
}

}  // namespace

// Example: 3 data bytes give 01, 03 00, the data and the CRC of the data alone: 8 bytes in all.
std::string TcpFrame(std::string_view data) {
  std::string f(1, '\x01');
  PutLe16(f, static_cast<unsigned>(data.size()));
  f.append(data);
  PutLe16(f, Crc16Modbus(data));
  return f;
}

std::string TcpUploadHeader(const std::string& name, uint32_t size) {
  return Name12(name) + StampHex(LocalStamp(NowEpochMs())) + Hex8(size);
}

// Example: "'AB' 0D" becomes " 41  42  0D" and then the bytes 41 42 0D; an unclosed quote takes
// the rest of the line.
std::string DebugCommandBytes(std::string_view line) {
  // Quoted text first becomes the hexadecimal codes of its characters.
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\'') {
      text += line[i];
      continue;
    }
    size_t end = line.find('\'', i + 1);
    if (end == std::string_view::npos) end = line.size();
    for (size_t k = i + 1; k < end; ++k) text += " " + Hex2(static_cast<uint8_t>(line[k])) + " ";
    i = end;
  }
  const std::string upper = UpperAscii(text);
  std::string out;
  for (std::string_view token : SplitWords(upper, ' ')) {
    // A token starting with "!" is read by ParseInt and only its low byte is kept; one that does
    // not parse adds nothing.
    if (token[0] == '!') {
      if (auto v = ParseInt(token.substr(1))) out += static_cast<char>(*v & 0xFF);
      continue;
    }
    // Tokens that are not hexadecimal or are longer than 8 digits are skipped; a valid one adds
    // only its low byte.
    if (token.size() > 8 || !std::all_of(token.begin(), token.end(), IsHexDigit)) continue;
    out += static_cast<char>(std::stoul(std::string(token), nullptr, 16) & 0xFF);
  }
  return out;
}

bool TLoaderBBase::LoadSaveValues(const std::string& file) {
  return ApplySaveTable(project_, home_, file, std::string(), sink_) == 0;
}

// ---------------------------------------------------------------- TLoaderBTcp

TLoaderBTcp::TLoaderBTcp(ProgramFolder home, TProject& project, OperationSink& sink)
    : TLoaderBBase(std::move(home), project, sink) {
  // The stored own address and port replace the defaults only when the program's settings hold
  // them.
  OwnHost = home_.Setting("LoaderTcp", "OwnHost", OwnHost);
  OwnPort = home_.SettingInt("LoaderTcp", "OwnPort", OwnPort);
}

int TLoaderBTcp::Ms(int ms) const {
  if (scale_ == 1.0 || ms <= 0) return ms;
  int r = static_cast<int>(ms * scale_);
  return r < 1 ? 1 : r;
}

void TLoaderBTcp::Pause(int ms) {
  // A stop request ends the pause.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms(ms));
  while (!sink_.Cancelled() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string TLoaderBTcp::GetHost() const { return UseOwnAddress ? OwnHost : project_.Settings.IpAddr; }

int TLoaderBTcp::GetPort() const {
  if (UseOwnAddress) return OwnPort;
  // A project port of 0 means the controller's default port 10100.
  return project_.Settings.IpPort == 0 ? 10100 : project_.Settings.IpPort;
}

bool TLoaderBTcp::Connect(const std::string& host, int port) {
  if (client_.Connected()) return true;
  const std::string h = host.empty() ? GetHost() : host;
  const int p = port == 0 ? GetPort() : port;
  if (!client_.Connect(h, p, Ms(5000))) return false;
  std::string greeting;
  // The connection counts only when a line containing the mark arrives within 10 s; otherwise it
  // is closed at once.
  if (!client_.ReadLine(greeting, Ms(10000), 4096) || greeting.find(kGreetingMark) == std::string::npos) {
    client_.Close();
    return false;
  }
  if (onConnection) onConnection(true);
  return true;
}

bool TLoaderBTcp::Disconnect() {
  if (client_.Connected()) client_.Close();
  // onConnection(false) is reported even when there was no connection.
  if (onConnection) onConnection(false);
  return true;
}

bool TLoaderBTcp::SendRaw(std::string_view bytes) {
  if (!client_.Connected()) return false;
  // Input still waiting is discarded first so that a late answer is not read as the reply to this
  // frame.
  client_.Discard();
  return client_.Write(bytes.data(), bytes.size());
}

std::string TLoaderBTcp::TakeReceived() {
  std::string out;
  char buf[4096];
  while (client_.Connected()) {
    size_t n = client_.ReadSome(buf, sizeof buf, 0);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

bool TLoaderBTcp::SendFrame(std::string_view data) { return SendRaw(TcpFrame(data)); }

// m > 0 is the fixed answer length including its first byte; m == 0 reads the 2 length bytes and
// then that many bytes. The CRC covers every byte read, the first one too.
bool TLoaderBTcp::ReceiveFrame(size_t m, std::string& data) {
  data.clear();
  const int timeout = Ms(10000);
  auto read = [&](size_t n) {
    std::string part(n, '\0');
    if (n > 0 && !client_.ReadExact(part.data(), n, timeout)) return false;
    data += part;
    return true;
  };
  if (!read(1)) return false;
  // An answer starting with '?' has two error-code bytes and no CRC; they are read so they do not
  // stay in the input, and the exchange fails.
  if (data[0] == '?') {
    read(2);  // an error code, no CRC
    return false;
  }
  if (m > 0) {
    if (!read(m - 1)) return false;
  } else {
    if (!read(2) || !read(GetLe16(data, 1))) return false;
  }
  std::string crc(2, '\0');
  if (!client_.ReadExact(crc.data(), 2, timeout)) return false;
  return Crc16Modbus(data) == GetLe16(crc, 0);
}

// Up to 20 sends; a lost or closed connection ends the tries at once.
bool TLoaderBTcp::Exchange(std::string_view data, size_t m, std::string& answer) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (SendFrame(data) && ReceiveFrame(m, answer)) return true;
    ClearInput();
    if (!client_.Connected() || client_.PeerClosed()) break;
  }
  return false;
}

// ---------------------------------------------------------------- TLoaderBTcp7188ex

int TLoaderBTcp7188ex::FindModule() {
  // When the first address does not answer the other one is tried, and UseOwnAddress keeps that
  // switch for later calls.
  bool connected = Connect();
  if (!connected) {
    UseOwnAddress = !UseOwnAddress;
    connected = Connect();
  }
  int result = 0;
  std::string text;
  if (connected) {
    std::string answer;
    // The WHO answer is variable-length, so its first 3 bytes (status and length) are skipped to
    // get the text.
    if (SendFrame(Command(0x08, "WHO")) && ReceiveFrame(0, answer)) text = answer.substr(3);
    if (text.find("RUN/I7188EX") != std::string::npos) {
      text = FormatProgId(text, '.');
      result = 1;
    } else if (text.find("LDR/I7188EX") != std::string::npos) {
      result = 2;
    }
    Disconnect();
  }
  Log(result ? "PLC найден: " + text : std::string("PLC не найден"));
  return result;
}

// FindModule connects and disconnects by itself, since Connect returns at once when already
// connected.
bool TLoaderBTcp7188ex::IsRunning() {
  Connect();
  bool running = FindModule() == 1;
  Disconnect();
  return running;
}

bool TLoaderBTcp7188ex::UploadFile(const std::string& path) {
  ClearInput();
  sink_.Progress(0);
  Log("Загрузка файла " + path + "...");
  std::string data;
  if (!ReadWholeFile(path, data)) {
    Log("Ошибка открытия файла: " + path);
    return false;
  }
  const auto size = static_cast<uint32_t>(data.size());
  const std::string header = TcpUploadHeader(BaseName(path), size);
  std::string answer;
  // The header answer is 2 bytes and must be exactly "!0" before any data go out.
  if (!Exchange(Command(0x06, header), 2, answer)) {
    Log(" - нет ответа!");
    return false;
  }
  if (answer != "!0") {
    Log(" - ошибка: команда=" + header + ", ответ=" + answer);
    return false;
  }
  if (size == 0) {
    // Nothing to send: the accepted header already made the file, and no
    // data command could ever bring the completion answer.
    Log(" - ок");
    return true;
  }
  uint32_t pos = 0;
  while (pos < size) {
    Pause(200);
    // Chunks of at most 2000 bytes: a 4500-byte file goes as 2000, 2000 and 500 bytes from
    // positions 0, 2000 and 4000, each after a 200 ms pause.
    const uint32_t n = std::min<uint32_t>(2000, size - pos);
    std::string cmd = Command(0x07);
    PutLe16(cmd, n + 6);
    PutLe32(cmd, pos);
    cmd.append(data, pos, n);
    bool advanced = false;
    // Each of the 20 failed tries is itself an Exchange of up to 20 sends, and a lost connection
    // ends the tries early.
    for (int failed = 0; failed < 20 && !advanced;) {
      sink_.Progress(static_cast<int>(uint64_t(pos) * 100 / size));
      bool valid = Exchange(cmd, 5, answer);
      sink_.Progress(static_cast<int>(uint64_t(pos + n) * 100 / size));
      if (valid && answer[0] == '!') {
        advanced = true;
        // A position of 0xFFFFFFFF in the answer marks the file as complete.
        if (GetLe32(answer, 1) == 0xFFFFFFFFu) {
          Log(" - ок");
          sink_.Progress(0);
          return true;
        }
      } else {
        if (valid) {
          Log(std::string("command repeat: ") + answer[0] + " pos=" + Hex8(pos));
          ClearInput();
        }
        ++failed;
        if (!client_.Connected() || client_.PeerClosed()) break;
      }
    }
    if (!advanced) {
      Log(" - передача данных прервана!");
      sink_.Progress(0);
      return false;
    }
    pos += n;
  }
  sink_.Progress(0);
  return false;
}

bool TLoaderBTcp7188ex::UploadFiles() {
  // The files go in this order; the first that fails stops the upload before the restart command.
  for (const char* file : {"autoexec.bat", "ldr.exe", "device.ziv", "ziv.exe"})
    if (!UploadFile(DiskPlcFile(home_, file))) return false;
  Log("Перезагрузка PLC...");
  std::string answer;
  // The controller confirms the restart with exactly CR "!".
  return SendFrame(Command(0x0D, "RESETRUN")) && ReceiveFrame(2, answer) && answer == "\r!";
}

bool TLoaderBTcp7188ex::WriteProgram() {
  if (!PrepareLoadFiles(home_, project_, I7188Platform::Ethernet, sink_) || sink_.Cancelled()) return false;
  bool ok = false;
  if (Connect()) {
    std::string answer;
    // The controller has to accept the upload with "!0" before any file is sent.
    ok = SendFrame(Command(0x05, "PREPARETOUPLOAD")) && ReceiveFrame(2, answer) && answer == "!0" && UploadFiles();
  }
  Disconnect();
  // The next use starts again from the project's address, whatever FindModule switched to.
  UseOwnAddress = false;
  return ok;
}

void TLoaderBTcp7188ex::StartPLC() {
  Log("Старт PLC...");
  // The search starts at the loader's own address; when no controller answers, neither message is
  // logged.
  UseOwnAddress = true;
  int a = FindModule();
  if (a == 1) {
    Log("PLC уже запущен");
  } else if (a == 2) {
    Connect();
    Log("Отправляем команду запуска...");
    std::string answer;
    bool valid = SendFrame(Command(0x0D, "RESETRUN")) && ReceiveFrame(2, answer);
    // The 3 s pause gives the controller time to restart before it is searched for again at the
    // project's address.
    if (valid) Pause(3000);
    Disconnect();
    UseOwnAddress = false;
    Log(valid && FindModule() == 1 ? "  - ok. Старт PLC выполнен успешно" : "  - Старт PLC НЕ выполнен!");
  }
}

bool TLoaderBTcp7188ex::StopPLC() {
  Log("Останов PLC...");
  std::string answer;
  bool valid = Connect() && SendFrame(Command(0x0A, "STOP")) && ReceiveFrame(2, answer);
  Disconnect();
  Log(valid ? "  - ok" : "  - не выполнено");
  return valid;
}

bool TLoaderBTcp7188ex::GetOperData(const std::string&) {
  sink_.Ask("GetOperData", Buttons::Ok);
  return true;
}

bool TLoaderBTcp7188ex::SetOperData(const std::string&) {
  sink_.Ask("SetOperData", Buttons::Ok);
  return true;
}

void TLoaderBTcp7188ex::Configure() { sink_.Ask("It's me again!", Buttons::Ok); }

bool TLoaderBTcp7188ex::GetSaveValues(const std::string& file) {
  if (!Connect()) return false;
  // Written beside the file and put in its place at the end (see GetSaveValuesSerial).
  AtomicFileWriter f(file);
  if (!f.Opened()) {
    Log("Не могу создать файл: " + file);
    Disconnect();
    return false;
  }
  Log("Получение сохраняемых значений в файл: ");
  Log("    " + file);
  std::string answer;
  unsigned count = 0;
  // The count is in bytes 1 and 2 of the 3-byte answer; without an answer it stays 0 and the file
  // is written empty.
  if (SendFrame(Command(0x0F)) && ReceiveFrame(3, answer)) count = GetLe16(answer, 1);
  std::string name;
  long prevAddr = -1;
  bool writeOk = true;
  for (unsigned i = 0; i < count; ++i) {
    std::string req = Command(0x11);
    PutLe16(req, i);
    // In the 8-byte entry answer the address is in bytes 3 and 4, the output number in byte 5 and
    // the value in bytes 6 and 7; an entry without an answer is skipped.
    if (SendFrame(req) && ReceiveFrame(8, answer)) {
      SaveTableLine l;
      l.addr = static_cast<uint16_t>(GetLe16(answer, 3));
      l.num = static_cast<uint8_t>(answer[5]);
      l.value = static_cast<uint16_t>(GetLe16(answer, 6));
      if (l.addr != prevAddr) {
        std::string n = Command(0x10);
        PutLe16(n, l.addr);
        std::string nameAnswer;
        // The name follows the 5 leading bytes of the variable answer; a failed request keeps the
        // previous block's name.
        if (SendFrame(n) && ReceiveFrame(0, nameAnswer)) name = nameAnswer.size() > 5 ? nameAnswer.substr(5) : "";
        prevAddr = l.addr;
      }
      l.type = name;
      writeOk = f.Write(SaveTableLineText(l) + kCrLf) && writeOk;
    }
    // The loop runs only when count is above 0, so the division is safe from zero.
    sink_.Progress(static_cast<int>(uint64_t(i) * 100 / count));
  }
  if (!f.Commit()) writeOk = false;
  Disconnect();
  sink_.Progress(0);
  if (!writeOk) Log("Ошибка записи в файл данных:\r\n" + file);
  return writeOk;
}

// ---------------------------------------------------------------- sequence

namespace {

TcpLoadResult RunTcpLoadInner(TLoaderBTcp7188ex& L, const TcpLoadOptions& o) {
  OperationSink& sink = L.Sink();
  // What the build needs and this program does not bring is checked before
  // anything goes to the controller.
  if (std::string missing = MissingBuildInputs(L.Home(), I7188Platform::Ethernet); !missing.empty()) {
    sink.Error(missing);
    L.Log("Загрузка не начата: не установлены средства сборки программы ПЛК.");
    return TcpLoadResult::Failed;
  }
  L.Log("Начинаем загрузку программы в PLC.");
  L.Log("Поиск PLC...");
  // 2 means the loader answers and the program can be written at once; 1 means a program runs and
  // its values can be saved first.
  int a = L.FindModule();
  if (sink.Cancelled()) return TcpLoadResult::Failed;
  bool load = false;
  if (a == 2) {
    load = sink.Ask("Выполнить запись программы в PLC?", Buttons::YesCancel) == Answer::Yes;
  } else if (a == 1) {
    if (sink.Ask("Выполнить сохранение текущих значений?", Buttons::YesNo) == Answer::Yes) {
      std::string table = TempFileForProject(L.Home(), L.Project(), ".stb");
      if (!L.GetSaveValues(table) || !L.LoadSaveValues(table)) {
        L.Log("Запись прервана!");
        return TcpLoadResult::Failed;
      }
    }
    // With a program running, only the chooseLoad callback decides the load; without one nothing
    // is loaded.
    load = o.chooseLoad && o.chooseLoad();
  }
  if (sink.Cancelled()) return TcpLoadResult::Failed;
  if (!load) return TcpLoadResult::NothingLoaded;
  if (!L.WriteProgram()) return TcpLoadResult::Failed;
  L.Log("Ожидаем начала работы ПЛК...");
  // The cancel is cleared once the program is written, so a stop from here on only ends the wait
  // and gives NotStarted.
  sink.ResetCancel();
  if (o.stopButton) o.stopButton(true);
  using namespace std::chrono;
  const auto start = steady_clock::now();
  bool running = false;
  while (!sink.Cancelled()) {
    // A waitLimitMs of 0 or less waits until the program runs or the user stops.
    if (o.waitLimitMs > 0 && steady_clock::now() - start > milliseconds(o.waitLimitMs)) break;
    L.Pause(2000);
    if (sink.Cancelled()) break;
    if ((running = L.IsRunning())) break;
  }
  return running ? TcpLoadResult::Loaded : TcpLoadResult::NotStarted;
}

}  // namespace

TcpLoadResult RunTcpLoad(TLoaderBTcp7188ex& L, const TcpLoadOptions& o) {
  TcpLoadResult r = RunTcpLoadInner(L, o);
  // A stop before the program was written ends the load where it was.
  if (r == TcpLoadResult::Failed && L.Sink().Cancelled()) L.Log("Загрузка прервана.");
  L.Disconnect();
  if (o.stopButton) o.stopButton(false);
  return r;
}

}  // namespace mv
