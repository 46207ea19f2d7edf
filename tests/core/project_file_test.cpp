// The project file and its companions: format, round trips, damaged input, saving.
#include <gtest/gtest.h>

#include <random>

#include "ModelUtil.h"
#include "RichProject.h"
#include "TestUtil.h"
#include "model/Groups.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "schema/PinFilter.h"
#include "text/XmlOut.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Dump;
using test::ReadFile;
using test::TempDir;
using test::WithoutProgId;
using test::WriteFile;

TEST(ProjectFile, RichProjectSurvivesOpenSaveOpen) {
  TempDir dir;
  TProject p;
  test::BuildRichProject(p);
  ASSERT_TRUE(SaveProject(p, dir / "a.ziv").ok);
  EXPECT_FALSE(p.Modified);

  TProject q;
  FileResult r = OpenProject(q, dir / "a.ziv");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Dump(q), Dump(p));

  ASSERT_TRUE(SaveProject(q, dir / "b.ziv").ok);
  for (const char* ext : {".mvp", ".atg", ".ams", ".flt"})
    EXPECT_EQ(ReadFile(dir / (std::string("b") + ext)), ReadFile(dir / (std::string("a") + ext))) << ext;
  EXPECT_EQ(WithoutProgId(ReadFile(dir / "b.ziv")), WithoutProgId(ReadFile(dir / "a.ziv")));
  TProject q2;
  ASSERT_TRUE(OpenProject(q2, dir / "b.ziv").ok);
  EXPECT_EQ(Dump(q2), Dump(p));
}

TEST(ProjectFile, EveryByteOfTheTextsComesBack) {
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  TempDir dir;
  TProject p;
  TBaseDevice* d = test::Add(p, "TRIG", "x");
  TBaseDevice* v = test::Add(p, "BYTE", "v");
  d->Name = bytes;
  d->Descr = bytes;
  d->GroupStr = bytes;
  d->CmdList = bytes + "\r\n" + bytes + "\r\n";
  // Component names hold 128 characters: the bytes go into two of them.
  v->Comps.resize(2);
  for (size_t i = 0; i < 2; ++i) {
    v->Comps[i].IsVar = 1;
    v->Comps[i].Num = static_cast<uint8_t>(i);
    v->Comps[i].Initiated = 1;
    v->Comps[i].Name = bytes.substr(i * 128, 128);
  }
  v->Comps[0].Value = bytes;
  AddGroup(p, 0, bytes.substr(0, 64), bytes, bytes);
  ASSERT_TRUE(SaveProject(p, dir / "t.ziv").ok);
  TProject q;
  FileResult r = OpenProject(q, dir / "t.ziv");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(q.Dev(0)->Name, bytes);
  EXPECT_EQ(q.Dev(0)->Descr, bytes);
  EXPECT_EQ(q.Dev(0)->GroupStr, bytes);
  EXPECT_EQ(q.Dev(0)->CmdList, d->CmdList);
  EXPECT_EQ(q.Dev(1)->Comps[0].Value, bytes);
  EXPECT_EQ(q.Dev(1)->Comps[0].Name + q.Dev(1)->Comps[1].Name, bytes);
  ASSERT_EQ(q.Groups.items.size(), 1u);
  EXPECT_EQ(q.Groups.items[0].Masks, bytes);
  EXPECT_EQ(q.Groups.items[0].Marks, bytes);
}

