// Schemas: the ".sch" file, Build with pins, lines and marks, the global pin
// filters, routing and the editing rules, the automatic order and renaming.
#include <gtest/gtest.h>

#include <functional>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "platform/ProgramFolder.h"
#include "project/Factory.h"
#include "schema/Geometry.h"
#include "schema/PinFilter.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "schema/TextMetrics.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;

// TRIG: 0 Set, 1 Reset (inputs), 2 Output (output number 0).
void Refer(TProject& p, TBaseDevice* d, int comp, uint16_t addr, uint8_t num, bool inverted = false) {
  // Refer goes through p.Edit with the block's address rather than writing through d; comp is a
  // plain index into Comps, so for TRIG it must be 0, 1 or 2.
  TDevComp& c = p.Edit(d->Addr)->Comps[static_cast<size_t>(comp)];
  // RefAddr names the source block and RefNum its output number, not its component index: output 0
  // of a TRIG is component 2.
  c.RefAddr = addr;
  c.RefNum = num;
  c.Invertor = inverted ? 1 : 0;
}

// Rows keeps the listing rows of one kind, in listing order; matching on the kind plus a tab means
// "line" cannot pick up a row whose kind only begins with "line".
std::vector<std::string> Rows(const TslSchema& s, std::string_view kind) {
  std::vector<std::string> out;
  for (auto& row : SchemaListing(s))
    if (StartsWith(row, std::string(kind) + "\t")) out.push_back(row);
  return out;
}

// --- The file --------------------------------------------------------------

// Blocks 0 and 1 (TRIG), groups 1 and 2.
struct FileProject {
  // The blocks get addresses 0 and 1 in the order they are added; the fixture's bricks, lines and
  // expectations rely on those numbers.
  TProject p;
  FileProject() {
    Add(p, "TRIG", "Pump 1");
    Add(p, "TRIG", "Pump 2");
    // Group 1 carries the fixture's first schema and group 2 the "Valves" one; the fixture's group
    // 9 has no group here, so its schema must be dropped on load.
    p.Groups.items = {{1, 0, "Насосы", "Pump*", ""}, {2, 0, "Valves", "Valve*", ""}};
  }
};

// Besides the entries Load keeps, the fixture holds one of each kind it must drop: a brick of an
// unknown block, a second brick of block 0, a brick with a non-numeric address, lines whose source
// block is gone, whose source is an input or whose component does not exist, a schema of a group
// the project lacks and a second schema of group 1.
const char* const kFixture =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<root><SCHEMAS>\r\n"
    "<s groupid=\"1\" sizex=\"1600\" sizey=\"1200\" prn=\"1\"><alias>Насосы</alias>\r\n"
    " <BRICKS>\r\n"
    "  <b addr=\"0\" x=\"40\" y=\"48\" ugpf=\"1\"><pinincl/><pinexcl/></b>\r\n"
    "  <b addr=\"1\" x=\"200\" y=\"48\" upf=\"1\"><pinincl>Set\r\nReset</pinincl><pinexcl>Out*</pinexcl></b>\r\n"
    "  <b addr=\"7\" x=\"300\" y=\"300\"/>\r\n"  // no such block
    "  <b addr=\"0\" x=\"1\" y=\"1\"/>\r\n"      // a second brick of block 0
    "  <b addr=\"x\" x=\"1\" y=\"1\"/>\r\n"
    " </BRICKS>\r\n"
    " <COMMENTS><c x=\"50\" y=\"60\" sx=\"210\" sy=\"130\" bcg=\"65535\" alg=\"2\" fclr=\"255\" fsize=\"14\" "
    "fchs=\"204\" fsbld=\"1\" fsund=\"1\"><fname>DejaVu Serif</fname><cap>Линия 1\r\nнасосы &amp; задвижки</cap></c>"
    "<c/></COMMENTS>\r\n"
    " <LINES>\r\n"
    "  <l oa=\"0\" oi=\"2\" ia=\"1\" ii=\"0\"><lp x=\"130\" y=\"74\"/><lp x=\"150\" y=\"74\"/><lp x=\"150\" y=\"74\"/>"
    "<lp x=\"200\" y=\"74\"/></l>\r\n"
    "  <l oa=\"7\" oi=\"2\" ia=\"1\" ii=\"1\"/>\r\n"  // the output's block is gone
    "  <l oa=\"0\" oi=\"0\" ia=\"1\" ii=\"1\"/>\r\n"  // component 0 is an input
    "  <l oa=\"0\" oi=\"2\" ia=\"1\" ii=\"9\"/>\r\n"  // no component 9
    " </LINES>\r\n"
    "</s>\r\n"
    "<s groupid=\"9\"><alias>Gone</alias><BRICKS><b addr=\"0\"/></BRICKS></s>\r\n"
    "<s groupid=\"2\" sizex=\"900\" dbuf=\"1\"><alias>Valves</alias></s>\r\n"
    "<s groupid=\"1\"><alias>Second of group 1</alias></s>\r\n"
    "</SCHEMAS></root>\r\n";

