// Preparing the controller disk: compaction, the block type list and the two
// generated sources, and the order of the preparation around the batches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "LoaderHome.h"
#include "ModelUtil.h"
#include "load_i7188/BuildFiles.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"

namespace mv {
namespace {

using test::LoaderHome;

TEST(Compaction, LinesAsTheControllerReadsThem) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"AB  12 //comment", "AB 12"},
      {"AB  12  //comment", "AB 12 "},  // two separators before the comment keep one blank
      {"ab 12", "12"},                  // lower-case letters separate tokens
      {"", ""},
      {",,;", ""},
      {"inp={8005.2}", "8005 2"},
      {"%IPHOST=192.168.0.3:10111/255.255.255.0", "%IPHOST=192.168.0.3:10111/255.255.255.0"},
      {"|0012=03", "|0012=3"},
      {"@0000:0012.03 RW - - 00.PUMP_1", "@0000:0012.3"},
      {"@0001:0012.1A RO - -", "@0001:0012.1A"},
      {"$0002:0012.03=1.D", "$0002:12.03=1.D"},
      {"$0003:0000.00=0.5", "$0003:0.00=0.5"},
      {"~0012:0003 TRIG [PUMP1]Pump 1 start/*GROUPS*/4;7", "~0012:0003 TRIG "},
      {"~0012:0003 TRIG", "~0012:0003 TRIG"},
      {"//ZIV_EXTRA_DATA_BEGIN", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CompactLine(c.in), c.out) << c.in;
}

TEST(Compaction, RewritesTheCopyAndDropsItsCompanions) {
  LoaderHome h;
  const std::string ziv = h / "DiskPLC/device.ziv";
  h.Write("DiskPLC/device.ziv", "%CYCLE=1000\r\n~0001:0001 TRIG [T]T\r\ns={7000.0} //set\r\n.\r\n");
  for (const char* ext : {".ams", ".atg", ".flt"}) h.Write(std::string("DiskPLC/device") + ext, "x");
  h.Write("DiskPLC/device.mvp", "<xml/>");
  ASSERT_TRUE(CompactProjectCopy(ziv));
  EXPECT_EQ(h.Read("DiskPLC/device.ziv"), "%CYCLE=1000\r\n~0001:0001 TRIG \r\n7000 0 \r\n\r\n");
  for (const char* gone : {"device.ams", "device.atg", "device.flt", "device.tmp"})
    EXPECT_FALSE(h.Exists(std::string("DiskPLC/") + gone)) << gone;
  EXPECT_TRUE(h.Exists("DiskPLC/device.mvp"));

  // A companion that is missing ends the step: the copy is gone and its text
  // waits in the ".tmp" file.
  h.Write("DiskPLC/device.ziv", "AB 12\r\n");
  h.Write("DiskPLC/device.ams", "x");
  EXPECT_FALSE(CompactProjectCopy(ziv));
  EXPECT_FALSE(h.Exists("DiskPLC/device.ziv"));
  EXPECT_EQ(h.Read("DiskPLC/device.tmp"), "AB 12\r\n");
}

// A project holding blocks of the given types (the block table is all the
// list generation looks at).
void Blocks(TProject& p, std::initializer_list<const char*> types) {
  for (const char* t : types) ASSERT_NE(test::Add(p, t, t), nullptr) << t;
}

TEST(DeviceList, TemplatesEntriesAndTheGeneratedSources) {
  DevList list = ParseDevList(
      "; comment\r\n"
      "  _devdef1 =  #include \"%3\"  \r\n"
      "_DEVDEF2=REG(%1,%2)\r\n"
      "_ANYTHING else\r\n"
      "\r\n"
      "TRIG TDevTrig dev_Logic.h\r\n"
      "AND  TDevAnd   dev_logic.h\r\n"        // used, same source in other letter case: no second line
      "OR TDevOr dev_or.h\r\n"                 // unused
      "CNT TDevCnt dev_or.h\r\n"               // used: an unused entry before it does not suppress it
      "CNT TDevCnt2 dev_second.h\r\n"          // a type listed twice marks its first entry only
      "ODV TDevOdv a_source_longer_than_16.h\r\n"
      "LONGTYPENAMEXXXXYY TDevLong long.h\r\n"  // cut to 16, no longer matches
      "DLY\r\n");                               // no class: not registered
  EXPECT_EQ(list.tmpl1, "#include \"%3\"");
  EXPECT_EQ(list.tmpl2, "REG(%1,%2)");
  ASSERT_EQ(list.entries.size(), 8u);
  EXPECT_EQ(list.entries[6].type, "LONGTYPENAMEXXXX");
  EXPECT_EQ(list.entries[5].source, "a_source_longer_");

  TProject p;
  Blocks(p, {"AND", "TRIG", "CNT", "ODV", "DLY"});
  MarkUsedTypes(list, p);
  EXPECT_EQ(DevDef1Text(list),
            "#include \"dev_Logic.h\"\r\n"
            "#include \"dev_or.h\"\r\n"
            "#include \"a_source_longer_\"\r\n");
  EXPECT_EQ(DevDef2Text(list),
            "  REG(TRIG,TDevTrig)\r\n"
            "  REG(AND,TDevAnd)\r\n"
            "  REG(CNT,TDevCnt)\r\n"
            "  REG(ODV,TDevOdv)\r\n");

  DevList noTemplates = ParseDevList("TRIG TDevTrig trig.h\r\n");
  MarkUsedTypes(noTemplates, p);
  EXPECT_EQ(DevDef1Text(noTemplates), "");
  EXPECT_EQ(DevDef2Text(noTemplates), "");
}

