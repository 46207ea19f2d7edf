/*
 * Records undoable steps and replays them. Begin opens a step, copies the project-wide state and
 * makes this stack the project's change recorder, so BlockChanging can clone each block before its
 * first change. Commit compares those clones and that copy with what the project holds now and
 * keeps only the differences, dropping a step that changed nothing. Undo and Redo hand a step to
 * Apply, which restores block slots, then project-wide state, then the table size. Nested Begin
 * calls share one step through depth_, and BeginAmend folds its changes into the last done step.
 */
#include "UndoStack.h"

#include <algorithm>
#include <utility>

#include "Factory.h"

namespace mv {

// The factory makes the object from DevType; a type it cannot make gives null. The common fields
// are copied first, then CopyTypeState copies what the type keeps of its own.
std::unique_ptr<TBaseDevice> CloneBlock(const TBaseDevice& src) {
  std::unique_ptr<TBaseDevice> d = MakeBlockObject(src.DevType);
  if (!d) return nullptr;
  d->Addr = src.Addr;
  d->Order = src.Order;
  d->DevType = src.DevType;
  d->Name = src.Name;
  d->TagName = src.TagName;
  d->ComThread = src.ComThread;
  d->Comps = src.Comps;
  d->CmdList = src.CmdList;
  d->GroupStr = src.GroupStr;
  d->Descr = src.Descr;
  d->OrderMark = src.OrderMark;
  d->OperData = src.OperData;
  d->OperDataValid = src.OperDataValid;
  d->Project = src.Project;
  d->CopyTypeState(src);
  return d;
}

// OperData, OperDataValid, OrderMark and Project are not compared, so a change only to these
// counts as no change and Commit drops it.
bool SameBlock(const TBaseDevice& a, const TBaseDevice& b) {
  if (a.Addr != b.Addr || a.Order != b.Order || a.DevType != b.DevType || a.Name != b.Name ||
      a.TagName != b.TagName || a.ComThread != b.ComThread || a.CmdList != b.CmdList || a.GroupStr != b.GroupStr ||
      a.Descr != b.Descr || a.Comps != b.Comps)
    return false;
  // The body text carries the state a type keeps beside its components.
  std::string ta, tb;
  // Comparing the written body text catches type-specific state that the field checks above cannot
  // see.
  a.WriteText(ta);
  b.WriteText(tb);
  return ta == tb;
}

// Of and ApplyTo copy the same seven parts; a part added to ProjectWideState must be added to both
// and to SameState, or undo will not cover it.
ProjectWideState ProjectWideState::Of(const TProject& p) {
  return ProjectWideState{p.Settings, p.Groups, p.Schemas, p.Archives, p.Messages, p.ExtMainCount, p.ExtReqCount};
}

void ProjectWideState::ApplyTo(TProject& p) const {
  p.Settings = Settings;
  p.Groups = Groups;
  p.Schemas = Schemas;
  p.Archives = Archives;
  p.Messages = Messages;
  p.ExtMainCount = ExtMainCount;
  p.ExtReqCount = ExtReqCount;
}

namespace {

// Groups, Archives and Messages are compared through their items vectors, Settings and Schemas
// with their own ==.
bool SameState(const ProjectWideState& a, const ProjectWideState& b) {
  return a.Settings == b.Settings && a.Groups.items == b.Groups.items && a.Schemas == b.Schemas &&
         a.Archives.items == b.Archives.items && a.Messages.items == b.Messages.items &&
         a.ExtMainCount == b.ExtMainCount && a.ExtReqCount == b.ExtReqCount;
}

// Everything but the schemas' layout is the same.
bool SameButLayout(const ProjectWideState& a, const ProjectWideState& b) {
  if (!(a.Settings == b.Settings && a.Groups.items == b.Groups.items && a.Archives.items == b.Archives.items &&
        a.Messages.items == b.Messages.items && a.ExtMainCount == b.ExtMainCount && a.ExtReqCount == b.ExtReqCount))
    return false;
  // Per schema only GroupId and Alias are compared, in order: dragging a brick or rerouting a line
  // leaves them equal, so such a step counts as layout only.
  const auto& x = a.Schemas.Items;
  const auto& y = b.Schemas.Items;
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].GroupId != y[i].GroupId || x[i].Alias != y[i].Alias) return false;
  return true;
}

// UndoName and RedoName return a reference, so the empty name must outlive every call.
const std::string kNoName;

}  // namespace

// The recorder is cleared only while the project still points at this stack, not at another one.
UndoStack::~UndoStack() {
  if (project_ && project_->Recorder() == this) project_->SetRecorder(nullptr);
}

// amend_ is set only when this call opened the step (depth 1); joining an already open step keeps
// it an ordinary step.
void UndoStack::BeginAmend(TProject& p) {
  Begin(p, std::string());
  if (depth_ == 1) amend_ = true;
}