TEST(SchemaFile, HandWrittenFileKeepsWhatTheProjectHas) {
  FileProject f;
  TslSchemaStorage st;
  ASSERT_TRUE(st.Load(kFixture, f.p));
  // Two schemas stay: group 1's first one and group 2's; group 9's and the later schema of group 1
  // go.
  ASSERT_EQ(st.Count(), 2u);
  const TslSchema& a = st.Items[0];
  EXPECT_EQ(a.GroupId, 1);
  EXPECT_EQ(a.Alias, "Насосы");
  EXPECT_EQ(a.Width, 1600);
  EXPECT_EQ(a.Height, 1200);
  EXPECT_FALSE(a.DoubleBuffered);
  EXPECT_TRUE(a.Printable);
  // Only the bricks of blocks 0 and 1 survive, the first brick of each block.
  ASSERT_EQ(a.Bricks.size(), 2u);
  EXPECT_EQ(a.Bricks[0].Addr, 0);
  EXPECT_EQ(a.Bricks[0].Left, 40);
  EXPECT_TRUE(a.Bricks[0].UseGlobalPinFilter);
  EXPECT_FALSE(a.Bricks[0].UsePinFilter);
  EXPECT_TRUE(a.Bricks[1].UsePinFilter);
  EXPECT_FALSE(a.Bricks[1].UseGlobalPinFilter);
  // The include list keeps its CRLF separators as read; PinPasses treats each line as one mask.
  EXPECT_EQ(a.Bricks[1].PinIncl, "Set\r\nReset");
  EXPECT_EQ(a.Bricks[1].PinExcl, "Out*");
  ASSERT_EQ(a.Comments.size(), 2u);
  const TslComment& c = a.Comments[0];
  // The empty `<c/>` element still yields a comment, so the comment list has two entries.
  EXPECT_EQ((std::vector<int32_t>{c.Left, c.Top, c.Width, c.Height, c.Background, c.Alignment}),
            (std::vector<int32_t>{50, 60, 210, 130, 65535, 2}));
  EXPECT_EQ(c.Font.Name, "DejaVu Serif");
  EXPECT_EQ((std::vector<int32_t>{c.Font.Color, c.Font.Size, c.Font.Charset}), (std::vector<int32_t>{255, 14, 204}));
  EXPECT_TRUE(c.Font.Bold && c.Font.Underline && !c.Font.Italic && !c.Font.StrikeOut);
  // The `&amp;` entity is decoded and the CRLF inside the caption is kept.
  EXPECT_EQ(c.Caption, "Линия 1\r\nнасосы & задвижки");
  // An empty comment element: everything 0 or off, the default caption.
  EXPECT_EQ(a.Comments[1].Width, 0);
  EXPECT_EQ(a.Comments[1].Caption, "Комментарий");
  // One line of four remains; its repeated point (150, 74) is kept as stored, not merged.
  ASSERT_EQ(a.Lines.size(), 1u);
  EXPECT_EQ(a.Lines[0].Points, (std::vector<TslPoint>{{130, 74}, {150, 74}, {150, 74}, {200, 74}}));
  const TslSchema& b = st.Items[1];
  EXPECT_EQ(b.Alias, "Valves");
  // dbuf="1" sets DoubleBuffered and the missing prn leaves Printable off; the width 900 is raised
  // to the 1024 minimum, as the written text below shows.
  EXPECT_TRUE(b.DoubleBuffered);
  EXPECT_FALSE(b.Printable);

  // Written and read again: the same schemas, and the same bytes a second time.
  std::string text = st.Text(f.p);
  // The writer emits the same XML declaration and CRLF as the fixture, at offset 0.
  EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>"), 0u);
  EXPECT_NE(text.find("<s groupid=\"1\" sizex=\"1600\" sizey=\"1200\" prn=\"1\">"), std::string::npos) << text;
  // Group 2's schema is written with the clamped width 1024 and the default height 1024, not the
  // 900 that was read.
  EXPECT_NE(text.find("<s groupid=\"2\" sizex=\"1024\" sizey=\"1024\" dbuf=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<b addr=\"0\" x=\"40\" y=\"48\" ugpf=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<c x=\"50\" y=\"60\" sx=\"210\" sy=\"130\" bcg=\"65535\" alg=\"2\" fclr=\"255\" fsize=\"14\" "
                      "fchs=\"204\" fsbld=\"1\" fsund=\"1\">"),
            std::string::npos)
      << text;
  TslSchemaStorage again;
  ASSERT_TRUE(again.Load(text, f.p));
  // Reading the written text gives an equal storage, and writing that gives identical bytes, so
  // Text is a fixed point after one round.
  EXPECT_EQ(again, st);
  EXPECT_EQ(again.Text(f.p), text);
}

// Text checks the project again when writing, so things removed after Load are filtered out then,
// not only at Load time.
TEST(SchemaFile, NotWrittenBackWhatIsGone) {
  FileProject f;
  TslSchemaStorage st;
  ASSERT_TRUE(st.Load(kFixture, f.p));
  // The group of the second schema and block 1 go after loading.
  f.p.Groups.items.pop_back();
  RemoveBlock(f.p, 1);
  std::string text = st.Text(f.p);
  EXPECT_EQ(text.find("groupid=\"2\""), std::string::npos);
  EXPECT_EQ(text.find("addr=\"1\""), std::string::npos);
  // The single kept line ran from block 0 to block 1, so removing block 1 leaves no `<l ` element
  // at all.
  EXPECT_EQ(text.find("<l "), std::string::npos);  // the line ended at block 1
  EXPECT_NE(text.find("addr=\"0\""), std::string::npos);
}

// Width and height fall back to 1280 by 1024 when missing, zero, negative or not a number; a given
// size below 1024 is raised to 1024 and one above 6144 cut to 6144, so 500 by 100 gives 1024 by
// 1024, not the default.
TEST(SchemaFile, CanvasSizesAndDamage) {
  FileProject f;
  struct Case {
    const char* attrs;
    int32_t width, height;
  } cases[] = {
      {"", 1280, 1024},
      {"sizex=\"0\" sizey=\"0\"", 1280, 1024},
      {"sizex=\"-5\" sizey=\"abc\"", 1280, 1024},
      {"sizex=\"500\" sizey=\"100\"", 1024, 1024},
      {"sizex=\"2000\" sizey=\"3000\"", 2000, 3000},
      {"sizex=\"9000\" sizey=\"7000\"", 6144, 6144},
  };
  for (const auto& c : cases) {
    TslSchemaStorage st;
    ASSERT_TRUE(st.Load(std::string("<root><SCHEMAS><s groupid=\"1\" ") + c.attrs + "/></SCHEMAS></root>", f.p));
    ASSERT_EQ(st.Count(), 1u) << c.attrs;
    EXPECT_EQ(st.Items[0].Width, c.width) << c.attrs;
    EXPECT_EQ(st.Items[0].Height, c.height) << c.attrs;
  }
  // Coordinates far out of range are cut, so sums of them cannot overflow.
  TslSchemaStorage st;
  ASSERT_TRUE(st.Load("<root><SCHEMAS><s groupid=\"1\"><BRICKS><b addr=\"0\" x=\"2147483647\" y=\"-2147483648\"/>"
                      "</BRICKS></s></SCHEMAS></root>",
                      f.p));
  // The cut is to plus or minus 2^20 = 1048576, so adding a brick's coordinate to another stays
  // far inside int32_t.
  EXPECT_EQ(st.Items[0].Bricks[0].Left, 1 << 20);
  EXPECT_EQ(st.Items[0].Bricks[0].Top, -(1 << 20));
  // A truncated document, an empty string and a root without SCHEMAS each make Load return false
  // and leave no schemas.
  for (const char* bad : {"<root><SCHEMAS><s groupid=\"1\"><alias>x</al", "", "<root/>"}) {
    TslSchemaStorage d;
    EXPECT_FALSE(d.Load(bad, f.p)) << bad;
    EXPECT_EQ(d.Count(), 0u);
  }
  // The 14-byte string holds an embedded NUL between "<root>" (6 bytes) and "</root>" (7 bytes),
  // which Load refuses.
  EXPECT_FALSE(st.Load(std::string("<root>\0</root>", 14), f.p));
}

