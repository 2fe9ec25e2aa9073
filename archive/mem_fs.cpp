/*
 * Keeps files and folders in sorted containers keyed by full path, so everything below a folder
 * forms one run of neighbouring keys that listing and removal find by its prefix. File bytes sit
 * behind a shared pointer held by both the map entry and the open streams: writes show in the map
 * at once, and a stream outlives the renaming or deletion of its file. Writing streams ask the
 * file system before each write, which is where the faults and the byte budget take effect.
 */
#include "archive/mem_fs.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "archive/zip_format.h"
using namespace base;

namespace arc {

namespace {

// Two overloads give the key of a set element and of a map entry, so the same walking code serves
// folders_ and files_.
const std::wstring& KeyOf(const std::wstring& key) { return key; }
template <typename V>
const std::wstring& KeyOf(const std::pair<const std::wstring, V>& entry) {
  return entry.first;
}

// A position over shared bytes. The owner is null for a stream opened for reading; otherwise it
// must outlive the stream, which calls it on each write.
class TMemFileStream : public TStream {
 public:
  TMemFileStream(std::shared_ptr<std::vector<uint8_t>> data, TMemFS* owner) : data_(std::move(data)), owner_(owner) {}
  int64_t Read(void* buffer, int64_t count) override {
    if (count <= 0 || pos_ >= static_cast<int64_t>(data_->size())) return 0;
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data_->size()) - pos_);
    std::memcpy(buffer, data_->data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (!owner_) return 0;  // opened for reading
    if (count <= 0) return 0;
    // Asked before anything changes, so a refused write leaves both the bytes and the position as
    // they were.
    if (!owner_->AllowWrite(count)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const int64_t size = static_cast<int64_t>(data_->size());
    if (pos_ == size) {
      data_->insert(data_->end(), bytes, bytes + count);  // appended: no zeros written first
    } else {
      // A write after a seek past the end fills the gap with zeros: size 10, position 15 and 5
      // bytes give size 20, with bytes 10 to 14 zero.
      if (size < pos_ + count) data_->resize(static_cast<size_t>(pos_ + count));
      std::memcpy(data_->data() + pos_, bytes, static_cast<size_t>(count));
    }
    pos_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    int64_t base = origin == SeekOrigin::Begin     ? 0
                   : origin == SeekOrigin::Current ? pos_
                                                   : static_cast<int64_t>(data_->size());
    // Only a position before the start is refused; one past the end is allowed, and Read then
    // returns 0.
    if (base + offset < 0) throw EStreamError(L"Seek before the start");
    pos_ = base + offset;
    return pos_;
  }
  int64_t Size() override { return static_cast<int64_t>(data_->size()); }
  // Leaves the position alone and does not count against the write budget.
  void SetSize(int64_t size) override { data_->resize(static_cast<size_t>(size)); }

 private:
  std::shared_ptr<std::vector<uint8_t>> data_;
  TMemFS* owner_;
  int64_t pos_ = 0;
};

}  // namespace

// The root is the empty path and is present from the start, because CreateFolder accepts only a
// folder whose parent exists.
TMemFS::TMemFS() { folders_.insert(L""); }

// Brings a path to the form used as a key: "a/b//" becomes "a/b", while a lone "/" stays.
std::wstring TMemFS::Clean(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 1 && p.back() == L'/') p.pop_back();
  return p;
}

void TMemFS::AddFile(const std::wstring& path, const std::string& bytes, int64_t mtime, uint32_t attributes) {
  File f;
  const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
  f.data = std::make_shared<std::vector<uint8_t>>(begin, begin + bytes.size());
  f.mtime = mtime;
  f.attributes = attributes;
  std::wstring p = Clean(path);
  // An existing file gets a new byte vector, so streams already open on it keep the old bytes.
  files_[p] = f;
  ForceFolders(FolderOf(p));
}

void TMemFS::AddFolder(const std::wstring& path) { ForceFolders(path); }

void TMemFS::SetFolderAttributes(const std::wstring& path, uint32_t attributes) {
  AddFolder(path);
  // Kept apart from folders_; a folder without an entry here reports the plain folder bit.
  folderAttributes_[Clean(path)] = attributes | kAttrDirectory;
}

std::string TMemFS::FileBytes(const std::wstring& path) const {
  auto it = files_.find(Clean(path));
  if (it == files_.end()) return std::string();
  return std::string(reinterpret_cast<const char*>(it->second.data->data()), it->second.data->size());
}

