/*
 * Keeps a tag-bus client connected for an owner that calls Poll regularly on its own thread. Poll
 * notices the loss of a connection that had worked, waits out the back-off, starts a background
 * connect with a copy of the settings, and swaps the fresh client in once it connects; each failed
 * try is reported to the back-off.
 */
#include "JtbusLink.h"

namespace mv {

TJtbusLink::TJtbusLink() : client_(std::make_unique<TJtbustcpClient>()) {}

TJtbusLink::~TJtbusLink() { Stop(); }

std::string TJtbusLink::ServerName() const { return "сервером " + client_->host + ":" + std::to_string(client_->port); }

bool TJtbusLink::Start() {
  // Stopping first drops any earlier background connect and the down state before the new
  // connection.
  Stop();
  everUp_ = client_->Connect();
  return everUp_;
}

void TJtbusLink::Stop() {
  connect_.reset();
  client_->Disconnect();
  down_ = false;
  everUp_ = false;
}

bool TJtbusLink::Poll(std::vector<std::string>* log) {
  auto say = [&](std::string text) {
    if (log) log->push_back(std::move(text));
  };
  // A link that never connected, or was stopped, is not reconnected here.
  if (!everUp_) return false;
  const auto now = ReconnectBackoff::Clock::now();
  if (client_->Connected()) return false;
  if (!down_) {
    down_ = true;
    backoff_.Dropped(now);
    say(LinkDownText(ServerName(), client_->LinkErrorText(), backoff_.WaitMs(), true));
  }
  if (!connect_) connect_ = std::make_unique<BackgroundConnect<TJtbustcpClient>>();
  if (connect_->Running()) {
    if (!connect_->Done()) return false;
    std::unique_ptr<TJtbustcpClient> fresh = connect_->Take();
    if (fresh->Connected()) {
      client_->Disconnect();
      client_ = std::move(fresh);
      down_ = false;
      ++reconnects_;
      say(LinkUpText(ServerName()));
      return true;
    }
    backoff_.Failed(now);
    say(LinkDownText(ServerName(), fresh->LinkErrorText(), backoff_.WaitMs(), false));
    return false;
  }
  if (backoff_.Due(now)) {
    // The settings travel in a client of their own that the thread connects.
    auto fresh = std::make_shared<TJtbustcpClient>();
    fresh->CopySettings(*client_);
    connect_->Begin([fresh] {
      auto c = std::make_unique<TJtbustcpClient>();
      c->CopySettings(*fresh);
      c->Connect();
      return c;
    });
  }
  return false;
}

}  // namespace mv
