#include "guard/win32/door_win32.h"

#include <algorithm>
#include <cstring>
#include <shellapi.h>

#include "base/exception.h"
#include "base/file_attributes.h"
#include "base/path_text.h"
#include "framework/files.h"
#include "framework/late_bound.h"
#include "framework/ui_job.h"
#include "guard/target_classifier.h"
#include "guard/win32/drive_alias_win32.h"
#include "guard/win32/file_names_win32.h"
#include "guard/win32/hard_link_names_win32.h"
#include "guard/win32/identity_walk_win32.h"
#include "guard/win32/long_form_win32.h"
#include "guard/win32/next_start_folder_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/path_canon.h"
#include "shell/win32/shell_helpers.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kAsItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

bool SameObject(HANDLE a, HANDLE b) {
  TFileIdentity ia, ib;
  return FileIdentityOf(a, ia) && FileIdentityOf(b, ib) && ia == ib;
}

fw::Handle OpenAsItself(const std::wstring& api, DWORD access) {
  return fw::Handle(::CreateFileW(api.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, kAsItself, nullptr));
}

bool EndsInDotOrBlank(std::wstring_view name) { return !name.empty() && (name.back() == L'.' || name.back() == L' '); }

// The canonical final path of the handle opened for `given`. Wine drops
// the trailing dots of every name on the way and the trailing blanks of the
// last from it ("C:\d\report.\t.txt" comes back as "C:\d\report\t.txt"):
// where the names so cut are all that differs, the given spelling of them
// is taken back when it opens this very object.
std::wstring FinalOf(HANDLE h, const std::wstring& given) {
  const std::wstring raw = fw::FinalPathOf(h);
  if (raw.empty()) return {};
  const std::wstring final = CanonicalPath(raw);
  if (final.empty() || SameScanText(final, given)) return final;
  const std::vector<std::wstring_view> have = SplitAtBackslashes(final), want = SplitAtBackslashes(given);
  if (have.size() != want.size()) return final;
  std::wstring candidate;
  for (size_t i = 0; i < have.size(); ++i) {
    std::wstring name(want[i]);
    if (!SameScanText(have[i], name)) {
      std::wstring trimmed = name;
      while (EndsInDotOrBlank(trimmed)) trimmed.pop_back();
      if (trimmed.empty() || trimmed.size() == name.size() || !SameScanText(have[i], trimmed)) return final;
    } else {
      name = have[i];
    }
    candidate += (i ? L"\\" : L"") + name;
  }
  if (CanonicalPath(AddLongPathPrefix(candidate)) != candidate) return final;
  fw::Handle other = OpenAsItself(AddLongPathPrefix(candidate), FILE_READ_ATTRIBUTES);
  return other && SameObject(other.Get(), h) ? candidate : final;
}

std::wstring ErrorText(DWORD error) { return SystemErrorText(error); }

// "\\?\C:\x" as the system's own name "\??\C:\x", which a rename by
// handle takes on every system.
std::wstring NtName(const std::wstring& api) { return L"\\??\\" + api.substr(4); }

bool Dispose(HANDLE h) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

// Deletes the name with a read-only mark left as it is (Windows 10 on);
// false where the system has no such delete.
bool DisposeIgnoringReadOnly(HANDLE h) {
  constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  constexpr ULONG kDelete = 0x1, kIgnoreReadOnly = 0x10;
  struct {
    ULONG Flags;
  } dispose{kDelete | kIgnoreReadOnly};
  return ::SetFileInformationByHandle(h, kFileDispositionInfoEx, &dispose, sizeof dispose) != 0;
}

DWORD AttributesOf(HANDLE h) {
  FILE_BASIC_INFO info{};
  return ::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) ? info.FileAttributes : 0;
}

DWORD LinkCountOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(h, &info) ? info.nNumberOfLinks : 0;
}

// The attributes set through the handle, or through one reopened on the
// same object for that where the handle may not write them; its times are
// left as they are.
bool SetAttributesOf(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info)) return true;
  const fw::Handle writable(::ReOpenFile(h, FILE_WRITE_ATTRIBUTES, kShareAll, kAsItself));
  return writable && ::SetFileInformationByHandle(writable.Get(), FileBasicInfo, &info, sizeof info);
}

