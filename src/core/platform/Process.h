#pragma once
// Starting external programs without a shell: argument vectors, a working
// folder, waiting, and captured output.
#include <string>
#include <vector>
#include "ProgramFolder.h"

namespace mv {

struct ProcessResult {
  bool started = false;
  int exitCode = -1;       // -1 when it did not end normally
  std::string output;      // standard output and error, when captured
  std::string error;       // why it could not be started
};

struct ProcessOptions {
  std::string workDir;
  bool wait = true;
  bool capture = false;
  int timeoutMs = -1;      // with wait: kill the process after this long (-1: no limit)
};

// Runs argv[0] with the arguments. argv[0] without "/" is looked up in PATH.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opt);

// The command line for an external tool file: a ".bat" or ".exe" file gets
// the runner named in cfg/mv.ini [Tools] BatchRunner or ExeRunner (split at
// blanks) in front; without one the file itself is executed.
std::vector<std::string> ToolCommand(const ProgramFolder& home, const std::string& file);

}  // namespace mv
