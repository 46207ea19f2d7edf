#pragma once
// Opening and saving a project with a report of how far it is, for callers
// that show progress (the command line on a terminal).
#include <cstdint>
#include <functional>
#include <string>

#include "ProjectFile.h"

namespace mv {

// Bytes done out of total; total 0 when it is not known yet. Opening reports
// the project file read so far; saving reports the XML copy written so far,
// from the thread that writes it.
using FileProgress = std::function<void(uint64_t done, uint64_t total)>;

FileResult OpenProject(TProject& p, const std::string& path, const SchemaEnv& env, const FileProgress& progress);
FileResult SaveProject(TProject& p, const std::string& path, const FileProgress& progress);

}  // namespace mv
