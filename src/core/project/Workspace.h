#pragma once
// The program folder, the projects folder with its "_projects.ini" cache,
// and the recent projects list.
#include <string>
#include <vector>

#include "../platform/ProgramFolder.h"

namespace mv {

class IniFile;

// "Projects" beside the program, or DIR= (a path beginning with "." is taken
// relative to the program folder).
std::string ProjectsFolder(const ProgramFolder& home, const std::string& dirArg);

// Resolves a project name as the command line gives it: without regard to
// letter case and with or without ".ziv". Empty when nothing matches.
std::string ResolveProjectName(const std::string& folder, const std::string& name);

struct ProjectListEntry {
  std::string file;        // file name without extension
  std::string moduleName;  // "Идент.имя"
  std::string projectName; // "Название"
};
// Every "*.ziv" with a ".flt" beside it; names from the cache, refreshed
// when a file's time stamp changed (the cache is written back).
std::vector<ProjectListEntry> ListProjects(const std::string& folder);

// Up to 5 full file names, most recent first.
class RecentList {
 public:
  std::vector<std::string> files;
  void Load(const IniFile& ini);  // File0..File5 of "Reopen"
  void Save(IniFile& ini) const;  // File0..File4
  // Puts a file at the head; drops entries whose files no longer exist.
  void Opened(const std::string& file);
  void DropMissing();
};

}  // namespace mv
