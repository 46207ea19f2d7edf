#include "EmulatorFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "../platform/Fs.h"
#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {
namespace {

// When std::filesystem::absolute fails, the path comes back as given, so callers always get a
// string. On success the path is made absolute against the current directory and normalized only
// lexically. For example, "a/../b.ziv" run from /home/u gives "/home/u/b.ziv".
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// Only the bytes 'A'..'Z' change; every other byte, UTF-8 included, is copied. That is enough to
// match the ASCII words "autogenerate" and "off".
std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// The runtime's console commands at start. Both the argument vector and the displayed command line
// use this one constant.
constexpr const char* kCmdText = "ansi off|start";

}  // namespace

// The checks are on substrings, so "a..b" is refused as well as "..". Bytes below 0x20 and 0x7F
// count as control characters. Bytes from 0x80 up pass, so a UTF-8 Cyrillic name is accepted.
std::string CheckEmulatorName(const std::string& module) {
  bool bad = module.find('/') != std::string::npos || module.find('\\') != std::string::npos ||
             module.find("..") != std::string::npos;
  for (unsigned char c : module) bad = bad || c < 0x20 || c == 0x7F;
  if (!bad) return {};
  return "Имя модуля проекта не годится для каталога эмулятора: в нём не должно быть \"/\", \"\\\", \"..\" и "
         "управляющих символов.";
}

EmulatorFiles EmulatorPaths(const ProgramFolder& home, const std::string& projectFile, const std::string& module) {
  EmulatorFiles f;
  const std::string& p = home.Path();
  // The project path is made absolute first, so DirName and ChangeExt give absolute folders even
  // for a relative project file.
  std::string project = Absolute(projectFile);
  std::string base = StemName(project);
  f.jar = FindNoCase(p, "emulator/jar/core/jtarnex.jar");
  f.pluginDir = FindNoCase(p, "emulator/jar/plugin");
  f.templ = FindNoCase(p, "emulator/emulator.yml");
  // cfgDir ends in "/", so the following lines append file names directly. Example: project
  // /w/pump.ziv with module M1 gives cfgDir /w/emulator.M1/, config /w/emulator.M1/pump.yml and
  // script /w/emulator.M1/pump.sh.
  f.cfgDir = PathJoin(DirName(project), "emulator." + module) + "/";
  f.config = f.cfgDir + base + ".yml";
  f.script = f.cfgDir + base + ".sh";
  f.errorLog = f.cfgDir + "log/emulator." + module + "/error";
  f.mvp = ChangeExt(project, ".mvp");
  return f;
}

std::string EmulatorConfigText(const std::string& templ, const std::string& module, const std::string& mvp,
                               const EmulatorSettings& s) {
  // Protocol 0 turns on only mvsvr and 1 only jtsvr; any other value turns both off. Both port
  // placeholders get the same dataPort.
  const std::pair<std::string_view, std::string> values[] = {
      {"{project}", module},
      {"{mvp}", mvp},
      {"{use_mvsvr}", s.protocol == 0 ? "on" : "off"},
      {"{use_jtsvr}", s.protocol == 1 ? "on" : "off"},
      {"{port.mvsvr}", std::to_string(s.dataPort)},
      {"{port.jtsvr}", std::to_string(s.dataPort)},
      {"{port.console}", std::to_string(s.consolePort)},
      {"{cycletime}", std::to_string(s.cycleTime)},
  };
  std::string out;
  // Each output line gets CR LF whatever line ends the template uses.
  for (std::string_view line : SplitLines(templ)) {
    // One pass over the line: a value that itself looks like a placeholder
    // (a module name in braces) stays as it is.
    for (size_t i = 0; i < line.size();) {
      bool replaced = false;
      // At a '{' the keys are tried in table order and the first match wins. A '{' that starts no
      // key, as in "{x}", is copied as a plain character.
      if (line[i] == '{')
        for (const auto& [key, value] : values)
          if (line.substr(i, key.size()) == key) {
            // The value goes to out, and i moves past the key in the template line, so the
            // inserted text is never scanned again.
            out += value;
            i += key.size();
            replaced = true;
            break;
          }
      if (!replaced) out += line[i++];
    }
    out += kCrLf;
  }
  return out;
}

