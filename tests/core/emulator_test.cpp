// The emulator's files: settings in emulator.ini and cfg/mv.ini, the
// configuration from the template, the start command and script, the debug
// settings it points at the emulator, and emulator-config.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "CliRun.h"

#include <sys/stat.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "TestUtil.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorFiles.h"
#include "emulator/EmulatorSettings.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "platform/Process.h"
#include "platform/Ini.h"

namespace mv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ASSERT inside a void helper returns only from the helper, so the calling test goes on after a
// failed creation.
void MakeDir(const std::string& path) { ASSERT_TRUE(MakeDirs(path)); }

TEST(EmulatorSettings, EmulatorIniIsCreatedOnceAndTheProjectSectionDefaultsToIt) {
  TempDir home;
  // No file yet: created with the built-in values and the protocol held in memory.
  EmulatorSettings s = LoadEmulatorDefaults(ProgramFolder(home.path()), 1);
  // A missing emulator.ini is created with the built-in values, and the protocol passed in is
  // stored in the new file.
  EXPECT_EQ(s.protocol, 1);
  EXPECT_EQ(ReadFile(home / "emulator/emulator.ini"),
            "[default]\r\nprotocol=1\r\nport_mvsvr=3033\r\nport_console=3034\r\ncycletime=1000\r\n\r\n");
  // An existing file is read, never rewritten; missing keys take the built-in values.
  WriteFile(home / "emulator/emulator.ini", "[Default]\r\nport_mvsvr=4000\r\n");
  // The section name is matched regardless of case. The protocol argument goes only into a newly
  // created file, so an existing file without protocol gives 0.
  s = LoadEmulatorDefaults(ProgramFolder(home.path()), 1);
  EXPECT_EQ(s.protocol, 0);
  EXPECT_EQ(s.dataPort, 4000);
  EXPECT_EQ(s.consolePort, 3034);
  EXPECT_EQ(ReadFile(home / "emulator/emulator.ini"), "[Default]\r\nport_mvsvr=4000\r\n");

  // The project's section: each key from emulator.ini, the protocol 1.
  WriteFile(home / "emulator/emulator.ini", "[default]\r\nprotocol=0\r\nport_mvsvr=4000\r\ncycletime=200\r\n");
  // The project section is emulator_ followed by the module name. A key it sets wins, and other
  // keys come from emulator.ini, except that the protocol defaults to 1.
  MakeDir(home / "cfg");
  WriteFile(home / "cfg/mv.ini", "[emulator_M1]\r\nport_console=5000\r\n[emulator_]\r\nprotocol=0\r\n");
  s = LoadEmulatorSettings(ProgramFolder(home.path()), "M1", 0);
  EXPECT_EQ(s.protocol, 1);
  EXPECT_EQ(s.dataPort, 4000);
  EXPECT_EQ(s.consolePort, 5000);
  EXPECT_EQ(s.cycleTime, 200);
  // A project without a module name has the section "emulator_".
  EXPECT_EQ(LoadEmulatorSettings(ProgramFolder(home.path()), "", 0).protocol, 0);
  // The settings dialog shows the same values a start uses.
  TEmulator emulator;
  // A module without its own section still gets protocol 1, the same as a start would use.
  EXPECT_EQ(emulator.LoadSettings(ProgramFolder(home.path()), "M2").protocol, 1);
}

