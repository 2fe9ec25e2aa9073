/*
 * Does the disk work of forced deletion and shredding. Deletes, renames and overwrites go through
 * door_, which starts with the system's rules and is replaced by UseProtection, so a pass calls
 * that before its first act to have its own protection applied; ForceDelete lends the same door to
 * the force deleter. OpenForOverwrite returns a stream that owns the open handle together with the
 * door's record of the opening, which later gives back cleared attributes. The queries and
 * SetAttributes work on the path directly.
 */
#include "tools/remover/win32/remover_fs_win32.h"

#include <windows.h>
#include <memory>
#include <vector>

#include "base/exception.h"
#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "guard/protected_targets.h"
#include "guard/target_classifier.h"
#include "guard/win32/long_form_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/path_canon.h"
#include "shell/system/win32/hexfell_client.h"
#include "shell/win32/file_helpers.h"
#include "tools/remover/held_paths.h"
#include "tools/remover/win32/force_delete.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

// A file opened as itself for overwriting in place.
class TShredStreamWin32 final : public TShredStream {
 public:
  TShredStreamWin32(fw::Handle handle, std::wstring path, TOverwriteOpen opened)
      : handle_(std::move(handle)), path_(std::move(path)), opened_(std::move(opened)) {}

  // May return less than asked: one call reads 1 GiB at most, and 0 means the end of the file.
  int64_t Read(void* buffer, int64_t count) override {
    DWORD got = 0;
    if (!::ReadFile(handle_.Get(), buffer, Chunk(count), &got, nullptr)) Fail(L"read");
    return got;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    int64_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (!::WriteFile(handle_.Get(), static_cast<const char*>(buffer) + done, Chunk(count - done), &put, nullptr))
        Fail(L"write");
      // A write that succeeds but takes no bytes would keep the loop turning for ever; the caller
      // gets the short count instead.
      if (put == 0) break;
      done += put;
    }
    return done;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    LARGE_INTEGER to{}, now{};
    to.QuadPart = offset;
    const DWORD how = origin == SeekOrigin::Begin     ? FILE_BEGIN
                      : origin == SeekOrigin::Current ? FILE_CURRENT
                                                      : FILE_END;
    if (!::SetFilePointerEx(handle_.Get(), to, &now, how)) Fail(L"seek in");
    return now.QuadPart;
  }
  int64_t Size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.Get(), &size)) Fail(L"measure");
    return size.QuadPart;
  }
  void SetSize(int64_t size) override {
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved first; it stays at
    // the new end afterwards.
    Seek(size, SeekOrigin::Begin);
    if (!::SetEndOfFile(handle_.Get())) Fail(L"resize");
  }
  uint32_t LinkCount() override { return Info().nNumberOfLinks; }
  std::vector<std::wstring> OtherNames() override { return opened_.OtherNames; }
  void GiveBackAttributes() override {
    // The record is zeroed only once the attributes are back, so a failed attempt can be repeated.
    if (guard::GiveBackAttributes(handle_.Get(), opened_.ClearedFrom)) opened_.ClearedFrom = 0;
  }
  bool IsLink() override {
    return (Info().dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
           fw::ReachesAnotherFile(handle_.Get(), path_);
  }
  void FlushPass() override {
    if (!::FlushFileBuffers(handle_.Get())) Fail(L"flush");
  }

 private:
  // ReadFile and WriteFile take a 32-bit count. A write of 2.5 GiB goes out as pieces of 1, 1 and
  // 0.5 GiB from the loop in Write.
  static DWORD Chunk(int64_t count) { return static_cast<DWORD>(count > (1 << 30) ? (1 << 30) : count); }
  [[noreturn]] void Fail(const wchar_t* what) {
    throw EStreamError(L"Cannot " + std::wstring(what) + L" \"" + path_ + L"\". " + SystemErrorText(::GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION Info() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_.Get(), &info)) Fail(L"inspect");
    return info;
  }

  fw::Handle handle_;
  std::wstring path_;
  TOverwriteOpen opened_;
};

}  // namespace

std::wstring TRemoverFsWin32::FullLongPath(const std::wstring& typed) {
  std::wstring why;
  return FullLongPathOf(typed, why);
}

uint32_t TRemoverFsWin32::Attributes(const std::wstring& path) {
  const DWORD a = fw::GetAttributes(path);
  return a == INVALID_FILE_ATTRIBUTES ? kNoFileAttributes : a;
}

bool TRemoverFsWin32::SetAttributes(const std::wstring& path, uint32_t attributes) {
  return fw::SetAttributes(path, attributes);
}

// Gives 0 for an empty file and for one whose size cannot be read, so 0 does not prove that the
// file is empty.
uint64_t TRemoverFsWin32::FileSize(const std::wstring& path) {
  uint64_t size = 0;
  return fw::GetFileSize64(path, size) ? size : 0;
}

TDoorRules TRemoverFsWin32::SystemRules() {
  return TDoorRules{.DenyList = &SystemDenyList(), .UserPicked = true, .RefuseLinkOnTheWay = true};
}

void TRemoverFsWin32::UseProtection(const TRemoverProtection& protect, std::wstring_view verb) {
  // Held by the door itself: it outlives the pass that gives it.
  auto held = std::make_shared<const TRemoverProtection>(protect);
  // DenyList points into `held`, and the shared pointer captured by Stricter keeps that object
  // alive as long as the rules. `verb` is copied into a string because the view's text belongs to
  // the caller.
  door_ = TFileDoor(TDoorRules{
      .DenyList = &held->Targets(),
      .UserPicked = true,
      .RefuseLinkOnTheWay = true,
      // The pass's own rule again, on where the item really lies.
      .Stricter = [held, verb = std::wstring(verb)](const std::wstring& final,
                                                    bool isFolder) { return held->Refusal(final, !isFolder, verb); },
  });
}