// The window's undo keeps copies of the storage and compares them.
TEST(SchemaFile, CopiesCompareByLayout) {
  FileProject f;
  TslSchemaStorage st;
  ASSERT_TRUE(st.Load(kFixture, f.p));
  TslSchemaStorage copy = st;
  EXPECT_EQ(copy, st);
  // Selected and LineSelected are left out of the comparison, so selecting does not count as a
  // change for undo.
  copy.Items[0].Bricks[0].Selected = true;  // selection is no change
  copy.Items[0].Lines[0].LineSelected = true;
  EXPECT_EQ(copy, st);
  // A layout field such as a brick's position, a line point or a font flag does make copies
  // differ.
  copy.Items[0].Bricks[0].Left += 4;
  EXPECT_NE(copy, st);
  copy = st;
  copy.Items[0].Lines[0].Points[1].y = 80;
  EXPECT_NE(copy, st);
  copy = st;
  copy.Items[0].Comments[0].Font.Italic = true;
  EXPECT_NE(copy, st);
}

// --- Pin filters -----------------------------------------------------------

TEST(PinFilter, Rule) {
  // Each case gives a pin name, the include and exclude mask lists separated by CRLF, and whether
  // the pin is shown.
  struct Case {
    const char* name;
    const char* incl;
    const char* excl;
    bool passes;
  } cases[] = {
      {"Set", "", "", true},
      {"Set", "Set", "", true},
      {"Reset", "Set", "", false},
      {"Input 01", "Output\r\nInput*", "", true},
      {"Output", "*", "Out*", false},
      {"Output", " \r\n\r\n", "\r\n", true},  // blank lines are no masks
      {"Set", "Se", "", false},               // a mask covers the whole name
  };
  // The cases show that an empty include list passes every name, the exclude list wins over a
  // matching include mask, `*` matches any tail and a mask must match the whole name.
  for (const auto& c : cases) EXPECT_EQ(PinPasses(c.name, c.incl, c.excl), c.passes) << c.name << "|" << c.incl;
}

TEST(PinFilter, GlobalFile) {
  test::TempDir home;
  ProgramFolder folder(home.path());
  TslGlobalPinFilter g;
  // Loading from a folder with no filter file succeeds and leaves the table empty.
  ASSERT_TRUE(g.Load(folder));  // no file: an empty table
  EXPECT_TRUE(g.Entries().empty());
  // Any element name is taken; type names compare without regard to case.
  ASSERT_TRUE(g.Read("<root><gpf>TRIG<pinincl>Set</pinincl><pinexcl/></gpf>"
                     "<x> and <pinincl>*</pinincl><pinexcl>Output\nInput 00</pinexcl></x>"
                     "<gpf>trig<pinincl>ignored</pinincl></gpf></root>"));
  ASSERT_NE(g.Find("Trig"), nullptr);
  EXPECT_EQ(g.Find("TRIG")->PinIncl, "Set");
  ASSERT_NE(g.Find("AND"), nullptr);
  // A bare LF between masks is stored as CRLF.
  EXPECT_EQ(g.Find("AND")->PinExcl, "Output\r\nInput 00");
  EXPECT_EQ(g.Find("OR"), nullptr);
  // Edit on an unknown type adds an entry whose include list is `*`, so the pins shown do not
  // change.
  EXPECT_EQ(g.Edit("OR").PinIncl, "*");  // a fresh entry shows everything
  ASSERT_TRUE(g.Save(folder));
  // Save writes to cfg/mv_sl_gpf.dat under the program folder and keeps each type name as it was
  // spelled.
  std::string text = test::ReadFile(home / "cfg/mv_sl_gpf.dat");
  // The entries come out as and, OR, TRIG: ordered without regard to case, since a byte order
  // would put lowercase "and" after "TRIG".
  EXPECT_LT(text.find("<gpf>and"), text.find("<gpf>OR"));
  EXPECT_LT(text.find("<gpf>OR"), text.find("<gpf>TRIG"));
  TslGlobalPinFilter back;
  ASSERT_TRUE(back.Load(folder));
  EXPECT_EQ(back, g);
  // An unterminated document makes Read return false.
  EXPECT_FALSE(back.Read("<root><gpf>"));
}

// --- Build -----------------------------------------------------------------

// Group 2 "Valves" has the schema: Valve 1 (0001) and Valve 2 (0002). Pump 1,
// 2 and 3 (0000, 0003, 0004) are outside.
struct BuildProject {
  // Blocks get addresses in the order added: Pump 1 0, Valve 1 1, Valve 2 2, Pump 2 3, Pump 3 4;
  // the Refer calls in the tests use these numbers.
  TProject p;
  TBaseDevice *pump1, *valve1, *valve2, *pump2, *pump3;
  TslGlobalPinFilter global;
  SchemaEnv env;
  BuildProject() {
    p.Groups.items = {{1, 0, "Pumps", "Pump*", ""}, {2, 0, "Valves", "Valve*", ""}};
    pump1 = Add(p, "TRIG", "Pump 1");
    valve1 = Add(p, "TRIG", "Valve 1");
    valve2 = Add(p, "TRIG", "Valve 2");
    pump2 = Add(p, "TRIG", "Pump 2");
    pump3 = Add(p, "TRIG", "Pump 3");
    // env only points at global, so the filter the tests edit through b.global is the one Build
    // sees through b.env.
    env.GlobalFilter = &global;
  }
  // Each call goes through CreateSchema for group 2, the "Valves" group whose bricks are blocks 1
  // and 2.
  TslSchema& Schema() { return *CreateSchema(p, 2); }
};