// Renames the object open on `h` (with DELETE access) to `toApi`, never
// replacing what stands there; with `folder`, the folder handle judged,
// the new name goes into that very folder, whatever its path leads to by
// then. 0 once the object stands at its new name, else the error
// (ERROR_FILE_NOT_FOUND: it is not there afterwards).
DWORD RenameByHandle(HANDLE h, const std::wstring& toApi, HANDLE folder = nullptr, bool replace = false) {
  const std::wstring nt = folder ? ExtractFileName(toApi) : NtName(toApi);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nt.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, nt.data(), nt.size() * sizeof(wchar_t));
  if (folder) {
    // The system's own call, which takes the folder as given.
    const fw::LateBoundFunctions& nt = fw::LateBound();
    if (!nt.NtSetInformationFile || !nt.RtlNtStatusToDosError) return ERROR_CALL_NOT_IMPLEMENTED;
    constexpr int kFileRenameInformation = 10;
    alignas(8) unsigned char status[16];
    const LONG rc =
        nt.NtSetInformationFile(h, status, rename, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    if (rc != 0) return nt.RtlNtStatusToDosError(rc);
  } else if (!::SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    return ::GetLastError();
  }
  fw::Handle moved = OpenAsItself(toApi, FILE_READ_ATTRIBUTES);
  return moved && SameObject(moved.Get(), h) ? 0 : ERROR_FILE_NOT_FOUND;
}

}  // namespace

struct TFileDoor::TOpened {
  std::wstring Api;
  fw::Handle Handle;
  TDoorObject Object;
};

TFileDoor::TFileDoor(TDoorRules rules) : rules_(std::move(rules)) {}

std::wstring TFileDoor::ResolveAlias(const std::wstring& final) {
  if (!known_) {
    std::vector<std::wstring> folders;
    if (rules_.DenyList) folders = rules_.DenyList->Folders();
    if (!rules_.AllowedRoot.empty()) folders.push_back(rules_.AllowedRoot);
    known_.emplace(std::move(folders));
  }
  const std::wstring resolved = known_->Resolve(final);
  if (resolved != final) return resolved;
  // A drive mapped onto a folder below one of them.
  std::vector<std::wstring> roots;
  if (rules_.DenyList) roots = rules_.DenyList->Folders();
  if (!rules_.AllowedRoot.empty()) roots.push_back(rules_.AllowedRoot);
  const std::wstring folder = AliasedDriveFolder(final, roots);
  return folder.empty() ? final : JoinPath(folder, final.substr(3));
}

TDoorResult TFileDoor::Open(const std::wstring& name, DWORD access, DWORD share, DWORD flags, TDoorAct act,
                            TOpened& out) {
  TDoorResult r = OpenAndJudge(name, access, share, flags, act, out);
  r.Subject = out.Object.Given.empty() ? name : out.Object.Given;
  return r;
}

TDoorResult TFileDoor::OpenAndJudge(const std::wstring& name, DWORD access, DWORD share, DWORD flags, TDoorAct act,
                                    TOpened& out) {
  out.Api = ApiPathOf(name);
  if (out.Api.empty()) return DoorRefused(L"it is no full path");
  out.Object.Given = CanonicalPath(out.Api);
  if (out.Object.Given.empty() || IsCanonicalRoot(out.Object.Given)) return DoorRefused(L"it is a drive root");
  out.Handle.Reset(::CreateFileW(out.Api.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share, nullptr,
                                 OPEN_EXISTING, kAsItself | flags, nullptr));
  if (!out.Handle) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return DoorMissing();
    return DoorFailed(e, ErrorText(e));
  }
  return JudgeOpened(act, out);
}

TDoorResult TFileDoor::JudgeOpened(TDoorAct act, TOpened& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(out.Handle.Get(), &info)) {
    const DWORD e = ::GetLastError();
    return DoorFailed(e, ErrorText(e));
  }
  out.Object.IsFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.Object.IsLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (out.Object.Given.find(L'~') != std::wstring::npos) {
    // Only a name with a tilde can be an 8.3 alias of another.
    TNameListerWin32 lister;
    std::wstring why;
    out.Object.GivenLong = EstablishLongForm(lister, out.Object.Given, why);
  }
  const std::wstring final = FinalOf(out.Handle.Get(), out.Object.Given);
  out.Object.Final = final.empty() ? final : ResolveAlias(final);
  out.Object.ReachesOther = !out.Object.IsLink && fw::ReachesAnotherFile(out.Handle.Get(), out.Api);
  if (!out.Object.IsFolder && !out.Object.IsLink && info.nNumberOfLinks > 1)
    ListFileNames(out.Api, out.Object.OtherNames);
  const std::wstring why = DoorRefusal(rules_, out.Object, act);
  if (!why.empty()) return DoorRefused(why, out.Object.Final);
  return DoorDone(out.Object.Final);
}

