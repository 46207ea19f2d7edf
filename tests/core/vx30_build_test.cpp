// The VX-30 build command: project check, tables, assembler and linker,
// and the two VX-30 commands of morvantis-cli.
#include <gtest/gtest.h>
#include "BuildPaths.h"
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "Vx30Support.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"
#include "platform/Process.h"
#include "text/Cp1251.h"
#include "text/Str.h"
#include "vx30/VxBuild.h"

namespace mv {
namespace {

using test::Block;

// A program folder with the VX-30 tool set replaced by scripts that record
// their arguments and print DOS text.
class BuildHome {
 public:
  // Lays out the program folder with work, ic and Projects. The VX source files are installed into
  // it, and the assembler and linker are replaced by bash scripts.
  BuildHome() {
    MakeDirs(home / "progs/texas/work");
    MakeDirs(home / "progs/texas/ic");
    MakeDirs(home / "Projects");
    test::InstallVxSources(home.path());
    for (const char* tool : {"a430", "xlink"}) {
      // Each fake tool writes its arguments, one per line, to <tool>.args beside itself. It then
      // prints a line and exits with the number in <tool>.rc, or 0 when that file is absent.
      std::string path = Ic(std::string(tool) + ".exe");
      // "Программа" in code page 866, a run of six blanks, a backspace and a form feed.
      WriteFileAtomic(path, "#!/bin/bash\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/" + std::string(tool) +
                                ".args\"\nprintf '\\x8f\\xe0\\xae\\xa3\\xe0\\xa0\\xac\\xac\\xa0      " + tool +
                                "\\b\\f\\r\\n'\nexit $(cat \"$d/" + tool + ".rc\" 2>/dev/null || echo 0)\n");
      ::chmod(path.c_str(), 0755);
    }
  }
  std::string Ic(const std::string& f) const { return home / ("progs/texas/ic/" + f); }
  std::string Work(const std::string& f = "") const { return home / ("progs/texas/work/" + f); }
  // Sets the exit status of the tool's next run.
  void ExitCode(const char* tool, int rc) const { WriteFileAtomic(Ic(std::string(tool) + ".rc"), std::to_string(rc)); }
  // Empty when the tool never ran, because no .args file exists. The tests use this to tell
  // whether a tool was started.
  std::vector<std::string> Args(const char* tool) const {
    std::string text;
    std::vector<std::string> out;
    if (ReadWholeFile(Ic(std::string(tool) + ".args"), text))
      for (auto l : SplitLines(text)) out.emplace_back(l);
    return out;
  }
  // A saved project; tagsOnRequest outputs get the update kind "on request".
  std::string Project(int tagsOnRequest = 0) const {
    TProject p;
    Block(p, "TRIG", 0, 0, "T0");
    Block(p, "OPER", 1, 1, "O1");
    for (int i = 0; i < tagsOnRequest; ++i) {
      TBaseDevice& d = Block(p, "AND", static_cast<unsigned>(2 + i), static_cast<uint16_t>(2 + i));
      d.EnableTag(0, 0, 0, 1);
    }
    std::string file = home / "Projects/line1.ziv";
    EXPECT_TRUE(SaveProject(p, file).ok);
    return file;
  }
  test::TempDir home;
};

struct Outcome {
  int rc;
  RecordingSink sink;
  explicit Outcome(Answer a) : rc(-1), sink(a) {}
};

// The project is reopened from the file for each build. askSavedTagsWarning is false, so the
// saved-tags warning is printed to lines rather than asked.
int Build(const BuildHome& h, const std::string& file, RecordingSink& sink) {
  TProject p;
  EXPECT_TRUE(OpenProject(p, file).ok);
  VxBuildOptions opt;
  opt.home = ProgramFolder(h.home.path());
  opt.module = "p149_3";
  opt.askSavedTagsWarning = false;
  return RunVxBuild(p, opt, sink);
}

TEST(Vx30Build, RunsTheToolsWithTheirCommandLines) {
  BuildHome h;
  std::string file = h.Project();
  RecordingSink sink(Answer::No);
  // On failure the recorded lines are shown converted to UTF-8.
  ASSERT_EQ(Build(h, file, sink), 0) << cp1251::toUtf8(sink.lines);

  const std::string w = h.Work(), ic = h.home / "progs/texas/ic/";
  // Expected assembler command line: work/Release for output and listing, ic/inc for includes, and
  // main.asm last.
  const std::vector<std::string> asmArgs = {"-O" + w + "Release/", "-s+", "-w+", "-L" + w + "Release/", "-i", "-t8",
                                            "-I" + ic + "inc/", "-r", w + "main.asm"};
  EXPECT_EQ(h.Args("a430"), asmArgs);
  const std::vector<std::string> linkArgs = {w + "Release/main.r43", "-o", w + "Release/auto.txt", "-Fmsp430_txt",
                                             "-I" + ic + "LIB/", "-f", ic + "inc/msp430F149A.xcl", "-f",
                                             ic + "config/multiplier.xcl", "-D_STACK_SIZE=50",
                                             "-D_DATA16_HEAP_SIZE=50", "-D_DATA20_HEAP_SIZE=50"};
  EXPECT_EQ(h.Args("xlink"), linkArgs);

  // The warning is shown, the project written with its load copy, the tables made.
  EXPECT_EQ(sink.questions, "");
  // The warning arrives as printed lines; questions stays empty because Build turns asking off.
  EXPECT_TRUE(StartsWith(sink.lines, "Внимание!\nПосле сборки проекта значения сохраняемых тегов будут потеряны.\n"));
  EXPECT_TRUE(FileExists(h.home / "Projects/line1_load.ziv"));
  EXPECT_TRUE(FileExists(h.Work("prjset.asm")));
  EXPECT_TRUE(FileExists(h.Work("objects/tbl_storedtags.asm")));
  // Tool output: DOS letters, three blanks made one, backspace and form feed gone.
  EXPECT_NE(sink.lines.find("\nПроверка проекта...\nОк\nСборка проекта...\n"), std::string::npos);
  // Three blanks in the fake tool's output come through as one, so its six blanks become two.
  EXPECT_NE(sink.lines.find("\nПрограмма  a430\nПрограмма  xlink\n"), std::string::npos) << cp1251::toUtf8(sink.lines);
}

TEST(Vx30Build, ToolFailuresStopTheBuild) {
  // lastLine is the final printed line. linkerRan says whether xlink was started: when the
  // assembler fails the linker never runs, and when the linker fails it did run.
  struct Case {
    const char* name;
    std::function<void(const BuildHome&)> setup;
    const char* lastLine;
    bool linkerRan;
  };
  const Case cases[] = {
      {"assembler fails", [](const BuildHome& h) { h.ExitCode("a430", 1); }, "Ошибка компиляции проекта!", false},
      {"linker fails", [](const BuildHome& h) { h.ExitCode("xlink", 2); }, "Ошибка создания исполняемого файла!", true},
  };
  for (const auto& c : cases) {
    BuildHome h;
    c.setup(h);
    RecordingSink sink;
    EXPECT_EQ(Build(h, h.Project(), sink), 1) << c.name;
    auto lines = SplitLines(sink.lines);
    EXPECT_EQ(std::string(lines.back()), c.lastLine) << c.name;
    EXPECT_EQ(!h.Args("xlink").empty(), c.linkerRan) << c.name;
  }
}

// The installed files are checked before anything is asked, written or
// started, and the message names each missing one with its place.
TEST(Vx30Build, MissingInputsAreNamedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    std::function<void(const BuildHome&)> setup;
    std::vector<std::string> named;  // below the program folder
  };
  const Case cases[] = {
      {"assembler", [](const BuildHome& h) { ::unlink(h.Ic("a430.exe").c_str()); }, {"progs/texas/ic/a430.exe"}},
      {"module and main file",
       [](const BuildHome& h) {
         ::unlink(h.Work("modules/p149_3.asm").c_str());
         ::unlink(h.Work("main.asm").c_str());
       },
       {"progs/texas/work/main.asm", "progs/texas/work/modules/p149_3.asm"}},
      {"block classes", [](const BuildHome& h) { ::unlink(h.Work("core/dev_trig.asm").c_str()); },
       {"progs/texas/work/core"}},
      {"linker not executable, no runner", [](const BuildHome& h) { ::chmod(h.Ic("xlink.exe").c_str(), 0644); },
       {"progs/texas/ic/xlink.exe - компоновщик MSP430: не запускается"}},
  };
  // Each case gets a fresh home. The project is saved before setup removes anything, so only the
  // tool set is incomplete.
  for (const auto& c : cases) {
    BuildHome h;
    const std::string file = h.Project();
    c.setup(h);
    RecordingSink sink(Answer::No);
    EXPECT_EQ(Build(h, file, sink), 1) << c.name;
    EXPECT_TRUE(StartsWith(sink.questions, "Не установлены средства сборки (программа ПЛК VX-30, модуль p149_3):"))
        << c.name << cp1251::toUtf8(sink.questions);
    for (const std::string& n : c.named)
      EXPECT_NE(sink.questions.find(h.home / n), std::string::npos) << c.name << ": " << n;
    // The question has two lines besides the named items, so one line per missing item is
    // expected: one item gives 3 newlines, two give 4.
    EXPECT_EQ(std::count(sink.questions.begin(), sink.questions.end(), '\n'), c.named.size() + 2) << c.name;
    EXPECT_EQ(sink.lines, "Ошибка сборки проекта!\n") << c.name;
    // Nothing is written and no tool is started when inputs are missing.
    EXPECT_FALSE(FileExists(h.home / "Projects/line1_load.ziv")) << c.name;
    EXPECT_FALSE(FileExists(h.Work("prjset.asm"))) << c.name;
    EXPECT_TRUE(h.Args("a430").empty() && h.Args("xlink").empty()) << c.name;
  }