void UndoStack::Begin(TProject& p, std::string name) {
  // The post-increment tests the old depth, so only the outermost Begin sets the step up.
  if (depth_++ > 0) return;  // joined by the open step
  amend_ = false;
  project_ = &p;
  // slotsBefore is the table size now, which Undo restores.
  open_ = Step{std::move(name), {}, std::nullopt, std::nullopt, p.DeviceCount(), 0};
  openState_ = ProjectWideState::Of(p);
  // One flag per block slot, so each block is cloned once per step, at its first change.
  touched_.assign(p.DeviceCount(), false);
  p.SetRecorder(this);
}

void UndoStack::BlockChanging(const TProject& p, unsigned addr) {
  // Changes outside a step or to another project are not recorded.
  if (depth_ == 0 || &p != project_) return;
  // Slots added during the step lie past the table size taken at Begin; the flags grow to cover
  // them.
  if (addr >= touched_.size()) touched_.resize(addr + 1, false);
  if (touched_[addr]) return;
  touched_[addr] = true;
  BlockChange c;
  c.addr = static_cast<uint16_t>(addr);
  // A free slot leaves before null, which later marks the block as added.
  if (const TBaseDevice* d = p.Dev(addr)) c.before = CloneBlock(*d);
  open_.blocks.push_back(std::move(c));
}

bool UndoStack::Commit() {
  // Only the commit matching the outermost Begin closes the step; inner ones return false.
  if (depth_ == 0) return false;
  if (--depth_ > 0) return false;
  TProject& p = *project_;
  // The recorder is still set here, so block changes reported during the schema sync join the
  // step.
  if (!amend_) SyncSchemas(p);
  p.SetRecorder(nullptr);
  Step s = std::move(open_);
  s.slotsAfter = p.DeviceCount();
  open_ = Step{};
  touched_.clear();
  // Keep the blocks that changed, with what they became.
  std::vector<BlockChange> kept;
  // A slot free before and after is dropped, so is an unchanged block. A block added at slot 7 has
  // null before and a clone after; a removed one keeps before and gets null after.
  for (auto& c : s.blocks) {
    const TBaseDevice* now = p.Dev(c.addr);
    if (!now && !c.before) continue;
    if (now && c.before && SameBlock(*now, *c.before)) continue;
    if (now) c.after = CloneBlock(*now);
    kept.push_back(std::move(c));
  }
  s.blocks = std::move(kept);
  ProjectWideState now = ProjectWideState::Of(p);
  if (!SameState(now, openState_)) {
    s.before = std::move(openState_);
    s.after = std::move(now);
  }
  openState_ = ProjectWideState{};
  project_ = nullptr;
  const bool amend = amend_;
  amend_ = false;
  // A step that changed nothing is not stored and returns false.
  if (s.blocks.empty() && !s.before) return false;
  // A new step drops whatever could have been redone.
  if (pos_ < steps_.size()) {
    // saved_ above pos_ means the saved state was among the redo steps just dropped, so it can no
    // longer be reached.
    steps_.erase(steps_.begin() + static_cast<long>(pos_), steps_.end());
    if (saved_ > static_cast<long>(pos_)) saved_ = -1;
  }
  Summarize(s);
  // Merging keeps the last step's earlier before states and overwrites only after, so one undo
  // goes back past both. With no done step the changes stay applied but unrecorded.
  if (amend) {
    if (pos_ == 0) return false;
    Step& last = steps_[pos_ - 1];
    last.slotsAfter = s.slotsAfter;
    for (auto& c : s.blocks) {
      auto it = std::find_if(last.blocks.begin(), last.blocks.end(), [&](const BlockChange& b) { return b.addr == c.addr; });
      if (it != last.blocks.end())
        it->after = std::move(c.after);
      else
        last.blocks.push_back(std::move(c));
    }
    if (s.before) {
      if (!last.before) last.before = std::move(s.before);
      last.after = std::move(s.after);
    }
    return true;
  }
  steps_.push_back(std::move(s));
  ++pos_;
  // With capacity 500, the 501st push erases the oldest step and pos_ goes from 501 to 500; a
  // saved_ of 0 becomes -1.
  if (steps_.size() > capacity_) {
    steps_.erase(steps_.begin());
    --pos_;
    // The saved state may have been the dropped step's start.
    if (saved_ >= 0) --saved_;
  }
  return true;
}

void UndoStack::Rollback() {
  if (depth_ == 0) return;
  // Forcing depth 1 makes the next Commit close the step however deep the nesting is.
  depth_ = 1;
  TProject& p = *project_;
  // A recorded step is undone at once and taken off the stack, so it cannot be redone.
  if (Commit()) {
    Apply(p, steps_[pos_ - 1], false);
    steps_.pop_back();
    --pos_;
  }
}

