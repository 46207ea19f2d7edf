#include "JtbustcpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include "../platform/Tcp.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The smallest frame: magic, request number, command and CRC.
constexpr int kMinFrame = 2 + 4 + 1 + 4;
// Reads wait in slices so that Disconnect is not held up by a silent server.
constexpr int kReadSliceMs = 50;

}  // namespace

TJtbustcpClient::TJtbustcpClient() {
  char name[64];
  std::snprintf(name, sizeof name, "TJtbustcpClient@%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu));
  mutex_ = std::make_unique<TMutex>(name);
}

TJtbustcpClient::~TJtbustcpClient() {
  Disconnect();
  tags_.Clear();  // the tags refer to the mutex
}

std::string TJtbustcpClient::LastError() const {
  std::lock_guard<std::mutex> g(errorMutex_);
  return error_;
}

std::string TJtbustcpClient::LinkErrorText() const {
  // The reasons above are short technical words; people read these.
  const std::string e = LastError();
  if (e == "time-out") return "нет ответа сервера за " + std::to_string(timeout) + " мс";
  if (e == "connection closed") return "сервер закрыл соединение";
  if (e == "send failed") return "ошибка передачи";
  if (e.empty()) return {};
  return "ошибка связи (" + e + ")";
}

void TJtbustcpClient::CopySettings(const TJtbustcpClient& from) {
  clientDescr = from.clientDescr;
  filter = from.filter;
  host = from.host;
  port = from.port;
  period.store(from.period.load());
  timeout = from.timeout;
  pollThread = from.pollThread;
}

void TJtbustcpClient::SetError(const std::string& e) {
  std::lock_guard<std::mutex> g(errorMutex_);
  error_ = e;
}

void TJtbustcpClient::StartRequest(uint8_t command) {
  out_.Reset();
  out_.WritePos = 2;  // the length comes last
  out_.WriteWord(kJtbusMagic);
  ++requestNo_;
  out_.WriteInt32(static_cast<int32_t>(requestNo_));
  out_.WriteByte(command);
  lastCommand_ = command;
}

void TJtbustcpClient::ReadFull(uint8_t* p, size_t n, Clock::time_point deadline) {
  while (!tcp_->ReadExact(p, n, kReadSliceMs)) {
    if (tcp_->PeerClosed() || !tcp_->Connected()) throw LinkError("connection closed");
    if (stop_.load()) throw LinkError("stopped");
    if (Clock::now() >= deadline) throw LinkError("time-out");
  }
}

void TJtbustcpClient::Exchange() {
  auto t0 = Clock::now();
  // The CRC covers the request number, the command and the payload.
  uint32_t crc = out_.Crc(4, out_.WritePos - 4);
  out_.WriteInt32(static_cast<int32_t>(crc));
  out_.PutWord(0, static_cast<uint16_t>(out_.WritePos - 2));
  if (!tcp_->Write(out_.Data(), static_cast<size_t>(out_.WritePos))) throw LinkError("send failed");
  stats_.bytesOut += out_.WritePos;
  const uint8_t reply = static_cast<uint8_t>(lastCommand_ + 0x80);
  // The answer must come within the time-out, however many other frames
  // arrive before it.
  auto deadline = Clock::now() + std::chrono::milliseconds(activeTimeout_);
  for (;;) {
    if (stop_.load()) throw LinkError("stopped");
    uint8_t lenBytes[2];
    ReadFull(lenBytes, 2, deadline);
    int len = lenBytes[0] << 8 | lenBytes[1];
    in_.PrepareInput(len);
    if (len > 0) ReadFull(in_.Data(), static_cast<size_t>(len), deadline);
    stats_.bytesIn += 2 + len;
    // Frames of other requests, other commands or with a bad CRC are
    // skipped; only a time-out ends the wait.
    if (len < kMinFrame) continue;
    if (in_.WordAt(0) != kJtbusMagic) continue;
    if (static_cast<uint32_t>(in_.Int32At(2)) != requestNo_) continue;
    if (in_.ByteAt(6) != reply) continue;
    if (static_cast<uint32_t>(in_.Int32At(len - 4)) != in_.Crc(2, len - 6)) continue;
    // Reads of the payload stop before the CRC.
    in_.WritePos = len - 4;
    in_.ReadPos = 7;
    break;
  }
  ++stats_.frames;
  stats_.waitMs += MsSince(t0);
}

void TJtbustcpClient::LoadTagList() {
  StartRequest(kJtbusOpen);
  out_.WriteShortString(filter);
  out_.WriteShortString(clientDescr);
  out_.WriteWord(0);  // the request's last word is always 0
  Exchange();
  uint32_t n = in_.Read24();

  for (TTagRW* t : byIndex_)
    if (t) t->SetStatus(kTagToRemove);
  // The count is the server's word (up to 16 million): the positions grow
  // with the entries that arrive, not with the count.
  byIndex_.clear();
  byIndex_.reserve(std::min<uint32_t>(n, 1u << 16));

  // Tags created by this load go into the table at its end, in one merge.
  std::vector<std::unique_ptr<TTag>> fresh;
  std::unordered_map<std::string, TTagRW*> seen;  // by folded name, this load
  // The count is the server's word: the name index grows with the entries that arrive.
  seen.reserve(std::min<uint32_t>(n, 1u << 16));
  bool relink = false;
  try {
    uint32_t p = 0;
    while (p < n) {
      StartRequest(kJtbusListPage);
      out_.Write24(p);
      Exchange();
      if (in_.Read24() != p) throw LinkError("list page of another position");
      uint32_t c = in_.Read24();
      in_.Read24();
      // A page without entries before the list is complete would repeat for ever.
      if (c == 0) throw LinkError("empty list page");
      if (c > n - p) throw LinkError("more tags than announced");
      for (uint32_t j = 0; j < c; ++j) {
        uint8_t type = in_.ReadByte();
        std::string name = in_.ReadShortString();
        in_.ReadShortString();
        if (type < kBool || type > kString) throw LinkError("unknown tag type");
        if (p + j >= n) throw LinkError("more tags than announced");
        std::string key = FoldTagName(name);
        auto [it, first] = seen.try_emplace(std::move(key), nullptr);
        TTagRW* tag = first ? dynamic_cast<TTagRW*>(tags_.Find(name)) : it->second;
        if (!tag || tag->TypeCode() != type) {
          // A name listed twice with two types: the earlier positions are
          // moved to the newer object below, so none keeps a freed tag.
          if (!first) relink = true;
          fresh.push_back(CreateTagRW(type, name, mutex_.get()));
          tag = static_cast<TTagRW*>(fresh.back().get());
        }
        it->second = tag;
        tag->SetStatus(kTagListed);
        byIndex_.push_back(tag);  // position p + j: pages follow each other
      }
      p += c;
    }
  } catch (...) {
    byIndex_.clear();
    throw;
  }
  if (relink)
    for (auto& t : byIndex_) t = seen[FoldTagName(t->Name())];
  tags_.AddAll(std::move(fresh));
  tags_.Purge();
  listChanged_.store(false);
}

void DecodeChangeValues(TByteBuf& in, uint32_t pos, uint32_t count, const std::vector<TTagRW*>& byIndex,
                        WireValue& scratch) {
  for (uint32_t j = 0; j < count; ++j) {
    for (;;) {
      uint8_t b = in.PeekByte();
      if (b == kMarker16) {
        in.ReadByte();
        pos = in.ReadWord();
      } else if (b == kMarker24) {
        in.ReadByte();
        pos = in.Read24();
      } else {
        break;
      }
    }
    if (pos < byIndex.size() && byIndex[pos])
      in.ReadValue(*byIndex[pos]);
    else
      in.ReadWire(scratch);
    ++pos;
  }
}

void TJtbustcpClient::ReadChanges() {
  StartRequest(kJtbusChangeSummary);
  Exchange();
  uint32_t changed = in_.Read24();
  uint32_t cursor = in_.Read24();
  if (in_.ReadByte() == 0xFF) listChanged_.store(true);
  if (changed == 0) return;
  for (;;) {
    if (stop_.load()) throw LinkError("stopped");
    StartRequest(kJtbusChangePage);
    out_.Write24(cursor);
    Exchange();
    auto t0 = Clock::now();
    uint32_t pos = in_.Read24();
    uint32_t count = in_.Read24();
    cursor = in_.Read24();
    DecodeChangeValues(in_, pos, count, byIndex_, scratch_);
    stats_.values += count;
    stats_.decodeMs += MsSince(t0);
    if (cursor == 0) break;
  }
}

void TJtbustcpClient::SendWrites() {
  auto t0 = Clock::now();
  writeList_.clear();
  for (uint32_t i = 0; i < byIndex_.size(); ++i)
    if (byIndex_[i] && byIndex_[i]->TakeWriteIfPending()) writeList_.push_back(i);
  size_t w = 0;
  while (w < writeList_.size()) {
    StartRequest(kJtbusWrite);
    uint32_t first = writeList_[w];
    out_.Write24(first);
    int countPos = out_.WritePos;
    out_.Write24(0);
    uint32_t count = 0;
    uint32_t prev = first - 1;
    // Values are added while the frame is below half the buffer.
    while (out_.HasRoom() && w < writeList_.size()) {
      uint32_t pos = writeList_[w];
      if (pos != prev + 1) {
        if (pos > 0xFFFF) {
          out_.WriteByte(kMarker24);
          out_.Write24(pos);
        } else {
          out_.WriteByte(kMarker16);
          out_.WriteWord(static_cast<uint16_t>(pos));
        }
      }
      out_.WriteValue(*byIndex_[pos]);
      prev = pos;
      ++count;
      ++w;
    }
    out_.Put24(countPos, count);
    stats_.encodeMs += MsSince(t0);
    Exchange();
    t0 = Clock::now();
  }
  stats_.encodeMs += MsSince(t0);
}

bool TJtbustcpClient::Connect() {
  Disconnect();
  stop_.store(false);
  activeTimeout_ = timeout;
  tcp_ = std::make_unique<TcpClient>();
  try {
    if (!tcp_->Connect(host, port, timeout)) throw LinkError(tcp_->Error());
    LoadTagList();
    ReadChanges();
  } catch (const std::exception& e) {
    SetError(e.what());
    Disconnect();
    return false;
  }
  static thread_local std::mt19937 rng{std::random_device{}()};
  requestNo_ = std::uniform_int_distribution<uint32_t>(0, 0x7FFFFFFE)(rng);
  connected_.store(true);
  if (pollThread) thread_ = std::thread([this] { Run(); });
  return true;
}

void TJtbustcpClient::Disconnect() {
  connected_.store(false);
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> g(sleepMutex_);
      stop_.store(true);
    }
    sleepCv_.notify_all();
    thread_.join();
  }
  if (tcp_) {
    tcp_->Close();
    tcp_.reset();
  }
}

bool TJtbustcpClient::Cycle() {
  if (thread_.joinable() || !tcp_ || !connected_.load()) return false;
  stats_ = CycleStats{};
  try {
    SendWrites();
    ReadChanges();
    cycles_.fetch_add(1);
    return true;
  } catch (const std::exception& e) {
    SetError(e.what());
    Disconnect();
    return false;
  }
}

void TJtbustcpClient::Run() {
  auto scheduled = Clock::now();
  while (!stop_.load()) {
    // The period runs from schedule to schedule; a late cycle does not
    // try to catch up.
    scheduled += std::chrono::milliseconds(period.load());
    auto now = Clock::now();
    if (scheduled < now) scheduled = now;
    try {
      SendWrites();
      ReadChanges();
    } catch (const std::exception& e) {
      SetError(e.what());
      break;
    }
    cycles_.fetch_add(1);
    std::unique_lock<std::mutex> lk(sleepMutex_);
    sleepCv_.wait_until(lk, scheduled, [this] { return stop_.load(); });
  }
  connected_.store(false);
}

}  // namespace mv