// Rows are tab-separated: for a mark the direction, the brick's pin and the text shown beside it;
// for a line both ends and its points; for a brick its address, left, top, width and height.
TEST(SchemaBuild, LinesAndMarks) {
  struct Case {
    const char* what;
    std::function<void(BuildProject&, TslSchema&)> setup;  // after a first Build
    std::vector<std::string> rows;                          // line and mark rows
    std::function<void(const TslSchema&)> check = nullptr;
  };
  const std::vector<Case> cases = {
      {"a constant input",
       [](BuildProject& b, TslSchema&) { Refer(b.p, b.valve1, 0, kRefConst, 5); },
       {"mark\tin\t0001.Set\t5"},
       [](const TslSchema& s) { EXPECT_TRUE(s.Bricks[0].InputMarks.at(0).IsConst); }},
      {"a source in another group",
       [](BuildProject& b, TslSchema&) { Refer(b.p, b.valve1, 0, 0, 0); },
       {"mark\tin\t0001.Set\tTRIG.Pump 1.Output"},
       [](const TslSchema& s) { EXPECT_FALSE(s.Bricks[0].InputMarks.at(0).IsConst); }},
      {"a missing source block",
       [](BuildProject& b, TslSchema&) { Refer(b.p, b.valve1, 0, 0x0100, 0); },
       {"mark\tin\t0001.Set\t"}},
      {"a source without that output", [](BuildProject& b, TslSchema&) { Refer(b.p, b.valve1, 1, 0, 5); },
       {"mark\tin\t0001.Reset\t"}},
      {"one outside consumer", [](BuildProject& b, TslSchema&) { Refer(b.p, b.pump1, 0, 1, 0); },
       {"mark\tout\t0001.Output\tTRIG.Pump 1.Set"}},
      {"three outside consumers",
       [](BuildProject& b, TslSchema&) {
         // Three blocks outside the schema read output 0 of block 1; Pump 2 reads it inverted,
         // which its entry in the hint shows with a leading "~".
         Refer(b.p, b.pump1, 0, 1, 0);
         Refer(b.p, b.pump2, 1, 1, 0, true);
         Refer(b.p, b.pump3, 0, 1, 0);
       },
       {"mark\tout\t0001.Output\t(3) TRIG.Pump 1.Set;..."},
       [](const TslSchema& s) {
         // The mark itself shows the count and the first consumer, while the hint lists every
         // consumer on its own CRLF-separated line.
         EXPECT_EQ(s.Bricks[0].OutputMarks.at(0).Hint, "TRIG.Pump 1.Set\r\n~TRIG.Pump 2.Reset\r\nTRIG.Pump 3.Set");
       }},
      {"a reference within the schema",
       [](BuildProject& b, TslSchema&) { Refer(b.p, b.valve2, 1, 1, 0); },
       {"line\t0001.Output\t0002.Reset\t122,58 142,58 142,66 92,66 92,74 112,74"}},
      {"an input hidden by the brick's filter, its source on the schema: no line, an output mark",
       [](BuildProject& b, TslSchema& s) {
         // Valve 2's Reset reads Valve 1's output, but the brick's own filter excludes Res*, so no
         // line can be drawn and the consumer shows up as an output mark instead.
         Refer(b.p, b.valve2, 1, 1, 0);
         s.Bricks[1].UsePinFilter = true;
         s.Bricks[1].PinExcl = "Res*";
       },
       {"mark\tout\t0001.Output\tTRIG.Valve 2.Reset"}},
      {"a hidden output never gets a mark",
       [](BuildProject& b, TslSchema& s) {
         // Pump 1 consumes Valve 1's output, but the brick's own include list shows only Set and
         // Reset, so the output pin and its mark vanish.
         Refer(b.p, b.pump1, 0, 1, 0);
         s.Bricks[0].UsePinFilter = true;
         s.Bricks[0].PinIncl = "Set\r\nReset";
       },
       {}},
      {"a global TRIG filter including Set only",
       [](BuildProject& b, TslSchema&) {
         // With only Set shown for every TRIG, the line to Valve 2's Reset and the mark for Pump 1
         // both lose a pin; only Valve 1's constant input mark stays.
         b.global.Edit("TRIG").PinIncl = "Set";
         Refer(b.p, b.valve1, 0, kRefConst, 1);
         Refer(b.p, b.valve2, 1, 1, 0);
         Refer(b.p, b.pump1, 0, 1, 0);
       },
       {"mark\tin\t0001.Set\t1"},
       [](const TslSchema& s) {
         EXPECT_EQ(s.Bricks[0].InputPins.size(), 1u);
         EXPECT_TRUE(s.Bricks[0].OutputPins.empty());
         // With one input and no output pin the brick shrinks from 90 by 66 to 46 by 50.
         EXPECT_EQ(Rows(s, "brick")[0], "brick\t0001\t32\t32\t46\t50");
       }},
  };
  // Each case starts from a fresh project, so one case's references and filters cannot leak into
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildProject b;
    TslSchema& s = b.Schema();
    Build(b.p, s, b.env);
    // The first Build places the two bricks in the first grid cells, 80 pixels apart: (32, 32) and
    // (112, 32).
    EXPECT_EQ(Rows(s, "brick"), (std::vector<std::string>{"brick\t0001\t32\t32\t90\t66", "brick\t0002\t112\t32\t90\t66"}));
    c.setup(b, s);
    // The second Build picks up what setup changed in the project, the filters and the brick's own
    // settings.
    Build(b.p, s, b.env);
    std::vector<std::string> rows = Rows(s, "line");
    for (auto& m : Rows(s, "mark")) rows.push_back(m);
    EXPECT_EQ(rows, c.rows);
    if (c.check) c.check(s);
  }
}

TEST(SchemaBuild, AliasAndBricks) {
  BuildProject b;
  CreateSchema(b.p, 1);
  CreateSchema(b.p, 2);
  TslSchema& other = *b.p.Schemas.ByGroup(1);
  TslSchema& s = *b.p.Schemas.ByGroup(2);
  other.Alias = "Схема 0";
  // A blank alias counts as none: Build gives a numbered default, here number 1 because the other
  // schema already holds number 0.
  s.Alias = " ";
  EXPECT_TRUE(Build(b.p, s, b.env));
  EXPECT_EQ(s.Alias, "Схема 1");
  other.Alias.clear();
  Build(b.p, other, b.env);
  // With its alias cleared, the other schema gets number 0 again, the number s does not hold.
  EXPECT_EQ(other.Alias, "Схема 0");
  EXPECT_EQ(s.Bricks[0].Hint, "Valve 1");
  EXPECT_TRUE(s.Bricks[0].UseGlobalPinFilter);
  EXPECT_FALSE(s.Bricks[0].UsePinFilter);
  // Build returns true only when it changed the schema; a second run on an unchanged project
  // returns false.
  EXPECT_FALSE(Build(b.p, s, b.env));  // nothing new

  // A block that leaves the group loses its brick (the last brick takes its
  // place); a block carrying the schema's mark joins.
  b.p.Edit(b.pump1->Addr)->GroupStr = "Схема 1";
  // The new name no longer matches Valve*, so Valve 1 leaves the group.
  b.p.Edit(b.valve1->Addr)->Name = "Former valve";
  EXPECT_TRUE(Build(b.p, s, b.env));
  ASSERT_EQ(s.Bricks.size(), 2u);
  // Valve 2's brick moved from the last slot into index 0, and Pump 1's new brick was appended.
  EXPECT_EQ(s.Bricks[0].Addr, 2);
  EXPECT_EQ(s.Bricks[1].Addr, 0);
  // The first clear cell: at (32, 32), freed by block 1, the new brick would
  // lie over Valve 2's brick, which reaches into the cell after its own too.
  EXPECT_EQ(std::make_pair(s.Bricks[1].Left, s.Bricks[1].Top), std::make_pair(272, 32));

  // A schema whose group is gone is left alone.
  TslSchema lost;
  // Group 77 does not exist in the project, so Build returns false and adds no bricks.
  lost.GroupId = 77;
  EXPECT_FALSE(Build(b.p, lost, b.env));
  EXPECT_TRUE(lost.Bricks.empty());
}

