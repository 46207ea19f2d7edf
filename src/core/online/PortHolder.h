#pragma once
// Polling devices over one communication port: a port holder owns the
// connection and a polling thread and drives its modules; each module owns
// its tag records and the status records that publish its health.
//
// Threads: the holder's polling thread runs the modules' steps; the
// user-interface thread starts and stops it and reads the records. Record
// fields that both touch are atomic. Records and status records are created
// and removed only while the polling thread is not running.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mv {

class IniFile;
class TcpClient;
class TBaseModule;
class TPortHolder;

// One tag of a module.
struct TWorkRec {
  TBaseModule* owner = nullptr;
  std::atomic<int32_t> value{0};       // current value
  std::atomic<int32_t> writeValue{0};  // value to send
  std::atomic<uint8_t> received{0};    // a value has been read (or looped back)
  // Non-zero while the write value waits to be sent. It holds the number of
  // the request, so the thread clears only the request it has sent and a
  // newer one made during the exchange stays pending.
  std::atomic<uint32_t> writePending{0};
  std::string addr;  // the position as 4 hex digits
  std::string name;
  uint8_t flagA = 0;
  std::atomic<uint8_t> props{0};  // read from the server
  std::atomic<uint8_t> flags{0};  // to be sent to the server

  // Sets the write value, then marks it pending (user-interface thread).
  void RequestWrite(int32_t v);
  bool WritePending() const { return writePending.load(std::memory_order_acquire) != 0; }
};

// One published status value of a module.
struct TModuleStatusRec {
  TBaseModule* owner = nullptr;
  uint8_t kind = 0;  // 0 a 32-bit integer, 1 a byte read as 0 or 1
  std::atomic<int32_t> last{0};
  std::atomic<uint8_t> changed{0};
  std::string addr;  // "s" + the record's index as 4 hex digits
  std::string name;  // "SYSTEM." + status name
  const std::atomic<int32_t>* watchedInt = nullptr;
  const std::atomic<uint8_t>* watchedByte = nullptr;
};

class TBaseModule {
 public:
  TBaseModule();
  virtual ~TBaseModule() = default;
  TBaseModule(const TBaseModule&) = delete;
  TBaseModule& operator=(const TBaseModule&) = delete;

  // One polling step; the base only refreshes the status records.
  virtual void Work() { RefreshStatus(); }
  // One emulation step: after four idle steps, pending writes become the
  // current values.
  virtual void Emulate();
  // The module's keys, then those of its class, in one section.
  void LoadSettings(const IniFile& ini, std::string_view section);
  void SaveSettings(IniFile& ini, std::string_view section) const;
  // The same keys as INI text: the base keys under "TBaseModule", those of
  // the class under its own section.
  std::string SettingsText() const;
  void SetSettingsText(std::string_view text);
  // Error counter to -1 and the base status records.
  virtual void Start();
  // Removes all tag records and status records.
  virtual void Clear();
  virtual std::string TagFullName(int i) const;
  std::string Caption() const { return classTag + " - " + Name; }
  void RefreshStatus();

  int RecCount() const { return recCount_; }
  TWorkRec& Rec(int i) { return recs_[static_cast<size_t>(i)]; }
  const TWorkRec& Rec(int i) const { return recs_[static_cast<size_t>(i)]; }
  int StatusCount() const { return static_cast<int>(status_.size()); }
  const TModuleStatusRec& Status(int i) const { return *status_[static_cast<size_t>(i)]; }
  TPortHolder* Owner() const { return owner_; }

  // Settings.
  int Retr = 3;
  std::string Descr;
  uint8_t Emmu = 0;
  uint8_t Enable = 1;
  std::string Name = "Module";
  int Addr = 0;
  std::string classTag;
  int ownPeriod = 0;  // 0: every holder cycle

  // State published through the status records.
  std::atomic<int32_t> errorCount{-1};
  std::atomic<uint8_t> errorFlag{0};
  std::atomic<int32_t> cycleTime{0};
  std::atomic<int32_t> netAddr{0};

 protected:
  friend class TPortHolder;
  // The keys a derived class adds (the base has the common ones).
  virtual void LoadOwn(const IniFile&, std::string_view) {}
  virtual void SaveOwn(IniFile&, std::string_view) const {}
  virtual const char* SettingsSection() const { return "TBaseModule"; }
  virtual const char* ClassName() const { return "TBaseModule"; }
  void SetRecCount(int n);
  void AddStatus(std::string name, const std::atomic<int32_t>* v);
  void AddStatus(std::string name, const std::atomic<uint8_t>* v);

  TPortHolder* owner_ = nullptr;
  std::unique_ptr<TWorkRec[]> recs_;
  int recCount_ = 0;
  std::vector<std::unique_ptr<TModuleStatusRec>> status_;
  std::chrono::steady_clock::time_point lastRun_{};

 private:
  void LoadBaseKeys(const IniFile& ini, std::string_view section);
  void SaveBaseKeys(IniFile& ini, std::string_view section) const;
};

// The polling thread of a holder: started by Run, asked to stop by Halt,
// joined by its owner.
class TWorkThread {
 public:
  virtual ~TWorkThread() { Join(); }
  void Start() { t_ = std::thread([this] { Execute(); }); }
  void Join() {
    if (t_.joinable()) t_.join();
  }

