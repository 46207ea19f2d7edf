// morvantis-cli edit, seq and refa: the editors' rules from the command line,
// exit codes, and that a project is saved once or not at all.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "CliRun.h"

#include <cstdio>
#include <memory>
#include <sys/wait.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "blocks/DevRefa.h"
#include "blocks/DevSeq.h"
#include "blocks/RefaEditor.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::TempDir;
using test::U8;

using test::CliRun;


CliRun Cli(const std::vector<std::string>& args) { return test::RunCli(mv::test::BuildHomeDir(), args); }

std::unique_ptr<TProject> Load(const std::string& file) {
  auto p = std::make_unique<TProject>();
  EXPECT_TRUE(OpenProject(*p, file).ok);
  return p;
}

std::string Names(const TBaseDevice& d, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < d.Comps.size(); ++i) s += (s.empty() ? "" : ",") + d.Comps[i].Name;
  return s;
}

TEST(CliEdit, ItemsExitCodesAndOneSave) {
  TempDir dir;
  std::string f = dir / "p.ziv";
  {
    TProject p;
    test::Add(p, "AND", "a");    // 0000
    test::Add(p, "ALM", "al");   // 0001
    TBaseDevice* b = test::Add(p, "BYTE", "b");  // 0002
    for (int k = 0; k < 255; ++k) b->Comps.push_back(b->Comps.empty() ? TDevComp() : b->Comps.back());
    for (size_t k = 0; k < b->Comps.size(); ++k) {
      b->Comps[k].Name = "Var " + Hex2(static_cast<unsigned>(k));
      b->Comps[k].IsVar = 1;
      b->Comps[k].Initiated = 1;
      b->Comps[k].Num = static_cast<uint8_t>(k);
    }
    test::Add(p, "MCHA", "m");   // 0003
    ASSERT_TRUE(SaveProject(p, f).ok);
  }
  std::string saved = test::ReadFile(f);
  struct Case {
    std::vector<std::string> args;
    int code;
  } unchanged[] = {
      {{"0000", "add-var"}, 2},                           // an item the type does not have
      {{"0002", "add-var", "+", "add-var"}, 1},           // the second add is at the limit: nothing saved
      {{"0001", "del-input", "0"}, 0},                    // a fixed input: nothing to do
      {{"0002", "move-var", "0", "up"}, 0},               // a move at the end
      {{"0002", "del-var", "300"}, 2},                    // no such row
      {{"0002", "rename", "0"}, 2},                       // its text is missing
      {{"0002", "move-var", "0", "left"}, 2},
      {{"0002", "nosuch"}, 2},
      {{"0002", "add-var", "+"}, 2},
      {{"zz", "add-input"}, 2},
      {{"0009", "add-input"}, 1},                         // no block there
  };
  for (const auto& c : unchanged) {
    std::vector<std::string> args{"edit", f};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun r = Cli(args);
    EXPECT_EQ(r.code, c.code) << c.args[1] << " " << r.out;
    if (c.code == 1) {
      EXPECT_FALSE(r.out.empty());
    }
    EXPECT_EQ(test::ReadFile(f), saved) << c.args[1];
  }
  // Several items in one call, applied in order to the open project.
  EXPECT_EQ(Cli({"edit", f, "0000", "add-input", "+", "add-input", "+", "del-input", "0"}).code, 0);
  EXPECT_EQ(Cli({"edit", f, "0003", "set-group", "c", "+", "add-input", "+", "add-trigres", "+", "next-group"}).code, 0);
  EXPECT_EQ(Cli({"edit", f, "0002", "rename", "1", U8(u8"Уровень"), "+", "move-var", "1", "up", "+", "del-var", "2"}).code, 0);
  auto p = Load(f);
  EXPECT_EQ(p->Dev(0)->CompCount(), 4u);
  EXPECT_EQ(Names(*p->Dev(3), 15), "TrigRes,InputC,InputD");
  EXPECT_EQ(p->Dev(2)->Comps[0].Name, "Уровень");
  EXPECT_EQ(p->Dev(2)->CompCount(), 254u);
}