TEST(SchemaBuild, PlacementGrid) {
  TProject p;
  p.Groups.items = {{1, 0, "All", "B*", ""}};
  // Fifteen AND blocks, all matching the group's mask B*, placed in a fresh schema.
  for (int i = 0; i < 15; ++i) Add(p, "AND", "B" + DecStr(i));
  TslSchema& s = *CreateSchema(p, 1);
  Build(p, s);
  ASSERT_EQ(s.Bricks.size(), 15u);
  // Cells are 80 pixels apart across and 128 down from (32, 32): brick 13 sits at 32 + 13 × 80 =
  // 1072, and brick 14 starts the second row at 32 + 128 = 160.
  EXPECT_EQ(std::make_pair(s.Bricks[13].Left, s.Bricks[13].Top), std::make_pair(1072, 32));  // 14 to a row
  EXPECT_EQ(std::make_pair(s.Bricks[14].Left, s.Bricks[14].Top), std::make_pair(32, 160));
  // New bricks skip the cells old bricks stand in or cover: the bricks are
  // wider than a cell, so each covers the corner of the next cell.
  s.Bricks[0].Left = 600;
  s.Bricks[0].Top = 600;
  s.Bricks[2].Left = 20;  // covers the corner of cell (32, 32)
  s.Bricks[2].Top = 20;
  Add(p, "AND", "B15");
  Add(p, "AND", "B16");
  Build(p, s);
  ASSERT_EQ(s.Bricks.size(), 17u);
  // Row 0 is full or covered, (32, 160) holds brick 14 and (112, 160) is covered by brick 14's
  // width, so B15 gets (192, 160).
  EXPECT_EQ(std::make_pair(s.Bricks[15].Left, s.Bricks[15].Top), std::make_pair(192, 160));
  // B16 takes the very next cell, so only bricks from before this Build keep cells clear.
  EXPECT_EQ(std::make_pair(s.Bricks[16].Left, s.Bricks[16].Top), std::make_pair(272, 160));
}

// A new brick goes to a cell where neither the cell nor the brick itself
// touches a brick or comment that was there before; the cell a brick's or
// comment's corner misses is not free for that alone.
TEST(SchemaBuild, NewBricksKeepClearOfWhatIsThere) {
  // Each case moves or adds things after the first Build, then adds block B1 and checks where its
  // brick lands.
  struct Case {
    const char* what;
    std::function<void(TslSchema&)> setup;
    TslPoint expected;
  };
  const Case cases[] = {
      {"a comment over the first cells, its corner in none",
       [](TslSchema& s) {
         s.Bricks[0].Top = 600;
         AddComment(s, 40, 40);
       },
       {272, 32}},
      {"a brick off the grid reaching into the next cell",
       [](TslSchema& s) {
         // The brick now spans x 100 to 190 and y 60 to 126: a brick at (32, 32) would end at x
         // 122 and y 98 and overlap it, (112, 32) lies inside it, and (192, 32) starts just past
         // its right edge.
         s.Bricks[0].Left = 100;
         s.Bricks[0].Top = 60;
       },
       {192, 32}},
      {"a comment further down leaves the first cell free",
       [](TslSchema& s) {
         s.Bricks[0].Top = 600;
         AddComment(s, 32, 400);
       },
       {32, 32}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TProject p;
    p.Groups.items = {{1, 0, "All", "B*", ""}};
    Add(p, "TRIG", "B0");
    TslSchema& s = *CreateSchema(p, 1);
    Build(p, s);
    c.setup(s);
    Add(p, "TRIG", "B1");
    ASSERT_TRUE(Build(p, s));
    ASSERT_EQ(s.Bricks.size(), 2u);
    const TslRect made = BrickRect(s.Bricks[1]);
    EXPECT_EQ(made.Left, c.expected.x);
    EXPECT_EQ(made.Top, c.expected.y);
    // Strict comparisons: rectangles that only share an edge do not count as overlapping.
    auto overlaps = [&](const TslRect& r) {
      return r.Left < made.Right() && made.Left < r.Right() && r.Top < made.Bottom() && made.Top < r.Bottom();
    };
    EXPECT_FALSE(overlaps(BrickRect(s.Bricks[0])));
    for (const auto& k : s.Comments) EXPECT_FALSE(overlaps({k.Left, k.Top, k.Width, k.Height}));
  }
}

// A route the user has laid survives a Build; a line between pins that are
// no longer connected goes.
TEST(SchemaBuild, KeepsRoutes) {
  BuildProject b;
  // Valve 2's Set reads Valve 1's output, giving one line between the two bricks.
  Refer(b.p, b.valve2, 0, 1, 0);
  TslSchema& s = b.Schema();
  Build(b.p, s, b.env);
  ASSERT_EQ(s.Lines.size(), 1u);
  // Segment 2 is horizontal, so only the y value counts; 31 snaps down to the multiple of 4, 28.
  ASSERT_TRUE(DragSegment(s, 0, 2, 0, 31));
  auto laid = s.Lines[0].Points;
  EXPECT_EQ(laid[2].y, 28);
  // A Build with no change to the project leaves the dragged route as laid and reports nothing
  // changed.
  EXPECT_FALSE(Build(b.p, s, b.env));
  EXPECT_EQ(s.Lines[0].Points, laid);
  // Emptying the reference removes the connection, so the next Build drops the line.
  Refer(b.p, b.valve2, 0, kRefEmpty, 0);
  EXPECT_TRUE(Build(b.p, s, b.env));
  EXPECT_TRUE(s.Lines.empty());
}

TEST(SchemaBuild, ConsumerIndex) {
  BuildProject b;
  Refer(b.p, b.pump1, 0, 1, 0);
  Refer(b.p, b.pump2, 1, 1, 0, true);
  // RefNum 7 names an output the TRIG does not have, so Pump 3 is no consumer.
  Refer(b.p, b.pump3, 0, 1, 7);  // no output 7: not a consumer
  Refer(b.p, b.valve2, 0, kRefConst, 1);
  TOutputDevice idx(b.p);
  // Of takes the component index: component 2 is the Output that RefNum 0 refers to.
  const auto& k = idx.Of(1, 2);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].Addr, 0);
  EXPECT_EQ(k[0].CompIndex, 0);
  EXPECT_EQ(k[1].Addr, 3);
  EXPECT_EQ(k[1].CompIndex, 1);
  EXPECT_TRUE(k[1].Invertor);
  // Component 0 is the Set input and address 999 has no block, so both give an empty list.
  EXPECT_TRUE(idx.Of(1, 0).empty());
  EXPECT_TRUE(idx.Of(999, 0).empty());
}

// --- Geometry and editing rules ----------------------------------------------