 protected:
  virtual void Execute() = 0;

 private:
  std::thread t_;
};

class TPortHolder {
 public:
  TPortHolder() = default;
  virtual ~TPortHolder();
  TPortHolder(const TPortHolder&) = delete;
  TPortHolder& operator=(const TPortHolder&) = delete;

  // False with the reason in `error` when the holder takes no more modules.
  virtual bool CanAddModule(std::string* error) const;
  // Takes the module and becomes its owner (false when refused).
  bool AddModule(std::unique_ptr<TBaseModule> m, std::string* error = nullptr);
  void RemoveModule(TBaseModule* m);
  int ModuleCount() const { return static_cast<int>(modules_.size()); }
  TBaseModule& Module(int i) const { return *modules_[static_cast<size_t>(i)]; }

  virtual std::string Description() const { return "Abstact Port Holder"; }
  // The holder's keys, then those of its class, in one section.
  void LoadSettings(const IniFile& ini, std::string_view section);
  void SaveSettings(IniFile& ini, std::string_view section) const;
  // As INI text: the base keys under "TPortHolder", those of the class
  // under its own section.
  std::string SettingsText() const;
  void SetSettingsText(std::string_view text);
  virtual bool Open() { return true; }
  virtual void Run() { running_.store(true); }
  // Asks the polling thread to stop.
  void Halt();
  // Waits for the polling thread, then ThreadEnded.
  void WaitForThread();
  // After the polling thread has ended: modules cleared.
  virtual void ThreadEnded();
  bool Running() const { return running_.load(); }
  bool ThreadActive() const { return threadActive_.load(); }

  // Settings.
  uint8_t Enable = 1;
  uint8_t EmmulateMode = 0;
  std::atomic<int> Period{500};

 protected:
  // The keys a derived class adds (the base has the common ones).
  virtual void LoadOwn(const IniFile&, std::string_view) {}
  virtual void SaveOwn(IniFile&, std::string_view) const {}
  virtual const char* SettingsSection() const { return "TPortHolder"; }
  virtual const char* ClassName() const { return "TPortHolder"; }
  // Sleeps until the time or until Halt.
  void SleepUntil(std::chrono::steady_clock::time_point t);

  std::vector<std::unique_ptr<TBaseModule>> modules_;
  std::atomic<bool> running_{false};
  std::atomic<bool> halted_{false};  // set by Halt: exchanges in progress give up
  std::atomic<bool> threadActive_{false};
  std::unique_ptr<TWorkThread> thread_;
  std::mutex sleepMutex_;
  std::condition_variable sleepCv_;

 private:
  void LoadBaseKeys(const IniFile& ini, std::string_view section);
  void SaveBaseKeys(IniFile& ini, std::string_view section) const;
};

class TTcpImportClientModule;

// A TCP connection with one module: the mvsvr client's carrier.
class TTcpPortHolder : public TPortHolder {
 public:
  ~TTcpPortHolder() override;
  bool CanAddModule(std::string* error) const override;
  std::string Description() const override { return "TCP " + Host + ":" + std::to_string(Port); }
  // Connects and checks the greeting (unless emulating), then starts every
  // module. The modules start even when the connection failed.
  bool Open() override;
  // Starts the polling thread.
  void Run() override;
  void ThreadEnded() override;
  // A connection of its own for a connection test.
  bool OpenExclusive();
  void CloseExclusive();

  // The connection the modules talk over; only the polling thread (or the
  // owner while no thread runs) uses it.
  TcpClient* Connection() { return tcp_.get(); }
  bool LinkUp() const;
  // One command line out, one answer in (CR LF removed; lines that arrived
  // together are joined). Throws on time-out, a closed connection or Halt.
  void SendLine(const std::string& line);
  std::string ReadAnswer();

  // Settings.
  std::string Host = "localhost";
  int Port = 3033;
  int TimeReconnect = 60;  // seconds
  int ConnectTimeoutMs = 5000;
  // An answer that does not come within this time ends the connection (the
  // polling thread reads it while the owner may set it).
  std::atomic<int> ReadTimeoutMs{60000};

  std::atomic<uint8_t> HostError{1};  // 0 connected, 1 not
  // Connections lost after they worked; a drop mended within one cycle
  // counts too, though the error flag hardly showed it.
  std::atomic<uint64_t> Drops{0};
  // Why the connection last failed or ended (Windows-1251); empty before.
  std::string LinkError() const;

 protected:
  void LoadOwn(const IniFile& ini, std::string_view section) override;
  void SaveOwn(IniFile& ini, std::string_view section) const override;
  const char* SettingsSection() const override { return "TTcpPortHolder"; }
  const char* ClassName() const override { return "TTcpPortHolder"; }

 private:
  friend class TTcpPortThread;
  bool ConnectAndGreet();
  std::string ReadOneLine();
  void ThreadLoop();
  void Reconnect();
  // Ends a connection that cannot be trusted any more, saying why.
  [[noreturn]] void Fail(const std::string& why, bool close);
  void SetLinkError(const std::string& why);
  std::unique_ptr<TcpClient> tcp_;
  bool exclusive_ = false;
  bool threadMayRun_ = false;
  mutable std::mutex errorMutex_;
  std::string linkError_;
};

}  // namespace mv
