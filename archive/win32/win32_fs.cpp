/*
 * Answers the archive code's file system requests with Win32 calls and the framework's file
 * helpers. Times cross the interface as Unix seconds and are turned into FILETIME ticks and back
 * by two small helpers. Failure is told by a return value, such as false, a null stream or a
 * record left at its defaults, and exceptions from opening a stream are caught here. WalkFolders
 * relies on Info to judge a level, and Recycle checks its result with it. DriveOf and
 * SetVolumeLabel run with the system's error boxes turned off for the thread.
 */
#include "archive/win32/win32_fs.h"

#include <windows.h>
#include <algorithm>
#include <shellapi.h>
#include <winioctl.h>
#include <winternl.h>

#include "archive/zip_format.h"
#include "base/path_text.h"
#include "framework/files.h"
#include "framework/late_bound.h"

// <windows.h> maps these names to their wide API functions; here they are
// the interface's own methods.
#undef DeleteFile
#undef ReplaceFile
#undef SetVolumeLabel
using namespace base;

namespace arc {

namespace {
// FILETIME counts ticks of 100 ns from the start of 1601; this is the start of 1970 on that scale,
// and 10000000 ticks make a second.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Times before 1970 become 0, because the unsigned subtraction would otherwise wrap to a huge
// value. Fractions of a second are dropped: the epoch plus 15000000 ticks gives 1.
int64_t UnixOfFileTime(uint64_t ft) {
  return ft < kUnixEpochAsFileTime ? 0 : static_cast<int64_t>((ft - kUnixEpochAsFileTime) / 10000000ull);
}
// A negative time still works, since unsigned arithmetic wraps round: -1 gives the epoch minus
// 10000000 ticks.
uint64_t FileTimeOfUnix(int64_t t) { return static_cast<uint64_t>(t) * 10000000ull + kUnixEpochAsFileTime; }
}  // namespace

// When the query fails, for whatever cause, the record goes back as it was constructed, without
// exists being set. A path that may not be queried therefore looks the same as a missing one.
TFsInfo TWin32FS::Info(const std::wstring& path) {
  TFsInfo info;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(fw::LongPath(path).c_str(), GetFileExInfoStandard, &data)) return info;
  info.exists = true;
  info.attributes = data.dwFileAttributes;
  info.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? 0
                  : static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  info.mtime = UnixOfFileTime(fw::FileTimeToU64(data.ftLastWriteTime));
  info.ctime = UnixOfFileTime(fw::FileTimeToU64(data.ftCreationTime));
  return info;
}