TslBrick Trig(int32_t left, int32_t top) {
  // Trig builds by hand a brick with the TRIG size and pins Build gives; each pin holds its
  // component index, its offset from the top and its name.
  TslBrick b;
  b.Left = left;
  b.Top = top;
  b.Width = 90;
  b.Height = 66;
  // PinY(0) is 26 and PinY(1) 42, as the pin positions below show.
  for (int i = 0; i < 2; ++i) b.InputPins.push_back({i, PinY(static_cast<size_t>(i)), i ? "Reset" : "Set"});
  b.OutputPins.push_back({2, PinY(0), "Output"});
  return b;
}

TEST(SchemaGeometry, HitZones) {
  TslBrick b = Trig(0, 0);
  struct Case {
    int32_t x, y;
    BrickHit hit;
  } cases[] = {
      {5, 26, {BrickZone::InputPin, 0}},  {5, 29, {BrickZone::InputPin, 0}},  {5, 30, {}},
      {5, 23, {BrickZone::InputPin, 0}},  {5, 22, {}},                        {5, 45, {BrickZone::InputPin, 1}},
      {5, 58, {}},                        {85, 26, {BrickZone::OutputPin, 0}}, {85, 42, {}},
      {5, 5, {}},                         {40, 18, {BrickZone::Title}},       {40, 19, {BrickZone::Body}},
      {40, 50, {BrickZone::Footer}},      {10, 49, {BrickZone::Body}},        {80, 66, {BrickZone::Footer}},
  };
  // The cases show an input pin catching y from 23 to 29 around its 26, the title taking y up to
  // 18 at mid-width, the body starting at 19 and the footer reaching the bottom edge at 66.
  for (const auto& c : cases) EXPECT_EQ(HitTest(b, c.x, c.y), c.hit) << c.x << "," << c.y;
  // An input pin sits on the left edge at top plus PinY: 200 + 42 = 242; an output pin sits on the
  // right edge, 100 + 90 = 190.
  EXPECT_EQ(InputPinPos(Trig(100, 200), 1), (TslPoint{100, 242}));
  EXPECT_EQ(OutputPinPos(Trig(100, 200), 0), (TslPoint{190, 226}));
  TslInputMark in{0, 0, true, "5"};
  TslOutputMark out{2, 0, "TRIG.Pump 1.Set", ""};
  const TextMetrics& font = SchemaFont();
  // An input mark lies left of the brick, ending at its left edge, as wide as its text plus 4 and
  // centred on the pin's y 226.
  TslRect ri = InputMarkRect(Trig(100, 200), in, font);
  EXPECT_EQ(ri.Right(), 100);
  EXPECT_EQ(ri.Width, font.Width("5") + 4);
  EXPECT_EQ(ri.Top + ri.Height / 2, 226);
  EXPECT_EQ(OutputMarkRect(Trig(100, 200), out, font).Left, 190);
}

TEST(SchemaGeometry, Route) {
  using P = std::vector<TslPoint>;
  // Each case routes a line from p1 to p2 starting from the stored points in before.
  struct Case {
    const char* what;
    P before;
    TslPoint p1, p2;
    P after;
  } cases[] = {
      {"forward", {}, {100, 50}, {300, 80}, {{100, 50}, {200, 50}, {200, 80}, {300, 80}}},
      {"backward", {}, {100, 50}, {50, 90}, {{100, 50}, {120, 50}, {120, 70}, {30, 70}, {30, 90}, {50, 90}}},
      {"backward and up, halves towards zero", {}, {100, 50}, {50, 15},
       {{100, 50}, {120, 50}, {120, 33}, {30, 33}, {30, 15}, {50, 15}}},
      {"the input end moved", {{100, 50}, {180, 50}, {180, 80}, {300, 80}}, {100, 50}, {320, 100},
       {{100, 50}, {180, 50}, {180, 100}, {320, 100}}},
      {"both ends moved", {{100, 50}, {180, 50}, {180, 80}, {300, 80}}, {108, 54}, {308, 84},
       {{108, 54}, {188, 54}, {188, 84}, {308, 84}}},
      {"a stored route of an odd count", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {100, 50}, {300, 80},
       {{100, 50}, {200, 50}, {200, 80}, {300, 80}}},
  };
  // Forward, the vertical sits at p1.x + (p2.x − p1.x) / 2 = 200; backward, the line runs 20 past
  // each end and turns at p1.y + (p2.y − p1.y) / 2, and for 50 and 15 that is 50 + (−35) / 2 = 33,
  // since the division truncates towards zero.
  for (const auto& c : cases) {
    TslLine l;
    l.Points = c.before;
    Route(l, c.p1, c.p2);
    EXPECT_EQ(l.Points, c.after) << c.what;
  }
}

// Two bricks: Trig at (0, 0) feeds the Set input of Trig at (200, 100).
TslSchema TwoBricks() {
  // The output pin of the first brick is at (90, 26) and the Set pin of the second at (200, 126),
  // so RouteAll puts the vertical at 90 + 110 / 2 = 145.
  TslSchema s;
  s.Bricks = {Trig(0, 0), Trig(200, 100)};
  s.Bricks[1].Addr = 1;
  TslLine l;
  l.OutBrick = 0;
  l.OutPin = 0;
  l.InBrick = 1;
  l.InPin = 0;
  s.Lines.push_back(l);
  RouteAll(s);
  return s;
}

TEST(SchemaGeometry, Segments) {
  TslSchema s = TwoBricks();
  using P = std::vector<TslPoint>;
  ASSERT_EQ(s.Lines[0].Points, (P{{90, 26}, {145, 26}, {145, 126}, {200, 126}}));
  // A segment catches points within 3 pixels: y 29 is 3 from 26 and hits, y 30 misses.
  EXPECT_EQ(HitSegment(s.Lines[0], 120, 29), 0);
  EXPECT_EQ(HitSegment(s.Lines[0], 120, 30), -1);
  EXPECT_EQ(HitSegment(s.Lines[0], 148, 80), 1);
  EXPECT_EQ(HitSegment(s.Lines[0], 146, 20), -1);  // beyond the segment's ends
  // The line's end point counts for the last segment, 2.
  EXPECT_EQ(HitSegment(s.Lines[0], 200, 126), 2);

  // The first and the last segment do not move.
  EXPECT_FALSE(DragSegment(s, 0, 0, 0, 40));
  EXPECT_FALSE(DragSegment(s, 0, 2, 0, 40));
  // The middle, vertical segment moves sideways; 171 snaps to 168.
  EXPECT_TRUE(DragSegment(s, 0, 1, 171, 0));
  EXPECT_EQ(s.Lines[0].Points, (P{{90, 26}, {168, 26}, {168, 126}, {200, 126}}));

  // A new segment on the vertical one, dragged out and deleted again.
  ASSERT_TRUE(AddSegment(s, 0, 1, 0, 70));
  EXPECT_EQ(s.Lines[0].Points, (P{{90, 26}, {168, 26}, {168, 70}, {168, 70}, {168, 126}, {200, 126}}));
  // Segment 3 is now the lower vertical part, from (168, 70) down; moving it to x 120 stretches
  // segment 2 into a horizontal step.
  ASSERT_TRUE(DragSegment(s, 0, 3, 120, 0));
  EXPECT_EQ(s.Lines[0].Points, (P{{90, 26}, {168, 26}, {168, 70}, {120, 70}, {120, 126}, {200, 126}}));
  // Here the merged vertical lands at the mean of the two old ones, (168 + 120) / 2 = 144.
  ASSERT_TRUE(DeleteSegment(s, 0, 0));  // raised to segment 2
  EXPECT_EQ(s.Lines[0].Points, (P{{90, 26}, {144, 26}, {144, 126}, {200, 126}}));
  EXPECT_FALSE(DeleteSegment(s, 0, 1));  // 4 points: nothing to delete
  EXPECT_FALSE(AddSegment(s, 5, 0, 0, 0));
  // Rebuilding drops the user's route and gives the automatic vertical at 145 again.
  ASSERT_TRUE(RebuildLine(s, 0));
  EXPECT_EQ(s.Lines[0].Points[1].x, 145);
}