  // A runner named in [Tools] starts a tool that is no executable itself.
  BuildHome h;
  const std::string file = h.Project();
  ::chmod(h.Ic("xlink.exe").c_str(), 0644);
  // The runner setting is saved to the folder's config on disk, because Build constructs its own
  // ProgramFolder from the path.
  ProgramFolder folder(h.home.path());
  folder.SetSetting("Tools", "ExeRunner", "/bin/bash");
  ASSERT_TRUE(folder.SaveConfig());
  RecordingSink sink(Answer::No);
  EXPECT_EQ(Build(h, file, sink), 0) << cp1251::toUtf8(sink.lines + sink.questions);
  EXPECT_FALSE(h.Args("xlink").empty());
}

TEST(Vx30Build, UpdateKindsAreCorrectedOnlyWhenAllowed) {
  BuildHome h;
  // Eight tagged AND blocks at addresses 2–9 are created.
  std::string file = h.Project(8);
  {
    RecordingSink refuse(Answer::No);
    EXPECT_EQ(Build(h, file, refuse), 1);
    const std::string& q = refuse.questions;
    EXPECT_NE(q.find("Тип обновления тегов проекта должен быть - \"в периоде\".\r\nПравилу не соответсвуют теги:\r\n"),
              std::string::npos);
    // Seven names, then "..." for the eighth.
    EXPECT_NE(q.find("AND_T0008_Output\r\n...\r\n\r\nВнести исправления в проект?"), std::string::npos) << cp1251::toUtf8(q);
    // The seven listed names are T0002 to T0008. T0009, the eighth, is shown only as "...". These
    // questions use \r\n line ends while printed lines use \n.
    EXPECT_EQ(q.find("AND_T0009_Output"), std::string::npos);
    EXPECT_TRUE(EndsWith(refuse.lines, "Проверка проекта...\nОшибка сборки проекта!\n"));
    // A refusal stops the build before the assembler runs.
    EXPECT_TRUE(h.Args("a430").empty());
  }
  RecordingSink allow(Answer::Yes);
  EXPECT_EQ(Build(h, file, allow), 0);
  // The corrections reach the project file and its load copy.
  for (const std::string& f : {file, h.home / "Projects/line1_load.ziv"}) {
    TProject p;
    ASSERT_TRUE(OpenProject(p, f).ok);
    int onRequest = 0, tags = 0;
    for (const TBaseDevice* d : p.Blocks())
      for (const auto& c : d ? d->Comps : std::vector<TDevComp>{}) {
        tags += c.IsTag;
        // A tag with a nonzero TagExtType counts as not yet corrected.
        onRequest += c.IsTag && c.TagExtType != 0;
      }
    EXPECT_EQ(tags, 8) << f;
    EXPECT_EQ(onRequest, 0) << f;
  }
}

TEST(Vx30Build, StoppingAtTheWarningChangesNothing) {
  BuildHome h;
  std::string file = h.Project();
  TProject p;
  ASSERT_TRUE(OpenProject(p, file).ok);
  // The options are home, module p149_1 and askSavedTagsWarning true. With Answer::Yes to that
  // question the build returns 1 before printing anything or writing the load copy or prjset.asm.
  VxBuildOptions opt{ProgramFolder(h.home.path()), "p149_1", true};
  RecordingSink stop(Answer::Yes);
  EXPECT_EQ(RunVxBuild(p, opt, stop), 1);
  EXPECT_EQ(stop.lines, "");
  EXPECT_FALSE(FileExists(h.home / "Projects/line1_load.ziv"));
  EXPECT_FALSE(FileExists(h.Work("prjset.asm")));
}

TEST(Vx30Build, ToolOutputText) {
  // "Ошибка" in code page 866, box-drawing corners, backspaces, blank runs.
  std::string raw = "\x8e\xe8\xa8\xa1\xaa\xa0:\b   x\f      y\xda\xc4\xbf";
  // Three blanks collapse to one and six to two; the backspace and form feed are dropped, and the
  // box corners become + and -.
  EXPECT_EQ(ToolOutputText(raw), "Ошибка: x  y+-+");
}

std::string RunCli(const std::vector<std::string>& args, int& rc) {
  std::vector<std::string> argv = {mv::test::BuildProgram("morvantis-cli")};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions po;
  po.capture = true;
  ProcessResult r = RunProcess(argv, po);
  rc = r.exitCode;
  // Output is converted to CP1251, the same encoding as the sink's lines, which the tests turn
  // into UTF-8 only for failure messages.
  return cp1251::fromUtf8(r.output);
}

TEST(Vx30Build, CommandLine) {
  BuildHome h;
  std::string file = h.Project(1);
  std::string image = h.home / "noq.txt";
  WriteFileAtomic(image, "@1100\n01 02\n");
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* output;
  };
  const std::string home = h.home.path();
  // Exit codes: 2 for bad arguments or an unreadable file, 1 for a refused or failed operation, 0
  // for success. The last bsl-write case uses an image without its closing q, so it is described
  // and then refused as not loaded.
  const Case cases[] = {
      {{"build-vx30", file, "--module", "p149_4"}, 2, "--module"},
      {{"build-vx30", h.home / "none.ziv", "--module", "p149_1"}, 2, "Ошибка открытия файла данных:"},
      {{"build-vx30", file, "--module", "p149_1", "--no"}, 1, "Внести исправления в проект?\nОшибка сборки проекта!\n"},
      {{"build-vx30", file, "--module", "p149_1", "--yes"}, 0, "Прервать сборку проекта?\n"},
      {{"bsl-write", image}, 2, ""},
      {{"bsl-write", h.home / "none.txt", "--port", "1"}, 2, "Ошибка открытия файла данных:"},
      {{"bsl-write", image, "--port", "1"}, 1, "Название: \nВерсия: \nИнформация: \n\nАдрес: $1100 Размер: $0002\nНет активного проекта.\n"},
  };
  for (const auto& c : cases) {
    // --home goes before the subcommand and its arguments.
    std::vector<std::string> args = {"--home", home};
    args.insert(args.end(), c.args.begin(), c.args.end());
    int rc = -1;
    std::string out = RunCli(args, rc);
    EXPECT_EQ(rc, c.rc) << c.args[0] << " " << c.args.back() << "\n" << cp1251::toUtf8(out);
    EXPECT_NE(out.find(c.output), std::string::npos) << cp1251::toUtf8(out);
  }
}

}  // namespace
}  // namespace mv
