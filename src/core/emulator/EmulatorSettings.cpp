/*
 * Keeps the four emulator values in two INI files: program-wide defaults in emulator.ini and
 * per-project values in a module's section of the program's configuration. LoadEmulatorSettings
 * layers the project section over LoadEmulatorDefaults, which creates emulator.ini when it is
 * absent. Dialog text goes through ParseEmulatorSettings into CheckEmulatorSettings.
 * SaveEmulatorSettings writes nothing that this check refuses. The debug-connection pair compares
 * or writes a project's TCP client keys, using key names that depend on the protocol and half the
 * cycle time as the period.
 */
#include "EmulatorSettings.h"

#include "../platform/Fs.h"
#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {
namespace {

// Key names shared by ReadSettings and WriteSettings, so that reading and writing use the same
// keys.
constexpr const char* kDefaultSection = "default";
constexpr const char* kProtocol = "protocol";
constexpr const char* kDataPort = "port_mvsvr";
constexpr const char* kConsolePort = "port_console";
constexpr const char* kCycleTime = "cycletime";

// Captions of the settings dialog; messages name the field by them.
constexpr const char* kDataPortField = "Tcp порт данных";
constexpr const char* kConsolePortField = "Tcp порт консоли";
constexpr const char* kCycleTimeField = "Время цикла ПЛК, мс";
constexpr const char* kProtocolField = "Протокол";

// Each key falls back to its own field of def. A section that holds only port_mvsvr keeps def's
// protocol, console port and cycle time.
EmulatorSettings ReadSettings(const IniFile& ini, const std::string& section, const EmulatorSettings& def) {
  EmulatorSettings s;
  s.protocol = ini.ReadInteger(section, kProtocol, def.protocol);
  s.dataPort = ini.ReadInteger(section, kDataPort, def.dataPort);
  s.consolePort = ini.ReadInteger(section, kConsolePort, def.consolePort);
  s.cycleTime = ini.ReadInteger(section, kCycleTime, def.cycleTime);
  return s;
}

void WriteSettings(IniFile& ini, const std::string& section, const EmulatorSettings& s) {
  ini.WriteInteger(section, kProtocol, s.protocol);
  ini.WriteInteger(section, kDataPort, s.dataPort);
  ini.WriteInteger(section, kConsolePort, s.consolePort);
  ini.WriteInteger(section, kCycleTime, s.cycleTime);
}

// The result is the caption in double quotes, a colon, then the requirement.
std::string FieldMessage(const char* field, const char* need) {
  return std::string("Поле \"") + field + "\": " + need;
}


}  // namespace

std::string EmulatorIniPath(const ProgramFolder& home) { return home.Find("emulator/emulator.ini"); }

// Module "Pump" gives the section "emulator_Pump".
std::string EmulatorSection(const std::string& module) { return "emulator_" + module; }

EmulatorSettings LoadEmulatorDefaults(const ProgramFolder& home, int protocolInMemory) {
  std::string path = EmulatorIniPath(home);
  IniFile ini;
  // An existing file is never rewritten. When it exists but cannot be loaded, the values read are
  // the built-in ones, including protocol 0 rather than protocolInMemory.
  if (ini.Load(path) || FileExists(path)) return ReadSettings(ini, kDefaultSection, EmulatorSettings{});
  EmulatorSettings s;
  // Only the protocol comes from the caller. The ports and cycle time keep the struct defaults
  // 3033, 3034 and 1000.
  s.protocol = protocolInMemory;
  WriteSettings(ini, kDefaultSection, s);
  // A folder that cannot be written only costs the file; the values stand.
  MakeDirs(DirName(path));
  // The result of Save is not checked; s is returned either way.
  ini.Save(path);
  return s;
}

EmulatorSettings LoadEmulatorSettings(const ProgramFolder& home, const std::string& module, int protocolInMemory) {
  EmulatorSettings def = LoadEmulatorDefaults(home, protocolInMemory);
  // Replaces whatever protocol emulator.ini holds as the fallback. A protocol key in the project
  // section still wins.
  def.protocol = 1;
  return ReadSettings(home.Config(), EmulatorSection(module), def);
}