// Ports must be 1 to 65535, the cycle time a positive number and the protocol 0 or 1. Blanks
// around numbers are allowed. The message names the first bad field, and on refusal the file is
// not touched.
TEST(EmulatorSettings, TheDialogWritesAllFieldsOrNothing) {
  TempDir home;
  MakeDir(home / "cfg");
  const std::string before = "[emulator_M]\r\nprotocol=0\r\nport_mvsvr=1\r\nport_console=2\r\ncycletime=3\r\n\r\n";
  struct Case {
    EmulatorSettingsText in;
    const char* field;  // named in the message, empty: saved
  } cases[] = {
      {{"abc", "3034", "1000", 1}, "Tcp порт данных"},
      {{"3033", "70000", "1000", 1}, "Tcp порт консоли"},
      {{"3033", "0", "1000", 1}, "Tcp порт консоли"},
      {{"3033", "3034", "", 1}, "Время цикла ПЛК, мс"},
      {{"3033", "3034", "-5", 0}, "Время цикла ПЛК, мс"},
      {{"3033", "3034", "1000", 2}, "Протокол"},
      {{" 4033", "4034 ", "250", 1}, ""},
  };
  for (const auto& c : cases) {
    WriteFile(home / "cfg/mv.ini", before);
    std::string message;
    bool saved = SaveEmulatorSettings(ProgramFolder(home.path()), "M", c.in, message);
    // An empty field name marks the only case expected to save.
    EXPECT_EQ(saved, *c.field == 0) << c.field;
    if (!saved) {
      EXPECT_NE(message.find(c.field), std::string::npos) << message;
      EXPECT_EQ(ReadFile(home / "cfg/mv.ini"), before) << c.field;
    }
  }
  // The final good case writes the trimmed numbers in place of the old values.
  EXPECT_EQ(ReadFile(home / "cfg/mv.ini"),
            "[emulator_M]\r\nprotocol=1\r\nport_mvsvr=4033\r\nport_console=4034\r\ncycletime=250\r\n\r\n");
}

// Protocol 1 uses jtcl_ keys and protocol 0 uses Period, Host, Port and TagFilterStr. The period
// is half the cycle, rounded down (1001 gives 500). The host must read "localhost" exactly, and
// any missing or different key counts as a difference.
TEST(EmulatorSettings, DebugConnectionIsPointedAtTheEmulator) {
  EmulatorSettings jt{1, 4000, 4001, 1001};  // half the cycle: 500
  EmulatorSettings mv{0, 4000, 4001, 1000};
  const std::string sec = "DebugTcpClient_M";
  struct Case {
    const char* ini;
    const EmulatorSettings& s;
    bool differs;
  } cases[] = {
      {"", jt, true},
      {"[DebugTcpClient_M]\r\njtcl_filter=.*\r\njtcl_host=localhost\r\njtcl_port=4000\r\njtcl_period=500\r\n", jt,
       false},  // the protocol defaults to the emulator's
      {"[DebugTcpClient_M]\r\nDataClientProtocol=0\r\njtcl_filter=.*\r\njtcl_host=localhost\r\njtcl_port=4000\r\n"
       "jtcl_period=500\r\n",
       jt, true},
      {"[DebugTcpClient_M]\r\njtcl_filter=.*\r\njtcl_host=localhost\r\njtcl_port=4000\r\njtcl_period=501\r\n", jt,
       true},
      {"[DebugTcpClient_M]\r\nPeriod=500\r\nHost=localhost\r\nPort=4000\r\nTagFilterStr=*\r\n", mv, false},
      {"[DebugTcpClient_M]\r\nPeriod=500\r\nHost=127.0.0.1\r\nPort=4000\r\nTagFilterStr=*\r\n", mv, true},
      {"[DebugTcpClient_M]\r\nPeriod=500\r\nHost=localhost\r\nPort=4000\r\n", mv, true},
  };
  for (const auto& c : cases) {
    IniFile ini;
    ini.Parse(c.ini);
    EXPECT_EQ(DebugConnectionDiffers(ini, sec, c.s), c.differs) << c.ini;
    // After writing, no difference remains whatever the section held before.
    WriteDebugConnection(ini, sec, c.s);
    EXPECT_FALSE(DebugConnectionDiffers(ini, sec, c.s)) << c.ini;
  }
  IniFile ini;
  WriteDebugConnection(ini, sec, jt);
  // A fresh section for protocol 1 lists the protocol, the filter, a description, the host, the
  // port, the period and a fixed timeout, in that order.
  EXPECT_EQ(ini.Text(),
            "[DebugTcpClient_M]\r\nDataClientProtocol=1\r\njtcl_filter=.*\r\njtcl_descr=morvantis\r\n"
            "jtcl_host=localhost\r\njtcl_port=4000\r\njtcl_period=500\r\njtcl_timeout=3000\r\n\r\n");
}