TEST(CliEdit, StepTableAndRefaTable) {
  TempDir dir;
  std::string f = dir / "p.ziv";
  {
    TProject p;
    test::Add(p, "SEQD", "route");  // 0000
    test::Add(p, "TRIG", "t1");     // 0001
    test::Add(p, "TRIG", "t2");     // 0002
    test::Add(p, "REFA", "link");   // 0003
    test::Add(p, "TRIG", "user");   // 0004
    ASSERT_TRUE(SaveProject(p, f).ok);
  }
  std::string steps = dir / "steps.txt";
  test::WriteFile(steps, "10 20 | 0001.0 0002.1\r\n\r\n30\t40|0002.0\r\n");
  std::string out = dir / "export.txt";
  CliRun r = Cli({"seq", f, "0000", steps, "--export", out});
  EXPECT_EQ(r.code, 0) << r.out;
  auto p = Load(f);
  EXPECT_EQ(static_cast<const TDevSeqD*>(p->Dev(0))->Steps, (std::vector<SeqStep>{{10, 20, 0}, {30, 40, 0}}));
  EXPECT_EQ(p->Dev(1)->Comps[0].RefNum, 66);
  EXPECT_EQ(p->Dev(2)->Comps[1].RefNum, 66);
  EXPECT_EQ(p->Dev(2)->Comps[0].RefNum, 67);
  EXPECT_EQ(test::ReadFile(out), "  0).  10  20      -  t1; t2; \r\n  1).  30  40      -  t2; \r\n");
  std::string saved = test::ReadFile(f);
  struct Bad {
    const char* text;
    int code;
    const char* says;
  } bad[] = {
      {"1 2 3\r\n", 2, ""},                 // SEQD takes two times
      {"1 70000\r\n", 1, "Стоп"},          // the field is named
      {"1 2 | 0001\r\n", 2, ""},            // a consumer is ADDR.row
      {"1 2 | 0001.7\r\n", 1, ""},          // TRIG has two inputs
  };
  for (const auto& b : bad) {
    test::WriteFile(steps, b.text);
    r = Cli({"seq", f, "0000", steps});
    EXPECT_EQ(r.code, b.code) << b.text << r.out;
    EXPECT_NE(r.out.find(cp1251::toUtf8(b.says)), std::string::npos) << r.out;
    EXPECT_EQ(test::ReadFile(f), saved);
  }
  EXPECT_EQ(Cli({"seq", f, "0001", steps}).code, 2);  // no step editor on a TRIG

  // REFA: the table as the editor's OK takes it.
  std::string tsv = dir / "t.tsv";
  test::WriteFile(tsv, U8(u8"Уровень\t0\t1\t0\t\nSpeed\t1\t1\t0\t7\nCmd\t1\t0\t0\n"));
  r = Cli({"refa", f, "0003", tsv, "--module", "plant", "--provider", "2"});
  EXPECT_EQ(r.code, 0) << r.out;
  p = Load(f);
  auto* refa = static_cast<const TDevRefa*>(p->Dev(3));
  EXPECT_EQ(refa->LinkModuleName, "plant");
  EXPECT_EQ(Names(*refa), "Cmd,Speed,Уровень,Speed,channelProviderOut");  // input-only rows first
  EXPECT_EQ(refa->Comps[3].Num, 7);
  EXPECT_EQ(refa->Comps[4].Num, 8);
  // Without --module and --provider both stay; a shared number refuses the table.
  test::WriteFile(tsv, "a\t0\t1\t0\t1\nb\t0\t1\t0\t1\n");
  saved = test::ReadFile(f);
  r = Cli({"refa", f, "0003", tsv});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("a, b"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(f), saved);
  test::WriteFile(tsv, "a\t0\t1\n");
  EXPECT_EQ(Cli({"refa", f, "0003", tsv}).code, 2);
  test::WriteFile(tsv, "a\t0\t1\t0\n");
  EXPECT_EQ(Cli({"refa", f, "0003", tsv}).code, 0);
  p = Load(f);
  EXPECT_EQ(static_cast<const TDevRefa*>(p->Dev(3))->LinkModuleName, "plant");
  EXPECT_EQ(Names(*p->Dev(3)), "a,channelProviderOut");
}

