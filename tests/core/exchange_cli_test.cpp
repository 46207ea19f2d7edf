// morvantis-cli: export-group, import-group, export-csv, transform and
// auto-order end to end on project files.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "CliRun.h"

#include <cstdio>
#include <sys/wait.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"

namespace mv {
namespace {

using test::TempDir;
using test::U8;

using test::CliRun;

// Runs the command-line tool from the build's home folder and returns its exit code and output;
// these tests expect 0 on success, 1 when a command is refused, and 2 for a group id that is no
// number, an unknown transform, or --old without --new.
CliRun Cli(const std::string& args) { return test::RunCli(mv::test::BuildHomeDir(), args); }

// A group "Насос 1" with its pump and an MCHA machine, and a valve outside
// that reads the pump and is read by it.
std::string SavePlant(const TempDir& dir) {
  TProject p;
  p.Settings.ProjectName = "plant";
  p.Groups.items = {{1, 0, "Насос 1", "Насос 1*", ""}};
  TBaseDevice* pump = test::Add(p, "TRIG", "Насос 1", "P1");
  test::Add(p, "MCHA", "Насос 1 машина", "M1");
  TBaseDevice* valve = test::Add(p, "TRIG", "Клапан", "V");
  // Addresses follow the adds: pump 0, machine 1, valve 2. With the orders below, the valve is
  // processed before the pump it reads, and the pump reads the valve back, so the two form a
  // cycle.
  valve->Comps[0].RefAddr = 0;     // reads the pump, which is processed later
  pump->Comps[1].RefAddr = 2;      // reads the valve
  // This tag on the pump's Output is the one irregular-to-req later converts, which the last check
  // reads back as TagExtType 1.
  pump->EnableTag(2, 0, 0, 2);
  valve->Order = 0;
  pump->Order = 1;
  p.Edit(1)->Order = 2;
  std::string f = dir / "plant.ziv";
  EXPECT_TRUE(SaveProject(p, f).ok);
  return f;
}

TEST(ExchangeCli, ExportAndImportAGroup) {
  TempDir dir;
  std::string f = SavePlant(dir);
  std::string set = dir / "set";
  EXPECT_EQ(Cli("export-group " + f + " 1 " + set).code, 0);
  EXPECT_EQ(test::ReadFile(set + ".cp2").substr(0, 27), "~0000:0001 TRIG [P1]Насос 1");
  // Group 7 does not exist, so the export is refused with 1; "x" is not a number, so it fails with
  // 2.
  EXPECT_EQ(Cli("export-group " + f + " 7 " + set).code, 1);
  EXPECT_EQ(Cli("export-group " + f + " x " + set).code, 2);
  // The base "plant" would put the set beside plant.ziv, so it is refused, and the output names
  // the project file.
  CliRun clash = Cli("export-group " + f + " 1 " + dir / "plant");
  EXPECT_EQ(clash.code, 1);
  EXPECT_EQ(clash.out, U8(u8"Файлы экспорта не могут носить имя проекта:\n") + dir / "plant.ziv\n");

  // A damaged set changes nothing.
  std::string before = test::ReadFile(f);
  std::string cp1 = test::ReadFile(set + ".cp1");
  // Dropping the last 10 bytes leaves .cp1 with records that no longer match the blocks in .cp2,
  // so the import must fail before the project file is written.
  test::WriteFile(set + ".cp1", cp1.substr(0, cp1.size() - 10));
  CliRun bad = Cli("import-group " + f + " " + set);
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, U8(u8"Ошибка чтения файла:\n") + set + U8(u8".cp1\nЗаписи компонентов не соответствуют блокам\n"));
  EXPECT_EQ(test::ReadFile(f), before);
  test::WriteFile(set + ".cp1", cp1);
  EXPECT_EQ(Cli("import-group " + f + " " + dir / "none").code, 1);
  // Group 9 does not exist as a parent; --old without --new is treated as an argument error, not a
  // refusal.
  EXPECT_EQ(Cli("import-group " + f + " " + set + " --under 9").code, 1);
  EXPECT_EQ(Cli("import-group " + f + " " + set + " --old 1").code, 2);
  EXPECT_EQ(test::ReadFile(f), before);

