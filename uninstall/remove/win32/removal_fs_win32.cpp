#include "uninstall/remove/win32/removal_fs_win32.h"

#include <windows.h>
#include <cstring>
#include <vector>

#include "base/path_text.h"
#include "base/stream.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/ui_job.h"
#include "guard/long_form.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/long_form_win32.h"
#include "guard/win32/verified_copy_win32.h"
#include "shell/digest/crc32.h"
#include "shell/digest/file_digest.h"
#include "shell/helpers/path_canon.h"
#include "shell/win32/file_helpers.h"
using namespace base;
using namespace shell;

namespace uninstall {

namespace {

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A folder tree copied entry by entry, each file verified; links are not
// followed (a link inside would copy what it points to), so a tree holding
// one is not copied at all.
bool CopyTreeVerified(TRemovalFsWin32& fs, const std::wstring& from, const std::wstring& to) {
  if (!::CreateDirectoryW(fw::LongPath(to).c_str(), nullptr)) return false;
  fw::DirIterator it(from);
  while (it.Next()) {
    const fw::DirEntry& e = it.Entry();
    if (e.IsReparsePoint()) return false;
    const std::wstring src = from + L"\\" + e.name, dst = to + L"\\" + e.name;
    if (e.IsDirectory() ? !CopyTreeVerified(fs, src, dst) : !fs.CopyVerified(src, dst)) return false;
  }
  return it.Error() == 0;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return bytes.empty() || (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                           written == bytes.size());
}

// Opened by the door with read and delete access, others allowed only to
// read, and deleted by the handle the door judged.
class THeldFileWin32 : public TRemovalHeldFile {
 public:
  THeldFileWin32(guard::TDoorHeldFile file, std::vector<uint8_t>& buffer) : file_(std::move(file)), buffer_(buffer) {}
  bool Digest(uint64_t& size, uint32_t& crc) override {
    if (buffer_.empty()) buffer_.resize(kFileDigestBuffer);
    size = 0;
    crc = 0;
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file_.Get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) return false;
      if (got == 0) return true;
      crc = UpdateCRC32(crc, buffer_.data(), got);
      size += got;
    }
  }
  bool DeleteOnClose() override { return file_.DeleteOnClose(); }
  void Close() override { file_.Close(); }

 private:
  guard::TDoorHeldFile file_;
  std::vector<uint8_t>& buffer_;
};

}  // namespace

uint32_t TRemovalFsWin32::Attributes(const std::wstring& path) {
  const DWORD a = fw::GetAttributes(path);
  return a == INVALID_FILE_ATTRIBUTES ? kNoFileAttributes : a;
}

guard::TFileDoor& TRemovalFsWin32::Door() {
  // The system's folders, as the removal's and the restore's tree deletes
  // have them; their own judging of each item by its final path stays.
  if (!door_) door_.emplace(guard::TDoorRules{.DenyList = &guard::SystemFoldersDenyList()});
  return *door_;
}

bool TRemovalFsWin32::Move(const std::wstring& from, const std::wstring& to) {
  const guard::TDoorResult moved = Door().Move(from, to);
  if (moved.Done()) return true;
  if (moved.Outcome != guard::TDoorOutcome::Failed || moved.Error != ERROR_NOT_SAME_DEVICE) return false;
  return CopyAcrossVolumes(from, to);
}

namespace {

// The restore's rules at one place: the system's folders refused, nothing
// outside the destination `root` (a final path), and no link or drive
// alias on the way to what is acted on. The restore names its items one
// by one (its root holds them, it is no scope taken whole), so the root is
// the caller's own rule, not the door's allowed root.
guard::TDoorRules PlaceRules(const std::wstring& root) {
  return guard::TDoorRules{.DenyList = &guard::SystemFoldersDenyList(),
                           .RefuseLinkOnTheWay = true,
                           .Stricter = [root](const std::wstring& final, bool) {
                             return PathHasPrefix(final, root) ? std::wstring()
                                                               : L"it lies at " + final + L", outside " + root;
                           }};
}

// The folder lies at or below `root` and is where its text says.
bool FolderWithin(const std::wstring& folder, const std::wstring& root) {
  const std::wstring final = guard::FinalFolderPath(folder);
  return !final.empty() && SameScanText(final, CanonicalPath(fw::LongPath(folder))) && PathHasPrefix(final, root);
}

}  // namespace

// The place's acts take its long form: the door refuses a name whose final
// path is not its text, and a short (8.3) name is its own name.
bool TRemovalFsWin32::MoveWithin(const std::wstring& from, const std::wstring& given, const std::wstring& root) {
  const std::wstring to = LongForm(given);
  if (root.empty() || to.empty()) return false;
  const guard::TDoorResult moved = Door().Move(from, to, PlaceRules(root));
  if (moved.Done()) return true;
  if (moved.Outcome != guard::TDoorOutcome::Failed || moved.Error != ERROR_NOT_SAME_DEVICE) return false;
  // Across volumes the copy is written by name: its folder is judged first.
  return FolderWithin(ParentFolder(to), root) && CopyAcrossVolumes(from, to);
}

bool TRemovalFsWin32::RemoveWithin(const std::wstring& given, const std::wstring& root) {
  const std::wstring path = LongForm(given);
  if (root.empty() || path.empty()) return false;
  guard::TFileDoor door(PlaceRules(root));
  const DWORD a = fw::GetAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (!IsLink(a) && (a & FILE_ATTRIBUTE_DIRECTORY)) {
    fw::ThreadJob job;
    door.DeleteTree(path, job);
    return !fw::PathExists(path);
  }
  return door.Delete(path, true).Gone();
}

