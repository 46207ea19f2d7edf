/*
 * Moves the save table and the blocks' operational data between the project, files and a running
 * controller. GetSaveValuesSerial asks the controller for the table line by line ('L' count, 'S'
 * entries, 'N' block names) and writes it to a file through an atomic writer. ApplySaveTable and
 * ApplySaveTableText copy a table's values into the project's saveable outputs: they back up every
 * value first, count the changes, ask for confirmation and restore the backup when the user
 * refuses. ReadOperData fetches each block's operational data with 'R' requests and marks it
 * valid; WriteOperData sends back only the valid blocks as stuffed 'W' frames and needs a
 * successful read first, which the console's operDataRead flag records.
 */
#include "SaveValues.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../platform/OperationSink.h"
#include "../text/Crc.h"
#include "../text/Str.h"
#include "LoaderConsole.h"

namespace mv {
namespace {

const char kRule[] = "====================================";

// Gives "_yyyy-mm-dd_hh-nn" from the local time, so two runs in the same minute give the same
// name.
std::string TimeSuffix() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "_%04d-%02d-%02d_%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min);
  return buf;
}

// The log file of the COM window gets its lines one at a time.
void AppendLogLine(const ProgramFolder& home, const std::string& file, const std::string& line) {
  MakeDirs(home.Find("Temp"));
  if (std::FILE* f = std::fopen(file.c_str(), "ab")) {
    std::fputs((line + kCrLf).c_str(), f);
    std::fclose(f);
  }
}

// Copies every current value into its backup so that RestoreValues can undo a table that is
// refused; only the components whose two values differ are changed.
void BackupValues(TProject& p) {
  p.ChangeComps([](const TBaseDevice&, const TDevComp& c) { return c.ValueBackup() != c.Value; },
                [](TBaseDevice&, TDevComp& c) { c.SetValueBackup(c.Value); });
}

void RestoreValues(TProject& p) {
  p.ChangeComps([](const TBaseDevice&, const TDevComp& c) { return c.Value != c.ValueBackup(); },
                [](TBaseDevice&, TDevComp& c) { c.Value = c.ValueBackup(); });
}

// One operational-data answer: status, length L (low first), then L bytes:
// address (low first), data, CRC-16/MODBUS of all before it (low first).
bool ReadOperAnswer(LoaderConsole& c, char& status, unsigned& addr, std::string& data) {
  // The 3-byte head gives the length, so the body is read as a second exact read of that many
  // bytes.
  std::string head;
  if (!c.ReadAnswer(3, head)) return false;
  const unsigned len = GetLe16(head, 1);
  std::string body;
  if (len > 0 && !c.ReadAnswer(len, body)) return false;
  return ParseOperAnswer(head + body, status, addr, data);
}

// One block's request (read or write) with its retries; the messages of the
// failed tries are logged.
template <typename Send>
bool OperExchange(LoaderConsole& c, unsigned i, Send send, bool reading, const TBaseDevice& dev) {
  // Every failed try, including one with a wrong address or status, purges the line before the
  // request is sent again.
  for (int attempt = 0; attempt < 20 && !c.Cancelled(); ++attempt) {
    send();
    char status = 0;
    unsigned addr = 0;
    std::string data;
    if (!ReadOperAnswer(c, status, addr, data)) {
      c.Log("- неправильный ответ!");
    } else if (addr != i) {
      c.Log("- неправильный адрес: " + Hex4(i) + "!=" + Hex4(addr));
    } else if (status == '!') {
      if (reading) {
        dev.OperData = data;
        dev.OperDataValid = true;
      }
      return true;
    } else if (reading && (status == '@' || status == '~')) {
      return true;  // the block keeps no data
    } else {
      c.Log(std::string("- ошибка запроса данных: ") + status + Hex4(i));
    }
    c.Purge();
  }
  return false;
}

}  // namespace

// Example: 3 data bytes give L = 7 (2 address, 3 data, 2 CRC) and a frame of 10 bytes; the data
// are bytes 5 to 7 and the CRC covers bytes 0 to 7.
bool ParseOperAnswer(std::string_view frame, char& status, unsigned& addr, std::string& data) {
  if (frame.size() < 3) return false;
  const unsigned len = GetLe16(frame, 1);
  if (len < 4 || frame.size() != 3 + size_t{len}) return false;
  if (Crc16Modbus(frame.substr(0, frame.size() - 2)) != GetLe16(frame, frame.size() - 2)) return false;
  status = frame[0];
  addr = GetLe16(frame, 3);
  data = std::string(frame.substr(5, len - 4));
  return true;
}

