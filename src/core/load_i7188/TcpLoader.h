#pragma once
// The TCP loader of I-7188EX controllers: CRC-protected frames to the
// controller's loader ("LDR/I7188EX") or its running program ("RUN/I7188EX").
#include <cstdint>
#include <functional>
#include <string>

#include "../platform/OperationSink.h"
#include "../platform/Tcp.h"
#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;

// A frame to the controller: 0x01, length (low first), data, CRC-16/MODBUS
// of the data (low first).
std::string TcpFrame(std::string_view data);
// The upload header after code 0x06: name (12), time fields, size (8 hex digits).
std::string TcpUploadHeader(const std::string& name, uint32_t size);
// The command line of the diagnostic window as bytes: text in single quotes
// stands for the codes of its characters; the rest, split at blanks, are
// bytes in hexadecimal, or in decimal after "!"; a token that is no number
// is skipped.
std::string DebugCommandBytes(std::string_view line);

class TLoaderBBase {
 public:
  TLoaderBBase(ProgramFolder home, TProject& project, OperationSink& sink)
      : home_(std::move(home)), project_(project), sink_(sink) {}
  virtual ~TLoaderBBase() = default;
  TLoaderBBase(const TLoaderBBase&) = delete;
  TLoaderBBase& operator=(const TLoaderBBase&) = delete;

  // 0 nothing found, 1 a program runs, 2 the loader waits.
  virtual int FindModule() { return 0; }
  virtual bool WriteProgram() { return false; }
  virtual bool WriteProgramHot() { return false; }
  virtual bool IsRunning() { return false; }
  virtual void StartPLC() {}
  virtual bool StopPLC() { return false; }
  virtual bool GetOperData(const std::string&) { return false; }
  virtual bool SetOperData(const std::string&) { return false; }
  virtual bool GetSaveValues(const std::string&) { return false; }
  // Applies a save table with the TCP window's report.
  bool LoadSaveValues(const std::string& file);
  virtual std::string ConfigText() const { return {}; }
  virtual void Configure() {}
  virtual std::string GetPlatformName() const { return {}; }

  const ProgramFolder& Home() const { return home_; }
  TProject& Project() { return project_; }
  OperationSink& Sink() { return sink_; }
  void Log(const std::string& s) { sink_.Log(s); }

 protected:
  ProgramFolder home_;
  TProject& project_;
  OperationSink& sink_;
};

class TLoaderBTcp : public TLoaderBBase {
 public:
  TLoaderBTcp(ProgramFolder home, TProject& project, OperationSink& sink);

  // The address in use: the project's controller address, or the loader's
  // own one (cfg/mv.ini [LoaderTcp] OwnHost, OwnPort) while UseOwnAddress is set.
  std::string GetHost() const;
  int GetPort() const;
  std::string ConfigText() const override { return GetHost() + ":" + std::to_string(GetPort()); }

  // Connects (host empty / port 0: the address in use) and checks the greeting.
  bool Connect(const std::string& host = {}, int port = 0);
  bool Disconnect();
  bool Connected() const { return client_.Connected(); }
  bool SendRaw(std::string_view bytes);
  bool SendFrame(std::string_view data);
  // m > 0: a fixed answer of m bytes; 0: status, 16-bit length and data.
  // The bytes before the CRC are returned; "?" answers are never valid.
  bool ReceiveFrame(size_t m, std::string& data);
  void ClearInput() { client_.Discard(); }
  // What has arrived and was not read, taken without waiting.
  std::string TakeReceived();
  // Up to 20 tries of frame and answer; the last answer is returned.
  bool Exchange(std::string_view data, size_t m, std::string& answer);

  bool UseOwnAddress = false;
  std::string OwnHost = "192.168.255.1";
  int OwnPort = 10100;
  // Shown as the memo's colour by the window: connected or not.
  std::function<void(bool connected)> onConnection;

  // Multiplies the time-outs and pauses; tests of silent controllers shorten them.
  void SetTimeScale(double s) { scale_ = s; }
  int Ms(int ms) const;
  void Pause(int ms);

 protected:
  TcpClient client_;
  double scale_ = 1.0;
};

class TLoaderBTcp7188ex : public TLoaderBTcp {
 public:
  using TLoaderBTcp::TLoaderBTcp;
  int FindModule() override;
  bool WriteProgram() override;
  bool WriteProgramHot() override { return true; }
  bool IsRunning() override;
  void StartPLC() override;
  bool StopPLC() override;
  bool GetOperData(const std::string&) override;
  bool SetOperData(const std::string&) override;
  bool GetSaveValues(const std::string& file) override;
  void Configure() override;
  std::string GetPlatformName() const override { return "I7188ex MiniOS7"; }

  bool UploadFile(const std::string& path);
  bool UploadFiles();
};

// The choice of a load into a running controller (the hot load is not offered).
struct TcpLoadOptions {
  std::function<bool()> chooseLoad;  // true: load with stop; false: cancel
  std::function<void(bool shown)> stopButton;
  // Waiting for the program asks every 2 s until the stop button is
  // pressed; a limit (ms) ends it earlier where nobody can press it.
  int waitLimitMs = 0;
};
enum class TcpLoadResult { Loaded, NotStarted, NothingLoaded, Failed };
// "Запись!" of the TCP window.
TcpLoadResult RunTcpLoad(TLoaderBTcp7188ex& loader, const TcpLoadOptions& opt);

}  // namespace mv
