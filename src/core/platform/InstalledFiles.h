#pragma once
// The files a controller build needs that come with the controller's tools,
// not with this program (runtime sources, type lists, build batches, the
// assembler and linker). A build checks them before it starts anything and
// names, in one message, what is missing and where it goes.
#include <string>
#include <vector>

#include "ProgramFolder.h"

namespace mv {

struct InstalledFile {
  enum class Kind {
    File,     // a file
    Sources,  // a folder holding at least one file besides the generated ones
    Tool,     // a ".bat" or ".exe" that can be started: executable, or a runner set in [Tools]
  };
  std::string path;  // below the program folder, "/" separated
  std::string role;  // what it is, for the message (Windows-1251)
  Kind kind = Kind::File;
  std::vector<std::string> generated;  // Sources: names the build writes there itself
};

// One line per file that is missing or cannot be started: its full path,
// " - " and its role (and why it cannot be started). Empty when all are there.
std::vector<std::string> MissingInstalledFiles(const ProgramFolder& home, const std::vector<InstalledFile>& files);

// The message that names them: what cannot be built, the lines, and where
// the files go.
std::string MissingInstalledMessage(const std::string& what, const ProgramFolder& home,
                                    const std::vector<std::string>& lines);

}  // namespace mv
