#pragma once
// Projects in git: the repository's set-up, the text git shows of a project
// file, and the merge driver git calls per file.
//
// Git merges file by file, while a project is the ".ziv" with its companions,
// which refer to each other (a schema names block addresses). The driver of
// every one of these files therefore merges the whole project: it finds the
// three commits of the merge (ours is HEAD; theirs and the base are found by
// the versions of its own file git hands it), reads the three versions of
// every companion from them, merges the projects as one and writes its own
// file's part of the result. Each file's driver comes to the same result.
// Files that git takes from one side without asking are checked against the
// merged project: where they differ, the merge stops as a conflict rather
// than leave a project whose files disagree.
#include <string>
#include <vector>

namespace mv {

// The extensions of a project's files, the project file first.
const std::vector<std::string>& ProjectExtensions();

struct GitSetupResult {
  bool ok = false;
  std::string message;  // Windows-1251: what was done, or why not
};
// Configures the repository that holds dir: the diff and merge drivers in its
// own .git/config, the attributes of the project files in its .gitattributes.
GitSetupResult GitSetup(const std::string& dir);

// The text git shows of a project file: UTF-8 is made by the caller; here the
// program id of the save is left out and an XML file gets one element a line.
std::string GitTextconv(const std::string& fileText, const std::string& ext);

struct GitDriverResult {
  int exitCode = 2;     // 0 merged, 1 conflict, 2 trouble
  std::string message;  // Windows-1251
};
// The merge driver: %O %A %B %P as git gives them (the result goes into ours).
GitDriverResult GitMergeDriver(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                               const std::string& repoPath);

}  // namespace mv
