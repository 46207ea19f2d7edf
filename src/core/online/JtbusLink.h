#pragma once
// A tag-bus client kept connected for an owner that shows its tags (the tag
// viewer): once the connection has worked and dropped, a new client with the
// same settings is connected off the owner's thread after a back-off, and
// the owner takes it in its own thread, where the tag table it shows may
// change. A first connection that fails is left to the owner.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JtbustcpClient.h"
#include "Reconnect.h"

namespace mv {

class TJtbusLink {
 public:
  TJtbusLink();
  ~TJtbusLink();
  TJtbusLink(const TJtbusLink&) = delete;
  TJtbusLink& operator=(const TJtbusLink&) = delete;

  // The client in use; set its settings before Start.
  TJtbustcpClient& Client() { return *client_; }
  const TJtbustcpClient& Client() const { return *client_; }

  // Connects in the caller's thread (as a click on "Connect" does).
  bool Start();
  // Disconnects; a connect in progress is waited for and dropped.
  void Stop();

  // The owner's thread, regularly. True when a new client took the old one's
  // place: whatever referred to the old client's tags must be built again.
  // The texts of the link going down and coming back go to `log`.
  bool Poll(std::vector<std::string>* log = nullptr);
  // The connection worked and is down now (a new one is being tried).
  bool Down() const { return down_; }
  uint64_t Reconnects() const { return reconnects_; }
  // "сервером HOST:PORT", for the texts.
  std::string ServerName() const;

 private:
  std::unique_ptr<TJtbustcpClient> client_;
  bool everUp_ = false;
  bool down_ = false;
  uint64_t reconnects_ = 0;
  ReconnectBackoff backoff_;
  std::unique_ptr<BackgroundConnect<TJtbustcpClient>> connect_;
};

}  // namespace mv
