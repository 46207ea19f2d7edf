#pragma once
// Undo and redo of the changes a user makes to the open project.
//
// A step is opened before a user action changes anything and committed after
// it. While it is open the stack records, through the project's change
// recorder, the state of every block before its first change; project-wide
// state (settings, groups, schemas, archives, messages, table counts) is
// copied when the step opens. On commit the recorded blocks are compared with
// what they became and only the changed ones are kept, with their new state,
// together with the project-wide parts that changed; a step that changed
// nothing is dropped. So a step holds what it changed, never the project.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../model/Project.h"
#include "../schema/SchemaBuild.h"

namespace mv {

// A copy of a block (the factory makes an object of its type and copies its
// fields, components and type state).
std::unique_ptr<TBaseDevice> CloneBlock(const TBaseDevice& src);
// Whether two blocks hold the same project data (run-time fields aside).
bool SameBlock(const TBaseDevice& a, const TBaseDevice& b);

// Everything of a project beside its blocks that a user action may change.
struct ProjectWideState {
  ProjectSettings Settings;
  GroupList Groups;
  TslSchemaStorage Schemas;
  TagArchiveList Archives;
  MessageList Messages;
  uint16_t ExtMainCount = 0;
  uint16_t ExtReqCount = 0;

  static ProjectWideState Of(const TProject& p);
  void ApplyTo(TProject& p) const;
};

// What the last recorded, undone or redone step touched, so that views can
// refresh no more than they must.
struct ChangeSummary {
  std::vector<uint16_t> blocks;  // blocks that changed
  bool blockSet = false;         // a block was added or removed
  bool blockLabels = false;      // a name, type, group list or order changed
  bool projectWide = false;      // settings, groups, schemas, archives, messages
  // Only the layout of schemas changed (positions, routes, comments): the
  // same schemas under the same names, so no group's membership changed.
  bool layoutOnly = false;
};

class UndoStack : public BlockChangeRecorder {
 public:
  explicit UndoStack(size_t capacity = 500) : capacity_(capacity < 1 ? 1 : capacity) {}
  ~UndoStack() override;
  UndoStack(const UndoStack&) = delete;
  UndoStack& operator=(const UndoStack&) = delete;

  // Opens a step on the project (a step already open is joined: nested user
  // actions make one step).
  void Begin(TProject& p, std::string name);
  // Opens a step whose changes are added to the last done step instead of
  // making one of their own (the save renumbers the processing order: undoing
  // the last step must put those numbers back too). Without a done step the
  // changes are not recorded.
  void BeginAmend(TProject& p);
  // Closes the step; true when it changed something and was recorded. With
  // a schema environment set, the schemas the step's blocks belong to (all
  // of them when the groups changed) are first brought in step with them, so
  // that what a schema drops or places for the change is part of the step.
  bool Commit();
  void SetSchemaEnv(std::optional<SchemaEnv> env) { schemaEnv_ = env; }
  // Closes the step and puts back what it changed (an action that failed).
  void Rollback();
  bool InStep() const { return depth_ > 0; }

  bool CanUndo() const { return pos_ > 0; }
  bool CanRedo() const { return pos_ < steps_.size(); }
  const std::string& UndoName() const;
  // Names the last done step anew (its subject is known only afterwards).
  void RenameLast(std::string name) {
    if (CanUndo()) steps_[pos_ - 1].name = std::move(name);
  }
  const std::string& RedoName() const;
  // Puts the project back to the state before the last step / after the next one.
  bool Undo(TProject& p);
  bool Redo(TProject& p);

  // The saved state: after a save the present position is the saved one;
  // undoing or redoing back to it makes the project unmodified again.
  void MarkSaved() { saved_ = static_cast<long>(pos_); }
  bool AtSavedState() const { return saved_ == static_cast<long>(pos_); }
  // Forgets every step (open, new, save under another name).
  void Clear();

  const ChangeSummary& LastChange() const { return last_; }
  size_t Count() const { return steps_.size(); }
  size_t Capacity() const { return capacity_; }
  // Bytes the steps hold (blocks and copied project-wide parts), roughly.
  size_t MemoryUse() const;

  // BlockChangeRecorder
  void BlockChanging(const TProject& p, unsigned addr) override;

 private:
  struct BlockChange {
    uint16_t addr = 0;
    std::shared_ptr<const TBaseDevice> before, after;  // null: a free slot
  };
  struct Step {
    std::string name;
    std::vector<BlockChange> blocks;
    std::optional<ProjectWideState> before, after;
    // The size of the block table: undoing an addition at the end of the
    // table leaves no free slots behind.
    size_t slotsBefore = 0, slotsAfter = 0;
  };
  void SyncSchemas(TProject& p);
  void Apply(TProject& p, const Step& s, bool forward);
  void Summarize(const Step& s);

  size_t capacity_;
  std::vector<Step> steps_;
  size_t pos_ = 0;   // steps below pos_ are done
  long saved_ = 0;   // -1: the saved state is no longer on the stack
  // The open step.
  TProject* project_ = nullptr;
  int depth_ = 0;
  bool amend_ = false;
  Step open_;
  ProjectWideState openState_;
  std::vector<bool> touched_;
  ChangeSummary last_;
  std::optional<SchemaEnv> schemaEnv_;
};

// Runs a user action as one step: commits when the action returns, rolls
// back when it throws.
template <class Action>
bool RecordStep(UndoStack& stack, TProject& p, std::string name, Action action) {
  stack.Begin(p, std::move(name));
  try {
    action();
  } catch (...) {
    stack.Rollback();
    throw;
  }
  return stack.Commit();
}

}  // namespace mv
