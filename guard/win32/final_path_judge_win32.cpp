#include "guard/win32/final_path_judge_win32.h"

#include <windows.h>

#include <cstring>

#include "framework/files.h"
#include "framework/handles.h"

namespace guard {

namespace {

fw::Handle OpenForPlace(const std::wstring& path, bool followLast) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLast ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return fw::Handle(::CreateFileW(fw::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  flags, nullptr));
}

// FILE_ID_INFO and its class (Windows 8 on), which the headers hide for
// the Windows 7 target: a 64-bit volume serial and a 128-bit file id.
struct TFileIdInfo {
  ULONGLONG VolumeSerialNumber;
  BYTE Identifier[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

bool IdentityOf(HANDLE h, TFileIdentity& id) {
  TFileIdInfo info{};
  if (::GetFileInformationByHandleEx(h, kFileIdInfo, &info, sizeof info)) {
    id.Volume = info.VolumeSerialNumber;
    std::memcpy(&id.Low, info.Identifier, sizeof id.Low);
    std::memcpy(&id.High, info.Identifier + sizeof id.Low, sizeof id.High);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION basic{};
  if (!::GetFileInformationByHandle(h, &basic)) return false;
  id.Volume = basic.dwVolumeSerialNumber;
  id.Low = (static_cast<uint64_t>(basic.nFileIndexHigh) << 32) | basic.nFileIndexLow;
  id.High = 0;
  return true;
}

// Where the root of a drive form path ends: "C:\" or "\\server\share\".
size_t RootEnd(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
  if (path.rfind(L"\\\\", 0) != 0) return 0;
  const size_t server = path.find(L'\\', 2);
  if (server == std::wstring::npos) return 0;
  const size_t share = path.find(L'\\', server + 1);
  return share == std::wstring::npos ? path.size() : share + 1;
}

}  // namespace

std::wstring FinalPathOfPath(const std::wstring& path) {
  const fw::Handle h = OpenForPlace(path, false);
  if (!h) return {};
  return WithoutLongPrefix(fw::FinalPathOf(h.Get()));
}

bool TFinalPathSourceWin32::Place(const std::wstring& path, TFinalPlace& place) {
  place = TFinalPlace();
  const fw::Handle h = OpenForPlace(path, false);
  if (!h) return false;
  place.FinalPath = WithoutLongPrefix(fw::FinalPathOf(h.Get()));
  TFileIdentity self;
  if (place.FinalPath.empty() || !IdentityOf(h.Get(), self)) return false;
  place.Chain.push_back(self);
  const size_t root = RootEnd(place.FinalPath);
  if (root == 0) return false;
  // Every folder above it on the final path, up to the root: a drive that
  // aliases a folder of another shows there as that folder.
  std::wstring folder = place.FinalPath;
  while (folder.size() > root) {
    const size_t cut = folder.find_last_of(L'\\', folder.size() - 1);
    if (cut == std::wstring::npos || cut + 1 < root) break;
    folder.resize(cut + 1 > root ? cut : root);
    TFileIdentity id;
    if (!Identity(folder, id)) return false;
    place.Chain.push_back(id);
  }
  return true;
}

bool TFinalPathSourceWin32::Identity(const std::wstring& path, TFileIdentity& id) {
  const fw::Handle h = OpenForPlace(path, true);
  return h && IdentityOf(h.Get(), id);
}

}  // namespace guard