std::string SaveTableLineText(const SaveTableLine& l) {
  return l.type + ";" + Hex4(l.addr) + ";" + Hex2(l.num) + ";" + Hex4(l.value);
}

// Missing fields read as empty text; the number is cut to its low byte.
SaveTableLine ParseSaveTableLine(std::string_view line) {
  auto f = SplitAll(line, ';');
  auto field = [&](size_t k) { return k < f.size() ? f[k] : std::string_view(); };
  SaveTableLine l;
  l.type = std::string(field(0));
  l.addr = HexToWord(field(1));
  l.num = static_cast<uint8_t>(HexToWord(field(2)));
  l.value = HexToWord(field(3));
  return l;
}

std::string TempFileForProject(const ProgramFolder& home, const TProject& p, const std::string& ext) {
  std::string temp = home.Find("Temp");
  MakeDirs(temp);
  return PathJoin(temp, StemName(p.FileName) + TimeSuffix() + ext);
}

// Example: "!0005;ABC=" followed by its CRC in hex, with key 5: the CRC is taken over everything
// up to and including the last "=", the status is '!', the key 0005 matches and the body becomes
// "ABC".
bool ParseSaveAnswer(std::string_view line, unsigned key, SaveAnswer& answer) {
  size_t eq = line.rfind('=');
  if (eq == std::string_view::npos || eq < 1 || Crc16Modbus(line.substr(0, eq + 1)) != HexToWord(line.substr(eq + 1)))
    return false;
  const char status = line[0];
  std::string body(line.substr(1, eq - 1));
  bool keyOk = true;
  if (status == '!') {
    size_t sc = body.find(';');
    keyOk = HexToWord(std::string_view(body).substr(0, sc)) == (key & 0xFFFF);
    body = sc == std::string::npos ? std::string() : body.substr(sc + 1);
  } else if (status != '#') {
    // Any status other than '!' and '#' must carry the key as its whole body, so a '$'
    // end-of-table answer also has to name the key asked for.
    keyOk = HexToWord(body) == (key & 0xFFFF);
  }
  if (!keyOk) return false;
  answer.status = status;
  answer.body = std::move(body);
  return true;
}

bool SaveValueCommand(LoaderConsole& c, char letter, unsigned key, SaveAnswer& answer) {
  const std::string command = std::string(1, letter) + Hex4(key);
  // WaitFor succeeds only when the received text ends with CR, so dropping the last byte always
  // leaves the answer line without it.
  for (int attempt = 1; attempt <= 20 && !c.Cancelled(); ++attempt) {
    c.Send(command + "\r");
    std::string got;
    // The answer ends at the CR it was waited for.
    if (c.WaitFor(1000, "\r", got) && ParseSaveAnswer(std::string_view(got.data(), got.size() - 1), key, answer))
      return true;
    c.Log("rpt " + DecStr(attempt) + ": " + command);
    c.Purge();
  }
  return false;
}

int GetSaveValuesSerial(LoaderConsole& c, const std::string& file) {
  // A port opened here is closed on every exit; a port that was already open stays open for the
  // caller.
  const bool opened = !c.IsOpen();
  if (opened && !c.Open(ProjectSpeedCode(c.Project()))) return 1;
  // The table is written beside the file and put in its place at the end,
  // so an earlier table of that name stays whole until then.
  AtomicFileWriter f(file);
  if (!f.Opened()) {
    c.Log("Не могу создать файл: " + file);
    if (opened) c.Close();
    return 1;
  }
  c.Log("Получение сохраняемых значений в файл: ");
  c.Log("    " + file);
  c.Purge();
  SaveAnswer a;
  // The 'L' answer gives the entry count in hex, used only for progress; without it the count is 0
  // and the table is still read.
  const unsigned count = SaveValueCommand(c, 'L', 0, a) ? HexToWord(a.body) : 0;
  int result = 0;
  std::string name;
  // Starts at -1, which no 16-bit address equals, so the first entry always asks for its block
  // name.
  long prevAddr = -1;
  bool writeOk = true;
  for (unsigned i = 0;; ++i) {
    // The keys are 16 bits: a controller that never ends the table is wrong.
    if (i > 0xFFFF || !SaveValueCommand(c, 'S', i, a)) {
      c.Log("Прервано - неправильный ответ!");
      result = 2;
      break;
    }
    // '$' is the normal end of the table; statuses other than '!' and '$' are passed over without
    // writing a line.
    if (a.status == '$') break;
    if (a.status == '!') {
      // The body holds only address;number;value, so a leading ";" leaves an empty type field for
      // the block name to fill.
      SaveTableLine l = ParseSaveTableLine(";" + a.body);
      if (l.addr != prevAddr) {
        SaveAnswer n;
        if (SaveValueCommand(c, 'N', l.addr, n) && n.status == '!') name = n.body;
        prevAddr = l.addr;
      }
      l.type = name;
      writeOk = f.Write(SaveTableLineText(l) + kCrLf) && writeOk;
    }
    // Progress is reported only while i is below the count, which also avoids a division by zero
    // when the count is 0.
    if (i < count) c.Progress(static_cast<int>(uint64_t(i) * 100 / count));
  }
  // What was read is kept even when the controller stopped answering.
  if (!f.Commit()) writeOk = false;
  // A file error is reported only when the exchange itself succeeded, so a result of 2 is not
  // replaced by 1.
  if (!writeOk && result == 0) {
    c.Log("Ошибка записи в файл данных:\r\n" + file);
    result = 1;
  }
  if (result == 0) c.Log(" - Сохраняемые значения получены.");
  if (opened) c.Close();
  c.Progress(0);
  c.Log("");
  return result;
}