TDoorResult TRemoverFsWin32::RemoveFile(const std::wstring& path) { return door_.Delete(path, true); }

TDoorResult TRemoverFsWin32::RemoveLink(const std::wstring& path) { return door_.Delete(path); }

void TRemoverFsWin32::ForceDelete(std::vector<TRemoverForceItem>& items, bool endPrograms, TJobContext& job) {
  TForceDeleteOptions options;
  options.EndPrograms = endPrograms;
  // The manager's "Force Kill Process" and this end a program alike.
  options.EndProcess = [](uint32_t pid) { return HexfellKill(pid) == THexfellResult::Done; };
  options.Door = &door_;
  ForceDeleteItems(items, options, job);
}

// Judges the folders above the item, not the item itself: the parent is opened with links followed
// and its final path compared with the path as given. A parent that cannot be opened or named
// counts as reached through a link, the cautious answer.
bool TRemoverFsWin32::ReachedThroughLink(const std::wstring& path) {
  const std::wstring parent = ScanFileDir(path);
  if (parent.empty() || parent == path) return false;
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The folder as the system finds it, links on the way followed; its own
  // path says where the deny list looked. Named exactly: made into a path
  // again, "C:\windows.\x" would be the Windows folder's "x", and the files
  // of a folder twin ending in a dot or a blank would read as reached
  // through a link.
  fw::Handle folder(::CreateFileW(ApiPathOf(parent).c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return true;
  const std::wstring final = fw::FinalPathOf(folder.Get());
  if (final.empty()) return true;
  if (SameScanText(HeldPathKey(final), HeldPathKey(parent))) return false;
  // Wine gives a folder's final path without its last name's trailing
  // blanks and dots: that text is this folder itself only where it names
  // another folder (its plain twin) or none; the same folder under the
  // plain name is a link.
  std::wstring plainName = parent;
  while (!plainName.empty() && (plainName.back() == L' ' || plainName.back() == L'.')) plainName.pop_back();
  // Only a dropped ending may explain the difference. With parent "C:\a\b." and final path
  // "C:\a\b" the question stays open and goes on to the identity test; a parent without trailing
  // dots or blanks, or another final path, is a link.
  if (plainName.size() == parent.size() || !SameScanText(HeldPathKey(final), HeldPathKey(plainName))) return true;
  fw::Handle plain(::CreateFileW(ApiPathOf(plainName).c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // Nothing opens under the plain name, so the final path can only mean the folder with the
  // ending.
  if (!plain) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!::GetFileInformationByHandle(folder.Get(), &a) || !::GetFileInformationByHandle(plain.Get(), &b)) return true;
  // The same index under both names means the dotted name leads to the plain folder; different
  // ones mean two separate folders, so no link. Both handles stay open while the indexes are
  // compared.
  return a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

TDoorResult TRemoverFsWin32::DeleteTree(const std::wstring& folder, TJobContext& job) {
  return door_.DeleteTree(folder, job);
}

// Appends to `files` level by level. Links to folders are neither entered nor listed, while links
// to files are listed like files. The job is asked only between folders, and a cancel leaves the
// list partial.
void TRemoverFsWin32::ListFiles(const std::wstring& folder, std::vector<std::wstring>& files, TJobContext& job) {
  std::vector<std::wstring> folders{folder};
  for (size_t next = 0; next < folders.size() && !job.Cancelled(); ++next) {
    fw::DirIterator it(folders[next]);
    while (it.Next()) {
      const fw::DirEntry& e = it.Entry();
      if (e.IsDirectory() && !e.IsReparsePoint())
        folders.push_back(it.EntryPath());
      else if (!e.IsDirectory())
        files.push_back(it.EntryPath());
    }
  }
}

bool TRemoverFsWin32::OpensOtherFile(const std::wstring& path) { return fw::OpensAnotherFile(path); }

bool TRemoverFsWin32::IsInUse(const std::wstring& path) { return IsFileInUse(path); }

std::unique_ptr<TShredStream> TRemoverFsWin32::OpenForOverwrite(const std::wstring& path, std::wstring& why,
                                                                bool& refused) {
  fw::Handle h;
  TOverwriteOpen opened;
  opened.ClearReadOnly = true;
  const TDoorResult r = door_.OpenForOverwrite(path, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN, h, &opened);
  // Told apart from other failures, so the caller can distinguish a rule's refusal from a file
  // that would not open.
  refused = r.Refused();
  if (!r.Done()) {
    why = r.Outcome == TDoorOutcome::NotFound ? L"no such file" : r.Why;
    return nullptr;
  }
  return std::make_unique<TShredStreamWin32>(std::move(h), path, std::move(opened));
}

bool TRemoverFsWin32::RenameNoReplace(const std::wstring& from, const std::wstring& to) {
  return door_.Move(from, to).Done();
}

// Asks for the special folders anew at each call, so a caller with many paths to judge keeps the
// result, as the mover's door does.
TRemoverProtection RemoverProtectionOfThisSystem(const std::wstring& ownFolder) {
  TScanFsWin32 fs;
  std::vector<std::wstring> windows, programFiles;
  for (int csidl : {kCsidlWindows, kCsidlSystem, kCsidlSystemX86}) windows.push_back(fs.Folder(csidl));
  for (int csidl : {kCsidlProgramFiles, kCsidlProgramFilesX86}) programFiles.push_back(fs.Folder(csidl));
  return TRemoverProtection(SystemDenyListWith(ownFolder), std::move(windows), std::move(programFiles));
}

}  // namespace tools
