// Schemas with the project file: the ".sch" companion, folder groups that
// filter by their schema's mark, and morvantis-cli schema end to end.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "CliRun.h"

#include <cstdio>
#include <functional>
#include <sys/wait.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "schema/Geometry.h"
#include "schema/PinFilter.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;
using test::TempDir;
using test::U8;

using test::CliRun;

CliRun Cli(const std::string& args) { return test::RunCli(mv::test::BuildHomeDir(), args); }

// Pump 1 (0000) and Pump 2 (0001) in group 1; Valve 1 (0002) in the
// subgroup 3 of the folder group 2. Pump 2's Set reads Pump 1's output,
// Pump 1's Set reads the valve's.
void MakeProject(const std::string& file) {
  TProject p;
  p.Settings.ProjectName = "t";
  p.Groups.items = {{1, 0, "Pumps", "Pump*", ""}, {2, 0, "Folder", "---", ""}, {3, 2, "Valves", "Valve*", ""}};
  TBaseDevice* pump1 = Add(p, "TRIG", "Pump 1");
  TBaseDevice* pump2 = Add(p, "TRIG", "Pump 2");
  TBaseDevice* valve = Add(p, "TRIG", "Valve 1");
  p.Edit(pump2->Addr)->Comps[0].RefAddr = pump1->Addr;
  p.Edit(pump1->Addr)->Comps[0].RefAddr = valve->Addr;
  p.Edit(pump1->Addr)->GroupStr = "Pumps";
  ASSERT_TRUE(SaveProject(p, file).ok);
}

TEST(SchemaProject, FolderGroupFiltersByTheSchemaMark) {
  TempDir dir;
  std::string f = dir / "p.ziv";
  MakeProject(f);
  TProject p;
  ASSERT_TRUE(OpenProject(p, f).ok);
  EXPECT_EQ(BlocksOfGroup(p, 2), (std::vector<uint16_t>{2}));  // the union of its subgroups
  TslSchema& s = *CreateSchema(p, 2);
  s.Alias = "Обзор";
  p.Groups.Find(2)->Marks = "Line";
  p.Edit(1)->GroupStr = "Обзор";
  ASSERT_TRUE(SaveProject(p, f).ok);

  // Read again, the folder group filters by its marks and the schema's.
  TProject q;
  ASSERT_TRUE(OpenProject(q, f).ok);
  const TFilterRec* g = q.Groups.Find(2);
  EXPECT_EQ(g->Masks, "");
  EXPECT_EQ(g->Marks, "Line;Обзор");
  EXPECT_EQ(BlocksOfGroup(q, 2), (std::vector<uint16_t>{1}));
  EXPECT_EQ(q.Groups.Find(1)->Masks, "Pump*");  // a group without a schema stays
  // A block made while the group is selected gets the schema's mark.
  auto r = CreateBlockAsDialog(q, "AND", "Extra", "", 2);
  ASSERT_TRUE(r.created);
  EXPECT_EQ(q.Dev(r.addr)->GroupStr, "Обзор");
}

TEST(SchemaProject, CommandLine) {
  TempDir dir;
  std::string f = dir / "p.ziv";
  std::string sch = dir / "p.sch";
  MakeProject(f);
  CliRun r = Cli("schema " + f + " 1 show");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, U8(u8"У группы Pumps нет схемы\n"));
  EXPECT_EQ(Cli("schema " + f + " 1 build").code, 0);
  r = Cli("schema " + f + " 1 show");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "schema\tPumps\t1280\t1024\n"
            "brick\t0000\t32\t32\t90\t66\n"
            "brick\t0001\t112\t32\t90\t66\n"
            "line\t0000.Output\t0001.Set\t122,58 142,58 142,58 92,58 92,58 112,58\n"
            "mark\tin\t0000.Set\tTRIG.Valve 1.Output\n");
  std::string saved = test::ReadFile(sch);
  EXPECT_NE(saved.find("<b addr=\"1\" x=\"112\" y=\"32\" ugpf=\"1\">"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<l oa=\"0\" oi=\"2\" ia=\"1\" ii=\"0\">"), std::string::npos) << saved;

  // Pump 2 moves in front of Pump 1: the automatic order swaps their orders.
  TProject p;
  ASSERT_TRUE(OpenProject(p, f).ok);
  ASSERT_EQ(p.Dev(0)->Order, 0);
  p.Schemas.Items[0].Bricks[1].Left = 0;
  ASSERT_TRUE(SaveProject(p, f).ok);
  std::string before = test::ReadFile(f);
  r = Cli("schema " + f + " 1 auto-order --no");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, U8(u8"Выстроить порядок обработки блоков автоматически?\n"));
  EXPECT_EQ(test::ReadFile(f), before);
  EXPECT_EQ(Cli("schema " + f + " 1 auto-order --yes").code, 0);
  ASSERT_TRUE(OpenProject(p, f).ok);
  EXPECT_EQ(p.Dev(0)->Order, 1);
  EXPECT_EQ(p.Dev(1)->Order, 0);

  EXPECT_EQ(Cli("schema " + f + " 1 rename " + U8(u8"'Насосы 2'")).code, 0);
  ASSERT_TRUE(OpenProject(p, f).ok);
  EXPECT_EQ(*p.Schemas.MarkOf(1), "Насосы 2");
  EXPECT_EQ(p.Dev(0)->GroupStr, "Насосы 2");

  // A removed block loses its brick and its lines in the file.
  EXPECT_EQ(Cli("remove " + f + " 1").code, 0);
  saved = test::ReadFile(sch);
  EXPECT_EQ(saved.find("addr=\"1\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<l "), std::string::npos) << saved;

  EXPECT_EQ(Cli("schema " + f + " 9 show").code, 1);
  for (const char* bad : {" x show", " 1 frob", " 1 rename", " 1 show extra"})
    EXPECT_EQ(Cli("schema " + f + bad).code, 2) << bad;
  EXPECT_EQ(Cli("schema " + (dir / "none.ziv") + " 1 show").code, 2);
}

