#include "uninstall/win32/kill_by_image.h"

#include <windows.h>
#include <tlhelp32.h>

#include "framework/handles.h"
#include "guard/related_name_matcher.h"
#include "uninstall/win32/complete_target_win32.h"
using namespace guard;

namespace uninstall {

namespace {

std::wstring ImageOf(DWORD pid) {
  fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(process.Get(), 0, image.data(), &size)) return {};
  image.resize(size);
  return image;
}

}  // namespace

std::vector<TEndedProcess> KillProcessesByImage(const std::wstring& path) {
  std::vector<TEndedProcess> ended;
  if (path.empty()) return ended;
  const std::wstring wanted = FullLongPath(path);
  fw::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ended;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    const DWORD pid = entry.th32ProcessID;
    if (pid == self || pid <= 9) continue;
    const std::wstring image = ImageOf(pid);
    if (image.empty() || !SameScanText(FullLongPath(image), wanted)) continue;
    // Opened again by id: between the listing and now the process may have
    // ended, and the id been given to another, so its image is checked once more.
    fw::Handle process(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!process) continue;
    std::wstring again(32768, L'\0');
    DWORD size = static_cast<DWORD>(again.size());
    if (!::QueryFullProcessImageNameW(process.Get(), 0, again.data(), &size)) continue;
    again.resize(size);
    if (!SameScanText(FullLongPath(again), wanted)) continue;
    if (!::TerminateProcess(process.Get(), 0)) continue;
    ::WaitForSingleObject(process.Get(), 5000);
    ended.push_back({pid, image});
  }
  return ended;
}

}  // namespace uninstall
