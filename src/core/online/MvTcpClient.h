#pragma once
// The mvsvr client: the runtime's text debug protocol over TCP, carried by a
// TCP port holder with one tag-import module.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DataClient.h"
#include "PortHolder.h"
#include "../model/DevComp.h"

namespace mv {

class TTcpImportClientModule : public TBaseModule {
 public:
  TTcpImportClientModule();

  // Tag list load results.
  enum ListResult { kListLoaded = 0, kListGrew = 1, kListChanged = 2, kListFailed = 255 };
  // Loads the tag list from the server (first load: records built, cache
  // file written; when the server is not reached, the cache file). With
  // `check`, compares the server's list with the records instead.
  int LoadTagList(bool check);

  void Start() override;
  void Work() override;
  void Clear() override;
  std::string TagFullName(int i) const override;

  // Position of a name (letter case ignored), -1 when absent.
  int IndexOfName(std::string_view name) const;
  std::string CacheFileName() const;

  // Settings.
  std::string TagFilterStr = "*";
  uint8_t ReadOnly = 0;
  std::vector<std::string> extraTags;  // sent after the filter; nothing fills it
  std::string cacheDir;                // the cache file's folder; empty: the current one

  // State.
  std::atomic<uint8_t> NeedFullRead{0};
  std::atomic<uint8_t> NeedProps{0};
  std::atomic<uint8_t> CrcSupported{1};
  std::string ServerCrc;
  std::atomic<int32_t> DataValid{0};  // 0 from the server, 1 from the cache file, 2 the list differs
  std::atomic<int32_t> CrcErrorCnt{0};

 protected:
  void LoadOwn(const IniFile& ini, std::string_view section) override;
  void SaveOwn(IniFile& ini, std::string_view section) const override;
  const char* SettingsSection() const override { return "TTcpImportClientModule"; }
  const char* ClassName() const override { return "TTcpImportClientModule"; }

 private:
  TTcpPortHolder& Holder() const;
  std::string Ask(const std::string& line);
  std::string Expect(const std::string& line, std::string_view code);
  int TryLoadList(bool check);
  void InitRecord(int i, std::string name);
  bool SendWrites();
  enum class Read { All, Changes, Props };
  bool ReadValues(Read what);
  void RebuildNames();
  void WriteCache() const;
  bool ReadCache();

  std::unordered_map<std::string, int> names_;  // folded name -> position
};

// The holder and its module, started and stopped together.
class TmvTcpClient {
 public:
  TmvTcpClient();
  ~TmvTcpClient();
  TTcpPortHolder& Holder() { return holder_; }
  const TTcpPortHolder& Holder() const { return holder_; }
  TTcpImportClientModule& Module() { return *module_; }
  const TTcpImportClientModule& Module() const { return *module_; }
  // Opens the holder (connect, greeting, module start) and starts its thread.
  void Start();
  // Stops the thread, waits for it, clears the module and closes the connection.
  void Stop();
  bool Started() const { return started_; }

 private:
  TTcpPortHolder holder_;
  TTcpImportClientModule* module_;
  bool started_ = false;
};

class TDataClientMvsvrtcp : public TDataClient {
 public:
  int ProtocolId() const override { return kProtocolMvsvr; }
  void* ProtocolClient() override { return &client_; }
  TmvTcpClient& Client() { return client_; }
  void LoadSettings(const IniFile& ini, std::string_view section) override;
  void SaveSettings(IniFile& ini, std::string_view section) const override;
  std::string ServerHost() const override { return client_.Holder().Host; }
  int ServerPort() const override { return client_.Holder().Port; }
  std::string TagFilter() const override { return client_.Module().TagFilterStr; }
  bool Started() const override { return client_.Started(); }
  bool ListChanged() const override { return false; }
  int Offline() const override { return client_.Holder().HostError.load(); }
  std::string LinkError() const override { return client_.Holder().LinkError(); }
  // The port holder connects again every "TimeReconnect" seconds.
  int ReconnectMs() const override { return std::max(client_.Holder().TimeReconnect, 0) * 1000; }
  uint64_t LinkDrops() const override { return client_.Holder().Drops.load(); }
  void Start() override { client_.Start(); }
  void Stop() override { client_.Stop(); }

  int TagCount() const override { return client_.Module().RecCount(); }
  std::string TagNameAt(int i) const override;
  int TagIndex(std::string_view name) const override { return client_.Module().IndexOfName(name); }
  int32_t TagType(int) const override { return kInt; }
  bool GetBool(int i) const override { return Value(i) != 0; }
  int32_t GetInt(int i) const override { return Value(i); }
  int64_t GetLong(int i) const override { return Value(i); }
  double GetDouble(int i) const override { return Value(i); }
  std::string GetString(int i) const override { return std::to_string(Value(i)); }
  void PutBool(int i, bool v) override { Put(i, v ? 1 : 0); }
  void PutInt(int i, int32_t v) override { Put(i, v); }
  void PutLong(int i, int64_t v) override;
  void PutDouble(int i, double v) override;
  void PutString(int i, std::string_view v) override;
  uint8_t TagFlagA(int i) const override;
  uint8_t TagProps(int i) const override;
  void SetTagFlags(int i, uint8_t flags) override;

 private:
  bool Valid(int i) const { return i >= 0 && i < client_.Module().RecCount(); }
  int32_t Value(int i) const { return Valid(i) ? client_.Module().Rec(i).value.load() : 0; }
  void Put(int i, int32_t v);
  TmvTcpClient client_;
};

}  // namespace mv