// Reading the schema file keeps a line only when both its ends are among the
// pins its bricks show; the file is then in step with the blocks.
TEST(SchemaProject, ReadingDropsLinesOfHiddenPins) {
  struct Case {
    const char* what;
    std::function<void(TslSchema&, TslGlobalPinFilter&)> setup;
    size_t lines;
  };
  const Case cases[] = {
      {"no filter", [](TslSchema&, TslGlobalPinFilter&) {}, 1},
      {"the brick's own filter hides the input",
       [](TslSchema& s, TslGlobalPinFilter&) {
         s.Bricks[1].UsePinFilter = true;
         s.Bricks[1].PinExcl = "Set";
       },
       0},
      {"masks of an own filter that is off", [](TslSchema& s, TslGlobalPinFilter&) { s.Bricks[1].PinExcl = "Set"; }, 1},
      {"the type's global filter hides the output",
       [](TslSchema&, TslGlobalPinFilter& g) { g.Edit("TRIG").PinExcl = "Output"; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string f = dir / "p.ziv";
    MakeProject(f);
    TProject p;
    ASSERT_TRUE(OpenProject(p, f).ok);
    TslSchema& s = *CreateSchema(p, 1);
    Build(p, s);
    ASSERT_EQ(s.Lines.size(), 1u);
    TslGlobalPinFilter global;
    SchemaEnv env;
    env.GlobalFilter = &global;
    c.setup(s, global);
    ASSERT_TRUE(SaveProject(p, f).ok);
    ASSERT_NE(test::ReadFile(dir / "p.sch").find("<l "), std::string::npos);  // the file holds the line

    TProject q;
    ASSERT_TRUE(OpenProject(q, f, env).ok);
    TslSchema& read = q.Schemas.Items.at(0);
    EXPECT_EQ(read.Lines.size(), c.lines);
    EXPECT_FALSE(Build(q, read, env));  // nothing left for the first Build to change
  }
}

// The demo project shows a schema for every group but the folder, laid out
// so that no line runs through a brick.
TEST(SchemaProject, DemoSchemasKeepLinesOffBricks) {
  TProject p;
  ASSERT_TRUE(OpenProject(p, mv::test::BuildHomeDir() + "/Projects/demo.ziv").ok);
  std::vector<int32_t> groups;
  for (auto& s : p.Schemas.Items) {
    groups.push_back(s.GroupId);
    EXPECT_FALSE(Build(p, s)) << s.Alias;  // the file is up to date
    EXPECT_FALSE(s.Bricks.empty()) << s.Alias;
    for (const auto& l : s.Lines)
      for (size_t k = 0; k + 1 < l.Points.size(); ++k) {
        TslPoint a = l.Points[k], b = l.Points[k + 1];
        for (const auto& br : s.Bricks) {
          // Inside the brick's outline; a line may end on its edge.
          bool crosses = std::max(a.x, b.x) > br.Left && std::min(a.x, b.x) < br.Left + br.Width &&
                         std::max(a.y, b.y) > br.Top && std::min(a.y, b.y) < br.Top + br.Height;
          EXPECT_FALSE(crosses) << s.Alias << " line " << &l - s.Lines.data() << " segment " << k;
        }
      }
  }
  EXPECT_EQ(groups, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace mv
