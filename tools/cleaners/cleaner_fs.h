#pragma once
// What the cleaners ask of the file system, the shell and the browser cache:
// one folder's entries at a time (the walks are the scanners' own, so that
// they never step into a link), file attributes and sizes, the in-use test,
// verified deletion, shortcut targets, drive types and used space, the
// shell's folders, where a category's folder really lies and the URL cache.
// The Win32 side is tools/cleaners/win32/cleaner_fs_win32.h; tests give a
// fake. Portable.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file_attributes.h"
#include "guard/scope_rule.h"
#include "shell/files/shortcut_target.h"
#include "shell/helpers/exe_path.h"

namespace tools {

// Drive types as the system numbers them.
enum : int {
  kDriveUnknown = 0,
  kDriveNoRoot = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

// Shell folders the cleaners read.
enum : int {
  kCleanerCsidlPrograms = 2,
  kCleanerCsidlFavorites = 6,
  kCleanerCsidlRecent = 8,
  kCleanerCsidlSendTo = 9,
  kCleanerCsidlStartMenu = 11,
  kCleanerCsidlDesktopDirectory = 16,
  kCleanerCsidlCommonStartMenu = 22,
  kCleanerCsidlCommonPrograms = 23,
  kCleanerCsidlCommonDesktopDirectory = 25,
  kCleanerCsidlInternetCache = 32,
  kCleanerCsidlProfile = 40,
};

struct TCleanerEntry {
  std::wstring Name;  // the entry's own name
  uint32_t Attributes = 0;
  int64_t Size = 0;  // files only
};

struct TUrlCacheEntry {
  std::wstring SourceUrl;
  std::wstring LocalFile;
  uint32_t EntryType = 0;
};
// Bit of an entry's type that marks a normal (not sticky, not history) entry.
constexpr uint32_t kUrlCacheNormalEntry = 0x1u;

// The in-use test for the files of one folder, each asked by its own name.
// A walk keeps one for each folder it is in: a system may answer faster for
// a file named relative to a folder it already holds.
class TCleanerInUseTest {
 public:
  virtual ~TCleanerInUseTest() = default;
  virtual bool IsFileInUse(const std::wstring& name) = 0;
};

class TCleanerFs : public base::TFileAttributeQuery {
 public:
  // The entries of one folder ("." and ".." left out), appended to
  // `entries`; false when the folder could not be listed (fully).
  virtual bool ListFolder(const std::wstring& folder, std::vector<TCleanerEntry>& entries) = 0;
  // True only when nothing is there: a path that cannot be read for another
  // reason (access, a drive not ready) is not called missing.
  virtual bool IsMissing(const std::wstring& path) = 0;
  virtual int64_t FileSize(const std::wstring& path) = 0;
  // Another process holds the file so that it cannot be opened alone. The
  // test writes nothing, neither to the file nor to its attributes or times.
  virtual bool IsFileInUse(const std::wstring& path) = 0;
  // The same test for the files of `folder` (given with its trailing
  // backslash). By default each name is asked of IsFileInUse.
  virtual std::unique_ptr<TCleanerInUseTest> InUseTestIn(const std::wstring& folder);
  // Deletes one file permanently (no Recycle Bin). 0 when nothing of that
  // path is left afterwards, otherwise the system's error code. `within`:
  // the folder the scan walked (its final path as the scope rule took it),
  // a scope of `kind`; on the real system the guarded door judges the file
  // where it really lies (its final path) against that folder's final path
  // now and the deny list, so a folder swapped for a link since the scan
  // leads nowhere: then `refusal` says why and nothing is deleted.
  virtual uint32_t RemoveFile(const std::wstring& path, const std::wstring& within, guard::TScopeKind kind,
                              std::wstring& refusal) = 0;
  // Removes an empty folder, judged the same way; 0 when it is gone
  // afterwards.
  virtual uint32_t RemoveEmptyFolder(const std::wstring& path, const std::wstring& within, guard::TScopeKind kind,
                                     std::wstring& refusal) = 0;
  // Where a folder a category walks really lies, for the scope rule
  // (guard/scope_rule.h): its long name and its final path. By default its
  // text, missing when it is no folder, refused when it is a link itself
  // (a file system of tables has no links on the way).
  virtual guard::TScopePlace ScopePlace(const std::wstring& folder);
  // A shortcut's target and kind, without a disk search, UI or rewrite of
  // the link.
  virtual shell::TShortcutTarget ResolveShortcut(const std::wstring& link) = 0;
  // The type of a drive root ("C:\").
  virtual int DriveType(const std::wstring& root) = 0;
  // Used bytes (total minus free) of the drive holding `path`; -1 when they
  // cannot be read.
  virtual int64_t UsedSpace(const std::wstring& path) = 0;
  // Shell folders, the Windows and system folders, without trailing
  // backslash; empty when they cannot be read.
  virtual std::wstring Folder(int csidl) = 0;
  virtual std::wstring WindowsDir() = 0;
  virtual std::wstring SystemDir() = 0;
  // The folders TMP and TEMP name, each once, without trailing backslash;
  // the system's temporary folder when neither is set.
  virtual std::vector<std::wstring> TempDirs() = 0;
  // What ExtractExePathWith needs to call a command line's file missing.
  virtual const shell::TExePathEnv& ExePathEnv() = 0;
  // Visits the URL cache's entries until `visit` returns false or an error
  // ends the enumeration.
  virtual void EnumUrlCache(const std::function<bool(const TUrlCacheEntry&)>& visit) = 0;
  virtual bool RemoveUrlCacheEntry(const std::wstring& url) = 0;
};

inline guard::TScopePlace TCleanerFs::ScopePlace(const std::wstring& folder) {
  guard::TScopePlace place = guard::ScopePlaceByText(folder);
  const uint32_t a = place.Why.empty() ? Attributes(place.Named) : base::kNoFileAttributes;
  place.Missing = place.Why.empty() && !base::IsFolderAttributes(a);
  if (!place.Missing && base::IsLinkAttributes(a)) {
    place.Final.clear();
    place.Why = L"it is a link, which leads elsewhere";
  }
  return place;
}

inline std::unique_ptr<TCleanerInUseTest> TCleanerFs::InUseTestIn(const std::wstring& folder) {
  class ByPath : public TCleanerInUseTest {
   public:
    ByPath(TCleanerFs& fs, std::wstring folder) : fs_(fs), folder_(std::move(folder)) {}
    bool IsFileInUse(const std::wstring& name) override { return fs_.IsFileInUse(folder_ + name); }

   private:
    TCleanerFs& fs_;
    std::wstring folder_;
  };
  return std::make_unique<ByPath>(*this, folder);
}

}  // namespace tools