class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    h.InstallBatches();
    h.MakeProject(p);
    p.Modified = true;
  }
  std::string GoLog(const char* platform) const { return h.Read(std::string("Progs/") + platform + "/go.log"); }
  LoaderHome h;
  TProject p;
  RecordingSink sink;
};

TEST_F(Preparation, SavesACopyBuildsAndKeepsTheProjectAsItWas) {
  const std::string name = p.FileName;
  ASSERT_TRUE(PrepareLoadFiles(h.folder(), p, I7188Platform::MiniOs7v2, sink));
  EXPECT_EQ(p.FileName, name);
  EXPECT_TRUE(p.Modified);
  EXPECT_EQ(sink.questions, "");

  // The load copy keeps the full text; the controller gets the compact one.
  const std::string full = h.Read("Projects/line1_load.ziv");
  EXPECT_NE(full.find("//ZIV_EXTRA_DATA_BEGIN"), std::string::npos);
  std::string compact;
  for (std::string_view line : SplitLines(full)) compact += CompactLine(line) + "\r\n";
  EXPECT_EQ(h.Read("DiskPLC/device.ziv"), compact);
  EXPECT_EQ(h.Read("Projects/line1_load.mvp"), h.Read("DiskPLC/device.mvp"));
  for (const char* gone : {"device.sch", "device.flt", "device.ams", "device.atg", "MvArchive.ttg"})
    EXPECT_FALSE(h.Exists(std::string("DiskPLC/") + gone)) << gone;

  EXPECT_EQ(h.Read("Progs/icpcon7k/_devdef1.cpp"),
            "#include \"dev_cnt.h\"\r\n#include \"dev_trig.h\"\r\n#include \"dev_tmr.h\"\r\n");
  EXPECT_EQ(h.Read("Progs/icpcon7k/_devdef2.cpp"),
            "  REGISTER(CNT, TDevCnt);\r\n  REGISTER(TRIG, TDevTrig);\r\n  REGISTER(ODV, TDevOdv);\r\n");
  // go.bat runs in its platform folder, once; no disk image for MiniOS7.
  EXPECT_EQ(GoLog("i7188xa2"), h / "Progs/i7188xa2" + " \n");
  EXPECT_FALSE(h.Exists("Utils/Loader7188/romdisk.log"));
  EXPECT_EQ(h.Read("DiskPLC/ziv.exe"), LoaderHome::ZivBinary());
}

TEST_F(Preparation, RomDosAlsoMakesTheImageAndDropsTheXmlCopy) {
  ASSERT_TRUE(PrepareLoadFiles(h.folder(), p, I7188Platform::RomDos, sink));
  EXPECT_EQ(GoLog("i7188"), h / "Progs/i7188" + " \n");
  EXPECT_EQ(h.Read("Utils/Loader7188/romdisk.log"), h.path() + " \n");
  EXPECT_TRUE(h.Exists("ROM-DISK.IMG"));
  EXPECT_FALSE(h.Exists("DiskPLC/device.mvp"));
  EXPECT_FALSE(h.Exists("Projects/line1_load.mvp"));
}

TEST_F(Preparation, TheResultIsWhetherTheRuntimeExists) {
  // The batch's exit code is not looked at.
  h.InstallBatches(3, true);
  EXPECT_TRUE(PrepareLoadFiles(h.folder(), p, I7188Platform::Ethernet, sink));
  std::filesystem::remove(h / "DiskPLC/ziv.exe");
  h.InstallBatches(0, false);
  EXPECT_FALSE(PrepareLoadFiles(h.folder(), p, I7188Platform::Ethernet, sink));
}