// A new user's road through the demo project, by the command line only.
TEST(CliEdit, DemoProjectScenario) {
  TempDir dir;
  for (const char* ext : {".ziv", ".atg", ".ams", ".flt"})
    test::WriteFile(dir / (std::string("demo") + ext), test::ReadFile(mv::test::BuildHomeDir() + "/Projects/demo" + ext));
  std::string f = dir / "demo.ziv";
  auto add = [&](const char* type, const std::string& name) {
    CliRun r = Cli({"add", f, type, name});
    EXPECT_EQ(r.code, 0) << r.out;
    return Trim(r.out);
  };
  // An AND with five inputs.
  std::string andAddr = add("AND", U8(u8"Все насосы"));
  EXPECT_EQ(Cli({"edit", f, andAddr, "add-input", "+", "add-input", "+", "add-input"}).code, 0);
  // A BYTE with four variables.
  std::string byteAddr = add("BYTE", U8(u8"Времена"));
  EXPECT_EQ(Cli({"edit", f, byteAddr, "add-var", "+", "add-var", "+", "add-var", "+", "add-var", "+", "rename", "0",
                 U8(u8"Пуск")})
                .code,
            0);
  // A three-step SEQ driving the start triggers of the pumps.
  std::string seqAddr = add("SEQ", U8(u8"Маршрут"));
  std::string steps = dir / "steps.txt";
  test::WriteFile(steps, "5 10 0 | 0005.0\n5 10 0 | 000A.0 000F.0\n0 0 30 | 0014.0\n");
  EXPECT_EQ(Cli({"seq", f, seqAddr, steps}).code, 0);
  // A REFA from the tag list of the running system.
  std::string refaAddr = add("REFA", U8(u8"Диспетчерская"));
  RefaTable t;
  t.moduleName = "scada";
  t.TagsFromList({"scada.flow", "scada.pressure", "demo.SYS_SYS_Cycle", "scada.mode"});
  std::string tsv;
  for (const auto& row : t.rows) tsv += row.name + "\t0\t1\t" + (row.name == "mode" ? "1" : "0") + "\t\n";
  test::WriteFile(dir / "t.tsv", tsv);
  EXPECT_EQ(Cli({"refa", f, refaAddr, dir / "t.tsv", "--module", "scada"}).code, 0);

  auto p = Load(f);
  EXPECT_EQ(p->Dev(HexToWord(andAddr))->CompCount(), 6u);
  EXPECT_EQ(Names(*p->Dev(HexToWord(byteAddr))), "Пуск,Var 01,Var 02,Var 03");
  auto* seq = static_cast<const TDevSeq*>(p->Dev(HexToWord(seqAddr)));
  EXPECT_EQ(seq->Steps.size(), 3u);
  for (auto [addr, num] : {std::pair{0x05, 16}, {0x0A, 17}, {0x0F, 17}, {0x14, 18}}) {
    EXPECT_EQ(p->Dev(addr)->Comps[0].RefAddr, seq->Addr);
    EXPECT_EQ(p->Dev(addr)->Comps[0].RefNum, num);
  }
  const TBaseDevice* refa = p->Dev(HexToWord(refaAddr));
  EXPECT_EQ(Names(*refa), "flow,pressure,mode");
  EXPECT_EQ(refa->Comps[2].Access, 0);
  CliRun check = Cli({"check", f});
  EXPECT_EQ(check.code, 0) << check.out;
}

}  // namespace
}  // namespace mv
