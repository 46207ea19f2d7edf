#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

bool ReadWholeFile(const std::string& path, std::string& out);
// Writes to a temporary file in the same folder, flushes it to disk and
// renames it over the target, so the previous file survives any failure.
// With a mode, the file gets those permissions (a script its execute bits)
// before it is put in place; without, those of the file it replaces.
bool WriteFileAtomic(const std::string& path, std::string_view data, int mode = -1);
// The same for a file written in pieces: Write appends to the temporary file,
// Commit flushes it to disk and renames it over the target. A writer that is
// not committed leaves the target as it was.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path, int mode = -1);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  // The temporary file could be made (else every Write and Commit fails).
  bool Opened() const { return fd_ >= 0; }
  bool Write(std::string_view data);
  // Flushes what is written to the disk without putting the file in place yet;
  // Commit then only renames, unless more was written since.
  bool Sync();
  bool Commit();

 private:
  std::string path_, tmp_;
  int mode_ = -1;
  int fd_ = -1;
  bool ok_ = false;
  bool synced_ = false;
  uint64_t size_ = 0;  // bytes written so far
};
bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
bool MakeDirs(const std::string& path);
// Modification time in milliseconds since the epoch, -1 when missing.
int64_t FileTimeMs(const std::string& path);

std::string PathJoin(std::string_view dir, std::string_view name);
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);                   // file name with extension
std::string StemName(std::string_view path);                   // file name without extension
std::string ChangeExt(std::string_view path, std::string_view ext);  // ext with its dot
std::string ExtOf(std::string_view path);                      // with its dot, or empty

// Finds a relative path below a folder without regard to letter case in any
// of its parts ("Cfg/filterA.txt" finds "cfg/FilterA.txt"). When nothing
// exists, returns the path as given, joined to the folder.
std::string FindNoCase(const std::string& dir, std::string_view relative);

}  // namespace mv