TEST(SchemaGeometry, DeleteSegmentKeepsTheRouteOrthogonal) {
  // A 6-point loop becomes a 4-point route with the vertical midway.
  TslLine l;
  Route(l, {100, 50}, {50, 90});
  TslSchema s;
  s.Lines.push_back(l);  // no bricks: the ends stay where they are
  // The loop's verticals at x 120 and 30 merge to the mean 75, and the horizontal pieces follow
  // the two ends at y 50 and 90.
  ASSERT_TRUE(DeleteSegment(s, 0, 3));
  EXPECT_EQ(s.Lines[0].Points, (std::vector<TslPoint>{{100, 50}, {75, 50}, {75, 90}, {50, 90}}));
}

TEST(SchemaGeometry, Junctions) {
  TslSchema s;
  s.Bricks = {Trig(0, 0), Trig(300, 0), Trig(300, 100)};
  // Both lines leave brick 0's output and end at the Reset input of a different brick, at y 42 and
  // 142.
  for (size_t in : {1u, 2u}) {
    TslLine l;
    l.OutBrick = 0;
    l.OutPin = 0;
    l.InBrick = static_cast<int32_t>(in);
    l.InPin = 1;
    s.Lines.push_back(l);
  }
  RouteAll(s);
  // Both run out at y 26 to x 195; the lower one forks off the other's vertical.
  EXPECT_EQ(s.Junctions, (std::vector<TslPoint>{{195, 26}, {195, 42}}));
}

TEST(SchemaGeometry, SelectingAndDragging) {
  TslSchema s = TwoBricks();
  // SnapDrag rounds a drag to a multiple of 4 towards zero: 7 gives 4 and −7 gives −4.
  EXPECT_EQ(SnapDrag(7), 4);
  EXPECT_EQ(SnapDrag(-7), -4);
  SelectBrick(s, 0, false);
  EXPECT_TRUE(s.Bricks[0].Selected);
  SelectBrick(s, 1, true);
  EXPECT_TRUE(s.Bricks[0].Selected && s.Bricks[1].Selected);
  SelectBrick(s, 1, false);  // one of several: the group stays for a drag
  EXPECT_TRUE(s.Bricks[0].Selected && s.Bricks[1].Selected);
  // Brick 0 at x 0 cannot go left: the horizontal part is undone for both.
  EXPECT_TRUE(MoveSelectedBricks(s, -7, 11));
  EXPECT_EQ(std::make_pair(s.Bricks[0].Left, s.Bricks[0].Top), std::make_pair(0, 8));
  EXPECT_EQ(std::make_pair(s.Bricks[1].Left, s.Bricks[1].Top), std::make_pair(200, 108));
  // Both ends moved by the same step: the route moved with them.
  EXPECT_EQ(s.Lines[0].Points[1], (TslPoint{145, 34}));
  // Both −3 and 2 snap to 0, so nothing moves and the call returns false.
  EXPECT_FALSE(MoveSelectedBricks(s, -3, 2));
  // Adding to the selection a brick that is already selected takes it out.
  SelectBrick(s, 1, true);
  EXPECT_FALSE(s.Bricks[1].Selected);
  // A plain click selects only brick 1, so brick 0 is deselected.
  SelectBrick(s, 1, false);
  EXPECT_FALSE(s.Bricks[0].Selected);

  DeselectAllBricks(s);
  SelectInBand(s, 250, 300, 95, 150);  // drawn from bottom right: overlaps brick 1 only
  EXPECT_FALSE(s.Bricks[0].Selected);
  EXPECT_TRUE(s.Bricks[1].Selected);

  // The point (5, 26) is on input pin 0 of brick 1, as in the hit zones above.
  SelectPin(s, 1, HitTest(s.Bricks[1], 5, 26));
  EXPECT_TRUE(s.Bricks[1].InputPins[0].PinSelected);
  int32_t seg = -1;
  EXPECT_EQ(SelectLineAt(s, 146, 80, false, &seg), 0);
  EXPECT_EQ(seg, 1);
  EXPECT_TRUE(s.Lines[0].LineSelected);
  // Selecting a line highlights the bricks at both its ends and clears brick and pin selection.
  EXPECT_TRUE(s.Bricks[0].Highlighted && s.Bricks[1].Highlighted);
  EXPECT_FALSE(s.Bricks[1].Selected);
  EXPECT_FALSE(s.Bricks[1].InputPins[0].PinSelected);
  // A click that hits no line returns −1, leaves no line selected and clears the highlights.
  EXPECT_EQ(SelectLineAt(s, 400, 400, false), -1);
  EXPECT_EQ(SelectedLine(s), -1);
  EXPECT_FALSE(s.Bricks[0].Highlighted);

  TslComment c;
  // A default comment spans (50, 50) to (250, 170): (249, 169) is inside the size grip in its
  // bottom right corner, (237, 169) is not.
  EXPECT_TRUE(CommentSizeGrip(c, 249, 169));
  EXPECT_FALSE(CommentSizeGrip(c, 237, 169));
  // The move snaps too: 9 becomes 8 and −9 becomes −8, giving (58, 42).
  MoveComment(c, 9, -9);
  EXPECT_EQ(std::make_pair(c.Left, c.Top), std::make_pair(58, 42));
}

// --- Operations on the project ---------------------------------------------

