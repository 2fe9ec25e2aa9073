/*
 * Recognises one folder reached under two drive letters by comparing file identities.
 * FileIdentityOf reads the identity from a handle, and WalkFolderIdentities cuts a final path at
 * its backslashes and hands each folder's identity to a visitor. TKnownFolders::Resolve uses that
 * walk to find a folder it knows and rewrites the path from there. Its table is filled on the
 * first call that gets past the drive check, then kept in the object.
 */
#include "guard/win32/identity_walk_win32.h"

#include <cstring>
#include <utility>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

// FILE_ID_INFO and its class (Windows 8 on), which the headers hide for
// the Windows 7 target: a 64-bit volume serial and a 128-bit file id.
struct TFileIdInfo {
  ULONGLONG VolumeSerialNumber;
  BYTE Identifier[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

// Where the root of a drive form path ends: "C:\" or "\\server\share\".
size_t RootEnd(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
  if (path.rfind(L"\\\\", 0) != 0) return 0;
  const size_t server = path.find(L'\\', 2);
  if (server == std::wstring::npos) return 0;
  const size_t share = path.find(L'\\', server + 1);
  // For "\\srv\pub\a" the root ends at 10, past the backslash after the share; "\\srv\pub" is a
  // root as a whole, and "\\srv" has none (0).
  return share == std::wstring::npos ? path.size() : share + 1;
}

bool OnDrive(const std::wstring& path, wchar_t drive) {
  // Clearing bit 0x20 makes an ASCII letter upper case ('c' 0x63 to 'C' 0x43), so drive must be
  // passed in upper case.
  return path.size() >= 3 && path[1] == L':' && (path[0] & ~0x20) == drive;
}

}  // namespace

bool FileIdentityOf(HANDLE handle, TFileIdentity& id) {
  id = TFileIdentity();
  TFileIdInfo info{};
  if (::GetFileInformationByHandleEx(handle, kFileIdInfo, &info, sizeof info)) {
    id.Volume = info.VolumeSerialNumber;
    std::memcpy(&id.Low, info.Identifier, sizeof id.Low);
    std::memcpy(&id.High, info.Identifier + sizeof id.Low, sizeof id.High);
    return true;
  }
  // This call gives a 64-bit index, so High stays 0 from the reset above.
  BY_HANDLE_FILE_INFORMATION basic{};
  if (!::GetFileInformationByHandle(handle, &basic)) return false;
  id.Volume = fw::UnderWine() ? 0 : basic.dwVolumeSerialNumber;
  id.Low = (static_cast<uint64_t>(basic.nFileIndexHigh) << 32) | basic.nFileIndexLow;
  return true;
}

bool FileIdentityOfPath(const std::wstring& path, bool followLast, TFileIdentity& id) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLast ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const fw::Handle h(::CreateFileW(fw::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   flags, nullptr));
  return h && FileIdentityOf(h.Get(), id);
}

bool WalkFolderIdentities(const std::wstring& final, const TFolderVisit& visit) {
  const size_t root = RootEnd(final);
  if (root == 0) return false;
  for (size_t end = root;;) {
    const std::wstring folder = final.substr(0, end);
    TFileIdentity id;
    if (!FileIdentityOfPath(folder, true, id)) return false;
    if (!visit(folder, id) || end >= final.size()) return true;
    // For "C:\a\b\name" end goes 3, 4, 6, which gives "C:\", "C:\a" and "C:\a\b"; no backslash
    // follows the last name, so it is not visited.
    end = final.find(L'\\', end + 1);
    if (end == std::wstring::npos) return true;
  }
}

TKnownFolders::TKnownFolders(std::vector<std::wstring> folders) : folders_(std::move(folders)) {}

std::wstring TKnownFolders::Resolve(const std::wstring& final) {
  if (final.size() < 3 || final[1] != L':') return final;
  const wchar_t drive = static_cast<wchar_t>(final[0] & ~0x20);
  for (const std::wstring& f : folders_)
    if (OnDrive(f, drive)) return final;
  if (!read_) {
    // Set before the reading, so a folder that cannot be opened now stays unknown for the life of
    // the object.
    read_ = true;
    for (std::wstring f : folders_)
      while (!f.empty() && !IsCanonicalRoot(f)) {
        bool seen = false;
        for (const TKnown& k : known_) seen = seen || SameScanText(k.Path, f);
        TFileIdentity id;
        if (!seen && f.size() >= 3 && f[1] == L':' && FileIdentityOfPath(f, false, id)) known_.push_back({f, id});
        const std::wstring up = ScanFileDir(f);
        if (up == f) break;
        f = up;
      }
  }
  if (known_.empty()) return final;
  std::wstring resolved = final;
  // The walk's result can be dropped: if a folder cannot be read, resolved still holds final.
  WalkFolderIdentities(final, [&](const std::wstring& folder, const TFileIdentity& id) {
    for (const TKnown& k : known_)
      if (k.Id == id) {
        // A drive root ends in its own backslash, other folders do not: in "X:\sub\f" a match on
        // "X:\" leaves "sub\f" (rest 3), one on "X:\sub" leaves "f" (rest 7). With nothing left,
        // the known path stands alone.
        const size_t rest = folder.size() + (folder.back() == L'\\' ? 0 : 1);
        resolved = rest >= final.size() ? k.Path : JoinPath(k.Path, final.substr(rest));
        return false;
      }
    return true;
  });
  return resolved;
}

}  // namespace guard
