/*
 * Turns the scanner's results into a removal plan and holds the steps that carry out single
 * deletions, reaching files only through `TRemovalFs`. PlanRemoval judges registry lines and files
 * and sorts them into planned, covered and refused; KeepServiceFiles and TakeEmptiedGroups then
 * rewrite that same plan, so both need a finished one. Backup names are given while planning and
 * must stay unique among the planned items and in the set's folder. From there a file goes one of
 * two ways: RemoveWithBackup moves or copies it out, or, once an archive is written,
 * DeleteArchivedItems deletes what the archive is shown to hold.
 */
#include "uninstall/remove/removal_plan.h"

#include <algorithm>
#include <memory>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

bool Exists(TRemovalFs& fs, const std::wstring& path) { return fs.Attributes(path) != kNoFileAttributes; }

// Fills the plan's registry lines, services and refusals. A line is tested for length, then
// protection, then repetition, and only one that passes all three may name a service.
void PlanRegistry(const TRemovalPlanInput& input, TRemovalPlan& plan) {
  for (const auto& item : input.Registry) {
    if (!item) continue;
    for (size_t i = 0; i < item->Paths.size(); ++i) {
      TRemovalRegLine line;
      // Roots, KeyFlags and ValueNames run parallel to Paths but may be shorter. A missing root
      // becomes 0, a missing flag makes the line a value and not a whole key, and a missing name
      // stays empty.
      line.Root = i < item->Roots.size() ? item->Roots[i] : 0;
      line.Key = item->Paths[i];
      line.IsKey = i < item->KeyFlags.size() && item->KeyFlags[i];
      if (!line.IsKey && i < item->ValueNames.size()) line.ValueName = item->ValueNames[i];
      line.UninstallEntry = item->Description == scan_label::kUninstallEntry;
      const std::wstring shown =
          RootKeyName(line.Root) + L"\\" + line.Key + (line.IsKey ? L"" : L"\\" + line.ValueName);
      if (line.Key.size() > kMaxRemovalRegPath || line.ValueName.size() > kMaxRemovalRegPath) {
        plan.Refused.push_back({shown, L"path too long"});
        continue;
      }
      // A whole key must not be a protected one; a value may sit in one
      // (a Run value), but its key must still be a real, named key.
      if (line.IsKey ? IsProtectedKey(line.Root, line.Key) : (line.Key.empty() || RootKeyName(line.Root).empty())) {
        plan.Refused.push_back({shown, L"protected registry key"});
        continue;
      }
      // IsKey is part of the comparison because a key line and a line for the key's unnamed value
      // both have an empty ValueName, yet deleting one is far more than deleting the other.
      const bool duplicate =
          std::any_of(plan.RegistryLines.begin(), plan.RegistryLines.end(), [&](const TRemovalRegLine& seen) {
            return seen.Root == line.Root && seen.IsKey == line.IsKey && AsciiSameText(seen.Key, line.Key) &&
                   AsciiSameText(seen.ValueName, line.ValueName);
          });
      if (duplicate) continue;
      // Reached only by lines that were not refused, so a service whose key is protected or too
      // long is not put up for stopping either. The service's name is the last part of its key.
      if (line.IsKey && item->Description == scan_label::kService) {
        const std::wstring service(RegKeyLastName(line.Key));
        const bool known = std::any_of(plan.Services.begin(), plan.Services.end(),
                                       [&](const std::wstring& s) { return AsciiSameText(s, service); });
        if (!known) plan.Services.push_back(service);
      }
      plan.RegistryLines.push_back(std::move(line));
    }
  }
}

