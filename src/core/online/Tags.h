#pragma once
// Mirrors of runtime tags: the value last received, the value the user asked
// to write and the value taken for transmission. One polling thread stores
// received values and takes writes; the user-interface thread reads values
// and requests writes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "../model/DevComp.h"  // TagType, TagTypeName, TagTypeFromName, SameTagType

namespace mv {

// The lock behind write requests: one per client, shared by all its tags.
// Re-entry by the owning thread succeeds. Built on a plain mutex and a
// condition variable, which the thread checkers follow (timed locks of the
// C library are not seen by them).
class TMutex {
 public:
  explicit TMutex(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  // True only when ownership was obtained within the time.
  bool Lock(int timeoutMs) {
    std::unique_lock<std::mutex> lk(m_);
    auto me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return true;
    }
    if (!free_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return depth_ == 0; })) return false;
    owner_ = me;
    depth_ = 1;
    return true;
  }
  // True when the calling thread held the lock.
  bool Unlock() {
    std::lock_guard<std::mutex> g(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
      owner_ = {};
      free_.notify_one();
    }
    return true;
  }

 private:
  std::string name_;
  std::mutex m_;
  std::condition_variable free_;
  std::thread::id owner_;
  int depth_ = 0;
};

inline constexpr int kWriteLockTimeoutMs = 1000;
inline constexpr uint8_t kTagListed = 1;
inline constexpr uint8_t kTagToRemove = 3;

class TTag {
 public:
  TTag(std::string name, TMutex* mutex) : mutex_(mutex), name_(std::move(name)) {}
  virtual ~TTag() = default;
  TTag(const TTag&) = delete;
  TTag& operator=(const TTag&) = delete;

  const std::string& Name() const { return name_; }
  uint8_t Status() const { return status_; }
  void SetStatus(uint8_t s) { status_ = s; }

  virtual int32_t TypeCode() const = 0;
  virtual bool AsBool() const = 0;
  virtual int32_t AsInt() const = 0;
  virtual int64_t AsLong() const = 0;
  virtual double AsDouble() const = 0;
  virtual std::string AsString() const = 0;
  // Write requests: false when the client's lock was not obtained in time
  // (the request is dropped).
  virtual bool WriteBool(bool v) = 0;
  virtual bool WriteInt(int32_t v) = 0;
  virtual bool WriteLong(int64_t v) = 0;
  virtual bool WriteDouble(double v) = 0;
  virtual bool WriteString(std::string_view v) = 0;
  virtual bool SameValue(const TTag& other) const = 0;

 protected:
  TMutex* mutex_;

 private:
  std::string name_;
  uint8_t status_ = kTagListed;
};

class TTagRW : public TTag {
 public:
  using TTag::TTag;
  bool WritePending() const { return writePending_.load(std::memory_order_acquire); }

  virtual void RestoreSent() = 0;
  virtual void TakeWrite() = 0;   // caller holds the mutex
  virtual void ApplyWrite() = 0;
  virtual bool SentAsBool() const = 0;
  virtual int32_t SentAsInt() const = 0;
  virtual int64_t SentAsLong() const = 0;
  virtual double SentAsDouble() const = 0;
  virtual std::string SentAsString() const = 0;
  // Received values; no locking.
  virtual void SetBool(bool v) = 0;
  virtual void SetInt(int32_t v) = 0;
  virtual void SetLong(int64_t v) = 0;
  virtual void SetDouble(double v) = 0;
  virtual void SetString(std::string_view v) = 0;

  // Moves a pending write to the sent value; true when there was one.
  bool TakeWriteIfPending();

 protected:
  std::atomic<bool> writePending_{false};
};

// Conversions between the representations. Text is Windows-1251; doubles
// are written and read with a point whatever the process locale says.
namespace tagconv {
std::string FormatDouble(double v);  // shortest general form, 15 significant digits
bool ParseDouble(std::string_view s, double& out);
int32_t DoubleToInt(double v);   // truncated toward zero, low 32 bits
int64_t DoubleToLong(double v);  // truncated toward zero
}  // namespace tagconv