TEST(SchemaEdit, AutoOrderByPosition) {
  TProject p;
  p.Groups.items = {{1, 0, "All", "B*", ""}};
  auto* a = Add(p, "AND", "B a");
  auto* b = Add(p, "AND", "B b");
  auto* c = Add(p, "AND", "B c");
  auto* outside = Add(p, "AND", "X");
  // The three blocks on the schema hold orders 7, 3 and 12; the block outside the group holds 5
  // and must keep it.
  p.Edit(a->Addr)->Order = 7;
  p.Edit(b->Addr)->Order = 3;
  p.Edit(c->Addr)->Order = 12;
  p.Edit(outside->Addr)->Order = 5;
  TslSchema& s = *CreateSchema(p, 1);
  Build(p, s);
  // Placed in reverse reading order: (10, 150), (200, 110), (40, 100).
  s.Bricks[0].Left = 40;
  s.Bricks[0].Top = 100;
  s.Bricks[1].Left = 200;
  s.Bricks[1].Top = 110;
  s.Bricks[2].Left = 10;
  s.Bricks[2].Top = 150;
  // After the swap the list holds B c, B b, B a, so their list order no longer matches their
  // positions.
  std::swap(s.Bricks[0], s.Bricks[2]);
  // In reading order B a (40, 100) and B b (200, 110) share a row, their tops 10 apart, and B c
  // (10, 150) comes after; the orders 3, 7, 12 are handed out in that order, so B a and B b trade
  // values and B c keeps 12.
  AutoOrderResult r = AutoOrder(p, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.changed, 2u);  // B c keeps 12
  EXPECT_EQ((std::vector<uint16_t>{p.Dev(0)->Order, p.Dev(1)->Order, p.Dev(2)->Order, p.Dev(3)->Order}),
            (std::vector<uint16_t>{3, 7, 12, 5}));
  // The bricks are also reordered into reading order.
  EXPECT_EQ((std::vector<uint16_t>{s.Bricks[0].Addr, s.Bricks[1].Addr, s.Bricks[2].Addr}),
            (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(AutoOrder(p, s).changed, 0u);

  // Bricks closer than 31 pixels both ways keep their order.
  s.Bricks[1].Left = 20;
  s.Bricks[1].Top = 120;
  EXPECT_EQ(AutoOrder(p, s).changed, 0u);

  // Two blocks with one order: refused, naming them.
  p.Edit(2)->Order = 3;
  r = AutoOrder(p, s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Порядок не выстроен: одинаковый порядок обработки у блоков схемы\r\n3: AND.B a, AND.B c");
  EXPECT_EQ(p.Dev(1)->Order, 7);
}

TEST(SchemaEdit, RenameChangesTheFirstMarkOnly) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"Pumps;Valves", "Pumps2;Valves"}, {"Valves;Pumps", "Valves;Pumps2"}, {"Pumps", "Pumps2"},
      {"PumpsX;Pumps;Pumps", "PumpsX;Pumps2;Pumps"}, {"Pump;Valves", "Pump;Valves"}, {"", ""},
  };
  TProject p;
  p.Groups.items = {{1, 0, "Pumps", "", ""}};
  // One AND block for each case, in case order, so block i holds cases[i].before.
  for (const auto& c : cases) p.Edit(Add(p, "AND", "b")->Addr)->GroupStr = c.before;
  TslSchema& s = *CreateSchema(p, 1);
  // A new schema takes its group's name as alias.
  EXPECT_EQ(s.Alias, "Pumps");
  // Only a mark equal to the old alias as a whole is replaced, the first such mark per block:
  // "PumpsX" and "Pump" do not match, and RenameSchema returns the number of blocks changed, 4.
  EXPECT_EQ(RenameSchema(p, s, "Pumps2"), 4u);
  EXPECT_EQ(s.Alias, "Pumps2");
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(p.Dev(i)->GroupStr, cases[i].after) << cases[i].before;
  // The blocks keep their membership through the new mark.
  EXPECT_EQ(BlocksOfGroup(p, 1).size(), 4u);
}

TEST(SchemaEdit, ConnectAndDisconnect) {
  BuildProject b;
  // Valve 2's Reset starts empty but with the inverter set, to show that Connect keeps it.
  Refer(b.p, b.valve2, 1, kRefEmpty, 0, true);
  TslSchema& s = b.Schema();
  Build(b.p, s, b.env);
  s.LinkMode = true;
  // Brick 0 has a single output pin, so output pin 1 does not exist and Connect fails.
  EXPECT_FALSE(Connect(b.p, s, 0, 1, 1, 1));  // no output pin 1
  // Connecting output pin 0 of Valve 1 to input pin 1 (Reset) of Valve 2 ends link mode and adds
  // the line.
  ASSERT_TRUE(Connect(b.p, s, 0, 0, 1, 1, b.env));
  EXPECT_FALSE(s.LinkMode);
  const TDevComp& c = b.p.Dev(2)->Comps[1];
  EXPECT_EQ(c.RefAddr, 1);
  EXPECT_EQ(c.RefNum, 0);
  EXPECT_EQ(c.Invertor, 1);  // the inverter stays
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_TRUE(s.Bricks[1].InputPins[1].PinInverted);
  // DeleteSelectedReference acts only on a selected line, clearing the input's reference and the
  // line.
  EXPECT_FALSE(DeleteSelectedReference(b.p, s, b.env));  // no line selected
  s.Lines[0].LineSelected = true;
  ASSERT_TRUE(DeleteSelectedReference(b.p, s, b.env));
  EXPECT_TRUE(b.p.Dev(2)->Comps[1].IsEmptyRef());
  EXPECT_TRUE(s.Lines.empty());
  // A write-only output is no source: the reference dialog does not offer it.
  b.p.Edit(1)->Comps[2].Access = 1;
  EXPECT_FALSE(LinkSource(b.p, s, 0, 0));
  EXPECT_FALSE(Connect(b.p, s, 0, 0, 1, 1, b.env));
  EXPECT_TRUE(b.p.Dev(2)->Comps[1].IsEmptyRef());
  // With Access 2 the same output can be linked again.
  b.p.Edit(1)->Comps[2].Access = 2;
  EXPECT_TRUE(LinkSource(b.p, s, 0, 0));
}

TEST(SchemaEdit, CanvasAndComments) {
  TslSchema s;
  // SetCanvasSize applies the limits used when loading: 500 is raised to 1024 and 9000 cut to
  // 6144.
  SetCanvasSize(s, 500, 9000);
  EXPECT_EQ(std::make_pair(s.Width, s.Height), std::make_pair(1024, 6144));
  TslComment& c = AddComment(s);
  EXPECT_EQ((std::vector<int32_t>{c.Left, c.Top, c.Width, c.Height, c.Font.Size}),
            (std::vector<int32_t>{50, 50, 200, 120, 12}));
  EXPECT_EQ(c.Caption, "Комментарий");
  // Removing by index succeeds once; a second call finds no comment at index 0 and returns false.
  EXPECT_TRUE(RemoveComment(s, 0));
  EXPECT_FALSE(RemoveComment(s, 0));
}

}  // namespace
}  // namespace mv