// The XML files hold only characters XML 1.0 allows, so every XML tool opens
// them: the control bytes other than TAB, LF and CR, and 0x98 (no character
// in Windows-1251), are written as "?"; the readers of our own XML files take
// them the same way. The project file itself keeps every byte (above).
TEST(ProjectFile, XmlFilesHoldOnlyWhatXmlAllows) {
  std::string bytes, shown;
  for (int b = 1; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    bytes += static_cast<char>(b);
    shown += (b < 0x20 && b != '\t') || b == 0x98 ? '?' : static_cast<char>(b);
  }
  auto sound = [](const std::string& xml) {
    for (char c : xml) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x98) return false;
    }
    return true;
  };
  TempDir dir;
  TProject p;
  test::Add(p, "TRIG", "x")->Name = bytes;
  const int32_t g = AddGroup(p, 0, "g", "", "");
  TslSchema& sc = p.Schemas.Add();
  sc.GroupId = g;
  sc.Alias = bytes;
  sc.Comments.push_back({});
  sc.Comments[0].Caption = bytes;
  ASSERT_TRUE(SaveProject(p, dir / "t.ziv").ok);
  TslGlobalPinFilter filter;
  filter.Edit("TRIG").PinIncl = bytes;
  filter.Edit("OR").PinExcl = "\r\n \r\n";  // blanks alone are kept too

  struct {
    const char* file;
    std::string text;
  } files[] = {{"the XML copy", ReadFile(dir / "t.mvp")},
               {"the schema file", ReadFile(dir / "t.sch")},
               {"the pin filter file", filter.Write()}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    EXPECT_TRUE(sound(f.text));
  }
  std::string escaped;
  XmlOut::Escape(escaped, shown);
  EXPECT_NE(files[0].text.find(" Name=\"" + escaped + "\""), std::string::npos);
  TProject q;
  ASSERT_TRUE(OpenProject(q, dir / "t.ziv").ok);
  EXPECT_EQ(q.Dev(0)->Name, bytes);
  ASSERT_EQ(q.Schemas.Count(), 1u);
  EXPECT_EQ(q.Schemas.Items[0].Alias, shown);
  EXPECT_EQ(q.Schemas.Items[0].Comments.at(0).Caption, shown);
  TslGlobalPinFilter back;
  ASSERT_TRUE(back.Read(files[2].text));
  EXPECT_EQ(back.Find("TRIG")->PinIncl, shown);
  EXPECT_EQ(back.Find("OR")->PinExcl, "\r\n \r\n");
  // A character reference of a byte XML does not allow reads as the writer writes it.
  ASSERT_TRUE(back.Read("<root><gpf>AND<pinincl>a&#1;b&#13;c</pinincl></gpf></root>"));
  EXPECT_EQ(back.Find("AND")->PinIncl, "a?b\r\nc");
}