// blockSet is raised when either side of a change is a free slot (an addition or removal);
// blockLabels when the name, type, group list or order differs.
void UndoStack::Summarize(const Step& s) {
  last_ = ChangeSummary{};
  last_.projectWide = s.before.has_value();
  last_.layoutOnly = s.before && s.after && SameButLayout(*s.before, *s.after);
  for (const auto& c : s.blocks) {
    last_.blocks.push_back(c.addr);
    if (!c.before || !c.after) {
      last_.blockSet = true;
      continue;
    }
    const TBaseDevice& a = *c.before;
    const TBaseDevice& b = *c.after;
    if (a.Name != b.Name || a.DevType != b.DevType || a.GroupStr != b.GroupStr || a.Order != b.Order)
      last_.blockLabels = true;
  }
}

void UndoStack::Apply(TProject& p, const Step& s, bool forward) {
  Summarize(s);
  for (size_t i = 0; i < s.blocks.size(); ++i) {
    // Undo walks the changes in reverse; each restored state is a fresh clone, so the stack keeps
    // its own copy for later redo.
    const BlockChange& c = forward ? s.blocks[i] : s.blocks[s.blocks.size() - 1 - i];
    const auto& state = forward ? c.after : c.before;
    p.RestoreSlot(c.addr, state ? CloneBlock(*state) : nullptr);
  }
  if (s.before) (forward ? *s.after : *s.before).ApplyTo(p);
  // The table is resized last, after the slots: undoing an addition at slot 10 of a 10-slot table
  // frees slot 10 and then cuts the table back to 10.
  p.ResizeTable(forward ? s.slotsAfter : s.slotsBefore);
}

void UndoStack::SyncSchemas(TProject& p) {
  if (!schemaEnv_) return;
  std::vector<uint16_t> blocks;
  blocks.reserve(open_.blocks.size());
  for (const auto& c : open_.blocks) blocks.push_back(c.addr);
  // Group changes are found by comparing with the copy taken at Begin; then every schema is
  // synced, not only those of the recorded blocks.
  const bool groups = !(openState_.Groups.items == p.Groups.items);
  mv::SyncSchemas(p, blocks, groups, *schemaEnv_);
}

const std::string& UndoStack::UndoName() const { return CanUndo() ? steps_[pos_ - 1].name : kNoName; }
const std::string& UndoStack::RedoName() const { return CanRedo() ? steps_[pos_].name : kNoName; }

bool UndoStack::Undo(TProject& p) {
  if (!CanUndo() || depth_ > 0) return false;
  // pos_ is lowered first so it indexes the step being undone; Redo applies steps_[pos_] and then
  // raises it.
  --pos_;
  Apply(p, steps_[pos_], false);
  return true;
}

bool UndoStack::Redo(TProject& p) {
  if (!CanRedo() || depth_ > 0) return false;
  Apply(p, steps_[pos_], true);
  ++pos_;
  return true;
}

void UndoStack::Clear() {
  if (project_ && project_->Recorder() == this) project_->SetRecorder(nullptr);
  steps_.clear();
  pos_ = 0;
  // After Clear the empty stack counts as the saved state.
  saved_ = 0;
  depth_ = 0;
  project_ = nullptr;
  open_ = Step{};
  touched_.clear();
}

namespace {

size_t BlockBytes(const TBaseDevice* d) {
  if (!d) return 0;
  // A rough estimate: string capacities plus object sizes; type state and memory owned by
  // components beyond their two strings are not counted.
  size_t n = sizeof(TBaseDevice) + d->Name.capacity() + d->TagName.capacity() + d->CmdList.capacity() +
             d->GroupStr.capacity() + d->Descr.capacity();
  for (const auto& c : d->Comps) n += sizeof(TDevComp) + c.Name.capacity() + c.Value.capacity();
  return n;
}

size_t StateBytes(const ProjectWideState& s) {
  size_t n = sizeof(ProjectWideState);
  for (const auto& sc : s.Schemas.Items) {
    n += sizeof(sc) + sc.Bricks.size() * sizeof(TslBrick) + sc.Comments.size() * sizeof(TslComment) +
         sc.Junctions.size() * sizeof(TslPoint);
    for (const auto& l : sc.Lines) n += sizeof(l) + l.Points.size() * sizeof(TslPoint);
  }
  // Group strings are counted by size, not capacity.
  for (const auto& g : s.Groups.items) n += sizeof(g) + g.Name.size() + g.Masks.size() + g.Marks.size();
  n += s.Archives.items.size() * sizeof(TTagArchive) + s.Messages.items.size() * sizeof(TMessage);
  return n;
}

}  // namespace

size_t UndoStack::MemoryUse() const {
  size_t n = 0;
  for (const auto& s : steps_) {
    n += sizeof(Step) + s.name.capacity();
    for (const auto& c : s.blocks) n += sizeof(BlockChange) + BlockBytes(c.before.get()) + BlockBytes(c.after.get());
    // before and after are both set or both empty, so both are counted.
    if (s.before) n += StateBytes(*s.before) + StateBytes(*s.after);
  }
  return n;
}

}  // namespace mv