namespace tagconv {
// Converting any representation to any other (see the table of the tag model).
inline bool ToBool(bool v) { return v; }
inline bool ToBool(int32_t v) { return v != 0; }
inline bool ToBool(int64_t v) { return v != 0; }
inline bool ToBool(double v) { return v != 0.0; }
inline bool ToBool(std::string_view v) { return v == "on"; }
inline int32_t ToInt(bool v) { return v ? 1 : 0; }
inline int32_t ToInt(int32_t v) { return v; }
inline int32_t ToInt(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline int32_t ToInt(double v) { return DoubleToInt(v); }
int32_t ToInt(std::string_view v);
inline int64_t ToLong(bool v) { return v ? 1 : 0; }
inline int64_t ToLong(int32_t v) { return v; }
inline int64_t ToLong(int64_t v) { return v; }
inline int64_t ToLong(double v) { return DoubleToLong(v); }
int64_t ToLong(std::string_view v);
inline double ToDouble(bool v) { return v ? 1.0 : 0.0; }
inline double ToDouble(int32_t v) { return v; }
inline double ToDouble(int64_t v) { return static_cast<double>(v); }
inline double ToDouble(double v) { return v; }
double ToDouble(std::string_view v);
inline std::string ToString(bool v) { return v ? "on" : "off"; }
std::string ToString(int32_t v);
std::string ToString(int64_t v);
inline std::string ToString(double v) { return FormatDouble(v); }
inline std::string ToString(std::string_view v) { return std::string(v); }

template <typename T, typename U>
T To(const U& v) {
  if constexpr (std::is_same_v<T, bool>) return ToBool(v);
  else if constexpr (std::is_same_v<T, int32_t>) return ToInt(v);
  else if constexpr (std::is_same_v<T, int64_t>) return ToLong(v);
  else if constexpr (std::is_same_v<T, double>) return ToDouble(v);
  else return ToString(v);
}

// The current value: numbers are single atomic stores; a text is replaced
// under its own small lock so a reader never sees one being freed.
template <typename T>
class Cell {
 public:
  T Load() const { return v_.load(std::memory_order_relaxed); }
  void Store(T v) { v_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> v_{T{}};
};

template <>
class Cell<std::string> {
 public:
  std::string Load() const {
    std::lock_guard<std::mutex> g(m_);
    return v_;
  }
  void Store(std::string v) {
    std::lock_guard<std::mutex> g(m_);
    v_.swap(v);
  }

 private:
  mutable std::mutex m_;
  std::string v_;
};
}  // namespace tagconv

template <typename T, int32_t Code>
class TTagRWOf : public TTagRW {
 public:
  using TTagRW::TTagRW;
  int32_t TypeCode() const override { return Code; }
  bool AsBool() const override { return tagconv::ToBool(Cur()); }
  int32_t AsInt() const override { return tagconv::ToInt(Cur()); }
  int64_t AsLong() const override { return tagconv::ToLong(Cur()); }
  double AsDouble() const override { return tagconv::ToDouble(Cur()); }
  std::string AsString() const override { return tagconv::ToString(Cur()); }
  bool WriteBool(bool v) override { return Request(tagconv::To<T>(v)); }
  bool WriteInt(int32_t v) override { return Request(tagconv::To<T>(v)); }
  bool WriteLong(int64_t v) override { return Request(tagconv::To<T>(v)); }
  bool WriteDouble(double v) override { return Request(tagconv::To<T>(v)); }
  bool WriteString(std::string_view v) override { return Request(tagconv::To<T>(v)); }
  bool SameValue(const TTag& o) const override {
    if constexpr (std::is_same_v<T, bool>) return o.AsBool() == Cur();
    else if constexpr (std::is_same_v<T, int32_t>) return o.AsInt() == Cur();
    else if constexpr (std::is_same_v<T, int64_t>) return o.AsLong() == Cur();
    else if constexpr (std::is_same_v<T, double>) return o.AsDouble() == Cur();
    else return o.AsString() == Cur();
  }

  void RestoreSent() override { cur_.Store(sent_); }
  void TakeWrite() override {
    writePending_.store(false, std::memory_order_release);
    sent_ = pending_;
  }
  void ApplyWrite() override {
    if (!mutex_->Lock(kWriteLockTimeoutMs)) return;
    T v = pending_;
    mutex_->Unlock();
    cur_.Store(std::move(v));
  }
  bool SentAsBool() const override { return tagconv::ToBool(Sent()); }
  int32_t SentAsInt() const override { return tagconv::ToInt(Sent()); }
  int64_t SentAsLong() const override { return tagconv::ToLong(Sent()); }
  double SentAsDouble() const override { return tagconv::ToDouble(Sent()); }
  std::string SentAsString() const override { return tagconv::ToString(Sent()); }
  void SetBool(bool v) override { cur_.Store(tagconv::To<T>(v)); }
  void SetInt(int32_t v) override { cur_.Store(tagconv::To<T>(v)); }
  void SetLong(int64_t v) override { cur_.Store(tagconv::To<T>(v)); }
  void SetDouble(double v) override { cur_.Store(tagconv::To<T>(v)); }
  void SetString(std::string_view v) override { cur_.Store(tagconv::To<T>(v)); }

  // The typed values, for the codec and for tests.
  T Current() const { return cur_.Load(); }
  const T& SentValue() const { return sent_; }

 private:
  T Cur() const { return cur_.Load(); }
  const T& Sent() const { return sent_; }
  bool Request(T v) {
    if (!mutex_->Lock(kWriteLockTimeoutMs)) return false;
    pending_ = std::move(v);
    writePending_.store(true, std::memory_order_release);
    mutex_->Unlock();
    return true;
  }

  tagconv::Cell<T> cur_;
  T pending_{};  // guarded by the client mutex
  T sent_{};     // the polling thread's
};

class TTagRWBool final : public TTagRWOf<bool, kBool> {
 public:
  using TTagRWOf::TTagRWOf;
};
class TTagRWInt final : public TTagRWOf<int32_t, kInt> {
 public:
  using TTagRWOf::TTagRWOf;
};
class TTagRWLong final : public TTagRWOf<int64_t, kLong> {
 public:
  using TTagRWOf::TTagRWOf;
};
class TTagRWDouble final : public TTagRWOf<double, kDouble> {
 public:
  using TTagRWOf::TTagRWOf;
};
class TTagRWString final : public TTagRWOf<std::string, kString> {
 public:
  using TTagRWOf::TTagRWOf;
};

// Creates the typed tag for codes 1..5; any other code gives no tag.
std::unique_ptr<TTagRW> CreateTagRW(int32_t typeCode, std::string name, TMutex* mutex);

}  // namespace mv
