/*
 * Makes a directory junction and answers what the choice of a target drive needs: which fixed
 * drives are NTFS and how much space they have. CreateJunction checks both paths and their volumes
 * and builds the request before it touches the disk, so a refusal up to there leaves nothing
 * behind. After that it remembers whether it made the link folder itself, as only such a folder is
 * deleted on failure.
 */
#include "tools/remover/win32/junction.h"

#include <windows.h>
#include <vector>
#include <winioctl.h>

#include "base/path_text.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "guard/win32/door_win32.h"
#include "shell/helpers/path_canon.h"
#include "tools/remover/junction_request.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

// Gives an empty string on failure. When the buffer is too small the call returns the size it
// needs, so a result at or above the buffer's size holds no path.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> full(32768);
  const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  return CanonicalPath(std::wstring(full.data(), n));
}

// Whether the volume of a full path says it can hold reparse points; a
// volume that cannot be asked is given the benefit of the doubt.
bool HoldsReparsePoints(const std::wstring& fullPath) {
  wchar_t root[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(fullPath.c_str(), root, MAX_PATH + 1)) return true;
  DWORD flags = 0;
  if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
  return (flags & FILE_SUPPORTS_REPARSE_POINTS) != 0;
}

// The answers of a file system that has no such request at all, as opposed
// to one that refused this link (access, a folder not empty).
bool RefusedAsUnsupported(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// A volume that cannot be asked counts as not NTFS, the reverse of HoldsReparsePoints.
bool IsNtfs(const std::wstring& root) {
  wchar_t fs[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs, MAX_PATH + 1)) return false;
  return AsciiSameText(fs, L"NTFS");
}

}  // namespace

int32_t CreateJunction(const std::wstring& target, const std::wstring& link, bool* unsupported) {
  if (unsupported) *unsupported = false;
  const std::wstring fullTarget = FullPath(target), fullLink = FullPath(link);
  // A root such as "D:\" has three characters: it may be the target but not the link. The colon
  // keeps out network paths, whose first three characters name no drive for IsNtfs below. An empty
  // result of FullPath fails here too.
  if (fullTarget.size() < 3 || fullLink.size() <= 3 || fullTarget[1] != L':') return -1;
  if (!HoldsReparsePoints(fullLink)) {
    if (unsupported) *unsupported = true;
    return -1;
  }
  if (!IsNtfs(fullTarget.substr(0, 3))) return -1;
  const std::vector<uint8_t> request = BuildJunctionRequest(fullTarget);
  if (request.empty()) return -1;
  const std::wstring api = fw::LongPath(fullLink);
  bool made = false;
  if (!::CreateDirectoryW(api.c_str(), nullptr)) {
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return -1;
    // A folder already there is accepted unless it is itself a link; `made` stays false, so a
    // failure later leaves it in place.
    const DWORD a = ::GetFileAttributesW(api.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT))
      return -1;
  } else {
    made = true;
  }
  // Backup semantics are needed to open a folder at all.
  fw::Handle h(::CreateFileW(api.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const bool opened = static_cast<bool>(h);
  DWORD returned = 0;
  const bool ok = h && ::DeviceIoControl(h.Get(), kFsctlSetReparsePoint, const_cast<uint8_t*>(request.data()),
                                         static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr);
  // Read before the handle is closed, as closing may change the last error.
  const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
  // The handle shares nothing, so the delete below would fail while it is open.
  h.Reset();
  if (ok) return 0;
  // If the folder did not open, the error is from CreateFileW and says nothing about the request.
  if (unsupported && opened && RefusedAsUnsupported(error)) *unsupported = true;
  if (made) {
    // The folder this call made goes again, through the door, within the
    // folder it was made in.
    TDoorRules rules;
    rules.DenyList = &SystemDenyList();
    rules.RefuseLinkOnTheWay = true;
    rules.AllowedRoot = FinalFolderPath(ScanFileDir(CanonicalPath(api)));
    if (!rules.AllowedRoot.empty()) TFileDoor(std::move(rules)).Delete(api);
  }
  return -1;
}

std::vector<std::wstring> GetNtfsDataDrives() {
  std::vector<std::wstring> out;
  wchar_t windows[MAX_PATH + 1] = {};
  if (::GetSystemWindowsDirectoryW(windows, MAX_PATH + 1) == 0) return out;
  const wchar_t systemDrive = static_cast<wchar_t>(towupper(windows[0]));
  wchar_t drives[512] = {};
  const DWORD n = ::GetLogicalDriveStringsW(511, drives);
  if (n == 0 || n > 511) return out;
  // The roots stand one after another, each ended by a null, and an empty string ends the list.
  for (const wchar_t* d = drives; *d; d += wcslen(d) + 1) {
    const std::wstring root = d;
    if (root.size() < 3 || static_cast<wchar_t>(towupper(root[0])) == systemDrive) continue;
    if (::GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
    if (IsNtfs(root)) out.push_back(root);
  }
  return out;
}

int64_t GetDiskSpace(const std::wstring& root, bool available) {
  ULARGE_INTEGER free{}, total{};
  if (!::GetDiskFreeSpaceExW(root.c_str(), &free, &total, nullptr)) return -1;
  const uint64_t v = available ? free.QuadPart : total.QuadPart;
  // Capped so that a huge value cannot turn negative and pass for the -1 of a failure.
  return v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
}

}  // namespace tools