bool TRemovalFsWin32::EnsureFolderWithin(const std::wstring& path, const std::wstring& root) {
  const std::wstring folder = LongForm(path);
  return !folder.empty() && guard::MakeFoldersWithin(folder, root);
}

std::wstring TRemovalFsWin32::LongForm(const std::wstring& path) {
  guard::TNameListerWin32 lister;
  std::wstring why;
  return guard::EstablishLongForm(lister, path, why);
}

bool TRemovalFsWin32::CopyAcrossVolumes(const std::wstring& from, const std::wstring& to) {
  const DWORD a = fw::GetAttributes(from);
  if (a == INVALID_FILE_ATTRIBUTES || fw::PathExists(to)) return false;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    if (IsLink(a) || !CopyVerified(from, to)) return false;
    if (Remove(from)) return true;
    Remove(to);  // the original stays, so the copy would only shadow it
    return false;
  }
  if (IsLink(a) || !CopyTreeVerified(*this, from, to)) {
    guard::DeleteFolderTree(to);
    return false;
  }
  // The copy is whole; what of the original cannot be deleted stays, and
  // the caller sees it still there.
  guard::DeleteFolderTree(from);
  return true;
}

bool TRemovalFsWin32::CopyVerified(const std::wstring& from, const std::wstring& to) {
  return guard::CopyFileVerified(from, to);
}

bool TRemovalFsWin32::EnsureFolder(const std::wstring& path) { return fw::ForceDirectories(path); }

bool TRemovalFsWin32::RemoveAtNextStart(const std::wstring& path) { return Door().DeleteAtNextStart(path).Done(); }

bool TRemovalFsWin32::RemoveEmptyFolder(const std::wstring& path) {
  if (Door().Delete(path).Gone()) return true;
  return !fw::PathExists(path);
}

bool TRemovalFsWin32::Remove(const std::wstring& path) {
  lastRemoveWhy_.clear();
  auto answer = [&](const guard::TDoorResult& r) {
    if (!r.Gone()) lastRemoveWhy_ = r.Why;
    return r.Gone();
  };
  const DWORD a = fw::GetAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (IsLink(a)) return answer(Door().Delete(path));
  if (a & FILE_ATTRIBUTE_DIRECTORY) {
    fw::ThreadJob job;
    answer(guard::DoorDeleteTree(path, job));
    return !fw::PathExists(path);
  }
  // A leftover marked read-only is still the program's to remove: the
  // door clears the mark through its own handle of the file, never by its
  // name, and not for a file with other names, whose mark it is too.
  return answer(Door().Delete(path, true));
}

bool TRemovalFsWin32::ListFolder(const std::wstring& folder, std::vector<std::wstring>& names) {
  fw::DirIterator it(folder);
  while (it.Next()) names.push_back(it.Entry().name);
  return it.Error() == 0;
}

bool TRemovalFsWin32::IsFileInUse(const std::wstring& path) { return ::IsFileInUse(path); }

int64_t TRemovalFsWin32::FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(fw::LongPath(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool TRemovalFsWin32::ReadWhole(const std::wstring& path, std::string& bytes) {
  TMemoryStream stream;
  try {
    stream.LoadFromFile(path);
  } catch (const std::exception&) {
    return false;
  }
  bytes.assign(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Bytes().size());
  return true;
}

// A set's index is replaced through the door: its folder judged by its
// final path, the old index replaced as a name, never written through.
bool TRemovalFsWin32::WriteWhole(const std::wstring& path, const std::string& bytes) {
  return guard::DoorReplaceFile(path, bytes).Done();
}

bool TRemovalFsWin32::Append(const std::wstring& path, const std::string& head, const std::string& bytes) {
  fw::Handle file(::CreateFileW(fw::LongPath(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) return false;
  return (size.QuadPart > 0 || WriteAll(file.Get(), head)) && WriteAll(file.Get(), bytes) &&
         ::FlushFileBuffers(file.Get());
}

bool TRemovalFsWin32::CreateNew(const std::wstring& path, const std::string& bytes) {
  fw::Handle file(
      ::CreateFileW(fw::LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && WriteAll(file.Get(), bytes);
}

std::unique_ptr<TRemovalHeldFile> TRemovalFsWin32::HoldForDelete(const std::wstring& path) {
  const std::wstring p = fw::LongPath(path);
  guard::TDoorHeldFile file;
  if (!Door().OpenForDelete(path, FILE_FLAG_SEQUENTIAL_SCAN, file).Done()) return nullptr;
  // The door lets a link or a read-only file through; the removal deletes
  // neither this way.
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &info, sizeof info) ||
      (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) ||
      fw::ReachesAnotherFile(file.Get(), p))
    return nullptr;
  return std::make_unique<THeldFileWin32>(std::move(file), buffer_);
}

bool TRemovalFsWin32::IsGone(const std::wstring& path) { return guard::IsGone(path); }

bool TRemovalFsWin32::ReadDigest(const std::wstring& path, uint64_t& size, uint32_t& crc) {
  // LongPath keeps trailing dots and blanks of a name, as the listing did.
  const TFileCrc now = FileCRC32Of(fw::LongPath(path), buffer_);
  size = now.size;
  crc = now.crc;
  return now.ok();
}

}  // namespace uninstall
