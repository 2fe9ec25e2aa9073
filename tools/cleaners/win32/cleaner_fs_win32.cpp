#include "tools/cleaners/win32/cleaner_fs_win32.h"

#include <windows.h>
#include <vector>
#include <wininet.h>
#include <winternl.h>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/scope_win32.h"
#include "shell/helpers/path_canon.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

std::wstring Api(const std::wstring& path) {
  const std::wstring api = ApiPathOf(path);
  return api.empty() ? path : api;
}

std::wstring NoTrailingBackslash(const std::wstring& path) {
  return base::StripTrailingBackslashes(path, base::TRootBackslash::Keep);
}

struct UrlCacheTraits {
  static HANDLE Empty() noexcept { return nullptr; }
  static bool Valid(HANDLE h) noexcept { return h != nullptr; }
  static void Close(HANDLE h) noexcept { ::FindCloseUrlCache(h); }
};
using UrlCacheFind = fw::UniqueHandle<HANDLE, UrlCacheTraits>;

// A file that another open keeps from being opened alone fails with one of
// these; any other failure (access, gone) does not make it in use.
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);
constexpr NTSTATUS kFileLockConflict = static_cast<NTSTATUS>(0xC0000054L);

// Asks as IsFileInUseNoWrite does (reading, shared with nobody), but names
// each file relative to its folder, held open for the purpose: the system
// then resolves the folder's path once instead of once per file. Under Wine
// the saving is in the client; each open and close still costs a round
// trip to the server. Where the folder cannot be held, each file is asked
// by its whole path; so is a file whose relative open fails otherwise than
// on a sharing conflict.
class FolderInUseTest : public TCleanerInUseTest {
 public:
  explicit FolderInUseTest(std::wstring folder) : folder_(std::move(folder)) {
    // Traversal is all a relative open needs of its folder; every sharing
    // mode, so that holding it keeps nobody from renaming or deleting it.
    dir_.Reset(::CreateFileW(Api(folder_).c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  }

  bool IsFileInUse(const std::wstring& name) override {
    // A name that is not one plain entry of the folder takes the long way.
    if (!dir_ || name.empty() || name.size() > 255 || name.find_first_of(L"\\/") != std::wstring::npos ||
        name == L"." || name == L"..")
      return IsFileInUseNoWrite(folder_ + name);
    UNICODE_STRING relative;
    relative.Buffer = const_cast<wchar_t*>(name.c_str());
    relative.Length = relative.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &relative, OBJ_CASE_INSENSITIVE, dir_.Get(), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE file = nullptr;
    // Reading data (not only attributes) is what makes the system check the
    // file's other opens; no sharing at all fails against any of them.
    const NTSTATUS status = ::NtOpenFile(&file, FILE_READ_DATA, &attributes, &io, 0, FILE_NON_DIRECTORY_FILE);
    if (status >= 0) {
      ::CloseHandle(file);
      return false;
    }
    if (status == kSharingViolation || status == kFileLockConflict) return true;
    // Any other failure is asked again by the whole path, so that a system
    // that refuses the relative open for a reason of its own never turns a
    // held file into a free one.
    return IsFileInUseNoWrite(folder_ + name);
  }

 private:
  std::wstring folder_;
  fw::Handle dir_;
};

}  // namespace

std::unique_ptr<TCleanerInUseTest> TCleanerFsWin32::InUseTestIn(const std::wstring& folder) {
  return std::make_unique<FolderInUseTest>(folder);
}

bool TCleanerFsWin32::ListFolder(const std::wstring& folder, std::vector<TCleanerEntry>& entries) {
  fw::DirIterator it(folder);
  while (it.Next()) {
    const fw::DirEntry& e = it.Entry();
    entries.push_back({e.name, e.attributes, static_cast<int64_t>(e.size)});
  }
  return it.Error() == 0;
}

uint32_t TCleanerFsWin32::Attributes(const std::wstring& path) {
  if (path.empty()) return kNoFileAttributes;
  return ::GetFileAttributesW(Api(path).c_str());
}

bool TCleanerFsWin32::IsMissing(const std::wstring& path) { return !path.empty() && guard::IsGone(path); }

int64_t TCleanerFsWin32::FileSize(const std::wstring& path) { return GetFileSize64(path); }

bool TCleanerFsWin32::IsFileInUse(const std::wstring& path) { return IsFileInUseNoWrite(path); }

namespace {

// Through the guarded door, within the folder the scan walked as the scope
// rule took it: that folder's final path now must be the one it had, so a
// folder swapped for a link since the scan leads nowhere; nothing inside is
// reached through a link; a category that takes shortcuts alone takes no
// other file.
uint32_t RemoveWithin(const std::wstring& path, const std::wstring& within, TScopeKind kind, std::wstring& refusal) {
  refusal.clear();
  const std::wstring scope = StripTrailingBackslashes(CanonicalPath(within), TRootBackslash::Keep);
  const std::wstring now = FinalFolderPath(within);
  if (now.empty()) {
    refusal = L"the folder it was found in, " + within + L", cannot be judged now";
    return ERROR_ACCESS_DENIED;
  }
  if (!SameScanText(now, scope)) {
    refusal = L"the folder it was found in, " + scope + L", now leads to " + now;
    return ERROR_ACCESS_DENIED;
  }
  TDoorRules rules{.DenyList = &SystemDenyList(), .AllowedRoot = now, .ScopeKind = kind, .RefuseLinkOnTheWay = true};
  if (kind == TScopeKind::Recent || kind == TScopeKind::Shortcuts)
    rules.Stricter = [](const std::wstring& final, bool isFolder) -> std::wstring {
      if (!isFolder && SameScanText(ScanFileExt(final), L".lnk")) return {};
      return L"it is no shortcut, and only shortcuts go from this folder";
    };
  TFileDoor door(std::move(rules));
  const TDoorResult r = door.Delete(Api(path));
  if (r.Gone()) return 0;
  if (r.Refused()) {
    refusal = r.Why;
    return ERROR_ACCESS_DENIED;
  }
  return r.Error ? r.Error : ERROR_ACCESS_DENIED;
}

}  // namespace

uint32_t TCleanerFsWin32::RemoveFile(const std::wstring& path, const std::wstring& within, TScopeKind kind,
                                     std::wstring& refusal) {
  const uint32_t error = RemoveWithin(path, within, kind, refusal);
  if (error == 0 || (refusal.empty() && IsMissing(path))) return 0;
  return error;
}

uint32_t TCleanerFsWin32::RemoveEmptyFolder(const std::wstring& path, const std::wstring& within, TScopeKind kind,
                                            std::wstring& refusal) {
  const uint32_t error = RemoveWithin(path, within, kind, refusal);
  if (error == 0 || (refusal.empty() && IsMissing(path))) return 0;
  return error;
}

TScopePlace TCleanerFsWin32::ScopePlace(const std::wstring& folder) { return ScopePlaceOf(folder); }

TShortcutTarget TCleanerFsWin32::ResolveShortcut(const std::wstring& link) {
  // No search for a moved target and no link tracking: a target that is
  // not where the shortcut says is what the cleaner looks for.
  return ::ResolveShortcut(link, kResolveShortcutDefaultFlags | 0x0010 /*SLR_NOSEARCH*/ | 0x0020 /*SLR_NOTRACK*/);
}

int TCleanerFsWin32::DriveType(const std::wstring& root) { return static_cast<int>(::GetDriveTypeW(root.c_str())); }

int64_t TCleanerFsWin32::UsedSpace(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':') return -1;
  const std::wstring root = path.substr(0, 2) + L"\\";
  ULARGE_INTEGER freeToCaller{}, total{}, free{};
  if (!::GetDiskFreeSpaceExW(root.c_str(), &freeToCaller, &total, &free)) return -1;
  return static_cast<int64_t>(total.QuadPart - free.QuadPart);
}

