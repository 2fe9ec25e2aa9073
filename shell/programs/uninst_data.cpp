/*
 * Keeps the lines in a vector and finds them by text through a hash table that stores only hashes
 * and line indexes. Add extends the table while it is valid; Take shifts later lines down and so
 * marks it stale, and IndexOf rebuilds it before searching. The table is mutable state changed
 * inside const lookups, so concurrent lookups need outside locking.
 */
#include "shell/programs/uninst_data.h"

#include "base/text.h"
using namespace base;

namespace shell {

uint64_t TUnInstList::HashNoCase(std::wstring_view text) {
  uint64_t h = 1469598103934665603ull;
  for (wchar_t c : text) {
    // Folds only ASCII letters, to agree with AsciiSameText: equal texts must hash alike or
    // IndexOf misses them.
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    h = (h ^ static_cast<uint64_t>(c)) * 1099511628211ull;
  }
  return h;
}

void TUnInstList::Insert(uint64_t hash, int index) const {
  // Stays at most half full, so probing always meets an empty slot and ends. With 64 slots the
  // 33rd entry gives 66 > 64 and doubles the table; sizes remain powers of two, as the mask
  // requires.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, -1});
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.index >= 0) Insert(slot.hash, slot.index);
    }
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i].index < 0) {
      slots_[i] = Slot{hash, index};
      ++used_;
      return;
    }
    if (slots_[i].hash == hash) return;  // the first line of this hash stays
  }
}

int TUnInstList::Add(std::wstring text, std::unique_ptr<tAG_UnInstData> record) {
  const int index = Count();
  if (indexValid_) Insert(HashNoCase(text), index);
  lines_.emplace_back(std::move(text), std::move(record));
  return index;
}

int TUnInstList::IndexOf(std::wstring_view text) const {
  if (!indexValid_) {
    slots_.clear();
    used_ = 0;
    for (int i = 0; i < Count(); ++i) Insert(HashNoCase(lines_[static_cast<size_t>(i)].first), i);
    indexValid_ = true;
  }
  // No line was ever inserted; the mask below would be meaningless for zero slots.
  if (slots_.empty()) return -1;
  const uint64_t hash = HashNoCase(text);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index < 0) return -1;
    if (slot.hash != hash) continue;
    if (AsciiSameText(lines_[static_cast<size_t>(slot.index)].first, text)) return slot.index;
    // Two texts with one hash: the table cannot tell, the list can.
    for (int k = 0; k < Count(); ++k) {
      if (AsciiSameText(lines_[static_cast<size_t>(k)].first, text)) return k;
    }
    return -1;
  }
}

std::unique_ptr<tAG_UnInstData> TUnInstList::Take(int index) {
  std::unique_ptr<tAG_UnInstData> record = std::move(lines_.at(static_cast<size_t>(index)).second);
  lines_.erase(lines_.begin() + index);
  indexValid_ = false;
  return record;
}

void TUnInstList::TakeAll(TUnInstList& from) {
  for (auto& line : from.lines_) Add(std::move(line.first), std::move(line.second));
  from.Clear();
}

void TUnInstList::Clear() {
  lines_.clear();
  slots_.clear();
  used_ = 0;
  indexValid_ = true;
}

void FreeStringListObjects(TUnInstList* list, int first, int last) {
  if (list == nullptr) return;
  if (first == -1) first = 0;
  if (last == -1) last = list->Count() - 1;
  if (first < 0 || last < first) return;
  if (last >= list->Count()) last = list->Count() - 1;
  // Going backwards keeps the indexes still to be deleted from shifting.
  for (int i = last; i >= first; --i) list->Delete(i);
}

}  // namespace shell
