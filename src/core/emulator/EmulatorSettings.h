#pragma once
// The emulator's settings: the program-wide defaults in emulator/emulator.ini,
// the project's own values in cfg/mv.ini, the settings dialog's check and
// write, and pointing the project's TCP debug connection at the emulator.
#include <string>

#include "../platform/ProgramFolder.h"

namespace mv {

class IniFile;

struct EmulatorSettings {
  int protocol = 0;        // 0 mvsvr, 1 the tag bus
  int dataPort = 3033;     // the data server, whichever protocol it speaks
  int consolePort = 3034;
  int cycleTime = 1000;    // PLC cycle, ms
};

// emulator/emulator.ini below the program folder (found without regard to
// letter case; the documented spelling when it does not exist).
std::string EmulatorIniPath(const ProgramFolder& home);
// The project's section of cfg/mv.ini: "emulator_" + module name.
std::string EmulatorSection(const std::string& module);

// The program-wide values from emulator.ini, section "default". A missing
// file is created with the built-in ports and cycle time and the protocol
// the caller holds (the last one a start used, 0 before).
EmulatorSettings LoadEmulatorDefaults(const ProgramFolder& home, int protocolInMemory);
// The values a start uses, which the settings dialog shows as well: the
// project's section, each key defaulting to emulator.ini, except the
// protocol, which defaults to 1.
EmulatorSettings LoadEmulatorSettings(const ProgramFolder& home, const std::string& module, int protocolInMemory);

// The settings dialog's fields as typed.
struct EmulatorSettingsText {
  std::string dataPort, consolePort, cycleTime;
  int protocol = 1;  // index of the radio group
};
// Empty when every value can be used, else a message naming the first field
// that cannot.
std::string CheckEmulatorSettings(const EmulatorSettings& s);
// Converts and checks every field; fills `out` only when all are good.
std::string ParseEmulatorSettings(const EmulatorSettingsText& in, EmulatorSettings& out);
// Writes the four values into the project's section of cfg/mv.ini in one
// save, after checking them; on failure nothing is written and the message
// says why.
bool SaveEmulatorSettings(const ProgramFolder& home, const std::string& module, const EmulatorSettings& s,
                          std::string& message);
// Checks the dialog's fields and saves them, all or nothing ("Ок").
bool SaveEmulatorSettings(const ProgramFolder& home, const std::string& module, const EmulatorSettingsText& in,
                          std::string& message);

// The project's TCP debug settings (section "DebugTcpClient_" + emulator
// name) point somewhere other than the emulator with these settings.
bool DebugConnectionDiffers(const IniFile& ini, const std::string& section, const EmulatorSettings& s);
// Points them at the emulator (protocol, host, data port, half the cycle).
void WriteDebugConnection(IniFile& ini, const std::string& section, const EmulatorSettings& s);

}  // namespace mv
