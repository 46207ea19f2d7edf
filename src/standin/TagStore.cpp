/*
 * Holds typed tags and converts values between the five types, with every caller expected to hold
 * the store's lock. The setters call one another, so a value reaches the branch of the tag's own
 * type: SetText on a DOUBLE tag parses and calls SetDouble. A tag's version rises only when its
 * stored value actually changes. listVersion_ rises on adding, removing or retyping a tag.
 */
#include "TagStore.h"

#include <cmath>

#include "text/Str.h"
#include "online/TagTable.h"
#include "online/Tags.h"

namespace mv::standin {

int TagStore::Add(std::string name, int32_t type, std::string_view initialText) {
  ServedTag t;
  t.name = std::move(name);
  // Out-of-range types become kInt. The initial text goes through SetText, so Add("x", kInt, "5")
  // leaves version 2, while "0" leaves it at 1.
  t.type = (type >= kBool && type <= kString) ? type : kInt;
  tags_.push_back(std::move(t));
  int index = static_cast<int>(tags_.size() - 1);
  SetText(index, initialText);
  ++listVersion_;
  return index;
}

void TagStore::Remove(int index) {
  // Every tag after the removed index moves down by one.
  tags_.erase(tags_.begin() + index);
  ++listVersion_;
}

void TagStore::ChangeType(int index, int32_t type) {
  ServedTag& t = At(index);
  // The value moves to the new type through its text form, and the version rises even if the
  // converted value is equal.
  std::string text = Text(index);
  t.type = type;
  SetText(index, text);
  Touch(t);
  ++listVersion_;
}

int TagStore::Find(std::string_view name) const {
  for (size_t i = 0; i < tags_.size(); ++i)
    if (CompareTagNames(tags_[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

void TagStore::SetInt(int index, int64_t v) {
  ServedTag& t = At(index);
  switch (t.type) {
    // A BOOL is forced to 0 or 1 and then shares the LONG branch.
    case kBool: v = v != 0; [[fallthrough]];
    case kLong:
      if (t.i != v) {
        t.i = v;
        Touch(t);
      }
      break;
    case kDouble: SetDouble(index, static_cast<double>(v)); break;
    case kString: SetText(index, std::to_string(v)); break;
    // kInt lands here and is narrowed by tagconv::ToInt.
    default: {
      int64_t w = tagconv::ToInt(v);
      if (t.i != w) {
        t.i = w;
        Touch(t);
      }
    }
  }
}

void TagStore::SetDouble(int index, double v) {
  ServedTag& t = At(index);
  switch (t.type) {
    case kDouble:
      // Written as !(==), so storing a NaN counts as a change every time.
      if (!(t.d == v)) {
        t.d = v;
        Touch(t);
      }
      break;
    case kBool: SetInt(index, v != 0.0); break;
    case kString: SetText(index, tagconv::FormatDouble(v)); break;
    case kLong: SetInt(index, tagconv::DoubleToLong(v)); break;
    default: SetInt(index, tagconv::DoubleToInt(v));
  }
}

void TagStore::SetText(int index, std::string_view v) {
  ServedTag& t = At(index);
  switch (t.type) {
    case kString:
      if (t.s != v) {
        t.s = std::string(v);
        Touch(t);
      }
      break;
    case kBool: {
      // Project values are numbers; a tag's text form is "on"/"off".
      auto n = ParseInt64(v);
      // Numeric text uses its non-zero test ("2" gives 1); other text goes to tagconv::ToBool.
      SetInt(index, n ? *n != 0 : tagconv::ToBool(v));
      break;
    }
    case kDouble: SetDouble(index, tagconv::ToDouble(v)); break;
    case kLong: SetInt(index, tagconv::ToLong(v)); break;
    default: SetInt(index, tagconv::ToInt(v));
  }
}

std::string TagStore::Text(int index) const {
  const ServedTag& t = At(index);
  switch (t.type) {
    case kBool: return tagconv::ToString(t.i != 0);
    case kDouble: return tagconv::FormatDouble(t.d);
    case kString: return t.s;
    default: return std::to_string(t.i);
  }
}

int32_t TagStore::AsInt32(int index) const {
  const ServedTag& t = At(index);
  switch (t.type) {
    case kDouble: return tagconv::DoubleToInt(t.d);
    case kString: return tagconv::ToInt(std::string_view(t.s));
    default: return tagconv::ToInt(t.i);
  }
}

void TagStore::Drift(uint64_t step) {
  for (size_t k = 0; k < tags_.size(); ++k) {
    int i = static_cast<int>(k);
    ServedTag& t = tags_[k];
    switch (t.type) {
      case kBool:
        // Each switch toggles once every five steps, staggered by index: step 3 toggles the tag at
        // k = 2.
        if ((step + k) % 5 == 0) SetInt(i, t.i == 0);
        break;
      case kInt:
      // Adding in unsigned arithmetic wraps at the top instead of overflowing a signed value.
      case kLong: SetInt(i, static_cast<int64_t>(static_cast<uint64_t>(t.i) + 1)); break;
      // Rounding to one decimal keeps repeated +0.1 steps from drifting: 1.2 becomes 1.3.
      case kDouble: SetDouble(i, std::round((t.d + 0.1) * 10.0) / 10.0); break;
      default: break;  // texts stay as they are
    }
  }
}

}  // namespace mv::standin
