/*
 * Services are enumerated through the service manager in batches, and each one is completed from
 * its registry key. The visibility tests turn an image path into an executable, read the company
 * from its version resource and leave the verdict to VisibleByCompany. TProcessMakerCache keeps
 * that verdict per process, so the file is not read again at each refresh; ForgetGone has to be
 * called to drop entries of ended processes.
 */
#include "shell/system/win32/service_list.h"

#include <windows.h>
#include <vector>

#include "framework/handles.h"
#include "shell/system/manager_rules.h"
#include "shell/win32/registry.h"
#include "shell/win32/shell_helpers.h"
using namespace base;

namespace shell {

namespace {

// One registry object serves all services, so the key of the previous one is closed first. If this
// key doesn't open, the record goes in with its default values.
void AppendService(TRegistry& reg, const ENUM_SERVICE_STATUSW& s, TServList& list) {
  tAG_ServData d;
  d.ServiceName = s.lpServiceName;
  d.DisplayName = s.lpDisplayName ? s.lpDisplayName : L"";
  d.CurrentState = static_cast<int32_t>(s.ServiceStatus.dwCurrentState);
  reg.CloseKey();
  if (reg.OpenKeyReadOnly(L"\\SYSTEM\\CurrentControlSet\\Services\\" + d.ServiceName)) {
    d.Description = reg.ReadString(L"Description");
    d.ImagePath = reg.ReadString(L"ImagePath");
    d.Start = reg.ReadInteger(L"Start");
    d.Type = reg.ReadInteger(L"Type");
    d.User = ServiceAccountText(reg.ReadString(L"ObjectName"));
  }
  list.push_back(std::move(d));
}

}  // namespace

void EnumServiceList(TServList& list) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
  if (!manager) return;
  TRegistry reg;
  reg.SetRootKey(kRegRootLocalMachine);
  reg.SetAccess(TRegistry::kKeyRead);
  // Whole entries, so the records' pointers are aligned; the service
  // manager says how many bytes the rest needs, and a listing larger than
  // it hands out at once goes on from the resume handle.
  std::vector<ENUM_SERVICE_STATUSW> buffer(1);
  // Carries the position from call to call; resetting it inside the loop would list the first
  // services again.
  DWORD resume = 0;
  for (int round = 0; round < 1000; ++round) {
    DWORD needed = 0, returned = 0;
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(ENUM_SERVICE_STATUSW));
    const BOOL ok = ::EnumServicesStatusW(manager.Get(), SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(), bytes,
                                          &needed, &returned, &resume);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    // A call that ends with ERROR_MORE_DATA may still have delivered records. They are taken
    // before the buffer is replaced, because their name pointers lead into it.
    for (DWORD i = 0; i < returned && i < buffer.size(); ++i)
      if (buffer[i].lpServiceName != nullptr && buffer[i].lpServiceName[0] != L'\0')
        AppendService(reg, buffer[i], list);
    if (ok || error != ERROR_MORE_DATA) break;
    // `needed` is in bytes and covers the services still to come. With entries of 48 bytes on
    // 64-bit, 4800 bytes make 101 entries, the extra one covering a remainder.
    const size_t wanted = needed / sizeof(ENUM_SERVICE_STATUSW) + 1;
    if (wanted > buffer.size()) buffer.assign(wanted, ENUM_SERVICE_STATUSW{});
  }
}

void GetServiceList(TServList& list) { EnumServiceList(list); }

std::wstring ExecutableCompanyName(const std::wstring& imagePathOrCommand) {
  std::wstring text = ServiceImageToWin32Path(imagePathOrCommand, WindowsFolder());
  if (text.empty()) return {};
  int first = 0, last = 0;
  // True from the finder means it found a path that does not exist.
  if (ExtractExePath(text, first, last, false) || first <= 0 || last < first) return {};
  // The finder's positions count from 1 and include both ends: first 2 and last 9 become substr(1,
  // 8).
  const std::wstring exe = text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  TFileInfo info;
  // A command may leave out the extension, so the name is tried as it stands and then with ".exe".
  if (ReadVersionInfo(exe, info) || ReadVersionInfo(exe + L".exe", info)) return info.CompanyName;
  return {};
}

bool IsServiceShown(const tAG_ServData& service, bool showAll) {
  return showAll || VisibleByCompany(false, ExecutableCompanyName(service.ImagePath));
}

// Hides a device only on evidence: without a usable service name or a readable key it stays
// visible.
bool IsDeviceShown(const tAG_DeviceData& device, bool showAll) {
  if (!device.Hidden || showAll) return true;
  // A service name is one key name: no path through it.
  if (device.Service.empty() || device.Service.find(L'\\') != std::wstring::npos) return true;
  TRegistry reg;
  reg.SetRootKey(kRegRootLocalMachine);
  if (!reg.OpenKeyReadOnly(L"\\SYSTEM\\CurrentControlSet\\Services\\" + device.Service)) return true;
  return VisibleByCompany(false, ExecutableCompanyName(reg.ReadString(L"ImagePath")));
}

// The id finds the entry and the start time proves it, so a reused id is judged afresh. A start
// time of 0 proves nothing and is judged on each call.
bool TProcessMakerCache::MadeBySystemMaker(const TProcessInfo& p) {
  Entry& cached = entries_[p.ProcessId];
  if (cached.createTime != p.CreateTime || cached.createTime == 0) {
    cached.createTime = p.CreateTime;
    cached.maker = !VisibleByCompany(false, p.ImagePath.empty() ? std::wstring() : ExecutableCompanyName(p.ImagePath));
  }
  return cached.maker;
}

// An id that now belongs to a process with another start time is dropped too. erase returns the
// next entry, which keeps the iterator valid.
void TProcessMakerCache::ForgetGone(TProcessList& list) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const TProcessInfo* p = list.Find(it->first);
    it = p && p->CreateTime == it->second.createTime ? std::next(it) : entries_.erase(it);
  }
}

}  // namespace shell