std::vector<std::wstring> TMemFS::FilesIn(const std::wstring& folder) const {
  std::vector<std::wstring> out;
  std::wstring prefix = Clean(folder);
  // The closing slash keeps "ab/x" out of the files of "a". An empty folder leaves the prefix
  // empty and selects every file.
  if (!prefix.empty() && prefix.back() != L'/') prefix += L'/';
  for (const auto& [p, f] : files_)
    if (p.compare(0, prefix.size(), prefix) == 0) out.push_back(p);
  return out;
}

TDriveInfo TMemFS::DriveOf(const std::wstring& path) {
  // The first key in sorted order that starts the path wins: with "/a" and "/a/b" both present,
  // "/a/b/c" lies on "/a".
  for (const auto& [root, drive] : driveInfo) {
    if (path.compare(0, root.size(), root) != 0) continue;
    TDriveInfo info = drive;
    info.root = root;
    // A negative total leaves the free space as configured. Otherwise it is computed: a total of
    // 100 with files of 30 and 50 bytes leaves 20, and never less than 0.
    if (info.ready && info.totalBytes >= 0) {
      int64_t used = 0;
      for (const auto& [name, file] : files_)
        if (name.compare(0, root.size(), root) == 0) used += static_cast<int64_t>(file.data->size());
      info.freeBytes = std::max<int64_t>(info.totalBytes - used, 0);
    }
    return info;
  }
  return TDriveInfo();
}

bool TMemFS::SetVolumeLabel(const std::wstring& root, const std::wstring& label) {
  auto it = driveInfo.find(root);
  if (it == driveInfo.end() || !it->second.ready || it->second.readOnly) return false;
  it->second.label = label;
  return true;
}

// Decides a write as a whole. Refused calls still advance writeCalls but not bytesWritten: with a
// budget of 10 and 8 written, 3 bytes are refused and a later 2 still fit. The numbered fault is
// tested before the budget, and the out-of-space mark always describes the latest call.
bool TMemFS::AllowWrite(int64_t bytes) {
  ++writeCalls;
  lastWriteOutOfSpace_ = false;
  if (failWriteAt > 0 && writeCalls == failWriteAt) {
    lastWriteOutOfSpace_ = failedWriteIsDiskFull;
    return false;
  }
  if (diskBudget >= 0 && bytesWritten + bytes > diskBudget) {
    lastWriteOutOfSpace_ = true;
    return false;
  }
  bytesWritten += bytes;
  return true;
}

TFsInfo TMemFS::Info(const std::wstring& path) {
  TFsInfo info;
  std::wstring p = Clean(path);
  auto it = files_.find(p);
  if (it != files_.end()) {
    info.exists = true;
    info.attributes = it->second.attributes;
    info.size = static_cast<int64_t>(it->second.data->size());
    info.mtime = it->second.mtime;
  } else if (folders_.count(p)) {
    info.exists = true;
    auto a = folderAttributes_.find(p);
    info.attributes = a == folderAttributes_.end() ? uint32_t{kAttrDirectory} : a->second;
  }
  return info;
}

std::unique_ptr<TStream> TMemFS::OpenRead(const std::wstring& path) {
  std::wstring p = Clean(path);
  auto it = files_.find(p);
  // Paths in locked are compared in cleaned form, so they must be entered without a closing slash.
  if (it == files_.end() || locked.count(p)) return nullptr;
  return std::make_unique<TMemFileStream>(it->second.data, nullptr);
}

std::unique_ptr<TStream> TMemFS::CreateTemp(const std::wstring& folder, std::wstring& path) {
  std::wstring f = Clean(folder);
  if (!folders_.count(f)) return nullptr;
  ++tempFilesCreated;
  // The counter is never reset, so names are not reused after a temporary file is renamed away;
  // names already taken are stepped over.
  do {
    path = Join(f, L"arc" + std::to_wstring(++tempCounter_) + L".tmp");
  } while (files_.count(path));
  File file;
  file.data = std::make_shared<std::vector<uint8_t>>();
  file.mtime = Now();
  // The map gets a copy of the record, but both copies point to the same bytes, so what the stream
  // writes is what Info and OpenRead see.
  files_[path] = file;
  return std::make_unique<TMemFileStream>(file.data, this);
}

bool TMemFS::ReplaceFile(const std::wstring& from, const std::wstring& to) {
  auto it = files_.find(Clean(from));
  if (it == files_.end() || folders_.count(Clean(to)) || !folders_.count(Clean(FolderOf(Clean(to))))) return false;
  // Copied before the erase, which invalidates the iterator. Erasing first also lets a file be
  // renamed to its own path.
  File f = it->second;
  files_.erase(it);
  files_[Clean(to)] = f;
  return true;
}

bool TMemFS::DeleteFile(const std::wstring& path) { return files_.erase(Clean(path)) == 1; }