int ApplySaveTable(TProject& p, const ProgramFolder& home, const std::string& table, const std::string& logFile,
                   OperationSink& sink, ApplyCounts* out) {
  sink.Log("Загрузка сохраняемых значений из файла: ");
  sink.Log("    " + table);
  std::string text;
  if (!ReadWholeFile(table, text)) {
    sink.Log("Ошибка открытия файла!");
    sink.Log("");
    return 1;
  }
  return ApplySaveTableText(p, home, text, logFile, sink, out);
}

namespace {

int ApplySaveTableNow(TProject& p, const ProgramFolder& home, std::string_view text, const std::string& logFile,
                      OperationSink& sink, ApplyCounts* out) {
  // A non-empty log file name is what marks the serial window's form, which writes each change to
  // that file.
  const bool serial = !logFile.empty();
  // Refused, the table leaves the project as it was, its modified flag too.
  const bool wasModified = p.Modified;
  BackupValues(p);
  ApplyCounts n;
  for (std::string_view raw : SplitLines(text)) {
    if (raw.empty()) continue;
    // Every non-empty line counts towards the total, including lines skipped below for an unknown
    // block, a different type or an output that is not saveable.
    ++n.total;
    SaveTableLine l = ParseSaveTableLine(raw);
    TBaseDevice* d = p.Edit(l.addr);
    if (!d || d->DevType != l.type) continue;
    int o = d->FindOutput(l.num);
    if (o < 0 || d->Comps[o].TagSaveable == 0) continue;
    TDevComp& comp = d->Comps[o];
    const int64_t old = ParseInt(comp.Value).value_or(0);
    // A value that is not a number counts as 0 here, so a line with value 0 changes nothing for
    // it.
    if (l.value != old) {
      ++n.changed;
      if (l.value == 0) ++n.zeroed;
      if (serial)
        AppendLogLine(home, logFile,
                      std::string(l.value == 0 ? "Обнулено:   " : "Изменено:   ") + "\"" + d->DevType + "." + d->Name +
                          "\"  (" + comp.OpcTagName() + ")    " + comp.Value + " -> " + DecStr(l.value));
    }
    comp.Value = DecStr(l.value);
    // Lines whose value equals the current one are still accepted, so accepted can exceed changed.
    ++n.accepted;
  }
  if (out) *out = n;
  const std::string counts[] = {"  всего    - " + DecStr(n.total), "  принято  - " + DecStr(n.accepted),
                                "  изменено - " + DecStr(n.changed), "  обнулено - " + DecStr(n.zeroed)};
  sink.Log(serial ? " - Сохраняемые значения загружены в файл: " + logFile : " - Сохраняемые значения загружены:");
  sink.Log(kRule);
  for (const auto& l : counts) sink.Log(l);
  sink.Log(kRule);
  if (serial) {
    AppendLogLine(home, logFile, "");
    AppendLogLine(home, logFile, "");
    AppendLogLine(home, logFile, kRule);
    for (const auto& l : counts) AppendLogLine(home, logFile, l);
    AppendLogLine(home, logFile, kRule);
  }
  bool go = true;
  if (n.accepted == 0)
    go = sink.Ask("Не принято ни одного сохраняемого значения! Вы уверены, что хотите продолжить?",
                  Buttons::OkCancel) == Answer::Ok;
  // zeroed counts only values changed to 0, so this asks when every accepted line set a non-zero
  // value to 0.
  if (go && n.zeroed > 0 && n.zeroed == n.accepted)
    go = sink.Ask("Все принятые сохраняемые значения обнулены! Вы уверены, что хотите продолжить?",
                  Buttons::OkCancel) == Answer::Ok;
  // Integer halving: with 5 accepted values, 3 changes are enough to ask.
  if (go && n.changed > n.accepted / 2)
    go = sink.Ask("Большая часть сохраняемых значений подверглась изменению! Вы уверены, что хотите продолжить?",
                  Buttons::OkCancel) == Answer::Ok;
  int result = 0;
  // RestoreValues puts back all values from the backup and the modified flag is reset, so a
  // refused table leaves the project as it was.
  if (!go) {
    RestoreValues(p);
    p.Modified = wasModified;
    sink.Log("Загрузка сохраняемых значений отменена.");
    result = 2;
  } else if (n.accepted > 0) {
    p.Modified = true;
  }
  sink.Log("");
  return result;
}

}  // namespace