TDoorResult TFileDoor::OpenForWriting(const std::wstring& name, DWORD flags, fw::Handle& handle) {
  TOpened o;
  o.Api = ApiPathOf(name);
  o.Object.Given = o.Api.empty() ? std::wstring() : CanonicalPath(o.Api);
  if (o.Object.Given.empty() || IsCanonicalRoot(o.Object.Given)) return DoorRefused(L"it is no full path");
  // The folder it goes into first, as a move's destination is: nothing is
  // made or opened there when that folder lies elsewhere than allowed.
  const std::wstring parent = ScanFileDir(o.Object.Given);
  std::wstring folderFinal = FinalFolderPath(parent);
  if (!folderFinal.empty()) folderFinal = ResolveAlias(folderFinal);
  if (folderFinal.empty()) return DoorFailed(ERROR_PATH_NOT_FOUND, L"its folder cannot be opened");
  if (rules_.RefuseLinkOnTheWay && !SameScanText(folderFinal, parent))
    return DoorRefused(L"it is reached through a link or a drive alias: its folder lies at " + folderFinal);
  if (const std::wstring why = DoorDestinationRefusal(rules_, folderFinal, ScanFileName(o.Object.Given), false);
      !why.empty())
    return DoorRefused(why);
  // Opened as itself, never truncated here: a file this opens elsewhere
  // than judged loses nothing, and one this made there is deleted again.
  o.Handle.Reset(::CreateFileW(o.Api.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, FILE_SHARE_READ,
                               nullptr, OPEN_ALWAYS, kAsItself | flags, nullptr));
  if (!o.Handle) {
    const DWORD e = ::GetLastError();
    return DoorFailed(e, ErrorText(e));
  }
  const bool made = ::GetLastError() != ERROR_ALREADY_EXISTS;
  TDoorResult r = JudgeOpened(TDoorAct::Overwrite, o);
  if (r.Done() && (o.Object.IsFolder || o.Object.IsLink)) r = DoorRefused(L"it is no file", r.FinalPath);
  if (r.Done()) {
    const std::vector<std::wstring> others = OtherNamesOf(o);
    if (const std::wstring why = DoorOtherNamesRefusal(rules_, others, NeverTouchedFolders()); !why.empty())
      r = DoorRefused(why, r.FinalPath);
  }
  if (!r.Done()) {
    if (made) Dispose(o.Handle.Get());
    r.Subject = o.Object.Given;
    return r;
  }
  handle = std::move(o.Handle);
  r.Subject = o.Object.Given;
  return r;
}

std::wstring PlaceWithinRefusal(const std::wstring& path, const std::wstring& root) {
  const std::wstring api = ApiPathOf(path);
  const std::wstring given = api.empty() ? std::wstring() : CanonicalPath(api);
  if (root.empty() || given.empty() || !PathHasPrefix(given, root) || SameScanText(given, root))
    return L"it lies at " + path + L", outside " + root;
  // Every folder between the root and it that is there, nearest last.
  std::wstring nearest = root;
  for (size_t at = given.find(L'\\', root.size() + 1); at != std::wstring::npos; at = given.find(L'\\', at + 1)) {
    const std::wstring level = given.substr(0, at);
    const DWORD a = ::GetFileAttributesW(AddLongPathPrefix(level).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) break;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return L"it is reached through a link: " + level + L" is one";
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return L"its folder " + level + L" is a file";
    nearest = level;
  }
  const std::wstring final = FinalFolderPath(nearest);
  if (final.empty()) return L"where its folder " + nearest + L" lies cannot be read";
  if (!SameScanText(final, nearest))
    return L"it is reached through a link or a drive alias: " + nearest + L" lies at " + final;
  return {};
}