// Each placeholder is replaced wherever it occurs. {use_mvsvr} and {use_jtsvr} become on or off by
// protocol, and both port.mvsvr and port.jtsvr take the data port. Capitalised, unknown or
// unclosed braces stay as written. Inserted text is not expanded again: a module named {cycletime}
// stays literal.
TEST(EmulatorFiles, EveryPlaceholderIsReplacedEverywhere) {
  const std::string templ =
      "p={project} {project}\r\nmvp={mvp}\nmv={use_mvsvr} jt={use_jtsvr}\r\n"
      "ports={port.mvsvr},{port.jtsvr},{port.console}\r\ncycle={cycletime}\r\n{Project} {port} {cycletime\r\n";
  // The data port is 3033 and the console port 3034.
  EXPECT_EQ(EmulatorConfigText(templ, "M1", "/d/line1.mvp", {0, 3033, 3034, 1000}),
            "p=M1 M1\r\nmvp=/d/line1.mvp\r\nmv=on jt=off\r\nports=3033,3033,3034\r\ncycle=1000\r\n"
            "{Project} {port} {cycletime\r\n");
  EXPECT_EQ(EmulatorConfigText(templ, "{cycletime}", "/m", {1, 40000, 2, 7}),
            "p={cycletime} {cycletime}\r\nmvp=/m\r\nmv=off jt=on\r\nports=40000,40000,2\r\ncycle=7\r\n"
            "{Project} {port} {cycletime\r\n");
}

TEST(EmulatorFiles, AConfigurationWithAutogenerateOffIsKept) {
  struct Case {
    const char* text;
    bool kept;
  } cases[] = {
      {"autogenerate: off\r\n", true},
      {"x: 1\r\n# AutoGenerate = OFF\r\n", true},
      {"autogenerate_off_please", true},
      {"autogenerate: on\r\n", false},
      {"autogenerate: on\r\nenabled: off\r\n", false},  // the two words on different lines
      {"", false},
  };
  // A configuration is kept when "autogenerate" is followed by "off" on the same line, in any
  // case. An "off" on a later line does not count.
  for (const auto& c : cases) EXPECT_EQ(KeepsHandEdits(c.text), c.kept) << c.text;

  TempDir home;
  MakeDir(home / "emulator");
  WriteFile(home / "emulator/emulator.yml", "project: {project}\r\n");
  EmulatorFiles f = EmulatorPaths(ProgramFolder(home.path()), home / "line1.ziv", "M1");
  bool kept = true;
  std::string message;
  // With no configuration yet, the template is filled and kept reports false.
  ASSERT_TRUE(WriteEmulatorFiles(ProgramFolder(home.path()), f, "M1", {}, kept, message)) << message;
  EXPECT_FALSE(kept);
  EXPECT_EQ(ReadFile(f.config), "project: M1\r\n");
  WriteFile(f.config, "project: mine\r\nautogenerate: Off\r\n");
  // After the hand edit with "autogenerate: Off", the file survives a run with a different module
  // name.
  ASSERT_TRUE(WriteEmulatorFiles(ProgramFolder(home.path()), f, "M2", {}, kept, message));
  EXPECT_TRUE(kept);
  EXPECT_EQ(ReadFile(f.config), "project: mine\r\nautogenerate: Off\r\n");
  // Without a template nothing is written and the message names it.
  std::remove((home / "emulator/emulator.yml").c_str());
  // Without a template the write fails, the message names the template path, and no configuration
  // file appears.
  std::remove(f.config.c_str());
  EXPECT_FALSE(WriteEmulatorFiles(ProgramFolder(home.path()), f, "M1", {}, kept, message));
  EXPECT_NE(message.find(home / "emulator/emulator.yml"), std::string::npos);
  EXPECT_FALSE(FileExists(f.config));
}

TEST(EmulatorFiles, TheShippedTemplateUsesEveryPlaceholderAndIsRegenerated) {
  std::string templ = ReadFile(mv::test::BuildHomeDir() + "/emulator/emulator.yml");
  for (const char* key : {"{project}", "{mvp}", "{use_mvsvr}", "{use_jtsvr}", "{port.mvsvr}", "{port.jtsvr}",
                          "{port.console}", "{cycletime}"})
    EXPECT_NE(templ.find(key), std::string::npos) << key;
  // Both protocols: the generated file does not forbid its own regeneration.
  EXPECT_FALSE(KeepsHandEdits(EmulatorConfigText(templ, "OFFICE", "/off/x.mvp", {0, 1, 2, 3})));
  // The module "OFFICE" contains "OFF", so this also checks that a project name cannot make the
  // generated file keep itself.
  EXPECT_FALSE(KeepsHandEdits(EmulatorConfigText(templ, "M", "/x.mvp", {1, 1, 2, 3})));
}