// Finds a free name by adding "_1", "_2" and so on after the whole name, extension included: with
// "readme.txt" planned twice before, the third item becomes "readme.txt_2".
std::wstring UniqueBackupName(TRemovalFs& fs, const std::wstring& setFolder, const std::wstring& name,
                              const std::vector<TRemovalFile>& planned) {
  // Both places must be asked: names planned earlier are not on disk yet, and the folder may hold
  // entries this plan knows nothing of.
  auto taken = [&](const std::wstring& candidate) {
    for (const auto& f : planned)
      if (SameScanText(f.BackupName, candidate)) return true;
    return Exists(fs, JoinPath(setFolder, candidate));
  };
  if (!taken(name)) return name;
  for (int n = 1;; ++n) {
    std::wstring candidate = name + L"_" + std::to_wstring(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace

// The prefix comparisons made on these paths work on text, so a ".." let through here could make a
// path look as if it lay in one folder while it leads to another.
bool IsPlainAbsolutePath(std::wstring_view path) {
  size_t start;
  // Setting bit 0x20 folds an ASCII capital to its small letter, so "C" and "c" both pass. The
  // backslash is required: "C:" or "C:x" depends on a current folder and is no full path.
  if (path.size() >= 3 && ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') && path[1] == L':' &&
      path[2] == L'\\') {
    start = 3;
  } else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') {
    start = 2;
  } else {
    return false;
  }
  // Windows takes "/" as a separator too, but the split below does not: in `C:\a/../b` it would
  // see one harmless-looking component.
  if (path.find(L'/') != std::wstring_view::npos) return false;
  // Every component after the root: not empty (but a trailing one), not "." or "..".
  size_t pos = start;
  while (pos < path.size()) {
    size_t end = path.find(L'\\', pos);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(pos, end - pos);
    // In `C:\a\\b` the empty part ends at 5 while the last index is 6, so the path is turned down.
    if ((part.empty() && end != path.size() - 1) || part == L"." || part == L"..") return false;
    pos = end + 1;
  }
  return true;
}

namespace {

// The deny list's look at where `path` really leads; empty when it may go.
std::wstring FinalPlaceRefusal(std::unique_ptr<TFinalPathJudge>& judge, TRemovalFs& fs,
                               const TProtectedTargets& protect, const std::wstring& path, bool isFolder) {
  // Without a source of final paths the check of the path's own text, made by the caller, stands
  // alone.
  if (!fs.FinalPaths()) return {};
  // Built at first need and kept by the caller, so one judge serves all items of a pass.
  if (!judge) judge = std::make_unique<TFinalPathJudge>(*fs.FinalPaths(), protect.Folders());
  std::wstring final;
  std::wstring why = judge->Refusal(path, &final);
  // The deny list is asked again only when the path leads somewhere other than its text says;
  // otherwise the caller already has its answer.
  if (why.empty() && !SameScanText(final, path))
    why = isFolder ? protect.FolderRefusal(final) : protect.FileRefusal(final);
  return why;
}

}  // namespace

TRemovalPlan PlanRemoval(TRemovalFs& fs, const TRemovalPlanInput& input) {
  std::unique_ptr<TFinalPathJudge> judge;
  TRemovalPlan plan;
  PlanRegistry(input, plan);
  // A root keeps its backslash, since `C:` without it would no longer name the root folder.
  const std::wstring backupDir = StripTrailingBackslashes(input.BackupDir, TRootBackslash::Keep);
  for (const auto& item : input.Files) {
    if (!item) continue;
    for (const std::wstring& raw : item->Paths) {
      const std::wstring path = StripTrailingBackslashes(raw, TRootBackslash::Keep);
      if (!IsPlainAbsolutePath(path)) {
        plan.Refused.push_back({raw, L"not a full path"});
        continue;
      }
      // Looks only at items planned so far, so the scanner's order counts: a file listed after its
      // folder is covered by it, one listed before keeps an entry of its own ahead of the
      // folder's.
      const bool covered = std::any_of(plan.Files.begin(), plan.Files.end(), [&](const TRemovalFile& f) {
        return f.IsFolder ? PathHasPrefix(path, f.Path) : SameScanText(f.Path, path);
      });
      if (covered) {
        plan.Covered.push_back(path);
        continue;
      }
      // Tested both ways. With the backups in `D:\Backup`, `D:\Backup\x` would remove a backup,
      // and `D:\` would have to be moved into a folder inside itself.
      if (!backupDir.empty() && (PathHasPrefix(path, backupDir) || PathHasPrefix(backupDir, path))) {
        plan.Refused.push_back({path, L"holds or lies in the backup folder"});
        continue;
      }
      const uint32_t attributes = fs.Attributes(path);
      if (attributes == kNoFileAttributes) {
        plan.Refused.push_back({path, L"not found"});
        continue;
      }
      const bool isFolder = (attributes & kAttrDirectory) != 0;
      std::wstring refusal = isFolder ? input.Protect.FolderRefusal(path) : input.Protect.FileRefusal(path);
      if (refusal.empty()) refusal = FinalPlaceRefusal(judge, fs, input.Protect, path, isFolder);
      if (!refusal.empty()) {
        plan.Refused.push_back({path, refusal});
        continue;
      }
      TRemovalFile file;
      file.Path = path;
      file.IsFolder = isFolder;
      // The files planned so far are handed over, so the name must be chosen before this item
      // joins them.
      file.BackupName = UniqueBackupName(fs, input.SetFolder, ExtractFileName(path), plan.Files);
      plan.Files.push_back(std::move(file));
    }
  }
  return plan;
}

namespace {

// Takes the planned folder `item` apart around `image` (a path below it):
// each folder on the way to the image stays, everything else it holds
// takes its place in the plan, from `at` on.
void SplitAround(TRemovalFs& fs, TRemovalPlan& plan, size_t at, const TRemovalFile& item, const std::wstring& image,
                 const std::wstring& why, const std::wstring& setFolder) {
  // For `C:\App` and the image `C:\App\bin\svc.exe`, the first round plans all of `C:\App` but
  // `bin`, the second all of `bin` but `svc.exe`. Both folders and the image end up in Refused.
  std::wstring folder = item.Path;
  for (int depth = 0; depth < 256; ++depth) {
    // Finds the next component on the way to the image. At the last one there is no further
    // backslash, so `next` is the image itself and the loop ends after this round.
    const size_t end = image.find(L'\\', folder.size() + 1);
    const std::wstring next = image.substr(0, end);
    std::vector<std::wstring> names;
    // Nothing below this folder has been planned, so it stays whole with the image inside. What
    // earlier rounds planned from the folders above it remains planned.
    if (!fs.ListFolder(folder, names)) {
      plan.Refused.push_back({folder, L"it holds " + why + L", and cannot be listed to take it apart"});
      return;
    }
    for (const auto& name : names) {
      TRemovalFile part;
      part.Path = JoinPath(folder, name);
      if (SameScanText(part.Path, next)) continue;
      const uint32_t a = fs.Attributes(part.Path);
      if (a == kNoFileAttributes) continue;
      // A link to a folder is planned as a plain item, not as a folder, so a later service image
      // whose path runs through it does not take it apart.
      part.IsFolder = IsFolderAttributes(a) && !(a & kAttrReparsePoint);
      part.BackupName = UniqueBackupName(fs, setFolder, name, plan.Files);
      // Advancing `at` with each insertion keeps the parts in listing order at the place the
      // folder had.
      plan.Files.insert(plan.Files.begin() + static_cast<std::ptrdiff_t>(at++), std::move(part));
    }
    plan.Refused.push_back({folder, L"it holds " + why});
    if (end == std::wstring::npos) break;
    folder = next;
  }
  plan.Refused.push_back({image, why});
}

}  // namespace

void KeepServiceFiles(TRemovalFs& fs, TRemovalPlan& plan, const std::vector<TKeptService>& services,
                      const std::wstring& setFolder) {
  for (const TKeptService& service : services)
    for (const std::wstring& raw : service.Images) {
      const std::wstring image = StripTrailingBackslashes(raw, TRootBackslash::Keep);
      // An image that is not a full path or is not there has nothing to keep, so it changes
      // nothing in the plan.
      if (!IsPlainAbsolutePath(image) || !Exists(fs, image)) continue;
      const std::wstring why = L"the program of service " + service.Name + L", which stays: " + service.Reason;
      // It stays, so the in-use warning has nothing to end for it.
      std::erase_if(plan.Covered, [&](const std::wstring& p) { return SameScanText(p, image); });
      for (size_t i = 0; i < plan.Files.size(); ++i) {
        // A copy, not a reference: the erase below destroys the element while its path is still
        // needed to split the folder.
        const TRemovalFile item = plan.Files[i];
        if (!PathHasPrefix(image, item.Path)) continue;
        const bool itself = SameScanText(item.Path, image);
        // A link planned as itself goes as the link; what it leads to stays.
        if (!itself && (!item.IsFolder || (fs.Attributes(item.Path) & kAttrReparsePoint) != 0)) continue;
        // Taken out before the split, which inserts the parts at this same index and can then
        // reuse the backup name the folder had.
        plan.Files.erase(plan.Files.begin() + static_cast<std::ptrdiff_t>(i));
        if (itself)
          plan.Refused.push_back({image, why});
        else
          SplitAround(fs, plan, i, item, image, why, setFolder);
        break;
      }
    }
}

void TakeEmptiedGroups(TRemovalFs& fs, TRemovalPlan& plan, const std::vector<std::wstring>& groupRoots,
                       const TProtectedTargets& protect, const std::wstring& setFolder) {
  std::unique_ptr<TFinalPathJudge> judge;
  // Only folders strictly below a root count, so the Start menu's program folder itself is not
  // taken as a group, even when the plan empties it.
  auto inGroupRoot = [&](const std::wstring& folder) {
    for (const auto& raw : groupRoots) {
      const std::wstring root = StripTrailingBackslashes(raw, TRootBackslash::Keep);
      if (!root.empty() && PathIsBelow(folder, root)) return true;
    }
    return false;
  };
  auto planned = [&](const std::wstring& path) {
    for (size_t i = 0; i < plan.Files.size(); ++i)
      if (SameScanText(plan.Files[i].Path, path)) return static_cast<std::ptrdiff_t>(i);
    return std::ptrdiff_t{-1};
  };
  // Only the parents of planned items can be emptied by the plan. Several items of one group add
  // it several times; the repeats are dropped when it is taken up.
  std::vector<std::wstring> groups;
  for (const auto& f : plan.Files) {
    const std::wstring parent = ParentFolder(f.Path);
    if (inGroupRoot(parent)) groups.push_back(parent);
  }
  // Deepest first, so a group above sees its emptied subgroups as planned.
  while (!groups.empty()) {
    // Depth is the number of backslashes: `...\Programs\App\Tools` has one more than
    // `...\Programs\App` and is settled first.
    auto deepest = std::max_element(groups.begin(), groups.end(), [](const std::wstring& a, const std::wstring& b) {
      return std::count(a.begin(), a.end(), L'\\') < std::count(b.begin(), b.end(), L'\\');
    });
    const std::wstring group = *deepest;
    groups.erase(
        std::remove_if(groups.begin(), groups.end(), [&](const std::wstring& g) { return SameScanText(g, group); }),
        groups.end());
    if (planned(group) >= 0) continue;
    std::vector<std::wstring> names;
    // A group that is already empty was not emptied by this plan, and one that cannot be listed
    // cannot be shown to be, so both stay.
    if (!fs.ListFolder(group, names) || names.empty()) continue;
    std::vector<size_t> entries;
    for (const auto& name : names) {
      const std::ptrdiff_t at = planned(JoinPath(group, name));
      if (at < 0) break;
      entries.push_back(static_cast<size_t>(at));
    }
    // The search stops at the first entry that is not planned, so differing counts mean something
    // in the group would stay: three names with the second unplanned give one entry against three.
    if (entries.size() != names.size() || !protect.FolderRefusal(group).empty() ||
        !FinalPlaceRefusal(judge, fs, protect, group, true).empty())
      continue;
    // Sorted so that erasing from the back leaves the lower indexes valid. Entries at 5 and 2 are
    // erased as 5, then 2, and the group goes in at 2, the place of its first entry.
    std::sort(entries.begin(), entries.end());
    const size_t first = entries.front();
    for (auto at = entries.rbegin(); at != entries.rend(); ++at) {
      plan.Covered.push_back(plan.Files[*at].Path);
      plan.Files.erase(plan.Files.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    TRemovalFile folder;
    folder.Path = group;
    folder.IsFolder = true;
    folder.BackupName = UniqueBackupName(fs, setFolder, ExtractFileName(group), plan.Files);
    plan.Files.insert(plan.Files.begin() + static_cast<std::ptrdiff_t>(first), std::move(folder));
    // The group is planned now, so the one above it may have become empty in turn and is looked at
    // again.
    const std::wstring parent = ParentFolder(group);
    if (inGroupRoot(parent)) groups.push_back(parent);
  }
}

std::wstring BackupSetName(std::wstring_view program, std::wstring_view stamp,
                           const std::function<bool(const std::wstring&)>& exists) {
  std::wstring name = std::wstring(program) + L" (" + std::wstring(stamp) + L")";
  // A stamp's "10:30" becomes "10-30". The name is mapped before `exists` is asked, so the
  // question is about the name that would really be used.
  for (wchar_t& c : name)
    if (c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'-';
  if (!exists || !exists(name)) return name;
  // Counting starts at 2 because the name without a number is the first set.
  for (int n = 2;; ++n) {
    std::wstring candidate = name + L" _" + std::to_wstring(n);
    if (!exists(candidate)) return candidate;
  }
}

// The result starts as BackupFailed and not indexed, so each early return below reports an
// untouched original without setting anything.
TFileRemoval RemoveWithBackup(TRemovalFs& fs, const TRemovalFile& item, TBackupMode mode,
                              const std::wstring& setFolder) {
  TFileRemoval result;
  if (mode == TBackupMode::None) {
    result.Outcome = fs.Remove(item.Path) ? TFileOutcome::Removed : TFileOutcome::DeleteFailed;
    if (result.Outcome != TFileOutcome::Removed) result.Why = fs.LastRemoveWhy();
    return result;
  }
  const std::wstring target = JoinPath(setFolder, item.BackupName);
  if (Exists(fs, target)) return result;  // never over another backup
  if (fs.Move(item.Path, target)) {
    // The move's own success is not enough for an index line: the backup must be seen at its new
    // place. If the original is still there too, the outcome is MovedNotGone, but the backup
    // exists and keeps its line.
    result.Indexed = Exists(fs, target);
    if (!result.Indexed) {
      result.Outcome = TFileOutcome::BackupFailed;
    } else {
      result.Outcome = Exists(fs, item.Path) ? TFileOutcome::MovedNotGone : TFileOutcome::Removed;
    }
    return result;
  }
  if (item.IsFolder) return result;  // a folder is backed up whole or not at all
  if (!fs.CopyVerified(item.Path, target)) {
    if (Exists(fs, target)) fs.Remove(target);  // a partial copy is no backup
    return result;
  }
  // Indexed is set only here on the copy path, once the original is gone; until then the copy is
  // provisional.
  if (fs.Remove(item.Path)) {
    result.Outcome = TFileOutcome::Removed;
    result.Indexed = true;
    return result;
  }
  // The original stays, so the copy would only shadow it on restore.
  fs.Remove(target);
  result.Outcome = TFileOutcome::DeleteFailed;
  return result;
}

std::wstring JoinBackupPath(const std::wstring& folder, const std::wstring& name) { return JoinPath(folder, name); }

std::wstring ParentFolder(const std::wstring& path) { return IsRootPath(path) ? std::wstring() : ScanFileDir(path); }

const wchar_t* FileOutcomeText(TFileOutcome outcome) {
  switch (outcome) {
    case TFileOutcome::Removed: return L"removed";
    case TFileOutcome::BackupFailed: return L"could not be backed up";
    case TFileOutcome::DeleteFailed: return L"could not be deleted";
    case TFileOutcome::MovedNotGone: return L"still there after its move";
  }
  return L"";
}

std::wstring ArchiveEntryName(const TArchiveItem& item) {
  std::wstring name = item.Path;
  for (wchar_t& c : name)
    if (c == L'\\') c = L'/';
  // A root such as `C:\` already ends in a slash after the mapping and must not get a second one.
  if (item.IsFolder && (name.empty() || name.back() != L'/')) name += L'/';
  return name;
}

bool IsRestorableArchiveEntry(std::wstring_view entry) {
  // Four characters at least, so a bare "C:/" is refused: an entry has to name something below the
  // drive's root.
  if (entry.size() < 4 || !(((entry[0] | 0x20) >= L'a') && ((entry[0] | 0x20) <= L'z')) || entry[1] != L':' ||
      entry[2] != L'/')
    return false;
  if (entry.find(L'\\') != std::wstring_view::npos) return false;
  size_t pos = 3;
  while (pos < entry.size()) {
    size_t end = entry.find(L'/', pos);
    if (end == std::wstring_view::npos) end = entry.size();
    const std::wstring_view part = entry.substr(pos, end - pos);
    // A folder entry's trailing "/" leaves the one empty part allowed.
    if ((part.empty() && end != entry.size() - 1) || part == L"." || part == L"..") return false;
    // On Windows a colon inside a name addresses a stream of a file and not a file of that name,
    // and control characters are not allowed in file names.
    for (wchar_t c : part)
      if (c < 0x20 || c == L':') return false;
    pos = end + 1;
  }
  return true;
}

namespace {

// Gives both spellings of a name one key: `C:\App\a.txt` and "c:/app/A.TXT" become "C:/APP/A.TXT".
// Only ASCII letters are folded; others must match exactly.
std::wstring EntryKey(std::wstring name) {
  for (wchar_t& c : name) {
    if (c == L'\\') c = L'/';
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  }
  return name;
}

}  // namespace

void TArchivedEntries::Add(const std::wstring& entry, uint64_t size, uint32_t crc) {
  // A name added twice keeps the later size and CRC.
  entries_[EntryKey(entry)] = {size, crc};
}

bool TArchivedEntries::Find(const std::wstring& entry, uint64_t& size, uint32_t& crc) const {
  const auto it = entries_.find(EntryKey(entry));
  if (it == entries_.end()) return false;
  size = it->second.Size;
  crc = it->second.Crc;
  return true;
}

bool TArchivedEntries::Verified(TRemovalFs& fs, const std::wstring& entry) const {
  const std::wstring key = EntryKey(entry);
  if (!key.empty() && key.back() == L'/') {
    // The map is sorted, so names starting with the key follow it directly and one look is enough.
    // For "C:/X/" the hit may be "C:/X/A.TXT"; "C:/XY/B" fails the prefix comparison because the
    // key ends in its slash.
    const auto it = entries_.lower_bound(key);
    return it != entries_.end() && it->first.compare(0, key.size(), key) == 0;
  }
  uint64_t size = 0, nowSize = 0;
  uint32_t crc = 0, nowCrc = 0;
  if (!Find(entry, size, crc)) return false;
  // The file is read under the entry's own spelling, not under the upper-case key, which serves
  // only for lookup.
  std::wstring path = entry;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return fs.ReadDigest(path, nowSize, nowCrc) && nowSize == size && nowCrc == crc;
}

TArchivedFile CheckAndDeleteArchived(TRemovalFs& fs, const std::wstring& path, uint64_t size, uint32_t crc) {
  std::unique_ptr<TRemovalHeldFile> file = fs.HoldForDelete(path);
  if (!file) return TArchivedFile::Unchecked;
  uint64_t read = 0;
  uint32_t now = 0;
  if (!file->Digest(read, now)) return TArchivedFile::Unchecked;
  // Leaving here closes the file without a delete mark, so it stays as it is.
  if (read != size || now != crc) return TArchivedFile::NotArchived;
  if (!file->DeleteOnClose()) return TArchivedFile::Unchecked;
  // The delete takes effect at the close. Left to the destructor, it would come only after the
  // look at the path below, which would then still find the file.
  file->Close();
  // The delete can be accepted while the file stays (another holder, or a
  // system that fails the unlink at close): only its absence counts.
  return fs.IsGone(path) ? TArchivedFile::Removed : TArchivedFile::NotDeleted;
}

TArchiveDeletion DeleteArchivedItems(TRemovalFs& fs, const std::vector<TArchiveItem>& items,
                                     const std::function<bool(const std::wstring& entry)>& verified,
                                     const TRemoveArchivedFile& removeFile) {
  TArchiveDeletion result;
  std::vector<const TArchiveItem*> folders;
  // Files go first and folders are only collected, because a folder can be removed only once its
  // files are gone. The pointers stay valid as `items` is not changed.
  for (const TArchiveItem& item : items) {
    if (item.IsFolder) {
      folders.push_back(&item);
      continue;
    }
    const std::wstring entry = ArchiveEntryName(item);
    TArchivedFile outcome = removeFile ? removeFile(item.Path, entry) : TArchivedFile::Unchecked;
    // The slower way, for a file that could not be held or when no `removeFile` was given. Without
    // a `verified` to ask, nothing counts as archived and the file stays.
    if (outcome == TArchivedFile::Unchecked) {
      if (!verified || !verified(entry))
        outcome = TArchivedFile::NotArchived;
      else
        outcome = fs.Remove(item.Path) ? TArchivedFile::Removed : TArchivedFile::NotDeleted;
    }
    switch (outcome) {
      case TArchivedFile::Removed: result.Removed.push_back(item.Path); break;
      case TArchivedFile::NotDeleted: result.Kept.push_back({item.Path, L"could not be deleted"}); break;
      default: result.Kept.push_back({item.Path, L"not in the archive"});
    }
  }
  auto depth = [](const TArchiveItem* f) { return std::count(f->Path.begin(), f->Path.end(), L'\\'); };
  // `C:\App\bin` with two backslashes comes before `C:\App` with one, so a parent is tried after
  // its subfolders. A file kept above keeps its folders in place as well.
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const TArchiveItem* a, const TArchiveItem* b) { return depth(a) > depth(b); });
  for (const TArchiveItem* folder : folders) {
    if (!verified || !verified(ArchiveEntryName(*folder))) {
      result.Kept.push_back({folder->Path, L"not in the archive"});
    } else if (fs.RemoveEmptyFolder(folder->Path)) {
      result.Removed.push_back(folder->Path);
    } else {
      result.Kept.push_back({folder->Path, L"not empty"});
    }
  }
  return result;
}

namespace {

void WalkRemovalTreeAt(TRemovalFs& fs, const std::wstring& folder,
                       const std::function<void(const std::wstring& path, uint32_t attributes)>& visit, int depth) {
  if (depth > 256) return;
  std::vector<std::wstring> names;
  fs.ListFolder(folder, names);
  for (const auto& name : names) {
    const std::wstring path = folder + L"\\" + name;
    const uint32_t a = fs.Attributes(path);
    // The attributes are passed on as read, so an entry that vanished after the listing is still
    // visited, with kNoFileAttributes.
    visit(path, a);
    // Not going through links keeps the walk inside the folder and free of loops, as when a link
    // points back to a folder above it.
    if (IsFolderAttributes(a) && !(a & kAttrReparsePoint)) WalkRemovalTreeAt(fs, path, visit, depth + 1);
  }
}

}  // namespace

void WalkRemovalTree(TRemovalFs& fs, const std::wstring& folder,
                     const std::function<void(const std::wstring& path, uint32_t attributes)>& visit) {
  // A folder that is itself a link holds nothing of its own.
  const uint32_t a = fs.Attributes(folder);
  if (a == kNoFileAttributes || (a & kAttrReparsePoint)) return;
  WalkRemovalTreeAt(fs, folder, visit, 0);
}

}  // namespace uninstall