bool TMemFS::Recycle(const std::wstring& path) {
  // When the bin is switched off the test stops before the erase, and the file stays.
  if (!recycleWorks || files_.erase(Clean(path)) != 1) return false;
  recycled.push_back(Clean(path));
  return true;
}

bool TMemFS::CreateFolder(const std::wstring& path) {
  std::wstring p = Clean(path);
  if (files_.count(p) || !folders_.count(Clean(FolderOf(p)))) return false;
  // The insert reports false for a folder that is already there.
  return folders_.insert(p).second;
}

bool TMemFS::RemoveFolder(const std::wstring& path) {
  std::wstring p = Clean(path);
  if (p.empty() || !folders_.count(p)) return false;
  const std::wstring prefix = p + L"/";
  // The first key not less than the prefix is below the folder if anything is. For "a", searching
  // from "a/" passes over "a.txt", which sorts earlier, and lands on "a/b".
  auto below = [&](const auto& container) {
    auto it = container.lower_bound(prefix);
    return it != container.end() && KeyOf(*it).compare(0, prefix.size(), prefix) == 0;
  };
  if (below(folders_) || below(files_)) return false;
  folders_.erase(p);
  // Without this, a folder made again under the same path would inherit the old attributes.
  folderAttributes_.erase(p);
  return true;
}

bool TMemFS::SetAttributes(const std::wstring& path, uint32_t attributes) {
  auto it = files_.find(Clean(path));
  if (it == files_.end()) return false;
  it->second.attributes = attributes;
  return true;
}

bool TMemFS::SetModified(const std::wstring& path, int64_t mtime) {
  auto it = files_.find(Clean(path));
  if (it == files_.end()) return false;
  it->second.mtime = mtime;
  return true;
}

bool TMemFS::List(const std::wstring& folder, std::vector<TFsEntry>& entries) {
  entries.clear();
  std::wstring f = Clean(folder);
  if (!folders_.count(f)) return false;
  std::wstring prefix = f.empty() ? f : f + L"/";
  // Direct children only: the whole subtree of a deeper entry is skipped in
  // one step, so deep trees list in time proportional to their children.
  auto walk = [&](const auto& container, auto emit) {
    for (auto it = container.lower_bound(prefix); it != container.end();) {
      const std::wstring& p = KeyOf(*it);
      if (p.compare(0, prefix.size(), prefix) != 0) break;
      // The root's own empty key equals the empty prefix and is not a child of itself.
      if (p.size() == prefix.size()) {
        ++it;
        continue;
      }
      const size_t slash = p.find(L'/', prefix.size());
      if (slash == std::wstring::npos) {
        emit(*it);
        ++it;
      } else {
        // The largest character after the slash sorts behind the names in that subtree: listing
        // "a" at key "a/b/c" searches from "a/b/" plus that character and resumes at the next
        // sibling.
        std::wstring past = p.substr(0, slash + 1);
        past.push_back(WCHAR_MAX);
        it = container.lower_bound(past);
      }
    }
  };
  walk(folders_, [&](const std::wstring& d) {
    auto a = folderAttributes_.find(d);
    entries.push_back(
        {d.substr(prefix.size()), a == folderAttributes_.end() ? uint32_t{kAttrDirectory} : a->second, 0, 0});
  });
  walk(files_, [&](const std::pair<const std::wstring, File>& entry) {
    const File& file = entry.second;
    entries.push_back(
        {entry.first.substr(prefix.size()), file.attributes, static_cast<int64_t>(file.data->size()), file.mtime});
  });
  return true;
}

uint32_t TMemFS::DosStampOf(int64_t mtime) {
  int64_t days = mtime / 86400, secs = mtime % 86400;
  // Civil date from days since 1970-01-01.
  int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  // Years run from March here, which puts the leap day last. For 1700000000, day 19675 gives day
  // 8658 of its 400 years, year 23, day 258 and month index 8: 14 November 2023, with 80000
  // seconds left for 22:13:20.
  int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1), m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year and belong to the next calendar year.
  if (m <= 2) ++y;
  return DosStampFromParts(static_cast<int>(y), m, d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                           static_cast<int>(secs % 60));
}

int64_t TMemFS::TimeOfDosStamp(uint32_t stamp) {
  int y, mo, d, h, mi, s;
  // A stamp that does not split into a valid date is read as the default stamp.
  if (!DosStampParts(stamp, y, mo, d, h, mi, s)) DosStampParts(kDosStampDefault, y, mo, d, h, mi, s);
  // The reverse of DosStampOf, again with years from March: 14 November is month index 8, so its
  // day of the year is 245 + 14 - 1 = 258.
  y -= mo <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1, doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

}  // namespace arc