TEST(ProjectFile, HeaderTablesAndExtraData) {
  TProject p;
  p.Settings.ProjectName = "P";
  p.Settings.ModuleName = "M";
  p.Settings.ComBaud[2] = " ";
  NewBlock(p, "BIT", 5);
  auto* b = const_cast<TBaseDevice*>(p.Edit(5));
  for (int i = 0; i < 4; ++i) b->Comps.emplace_back();
  for (size_t i = 0; i < 4; ++i) {
    b->Comps[i].Name = "Var " + Hex2(static_cast<unsigned>(i));
    b->Comps[i].IsVar = 1;
    b->Comps[i].Num = static_cast<uint8_t>(i);
    b->Comps[i].Initiated = 1;
  }
  // Save kinds bit, bit, byte, bit; update kinds irregular, main, request, main.
  uint8_t save[] = {1, 1, 2, 1}, ext[] = {2, 0, 1, 0};
  for (size_t i = 0; i < 4; ++i) b->EnableTag(i, i == 1 ? 2 : 0, save[i], ext[i]);
  b->Comps[3].TagAccess = 1;  // write only: not in the access table
  b->Comps[3].Type = kLong;
  b->Comps[3].Value = "100000";
  std::string text = WriteZivText(p);
  auto lines = SplitLines(text);
  EXPECT_EQ(lines[0], "//PROJNAME=P");
  EXPECT_EQ(lines[1], "//MODULENAME=M");
  EXPECT_NE(text.find("%COM3BAUD=9600\r\n"), std::string::npos);
  EXPECT_NE(text.find("%DEVICES=0006\r\n"), std::string::npos);
  EXPECT_NE(text.find("%EXTERNAL=0003\r\n%EXTMAIN=0001\r\n%EXTREQ=0001\r\n%EXTIRR=0001\r\n%SAVETBL=0004\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("@0000:0005.01 RO - - 00.BIT_T0005_Var_01\r\n"
                      "@0001:0005.02 RW - - 00.BIT_T0005_Var_02\r\n"
                      "@0002:0005.00 RW - - 00.BIT_T0005_Var_00\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("$0000:0005.00=0.0\r\n$0001:0005.01=0.1\r\n$0002:0005.02=1.B\r\n$0003:0005.03=0.2\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("//VAR\taddr=5\tnum=3\ttype=LONG\tvalue=100000\tname=BIT..Var 03\r\n"), std::string::npos);

  TProject q;
  ASSERT_TRUE(ReadZivText(q, text, "x.ziv").ok);
  ASSERT_EQ(q.DeviceCount(), 6u);
  EXPECT_EQ(q.BlockCount(), 1u);
  const auto& c = q.Dev(5)->Comps;
  EXPECT_EQ(c[0].TagExtType, 2);
  EXPECT_EQ(c[1].TagExtType, 0);
  EXPECT_EQ(c[1].TagAccess, 2);
  EXPECT_EQ(c[2].TagExtType, 1);
  EXPECT_FALSE(c[3].IsTag);  // the write-only tag was not written
  EXPECT_EQ(c[3].Type, kLong);
  EXPECT_EQ(c[3].Value, "100000");
  EXPECT_EQ(c[2].TagSaveable, 2);
}

TEST(ProjectFile, SettingsAsTheReaderTakesThem) {
  std::string text =
      "//PROJNAME=Name\r\n//MODULENAME=Mod\r\n//PLATFORM_PLC_ID=2\r\n%CYCLE=250\r\n"
      "%IPHOST=192.168.000.003:0/0.0.0.0\r\n%COM1GENERAL=00\r\n%COM1BAUD=134.5\r\n%COM2PARITY=2\r\n"
      "%COM2STOP=2\r\n%COMTHREAD=2,100,200\r\n%COMTHREAD=4,1,1\r\n%VXNETADDR=12\r\n%DEVICES=0000\r\n"
      "//ZIV_EXTRA_DATA_BEGIN\r\n//ZIV_EXTRA_DATA_END\r\n";
  TProject p;
  FileResult r = ReadZivText(p, text, "x");
  ASSERT_TRUE(r.ok) << r.message;
  const auto& S = p.Settings;
  EXPECT_EQ(S.PlatformId, 2);
  EXPECT_EQ(S.Cycle, "250");
  EXPECT_EQ(S.IpAddr, "192.168.0.3");
  EXPECT_EQ(S.IpPort, 10100);
  EXPECT_EQ(S.IpMask, "255.255.255.0");
  EXPECT_FALSE(S.Com1General);
  EXPECT_EQ(S.ComBaud[0], "134");
  EXPECT_EQ(S.ComParity[1], 2);
  EXPECT_EQ(S.ComStop[1], 2);
  EXPECT_EQ(S.ThreadCycle[1], "100");
  EXPECT_EQ(S.ThreadTimeout[1], "200");
  EXPECT_EQ(S.VxNetAddr, 12);
  EXPECT_EQ(NormalizeIp(""), "0.0.0.0");
  EXPECT_EQ(NormalizeIp("010.001.002.003 "), "10.1.2.3");

  // Lines of a block's body are the block's, whatever they begin with: an
  // imported variable named like a setting sets nothing, and a save (which
  // writes "//" into the name) reads back (found by fuzzing).
  const std::string withBody = ReplaceAll(text, "%DEVICES=0000\r\n",
                                          "%DEVICES=0001\r\n~0000:0000 MNET [m]m\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
                                          "#2\r\n%CYCLE=900\r\n%VXNETADDR=x\r\n.\r\n");
  TProject q;
  r = ReadZivText(q, withBody, "x");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(q.Settings.Cycle, "250");
  EXPECT_EQ(q.Settings.VxNetAddr, 12);
  ASSERT_NE(q.Dev(0), nullptr);
  ASSERT_EQ(q.Dev(0)->CompCount(), 13u);
  EXPECT_EQ(q.Dev(0)->Comps[11].Name, "%CYCLE=900");
  EXPECT_EQ(q.Dev(0)->Comps[12].Name, "%VXNETADDR=x");
  TProject back;
  r = ReadZivText(back, WriteZivText(q), "x");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(back.Dev(0)->Comps[12].Name, "%VXNETADDR=x");
  EXPECT_EQ(back.Settings.VxNetAddr, 12);
  // The command list ends the block's text even where its count says more:
  // it is no imported variable, and it reads back as the command list.
  TProject cmd;
  r = ReadZivText(cmd, ReplaceAll(withBody, "%VXNETADDR=x\r\n", "//CMDLIST:x\r\n"), "x");
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(cmd.Dev(0)->CompCount(), 13u);
  EXPECT_EQ(cmd.Dev(0)->Comps[12].Name, "");
  EXPECT_EQ(cmd.Dev(0)->CmdList, "x\r\n");
  TProject cmdBack;
  r = ReadZivText(cmdBack, WriteZivText(cmd), "x");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(test::Dump(cmdBack), test::Dump(cmd));
}

// Damaged files: the error text, what was read stays, and nothing crashes.
TEST(ProjectFile, DamagedFilesReportAndKeepWhatWasRead) {
  TProject p;
  test::BuildRichProject(p);
  std::string good = WriteZivText(p);
  const std::string err = "Ошибка открытия файла данных:\r\nf.ziv";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"truncated in a block", good.substr(0, good.find("\r\n.\r\n", 3000))},
      {"truncated at a line end", good.substr(0, good.find("\r\n", good.find("//Таблица")) + 2)},
      {"binary", good.substr(0, 2000) + std::string("\0\x01\x02", 3) + good.substr(2000)},
      {"not a project", "MZ\x90\x00garbage"},
      {"garbled count", ReplaceAll(good, "%DEVICES=0072", "%DEVICES=0012")},
      {"garbled platform", ReplaceAll(good, "//PLATFORM_PLC_ID=0", "//PLATFORM_PLC_ID=x")},
      // An MNET body without its end, counting more names than it has: the
      // next block's header is no name of it (found by fuzzing).
      {"a body without its end",
       "//PROJNAME=p\r\n%DEVICES=0002\r\n~0000:0000 MNET [m]m\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n#9\r\n"
       "01:0020.03// pump\r\n~0001:0001 TRIG [t]t\r\ns={7000.0}\r\nr={7000.0}\r\n.\r\n"},
  };
  for (const auto& c : cases) {
    TProject q;
    FileResult r = ReadZivText(q, c.text, "f.ziv");
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message, err) << c.what;
    // Whatever was read saves to a project that reads back whole.
    TProject back;
    EXPECT_TRUE(ReadZivText(back, WriteZivText(q), "f.ziv").ok) << c.what;
  }
  TProject mnet;
  ReadZivText(mnet, cases[6].text, "f.ziv");
  ASSERT_NE(mnet.Dev(0), nullptr);
  ASSERT_EQ(mnet.Dev(0)->CompCount(), 13u);  // a damaged count gives one empty name more, as before
  EXPECT_EQ(mnet.Dev(0)->Comps[11].Name, "01:0020.03 pump");
  EXPECT_EQ(mnet.Dev(0)->Comps[12].Name, "");
  ASSERT_NE(mnet.Dev(1), nullptr);
  EXPECT_EQ(mnet.Dev(1)->DevType, "TRIG");
  TProject q;
  ReadZivText(q, cases[0].text, "f.ziv");
  EXPECT_GT(q.BlockCount(), 10u);  // the blocks before the cut are there

  // Cuts at every few hundred bytes and random byte changes never crash.
  for (size_t cut = 0; cut < good.size(); cut += 397) {
    TProject t;
    ReadZivText(t, good.substr(0, cut), "f.ziv");
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    std::string bad = good;
    for (int k = 0; k < 20; ++k) bad[rng() % bad.size()] = static_cast<char>(rng() % 256);
    TProject t;
    ReadZivText(t, bad, "f.ziv");
    std::string again = WriteZivText(t);  // whatever was read can be written
    EXPECT_FALSE(again.empty());
  }
}

