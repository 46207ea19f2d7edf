// The projects folder with its cache, the recent list, and the program folder.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "project/Workspace.h"
#include "platform/Fs.h"
#include "platform/Ini.h"

namespace mv {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(Workspace, ProjectListUsesAndRefreshesItsCache) {
  TempDir dir;
  WriteFile(dir / "a.ziv", "//PROJNAME=Проект А\r\n//MODULENAME=modA\r\n");
  WriteFile(dir / "a.flt", "");
  WriteFile(dir / "b.ziv", "//PROJNAME=B\r\n//MODULENAME=modB\r\n");  // no .flt: not listed
  auto list = ListProjects(dir.path());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].file, "a");
  EXPECT_EQ(list[0].projectName, "Проект А");
  EXPECT_EQ(list[0].moduleName, "modA");
  IniFile cache;
  ASSERT_TRUE(cache.Load(dir / "_projects.ini"));
  EXPECT_EQ(cache.ReadString("a", "module_name"), "modA");
  // With an unchanged time stamp the cache is believed.
  cache.WriteString("a", "prj_name", "from cache");
  cache.Save(dir / "_projects.ini");
  EXPECT_EQ(ListProjects(dir.path())[0].projectName, "from cache");
}

TEST(Workspace, RecentListRules) {
  TempDir dir;
  std::vector<std::string> f;
  for (int i = 0; i < 7; ++i) {
    f.push_back(dir / ("p" + std::to_string(i) + ".ziv"));
    WriteFile(f.back(), "x");
  }
  RecentList r;
  for (int i = 0; i < 6; ++i) r.Opened(f[i]);
  EXPECT_EQ(r.files, (std::vector<std::string>{f[5], f[4], f[3], f[2], f[1]}));
  r.Opened(f[3]);
  EXPECT_EQ(r.files.front(), f[3]);
  EXPECT_EQ(r.files.size(), 5u);
  std::remove(f[5].c_str());
  r.Opened(f[6]);
  // Cut to five first, then the missing file is dropped.
  EXPECT_EQ(r.files, (std::vector<std::string>{f[6], f[3], f[4], f[2]}));
  IniFile ini;
  r.Save(ini);
  EXPECT_EQ(ini.ReadString("Reopen", "File4"), "");
  ini.WriteString("Reopen", "File5", f[0]);  // read at start-up, up to five kept
  RecentList back;
  back.Load(ini);
  EXPECT_EQ(back.files, (std::vector<std::string>{f[6], f[3], f[4], f[2], f[0]}));
}

TEST(Workspace, FoldersAndNames) {
  TempDir dir;
  MakeDirs(dir / "Projects");
  WriteFile(dir / "Projects/Demo.ziv", "x");
  EXPECT_EQ(ProjectsFolder(ProgramFolder(dir.path()), ""), dir / "Projects");
  EXPECT_EQ(ProjectsFolder(ProgramFolder(dir.path()), " /data/p "), "/data/p");
  EXPECT_EQ(ProjectsFolder(ProgramFolder(dir.path()), "./x"), dir / "./x");
  EXPECT_EQ(ResolveProjectName(dir / "Projects", "DEMO"), dir / "Projects/Demo.ziv");
  EXPECT_EQ(ResolveProjectName(dir / "Projects", "demo.ZIV"), dir / "Projects/Demo.ziv");
  EXPECT_EQ(ResolveProjectName(dir / "Projects", "none"), "");
  EXPECT_EQ(FindNoCase(dir.path(), "projects/DEMO.ziv"), dir / "Projects/Demo.ziv");
}

TEST(Workspace, ProgramFolderSeedsCfgAndSharesOneConfig) {
  TempDir dir, defaults;
  MakeDirs(defaults / "cfg");
  WriteFile(defaults / "cfg/mv.ini", "[SerialPorts]\r\nCOM3=/dev/ttyUSB0\r\n");
  WriteFile(defaults / "cfg/SpecHlp.dat", "help");
  ProgramFolder home = ProgramFolder::Resolve(dir.path(), defaults.path());
  EXPECT_EQ(home.Path(), dir.path());
  EXPECT_TRUE(FileExists(dir / "cfg/SpecHlp.dat"));  // a fresh folder gets the default cfg/ files
  ProgramFolder copy = home;
  copy.SetSetting("Main", "LastFile", "a.ziv");
  EXPECT_EQ(home.Setting("Main", "LastFile"), "a.ziv");  // copies share one parsed file
  EXPECT_EQ(home.Setting("SerialPorts", "COM3"), "/dev/ttyUSB0");
  ASSERT_TRUE(home.SaveConfig());
  IniFile back;
  ASSERT_TRUE(back.Load(dir / "cfg/mv.ini"));
  EXPECT_EQ(back.ReadString("Main", "LastFile"), "a.ziv");
  // A folder that has its own cfg/ keeps it.
  WriteFile(dir / "cfg/SpecHlp.dat", "own");
  ProgramFolder::Resolve(dir.path(), defaults.path());
  std::string text;
  ReadWholeFile(dir / "cfg/SpecHlp.dat", text);
  EXPECT_EQ(text, "own");
}

}  // namespace
}  // namespace mv
