/*
 * Collects files from folders or whole drives by mask and attribute into a list that can be kept
 * sorted. Scan clears the list and totals, then ScanSpec picks the way: spec lines without
 * subfolders, spec lines grouped by folder, or FileMask below the root folder. WalkFlat and
 * WalkFolder list the folders and hand entries to AcceptEntry, which filters them, passes them to
 * AddFileHandler and counts the files. Cancelling is polled between entries, and what was
 * collected until then stays.
 */
#include "archive/file_scan.h"

#include <algorithm>

#include "base/text.h"
using namespace base;

namespace arc {

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
// Compares instead of subtracting, as a difference of unsigned or 64-bit values could wrap or not
// fit an int.
template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// The last dot decides and stays in the result: "a.tar.gz" gives ".gz", a name without a dot an
// empty type.
std::wstring TypeOf(const std::wstring& name) {
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

bool IsBlank(const std::wstring& line) { return Trim(line).empty(); }
// Names may begin with blanks; only trailing ones are typing slips.
std::wstring TrimTrailing(std::wstring line) {
  while (!line.empty() && (line.back() == L' ' || line.back() == L'\t')) line.pop_back();
  return line;
}

}  // namespace

// An entry passes when it has an attribute chosen in `attributes` and none chosen in
// `attributesEx`. A hidden archive file passes with fsArchive in the first set, but is refused
// once fsHidden is in the second. The not-indexed bit alone satisfies the first test.
bool AttributesAccepted(uint32_t a, TArcFileAttributes attributes, TArcFileAttributes attributesEx) {
  auto pairs = [a](TArcFileAttributes set) {
    auto has = [set](TArcFileAttribute x) { return (set & (1u << x)) != 0; };
    return (has(fsArchive) && (a & kAttrArchive)) || (has(fsZeroAttr) && (a == 0 || a == kAttrNormal)) ||
           (has(fsDirectory) && (a & kAttrDirectory)) || (has(fsReadOnly) && (a & kAttrReadOnly)) ||
           (has(fsHidden) && (a & kAttrHidden)) || (has(fsSysFile) && (a & kAttrSystem)) ||
           (has(fsCompressed) && (a & kAttrCompressed)) || (has(fsEncrypted) && (a & kAttrEncrypted));
  };
  bool in = (a & kAttrNotIndexed) || pairs(attributes);
  return in && !pairs(attributesEx);
}

// ---- TFilesList ----

int TFilesList::Compare(const TFileObject& a, const TFileObject& b) const {
  switch (SortKind) {
    case soUnsort: return 0;
    case soByName: return Sign(AsciiCompareText(a.Name, b.Name));
    case soByType: return Sign(AsciiCompareText(TypeOf(a.Name), TypeOf(b.Name)));
    case soByPath: return Sign(AsciiCompareText(a.Path, b.Path));
    // The whole size and the stamp as the unsigned number it is: files of
    // 2 GiB and more, and dates after 2043, sort where they belong.
    case soBySize: return Order(a.Size(), b.Size());
    case soByTime: return Order(a.DosDateTime, b.DosDateTime);
  }
  return 0;
}

// Binary search for the first item that is not less, so the list must already be in SortKind
// order. For sizes 10, 20, 20 and a new 20: mid 1 is not less, so high becomes 0; mid 0 is less,
// so low becomes 1, the index returned.
bool TFilesList::Find(const TFileObject& item, int& index) const {
  int low = 0, high = Count() - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    if (Compare(*items_[static_cast<size_t>(mid)], item) < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  index = low;
  return low < Count() && Compare(*items_[static_cast<size_t>(low)], item) == 0;
}

int TFilesList::Add(std::unique_ptr<TFileObject> item) {
  if (!item) return -1;
  int index = Count();
  // Unsorted, every comparison gives 0 and Find would answer index 0, putting new items in front
  // instead of at the end.
  if (SortKind != soUnsort) Find(*item, index);
  items_.insert(items_.begin() + index, std::move(item));
  return index;
}

void TFilesList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TFilesList::Sort() {
  if (items_.empty() || SortKind == soUnsort) return;
  // Stable, so items equal under the new key keep the order they had before.
  std::stable_sort(items_.begin(), items_.end(), [this](const auto& a, const auto& b) { return Compare(*a, *b) < 0; });
}

// ---- TArcFileScan ----

TArcFileScan::TArcFileScan(TArchiveFS* fs) : fs_(fs ? *fs : DefaultFS()), rootDir_(fs_.DefaultRoot()) {
  AddFileHandler = [this](const std::wstring& folder, TFilesList* target, const TFsEntry& entry) {
    return AddFile(folder, target, entry);
  };
}

std::wstring TArcFileScan::WithSeparator(const std::wstring& dir) const {
  // An empty folder stays empty and means the current one; a separator added to it would name the
  // root.
  if (dir.empty() || dir.back() == fs_.Separator() || dir.back() == L'/') return dir;
  return dir + fs_.Separator();
}

void TArcFileScan::SetFileSpec(const std::vector<std::wstring>& lines) {
  fileSpec_ = lines;
  // A recursive scan looks at the lines only while FileMask is empty.
  FileMask.clear();
}

void TArcFileScan::SetRootDir(const std::wstring& dir) { rootDir_ = WithSeparator(dir); }

void TArcFileScan::SetSorted(TArcSortOptions kind) {
  if (kind == fileList_.SortKind) return;
  fileList_.SortKind = kind;
  fileList_.Sort();
  if (fileList_.Count() > 0 && OnFinished) OnFinished(filesCount_, filesSize_);
}

void TArcFileScan::SetAttribute(TArcFileAttribute attr, bool on) {
  if (static_cast<int>(attr) > 15) return;
  if (on)
    Attributes = static_cast<TArcFileAttributes>(Attributes | (1u << attr));
  else
    Attributes = static_cast<TArcFileAttributes>(Attributes & ~(1u << attr));
}

bool TArcFileScan::AddFile(const std::wstring& folder, TFilesList* target, const TFsEntry& entry) {
  if (!target) return false;
  auto item = std::make_unique<TFileObject>();
  // A folder's own item keeps an empty Name; AcceptEntry passes its full path as `folder`.
  if (!(entry.attributes & kAttrDirectory)) item->Name = entry.name;
  item->Path = folder;
  item->SizeLow = static_cast<uint32_t>(static_cast<uint64_t>(entry.size) & 0xFFFFFFFFu);
  item->SizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(entry.size) >> 32);
  item->Attr = entry.attributes;
  item->DosDateTime = fs_.DosStampOf(entry.mtime);
  target->Add(std::move(item));
  return true;
}

void TArcFileScan::Scan() {
  fileList_.Clear();
  filesCount_ = 0;
  filesSize_ = 0;
  // Only the object's own job is started anew; another one is used in the state it is in.
  if (job_ == &ownJob_) ownJob_.Start();
  ScanSpec();
  // Also after a cancel: the caller learns what was collected until then.
  if (OnFinished) OnFinished(filesCount_, filesSize_);
}

void TArcFileScan::ScanSpec() {
  if (!RecurseDirs) {
    WalkFlat();
    return;
  }
  if (FileMask.empty()) {
    fileSpec_.erase(std::remove_if(fileSpec_.begin(), fileSpec_.end(), IsBlank), fileSpec_.end());
    // Each round gathers all lines that share the first one's folder, so the folder is walked once
    // for them and a file matching several of their masks is listed once. Lines are erased as they
    // are used, so another recursive scan by lines needs SetFileSpec first.
    while (!fileSpec_.empty() && !Cancelled()) {
      const std::wstring first = TrimTrailing(fileSpec_.front());
      const std::wstring path = fs_.FolderOf(first);
      std::wstring folder = !path.empty() ? path : !rootDir_.empty() ? rootDir_ : std::wstring();
      std::vector<std::wstring> masks{first.substr(path.size())};
      fileSpec_.erase(fileSpec_.begin());
      for (size_t i = 0; i < fileSpec_.size();) {
        const std::wstring line = TrimTrailing(fileSpec_[i]);
        const std::wstring linePath = fs_.FolderOf(line);
        if (!AsciiSameText(linePath, path)) {
          ++i;
          continue;
        }
        const std::wstring mask = line.substr(linePath.size());
        bool covered = false;
        for (auto& m : masks) {
          // The masks are matched against each other as if they were names. After "*.txt", a "*.*"
          // counts as "*", matches "*.txt" and replaces it; a later "*.doc" is then dropped as
          // covered.
          if (MaskMatches(mask, m.empty() || m == L"*.*" ? std::wstring(L"*") : m)) {
            covered = true;
            break;
          }
          if (MaskMatches(m, mask.empty() || mask == L"*.*" ? std::wstring(L"*") : mask)) {
            m = mask;  // the wider mask takes the narrower one's place
            covered = true;
            break;
          }
        }
        if (!covered) masks.push_back(mask);
        fileSpec_.erase(fileSpec_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      TMaskSet set = MaskSetFromList(masks);
      rootDir_ = folder;
      if (OnRootDirChange) OnRootDirChange(folder);
      ScanRoot(folder, set);
    }
    return;
  }
  if (ScanOptions == soScanDrvs) {
    // ScanRoot goes through the drives here and ignores the folder, so the checks on rootDir_
    // below do not apply.
    ScanRoot(rootDir_, MaskSetFromText(FileMask));
    return;
  }
  if (rootDir_.empty()) return;
  TFsInfo info = fs_.Info(rootDir_);
  if (!info.exists || !(info.attributes & kAttrDirectory)) return;
  ScanRoot(rootDir_, MaskSetFromText(FileMask));
}

void TArcFileScan::ScanRoot(const std::wstring& folder, const TMaskSet& masks) {
  if (ScanOptions != soScanDrvs) {
    WalkFolder(WithSeparator(folder), masks);
    return;
  }
  for (const auto& drive : fs_.DriveRoots()) {
    if (Cancelled()) return;
    std::wstring root = WithSeparator(drive);
    if (OnRootDirChange) OnRootDirChange(root);
    WalkFolder(root, masks);
  }
}

void TArcFileScan::WalkFolder(const std::wstring& root, const TMaskSet& masks) {
  // Depth first with a folder's entries right after its own entry, kept on
  // an explicit stack: a tree nested thousands of levels deep must not use
  // up the thread's stack. The current folder is one buffer that each level
  // knows its length of.
  struct Level {
    size_t length;
    std::vector<TFsEntry> list;
    size_t next = 0;
  };
  std::vector<Level> stack;
  std::wstring folder = root;
  auto enter = [&] {
    if (OnRecurseDir) OnRecurseDir(folder);
    Level level{folder.size(), {}, 0};
    // A folder that cannot be listed is not pushed, so the walk goes on with its siblings.
    if (!fs_.List(folder.empty() ? std::wstring(L".") : folder, level.list)) return;
    std::sort(level.list.begin(), level.list.end(),
              [](const TFsEntry& a, const TFsEntry& b) { return a.name < b.name; });
    stack.push_back(std::move(level));
  };
  if (Cancelled()) return;
  enter();
  while (!stack.empty()) {
    if (Cancelled()) return;
    // Not to be used after enter(), whose push_back may move the levels.
    Level& top = stack.back();
    if (top.next == top.list.size()) {
      stack.pop_back();
      continue;
    }
    const TFsEntry e = top.list[top.next++];
    // Cuts off what a deeper level added, such as from "C:/a/b/" (7 characters) back to "C:/a/"
    // (5).
    folder.resize(top.length);
    AcceptEntry(folder, e, &masks);
    Step();
    // A folder is entered even when the attribute filter turned it down, as files below may still
    // pass. Links are not followed, since one pointing at a folder above could make the walk
    // endless.
    const bool dir = (e.attributes & kAttrDirectory) != 0;
    if (dir && !(e.attributes & kAttrReparsePoint) && (!(e.attributes & kAttrHidden) || IncludeHiddenDirs) &&
        !Cancelled()) {
      folder = WithSeparator(fs_.Join(folder, e.name));
      enter();
    }
  }
}

// Leaves the lines in place, unlike the recursive scan. The masks are matched here, hence the null
// handed to AcceptEntry; a file that two lines name is taken twice.
void TArcFileScan::WalkFlat() {
  for (const auto& raw : fileSpec_) {
    const std::wstring line = TrimTrailing(raw);
    if (line.empty()) continue;
    if (Cancelled()) return;
    const std::wstring path = fs_.FolderOf(line);
    std::wstring mask = line.substr(path.size());
    if (mask.empty()) continue;
    if (mask == L"*.*") mask = L"*";
    if (mask.find_first_of(L"*?") == std::wstring::npos) {
      // One named entry: no need to list a folder that may hold thousands.
      TFsInfo info = fs_.Info(line);
      if (!info.exists) continue;
      if (OnRootDirChange) OnRootDirChange(path);
      AcceptEntry(path, TFsEntry{mask, info.attributes, info.size, info.mtime}, nullptr);
      Step();
      continue;
    }
    std::vector<TFsEntry> list;
    if (!fs_.List(path.empty() ? std::wstring(L".") : path, list)) continue;
    std::sort(list.begin(), list.end(), [](const TFsEntry& a, const TFsEntry& b) { return a.name < b.name; });
    const TInternalMask m(mask);
    bool any = false;
    for (const auto& e : list) {
      if (!m.Matches(e.name)) continue;
      // The folder is announced once per line, and only when something in it matches.
      if (!any) {
        any = true;
        if (OnRootDirChange) OnRootDirChange(path);
      }
      if (Cancelled()) return;
      AcceptEntry(path, e, nullptr);
      Step();
    }
  }
}

void TArcFileScan::AcceptEntry(const std::wstring& folder, const TFsEntry& e, const TMaskSet* masks) {
  // Links are reported ahead of the attribute filter, so one that the filter refuses still reaches
  // OnLink. A folder link needs no mask match.
  if ((e.attributes & kAttrReparsePoint) && OnLink &&
      ((e.attributes & kAttrDirectory) || !masks || MaskSetMatches(*masks, e.name)))
    OnLink(folder, e);
  if (!AttributesAccepted(e.attributes, Attributes, AttributesEx)) return;
  const bool handler = UpdateList && AddFileHandler;
  if (e.attributes & kAttrDirectory) {
    // Folders skip the masks and do not count in the totals.
    if (handler) AddFileHandler(WithSeparator(fs_.Join(folder, e.name)), AddFileTarget, e);
    return;
  }
  if (masks && !MaskSetMatches(*masks, e.name)) return;
  // With UpdateList off, files are counted without being handed on; a handler that answers false
  // keeps its file out of the totals.
  if (handler && !AddFileHandler(folder, AddFileTarget, e)) return;
  ++filesCount_;
  filesSize_ += e.size;
  if (handler && OnScanFile) OnScanFile(e.name, filesCount_, filesSize_);
}

}  // namespace arc
