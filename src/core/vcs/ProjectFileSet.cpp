/*
 * Builds the texts a save writes and writes them as one set. RenderProject first changes the
 * project (a fresh program id, the processing order applied), then collects each file's text under
 * its extension. WriteProjectFiles takes such a set in three passes: every text into a synced
 * temporary file, a hard-link backup of every existing target, then the commits, undoing those
 * already replaced when one fails.
 */
#include "ProjectFileSet.h"

#include <unistd.h>

#include <memory>

#include "../model/Messages.h"
#include "../model/Order.h"
#include "../model/Project.h"
#include "../model/TagArchives.h"
#include "../platform/Fs.h"

namespace mv {

// Linear search; the first pair with that extension wins, and nullptr comes back when none
// matches.
const std::string* ProjectFileSet::Find(const std::string& ext) const {
  for (const auto& [e, text] : files)
    if (e == ext) return &text;
  return nullptr;
}

ProjectFileSet RenderProject(TProject& p, const std::string& path) {
  ProjectFileSet set;
  p.Settings.ProgId = MakeProgId();
  ApplyProcessingOrder(p);
  // The XML text is made before the project file's text, so the project file is rendered from the
  // project as that writer leaves it; the set still lists .mvp first.
  std::string ziv = WriteZivText(p);  // normalizes what the copy shows too
  set.files.emplace_back(".mvp", WriteMvpText(p));
  set.files.emplace_back(".ziv", std::move(ziv));
  set.files.emplace_back(".atg", WriteTagArchives(p));
  set.files.emplace_back(".ams", WriteMessages(p));
  set.files.emplace_back(".flt", p.Groups.Write());
  // A .sch already beside path is rewritten even when the project has no schemas, so the file on
  // the disk is replaced rather than kept as it was.
  if (p.Schemas.Count() || p.Schemas.Present() || FileExists(ChangeExt(path, ".sch")))
    set.files.emplace_back(".sch", p.Schemas.Text(p));
  return set;
}

FileResult WriteProjectFiles(const ProjectFileSet& set, const std::string& path) {
  FileResult res;
  const char kWriteError[] = "Ошибка записи в файл данных:\r\n";
  struct File {
    std::string target, backup;
    std::unique_ptr<AtomicFileWriter> writer;
    bool existed = false, replaced = false;
  };
  std::vector<File> files;
  // Every file complete on the disk before any is put in place.
  for (const auto& [ext, text] : set.files) {
    File f;
    f.target = ChangeExt(path, ext);
    f.writer = std::make_unique<AtomicFileWriter>(f.target);
    if (!f.writer->Write(text) || !f.writer->Sync()) {
      res.Fail(kWriteError + f.target);
      return res;  // the writers remove their temporary files
    }
    files.push_back(std::move(f));
  }
  // The old files stay reachable under a second name until all are replaced.
  auto restore = [&] {
    for (auto& f : files) {
      if (!f.replaced) continue;
      if (f.existed)
        ::rename(f.backup.c_str(), f.target.c_str());
      else
        ::unlink(f.target.c_str());
    }
  };
  auto dropBackups = [&] {
    for (auto& f : files)
      if (f.existed && FileExists(f.backup)) ::unlink(f.backup.c_str());
  };
  for (auto& f : files) {
    f.existed = FileExists(f.target);
    if (!f.existed) continue;
    // The backup is a hidden hard link named from the target and this process id; a leftover of
    // that name is removed first, since link fails when the name exists.
    f.backup = PathJoin(DirName(f.target), "." + BaseName(f.target) + ".old" + std::to_string(::getpid()));
    ::unlink(f.backup.c_str());
    if (::link(f.target.c_str(), f.backup.c_str()) != 0) {
      res.Fail(kWriteError + f.target);
      dropBackups();
      return res;
    }
  }
  // Commits run in set order; a failure undoes only those marked replaced, renaming their backups
  // back or deleting targets that did not exist before.
  for (auto& f : files) {
    if (!f.writer->Commit()) {
      res.Fail(kWriteError + f.target);
      restore();
      dropBackups();
      return res;
    }
    f.replaced = true;
  }
  // dropBackups looks for each backup first, so backups that restore renamed back are not touched.
  dropBackups();
  return res;
}

}  // namespace mv