std::unique_ptr<TStream> TWin32FS::OpenRead(const std::wstring& path) {
  try {
    return std::make_unique<TFileStream>(path, TFileStream::Mode::OpenRead);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// CREATE_NEW tests the name and claims it in one call, so two processes cannot both get the same
// file. On success `path` receives the full name and the caller owns the file; if the stream
// cannot be opened, the empty file is removed again.
std::unique_ptr<TStream> TWin32FS::CreateTemp(const std::wstring& folder, std::wstring& path) {
  std::wstring dir = folder.empty() ? std::wstring(L".\\") : folder;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The attempt number is part of the hash, so a retry within the same clock tick still gets
    // another name. Eight hex digits make the name 15 characters, well inside the buffer.
    wchar_t name[32];
    swprintf(name, 32, L"arc%08lX.tmp",
             static_cast<unsigned long>(GetTickCount() * 2654435761u + attempt * 7919u + GetCurrentProcessId()));
    std::wstring candidate = base::JoinPath(dir, name);
    HANDLE h = CreateFileW(fw::LongPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // A taken name is worth another try; other errors, such as a missing folder, would come back
      // for the next name too.
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return nullptr;
    }
    // The handle was opened without sharing, so it has to be closed before TFileStream can open
    // the same file.
    CloseHandle(h);
    path = candidate;
    try {
      return std::make_unique<TFileStream>(path, TFileStream::Mode::OpenReadWrite);
    } catch (const std::exception&) {
      fw::RemoveFile(path);
      return nullptr;
    }
  }
  return nullptr;
}

bool TWin32FS::ReplaceFile(const std::wstring& from, const std::wstring& to) { return fw::RenameReplacing(from, to); }

bool TWin32FS::DeleteFile(const std::wstring& path) { return fw::RemoveFile(path); }

bool TWin32FS::CreateFolder(const std::wstring& path) {
  return CreateDirectoryW(fw::LongPath(path).c_str(), nullptr) != 0;
}

bool TWin32FS::RemoveFolder(const std::wstring& path) { return RemoveDirectoryW(fw::LongPath(path).c_str()) != 0; }

namespace {
// Below this many missing levels each is simply created where it belongs.
constexpr size_t kDirectLevels = 8;

// A new folder with a unique name in `parent`; its path, or "" on failure.
std::wstring CreateTempFolder(const std::wstring& parent) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"arc%08lX.tmp",
             static_cast<unsigned long>(GetTickCount() * 2654435761u + attempt * 7919u + GetCurrentProcessId()));
    std::wstring path = base::JoinPath(parent, name);
    if (CreateDirectoryW(fw::LongPath(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
  return std::wstring();
}
}  // namespace

// On return `reached` is the number of leading levels known to be real folders, and `firstCreated`
// the index of the first level made here, or `count` when none was. With segments a, b, c of which
// a exists, a successful create gives reached 3 and firstCreated 1.
bool TWin32FS::WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count,
                           bool create, size_t& reached, size_t& firstCreated) {
  reached = 0;
  firstCreated = count;
  // Levels that exist: one query each by the whole path, which the system
  // answers from its caches (a native open relative to the level above
  // would cost more per level under Wine than the whole path does).
  std::wstring path = base;
  size_t parentLength = path.size();
  for (size_t i = 0; i < count; ++i) {
    parentLength = path.size();
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += segments[i];
    TFsInfo info = Info(path);
    if (!info.exists) break;
    // A file or a link in the chain makes the walk fail, with `reached` still counting the levels
    // before it.
    if (!(info.attributes & kAttrDirectory) || (info.attributes & kAttrReparsePoint)) return false;
    reached = i + 1;
  }
  // Without `create` a missing level is not a failure: the caller learns from `reached` how far
  // the chain goes.
  if (reached == count || !create) return true;
  // parentLength was taken before the missing segment was appended. For base "C:\x" and segments
  // a, b with only a present, path is "C:\x\a\b", parentLength is 6 and parent becomes "C:\x\a".
  const std::wstring parent = path.substr(0, parentLength);
  const size_t missing = count - reached;
  if (missing <= kDirectLevels) {
    std::wstring level = parent;
    for (size_t i = reached; i < count; ++i) {
      level = base::JoinPath(level, segments[i]);
      // A failed call is not yet an error, since another process may have made the level in the
      // meantime; the query below decides. firstCreated is set just for a level this call made
      // itself.
      if (CreateDirectoryW(fw::LongPath(level).c_str(), nullptr) && firstCreated == count) firstCreated = i;
      TFsInfo info = Info(level);
      if (!info.exists || !(info.attributes & kAttrDirectory) || (info.attributes & kAttrReparsePoint)) return false;
      reached = i + 1;
    }
    return true;
  }
  // Many missing levels: made from the deepest up, each as a new folder
  // beside the last existing level, with the chain made so far moved into
  // it. Every call then names a path only two levels below that folder,
  // however deep the chain grows; making each level where it belongs would
  // look up ever longer paths of ever more missing names.
  std::wstring chain;  // holds the levels below the one being made
  // The test comes before the decrement, so i runs from count - 1 down to `reached`. After a turn,
  // chain is a temporary folder standing for level i with the deeper levels already inside under
  // their real names.
  for (size_t i = count; i-- > reached;) {
    std::wstring holder = CreateTempFolder(parent);
    bool ok = !holder.empty();
    if (ok && !chain.empty()) ok = fw::RenameNoReplace(chain, base::JoinPath(holder, segments[i + 1]));
    if (!ok) {
      // What was made is removed again, deepest first.
      std::vector<std::wstring> made;
      if (!holder.empty()) made.push_back(holder);
      // Here chain still stands for level i + 1, so the names below it begin at segments[i + 2].
      if (!chain.empty()) {
        std::wstring p = chain;
        made.push_back(p);
        for (size_t k = i + 2; k < count; ++k) made.push_back(p = base::JoinPath(p, segments[k]));
      }
      // RemoveDirectoryW takes away empty folders only, so the deepest must go first, and a folder
      // into which something else was put stays.
      for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(fw::LongPath(*it).c_str());
      return false;
    }
    chain = holder;
  }
  // One rename puts the finished tree in place, so the real name of the first missing level
  // appears with the levels below it already there.
  if (!fw::RenameNoReplace(chain, base::JoinPath(parent, segments[reached]))) {
    std::wstring p = chain;
    std::vector<std::wstring> made{p};
    for (size_t k = reached + 1; k < count; ++k) made.push_back(p = base::JoinPath(p, segments[k]));
    for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(fw::LongPath(*it).c_str());
    return false;
  }
  firstCreated = reached;
  reached = count;
  return true;
}

// FILE_ATTRIBUTE_NORMAL is how Windows spells a file with no other attribute, so 0 is translated
// to it.
bool TWin32FS::SetAttributes(const std::wstring& path, uint32_t attributes) {
  return fw::SetAttributes(path, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

bool TWin32FS::SetModified(const std::wstring& path, int64_t mtime) {
  fw::FileTimes t;
  t.lastWrite = FileTimeOfUnix(mtime);
  return fw::SetFileTimes(path, t);
}

// Entries gathered before a failure are still handed over, so the result must be checked before
// the list is taken as complete.
bool TWin32FS::List(const std::wstring& folder, std::vector<TFsEntry>& entries) {
  entries.clear();
  std::vector<fw::DirEntry> list;
  bool ok = fw::ListFolder(folder, list);
  for (const auto& d : list) {
    TFsEntry e;
    e.name = d.name;
    e.attributes = d.attributes;
    e.size = static_cast<int64_t>(d.size);
    e.mtime = UnixOfFileTime(d.writeTime);
    entries.push_back(std::move(e));
  }
  return ok;
}

// The stamp is in local time. FileTimeToLocalFileTime applies the offset in force now, not the one
// of the file's date, and TimeOfDosStamp uses the matching call, so the two directions agree. A
// time that cannot be converted gives kDosStampDefault.
uint32_t TWin32FS::DosStampOf(int64_t mtime) {
  FILETIME utc = fw::U64ToFileTime(FileTimeOfUnix(mtime)), local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return kDosStampDefault;
  return DosStampFromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

int64_t TWin32FS::TimeOfDosStamp(uint32_t stamp) {
  int y, mo, d, h, mi, s;
  // An impossible stamp, such as one with month 0, is replaced by the default before the fields
  // are used.
  if (!DosStampParts(stamp, y, mo, d, h, mi, s)) DosStampParts(kDosStampDefault, y, mo, d, h, mi, s);
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  FILETIME local, utc;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return 0;
  return UnixOfFileTime(fw::FileTimeToU64(utc));
}

int64_t TWin32FS::Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return UnixOfFileTime(fw::FileTimeToU64(ft));
}

std::vector<std::wstring> TWin32FS::DriveRoots() {
  std::vector<std::wstring> roots;
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A:, so a mask of 0xC gives C: and D:. Removable drives are left out by the
    // switch below.
    if (!(mask & (1u << i))) continue;
    std::wstring root{static_cast<wchar_t>(L'A' + i), L':'};
    switch (GetDriveTypeW((root + L"\\").c_str())) {
      case DRIVE_FIXED:
      case DRIVE_REMOTE:
      case DRIVE_CDROM:
      case DRIVE_RAMDISK: roots.push_back(root); break;
      default: break;
    }
  }
  return roots;
}

// Moves one file to the recycle bin. Folders and missing files are refused before the shell is
// asked, and a false result may also mean that the shell function could not be had.
bool TWin32FS::Recycle(const std::wstring& path) {
  // shell32 is loaded only by the few programs that recycle.
  const auto op = fw::LateBoundShell().SHFileOperationW;
  if (!op || path.empty()) return false;
  TFsInfo before = Info(path);
  if (!before.exists || (before.attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // The shell takes neither relative nor "\\?\" paths.
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // GetFullPathNameW returns the length without the terminator when the path fits, and the size
  // needed when it does not, so a result not below the buffer size calls for a second try with
  // more room.
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  // Together with the terminator that c_str() adds, this gives the two nulls that end pFrom.
  full.push_back(L'\0');  // the list ends with an empty name
  SHFILEOPSTRUCTW f = {};
  f.hwnd = nullptr;  // the library shows nothing of its own
  f.wFunc = FO_DELETE;
  f.pFrom = full.c_str();
  f.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_RENAMEONCOLLISION;  // 0x5C
  int rc = op(&f);
  // Success counts only when the shell says so and the file is really gone:
  // Wine has answered 0 for files it never touched.
  return rc == 0 && !f.fAnyOperationsAborted && !Info(path).exists;
}

TArchiveFS& DefaultFS() {
  // Built on the first call and shared by later callers; the language makes that first
  // construction thread safe.
  static TWin32FS fs;
  return fs;
}

}  // namespace arc

namespace arc {

namespace {

// The system's critical-error boxes ("insert a disk") stay off while a
// drive is asked: a missing disk is an answer, not a dialog.
class TQuietDrive {
 public:
  // The mode belongs to the thread, so an object must be destroyed on the thread that made it.
  // Copying is barred because a second destructor would restore the mode too early.
  TQuietDrive() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_); }
  ~TQuietDrive() { SetThreadErrorMode(old_, nullptr); }
  TQuietDrive(const TQuietDrive&) = delete;
  TQuietDrive& operator=(const TQuietDrive&) = delete;

 private:
  DWORD old_ = 0;
};

// The floppy kind from the drive's geometry; "Unknown" when it cannot be had.
std::wstring FloppyKind(const std::wstring& root) {
  if (root.size() < 2 || root[1] != L':') return L"Unknown";
  const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
  // Access 0 is enough to ask a device about itself and needs no right to read the disk.
  fw::Handle h(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return L"Unknown";
  DISK_GEOMETRY g{};
  DWORD got = 0;
  if (!DeviceIoControl(h.Get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &got, nullptr))
    return L"Unknown";
  switch (g.MediaType) {
    case F5_1Pt2_512:
    case F5_360_512:
    case F5_320_512:
    case F5_320_1024:
    case F5_180_512:
    case F5_160_512: return L"5\u00BC Floppy";
    case F3_1Pt44_512:
    case F3_2Pt88_512:
    case F3_20Pt8_512:
    case F3_720_512:
    case F3_120M_512: return L"3\u00BD Floppy";
    default: return L"Unknown";
  }
}

}  // namespace

// Kind and type name are filled in on every path. Label, serial and flags need a volume that
// answers, and the sizes mean something only when `ready` is set.
TDriveInfo TWin32FS::DriveOf(const std::wstring& path) {
  TQuietDrive quiet;
  TDriveInfo info;
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  std::wstring root(n + 2, L'\0');
  if (n == 0 || n >= full.size() || !GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    info.kind = TDriveKind::QueryFailed;
    info.typeName = L"Unknown";
    return info;
  }
  // The buffer is cut at its terminator, because leftover nulls would count as characters and make
  // two equal roots compare as different.
  root.resize(wcslen(root.c_str()));
  info.root = root;
  switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_UNKNOWN:
      info.kind = TDriveKind::QueryFailed;
      info.typeName = L"Unknown";
      return info;
    case DRIVE_NO_ROOT_DIR:
      info.kind = TDriveKind::QueryFailed;
      info.typeName = L"None";
      return info;
    case DRIVE_REMOVABLE:
      info.kind = TDriveKind::Removable;
      info.typeName = FloppyKind(root);
      break;
    case DRIVE_REMOTE:
      info.kind = TDriveKind::Network;
      info.typeName = L"Network";
      break;
    case DRIVE_CDROM:
      info.kind = TDriveKind::CdRom;
      info.typeName = L"CD-ROM";
      break;
    case DRIVE_RAMDISK:
      info.kind = TDriveKind::Ram;
      info.typeName = L"RAM";
      break;
    default:
      info.kind = TDriveKind::Fixed;
      info.typeName = L"Fixed";
      break;
  }
  wchar_t label[MAX_PATH + 1] = {}, fsName[MAX_PATH + 1] = {};
  DWORD serial = 0, maxName = 0, flags = 0;
  if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, &maxName, &flags, fsName, MAX_PATH + 1)) {
    info.label = label;
    info.serial = serial;
    info.maxNameLength = maxName;
    info.fileSystemFlags = flags;
    info.fileSystem = fsName;
    info.readOnly = (flags & FILE_READ_ONLY_VOLUME) != 0;
  }
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  // An empty drive fails here, which is what makes it not ready. The free space taken is the
  // caller's share, which a quota may make smaller than the volume's.
  info.ready = GetDiskFreeSpaceExW(root.c_str(), &freeToCaller, &total, &totalFree) != 0;
  if (info.ready) {
    info.freeBytes = static_cast<int64_t>(freeToCaller.QuadPart);
    info.totalBytes = static_cast<int64_t>(total.QuadPart);
  }
  return info;
}

bool TWin32FS::SetVolumeLabel(const std::wstring& root, const std::wstring& label) {
  TQuietDrive quiet;
  return SetVolumeLabelW(root.c_str(), label.c_str()) != 0;
}

// Reads the thread's last error, which later calls may overwrite, so it must be asked directly
// after the failed write.
bool TWin32FS::LastWriteOutOfSpace() {
  const DWORD e = GetLastError();
  return e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL;
}

}  // namespace arc
