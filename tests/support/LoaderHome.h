#pragma once
// A program folder for loader tests: DiskPLC with the controller's start-up
// files, the block type list, a stand-in of the runtime sources, and
// executable stand-ins for go.bat and romdisk.bat that record how they were
// started.
#include <string>
#include <string_view>

#include "platform/ProgramFolder.h"

namespace mv {
class TProject;
}

namespace mv::test {

class LoaderHome {
 public:
  LoaderHome();
  ~LoaderHome();
  LoaderHome(const LoaderHome&) = delete;
  LoaderHome& operator=(const LoaderHome&) = delete;

  const std::string& path() const { return path_; }
  // The folder as the programs see it (cfg/mv.ini read at the first setting).
  ProgramFolder folder() const { return ProgramFolder(path_); }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  void Write(std::string_view rel, std::string_view data, bool executable = false) const;
  std::string Read(std::string_view rel) const;
  bool Exists(std::string_view rel) const;

  // The batches: go.bat of every platform copies "ziv.bin" to DiskPLC/ziv.exe
  // (when makeZiv) and exits with the code; romdisk.bat joins the DiskPLC
  // files into ROM-DISK.IMG. Both append "folder args" to a .log beside them.
  void InstallBatches(int exitCode = 0, bool makeZiv = true) const;

  // The runtime the build produces: binary, with every byte the loaders stuff.
  static std::string ZivBinary(size_t size = 5000);

  // A small project saved as Projects/line1.ziv: a CNT, a TRIG and an ODV
  // block with saveable tags on their outputs.
  void MakeProject(TProject& p) const;

 private:
  std::string path_;
};

}  // namespace mv::test
