#pragma once
// A tag server that speaks mvsvr, the runtime's text debug protocol, built
// from its command table: filter, tag list pages, fixed value sets with
// their checksum, all or changed values, properties, writes and flags. Tag
// values travel as 32-bit integers. The filter is a mask list ("*", "AI#").
#include <functional>
#include <string>

#include "SocketServer.h"
#include "TagStore.h"

namespace mv::standin {

class MvsvrServer : public SocketServer {
 public:
  explicit MvsvrServer(TagStore& store) : store_(store) {}
  ~MvsvrServer() override { Stop(); }

  // Called with every request line and the answer about to be sent; a hook
  // may change the answer or close the connection (fault injection).
  using Hook = std::function<void(const std::string& request, std::string& answer, bool& close)>;
  // May be set at any time; called from the connection threads.
  void SetHook(Hook h) {
    std::lock_guard<std::mutex> g(hookMutex_);
    hook_ = std::move(h);
  }

  // Set before Start.
  int namesPerPage = 100;
  int valuesPerPage = 200;
  std::atomic<bool> offerCrc{true};    // "GETCRC" answered, else "400"
  std::atomic<bool> offerProps{true};  // "GETPROPS" answered, else "400"

 protected:
  void Serve(Conn& c) override;

 private:
  TagStore& store_;
  std::mutex hookMutex_;
  Hook hook_;
};

}  // namespace mv::standin
