/*
 * Runs the COM load of an I-7188 controller as one sequence over a loader and its console. It
 * looks for a running program by its id, may save that program's current values, and builds the
 * load files. It then either loads on the fly, or stops the controller, writes the program and
 * watches it restart. Last, it polls for the program id until the program answers or the stop is
 * pressed. The loader supplies the platform steps (prompt, write, hot upload); the console holds
 * the port, the log, the questions and the cancel request that every loop checks.
 */
#include "ComLoad.h"

#include <chrono>
#include <thread>

#include "../model/Project.h"
#include "../text/Str.h"
#include "SaveValues.h"

namespace mv {
namespace {

// "!" and the 17 characters of the program id, then CR.
const char kProgIdAnswer[] = "!?????????????????\r";

// A steady clock, so a change of the system time during a wait neither shortens nor stretches the
// 60 s and 20 s limits.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Drops codes 0..31 so CR, LF and ESC from the controller do not break log lines; the test is on
// the unsigned value, so bytes above 127 are kept.
std::string Printable(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (static_cast<unsigned char>(ch) > 31) out += ch;
  return out;
}

// A cancel left over from an earlier press is cleared only when the button appears, so a new wait
// does not end at once; hiding the button clears nothing.
void ShowStop(const ComLoadOptions& o, LoaderConsole& c, bool shown) {
  if (shown) c.Sink().ResetCancel();
  if (o.stopButton) o.stopButton(shown);
}

// Step 8: the controller restarts and its console tells what it found.
void WaitForLaunch(TLoaderABase& L, LoaderConsole& c) {
  L.OpenLoaderPort();
  c.SetReadTimeouts(100, 100);
  c.Port().Flush(2);
  c.Log("");
  c.Log("");
  std::string collected;
  const int64_t start = NowMs();
  // Ends on the start-up phrase, after 60 s (scaled by c.Ms), on cancel, or when a read brings
  // nothing and the port has closed; each LF ends the shown line and starts a new memo line.
  while (NowMs() - start < c.Ms(60000) && !c.Cancelled()) {
    uint8_t buf[256];
    int n = c.Port().Read(buf, sizeof buf);
    std::string shown;
    for (int k = 0; k < n; ++k) {
      collected += static_cast<char>(buf[k]);
      if (buf[k] == '\n') {
        if (!shown.empty()) c.Append(shown);
        shown.clear();
        c.Log("");
      } else if (buf[k] > 31) {
        shown += static_cast<char>(buf[k]);
      }
    }
    if (!shown.empty()) c.Append(shown);
    // The phrase is searched in all bytes collected so far, not in this read's text, so a phrase
    // split across two reads is still found.
    if (collected.find("Platform detected:") != std::string::npos) {
      std::string rest;
      // Up to 100 ms more is read to show the rest of the detection line; the last character of
      // what came is cut before it is printed.
      c.WaitFor(100, "\r\r\r", rest);
      if (!rest.empty()) c.Append(Printable(rest.substr(0, rest.size() - 1)));
      break;
    }
    if (n <= 0 && !c.Port().IsOpen()) break;
  }
  c.Close();
}

// Step 9: asks the program for its id until it answers.
bool Monitor(LoaderConsole& c, const ComLoadOptions& o) {
  ShowStop(o, c, true);
  c.Log("");
  c.Log("Контроль работы упр. программы...");
  // Opened at the project's speed code, where the running program answers.
  c.Open(ProjectSpeedCode(c.Project()));
  bool answered = false;
  const int64_t start = NowMs();
  // With monitorLimitMs at 0 only an answer or a cancel ends the loop; a limit of 30000 ends it
  // after about thirty one-second waits.
  while (!answered && !c.Cancelled()) {
    if (o.monitorLimitMs > 0 && NowMs() - start > o.monitorLimitMs) break;
    c.Send("\r\r\r#PROGID\r");
    std::string got;
    answered = c.WaitFor(1000, kProgIdAnswer, got);
    // What the program said goes below the memo's text.
    if (!Printable(got).empty()) c.Log(Printable(got));
  }
  c.Close();
  c.Log(answered ? "Загрузка выполнена!" : " - ПРОГРАММА НЕ ЗАПУЩЕНА!!!");
  return answered;
}

// Order of a hot load: upload into the running program, pause, read the operative data, restart
// suspended, wait for paused mode, write the data back, run; each failure logs and returns false,
// leaving the controller at the step it reached.
bool HotLoad(TLoaderABase& L, LoaderConsole& c) {
  if (!L.UploadHot()) {
    c.Log(" - загрузка данных не выполнена!");
    return false;
  }
  c.Log("Загрузка данных выполнена");
  c.Log("Приостановка ПЛК...");
  if (!c.ConsoleCommand("PAUSE")) {
    c.Log(" - приостановка не выполнена!");
    return false;
  }
  c.Log(" - ок");
  // The values are read while the old program is paused, so WriteOperData can put them back into
  // the restarted one before RUN.
  if (!ReadOperData(c)) return false;
  c.Log("Старт перезагрузки ПЛК...");
  if (!c.ConsoleCommand("RESETSUSP")) {
    c.Log(" - старт перезагрузки не выполнен!");
    return false;
  }
  c.Log(" - ок");
  c.Log("Ожидание запуска ПЛК...");
  // The runtime restarts suspended; it may take a while to answer.
  const int64_t first = NowMs();
  bool paused = false;
  // MODE is asked until it answers MODEPAUSE or 20 s (scaled) pass; sleeping only tops the first
  // 200 ms up, so a miss after 50 ms sleeps 150 ms, and later retries follow each other with only
  // the command's own wait between them.
  while (true) {
    if (c.ConsoleCommand("MODE", "MODEPAUSE")) {
      paused = true;
      break;
    }
    int64_t elapsed = NowMs() - first;
    if (elapsed >= c.Ms(20000)) break;
    if (elapsed < c.Ms(200)) std::this_thread::sleep_for(std::chrono::milliseconds(c.Ms(200) - elapsed));
  }
  if (!paused) {
    c.Log(" - загрузка ПЛК в приостановленном режиме не выполнена!");
    return false;
  }
  c.Log(" - ок");
  if (!WriteOperData(c)) return false;
  c.Log("Запуск ПЛК...");
  if (!c.ConsoleCommand("RUN")) {
    c.Log(" - запуск ПЛК не выполнен!");
    return false;
  }
  c.Log(" - ок");
  c.Log("Загрузка на ходу выполнена успешно!");
  c.Log("");
  return true;
}

// Failed comes from any error or stop before the monitoring; Loaded and NotStarted come only from
// the final monitoring.
ComLoadResult RunComLoadOpen(TLoaderABase& L, LoaderConsole& c, const ComLoadOptions& o) {
  // What the build needs and this program does not bring is checked before
  // anything goes to the controller.
  if (std::string missing = L.MissingInputs(); !missing.empty()) {
    c.Sink().Error(missing);
    c.Log("Загрузка не начата: не установлены средства сборки программы ПЛК.");
    return ComLoadResult::Failed;
  }
  c.Log("Поиск работающего модуля...");
  if (!c.Open(ProjectSpeedCode(c.Project()))) return ComLoadResult::Failed;
  c.PurgeAll();
  std::string got;
  bool running = false, heard = false;
  // Up to five one-second queries; heard records whether any byte at all came back, even a wrong
  // one, so a silent line can be reported later.
  for (int t = 0; t < 5 && !running && !c.Cancelled(); ++t) {
    c.Send("#PROGID\r");
    running = c.WaitFor(1000, kProgIdAnswer, got);
    heard = heard || !got.empty();
    // A failed try's leftovers are purged so they do not mix with the next answer.
    if (!running) c.PurgeAll();
  }
  if (c.Cancelled()) return ComLoadResult::Failed;
  LoadChoice mode = LoadChoice::Stop;
  if (running) {
    // The answer's first character is skipped, the rest is put in the logged date-time form by
    // FormatProgId, and trailing CR and LF are cut.
    std::string stamp = FormatProgId(got.substr(1), ' ');
    while (!stamp.empty() && (stamp.back() == '\r' || stamp.back() == '\n')) stamp.pop_back();
    c.Log("Модуль найден с работающей программой от " + stamp);
    if (c.Ask("Выполнить сохранение текущих значений?", Buttons::OkCancel) == Answer::Ok) {
      const ProgramFolder& home = c.Home();
      std::string table = TempFileForProject(home, c.Project(), ".stb");
      // The values are read into a temporary table and then loaded into the project; a non-zero
      // result of either step ends the whole load.
      if (GetSaveValuesSerial(c, table) != 0 || LoadSaveValuesSerial(c.Project(), home, table, c.Sink()) != 0) {
        c.Log("Запись прервана!");
        return ComLoadResult::Failed;
      }
    }
    // Without a choose callback the result is Cancel, so a caller with no dialog cannot load into
    // a running program.
    mode = o.choose ? o.choose(true) : LoadChoice::Cancel;
    if (mode == LoadChoice::Cancel || c.Cancelled()) return ComLoadResult::Failed;
  } else {
    c.Log(" - нет");
    // No running program: the load goes on with a stop, as it must for a
    // stopped controller. A line that said nothing at all may have no
    // controller on it; the person learns it now, not after the build.
    if (!heard)
      c.Log("   Порт " + c.PortLabel() +
            " молчит: если ПЛК не подключен или выключен, загрузка не выполнится (её можно прервать).");
  }

  c.Log("Подготовка данных к загрузке...");
  if (!L.PrepareLoadFiles()) {
    c.Log("Ошибка создания управляющей программы ПЛК!");
    return ComLoadResult::Failed;
  }
  c.Log(" - ок");
  if (c.Cancelled()) return ComLoadResult::Failed;

  if (mode == LoadChoice::Hot) {
    if (!HotLoad(L, c) || c.Cancelled()) return ComLoadResult::Failed;
  } else {
    c.Log("Останов программы...");
    c.PurgeAll();
    // #STOP goes five times, each followed by a purge, without waiting for an answer.
    for (int k = 0; k < 5; ++k) {
      c.Send("#STOP\r");
      c.PurgeAll();
    }
    c.Close();
    if (c.Cancelled()) return ComLoadResult::Failed;
    c.Log("Идентификация платформы " + L.GetPlatformName() + "...");
    std::string prompt;
    if (!L.WaitPrompt(prompt)) {
      if (c.Cancelled()) return ComLoadResult::Failed;
      c.Log(" - платформа не найдена!");
      // Why the load cannot go on: silence, or a console of another kind.
      if (prompt.empty())
        c.Log("   Ответа нет: ПЛК не подключен к порту " + c.PortLabel() + ", выключен или выбран не тот порт.");
      else
        c.Log("   Ответ не похож на консоль платформы " + L.GetPlatformName() +
              ": проверьте выбор платформы (\"Определить платформу\").");
      return ComLoadResult::Failed;
    }
    c.Log(" - ок");
    // Confirmation is asked only when no program was found; with a running one the choice dialog
    // already served.
    if (!running && c.Ask("Выполнить запись программы в контроллер?", Buttons::OkCancel) != Answer::Ok)
      return ComLoadResult::Failed;
    if (c.Cancelled()) return ComLoadResult::Failed;
    if (!L.WriteProgram() || c.Cancelled()) {
      c.Log(" - загрузка данных не выполнена!");
      return ComLoadResult::Failed;
    }
    c.Log(" - ок");
    c.Progress(0);
    // Showing the button again clears any cancel pressed during the write, so the launch wait
    // starts afresh.
    ShowStop(o, c, true);
    c.Log("Ожидание запуска упр. программы...");
    WaitForLaunch(L, c);
  }
  return Monitor(c, o) ? ComLoadResult::Loaded : ComLoadResult::NotStarted;
}

}  // namespace

// Puts a separator before fixed 1-based character positions: "123456789012345" with a blank gives
// "12-34-5678 90:12:34 5".
std::string FormatProgId(const std::string& text, char beforeRest) {
  struct Sep {
    size_t pos;
    char ch;
  };
  const Sep seps[] = {{3, '-'}, {5, '-'}, {9, ' '}, {11, ':'}, {13, ':'}, {15, beforeRest}};
  std::string out;
  size_t k = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    while (k < std::size(seps) && seps[k].pos == i) out += seps[k++].ch;
    out += text[i - 1];
  }
  // Separators not yet reached are still appended, so "12" with a blank gives "12-- :: ".
  for (; k < std::size(seps); ++k) out += seps[k].ch;
  return out;
}

