/*
 * Does the disk work of moving a program's folder: searches, a verified tree copy, deletes,
 * renames, junctions, and the saving of the moved list and of the note kept during a move. Deletes
 * and renames of the moved folders go through one door, which Door() builds at first use. A
 * cancelled job voids the answers of the searches, the copy and the size measure. SaveMoveNote
 * keeps the note open until RemoveMoveNote or the object's end; ReadMoveNote tells a move still
 * running from one left behind by asking for delete access.
 */
#include "tools/remover/win32/mover_fs_win32.h"

#include <windows.h>
#include <memory>
#include <vector>

#include "base/exception.h"
#include "base/path_text.h"
#include "base/stream.h"
#include "framework/files.h"
#include "guard/win32/scan_fs_win32.h"
#include "guard/win32/scope_win32.h"
#include "guard/win32/verified_copy_win32.h"
#include "shell/helpers/path_canon.h"
#include "shell/win32/file_helpers.h"
#include "tools/remover/move_note.h"
#include "tools/remover/win32/junction.h"
#include "tools/remover/win32/remover_fs_win32.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

// Visits every entry below `folder`, never descending a link; stops when
// `visit` returns false or the job is cancelled. Each entry is a step.
template <typename Visit>
void Walk(const std::wstring& folder, TJobContext& job, Visit visit) {
  // The list grows while it is walked, so it is read by index: push_back may move the strings and
  // would leave an iterator dangling.
  std::vector<std::wstring> folders{folder};
  int64_t seen = 0;
  for (size_t next = 0; next < folders.size(); ++next) {
    fw::DirIterator it(folders[next]);
    while (it.Next()) {
      const fw::DirEntry& e = it.Entry();
      const std::wstring path = it.EntryPath();
      // The entry that ends the visit is not counted as a step, and the return leaves the whole
      // walk, not just this folder.
      if (!visit(e, path) || !job.Step(++seen)) return;
      if (e.IsDirectory() && !e.IsReparsePoint()) folders.push_back(path);
    }
  }
}

// A failed write's cause, read at once after the call that failed.
TTreeCopy WriteFailure() {
  const DWORD error = ::GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? TTreeCopy::DiskFull : TTreeCopy::Failed;
}

// Copies one level and calls itself for subfolders. The first failure goes up unchanged, and what
// was copied so far stays in `to`. All levels share `seen`, so the job's count keeps rising across
// the tree.
TTreeCopy CopyFolder(const std::wstring& from, const std::wstring& to, TJobContext& job,
                     const std::function<void(const std::wstring&)>& onEntry, int64_t& seen) {
  // This fails when `to` already exists, so the copy is not mixed with older contents.
  if (!::CreateDirectoryW(fw::LongPath(to).c_str(), nullptr)) return WriteFailure();
  fw::DirIterator it(from);
  while (it.Next()) {
    const fw::DirEntry& e = it.Entry();
    const std::wstring src = it.EntryPath(), dst = base::JoinPath(to, e.name);
    if (onEntry) onEntry(src);
    // A link would copy what it points to, or nothing: the tree is refused.
    if (e.IsReparsePoint()) return TTreeCopy::Failed;
    if (e.IsDirectory()) {
      if (const TTreeCopy sub = CopyFolder(src, dst, job, onEntry, seen); sub != TTreeCopy::Copied) return sub;
    } else if (!CopyFileVerified(src, dst)) {
      return WriteFailure();
    }
    if (!job.Step(++seen)) return TTreeCopy::Failed;
  }
  // The loop also ends when the listing fails; one cut short must not pass for a whole copy.
  if (it.Error() != 0) return TTreeCopy::Failed;
  // The folder keeps its attributes and times, as its files do.
  const DWORD a = fw::GetAttributes(from);
  if (a != INVALID_FILE_ATTRIBUTES) fw::SetAttributes(to, a & ~FILE_ATTRIBUTE_DIRECTORY);
  fw::FileTimes times;
  // Set after the contents, because making entries in a folder changes its write time. A failure
  // here does not fail the copy.
  if (fw::GetFileTimes(from, times)) fw::SetFileTimes(to, times);
  return TTreeCopy::Copied;
}

}  // namespace

uint32_t TMoverFsWin32::Attributes(const std::wstring& path) {
  const DWORD a = fw::GetAttributes(path);
  return a == INVALID_FILE_ATTRIBUTES ? kNoFileAttributes : a;
}

