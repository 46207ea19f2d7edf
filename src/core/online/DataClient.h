#pragma once
// The one interface through which the online views reach runtime values:
// tags by position and name, typed reading and writing, start and stop.
#include <cstdint>
#include <string>
#include <string_view>

#include "../platform/ProgramFolder.h"

namespace mv {

class IniFile;

enum DataClientProtocol : int { kProtocolMvsvr = 0, kProtocolJtbus = 1 };

class TDataClient {
 public:
  virtual ~TDataClient() = default;

  virtual int ProtocolId() const = 0;
  // The protocol client it owns: a TmvTcpClient for mvsvr, a
  // TJtbustcpClient for the tag bus.
  virtual void* ProtocolClient() = 0;
  virtual void LoadSettings(const IniFile& ini, std::string_view section) = 0;
  virtual void SaveSettings(IniFile& ini, std::string_view section) const = 0;
  // The protocol's own settings dialog belongs to the windows; without
  // one nothing is confirmed.
  virtual bool EditSettings() { return false; }
  virtual std::string ServerHost() const = 0;
  virtual int ServerPort() const = 0;
  virtual std::string TagFilter() const = 0;
  virtual bool Started() const = 0;
  virtual bool ListChanged() const = 0;
  virtual int Offline() const = 0;  // non-zero while there is no working connection
  // Why the connection is not working, or why it last ended (Windows-1251);
  // empty when nothing is known.
  virtual std::string LinkError() const { return {}; }
  // A client that connects again by itself after a drop gives its wait in
  // ms; 0: its owner must start it again.
  virtual int ReconnectMs() const { return 0; }
  // Such a client counts the drops it mended, so that its owner can tell
  // of one that came and went between two looks at Offline.
  virtual uint64_t LinkDrops() const { return 0; }
  virtual void Start() = 0;
  virtual void Stop() = 0;

  virtual int TagCount() const = 0;
  virtual std::string TagNameAt(int i) const = 0;
  virtual int TagIndex(std::string_view name) const = 0;
  virtual int32_t TagType(int i) const = 0;
  virtual bool GetBool(int i) const = 0;
  virtual int32_t GetInt(int i) const = 0;
  virtual int64_t GetLong(int i) const = 0;
  virtual double GetDouble(int i) const = 0;
  virtual std::string GetString(int i) const = 0;
  virtual void PutBool(int i, bool v) = 0;
  virtual void PutInt(int i, int32_t v) = 0;
  virtual void PutLong(int i, int64_t v) = 0;
  virtual void PutDouble(int i, double v) = 0;
  virtual void PutString(int i, std::string_view v) = 0;
  virtual uint8_t TagFlagA(int i) const = 0;
  virtual uint8_t TagProps(int i) const = 0;
  virtual void SetTagFlags(int i, uint8_t flags) = 0;

  // Settings from an INI file and section (a missing file gives the defaults).
  // The client's keys in the shared cfg/mv.ini of the program folder.
  void LoadSettingsFrom(const ProgramFolder& home, std::string_view section);
  bool SaveSettingsTo(const ProgramFolder& home, std::string_view section) const;
};

}  // namespace mv
