#pragma once
// The COM loaders of the I-7188 family: ROM-DOS (one disk image), MiniOS7
// version 1 and version 2 (files one by one with the console's "load", and
// the hot load into a running program).
#include <string>

#include "BuildFiles.h"
#include "LoaderConsole.h"

namespace mv {

// One ROM-DOS image block: "S", n - 1, n data bytes (1..255), their sum.
std::string RomDosBlock(std::string_view data);
// One 260-byte MiniOS7 "load" block: count (low first), 256 bytes, XMODEM CRC (high first).
std::string MiniOsBlock(std::string_view payload);
// The header block of a file: its name (at most 12 characters), size and
// modification time (local time).
struct FileStamp {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
FileStamp LocalStamp(int64_t epochMs);
std::string MiniOsHeader(const std::string& name, uint32_t size, const FileStamp& t);
// The hot-load upload command: "U", name, time, size and its own CRC.
std::string HotUploadCommand(const std::string& name, uint32_t size, const FileStamp& now);
// A hot-load data frame before stuffing.
std::string HotDataFrame(int32_t pos, std::string_view data);
// The name field of the upload commands: padded with blanks to 12, cut to 12.
std::string Name12(const std::string& name);
// "yy" fields of the upload commands: year - 1980, month, day, hour, minute, second.
std::string StampHex(const FileStamp& t);

class TLoaderABase {
 public:
  explicit TLoaderABase(LoaderConsole& c) : c_(c) {}
  virtual ~TLoaderABase() = default;
  TLoaderABase(const TLoaderABase&) = delete;
  TLoaderABase& operator=(const TLoaderABase&) = delete;

  virtual std::string GetPlatformName() const { return "Base platform"; }
  virtual bool WaitPrompt(std::string& /*answer*/) { return false; }
  virtual bool WriteProgram() { return false; }
  virtual bool UploadHot() { return false; }
  virtual bool OpenLoaderPort() { return c_.Open(kSpeed57600); }
  virtual void StartPLC() {}
  // The stop command at the project speed, then at the other one.
  virtual bool StopPLC();
  virtual bool Identify() { return false; }
  virtual bool PrepareLoadFiles() { return false; }
  // What the platform's build lacks of the installed files (the message), or empty.
  virtual std::string MissingInputs() const { return {}; }

  LoaderConsole& Console() { return c_; }

 protected:
  // Opens at the speed, sends ESC CR CR CR, waits, purges.
  void Wake(int speedCode);
  LoaderConsole& c_;
};

class TLoaderA7188 : public TLoaderABase {
 public:
  using TLoaderABase::TLoaderABase;
  std::string GetPlatformName() const override { return "ICPCON I-7188 ROMDOS"; }
  bool WaitPrompt(std::string& answer) override;
  bool WriteProgram() override;
  bool UploadHot() override;
  void StartPLC() override;
  bool Identify() override;
  bool PrepareLoadFiles() override;
  std::string MissingInputs() const override;

  // Sends the image block by block; false after a block failed 11 times.
  bool SendImage(const std::string& image);
};

class TLoaderA7188xa : public TLoaderABase {
 public:
  explicit TLoaderA7188xa(LoaderConsole& c)
      : TLoaderA7188xa(c, "ICP_DAS MINIOS7 FOR I-7188XA VER. 1", I7188Platform::MiniOs7v1) {}
  std::string GetPlatformName() const override { return "ICPCON I-7188XA MiniOS7 ver 1.xx"; }
  bool WaitPrompt(std::string& answer) override;
  bool WriteProgram() override;
  bool UploadHot() override;
  bool OpenLoaderPort() override { return c_.Open(kSpeed115200); }
  void StartPLC() override;
  bool Identify() override;
  bool PrepareLoadFiles() override;
  std::string MissingInputs() const override;

  // One file with the console's "load" (the port open at 115200).
  bool TransferFile(const std::string& path);
  // One file into the running program (the port open).
  bool UploadFile(const std::string& path);
  // The block exchange of "load": header then data, each sent up to 5 times.
  bool SendLoadBlocks(const std::string& header, const std::string& data);

 protected:
  TLoaderA7188xa(LoaderConsole& c, std::string banner, I7188Platform pl)
      : TLoaderABase(c), banner_(std::move(banner)), platform_(pl) {}

 private:
  void ClearDisk();
  std::string banner_;
  I7188Platform platform_;
};

class TLoaderA7188xa2 : public TLoaderA7188xa {
 public:
  explicit TLoaderA7188xa2(LoaderConsole& c)
      : TLoaderA7188xa(c, "ICP_DAS MINIOS7 FOR I-7188XA VER. 2", I7188Platform::MiniOs7v2) {}
  std::string GetPlatformName() const override { return "ICPCON I-7188XA MiniOS7 ver 2.xx"; }
};

}  // namespace mv