// Both words must be on the same line, in any order and position; "AutoGenerate: Off" matches. An
// empty text has no lines and returns false.
bool KeepsHandEdits(const std::string& configText) {
  for (std::string_view line : SplitLines(configText)) {
    std::string l = LowerAscii(line);
    if (l.find("autogenerate") != std::string::npos && l.find("off") != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> JavaCommand(const ProgramFolder& home) {
  std::vector<std::string> cmd;
  const std::string runner = home.Setting("Tools", "JavaRunner");  // the words below point into it
  // Each word view is copied into its own std::string, so cmd does not depend on runner after the
  // function returns.
  for (auto w : SplitWords(runner, ' ')) cmd.emplace_back(w);
  // A setting that is empty or holds only blanks yields no words, so the launcher falls back to
  // "java".
  if (cmd.empty()) cmd.push_back("java");
  return cmd;
}

std::vector<std::string> EmulatorCommand(const ProgramFolder& home, const EmulatorFiles& f) {
  std::vector<std::string> cmd = JavaCommand(home);
  // Each option and its value stay separate arguments, so paths with blanks need no quoting here.
  // The -cmd text travels as one argument with its "|" inside.
  for (const std::string& a : {std::string("-jar"), f.jar, std::string("-plg"), f.pluginDir, std::string("-cfg"),
                               f.cfgDir, std::string("-cmd"), std::string(kCmdText)})
    cmd.push_back(a);
  return cmd;
}

std::string EmulatorCommandLine(const ProgramFolder& home, const EmulatorFiles& f) {
  std::string line;
  for (const auto& w : JavaCommand(home)) line += w + " ";
  return line + "-jar " + f.jar + " -plg " + f.pluginDir + " -cfg " + f.cfgDir + " -cmd \"" + kCmdText + "\"";
}

// Each argument is wrapped in single quotes, and an embedded quote becomes '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'. exec makes the runtime take over the shell's process.
std::string ShellScript(const std::vector<std::string>& argv) {
  std::string s = "#!/bin/sh\nexec";
  for (const auto& a : argv) s += " '" + ReplaceAll(a, "'", "'\\''") + "'";
  return s + "\n";
}

bool WriteEmulatorFiles(const ProgramFolder& home, const EmulatorFiles& f, const std::string& module,
                        const EmulatorSettings& s, bool& kept, std::string& message) {
  // kept is reset first, so a caller sees false after any early failure.
  kept = false;
  if (!MakeDirs(f.cfgDir)) {
    message = "Ошибка создания папки:\r\n" + f.cfgDir;
    return false;
  }
  std::string present;
  // kept is true only when the configuration could be read and has the marker line. A missing or
  // unreadable configuration is regenerated from the template.
  kept = ReadWholeFile(f.config, present) && KeepsHandEdits(present);
  if (!kept) {
    std::string templ;
    if (!ReadWholeFile(f.templ, templ)) {
      message = "Ошибка чтения файла:\r\n" + f.templ;
      return false;
    }
    if (!WriteFileAtomic(f.config, EmulatorConfigText(templ, module, f.mvp, s))) {
      message = "Ошибка записи в файл данных:\r\n" + f.config;
      return false;
    }
  }
  // The script keeps LF line ends: a shell reads a CR as part of the last argument.
  if (!WriteFileAtomic(f.script, ShellScript(EmulatorCommand(home, f)), 0755)) {
    message = "Ошибка записи в файл данных:\r\n" + f.script;
    return false;
  }
  return true;
}

std::string FindStandInRuntime(const std::string& programDir, const ProgramFolder& home) {
  // The program's own folder is searched before the program folder, and empty entries are skipped.
  // The first path that access() reports as executable wins.
  for (const std::string& dir : {programDir, home.Path()}) {
    if (dir.empty()) continue;
    std::string path = Absolute(PathJoin(dir, "morvantis-simrt"));
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::vector<std::string> StandInCommand(const std::string& simrt, const std::string& projectFile,
                                        const EmulatorSettings& s) {
  // The other protocol's server takes a free port, out of the way.
  std::string data = std::to_string(s.dataPort);
  return {simrt,
          Absolute(projectFile),
          "--jtbus-port",
          s.protocol == 1 ? data : "0",
          "--mvsvr-port",
          s.protocol == 1 ? "0" : data,
          "--console-port",
          std::to_string(s.consolePort)};
}

std::string MissingRuntimeQuestion() {
  return "Для того, чтобы пользоваться эмулятором необходимо в каталог <morvantis>/emulator положить исполняемые "
         "файлы jtarnex (каталог jar со всем содержимым как есть).\r Перейти на сайт jtarnex?";
}

// The text starts with "\r", so it can be appended directly to MissingRuntimeQuestion's text.
std::string StandInOffer(int dataPort) {
  return "\rИли запустить вместо эмулятора заменитель morvantis-simrt на порту данных " + std::to_string(dataPort) +
         "? Он предоставляет тэги проекта, но не выполняет программу; так онлайн-отладку можно опробовать на "
         "любой машине.";
}

std::string EmulatorHelpPage(const ProgramFolder& home) { return Absolute(home.Find("Help/emulator.html")); }

}  // namespace mv