std::wstring TCleanerFsWin32::Folder(int csidl) { return NoTrailingBackslash(GetSpecialFolder(csidl)); }
std::wstring TCleanerFsWin32::WindowsDir() { return NoTrailingBackslash(GetWindowsDir()); }
std::wstring TCleanerFsWin32::SystemDir() { return NoTrailingBackslash(GetSystemDir()); }
std::vector<std::wstring> TCleanerFsWin32::TempDirs() {
  std::vector<std::wstring> out;
  for (const wchar_t* name : {L"TMP", L"TEMP"}) {
    std::vector<wchar_t> value(32768);
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 || n >= value.size()) continue;
    const std::wstring folder = NoTrailingBackslash(std::wstring(value.data(), n));
    bool seen = false;
    for (const std::wstring& have : out) seen = seen || SameScanText(have, folder);
    if (!seen) out.push_back(folder);
  }
  if (out.empty()) out.push_back(GetTempDir());
  return out;
}
const TExePathEnv& TCleanerFsWin32::ExePathEnv() { return ExePathEnvironment(); }

void TCleanerFsWin32::EnumUrlCache(const std::function<bool(const TUrlCacheEntry&)>& visit) {
  std::vector<unsigned char> buffer(4096);
  auto info = [&] { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data()); };
  // Each entry is asked for with the buffer it has; a larger entry says
  // how much it needs and is asked for again.
  auto fetch = [&](auto&& call) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      DWORD size = static_cast<DWORD>(buffer.size());
      if (call(size)) return true;
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return false;
      buffer.assign(size, 0);
    }
    return false;
  };
  UrlCacheFind find;
  if (!fetch([&](DWORD& size) {
        find.Reset(::FindFirstUrlCacheEntryW(nullptr, info(), &size));
        return static_cast<bool>(find);
      }))
    return;
  // Any error ends the enumeration: the handle is closed on every way out.
  do {
    TUrlCacheEntry entry;
    if (info()->lpszSourceUrlName) entry.SourceUrl = info()->lpszSourceUrlName;
    if (info()->lpszLocalFileName) entry.LocalFile = info()->lpszLocalFileName;
    entry.EntryType = info()->CacheEntryType;
    if (!visit(entry)) return;
  } while (fetch([&](DWORD& size) { return ::FindNextUrlCacheEntryW(find.Get(), info(), &size) != FALSE; }));
}

bool TCleanerFsWin32::RemoveUrlCacheEntry(const std::wstring& url) {
  return ::DeleteUrlCacheEntryW(url.c_str()) != FALSE;
}

TCleanerSystem::TCleanerSystem() : protect_(SystemDenyList()) {}

}  // namespace tools
