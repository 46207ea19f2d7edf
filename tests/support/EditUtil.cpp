/*
 * Takes a Dump of every device when the watch is made, registers itself as the project's recorder
 * so that announced blocks are collected, and unregisters when destroyed.
 */
#include "EditUtil.h"

#include <algorithm>

namespace mv::test {

ChangeWatch::ChangeWatch(TProject& p) : p_(p) {
  // A missing device is kept as an empty string, so it compares equal to an empty dump.
  for (size_t a = 0; a < p.DeviceCount(); ++a) before_.push_back(p.Dev(static_cast<unsigned>(a)) ? Dump(*p.Dev(static_cast<unsigned>(a))) : "");
  p.SetRecorder(this);
}

ChangeWatch::~ChangeWatch() { p_.SetRecorder(nullptr); }

std::vector<unsigned> ChangeWatch::Unannounced() const {
  std::vector<unsigned> out;
  // Scans up to the larger device count, so blocks that were added or removed show up as changed.
  size_t n = std::max(before_.size(), p_.DeviceCount());
  for (size_t a = 0; a < n; ++a) {
    const TBaseDevice* d = p_.Dev(static_cast<unsigned>(a));
    std::string now = d ? Dump(*d) : "";
    std::string was = a < before_.size() ? before_[a] : "";
    if (now != was && !announced_.count(static_cast<unsigned>(a))) out.push_back(static_cast<unsigned>(a));
  }
  return out;
}

}  // namespace mv::test
