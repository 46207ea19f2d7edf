#pragma once
// The tag-bus client behind the data client interface. Positions are those
// of the client's tag table (ordered by name), not the server's numbering.
#include "DataClient.h"
#include "JtbustcpClient.h"

namespace mv {

class TDataClientJtbustcp : public TDataClient {
 public:
  int ProtocolId() const override { return kProtocolJtbus; }
  void* ProtocolClient() override { return &client_; }
  TJtbustcpClient& Client() { return client_; }
  void LoadSettings(const IniFile& ini, std::string_view section) override;
  void SaveSettings(IniFile& ini, std::string_view section) const override;
  std::string ServerHost() const override { return client_.host; }
  int ServerPort() const override { return client_.port; }
  std::string TagFilter() const override { return client_.filter; }
  bool Started() const override { return started_; }
  bool ListChanged() const override { return client_.ListChanged(); }
  int Offline() const override { return client_.Connected() ? 0 : 1; }
  std::string LinkError() const override;
  // Start connects once; the client counts as started even when the
  // connection failed (it is then offline).
  void Start() override;
  void Stop() override;

  int TagCount() const override { return client_.Tags().Count(); }
  std::string TagNameAt(int i) const override;
  int TagIndex(std::string_view name) const override { return client_.Tags().IndexOf(name); }
  int32_t TagType(int i) const override;
  bool GetBool(int i) const override;
  int32_t GetInt(int i) const override;
  int64_t GetLong(int i) const override;
  double GetDouble(int i) const override;
  std::string GetString(int i) const override;
  void PutBool(int i, bool v) override;
  void PutInt(int i, int32_t v) override;
  void PutLong(int i, int64_t v) override;
  void PutDouble(int i, double v) override;
  void PutString(int i, std::string_view v) override;
  uint8_t TagFlagA(int) const override { return 0; }
  uint8_t TagProps(int) const override { return 0; }
  void SetTagFlags(int, uint8_t) override {}

 private:
  TTag* At(int i) const;
  mutable TJtbustcpClient client_;
  bool started_ = false;
};

}  // namespace mv