ComLoadResult RunComLoad(TLoaderABase& L, const ComLoadOptions& o) {
  LoaderConsole& c = L.Console();
  ComLoadResult r = RunComLoadOpen(L, c, o);
  // A stop before the program was written ends the load where it was.
  if (r == ComLoadResult::Failed && c.Cancelled()) c.Log("Загрузка прервана.");
  // Whatever happened, the port is released and the stop button hidden.
  c.Close();
  if (o.stopButton) o.stopButton(false);
  return r;
}

TLoaderABase* IdentifyPlatform(LoaderConsole& c, const std::vector<TLoaderABase*>& loaders) {
  c.Log("Определение платформы...");
  // Every Identify talks to the controller; loaders are tried in vector order and the first match
  // wins, with null after all fail.
  for (TLoaderABase* l : loaders)
    if (l->Identify()) return l;
  c.Log("Платформа не определена. Если ПЛК работает, попробуйте выполнить \"Стоп ПЛК\", после чего снова "
        "запустить определение платформы.");
  return nullptr;
}

std::vector<std::unique_ptr<TLoaderABase>> MakeComLoaders(LoaderConsole& c) {
  std::vector<std::unique_ptr<TLoaderABase>> v;
  v.push_back(std::make_unique<TLoaderA7188>(c));
  v.push_back(std::make_unique<TLoaderA7188xa>(c));
  v.push_back(std::make_unique<TLoaderA7188xa2>(c));
  return v;
}

std::unique_ptr<TLoaderABase> LoaderByArgument(LoaderConsole& c, const std::string& arg) {
  // The argument is trimmed and upper-cased first, so " load_i7188xa " selects the MiniOS7 version
  // 1 loader.
  std::string a = UpperAscii(Trim(arg));
  if (a == "LOAD_I7188") return std::make_unique<TLoaderA7188>(c);
  if (a == "LOAD_I7188XA") return std::make_unique<TLoaderA7188xa>(c);
  if (a == "LOAD_I7188XA2") return std::make_unique<TLoaderA7188xa2>(c);
  return nullptr;
}

}  // namespace mv
