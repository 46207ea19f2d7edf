#pragma once
// A project's files as one set: made in memory as a save makes them, and
// written all or none.
#include <string>
#include <utility>
#include <vector>

#include "../project/ProjectFile.h"

namespace mv {

class TProject;

struct ProjectFileSet {
  // Extension (".ziv" ...) and text, in the order a save writes them.
  std::vector<std::pair<std::string, std::string>> files;
  const std::string* Find(const std::string& ext) const;
};

// The files a save of the project to path writes: a new program id, the
// processing order applied, then the XML copy, the project file with its
// extra data, archives, messages, groups and schemas (the schema file when
// the project has schemas or path has one).
ProjectFileSet RenderProject(TProject& p, const std::string& path);

// Writes every file beside path: all into temporary files first, then each
// put in place; when one cannot be, those already replaced get their old
// contents back. So the project's files are all new or all as they were.
FileResult WriteProjectFiles(const ProjectFileSet& set, const std::string& path);

}  // namespace mv