TDoorResult TFileDoor::Replace(const std::wstring& name, const std::string& bytes) {
  const std::wstring api = ApiPathOf(name);
  const std::wstring given = api.empty() ? std::wstring() : CanonicalPath(api);
  if (given.empty() || IsCanonicalRoot(given)) return DoorRefused(L"it is no full path");
  TDoorResult r = ReplaceUnnamed(api, given, bytes);
  r.Subject = given;
  return r;
}

TDoorResult TFileDoor::ReplaceUnnamed(const std::wstring& api, const std::wstring& given, const std::string& bytes) {
  const std::wstring parent = ScanFileDir(given);
  fw::Handle folder(::CreateFileW(AddLongPathPrefix(parent).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) {
    const DWORD e = ::GetLastError();
    return DoorFailed(e, L"its folder: " + ErrorText(e));
  }
  std::wstring folderFinal = FinalOf(folder.Get(), parent);
  if (!folderFinal.empty()) folderFinal = ResolveAlias(folderFinal);
  if (folderFinal.empty()) return DoorRefused(L"the system does not say where its folder lies");
  if (rules_.RefuseLinkOnTheWay && !SameScanText(folderFinal, parent))
    return DoorRefused(L"it is reached through a link or a drive alias: its folder lies at " + folderFinal);
  if (const std::wstring why = DoorDestinationRefusal(rules_, folderFinal, ScanFileName(given), false); !why.empty())
    return DoorRefused(why);
  const DWORD a = ::GetFileAttributesW(api.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    const TDoorResult now = Judge(api, TDoorAct::Delete);
    if (!now.Done()) return now;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return DoorRefused(L"it is a folder");
  }
  static LONG counter = 0;
  const std::wstring temporary = given + L".~" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                                 std::to_wstring(::InterlockedIncrement(&counter)) + L".tmp";
  fw::Handle file;
  TDoorResult made = OpenForWriting(temporary, 0, file);
  if (!made.Done()) return made;
  DWORD put = 0;
  const bool written =
      (bytes.empty() || (::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                         put == bytes.size())) &&
      ::SetEndOfFile(file.Get()) && ::FlushFileBuffers(file.Get());
  if (!written) {
    const DWORD e = ::GetLastError();
    Dispose(file.Get());
    return DoorFailed(e, L"writing it: " + ErrorText(e));
  }
  if (const DWORD e = RenameByHandle(file.Get(), api, folder.Get(), true)) {
    Dispose(file.Get());
    return DoorFailed(e, ErrorText(e), folderFinal);
  }
  return DoorDone(JoinPath(folderFinal, ScanFileName(given)));
}

bool MakeFoldersWithin(const std::wstring& folder, const std::wstring& root) {
  const std::wstring api = ApiPathOf(folder);
  const std::wstring given = api.empty() ? std::wstring() : CanonicalPath(api);
  if (root.empty() || given.empty() || !PathHasPrefix(given, root)) return false;
  auto itself = [&](const std::wstring& level) {
    const std::wstring final = FinalFolderPath(level);
    return !final.empty() && SameScanText(final, level) && PathHasPrefix(final, root);
  };
  // Each level below the root: a folder of its own, made when missing,
  // never a link, and where its text says.
  for (size_t at = root.size(); at <= given.size();) {
    const size_t end = given.find(L'\\', at + 1);
    const std::wstring level = given.substr(0, end == std::wstring::npos ? given.size() : end);
    const DWORD a = ::GetFileAttributesW(AddLongPathPrefix(level).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
      if (!::CreateDirectoryW(AddLongPathPrefix(level).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    } else if ((a & FILE_ATTRIBUTE_REPARSE_POINT) || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
      return false;
    }
    if (!itself(level)) return false;
    if (end == std::wstring::npos) break;
    at = end;
  }
  return true;
}

TDoorResult TFileDoor::Judge(const std::wstring& name, TDoorAct act) {
  TOpened o;
  return Open(name, 0, kShareAll, 0, act, o);
}

// Wine 8 deletes by disposition and renames by handle as Windows does
// (files, empty folders, names ending in a blank or a dot), so no
// name-based fallback is needed; where Wine hands back another object than
// the name's own (a Unix link opened as its target), the judging refuses
// before any act.
TDoorResult TFileDoor::DeleteUnnamed(const std::wstring& name, bool clearReadOnly) {
  TOpened o;
  TDoorResult r = Open(name, DELETE, kShareAll, 0, TDoorAct::Delete, o);
  if (!r.Done()) return r;
  if (!Dispose(o.Handle.Get())) {
    const DWORD e = ::GetLastError();
    const DWORD attributes = AttributesOf(o.Handle.Get());
    if (!clearReadOnly || o.Object.IsFolder || o.Object.IsLink || !(attributes & FILE_ATTRIBUTE_READONLY))
      return DoorFailed(e, ErrorText(e), r.FinalPath);
    if (!DisposeIgnoringReadOnly(o.Handle.Get())) {
      // The mark belongs to the file, not to this name.
      if (LinkCountOf(o.Handle.Get()) != 1)
        return DoorFailed(
            e, L"it is read-only and has other names: the mark is not cleared, since that would change them too",
            r.FinalPath);
      if (!SetAttributesOf(o.Handle.Get(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        const DWORD why = ::GetLastError();
        return DoorFailed(why, L"it is read-only, and its mark cannot be cleared: " + ErrorText(why), r.FinalPath);
      }
      if (!Dispose(o.Handle.Get())) {
        const DWORD why = ::GetLastError();
        SetAttributesOf(o.Handle.Get(), attributes);
        return DoorFailed(why, ErrorText(why), r.FinalPath);
      }
    }
  }
  o.Handle.Reset();
  if (IsGone(o.Api)) return r;
  return DoorFailed(fw::kErrorStillExists, L"it is still there after the delete", r.FinalPath);
}

TDoorResult TFileDoor::DeleteTreeUnnamed(const std::wstring& folder, TJobContext& job) {
  TOpened o;
  TDoorResult top = Open(folder, 0, kShareAll, 0, TDoorAct::Delete, o);
  if (!top.Done()) return top;
  if (!o.Object.IsFolder) return DoorRefused(L"it is no folder", top.FinalPath);
  o.Handle.Reset();
  if (o.Object.IsLink) return Delete(o.Api);
  if (job.Cancelled()) return DoorFailed(ERROR_CANCELLED, L"cancelled", top.FinalPath);
  // Every entry must lie in the tree as the system found it: one reached
  // through a folder swapped for a link is outside and refused.
  TDoorRules inside = rules_;
  inside.AllowedRoot = top.FinalPath;
  TFileDoor door(std::move(inside));
  TDoorResult first = top;  // the first entry that stays, and why
  auto note = [&](const TDoorResult& r) {
    if (!r.Gone() && first.Done()) first = r;
  };
  std::vector<std::wstring> folders{o.Api};
  bool going = true;
  int64_t visited = 0;
  for (size_t next = 0; next < folders.size() && going; ++next) {
    fw::DirIterator it(folders[next]);
    while (it.Next()) {
      const fw::DirEntry& e = it.Entry();
      if (e.IsDirectory() && !e.IsReparsePoint())
        folders.push_back(it.EntryPath());
      else
        note(door.Delete(it.EntryPath()));
      going = job.Step(++visited);
      if (!going) break;
    }
  }
  for (size_t i = folders.size(); i-- > 1;) note(door.Delete(folders[i]));
  const TDoorResult root = door.Delete(o.Api);
  if (root.Gone()) return DoorDone(top.FinalPath);
  note(root);
  if (!going) return DoorFailed(ERROR_CANCELLED, L"cancelled", top.FinalPath);
  if (first.Done()) return root;
  // Refused names an act on the folder as given; what stays inside it is
  // a failure of the tree, with the first reason.
  return DoorFailed(
      first.Error ? first.Error : ERROR_DIR_NOT_EMPTY,
      L"some of it stays: " + (first.FinalPath.empty() ? std::wstring() : first.FinalPath + L": ") + first.Why,
      top.FinalPath);
}

TDoorResult TFileDoor::MoveUnnamed(const std::wstring& from, const std::wstring& to, const TDoorRules& destination) {
  TOpened o;
  TDoorResult r = Open(from, DELETE, kShareAll, 0, TDoorAct::Move, o);
  if (!r.Done()) return r;
  const std::wstring toApi = ApiPathOf(to);
  const std::wstring target = toApi.empty() ? std::wstring() : CanonicalPath(toApi);
  if (target.empty() || IsCanonicalRoot(target)) return DoorRefused(L"the destination is no full path", r.FinalPath);
  const std::wstring parent = ScanFileDir(target);
  fw::Handle folder(::CreateFileW(AddLongPathPrefix(parent).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) {
    const DWORD e = ::GetLastError();
    return DoorFailed(e, L"the destination's folder: " + ErrorText(e), r.FinalPath);
  }
  std::wstring folderFinal = FinalOf(folder.Get(), parent);
  if (!folderFinal.empty()) folderFinal = ResolveAlias(folderFinal);
  if (destination.RefuseLinkOnTheWay && !folderFinal.empty() && !SameScanText(folderFinal, parent))
    return DoorRefused(L"the destination is reached through a link or a drive alias: its folder lies at " + folderFinal,
                       r.FinalPath);
  const std::wstring why = DoorDestinationRefusal(destination, folderFinal, ScanFileName(target), o.Object.IsFolder);
  if (!why.empty()) return DoorRefused(L"the destination: " + why, r.FinalPath);
  if (const DWORD e = RenameByHandle(o.Handle.Get(), toApi, folder.Get())) {
    if (e == ERROR_FILE_NOT_FOUND) return DoorFailed(e, L"it is not at its new name after the move", r.FinalPath);
    return DoorFailed(e, ErrorText(e), r.FinalPath);
  }
  return DoorDone(target);
}

std::wstring TFileDoor::NextStartFolder(const std::wstring& finalPath, std::wstring& why) {
  // The deepest volume root that holds it: a volume may be mounted on a
  // folder of another.
  const std::pair<std::wstring, std::wstring>* best = nullptr;
  for (const auto& made : nextStartFolders_)
    if (PathHasPrefix(finalPath, made.first) && (!best || made.first.size() > best->first.size())) best = &made;
  if (best && IsFolderAttributes(::GetFileAttributesW(AddLongPathPrefix(best->second).c_str()))) return best->second;
  const std::wstring folder = MakeNextStartFolder(finalPath, why);
  if (!folder.empty()) nextStartFolders_.emplace_back(ScanFileDir(folder), folder);
  return folder;
}

TDoorResult TFileDoor::DeleteAtNextStartUnnamed(const std::wstring& name) {
  TOpened o;
  TDoorResult r = Open(name, DELETE, kShareAll, 0, TDoorAct::Delete, o);
  if (!r.Done()) {
    if (r.Outcome == TDoorOutcome::Failed)
      r.Why = L"nothing is left for the next start: it cannot be moved out of its place (" + r.Why + L")";
    return r;
  }
  // At the next start the system would follow a link as it finds it then.
  if (o.Object.IsLink)
    return DoorRefused(L"nothing is left for the next start through a link: it goes now as a link or not at all",
                       r.FinalPath);
  std::wstring why;
  const std::wstring folder = NextStartFolder(r.FinalPath, why);
  if (folder.empty()) return DoorRefused(L"nothing is left for the next start: " + why, r.FinalPath);
  const std::wstring itemName = ScanFileName(r.FinalPath);
  std::wstring moved;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int n = 1; n < 100 && error == ERROR_ALREADY_EXISTS; ++n) {
    moved = JoinPath(folder, n == 1 ? itemName : L"(" + std::to_wstring(n) + L") " + itemName);
    error = RenameByHandle(o.Handle.Get(), AddLongPathPrefix(moved));
  }
  if (error)
    return DoorRefused(
        L"nothing is left for the next start: it cannot be moved into " + folder + L" (" + ErrorText(error) + L")",
        r.FinalPath);
  // Its owner could otherwise still make it a link there.
  ProtectForNextStart(o.Handle.Get());
  // The folder goes after what it holds; named again after each item, so
  // its last naming comes after its last item.
  if (!::MoveFileExW(AddLongPathPrefix(moved).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    const DWORD e = ::GetLastError();
    RenameByHandle(o.Handle.Get(), o.Api);
    return DoorFailed(e, L"the system would not take it for its next start: " + ErrorText(e), r.FinalPath);
  }
  ::MoveFileExW(AddLongPathPrefix(folder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  r.FinalPath = moved;
  return r;
}

TDoorResult TFileDoor::OpenForOverwrite(const std::wstring& name, DWORD flags, fw::Handle& handle,
                                        TOverwriteOpen* more) {
  TOverwriteOpen none;
  TOverwriteOpen& asked = more ? *more : none;
  asked.OtherNames.clear();
  asked.ClearedFrom = 0;
  TOpened o;
  TDoorResult r = Open(name, GENERIC_READ | GENERIC_WRITE, 0, flags, TDoorAct::Overwrite, o);
  // A read-only file opens for nothing more than its attributes first:
  // judged and its names asked before its mark is cleared through it.
  const bool readOnly = r.Outcome == TDoorOutcome::Failed && r.Error == ERROR_ACCESS_DENIED && asked.ClearReadOnly;
  if (readOnly) r = Open(name, 0, kShareAll, 0, TDoorAct::Overwrite, o);
  if (!r.Done()) return r;
  auto refuse = [&](std::wstring why) {
    TDoorResult refused = DoorRefused(std::move(why), r.FinalPath);
    refused.Subject = r.Subject;
    return refused;
  };
  if (o.Object.IsFolder) return refuse(L"it is a folder");
  std::vector<std::wstring> others = OtherNamesOf(o);
  if (const std::wstring why = DoorOtherNamesRefusal(rules_, others, NeverTouchedFolders()); !why.empty())
    return refuse(why);
  if (readOnly) {
    const DWORD attributes = AttributesOf(o.Handle.Get());
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
      return DoorFailed(ERROR_ACCESS_DENIED, ErrorText(ERROR_ACCESS_DENIED), r.FinalPath);
    if (!SetAttributesOf(o.Handle.Get(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      const DWORD e = ::GetLastError();
      return DoorFailed(e, L"it is read-only, and its mark cannot be cleared: " + ErrorText(e), r.FinalPath);
    }
    fw::Handle writable(::ReOpenFile(o.Handle.Get(), GENERIC_READ | GENERIC_WRITE, 0, flags));
    if (!writable) {
      const DWORD e = ::GetLastError();
      SetAttributesOf(o.Handle.Get(), attributes);
      return DoorFailed(e, ErrorText(e), r.FinalPath);
    }
    o.Handle = std::move(writable);
    asked.ClearedFrom = attributes;
  }
  asked.OtherNames = std::move(others);
  handle = std::move(o.Handle);
  return r;
}

std::vector<std::wstring> TFileDoor::OtherNamesOf(TOpened& o) {
  THardLinkNames names;
  // The system's list the judging read, else a search where it has none.
  if (!o.Object.OtherNames.empty())
    names.Names = o.Object.OtherNames;
  else if (!HardLinkNamesOf(o.Handle.Get(), o.Object.Final, NeverTouchedFolders(), names))
    return {};
  std::vector<std::wstring> others;
  for (std::wstring& n : names.Names)
    if (!SameScanText(n, o.Object.Final)) others.push_back(std::move(n));
  return others;
}

TDoorResult TFileDoor::OpenForDelete(const std::wstring& name, DWORD flags, TDoorHeldFile& held) {
  TOpened o;
  TDoorResult r = Open(name, GENERIC_READ | DELETE, FILE_SHARE_READ, flags, TDoorAct::Delete, o);
  if (!r.Done()) return r;
  if (o.Object.IsFolder) {
    TDoorResult folder = DoorRefused(L"it is a folder", r.FinalPath);
    folder.Subject = r.Subject;
    return folder;
  }
  held.handle_ = std::move(o.Handle);
  return r;
}

bool TDoorHeldFile::DeleteOnClose() {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  return handle_ && ::SetFileInformationByHandle(handle_.Get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

bool GiveBackAttributes(HANDLE overwriting, uint32_t clearedFrom) {
  return clearedFrom != 0 && SetAttributesOf(overwriting, clearedFrom);
}

bool IsGone(const std::wstring& path) {
  const std::wstring api = ApiPathOf(path);
  if (::GetFileAttributesW((api.empty() ? path : api).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD e = ::GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

std::wstring FinalFolderPath(const std::wstring& folder) {
  const std::wstring api = ApiPathOf(folder);
  if (api.empty()) return {};
  fw::Handle h(::CreateFileW(api.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return {};
  const std::wstring given = CanonicalPath(api);
  std::wstring final = FinalOf(h.Get(), given);
  if (final.empty()) return {};
  TFileDoor door(TDoorRules{.DenyList = &SystemDenyList()});
  return door.ResolveAlias(final);
}

TDoorResult TFileDoor::Delete(const std::wstring& name, bool clearReadOnly) {
  TDoorResult r = DeleteUnnamed(name, clearReadOnly);
  if (r.Subject.empty()) r.Subject = name;
  return r;
}

TDoorResult TFileDoor::DeleteTree(const std::wstring& folder, TJobContext& job) {
  TDoorResult r = DeleteTreeUnnamed(folder, job);
  if (r.Subject.empty()) r.Subject = folder;
  return r;
}

TDoorResult TFileDoor::Move(const std::wstring& from, const std::wstring& to) {
  TDoorResult r = MoveUnnamed(from, to, rules_);
  if (r.Subject.empty()) r.Subject = from;
  return r;
}

TDoorResult TFileDoor::Move(const std::wstring& from, const std::wstring& to, const TDoorRules& destination) {
  TDoorResult r = MoveUnnamed(from, to, destination);
  if (r.Subject.empty()) r.Subject = from;
  return r;
}

TDoorResult TFileDoor::DeleteAtNextStart(const std::wstring& name) {
  TDoorResult r = DeleteAtNextStartUnnamed(name);
  if (r.Subject.empty()) r.Subject = name;
  return r;
}

TProtectedTargets SystemDenyListWith(const std::wstring& programFolder) {
  // A few short listings of the profile folders: no step of any caller's job.
  TScanFsWin32 fs;
  TJobContext listing;
  return MakeDenyList(fs, CollectSystemFolders(fs).AllFolders(), programFolder, listing);
}

const TProtectedTargets& SystemDenyList() {
  static const TProtectedTargets targets = SystemDenyListWith(RunningProgramFolder());
  return targets;
}

const std::vector<std::wstring>& NeverTouchedFolders() {
  static const std::vector<std::wstring> folders{WindowsFolder()};
  return folders;
}

const TProtectedTargets& SystemFoldersDenyList() {
  static const TProtectedTargets targets = SystemDenyListWith(L"");
  return targets;
}

TDoorResult DoorReplaceFile(const std::wstring& file, const std::string& bytes) {
  TFileDoor door(TDoorRules{.DenyList = &SystemFoldersDenyList()});
  return door.Replace(file, bytes);
}

TDoorResult DoorDeleteFile(const std::wstring& file) {
  TFileDoor door(TDoorRules{.DenyList = &SystemFoldersDenyList()});
  return door.Delete(file);
}

TDoorResult DoorDeleteTree(const std::wstring& folder, TJobContext& job) {
  TFileDoor door(TDoorRules{.DenyList = &SystemFoldersDenyList()});
  return door.DeleteTree(folder, job);
}

bool DeleteFolderTree(const std::wstring& folder, TJobContext& job) { return DoorDeleteTree(folder, job).Gone(); }

bool ShellRecycleOrMove(const std::wstring& path, const std::wstring& destination, bool recycle) {
  std::wstring from = StripTrailingBackslashes(path, TRootBackslash::Keep);
  if (from.empty()) return false;
  // The deny list leaves the Windows folder alone altogether, whatever
  // path the caller names.
  TFileDoor door(TDoorRules{.DenyList = &SystemDenyList()});
  const TDoorResult judged = door.Judge(from, recycle ? TDoorAct::Delete : TDoorAct::Move);
  if (!judged.Done()) return false;
  if (!recycle) {
    const std::wstring into = FinalFolderPath(destination);
    const bool isFolder = IsFolderAttributes(::GetFileAttributesW(fw::LongPath(from).c_str()));
    if (into.empty() || !DoorDestinationRefusal(door.Rules(), into, ExtractFileName(from), isFolder).empty())
      return false;
  }
  from.push_back(L'\0');  // the c_str() terminator makes the list double-NUL
  std::wstring to = destination;
  to.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = recycle ? FO_DELETE : FO_MOVE;
  op.pFrom = from.c_str();
  op.pTo = recycle ? nullptr : to.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const std::wstring source = from.substr(0, from.size() - 1);
  const int rc = ::SHFileOperationW(&op);
  // Success counts only when the source is gone: the shell may report 0 for
  // an operation that did nothing.
  return rc == 0 && !op.fAnyOperationsAborted && ::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool DeleteFolderTree(const std::wstring& folder) {
  fw::ThreadJob job;
  return DeleteFolderTree(folder, job);
}

}  // namespace guard
