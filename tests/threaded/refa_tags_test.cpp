// A REFA block defined from the tags of a running system: the stand-in
// runtime serves a project's tags, the command line lists them, the REFA
// table takes those under the module name and the editor's OK applies it.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "ModelUtil.h"
#include "OnlineTestUtil.h"
#include "blocks/RefaEditor.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "platform/Process.h"
#include "project/ProjectFile.h"
#include "text/Str.h"

namespace mv {
namespace {

// Saves a plant project with one TRIG block and a SCADA project with one REFA block. It serves the
// plant's tags from morvantis-simrt and lists them with the CLI. Those names go into a RefaTable,
// which is written as TSV and applied with the refa command. Finally it checks the outputs the
// REFA block ends up with.
TEST(RefaFromRunningTags, TheTableTakesTheModulesTags) {
  test::ScratchFolder dir;
  {
    TProject plant;
    plant.Settings.ModuleName = "plant";
    test::Add(plant, "TRIG", "Pump", "PUMP");
    ASSERT_TRUE(SaveProject(plant, dir.File("plant.ziv")).ok);
    TProject scada;
    test::Add(scada, "REFA", "Plant link");
    ASSERT_TRUE(SaveProject(scada, dir.File("scada.ziv")).ok);
  }
  ChildProcess rt;
  ProcessOptions o;
  o.outputFile = dir.File("rt.log");
  // Both protocols get port 0 on loopback. The runtime's log goes to rt.log, the only place the
  // real jtbus port can be read.
  ASSERT_TRUE(rt.Start({mv::test::BuildProgram("morvantis-simrt"), dir.File("plant.ziv"), "--jtbus-port", "0",
                        "--mvsvr-port", "0", "--bind", "127.0.0.1"},
                       o));
  std::string port;
  ASSERT_TRUE(test::WaitFor([&] {
    std::string log;
    ReadWholeFile(dir.File("rt.log"), log);
    auto at = log.find("jtbus 127.0.0.1:");
    if (at == std::string::npos) return false;
    auto end = log.find('\n', at);
    if (end == std::string::npos) return false;
    port = log.substr(at + 16, end - at - 16);
    return true;
  }));
  ProcessOptions cap;
  cap.capture = true;
  cap.timeoutMs = 20000;
  ProcessResult tags = RunProcess({mv::test::BuildProgram("morvantis-cli"), "--home", mv::test::BuildHomeDir(), "tags", "--protocol", "jtbus", "--host", "127.0.0.1",
                                   "--port", Trim(port)},
                                  cap);
  // The runtime is ended right after the listing, ahead of the ASSERT that could return early.
  rt.Terminate(2000);
  ASSERT_EQ(tags.exitCode, 0) << tags.output;
  std::vector<std::string> names;
  // Keeps the text before the first tab on each line, which is the name column.
  for (auto line : SplitLines(tags.output)) names.emplace_back(line.substr(0, line.find('\t')));

  RefaTable t;
  t.moduleName = "plant";
  t.TagsFromList(names);
  std::string tsv;
  // Writes one TSV row per table row: the name, then the fixed fields 0, 1, 0 and an empty last
  // field.
  for (const auto& r : t.rows) tsv += r.name + "\t0\t1\t0\t\n";
  ASSERT_TRUE(WriteFileAtomic(dir.File("t.tsv"), tsv));
  ProcessResult refa =
      RunProcess({mv::test::BuildProgram("morvantis-cli"), "--home", mv::test::BuildHomeDir(), "refa", dir.File("scada.ziv"), "0000", dir.File("t.tsv"), "--module",
                  "plant"},
                 cap);
  ASSERT_EQ(refa.exitCode, 0) << refa.output;
  TProject scada;
  ASSERT_TRUE(OpenProject(scada, dir.File("scada.ziv")).ok);
  const TBaseDevice* link = scada.Dev(0);
  std::string outputs;
  // Joins each output as Name/Num. The plant's TRIG block Pump with tag PUMP must appear as
  // TRIG_PUMP_Output, and the output count must match the table's rows.
  for (const auto& c : link->Comps) outputs += c.Name + "/" + DecStr(c.Num) + " ";
  EXPECT_NE(outputs.find("TRIG_PUMP_Output/"), std::string::npos) << outputs;
  EXPECT_EQ(link->CompCount(), t.rows.size());
}

}  // namespace
}  // namespace mv
