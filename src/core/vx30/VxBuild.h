#pragma once
// The commands of the VX-30 window: "Сборка" (check, translate, assemble,
// link) and "Записать" (the linked image into the controller). Both report
// through an OperationSink; run them on an OperationRunner to keep the caller free.
#include <string>
#include <string_view>
#include <vector>
#include "../platform/ProgramFolder.h"

namespace mv {

class OperationSink;
class TProject;
class TDevComp;

inline const char* const kVxModules[] = {"p149_1", "p149_2", "p149_3"};

struct VxBuildOptions {
  ProgramFolder home;    // program folder
  std::string module;  // hardware variant, one of kVxModules
  // The window asks whether to stop because saved tag values will be lost;
  // the command line prints the warning instead.
  bool askSavedTagsWarning = true;
};

// Outputs published as tags whose update kind is not "main".
std::vector<const TDevComp*> TagsNotMain(const TProject& p);
// The question that offers to correct them.
std::string TagKindQuestion(const std::vector<const TDevComp*>& tags);
// The project path with "_load" before the extension.
std::string LoadCopyPath(const std::string& projectFile);
// Tool output as the log shows it: DOS text as Windows-1251, backspaces and
// form feeds removed, every three blanks made one.
std::string ToolOutputText(std::string_view raw);

// The installed files the build of the module needs besides the project:
// the runtime sources (work/main.asm, the module, the block classes), the
// assembler, the linker and its command files. Empty when all are there;
// else the message that names what is missing and where it goes.
std::string MissingVxBuildInputs(const ProgramFolder& home, const std::string& module);

// The build command; 0 on success, 1 when it failed or was stopped.
int RunVxBuild(TProject& p, const VxBuildOptions& opt, OperationSink& sink);

struct BslWriteOptions {
  ProgramFolder home;
  std::string imageFile;  // progs/texas/work/Release/auto.txt for the window
  std::string port;       // number or device path
  bool trace = false;
  int resetPauseMs = 1000;
};
// The image's description, then the load; 0 on success, 1 on failure.
int RunBslWrite(const BslWriteOptions& opt, OperationSink& sink);

// Places below the program folder.
std::string VxWorkFolder(const ProgramFolder& home);
std::string VxImageFile(const ProgramFolder& home);
std::string VxPatchFile(const ProgramFolder& home);

}  // namespace mv
