/*
 * Gives POSIX file helpers: reading a whole file, replacing a file through a temporary copy,
 * existence checks, recursive folder creation, modification time, path-string splitting and a path
 * lookup that ignores letter case. AtomicFileWriter is used in this order: construct it, call
 * Write any number of times, optionally call Sync, then Commit. A writer destroyed before Commit
 * deletes its temporary file, so the target is never touched.
 */
#include "Fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "../text/Str.h"

namespace mv {

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A directory can be opened read-only, so it is rejected here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The reserve is only a hint; files that report size 0 are still read to the end, because the
  // loop stops only when read returns 0.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, int mode) : path_(path), mode_(mode) {
  // Each thread has one generator, seeded once.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // A name that is taken (left by a writer that was killed, or chosen by a
  // forked copy of this process with the same random state) gets another.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    // The temporary file sits in the target's own folder so that rename replaces the target within
    // one filesystem. For example, "/a/b.ini" becomes "/a/.b.ini.tmp" followed by up to 9 digits.
    tmp_ = PathJoin(DirName(path), "." + BaseName(path) + ".tmp" + std::to_string(rng() % 1000000000));
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a name clash leads to another attempt; any other error, such as a missing folder, ends
    // the attempts.
    if (fd_ < 0 && errno != EEXIST) break;
  }
  ok_ = fd_ >= 0;
}

AtomicFileWriter::~AtomicFileWriter() {
  // Commit sets fd_ to -1, so only a writer that was never committed closes and unlinks its
  // temporary file here.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  }
}

bool AtomicFileWriter::Write(std::string_view data) {
  size_t off = 0;
  // The loop handles partial writes. EINTR retries the same chunk; any other error sets ok_ false,
  // which ends the loop.
  while (ok_ && off < data.size()) {
    ssize_t n = ::write(fd_, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno != EINTR) ok_ = false;
      continue;
    }
    off += static_cast<size_t>(n);
  }
  // A large file goes to the disk while the rest is being made, so the flush
  // at Commit finds little left to wait for.
  if (ok_ && off >= (64u << 10)) ::sync_file_range(fd_, static_cast<off_t>(size_), static_cast<off_t>(off), SYNC_FILE_RANGE_WRITE);
  // size_ is the file offset at which the next chunk starts, used as the start of the range
  // flushed after each write.
  size_ += off;
  // New data makes the file unsynced again, so the Sync inside Commit flushes once more.
  if (off) synced_ = false;
  return ok_;
}

bool AtomicFileWriter::Sync() {
  // After a failure, Sync only reports it and does not retry.
  if (ok_ && !synced_) {
    if (::fsync(fd_) != 0) ok_ = false;
    synced_ = ok_;
  }
  return ok_;
}

bool AtomicFileWriter::Commit() {
  // A writer that failed to open, or one already committed, returns false.
  if (fd_ < 0) return false;
  bool ok = Sync();
  if (::close(fd_) != 0) ok = false;
  // fd_ is reset even when close fails, so the destructor neither closes nor unlinks again; this
  // function cleans up itself.
  fd_ = -1;
  if (ok) {
    // The permissions asked for, else those of the file we replace.
    struct stat st {};
    // A requested mode that cannot be set fails the commit. Copying the old file's permissions is
    // best effort, and with no old file the temporary file keeps 0644 less the umask.
    if (mode_ >= 0) {
      if (::chmod(tmp_.c_str(), static_cast<mode_t>(mode_)) != 0) ok = false;
    } else if (::stat(path_.c_str(), &st) == 0) {
      ::chmod(tmp_.c_str(), st.st_mode & 07777);
    }
    if (ok && ::rename(tmp_.c_str(), path_.c_str()) != 0) ok = false;
  }
  if (!ok) ::unlink(tmp_.c_str());
  // Clearing ok_ makes any later Write or Sync return false.
  ok_ = false;
  return ok;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, int mode) {
  AtomicFileWriter w(path, mode);
  // Write returns false on an unopened writer, so Commit is skipped. Empty data still produces an
  // empty file.
  return w.Write(data) && w.Commit();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path) {
  // An empty path counts as success.
  if (path.empty() || DirExists(path)) return true;
  std::string parent = DirName(path);
  // The `parent != path` test stops the recursion where DirName gives the path back unchanged, as
  // with "/".
  if (parent != path && !parent.empty() && !MakeDirs(parent)) return false;
  // EEXIST counts as success, for example when the folder appeared between the check and mkdir.
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

int64_t FileTimeMs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  // tv_sec 2 with tv_nsec 345678901 gives 2345.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::string PathJoin(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string r(dir);
  // Adds a slash only when needed: "a" plus "b" and "a/" plus "b" both give "a/b".
  if (r.back() != '/') r += '/';
  r += name;
  return r;
}

// "file" gives ".", "/file" gives "/", and "a/b/c" gives "a/b".
std::string DirName(std::string_view path) {
  auto p = path.rfind('/');
  if (p == std::string_view::npos) return ".";
  if (p == 0) return "/";
  return std::string(path.substr(0, p));
}

std::string BaseName(std::string_view path) {
  auto p = path.rfind('/');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtOf(std::string_view path) {
  std::string base = BaseName(path);
  auto d = base.rfind('.');
  // A name whose only dot is at its start has no extension: ".ini" gives "", and "a.tar.gz" gives
  // ".gz".
  return d == std::string::npos || d == 0 ? std::string() : base.substr(d);
}

std::string StemName(std::string_view path) {
  std::string base = BaseName(path);
  auto d = base.rfind('.');
  return d == std::string::npos || d == 0 ? base : base.substr(0, d);
}

std::string ChangeExt(std::string_view path, std::string_view ext) {
  std::string p(path);
  std::string e = ExtOf(p);
  // "x/a.txt" with ".ini" becomes "x/a.ini"; a name without an extension simply gets `ext`
  // appended.
  p.resize(p.size() - e.size());
  return p + std::string(ext);
}

std::string FindNoCase(const std::string& dir, std::string_view relative) {
  std::string cur = dir;
  auto parts = SplitWords(relative, '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string want(parts[i]);
    std::string direct = PathJoin(cur, want);
    struct stat st {};
    // An exact match is tried first, so the directory is scanned only when the given spelling does
    // not exist.
    if (::stat(direct.c_str(), &st) == 0) {
      cur = direct;
      continue;
    }
    std::string found;
    if (DIR* d = ::opendir(cur.c_str())) {
      // The first case-insensitive match in readdir order wins when several names differ only in
      // case.
      while (dirent* e = ::readdir(d))
        if (EqualNoCase(e->d_name, want)) {
          found = e->d_name;
          break;
        }
      ::closedir(d);
    }
    if (found.empty()) {
      // Nothing there: the rest of the path as given.
      std::string rest = want;
      for (size_t k = i + 1; k < parts.size(); ++k) rest += "/" + std::string(parts[k]);
      return PathJoin(cur, rest);
    }
    cur = PathJoin(cur, found);
  }
  return cur;
}

}  // namespace mv
