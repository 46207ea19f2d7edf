/*
 * Keeps tags in a vector sorted by a case-insensitive Windows-1251 name order, so lookups and
 * insertions use binary search. Names equal in that order count as one tag: Add replaces, AddAll
 * merges a batch in one pass, and Purge drops tags whose status marks them for removal.
 * FoldTagName gives a byte key that compares the same way CompareTagNames does.
 */
#include "TagTable.h"

#include <algorithm>
#include <array>

namespace mv {
namespace {

// Sort weight of a Windows-1251 byte: lower-case letters weigh as their
// capitals; Ё and ё sit between Е and Ж.
constexpr std::array<uint16_t, 256> MakeWeights() {
  // Weights are doubled so Ё can take the odd slot 0xC5*2+1 = 395, between Е (394) and Ж (396).
  // Example: 'a' (0x61) weighs as 'A', 130; 'я' (0xFF) as 'Я' (0xDF), 446.
  std::array<uint16_t, 256> w{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned c = b;
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c >= 0xE0) c -= 32;          // а..я -> А..Я
    unsigned weight = c * 2;
    if (c == 0xA8 || c == 0xB8) weight = 0xC5 * 2 + 1;  // Ё, ё
    w[b] = static_cast<uint16_t>(weight);
  }
  return w;
}
constexpr auto kWeights = MakeWeights();

}  // namespace

// Only the sign matters; a name that is a prefix of the other sorts first.
int CompareTagNames(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = kWeights[static_cast<unsigned char>(a[i])] - kWeights[static_cast<unsigned char>(b[i])];
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Each byte becomes its weight as two bytes, high byte first, so equal keys mean equal names.
std::string FoldTagName(std::string_view name) {
  std::string k(name.size() * 2, '\0');
  for (size_t i = 0; i < name.size(); ++i) {
    uint16_t w = kWeights[static_cast<unsigned char>(name[i])];
    k[2 * i] = static_cast<char>(w >> 8);
    k[2 * i + 1] = static_cast<char>(w);
  }
  return k;
}

size_t TTagTable::LowerBound(std::string_view name) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), name, [](const std::unique_ptr<TTag>& t, std::string_view n) {
    return CompareTagNames(t->Name(), n) < 0;
  });
  return static_cast<size_t>(it - items_.begin());
}

// The returned pointer is the new tag's even when it replaced an older one, which is destroyed.
TTag* TTagTable::Add(std::unique_ptr<TTag> tag) {
  TTag* raw = tag.get();
  size_t i = LowerBound(tag->Name());
  if (i < items_.size() && CompareTagNames(items_[i]->Name(), tag->Name()) == 0)
    items_[i] = std::move(tag);
  else
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(tag));
  return raw;
}

void TTagTable::AddAll(std::vector<std::unique_ptr<TTag>> tags) {
  if (tags.empty()) return;
  // The stable sort keeps equal names in input order, so the inner skip keeps the last one passed
  // in: "A" then "a" keeps "a".
  std::stable_sort(tags.begin(), tags.end(), [](const auto& x, const auto& y) {
    return CompareTagNames(x->Name(), y->Name()) < 0;
  });
  std::vector<std::unique_ptr<TTag>> merged;
  merged.reserve(items_.size() + tags.size());
  size_t i = 0, j = 0;
  while (i < items_.size() || j < tags.size()) {
    if (j == tags.size()) {
      merged.push_back(std::move(items_[i++]));
      continue;
    }
    // The last of equal names among the new tags wins.
    while (j + 1 < tags.size() && CompareTagNames(tags[j]->Name(), tags[j + 1]->Name()) == 0) ++j;
    // Once the old tags run out, c is 1 and the new tag is taken.
    int c = i < items_.size() ? CompareTagNames(items_[i]->Name(), tags[j]->Name()) : 1;
    if (c < 0) {
      merged.push_back(std::move(items_[i++]));
    } else {
      if (c == 0) ++i;  // the old tag is freed with items_
      merged.push_back(std::move(tags[j++]));
    }
  }
  items_.swap(merged);
}

int TTagTable::IndexOf(std::string_view name) const {
  size_t i = LowerBound(name);
  if (i < items_.size() && CompareTagNames(items_[i]->Name(), name) == 0) return static_cast<int>(i);
  return -1;
}

TTag* TTagTable::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

void TTagTable::Purge() {
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [](const std::unique_ptr<TTag>& t) { return t->Status() == kTagToRemove; }),
               items_.end());
}

}  // namespace mv