TEST(EmulatorFiles, CommandPathsAndScript) {
  TempDir home;
  TempDir projects;
  EmulatorFiles f = EmulatorPaths(ProgramFolder(home.path()), projects / "line1.ziv", "M1");
  std::string cfg = projects / "emulator.M1/";
  // Files go into emulator.<module>/ beside the project and are named after the project file; the
  // .mvp also sits beside it.
  EXPECT_EQ(f.cfgDir, cfg);
  EXPECT_EQ(f.config, cfg + "line1.yml");
  EXPECT_EQ(f.script, cfg + "line1.sh");
  EXPECT_EQ(f.errorLog, cfg + "log/emulator.M1/error");
  EXPECT_EQ(f.mvp, projects / "line1.mvp");
  const std::vector<std::string> tail{"-jar", home / "emulator/jar/core/jtarnex.jar", "-plg",
                                      home / "emulator/jar/plugin", "-cfg", cfg, "-cmd", "ansi off|start"};
  std::vector<std::string> want{"java"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(EmulatorCommand(ProgramFolder(home.path()), f), want);
  // The single command line quotes only the argument containing a blank, unlike the argument list.
  EXPECT_EQ(EmulatorCommandLine(ProgramFolder(home.path()), f), "java -jar " + home / "emulator/jar/core/jtarnex.jar" + " -plg " +
                                                     home / "emulator/jar/plugin" + " -cfg " + cfg +
                                                     " -cmd \"ansi off|start\"");
  // A project without a module name: the folder "emulator.".
  EXPECT_EQ(EmulatorPaths(ProgramFolder(home.path()), projects / "a.ziv", "").cfgDir, projects / "emulator./");

  // The script hands every argument over unchanged, blanks and quotes included.
  std::string runner = home / "print args";
  // The runner's path contains a blank, so the script must quote the program as well as the
  // arguments.
  WriteFile(runner, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
  ::chmod(runner.c_str(), 0755);
  WriteFile(home / "x.sh", ShellScript({runner, "it's", "a b", "$HOME", "\"q\"", "ansi off|start"}));
  ProcessOptions o;
  o.capture = true;
  ProcessResult r = RunProcess({"/bin/sh", home / "x.sh"}, o);
  // Quotes, "$", blanks and "|" all reach the program unchanged.
  EXPECT_EQ(r.output, "[it's][a b][$HOME][\"q\"][ansi off|start]");
}

TEST(EmulatorFiles, ModuleNamesThatLeaveTheFolderAreRefused) {
  for (const char* bad : {"a/b", "/", "a\\b", "..", "x..y", "a\tb", "a\r\nquit", "a\x7f"})
    EXPECT_FALSE(CheckEmulatorName(bad).empty()) << bad;
  for (const char* good : {"", "M1", "Цех.1", "a.b", "."}) EXPECT_TRUE(CheckEmulatorName(good).empty()) << good;

  // A start is refused before anything is written.
  TempDir home;
  // Slashes, backslashes, ".." anywhere and control characters are refused; an empty name and a
  // single "." are allowed.
  TempDir projects;
  MakeDir(home / "emulator/jar/core");
  WriteFile(home / "emulator/jar/core/jtarnex.jar", "");
  WriteFile(home / "emulator/emulator.yml", "{project}\r\n");
  TEmulator emulator;
  EmulatorPlan plan = emulator.Prepare(ProgramFolder(home.path()), projects / "p.ziv", "../../x");
  // Prepare refuses a bad name with the same message as the check and writes nothing.
  EXPECT_EQ(plan.error, CheckEmulatorName("../../x"));
  EXPECT_TRUE(plan.command.empty());
  EXPECT_TRUE(std::filesystem::is_empty(projects.path()));
  // A good name: the files are written and the command is ready.
  plan = emulator.Prepare(ProgramFolder(home.path()), projects / "p.ziv", "M");
  // With the runtime jar present, Prepare fills the template into the module's folder and prepares
  // the command.
  EXPECT_EQ(plan.error, "");
  EXPECT_FALSE(plan.runtimeMissing);
  EXPECT_EQ(plan.command, EmulatorCommand(ProgramFolder(home.path()), plan.files));
  EXPECT_EQ(ReadFile(projects / "emulator.M/p.yml"), "M\r\n");
  EXPECT_EQ(emulator.Name(), "M");
}

TEST(EmulatorFiles, WithoutTheRuntimeTheStandInIsOffered) {
  TempDir home;
  TempDir projects;
  TEmulator::Options o;
  o.programDir = mv::test::BuildHomeDir();
  TEmulator emulator(o);
  EmulatorPlan plan = emulator.Prepare(ProgramFolder(home.path()), projects / "p.ziv", "M");
  ASSERT_TRUE(plan.runtimeMissing);
  EXPECT_TRUE(plan.command.empty());
  EXPECT_FALSE(DirExists(projects / "emulator.M"));
  EXPECT_EQ(plan.question, MissingRuntimeQuestion() + StandInOffer(3033));
  EXPECT_EQ(plan.standInCommand,
            (std::vector<std::string>{mv::test::BuildProgram("morvantis-simrt"), projects / "p.ziv",
                                      "--jtbus-port", "3033", "--mvsvr-port", "0", "--console-port", "3034"}));
  // Nowhere to find it: only the question of the runtime.
  o.programDir = home.path();
  TEmulator without(o);
  plan = without.Prepare(ProgramFolder(home.path()), projects / "p.ziv", "M");
  EXPECT_EQ(plan.question, MissingRuntimeQuestion());
  EXPECT_TRUE(plan.standInCommand.empty());
}

using test::CliRun;

// Unlike the first file's helper, this one takes the home folder as a parameter.
CliRun Cli(const std::string& home, const std::string& args) { return test::RunCli(home, args); }

TEST(EmulatorFiles, EmulatorConfigWritesTheFilesAndPrintsTheCommand) {
  TempDir home;
  TempDir projects;
  MakeDir(home / "emulator");
  MakeDir(home / "cfg");
  WriteFile(home / "emulator/emulator.yml", "m={project} port={port.jtsvr}\r\n");
  WriteFile(home / "cfg/mv.ini", "[Tools]\r\nJavaRunner=/opt/jdk/bin/java -Xmx1g\r\n");
  TProject p;
  p.Settings.ModuleName = "M1";
  std::string file = projects / "line1.ziv";
  ASSERT_TRUE(SaveProject(p, file).ok);

  // JavaRunner from [Tools] replaces "java" and is split at blanks. In the script each part is
  // quoted separately. The run also creates emulator.ini.
  CliRun r = Cli(home.path(), "emulator-config " + file);
  ASSERT_EQ(r.code, 0) << r.out;
  std::string cfg = projects / "emulator.M1/";
  EXPECT_EQ(r.out, "/opt/jdk/bin/java -Xmx1g -jar " + home / "emulator/jar/core/jtarnex.jar" + " -plg " +
                       home / "emulator/jar/plugin" + " -cfg " + cfg + " -cmd \"ansi off|start\"\n");
  EXPECT_EQ(ReadFile(cfg + "line1.yml"), "m=M1 port=3033\r\n");
  EXPECT_EQ(ReadFile(cfg + "line1.sh"), "#!/bin/sh\nexec '/opt/jdk/bin/java' '-Xmx1g' '-jar' '" +
                                            home / "emulator/jar/core/jtarnex.jar" + "' '-plg' '" +
                                            home / "emulator/jar/plugin" + "' '-cfg' '" + cfg +
                                            "' '-cmd' 'ansi off|start'\n");
  EXPECT_TRUE(FileExists(home / "emulator/emulator.ini"));

  p.Settings.ModuleName = "../x";
  ASSERT_TRUE(SaveProject(p, file).ok);
  r = Cli(home.path(), "emulator-config " + file);
  // An unusable module name gives 1 with a message naming the module name; a missing project or a
  // missing argument gives 2.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(test::U8(u8"Имя модуля проекта")), std::string::npos) << r.out;
  EXPECT_EQ(Cli(home.path(), "emulator-config " + projects / "none.ziv").code, 2);
  EXPECT_EQ(Cli(home.path(), "emulator-config").code, 2);
}

}  // namespace
}  // namespace mv