std::vector<std::wstring> TMoverFsWin32::DataDrives() { return GetNtfsDataDrives(); }

int64_t TMoverFsWin32::FreeSpace(const std::wstring& root) { return GetDiskSpace(root, true); }

int64_t TMoverFsWin32::FolderSize(const std::wstring& folder, TJobContext& job) {
  return MeasureProgramFolder(folder, job);
}

bool TMoverFsWin32::EnsureFolder(const std::wstring& path) { return fw::ForceDirectories(path); }

TScopePlace TMoverFsWin32::ScopePlace(const std::wstring& folder) { return ScopePlaceOf(folder); }

TFileDoor& TMoverFsWin32::Door() {
  if (!door_) {
    auto protect = std::make_shared<const TRemoverProtection>(RemoverProtectionOfThisSystem(RunningProgramFolder()));
    TDoorRules rules;
    // The deny list is a pointer into `protect`; the shared pointer captured by Stricter below
    // keeps it alive as long as the rules.
    rules.DenyList = &protect->Targets();
    rules.RefuseLinkOnTheWay = true;
    rules.Stricter = [protect](const std::wstring& final, bool isFolder) {
      return protect->Refusal(final, !isFolder, L"move");
    };
    door_ = std::make_unique<TFileDoor>(std::move(rules));
  }
  return *door_;
}

// An empty answer means only that the door did not refuse the path, not that the path exists.
std::wstring TMoverFsWin32::Refusal(const std::wstring& path) {
  const TDoorResult r = Door().Judge(path);
  return r.Refused() ? r.Why : std::wstring();
}

bool TMoverFsWin32::RemoveEmptyFolder(const std::wstring& path) {
  if (!fw::DirectoryExists(path)) return false;
  return Door().Delete(path).Gone();
}

bool TMoverFsWin32::Rename(const std::wstring& from, const std::wstring& to) { return Door().Move(from, to).Done(); }

// The visitor's result stops the walk at the first hit. Empty stands for both "none found" and
// "cancelled", so the caller must ask the job which it was.
std::wstring TMoverFsWin32::FindFileInUse(const std::wstring& folder, TJobContext& job) {
  std::wstring found;
  Walk(folder, job, [&](const fw::DirEntry& e, const std::wstring& path) {
    if (!e.IsDirectory() && !e.IsReparsePoint() && IsFileInUse(path)) found = path;
    return found.empty();
  });
  return job.Cancelled() ? std::wstring() : found;
}

std::wstring TMoverFsWin32::FindLink(const std::wstring& folder, TJobContext& job) {
  std::wstring found;
  Walk(folder, job, [&](const fw::DirEntry& e, const std::wstring& path) {
    if (e.IsReparsePoint()) found = path;
    return found.empty();
  });
  return job.Cancelled() ? std::wstring() : found;
}

TTreeCopy TMoverFsWin32::CopyTreeVerified(const std::wstring& from, const std::wstring& to, TJobContext& job,
                                          const std::function<void(const std::wstring&)>& onEntry) {
  int64_t seen = 0;
  const TTreeCopy result = CopyFolder(from, to, job, onEntry, seen);
  // A cancel that comes after the last entry still gives Failed, and it hides a DiskFull as well.
  return job.Cancelled() ? TTreeCopy::Failed : result;
}

bool TMoverFsWin32::DeleteTree(const std::wstring& folder, TJobContext& job) {
  // Judged before anything is changed in it, attributes included.
  const TDoorResult judged = Door().Judge(folder);
  if (judged.Outcome == TDoorOutcome::NotFound) return true;
  if (!judged.Done()) return false;
  // A program's read-only files are its own to remove; the tree deleter
  // leaves them otherwise.
  Walk(folder, job, [&](const fw::DirEntry& e, const std::wstring& path) {
    if (!e.IsReparsePoint() && (e.attributes & FILE_ATTRIBUTE_READONLY))
      fw::SetAttributes(path, e.attributes & ~FILE_ATTRIBUTE_READONLY);
    return true;
  });
  // Walk visits only what lies below the folder, so the folder's own read-only mark is cleared
  // here.
  const DWORD a = fw::GetAttributes(folder);
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_REPARSE_POINT) && (a & FILE_ATTRIBUTE_READONLY))
    fw::SetAttributes(folder, a & ~FILE_ATTRIBUTE_READONLY);
  // The path is looked up once more, so a delete that left something behind does not come back as
  // true.
  return Door().DeleteTree(folder, job).Gone() && !fw::PathExists(folder);
}