// "%DEVICES" sizes the table afresh wherever it stands: blocks read before it
// are gone, and a command list line after it belongs to no block.
TEST(ProjectFile, BlockTableSizedAfterABlock) {
  const std::string text =
      "//PROJNAME=x\r\n%DEVICES=0002\r\n~0001:0001 TRIG [T1]t\r\ns={7000.0}\r\nr={7000.0}\r\n.\r\n"
      "%DEVICES=0003\r\n//CMDLIST:cmd\r\n//ZIV_EXTRA_DATA_BEGIN\r\n//ZIV_EXTRA_DATA_END\r\n";
  TProject p;
  FileResult r = ReadZivText(p, text, "f.ziv");
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(p.DeviceCount(), 3u);
  EXPECT_EQ(p.BlockCount(), 0u);
  ASSERT_TRUE(ReadZivText(p, ReplaceAll(text, "%DEVICES=0003\r\n", ""), "f.ziv").ok);
  ASSERT_NE(p.Dev(1), nullptr);
  EXPECT_EQ(p.Dev(1)->CmdList, "cmd\r\n");
}

TEST(ProjectFile, CompanionFilesReportDamage) {
  TempDir dir;
  TProject p;
  test::BuildRichProject(p);
  ASSERT_TRUE(SaveProject(p, dir / "c.ziv").ok);
  struct Case {
    const char* ext;
    size_t cut;
    const char* message;
  } cases[] = {
      {".flt", 5, "Ошибка чтения файла:\r\n"},
      {".atg", 40, "Ошибка открытия файла данных:\r\n"},
      {".ams", 60, "Ошибка открытия файла данных:\r\n"},
  };
  for (const auto& c : cases) {
    std::string path = dir / (std::string("c") + c.ext);
    std::string orig = ReadFile(path);
    WriteFile(path, orig.substr(0, orig.size() - c.cut));
    TProject q;
    FileResult r = OpenProject(q, dir / "c.ziv");
    EXPECT_FALSE(r.ok) << c.ext;
    EXPECT_EQ(r.message, c.message + path) << c.ext;
    EXPECT_EQ(q.BlockCount(), p.BlockCount()) << c.ext;  // the blocks are all there
    WriteFile(path, orig);
  }
  // A schema file that is not XML is reported and kept byte for byte on save.
  WriteFile(dir / "c.sch", "<root><SCHEMAS><s groupid=\"1\"><alias>x</al");
  TProject q;
  FileResult r = OpenProject(q, dir / "c.ziv");
  EXPECT_EQ(r.message, "Ошибка чтения файла:\r\n" + (dir / "c.sch"));
  ASSERT_TRUE(SaveProject(q, dir / "d.ziv").ok);
  EXPECT_EQ(ReadFile(dir / "d.sch"), "<root><SCHEMAS><s groupid=\"1\"><alias>x</al");
}

