#pragma once
// A tag server that speaks the tag bus (Jtbustcp), built from the wire
// format: frames with length, magic 0xABCD, request number, command and
// CRC-32; commands open, list page, change summary, change page and write.
// It serves a TagStore; the filter of a subscription is a regular
// expression over the whole tag name (empty: every tag).
#include <functional>
#include <vector>

#include "SocketServer.h"
#include "TagStore.h"

namespace mv::standin {

class JtbusServer : public SocketServer {
 public:
  explicit JtbusServer(TagStore& store) : store_(store) {}
  ~JtbusServer() override { Stop(); }

  // One request as the server got it and the answer it is about to send.
  // A hook may change the answer, add raw frames before it, or close the
  // connection instead (fault injection for tests).
  struct Exchange {
    uint32_t requestNo = 0;
    uint8_t command = 0;
    std::vector<uint8_t> payload;        // request payload
    std::vector<uint8_t> answer;         // answer payload
    std::vector<std::vector<uint8_t>> before;  // whole frames sent first
    bool sendAnswer = true;
    bool close = false;
  };
  using Hook = std::function<void(Exchange&)>;
  // May be set at any time; called from the connection threads.
  void SetHook(Hook h) {
    std::lock_guard<std::mutex> g(hookMutex_);
    hook_ = std::move(h);
  }

  // Largest payload of list and change pages.
  int pageBytes = 8000;

  // Time spent answering requests (nanoseconds), for measurements.
  std::atomic<int64_t> busyNs{0};

  // Frame helpers for hooks and tests: a whole frame with its length and CRC.
  static std::vector<uint8_t> Frame(uint32_t requestNo, uint8_t command, const std::vector<uint8_t>& payload);

 protected:
  void Serve(Conn& c) override;

 private:
  TagStore& store_;
  std::mutex hookMutex_;
  Hook hook_;
};

// Big-endian writers and the value codes, as the server side writes them.
namespace wire {
void Put8(std::vector<uint8_t>& b, uint8_t v);
void Put16(std::vector<uint8_t>& b, uint16_t v);
void Put24(std::vector<uint8_t>& b, uint32_t v);
void Put32(std::vector<uint8_t>& b, uint32_t v);
void Put64(std::vector<uint8_t>& b, uint64_t v);
void PutShortString(std::vector<uint8_t>& b, std::string_view cp1251);
// A tag's value in the shortest form of its type.
void PutValue(std::vector<uint8_t>& b, const ServedTag& t);
}  // namespace wire

}  // namespace mv::standin
