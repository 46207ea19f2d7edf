#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TagArchives.h"

namespace mv {

class TProject;

// A message kind the controller runtime raises when a tag meets a condition.
struct TMessage {
  int32_t MesId = 0;
  std::string Name;    // message text, at most 64 characters
  int32_t Alarm = 0;   // flags
  int32_t ClbInp = 0, ClfInp = 0, ClbOut = 0, ClfOut = 0, ClbAck = 0, ClfAck = 0;
  int32_t EventType = 1;
  int32_t EventVal = 1;
  bool operator==(const TMessage&) const = default;
};

// The conditions of a message (Windows-1251), indexed by EventType; 8 of them.
inline constexpr int kEventTypeCount = 8;
const char* EventTypeName(int index);

class MessageList {
 public:
  std::vector<TMessage> items;
  void Clear() { items.clear(); }
  const TMessage* FindById(int32_t id) const;
  // Removes a message: its tags get none; the last record takes its place.
  void Remove(TProject& p, size_t index);
};

// The ".ams" text of a project; reading assigns the message fields of the tags.
std::string WriteMessages(const TProject& p);
ArchiveFileResult ReadMessages(TProject& p, std::string_view text, const std::string& fileName);

}  // namespace mv
