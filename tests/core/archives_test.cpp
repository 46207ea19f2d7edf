// Tag archives (".atg") and message settings (".ams").
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "model/Messages.h"
#include "model/TagArchives.h"
#include "model/Project.h"

namespace mv {
namespace {

TEST(Archives, WriteReadAndIds) {
  TProject p;
  p.Settings.ModuleName = "M1";
  auto* d = test::Add(p, "CNT", "Counter");
  d->EnableTag(2, 0, 0, 0);
  // Only comp 2 gets an archive id, so archive 3 lists one tag and archive 1 lists none.
  d->EnableTag(3, 2, 0, 0);
  d->Comps[2].TagArcId = 3;
  // Ids 1 and 3 leave 2 free, which NextFreeArcId must find.
  p.Archives.items = {{1, "fast", 500, 10, "Быстрый"}, {3, "SLOW", 1000, 100, ""}};
  std::string text = WriteTagArchives(p);
  EXPECT_EQ(text,
            "[TagLogMain]\r\nOpcAccessPath=M1\r\nArcCount=2\r\n"
            "[TagLogArc0]\r\nArcId=1\r\nName=fast\r\nDescription=Быстрый\r\nPeriod=500\r\nSize=10\r\nTagCount=0\r\n"
            "[TagLogArc1]\r\nArcId=3\r\nName=SLOW\r\nDescription=\r\nPeriod=1000\r\nSize=100\r\nTagCount=1\r\n"
            "Tag0=CNT_Counter_Cnt;CNT Counter Cnt\r\n");
  // Cleared so that only the read can bring the id 3 back.
  d->Comps[2].TagArcId = 0;
  ASSERT_TRUE(ReadTagArchives(p, text, "a.atg").ok);
  EXPECT_EQ(p.Archives.items[0].Name, "FAST");  // names come back in capitals
  EXPECT_EQ(d->Comps[2].TagArcId, 3);
  EXPECT_EQ(p.Archives.NextFreeArcId(), 2);
  // Archives without ids are numbered 1, 2 ...
  ASSERT_TRUE(ReadTagArchives(p, "[TagLogMain]\r\nArcCount=2\r\n[TagLogArc0]\r\nName=a\r\n[TagLogArc1]\r\nName=b\r\n", "a").ok);
  EXPECT_EQ(p.Archives.items[0].ArcId, 1);
  EXPECT_EQ(p.Archives.items[1].ArcId, 2);
  // A section without Period gets 1000.
  EXPECT_EQ(p.Archives.items[1].Period, 1000);
  // Deleting an archive frees its tags.
  d->Comps[2].TagArcId = 2;
  // Index 1 is the archive with id 2, the one the comp now points to.
  p.Archives.Remove(p, 1);
  EXPECT_EQ(d->Comps[2].TagArcId, 0);
  EXPECT_EQ(p.Archives.items.size(), 1u);
  // A file that promises more than it holds is reported.
  EXPECT_FALSE(ReadTagArchives(p, "[TagLogMain]\r\nArcCount=2\r\n[TagLogArc0]\r\nName=a\r\n", "x.atg").ok);
}

TEST(Messages, TagTextsPlacesAndDefaults) {
  TProject p;
  p.Settings.ModuleName = "M1";
  auto* d = test::Add(p, "TRIG", "Pump");
  auto* e = test::Add(p, "TRIG", "Valve");
  d->EnableTag(2, 0, 0, 0);
  e->EnableTag(2, 0, 0, 0);
  // Pump uses its own text and place; Valve keeps the default text, its block name, with use-text
  // 0.
  d->Comps[2].TagMesId = 5;
  d->Comps[2].TagMesUseText = 1;
  d->Comps[2].SetTagMesText("Pump; fault");
  d->Comps[2].SetTagMesPlace("Hall 2");
  e->Comps[2].TagMesId = 5;
  p.Messages.items = {{5, "Авария", 3, 1, 2, 3, 4, 5, 6, 0, 7}};
  std::string text = WriteMessages(p);
  // The place is written inside braces after the text, followed by the use-text flag.
  EXPECT_NE(text.find("Tag0=TRIG_Pump_Output;Pump; fault{place=Hall 2};1\r\nTag1=TRIG_Valve_Output;Valve;0\r\n"),
            std::string::npos)
      << text;
  d->Comps[2] = TDevComp(d->Comps[2]);
  // Cleared so the read must restore text and place.
  d->Comps[2].SetTagMesText("");
  d->Comps[2].SetTagMesPlace("");
  ASSERT_TRUE(ReadMessages(p, text, "m.ams").ok);
  EXPECT_EQ(d->Comps[2].TagMesText(), "Pump; fault");  // a ";" in the text is kept
  EXPECT_EQ(d->Comps[2].TagMesPlace(), "Hall 2");
  EXPECT_EQ(d->Comps[2].TagMesUseText, 1);
  EXPECT_EQ(WriteMessages(p), text);  // repeated saving does not change the texts
  // A message given only its id reads back with EventType and EventVal 1.
  ASSERT_TRUE(ReadMessages(p, "[MesLogMain]\r\nMesCount=1\r\n[MesLogArc0]\r\nMesId=9\r\n", "m").ok);
  EXPECT_EQ(p.Messages.items[0].EventType, 1);
  EXPECT_EQ(p.Messages.items[0].EventVal, 1);
  // Remove takes an index, not a MesId.
  p.Messages.Remove(p, 0);
  EXPECT_TRUE(p.Messages.items.empty());
}

}  // namespace
}  // namespace mv