std::string CheckEmulatorSettings(const EmulatorSettings& s) {
  const char* port = "нужно целое число от 1 до 65535.";
  // The checks run in the order data port, console port, cycle time, protocol, and only the first
  // failure is reported. With data port 0 and cycle time 0, only the data port is named.
  if (s.dataPort < 1 || s.dataPort > 65535) return FieldMessage(kDataPortField, port);
  if (s.consolePort < 1 || s.consolePort > 65535) return FieldMessage(kConsolePortField, port);
  if (s.cycleTime < 1) return FieldMessage(kCycleTimeField, "нужно целое число больше нуля.");
  if (s.protocol != 0 && s.protocol != 1) return FieldMessage(kProtocolField, "нужно выбрать MvSvrTcp или JTBusTcp.");
  return {};
}

std::string ParseEmulatorSettings(const EmulatorSettingsText& in, EmulatorSettings& out) {
  EmulatorSettings s;
  s.protocol = in.protocol;
  // The references bind each text to a member of s, so the loop fills s directly.
  struct Field {
    const std::string& text;
    int& value;
  } fields[] = {{in.dataPort, s.dataPort}, {in.consolePort, s.consolePort}, {in.cycleTime, s.cycleTime}};
  for (auto& f : fields) {
    auto v = ParseInt(TrimView(f.text));
    // A field that is not a number is reported like one out of range.
    f.value = v ? *v : -1;
  }
  std::string message = CheckEmulatorSettings(s);
  // On failure out keeps its previous values.
  if (message.empty()) out = s;
  return message;
}

bool SaveEmulatorSettings(const ProgramFolder& home, const std::string& module, const EmulatorSettings& s,
                          std::string& message) {
  message = CheckEmulatorSettings(s);
  if (!message.empty()) return false;
  // Works on a local copy because home is const.
  ProgramFolder folder = home;
  folder.UpdateConfig([&](IniFile& ini) { WriteSettings(ini, EmulatorSection(module), s); });
  if (!folder.SaveConfig()) {
    message = "Ошибка записи в файл данных:\r\n" + folder.ConfigPath();
    return false;
  }
  return true;
}

bool SaveEmulatorSettings(const ProgramFolder& home, const std::string& module, const EmulatorSettingsText& in,
                          std::string& message) {
  EmulatorSettings s;
  message = ParseEmulatorSettings(in, s);
  // On a parse failure this returns false with the parse message, and the second overload is never
  // called.
  return message.empty() && SaveEmulatorSettings(home, module, s, message);
}

bool DebugConnectionDiffers(const IniFile& ini, const std::string& section, const EmulatorSettings& s) {
  // Integer division: a cycle of 1000 gives 500 and a cycle of 1 gives 0. WriteDebugConnection
  // uses the same value, so a section it has just written compares equal.
  int half = s.cycleTime / 2;
  // A missing DataClientProtocol key reads as s.protocol, so its absence alone is no difference.
  if (ini.ReadInteger(section, "DataClientProtocol", s.protocol) != s.protocol) return true;
  // Numeric keys that are missing read as 0, which differs from any valid data port, so a section
  // that was never written counts as differing. jtcl_descr and jtcl_timeout are not compared.
  if (s.protocol == 1)
    return ini.ReadString(section, "jtcl_filter") != ".*" || ini.ReadString(section, "jtcl_host") != "localhost" ||
           ini.ReadInteger(section, "jtcl_port", 0) != s.dataPort || ini.ReadInteger(section, "jtcl_period", 0) != half;
  return ini.ReadInteger(section, "Period", 0) != half || ini.ReadString(section, "Host") != "localhost" ||
         ini.ReadInteger(section, "Port", 0) != s.dataPort || ini.ReadString(section, "TagFilterStr") != "*";
}

void WriteDebugConnection(IniFile& ini, const std::string& section, const EmulatorSettings& s) {
  int half = s.cycleTime / 2;
  ini.WriteInteger(section, "DataClientProtocol", s.protocol);
  // Any protocol other than 1 gets the mvsvr-style keys; this matches the branch taken by
  // DebugConnectionDiffers.
  if (s.protocol == 1) {
    ini.WriteString(section, "jtcl_filter", ".*");
    ini.WriteString(section, "jtcl_descr", "morvantis");
    ini.WriteString(section, "jtcl_host", "localhost");
    ini.WriteInteger(section, "jtcl_port", s.dataPort);
    ini.WriteInteger(section, "jtcl_period", half);
    ini.WriteInteger(section, "jtcl_timeout", 3000);
  } else {
    ini.WriteInteger(section, "Period", half);
    ini.WriteString(section, "Host", "localhost");
    ini.WriteInteger(section, "Port", s.dataPort);
    ini.WriteString(section, "TagFilterStr", "*");
  }
}

}  // namespace mv
