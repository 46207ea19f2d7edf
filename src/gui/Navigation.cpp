/*
 * Keeps a history of block selections, newest first, with a position that back and forward move
 * through. Recording a new selection drops entries newer than the current one, adds it at the
 * front and caps the length.
 */
#include "Navigation.h"

namespace mv {

void NavigationHistory::Record(uint16_t addr, int32_t groupId) {
  // Entries newer than the current one are dropped.
  if (!entries_.empty()) entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(pos_));
  entries_.push_front({addr, groupId});
  if (entries_.size() > kMax) entries_.pop_back();
  pos_ = 0;
}

const NavigationHistory::Entry* NavigationHistory::Back() {
  if (entries_.empty()) return nullptr;
  // At the oldest entry the position stays, and that same entry is returned again.
  if (CanBack()) ++pos_;
  return &entries_[pos_];
}

const NavigationHistory::Entry* NavigationHistory::Forward() {
  if (entries_.empty()) return nullptr;
  if (CanForward()) --pos_;
  return &entries_[pos_];
}

}  // namespace mv