TJunctionMade TMoverFsWin32::CreateJunction(const std::wstring& target, const std::wstring& link) {
  bool unsupported = false;
  // The qualified name picks the free function, which returns 0 on success; the plain name would
  // find this method.
  if (tools::CreateJunction(target, link, &unsupported) == 0) return TJunctionMade::Made;
  return unsupported ? TJunctionMade::Unsupported : TJunctionMade::Failed;
}

bool TMoverFsWin32::RemoveJunction(const std::wstring& link) {
  const DWORD a = fw::GetAttributes(link);
  // A real folder at this path, say a program moved back, is left alone.
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return Door().Delete(link).Gone();
}

// This program's own files, replaced through the door: their folder judged
// by its final path, what stood at the name replaced as a name.
bool TMoverFsWin32::SaveMovedAppList(const TMovedAppList& list) {
  return !listPath_.empty() && guard::DoorReplaceFile(listPath_, list.Bytes()).Done();
}

std::wstring TMoverFsWin32::NotePath() const {
  if (listPath_.empty()) return {};
  return base::JoinPath(ScanFileDir(CanonicalPath(listPath_)), kMoveNoteFile);
}

bool TMoverFsWin32::SaveMoveNote(const std::string& bytes) {
  const std::wstring path = NotePath();
  if (path.empty()) return false;
  // The object's own handle shares neither write nor delete and would block the replacement.
  heldNote_.Reset();
  if (!guard::DoorReplaceFile(path, bytes).Done()) return false;
  heldNote_.Reset(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return true;
}

// True means that a note exists, not that it was read: a non-empty `why` tells the caller not to
// use `bytes`.
bool TMoverFsWin32::ReadMoveNote(std::string& bytes, std::wstring& why) {
  const std::wstring path = NotePath();
  if (path.empty() || !fw::PathExists(path)) return false;
  {
    // Asking for delete access fails while a run holds the note.
    fw::Handle probe(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_READ | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // This open shares everything, so a sharing violation comes from the other handle's terms, as
    // with the one SaveMoveNote keeps, which shares reading only.
    if (!probe) {
      const DWORD error = ::GetLastError();
      why = error == ERROR_SHARING_VIOLATION ? std::wstring(L"another run of the mover is moving a program")
                                             : SystemErrorText(error);
      return true;
    }
  }
  try {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    bytes.assign(reinterpret_cast<const char*>(stream.Memory()), stream.Bytes().size());
  } catch (const Exception& e) {
    why = e.Message();
  }
  return true;
}

bool TMoverFsWin32::RemoveMoveNote() {
  // As in SaveMoveNote, the hold goes first, or it would block the delete.
  heldNote_.Reset();
  const std::wstring path = NotePath();
  if (path.empty()) return true;
  // This program's own record, in its own folder: no deny list (which
  // protects that folder), but nothing outside the folder the note lies
  // in and nothing reached through a link.
  TDoorRules rules;
  rules.RefuseLinkOnTheWay = true;
  rules.AllowedRoot = FinalFolderPath(ScanFileDir(CanonicalPath(fw::LongPath(path))));
  // Without a final folder path there is no root to confine the delete to, so none is tried, and a
  // note still present makes the result false.
  if (!rules.AllowedRoot.empty()) TFileDoor(std::move(rules)).Delete(fw::LongPath(path));
  return !fw::PathExists(path);
}

std::wstring MovedAppListPath(const std::wstring& folder) { return base::JoinPath(folder, kMovedAppListFile); }

bool LoadMovedAppList(const std::wstring& path, TMovedAppList& list, std::wstring& why) {
  const DWORD a = fw::GetAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    list = TMovedAppList();
    return true;
  }
  try {
    TMemoryStream bytes;
    bytes.LoadFromFile(path);
    list = TMovedAppList(std::string_view(reinterpret_cast<const char*>(bytes.Memory()), bytes.Bytes().size()));
    return true;
  } catch (const Exception& e) {
    why = e.Message();
    return false;
  }
}

int64_t MeasureProgramFolder(const std::wstring& folder, TJobContext& job) {
  const int64_t size = GetFolderSize(folder, job, true);
  // A cancelled walk leaves a partial sum; -1 keeps it apart from the 0 of an empty folder.
  return job.Cancelled() ? -1 : size;
}

}  // namespace tools
