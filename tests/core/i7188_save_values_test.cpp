// Applying a save table to the project: what is accepted, the counts, the
// confirmations and the restore on cancel, and the COM window's log file.
#include <gtest/gtest.h>

#include <filesystem>

#include "LoaderHome.h"
#include "load_i7188/SaveValues.h"
#include "model/Project.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"

namespace mv {
namespace {

using test::LoaderHome;

// Answers the confirmations in turn and keeps them.
class ScriptedSink : public RecordingSink {
 public:
  explicit ScriptedSink(std::vector<Answer> a) : answers_(std::move(a)) {}
  Answer Ask(const std::string& text, Buttons b) override {
    RecordingSink::Ask(text, b);
    Answer a = next_ < answers_.size() ? answers_[next_] : Answer::Ok;
    ++next_;
    return a;
  }

 private:
  std::vector<Answer> answers_;
  size_t next_ = 0;
};

class SaveTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Make(p);
    table = h / "Temp/t.stb";
  }
  // Every value 7 to begin with.
  void Make(TProject& q) {
    h.MakeProject(q);
    q.ChangeComps([](const TBaseDevice&, const TDevComp&) { return true; },
                  [](TBaseDevice&, TDevComp& c) { c.Value = "7"; });
  }
  // Lines for the CNT block at 0 and the ODV block at 2 (outputs 0 and 2).
  std::string Row(const char* type, int addr, int num, int value) {
    return SaveTableLineText({type, static_cast<uint16_t>(addr), static_cast<uint8_t>(num),
                              static_cast<uint16_t>(value)}) + "\r\n";
  }
  std::string Value(int addr, int num) { return p.Dev(addr)->Comps[p.Dev(addr)->FindOutput(num)].Value; }
  LoaderHome h;
  TProject p;
  std::string table;
};

const char kNone[] = "Не принято ни одного сохраняемого значения! Вы уверены, что хотите продолжить?\n";
const char kZeroed[] = "Все принятые сохраняемые значения обнулены! Вы уверены, что хотите продолжить?\n";
const char kMost[] =
    "Большая часть сохраняемых значений подверглась изменению! Вы уверены, что хотите продолжить?\n";

TEST_F(SaveTable, AcceptsOnlyMatchingSaveableOutputs) {
  p.Edit(2)->Comps[p.Edit(2)->FindOutput(2)].TagSaveable = 0;
  h.Write("Temp/t.stb", Row("CNT", 0, 0, 7) +      // equal: accepted, not changed
                            "\r\n" +                 // empty lines are no values
                            Row("TRIG", 0, 0, 9) +   // another type at that address
                            Row("ODV", 2, 2, 5) +    // not saveable
                            Row("ODV", 2, 9, 5) +    // no such output
                            Row("ODV", 99, 0, 5) +   // no such block
                            Row("ODV", 2, 0, 0x1234));
  ScriptedSink sink({});
  ApplyCounts n;
  EXPECT_EQ(ApplySaveTable(p, h.folder(), table, "", sink, &n), 0);
  EXPECT_EQ(n.total, 6);
  EXPECT_EQ(n.accepted, 2);
  EXPECT_EQ(n.changed, 1);
  EXPECT_EQ(n.zeroed, 0);
  EXPECT_EQ(Value(2, 0), "4660");
  EXPECT_EQ(Value(0, 0), "7");
  EXPECT_EQ(Value(2, 2), "7");
  EXPECT_TRUE(p.Modified);
  EXPECT_NE(sink.lines.find(" - Сохраняемые значения загружены:\n====================================\n"
                            "  всего    - 6\n  принято  - 2\n  изменено - 1\n  обнулено - 0\n"
                            "====================================\n\n"),
            std::string::npos);
  EXPECT_EQ(sink.questions, "");
}

