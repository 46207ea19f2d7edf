#pragma once
// The files of an emulator start: the configuration folder beside the
// project, the configuration written from the template, the start script,
// the runtime's command as an argument vector, and the stand-in runtime that
// can take the emulator's place.
#include <string>
#include <vector>

#include "../platform/ProgramFolder.h"
#include "EmulatorSettings.h"

namespace mv {

// Empty when the module name can be part of the configuration folder's
// name; else the message. Names with "/", "\", ".." or control characters
// would put the folder elsewhere or break the console commands.
std::string CheckEmulatorName(const std::string& module);

// Paths of one start (P program folder, D folder of the project file,
// M module name, B project file name without its extension). Absolute.
struct EmulatorFiles {
  std::string jar;        // P/emulator/jar/core/jtarnex.jar
  std::string pluginDir;  // P/emulator/jar/plugin
  std::string templ;      // P/emulator/emulator.yml
  std::string cfgDir;     // D/emulator.M/ (with its trailing "/", as the runtime takes it)
  std::string config;     // D/emulator.M/B.yml
  std::string script;     // D/emulator.M/B.sh
  std::string errorLog;   // D/emulator.M/log/emulator.M/error
  std::string mvp;        // the project's XML copy, D/B.mvp
};
EmulatorFiles EmulatorPaths(const ProgramFolder& home, const std::string& projectFile, const std::string& module);

// The configuration from the template: every placeholder replaced in every
// line, all occurrences; lines end in CR LF.
std::string EmulatorConfigText(const std::string& templ, const std::string& module, const std::string& mvp,
                               const EmulatorSettings& s);
// A configuration with a line that holds both "autogenerate" and "off" (in
// any letter case) was edited by hand and is kept.
bool KeepsHandEdits(const std::string& configText);

// The Java launcher: cfg/mv.ini [Tools] JavaRunner split at blanks, else "java".
std::vector<std::string> JavaCommand(const ProgramFolder& home);
// java -jar JAR -plg PLUGINS -cfg CFGDIR -cmd "ansi off|start", one argument each.
std::vector<std::string> EmulatorCommand(const ProgramFolder& home, const EmulatorFiles& f);
// The same as one line, as a person reads it: no quoting except the quotes
// around the -cmd text.
std::string EmulatorCommandLine(const ProgramFolder& home, const EmulatorFiles& f);
// A POSIX shell script that runs the command, each argument quoted.
std::string ShellScript(const std::vector<std::string>& argv);

// Creates the configuration folder, writes the configuration from the
// template unless the present one keeps hand edits (kept is set then), and
// always writes the start script. False with the message on a failure.
bool WriteEmulatorFiles(const ProgramFolder& home, const EmulatorFiles& f, const std::string& module,
                        const EmulatorSettings& s, bool& kept, std::string& message);

// The stand-in runtime, morvantis-simrt, in the program's own folder or the
// program folder; empty when neither holds it.
std::string FindStandInRuntime(const std::string& programDir, const ProgramFolder& home);
// It serves the project's tags on the data port with the emulator's
// protocol and takes the console commands on the console port.
std::vector<std::string> StandInCommand(const std::string& simrt, const std::string& projectFile,
                                        const EmulatorSettings& s);

// The question of a start without the runtime archive, and the offer added to
// it when the stand-in runtime can be started instead.
std::string MissingRuntimeQuestion();
std::string StandInOffer(int dataPort);
// The page opened from that question: how to install the runtime.
std::string EmulatorHelpPage(const ProgramFolder& home);

}  // namespace mv
