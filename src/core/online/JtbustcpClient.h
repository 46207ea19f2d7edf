#pragma once
// Client of the tag bus (Jtbustcp): subscribes to the tags a filter selects,
// mirrors their values in a tag table that its polling thread refreshes every
// period, and sends the writes the user requests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ByteBuf.h"
#include "TagTable.h"
#include "Tags.h"

namespace mv {

class TcpClient;

inline constexpr uint16_t kJtbusMagic = 0xABCD;
inline constexpr int kJtbusBufferSize = 16000;
inline constexpr int kJtbusDefaultPort = 30000;

enum JtbusCommand : uint8_t {
  kJtbusOpen = 1,
  kJtbusListPage = 2,
  kJtbusChangeSummary = 3,
  kJtbusChangePage = 4,
  kJtbusWrite = 5,
};

// The values of a change page after its header (position, count, cursor),
// into the tags by position: index markers move the position, positions the
// list does not have are decoded and dropped. Throws ByteBufError on data
// that end early or a value code that names no value.
void DecodeChangeValues(TByteBuf& in, uint32_t pos, uint32_t count, const std::vector<TTagRW*>& byIndex,
                        WireValue& scratch);

class TJtbustcpClient {
 public:
  TJtbustcpClient();
  ~TJtbustcpClient();
  TJtbustcpClient(const TJtbustcpClient&) = delete;
  TJtbustcpClient& operator=(const TJtbustcpClient&) = delete;

  // Opens the connection, loads the tag list, reads the values once and
  // starts the polling thread. True when connected afterwards; failures are
  // quiet (the reason in LastError()).
  bool Connect();
  // Stops the thread and closes the connection; the tag table is kept.
  void Disconnect();

  // True between a successful Connect and the end of the connection
  // (Disconnect, or a failed exchange that ended the thread).
  bool Connected() const { return connected_.load(); }
  // Cycles (writes sent, changes read) completed since the client was made.
  uint64_t Cycles() const { return cycles_.load(); }
  // The server reported that its tag list changed; cleared by a list load.
  bool ListChanged() const { return listChanged_.load(); }
  // Structure changes only inside Connect; values may be read at any time.
  TTagTable& Tags() { return tags_; }
  const TTagTable& Tags() const { return tags_; }
  TMutex& Mutex() { return *mutex_; }
  std::string LastError() const;
  // The reason the connection failed or ended, for people (Windows-1251).
  std::string LinkErrorText() const;
  // Takes the other client's settings (host, port, filter, description,
  // period, time-out, polling thread).
  void CopySettings(const TJtbustcpClient& from);

  // Settings; set before Connect. The period may change while connected
  // and counts from the next cycle.
  std::string clientDescr;
  std::string filter;
  std::string host = "localhost";
  uint16_t port = kJtbusDefaultPort;
  std::atomic<int> period{500};
  int timeout = 3000;

  // Without the polling thread (the command line, benchmarks), Connect
  // leaves the link idle and the owner runs cycles with Cycle().
  bool pollThread = true;
  // One cycle in the caller's thread: send writes, then read changes.
  // False (and disconnected) when an exchange failed. Only without a
  // polling thread.
  bool Cycle();

  // Where the last Cycle() spent its time (without a polling thread only).
  struct CycleStats {
    int frames = 0;
    int64_t bytesIn = 0, bytesOut = 0;
    int64_t values = 0;
    double waitMs = 0;    // from sending a request to the whole response
    double decodeMs = 0;  // decoding values into tags
    double encodeMs = 0;  // taking and encoding writes
  };
  const CycleStats& LastCycle() const { return stats_; }

 private:
  void StartRequest(uint8_t command);
  void Exchange();
  using Clock = std::chrono::steady_clock;
  void ReadFull(uint8_t* p, size_t n, Clock::time_point deadline);
  void LoadTagList();
  void ReadChanges();
  void SendWrites();
  void Run();
  void SetError(const std::string& e);

  std::unique_ptr<TMutex> mutex_;
  std::thread thread_;
  std::unique_ptr<TcpClient> tcp_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> listChanged_{false};
  std::atomic<uint64_t> cycles_{0};
  std::atomic<bool> stop_{false};
  int activeTimeout_ = 3000;  // `timeout` as Connect found it; the thread's copy
  std::mutex sleepMutex_;
  std::condition_variable sleepCv_;
  TTagTable tags_;
  uint32_t requestNo_ = 0;
  uint8_t lastCommand_ = 0;
  TByteBuf out_{kJtbusBufferSize};
  TByteBuf in_{kJtbusBufferSize};
  std::vector<TTagRW*> byIndex_;
  std::vector<uint32_t> writeList_;
  WireValue scratch_;
  CycleStats stats_;
  mutable std::mutex errorMutex_;
  std::string error_;
};

}  // namespace mv