TEST_F(SaveTable, ConfirmationsAndTheirThresholds) {
  const struct {
    std::string rows;
    std::string questions;
  } cases[] = {
      {"", kNone},
      // Four accepted, two changed: not more than half.
      {Row("CNT", 0, 0, 1) + Row("TRIG", 1, 0, 2) + Row("ODV", 2, 0, 7) + Row("ODV", 2, 2, 7), ""},
      // Three of four changed.
      {Row("CNT", 0, 0, 1) + Row("TRIG", 1, 0, 2) + Row("ODV", 2, 0, 3) + Row("ODV", 2, 2, 7), kMost},
      // All accepted values zeroed, which is also most of them.
      {Row("CNT", 0, 0, 0) + Row("TRIG", 1, 0, 0), std::string(kZeroed) + kMost},
  };
  for (const auto& c : cases) {
    TProject q;
    Make(q);
    h.Write("Temp/t.stb", c.rows);
    ScriptedSink sink({});
    EXPECT_EQ(ApplySaveTable(q, h.folder(), table, "", sink), 0);
    EXPECT_EQ(sink.questions, c.questions) << c.rows;
  }
}

TEST_F(SaveTable, CancelRestoresEveryValue) {
  // A parameter the table does not name, changed before, must also survive.
  p.Edit(2)->Comps[p.Edit(2)->FindOutput(1)].Value = "250";
  p.Modified = false;
  h.Write("Temp/t.stb", Row("CNT", 0, 0, 0) + Row("TRIG", 1, 0, 0));
  ScriptedSink sink({Answer::Ok, Answer::Cancel});  // the zeroed one passes, the second is refused
  EXPECT_EQ(ApplySaveTable(p, h.folder(), table, "", sink), 2);
  EXPECT_EQ(sink.questions, std::string(kZeroed) + kMost);
  EXPECT_EQ(Value(0, 0), "7");
  EXPECT_EQ(Value(1, 0), "7");
  EXPECT_EQ(Value(2, 1), "250");
  EXPECT_FALSE(p.Modified);
  EXPECT_NE(sink.lines.find("Загрузка сохраняемых значений отменена.\n"), std::string::npos);

  // A refused first question asks no more.
  h.Write("Temp/t.stb", "");
  ScriptedSink first({Answer::Cancel});
  EXPECT_EQ(ApplySaveTable(p, h.folder(), table, "", first), 2);
  EXPECT_EQ(first.questions, kNone);
}

TEST_F(SaveTable, TheComWindowKeepsALogFileOfTheChanges) {
  p.Edit(0)->Comps[p.Edit(0)->FindOutput(0)].Value = "x";  // not a number: counts as 0
  h.Write("Temp/t.stb", Row("CNT", 0, 0, 0) + Row("ODV", 2, 0, 300));
  ScriptedSink sink({});
  const std::string log = h / "Temp/run.log";
  EXPECT_EQ(ApplySaveTable(p, h.folder(), table, log, sink), 0);
  const TBaseDevice& odv = *p.Dev(2);
  EXPECT_EQ(h.Read("Temp/run.log"),
            "Изменено:   \"ODV." + odv.Name + "\"  (" + odv.Comps[odv.FindOutput(0)].OpcTagName() +
                ")    7 -> 300\r\n\r\n\r\n====================================\r\n"
                "  всего    - 2\r\n  принято  - 2\r\n  изменено - 1\r\n  обнулено - 0\r\n"
                "====================================\r\n");
  EXPECT_NE(sink.lines.find(" - Сохраняемые значения загружены в файл: " + log + "\n"), std::string::npos);

  ScriptedSink missing({});
  EXPECT_EQ(ApplySaveTable(p, h.folder(), h / "Temp/none.stb", log, missing), 1);
  EXPECT_NE(missing.lines.find("Ошибка открытия файла!\n"), std::string::npos);
}

TEST(SaveTableLines, ShortHexFieldsAreAccepted) {
  SaveTableLine l = ParseSaveTableLine("ODV;12;2;FF");
  EXPECT_EQ(l.addr, 0x12);
  EXPECT_EQ(l.num, 2);
  EXPECT_EQ(l.value, 0xFF);
  EXPECT_EQ(SaveTableLineText(l), "ODV;0012;02;00FF");
}

}  // namespace
}  // namespace mv
