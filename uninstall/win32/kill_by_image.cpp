#include "uninstall/win32/kill_by_image.h"

#include <windows.h>
#include <tlhelp32.h>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "guard/win32/process_door_win32.h"
#include "uninstall/win32/complete_target_win32.h"
using namespace base;
using namespace guard;

namespace uninstall {

namespace {

std::wstring ImageThrough(HANDLE process) {
  if (!process) return {};
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(process, 0, image.data(), &size)) return {};
  image.resize(size);
  return image;
}

std::wstring ImageOf(DWORD pid) {
  fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return ImageThrough(process.Get());
}

// The file a path names, by identity: the same program reached by another
// spelling ("\\?\", a link, a drive alias) is the same program. Wine's
// volume serial follows the drive a file was reached through, so there
// the file index alone tells it.
struct TImageId {
  bool Known = false;
  DWORD Serial = 0;
  uint64_t Index = 0;
};

TImageId IdOf(const std::wstring& path) {
  TImageId id;
  if (path.empty()) return id;
  fw::Handle file(::CreateFileW(fw::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.Get(), &info)) return id;
  id.Known = true;
  id.Serial = info.dwVolumeSerialNumber;
  id.Index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

// Whether the process's image is the wanted program: by its text, or
// where both files can be opened, by their identity.
bool IsWanted(const std::wstring& image, const std::wstring& wanted, const TImageId& wantedId) {
  if (image.empty()) return false;
  if (SameScanText(FullLongPath(image), wanted)) return true;
  if (!wantedId.Known) return false;
  const TImageId id = IdOf(image);
  return id.Known && id.Index == wantedId.Index && (id.Serial == wantedId.Serial || fw::UnderWine());
}

}  // namespace

std::vector<TEndedProcess> FindProcessesByImage(const std::wstring& path) {
  std::vector<TEndedProcess> found;
  if (path.empty()) return found;
  const std::wstring wanted = FullLongPath(path);
  const TImageId wantedId = IdOf(path);
  fw::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    const std::wstring image = ImageOf(entry.th32ProcessID);
    if (IsWanted(image, wanted, wantedId)) found.push_back({entry.th32ProcessID, image});
  }
  return found;
}

std::vector<TEndedProcess> KillProcessesByImage(const std::wstring& path, std::vector<TKeptProcess>* kept) {
  std::vector<TEndedProcess> ended;
  if (path.empty()) return ended;
  const std::wstring wanted = FullLongPath(path);
  const TImageId wantedId = IdOf(path);
  fw::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ended;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    const DWORD pid = entry.th32ProcessID;
    const std::wstring image = ImageOf(pid);
    if (!IsWanted(image, wanted, wantedId)) continue;
    // The door opens the process by id again: its start time, read from a
    // handle that shows the wanted image, keeps a process that took the id
    // in between from being ended.
    fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !::GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) continue;
    if (!IsWanted(ImageThrough(process.Get()), wanted, wantedId)) continue;
    const int64_t start =
        static_cast<int64_t>((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    const TDoorResult r = GuardedEndProcess(pid, 5000, start);
    if (r.Done())
      ended.push_back({pid, image});
    else if (kept && r.Outcome != TDoorOutcome::NotFound)
      kept->push_back({pid, image, r.Why, r.Refused()});
  }
  return ended;
}

}  // namespace uninstall
