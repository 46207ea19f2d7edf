#pragma once
// Running editing operations in tests: every block that changes must have
// been taken for change through the project first (that is what undo records).
#include <set>
#include <string>
#include <vector>

#include "ModelUtil.h"
#include "model/Project.h"

namespace mv::test {

// Keeps the state of every block, hears which blocks are announced as
// changing, and tells afterwards which blocks changed unannounced.
class ChangeWatch : public BlockChangeRecorder {
 public:
  explicit ChangeWatch(TProject& p);
  ~ChangeWatch() override;
  void BlockChanging(const TProject&, unsigned addr) override { announced_.insert(addr); }
  // Addresses of the blocks that changed (or appeared, or went) unannounced.
  std::vector<unsigned> Unannounced() const;

 private:
  TProject& p_;
  std::vector<std::string> before_;
  std::set<unsigned> announced_;
};

}  // namespace mv::test
