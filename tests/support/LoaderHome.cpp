/*
 * Builds a throwaway program folder under the system temporary folder; the constructor fills it
 * with start-up files, a block type list, runtime sources and the ziv.bin image, and the
 * destructor removes all of it. Write, Read and Exists take paths relative to the folder through
 * operator/. InstallBatches writes executable shell scripts under the .bat names, so a test must
 * call it before starting anything that runs them.
 */
#include "LoaderHome.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "project/Factory.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace mv::test {

LoaderHome::LoaderHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "mvload.XXXXXX").string();
  char* p = ::mkdtemp(tmpl.data());
  // When mkdtemp fails, the template, still ending in XXXXXX, becomes the path.
  path_ = p ? p : tmpl;
  Write("DiskPLC/autoexec.bat", "ziv.exe\r\n");
  Write("DiskPLC/ldr.exe", std::string("MZ\x90\x00\x03\x00\r\n\xDC\xF0", 10) + std::string(3000, 'L'));
  Write("Progs/devices/_devlist.dat",
        "; the block types of the runtime\r\n"
        "_DEVDEF1 = #include \"%3\"\r\n"
        "_devdef2=REGISTER(%1, %2);\r\n"
        "CNT TDevCnt dev_cnt.h\r\n"
        "TRIG TDevTrig dev_trig.h\r\n"
        "ODV TDevOdv dev_tmr.h\r\n"
        "DLY TDevDly dev_tmr.h\r\n"
        "AND TDevAnd dev_logic.h\r\n");
  // The shared runtime sources the batches compile (a stand-in file).
  Write("Progs/icpcon7k/runtime.cpp", "// runtime\r\n");
  Write("ziv.bin", ZivBinary());
}

LoaderHome::~LoaderHome() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void LoaderHome::Write(std::string_view rel, std::string_view data, bool executable) const {
  std::string file = *this / rel;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  {
    // The inner scope closes the stream, so the data is on disk before chmod marks the file
    // executable.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  if (executable) ::chmod(file.c_str(), 0755);
}

std::string LoaderHome::Read(std::string_view rel) const {
  // A missing file reads as an empty string.
  std::ifstream f(*this / rel, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool LoaderHome::Exists(std::string_view rel) const { return std::filesystem::exists(*this / rel); }

void LoaderHome::InstallBatches(int exitCode, bool makeZiv) const {
  std::string go = "#!/bin/sh\necho \"$PWD $*\" >> go.log\n";
  // The relative path assumes the script runs in Progs/<platform>, two levels below the folder
  // root.
  if (makeZiv) go += "cp ../../ziv.bin ../../DiskPLC/ziv.exe\n";
  go += "exit " + std::to_string(exitCode) + "\n";
  for (const char* pl : {"i7188", "i7188xa", "i7188xa2", "i7188ex"}) Write(std::string("Progs/") + pl + "/go.bat", go, true);
  Write("Utils/Loader7188/romdisk.bat",
        "#!/bin/sh\necho \"$PWD $*\" >> Utils/Loader7188/romdisk.log\n"
        "cat DiskPLC/device.ziv DiskPLC/ziv.exe DiskPLC/autoexec.bat > ROM-DISK.IMG 2>/dev/null\n",
        true);
}

// The pattern is (i * 37 + i / 251) & 0xFF: byte 1 is 37, byte 7 is 3, byte 251 is 72. The size
// must be at least 10, or replace throws std::out_of_range.
std::string LoaderHome::ZivBinary(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 37 + i / 251) & 0xFF);
  // Every byte the frames stuff, next to each other.
  s.replace(10, 4, "\x0D\xDC\xF0\x0D");
  return s;
}

void LoaderHome::MakeProject(TProject& p) const {
  p.Settings.ProjectName = "Линия 1";
  for (const char* t : {"CNT", "TRIG", "ODV"}) {
    auto r = CreateBlockAsDialog(p, t, std::string("Блок ") + t, t, 0);
    TBaseDevice* d = p.Edit(r.addr);
    // Enables a tag with the arguments 0, 3, 0 on every component that is a variable and not an
    // input.
    for (size_t i = 0; i < d->Comps.size(); ++i)
      if (d->Comps[i].IsVar && !d->Comps[i].IsInp) d->EnableTag(i, 0, 3, 0);
  }
  // Projects/ must exist before SaveProject writes line1.ziv into it.
  std::filesystem::create_directories(path_ + "/Projects");
  SaveProject(p, *this / "Projects/line1.ziv");
}

}  // namespace mv::test
