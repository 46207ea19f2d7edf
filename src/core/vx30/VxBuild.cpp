/*
 * Implements the VX-30 build and write commands. RunVxBuild checks the installed inputs, warns
 * that saved tag values will be lost, and saves the project with its "_load" copy. It then offers
 * to reset tags whose update kind is nonzero, has TVXConf generate the assembler tables in the
 * work folder, and runs a430 and xlink to produce Release/auto.txt. RunBslWrite loads such a
 * TI-TXT image, logs its description and passes it to TTexasBSLLoader. Logging, questions,
 * cancellation and project access all go through the OperationSink.
 */
#include "VxBuild.h"

#include <unistd.h>

#include "../model/Project.h"
#include "../project/ProjectFile.h"
#include "../platform/Fs.h"
#include "../platform/InstalledFiles.h"
#include "../platform/OperationSink.h"
#include "../platform/Process.h"
#include "../text/Cp866.h"
#include "../text/Str.h"
#include "TexasBsl.h"
#include "TexasProject.h"
#include "VxConf.h"

namespace mv {
namespace {

const char* const kBuildFailed = "Ошибка сборки проекта!";

std::string WithSlash(std::string dir) {
  // The -O, -L and -I options glue a name onto the folder, so it must end in '/'. An empty folder
  // becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

void LogText(OperationSink& sink, const std::string& text) {
  for (auto line : SplitLines(text)) sink.Log(std::string(line));
}

// Starts a tool without a shell, waits for it and shows its output. A stop
// request ends the tool (and whatever it started) and counts as a failure.
int RunTool(const ProgramFolder& home, const std::string& tool, const std::vector<std::string>& args,
            const std::string& workDir, OperationSink& sink) {
  // A stop requested before the start skips the tool. The -1 is nonzero, so the caller reports a
  // failure.
  if (sink.Cancelled()) return -1;
  // ToolCommand supplies the leading words of the command line, and the caller's arguments follow
  // them.
  std::vector<std::string> argv = ToolCommand(home, tool);
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions po;
  po.workDir = workDir;
  po.capture = true;
  po.cancelled = [&sink] { return sink.Cancelled(); };
  ProcessResult r = RunProcess(argv, po);
  // The output is logged whether or not the tool succeeded, so assembler and linker messages reach
  // the log.
  LogText(sink, ToolOutputText(r.output));
  // A process that never started counts as -1 rather than as an exit code.
  return r.started ? r.exitCode : -1;
}

bool WriteProject(TProject& p, OperationSink& sink) {
  // The project is saved first. The bytes of that saved file are then copied to the "_load" path,
  // so both files hold the same text.
  FileResult r = SaveProject(p, p.FileName);
  if (!r.ok) {
    LogText(sink, r.message);
    return false;
  }
  std::string text, copy = LoadCopyPath(p.FileName);
  // A failed read of the saved file or a failed copy is both reported under the copy's path.
  if (!ReadWholeFile(p.FileName, text) || !WriteFileAtomic(copy, text)) {
    LogText(sink, "Ошибка записи в файл данных:" + std::string(kCrLf) + copy);
    return false;
  }
  return true;
}

}  // namespace

std::string VxWorkFolder(const ProgramFolder& home) { return home.Find("progs/texas/work"); }
std::string VxImageFile(const ProgramFolder& home) { return FindNoCase(VxWorkFolder(home), "Release/auto.txt"); }
std::string VxPatchFile(const ProgramFolder& home) { return home.Find("progs/texas/loader/patch.txt"); }

// Null block entries are skipped. The pointers point into the project's components, and RunVxBuild
// fetches a fresh list after each correction instead of reusing it.
std::vector<const TDevComp*> TagsNotMain(const TProject& p) {
  std::vector<const TDevComp*> out;
  for (const TBaseDevice* d : p.Blocks())
    if (d)
      for (const auto& c : d->Comps)
        if (c.IsTag && c.TagExtType != 0) out.push_back(&c);
  return out;
}

std::string TagKindQuestion(const std::vector<const TDevComp*>& tags) {
  std::string list;
  // At most seven names are listed; with nine tags the question shows seven names and then "...".
  for (size_t i = 0; i < tags.size() && i < 7; ++i) list += tags[i]->OpcTagName() + kCrLf;
  if (tags.size() > 7) list += std::string("...") + kCrLf;
  return "Тип обновления тегов проекта должен быть - \"в периоде\"." + std::string(kCrLf) +
         "Правилу не соответсвуют теги:" + kCrLf + list + kCrLf + "Внести исправления в проект?";
}

std::string LoadCopyPath(const std::string& projectFile) {
  std::string ext = ExtOf(projectFile);
  // Cuts off the extension that ExtOf reports and puts "_load" before it, so the copy sits beside
  // the project file.
  return projectFile.substr(0, projectFile.size() - ext.size()) + "_load" + ext;
}

std::string ToolOutputText(std::string_view raw) {
  // The text is converted from DOS code page 866 first, then backspaces and form feeds are dropped
  // before blanks are collapsed.
  std::string s = cp866::toCp1251(raw);
  std::string kept;
  kept.reserve(s.size());
  for (char c : s)
    if (c != '\b' && c != '\f') kept += c;
  return ReplaceAll(kept, "   ", " ");
}

std::string MissingVxBuildInputs(const ProgramFolder& home, const std::string& module) {
  using Kind = InstalledFile::Kind;
  // Entries without a kind use InstalledFile's default. The core folder is checked as Sources, and
  // the two executables as Tool.
  const std::vector<InstalledFile> files = {
      {"progs/texas/work/main.asm", "главный файл среды исполнения VX-30"},
      {"progs/texas/work/modules/" + module + ".asm", "модуль аппаратного исполнения " + module},
      {"progs/texas/work/core", "исходные тексты классов блоков (dev_*.asm)", Kind::Sources},
      {"progs/texas/ic/a430.exe", "ассемблер MSP430", Kind::Tool},
      {"progs/texas/ic/xlink.exe", "компоновщик MSP430", Kind::Tool},
      {"progs/texas/ic/inc/msp430F149A.xcl", "командный файл компоновщика"},
      {"progs/texas/ic/config/multiplier.xcl", "командный файл компоновщика"},
  };
  const std::vector<std::string> missing = MissingInstalledFiles(home, files);
  return missing.empty() ? std::string() : MissingInstalledMessage("программа ПЛК VX-30, модуль " + module, home, missing);
}

int RunVxBuild(TProject& p, const VxBuildOptions& opt, OperationSink& sink) {
  // What the build needs and this program does not bring is checked before
  // anything is asked, written or started.
  if (std::string missing = MissingVxBuildInputs(opt.home, opt.module); !missing.empty()) {
    // The build stops before any question, file write or tool start.
    sink.Error(missing);
    sink.Log(kBuildFailed);
    return 1;
  }
  const std::string warning = "Внимание!" + std::string(kCrLf) +
                              "После сборки проекта значения сохраняемых тегов будут потеряны." + kCrLf +
                              "Если есть необходимость сохранить значения, то прервите сборку." + kCrLf +
                              "Прервать сборку проекта?";
  // Answering Yes stops the build with 1 and without the failure line. The command-line form only
  // logs the warning.
  if (opt.askSavedTagsWarning) {
    if (sink.Ask(warning, Buttons::YesNo) == Answer::Yes) return 1;
  } else {
    LogText(sink, warning);
  }
  // Writing and correcting the project happen where the project lives.
  bool written = false;
  // UseProject runs the write where the project lives. If the lambda does not run, written stays
  // false and the build fails.
  sink.UseProject([&] { written = WriteProject(p, sink); });
  if (!written) {
    sink.Log(kBuildFailed);
    return 1;
  }

  sink.Log("Проверка проекта...");
  // The list is fetched again after every correction, and the loop ends only when no such tag
  // remains. Declining the question stops the build.
  for (auto tags = TagsNotMain(p); !tags.empty(); tags = TagsNotMain(p)) {
    if (sink.Ask(TagKindQuestion(tags), Buttons::YesNo) != Answer::Yes) {
      sink.Log(kBuildFailed);
      return 1;
    }
    written = false;
    sink.UseProject([&] {
      // The same test as in TagsNotMain selects the components, and each one has its update kind
      // set to 0 ("main").
      p.ChangeComps([](const TBaseDevice&, const TDevComp& c) { return c.IsTag && c.TagExtType != 0; },
                    [](TBaseDevice&, TDevComp& c) { c.TagExtType = 0; });
      p.Modified = true;
      // The corrected project is written again, so that the project file, its
      // load copy and the tables in the controller agree.
      written = WriteProject(p, sink);
    });
    if (!written) {
      sink.Log(kBuildFailed);
      return 1;
    }
  }
  // A stop requested during the checks is honoured before any table is generated.
  if (sink.Cancelled()) {
    sink.Log(kBuildFailed);
    return 1;
  }

  sink.Log("Ок");
  sink.Log("Сборка проекта...");
  const std::string work = VxWorkFolder(opt.home);
  // Progress lines marked replaceLast overwrite the previous log line, for example the per-object
  // lines during translation. Other text is logged line by line.
  TVXConf conf(opt.module, [&sink](const std::string& text, bool replaceLast) {
    if (replaceLast)
      sink.LogReplaceLast(text);
    else
      LogText(sink, text);
  });
  // A table generation error or a stop request ends the build before the assembler runs.
  if (conf.Generate(p, work) != 0 || sink.Cancelled()) {
    sink.Log(kBuildFailed);
    return 1;
  }

  const ProgramFolder& home = opt.home;
  const std::string ic = home.Find("progs/texas/ic");
  const std::string release = WithSlash(FindNoCase(work, "Release"));
  // The assembler writes its object and listing output into Release through -O and -L, so the
  // folder is made first.
  MakeDirs(release);
  // Assembles main.asm from the work folder. The linker below reads main.r43 from Release.
  int rc = RunTool(home, FindNoCase(ic, "a430.exe"),
                   {"-O" + release, "-s+", "-w+", "-L" + release, "-i", "-t8", "-I" + WithSlash(FindNoCase(ic, "inc")),
                    "-r", FindNoCase(work, "main.asm")},
                   work, sink);
  if (rc != 0) {
    sink.Log("Ошибка компиляции проекта!");
    return 1;
  }
  // Links main.r43 with the two command files into auto.txt in msp430_txt form, the TI-TXT image
  // that VxImageFile points to and RunBslWrite loads.
  rc = RunTool(home, FindNoCase(ic, "xlink.exe"),
               {FindNoCase(release, "main.r43"), "-o", FindNoCase(release, "auto.txt"), "-Fmsp430_txt",
                "-I" + WithSlash(FindNoCase(ic, "LIB")), "-f", FindNoCase(ic, "inc/msp430F149A.xcl"), "-f",
                FindNoCase(ic, "config/multiplier.xcl"), "-D_STACK_SIZE=50", "-D_DATA16_HEAP_SIZE=50",
                "-D_DATA20_HEAP_SIZE=50"},
               work, sink);
  if (rc != 0) {
    sink.Log("Ошибка создания исполняемого файла!");
    return 1;
  }
  return 0;
}

int RunBslWrite(const BslWriteOptions& opt, OperationSink& sink) {
  TTexasProject image;
  image.Load(opt.imageFile);
  // The description lines are logged before the port is opened, so name, version and blocks appear
  // ahead of the transfer.
  for (const auto& line : image.Describe()) sink.Log(line);
  TTexasBSLLoader loader;
  loader.SetPort(opt.home, opt.port);
  loader.SetTrace(opt.trace);
  loader.SetPatchPath(VxPatchFile(opt.home));
  loader.SetResetPauseMs(opt.resetPauseMs);
  // The loader's -1 becomes the command's 1.
  return loader.LoadImage(image, sink) == 0 ? 0 : 1;
}

}  // namespace mv