  // The base is accepted with its .cpy extension. Both blocks are imported because both names
  // contain "1"; they take the free addresses 3 and 4, under a new group "Насос 2" whose parent is
  // group 1.
  CliRun ok = Cli("import-group " + f + " " + set + ".cpy --under 1 --old 1 --new 2");
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_EQ(ok.out, U8(u8"Импортировано логических блоков: 2\n"));
  TProject p;
  ASSERT_TRUE(OpenProject(p, f).ok);
  ASSERT_EQ(p.Groups.items.size(), 2u);
  EXPECT_EQ(p.Groups.items[1].Name, "Насос 2");
  EXPECT_EQ(p.Groups.items[1].ParentId, 1);
  ASSERT_EQ(p.DeviceCount(), 5u);
  EXPECT_EQ(p.Dev(3)->Name, "Насос 2");
  // Reset pointed at the valve, which is not in the set, so the copy does not follow it to address
  // 2.
  EXPECT_EQ(p.Dev(3)->Comps[1].RefAddr, 0x7000);  // the valve stayed behind
  EXPECT_EQ(p.Dev(3)->Comps[2].OpcTagName(), "TRIG_P2_Output");
  EXPECT_EQ(p.Dev(4)->DevType, "MCHA");
}

// Sets damaged in transit: each is refused with the file and the record
// named, and the project's files stay as they were, byte for byte.
TEST(ExchangeCli, DamagedSetsAreRefusedAndChangeNothing) {
  TempDir dir;
  const std::string f = SavePlant(dir), set = dir / "set";
  ASSERT_EQ(Cli("export-group " + f + " 1 " + set).code, 0);
  const std::string cp1 = test::ReadFile(set + ".cp1"), cp2 = test::ReadFile(set + ".cp2");
  // The first block (TRIG at 0000) has three components: records 0 to 2.
  auto record = [&](size_t rec, size_t off, std::string bytes) {
    std::string r = cp1;
    // A record is 1260 bytes, and a string field starts with its length byte. For example,
    // record(0, 0, "\xC8") sets Name's length to 200 in the first record, and the expected message
    // says that exceeds its 128-byte field.
    r.replace(rec * 1260 + off, bytes.size(), bytes);
    return r;
  };
  struct Case {
    const char* what;
    std::string cp1, cp2;
    const char8_t* file;
    const char8_t* why;
  } cases[] = {
      {"a name longer than its field", record(0, 0, "\xC8"), cp2, u8".cp1",
       u8"Запись компонента 1 (блок 0000, компонент 0): длина строки Name 200 больше поля (128)"},
      {"a message place longer than its field", record(1, 668, "\x41"), cp2, u8".cp1",
       u8"Запись компонента 2 (блок 0000, компонент 1): длина строки TagMesPlace 65 больше поля (64)"},
      {"a NUL inside a name", record(2, 0, std::string("\x03" "A\0B", 4)), cp2, u8".cp1",
       u8"Запись компонента 3 (блок 0000, компонент 2): строка Name содержит недопустимый символ (0)"},
      {"a record the block's text does not keep", record(2, 131, "\x07"), cp2, u8".cp1",
       u8"Записи компонентов блока 0000 не соответствуют его тексту"},
      {"a NUL in the block texts", cp1, cp2.substr(0, 20) + std::string(1, '\0') + cp2.substr(21), u8".cp2",
       u8"Файл содержит байты NUL"},
  };
  std::vector<std::string> files;
  // Snapshot of the five project files, compared byte for byte after each refused import.
  for (const char* ext : {".ziv", ".mvp", ".flt", ".atg", ".ams"}) files.push_back(test::ReadFile(ChangeExt(f, ext)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(set + ".cp1", c.cp1);
    test::WriteFile(set + ".cp2", c.cp2);
    CliRun r = Cli("import-group " + f + " " + set);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, U8(u8"Ошибка чтения файла:\n") + set + U8(c.file) + "\n" + U8(c.why) + "\n");
    size_t k = 0;
    for (const char* ext : {".ziv", ".mvp", ".flt", ".atg", ".ams"}) EXPECT_EQ(test::ReadFile(ChangeExt(f, ext)), files[k++]) << ext;
  }
}

TEST(ExchangeCli, ServiceCommands) {
  TempDir dir;
  std::string f = SavePlant(dir);
  CliRun csv = Cli("export-csv " + f + " " + dir / "out.csv");
  EXPECT_EQ(csv.code, 0);
  EXPECT_EQ(csv.out, U8(u8"Готово. Сохранено в ") + dir / "out.csv\n");
  EXPECT_EQ(test::ReadFile(dir / "out.csv").substr(0, 9), "Датчики\r\n");

  std::string before = test::ReadFile(f);
  // --no declines the confirmation, so the code is 1 and the file is unchanged. --yes then
  // converts the single MCHA, the machine at address 1.
  CliRun no = Cli("transform " + f + " mcha-to-mchb --no");
  EXPECT_EQ(no.code, 1);
  EXPECT_EQ(no.out, U8(u8"Заменить все блоки типа MCHA на MCHB?\n"));
  EXPECT_EQ(test::ReadFile(f), before);
  CliRun yes = Cli("transform " + f + " mcha-to-mchb --yes");
  EXPECT_EQ(yes.code, 0);
  EXPECT_EQ(yes.out, U8(u8"Заменить все блоки типа MCHA на MCHB?\nСконвертировано логических блоков: 1\n"));
  EXPECT_EQ(Cli("transform " + f + " nothing").code, 2);

  CliRun irr = Cli("transform " + f + " irregular-to-req");
  EXPECT_EQ(irr.out, U8(u8"Выполнено 1 коррекций:\nНасос 1\nЗамена типа тегов. С иррегуальных на по запросу\n"));
  // After the first correction, no irregular tags remain. The legacy check finds none of its types
  // because the MCHA is now MCHB.
  EXPECT_EQ(Cli("transform " + f + " irregular-tags").out, U8(u8"Корректировать нечего.\n"));
  EXPECT_EQ(Cli("transform " + f + " legacy").out,
            U8(u8"Устаревших блоков (MACH, MCHA, ZDVR, ZDVC, ZDVH, RKSV) не найдено - преобразовывать нечего.\n"));

  // The pump reads the valve and the valve the pump: a cycle stays as it is.
  CliRun order = Cli("auto-order " + f);
  EXPECT_EQ(order.code, 0);
  EXPECT_EQ(order.out, U8(u8"Изменён порядок блоков: 0\n0002   TRIG\\Клапан\\Set\t0000.00   TRIG\\Насос 1\\Output\n"));
  TProject p;
  ASSERT_TRUE(OpenProject(p, f).ok);
  EXPECT_EQ(p.Dev(1)->DevType, "MCHB");
  EXPECT_EQ(p.Dev(0)->Comps[2].TagExtType, 1);
}

}  // namespace
}  // namespace mv
