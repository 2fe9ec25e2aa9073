/*
 * Keeps lines of text, each with the record it owns, and finds them by text without regard to
 * ASCII case. A hash index serves the lookup: Add extends it, Take repairs it or marks it stale,
 * and IndexOf rebuilds a stale one before searching. Ownership of a record passes in through Add
 * and out through Take.
 */
#include "uninstall/programs/uninst_data.h"

#include "base/text.h"

// Texts that differ only in ASCII case must hash alike, or IndexOf would not reach them.
uint64_t TUnInstList::HashNoCase(std::wstring_view text) {
  uint64_t h = 1469598103934665603ull;
  for (wchar_t c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    h = (h ^ static_cast<uint64_t>(c)) * 1099511628211ull;
  }
  return h;
}

int TUnInstList::Add(std::wstring text, std::unique_ptr<tAG_UnInstData> record) {
  const int index = Count();
  if (indexValid_) index_.emplace(HashNoCase(text), index);
  lines_.emplace_back(std::move(text), std::move(record));
  return index;
}

int TUnInstList::IndexOf(std::wstring_view text) const {
  if (!indexValid_) {
    index_.clear();
    for (int i = 0; i < Count(); ++i) index_.emplace(HashNoCase(lines_[static_cast<size_t>(i)].first), i);
    indexValid_ = true;
  }
  // Different texts may share a hash, so candidates are compared as text too; among equal texts
  // the lowest index wins.
  int found = -1;
  auto [it, end] = index_.equal_range(HashNoCase(text));
  for (; it != end; ++it) {
    if ((found < 0 || it->second < found) && AsciiSameText(lines_[static_cast<size_t>(it->second)].first, text)) {
      found = it->second;
    }
  }
  return found;
}

std::unique_ptr<tAG_UnInstData> TUnInstList::Take(int index) {
  auto& line = lines_.at(static_cast<size_t>(index));
  std::unique_ptr<tAG_UnInstData> record = std::move(line.second);
  if (index == Count() - 1) {
    // Removing the last line leaves the other indexes as they are.
    if (indexValid_) {
      auto [it, end] = index_.equal_range(HashNoCase(line.first));
      for (; it != end; ++it) {
        if (it->second == index) {
          index_.erase(it);
          break;
        }
      }
    }
  } else {
    // Later lines move down by one: taking 1 out of 0 to 3 turns 2 and 3 into 1 and 2.
    indexValid_ = false;
  }
  lines_.erase(lines_.begin() + index);
  return record;
}

void TUnInstList::TakeAll(TUnInstList& from) {
  for (auto& line : from.lines_) Add(std::move(line.first), std::move(line.second));
  from.Clear();
}

void TUnInstList::Clear() {
  lines_.clear();
  index_.clear();
  indexValid_ = true;
}

void FreeStringListObjects(TUnInstList* list, int first, int last) {
  if (list == nullptr) return;
  if (first == -1) first = 0;
  if (last == -1) last = list->Count() - 1;
  if (first < 0 || last < first) return;
  if (last >= list->Count()) last = list->Count() - 1;
  // Going backwards leaves the indexes still to be deleted unchanged. With 5 lines, a range of 3
  // to 9 is cut to 3 to 4 and deletes 4, then 3.
  for (int i = last; i >= first; --i) list->Delete(i);
}