TEST_F(Preparation, AMissingListOrAnUnwritableSourceStopsBeforeTheBatch) {
  std::filesystem::remove(h / "Progs/devices/_devlist.dat");
  EXPECT_FALSE(PrepareLoadFiles(h.folder(), p, I7188Platform::MiniOs7v1, sink));
  EXPECT_EQ(sink.questions, "Не могу открыть файл: " + (h / "Progs/devices/_devlist.dat") + "\n");
  EXPECT_FALSE(h.Exists("Progs/i7188xa/go.log"));

  // An earlier runtime still counts: the preparation goes on without the build.
  h.Write("DiskPLC/ziv.exe", "old");
  EXPECT_TRUE(PrepareLoadFiles(h.folder(), p, I7188Platform::MiniOs7v1, sink));

  h.Write("Progs/devices/_devlist.dat", "_DEVDEF1=%3\r\nCNT TDevCnt cnt.h\r\n");
  std::filesystem::remove_all(h / "Progs/icpcon7k");
  h.Write("Progs/icpcon7k", "a file where the folder should be");
  RecordingSink s2;
  PrepareLoadFiles(h.folder(), p, I7188Platform::MiniOs7v1, s2);
  EXPECT_EQ(s2.questions, "Не могу создать файл: " + (h / "Progs/icpcon7k/_devdef1.cpp") + "\n");
  EXPECT_FALSE(h.Exists("Progs/i7188xa/go.log"));
}

// The installed files of the build, per platform: each missing one is named
// with its place, and only the platforms that need it miss it.
TEST(BuildInputs, EachPlatformNamesWhatItLacks) {
  using P = I7188Platform;
  const struct {
    const char* removed;
    const char* named;  // below the program folder
    std::vector<P> needing;
  } cases[] = {
      {"Progs/devices/_devlist.dat", "Progs/devices/_devlist.dat", {P::RomDos, P::MiniOs7v1, P::MiniOs7v2, P::Ethernet}},
      // Only the generated sources left: the runtime's own are missing.
      {"Progs/icpcon7k/runtime.cpp", "Progs/icpcon7k", {P::RomDos, P::MiniOs7v1, P::MiniOs7v2, P::Ethernet}},
      {"Progs/i7188xa/go.bat", "Progs/i7188xa/go.bat", {P::MiniOs7v1}},
      {"Utils/Loader7188/romdisk.bat", "Utils/Loader7188/romdisk.bat", {P::RomDos}},
      {"DiskPLC/ldr.exe", "DiskPLC/ldr.exe", {P::Ethernet}},
  };
  for (const auto& c : cases) {
    LoaderHome h;
    h.InstallBatches();
    h.Write("Progs/icpcon7k/_devdef1.cpp", "");
    std::filesystem::remove(h / c.removed);
    for (P pl : {P::RomDos, P::MiniOs7v1, P::MiniOs7v2, P::Ethernet}) {
      const std::string m = MissingBuildInputs(h.folder(), pl);
      const bool needs = std::find(c.needing.begin(), c.needing.end(), pl) != c.needing.end();
      EXPECT_EQ(m.find(h / c.named + " - ") != std::string::npos, needs) << c.removed << " " << PlatformFolder(pl) << m;
      EXPECT_EQ(m.empty(), !needs) << c.removed << " " << PlatformFolder(pl);
    }
  }

  // A batch that is no executable runs only through the runner of [Tools].
  LoaderHome h;
  h.InstallBatches();
  ::chmod((h / "Progs/i7188ex/go.bat").c_str(), 0644);
  EXPECT_NE(MissingBuildInputs(h.folder(), P::Ethernet).find(h / "Progs/i7188ex/go.bat" + " - пакет сборки среды исполнения "
                                                             "для платформы i7188ex: не запускается"),
            std::string::npos);
  ProgramFolder withRunner = h.folder();
  withRunner.SetSetting("Tools", "BatchRunner", "/bin/sh");
  EXPECT_EQ(MissingBuildInputs(withRunner, P::Ethernet), "");
}

TEST_F(Preparation, AFailedSaveBuildsNothing) {
  // Building on the previous copy would load the previous program.
  std::filesystem::remove_all(h / "DiskPLC");
  h.Write("DiskPLC", "a file where the folder should be");
  EXPECT_FALSE(PrepareLoadFiles(h.folder(), p, I7188Platform::MiniOs7v1, sink));
  EXPECT_NE(sink.questions.find("Ошибка записи в файл данных:"), std::string::npos);
  EXPECT_FALSE(h.Exists("Progs/i7188xa/go.log"));
  EXPECT_TRUE(p.Modified);
  EXPECT_EQ(p.FileName, h / "Projects/line1.ziv");
}

}  // namespace
}  // namespace mv
