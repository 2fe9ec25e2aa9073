/*
 * Keeps the ordered entries of a new archive and finds them by name through two hash indexes, one
 * folded to a single case and one by exact spelling. Both indexes hold positions in `entries`, so
 * its elements must not be reordered or erased. Unwanted ones are marked Drop, which Directory
 * skips but Find does not.
 */
#include "archive/zip_plan.h"

#include <utility>

namespace arc {

// Only ASCII letters are folded: `dir\a` becomes `DIR/A`, while an accented letter keeps its case.
std::wstring TUpdatePlan::NameKey(const std::wstring& name) {
  std::wstring k = name;
  for (auto& c : k) {
    if (c == L'\\')
      c = L'/';
    else if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(c - 32);
  }
  return k;
}

namespace {
std::wstring Spelling(const std::wstring& name) {
  std::wstring k = name;
  for (auto& c : k)
    if (c == L'\\') c = L'/';
  return k;
}
}  // namespace

bool TUpdatePlan::SameSpelling(const std::wstring& a, const std::wstring& b) { return Spelling(a) == Spelling(b); }

size_t TUpdatePlan::Find(const std::wstring& name) const {
  const auto exact = bySpelling_.find(Spelling(name));
  if (exact != bySpelling_.end()) return exact->second;
  const auto hit = byName_.find(NameKey(name));
  return hit == byName_.end() ? npos : hit->second;
}

void TUpdatePlan::AddOld(const TZipEntry& e) {
  TPlanEntry p;
  p.fate = TEntryFate::Copy;
  p.entry = e;
  p.stored = e.name;
  // emplace leaves an existing key alone, so the first duplicate stays findable; AddNew assigns
  // and takes over.
  byName_.emplace(NameKey(e.name), entries.size());
  bySpelling_.emplace(Spelling(e.name), entries.size());
  entries.push_back(std::move(p));
}

void TUpdatePlan::AddNew(TPlanEntry e) {
  byName_[NameKey(e.stored)] = entries.size();
  bySpelling_[Spelling(e.stored)] = entries.size();
  entries.push_back(std::move(e));
}

void TUpdatePlan::RenameOld(size_t index, const std::wstring& newName) {
  TPlanEntry& p = entries[index];
  p.fate = TEntryFate::NewProperties;
  p.stored = newName;
  byName_[NameKey(newName)] = index;
  bySpelling_[Spelling(newName)] = index;
}

void TUpdatePlan::RenameNew(size_t index, const std::wstring& newName) {
  TPlanEntry& p = entries[index];
  // Erased before the new keys are set: after a change of case only, both names share one key.
  byName_.erase(NameKey(p.stored));
  bySpelling_.erase(Spelling(p.stored));
  byName_[NameKey(newName)] = index;
  bySpelling_[Spelling(newName)] = index;
  p.stored = newName;
}

// The list points into `entries`; growing that vector invalidates it.
TDirectoryList TUpdatePlan::Directory() const {
  TDirectoryList list;
  for (const auto& p : entries)
    if (p.fate != TEntryFate::Drop) list.emplace_back(&p.entry, p.newOffset);
  return list;
}

}  // namespace arc