TEST(ProjectFile, FailedSaveLeavesThePreviousFilesAndModified) {
  TempDir dir;
  TProject p;
  test::Add(p, "TRIG", "first");
  ASSERT_TRUE(SaveProject(p, dir / "s.ziv").ok);
  std::string before = ReadFile(dir / "s.ziv");
  test::Add(p, "TRIG", "second");
  p.Modified = true;
  // The XML copy cannot be replaced (a folder stands in its place): the save stops there.
  std::remove((dir / "s.mvp").c_str());
  ASSERT_TRUE(MakeDirs(dir / "s.mvp"));
  FileResult r = SaveProject(p, dir / "s.ziv");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Ошибка записи в файл данных:\r\n" + (dir / "s.mvp"));
  EXPECT_TRUE(p.Modified);
  EXPECT_EQ(ReadFile(dir / "s.ziv"), before);
}

// Saving stores the tag name back trimmed, so the XML copy and the project
// file name the same tag; writing a block's text elsewhere changes nothing.
TEST(ProjectFile, SaveStoresTheTagNameBackTrimmed) {
  TempDir dir;
  TProject p;
  test::Add(p, "TRIG", "Pump 1");
  p.Edit(0)->TagName = "  Pump ";
  std::string text;
  p.Dev(0)->WriteText(text);
  EXPECT_EQ(p.Dev(0)->TagName, "  Pump ");
  EXPECT_NE(text.find("[Pump]Pump 1"), std::string::npos) << text;
  ASSERT_TRUE(SaveProject(p, dir / "t.ziv").ok);
  EXPECT_EQ(p.Dev(0)->TagName, "Pump");
  EXPECT_NE(ReadFile(dir / "t.mvp").find("TagName=\"Pump\""), std::string::npos);
  EXPECT_NE(ReadFile(dir / "t.ziv").find("[Pump]Pump 1"), std::string::npos);
}

TEST(ProjectFile, XmlCopyShowsTheComponentTable) {
  TProject p;
  auto* d = test::Add(p, "TRIG", "Pump 1");
  d->Comps[0].RefAddr = kRefConst;
  d->Comps[0].RefNum = 1;
  d->EnableTag(2, 2, 0, 1);
  auto* m = test::Add(p, "MDTA", "Sensor");
  m->Comps[14].Name = "*10 /4";
  std::string xml = WriteMvpText(p);
  EXPECT_EQ(xml.find("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"), 0u);
  EXPECT_NE(xml.find("<dev DevType=\"TRIG\" TagName=\"Pump\" Name=\"Pump 1\" Addr=\"0000\" Order=\"0000\" CompCount=\"3\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<comp Name=\"Set\" IsInp=\"1\" RefAddr=\"FFFF\" RefNum=\"01\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<comp Name=\"Output\" IsVar=\"1\" Num=\"0000\" Access=\"2\" IniVal=\"0\" Type=\"INT\" Value=\"0\" "
                     "IsTag=\"1\" TagAccess=\"2\" TagExtType=\"1\" OpcTagName=\"TRIG_Pump_Output\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<comp Name=\"DebugValue\" IsVar=\"1\" Num=\"000C\""), std::string::npos);
}

}  // namespace
}  // namespace mv