int ApplySaveTableText(TProject& p, const ProgramFolder& home, std::string_view text, const std::string& logFile,
                       OperationSink& sink, ApplyCounts* out) {
  // The values go into the project where it lives; a window that is closing
  // takes none (refused).
  int result = 2;
  // When UseProject does not run the function, result keeps 2 and the table counts as refused.
  sink.UseProject([&] { result = ApplySaveTableNow(p, home, text, logFile, sink, out); });
  return result;
}

int LoadSaveValuesSerial(TProject& p, const ProgramFolder& home, const std::string& table, OperationSink& sink) {
  return ApplySaveTable(p, home, table, TempFileForProject(home, p, ".log"), sink);
}

// Example: address 3 with 4 data bytes gives "W", length 8, address, data and the CRC of those 9
// bytes, low bytes first: 11 bytes before stuffing.
std::string OperDataFrame(unsigned addr, std::string_view data) {
  std::string f = "W";
  PutLe16(f, static_cast<unsigned>(2 + data.size() + 2));
  PutLe16(f, addr);
  f.append(data);
  PutLe16(f, Crc16Modbus(f));
  return f;
}

namespace {

// One exchange per block over the console's port (opened for the run when it
// is not open yet), with progress; stops at the first block that fails.
template <class PerBlock>
bool ExchangeEachBlock(LoaderConsole& c, const char* failed, PerBlock perBlock) {
  TProject& p = c.Project();
  const bool opened = !c.IsOpen();
  // The result of Open is not checked; with a closed port each block's exchange fails its tries.
  if (opened) c.Open(ProjectSpeedCode(p));
  const size_t count = p.DeviceCount();
  bool all = true;
  for (size_t i = 0; i < count && all; ++i) {
    // With no devices the loop never runs, so the division by count is never reached.
    c.Progress(static_cast<int>(i * 100 / count));
    // Operational data is run-time state of the blocks, not project data.
    if (const TBaseDevice* d = p.Dev(static_cast<unsigned>(i))) all = perBlock(static_cast<unsigned>(i), *d);
  }
  c.Log(all ? " - ок" : failed);
  if (opened) c.Close();
  c.Progress(0);
  return all;
}

}  // namespace

bool ReadOperData(LoaderConsole& c) {
  c.Log("Чтение оперативных данных из ПЛК...");
  bool all = ExchangeEachBlock(c, " - Чтение оперативных данных из ПЛК не выполнено!", [&](unsigned idx, const TBaseDevice& d) {
    // The flag is cleared before the read, so a block that fails or keeps no data is not written
    // back later.
    d.OperDataValid = false;
    return OperExchange(c, idx, [&] { c.Send("R" + Hex4(idx) + "\r"); }, true, d);
  });
  if (all) c.operDataRead = true;
  return all;
}

bool WriteOperData(LoaderConsole& c) {
  if (!c.operDataRead) {
    c.Log("Не выполнено чтение оперативных данных из ПЛК!");
    return false;
  }
  c.Log("Запись оперативных данных в ПЛК...");
  bool all = ExchangeEachBlock(c, " - Запись оперативных данных в ПЛК не выполнена!", [&](unsigned idx, const TBaseDevice& d) {
    // Each block that was written has its flag cleared, so a block is not sent a second time when
    // the run is repeated after a failure.
    if (!d.OperDataValid) return true;
    const std::string wire = StuffBytes(OperDataFrame(idx, d.OperData)) + "\r";
    if (!OperExchange(c, idx, [&] { c.Send(wire); }, false, d)) return false;
    d.OperDataValid = false;
    return true;
  });
  if (all) c.operDataRead = false;
  return all;
}

}  // namespace mv
