#include "guard/win32/process_door_win32.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "framework/ui_job.h"
#include "guard/final_path_judge.h"
#include "guard/win32/drive_alias_win32.h"
#include "shell/system/process_info.h"
#include "shell/system/protected_system.h"
#include "shell/system/win32/process_list.h"
#include "shell/win32/shell_helpers.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

TDoorResult Result(TDoorOutcome outcome, std::wstring subject, std::wstring why = {}) {
  TDoorResult r;
  r.Outcome = outcome;
  r.Subject = std::move(subject);
  r.Why = std::move(why);
  return r;
}

bool StartedAt(HANDLE process, int64_t createTime) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  return t == createTime;
}

// The final path of the file `path` names, links followed, without its
// "\\?\" and with a drive mapped onto a folder of the Windows folder
// resolved (Wine names such a file by the drive); "" when it cannot be read.
std::wstring ResolvedFinalPath(const std::wstring& path) {
  fw::Handle file(::CreateFileW(fw::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return {};
  const std::wstring final = WithoutLongPrefix(fw::FinalPathOf(file.Get()));
  if (final.empty()) return {};
  const std::wstring folder = AliasedDriveFolder(final, {WindowsFolder()});
  return folder.empty() ? final : JoinPath(folder, final.substr(3));
}

// The system's critical mark (ProcessBreakOnTermination), read through a
// handle with the right to ask, else through the act's own. A system that
// keeps no such mark (Wine answers that the class is unknown) has no
// critical process: No.
TMark CriticalMark(HANDLE process, DWORD pid) {
  constexpr int kProcessBreakOnTermination = 29;
  constexpr LONG kInvalidInfoClass = static_cast<LONG>(0xC0000003);
  constexpr LONG kNotImplemented = static_cast<LONG>(0xC0000002);
  const auto query = fw::LateBound().NtQueryInformationProcess;
  if (!query) return TMark::No;
  // Opened by id while `process` holds the same one: the id cannot pass to
  // another process meanwhile.
  fw::Handle asking(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  LONG status = kInvalidInfoClass;
  ULONG critical = 0;
  for (HANDLE h : {asking.Get(), process}) {
    if (!h) continue;
    ULONG returned = 0;
    status = query(h, kProcessBreakOnTermination, &critical, sizeof critical, &returned);
    if (status >= 0 || status == kInvalidInfoClass || status == kNotImplemented) break;
  }
  if (status == kInvalidInfoClass || status == kNotImplemented) return TMark::No;
  if (status < 0) return TMark::Unknown;
  return critical != 0 ? TMark::Yes : TMark::No;
}

// Which process runs which service, as the service manager listed it at
// `Taken` (the system's time, 100-ns units).
struct TServiceProcesses {
  bool Read = false;
  int64_t Taken = 0;
  uint64_t TakenTick = 0;
  std::vector<std::pair<DWORD, std::wstring>> Running;
};

int64_t Now() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

TServiceProcesses ListServiceProcesses() {
  TServiceProcesses list;
  list.Taken = Now();
  list.TakenTick = ::GetTickCount64();
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
  if (!manager) return list;
  std::vector<BYTE> buffer(64 * 1024);
  DWORD resume = 0;
  for (;;) {
    DWORD needed = 0, count = 0;
    const BOOL all =
        ::EnumServicesStatusExW(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, buffer.data(),
                                static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr);
    if (!all && ::GetLastError() != ERROR_MORE_DATA) return list;
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (entries[i].ServiceStatusProcess.dwProcessId != 0 && entries[i].lpServiceName)
        list.Running.emplace_back(entries[i].ServiceStatusProcess.dwProcessId, entries[i].lpServiceName);
    if (all) break;
    if (count == 0) buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
  }
  list.Read = true;
  return list;
}

// The services the service manager lists as running in the process (its
// handle, and id), each as ServiceFactsOf reads it; false when the list
// cannot be had. Asking the service manager costs milliseconds (ten under
// Wine), and the force delete asks once for each handle it closes: a list
// is used again for a second, for processes that had started before it
// was taken. A service starts in a process of its own or in a host that
// runs others already, so a process listed without one a moment ago is
// no service host now.
bool HostedServicesOf(HANDLE process, DWORD pid, std::vector<TServiceFacts>& out) {
  constexpr uint64_t kReuseMs = 1000;
  static std::mutex mutex;
  static TServiceProcesses last;
  FILETIME created{}, exited{}, kernel{}, user{};
  const bool timed = process && ::GetProcessTimes(process, &created, &exited, &kernel, &user);
  const int64_t started =
      static_cast<int64_t>((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  TServiceProcesses list;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!last.Read || !timed || started >= last.Taken || ::GetTickCount64() - last.TakenTick > kReuseMs)
      last = ListServiceProcesses();
    list = last;
  }
  if (!list.Read) return false;
  for (const auto& [id, name] : list.Running)
    if (id == pid) out.push_back(ServiceFactsOf(name));
  return true;
}

// Facts read through a handle already open on the process: what is judged
// is then the process that will be acted on, whatever happens to its id.
TProcessFacts FactsThrough(HANDLE process, DWORD pid) {
  TProcessFacts f;
  f.Pid = pid;
  f.Opened = process != nullptr;
  std::vector<wchar_t> buffer(32768);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (process && ::QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
    f.ImagePath.assign(buffer.data(), size);
  // The program file names the process; only a process that keeps it back
  // costs a snapshot of all (the force delete asks once for each handle).
  if (!f.ImagePath.empty())
    f.ImageName = ExtractFileName(f.ImagePath);
  else
    f.ImageName = ProcessSnapshotName(pid);
  // The name it was started by may lead through a link or a drive alias.
  if (!f.ImagePath.empty()) {
    const std::wstring final = ResolvedFinalPath(f.ImagePath);
    if (!final.empty()) f.ResolvedImages.push_back(final);
  }
  f.Critical = process ? CriticalMark(process, pid) : TMark::Unknown;
  f.ServicesRead = HostedServicesOf(process, pid, f.HostedServices);
  return f;
}

// The Shell value of Winlogon under the root (this program's own 64-bit
// view), environment variables expanded; empty when there is none.
std::wstring ShellValue(HKEY root) {
  std::vector<wchar_t> value(4096);
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegGetValueW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Shell",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return {};
  return std::wstring(value.data(), wcsnlen(value.data(), value.size()));
}

// This computer's names, as a share path may give them.
const std::vector<std::wstring>& ComputerNames() {
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> out;
    for (COMPUTER_NAME_FORMAT format :
         {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified, ComputerNamePhysicalNetBIOS,
          ComputerNamePhysicalDnsHostname, ComputerNamePhysicalDnsFullyQualified}) {
      wchar_t name[256] = {};
      DWORD size = 256;
      if (::GetComputerNameExW(format, name, &size) && size > 0) out.emplace_back(name, size);
    }
    return out;
  }();
  return names;
}

std::wstring ServiceSubject(const std::wstring& name) { return L"service " + name; }

std::wstring SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
  return out;
}

// The service opened with the rights every act of the door needs, and
// judged through that same handle.
struct TOpenService {
  fw::ServiceHandle Manager;
  fw::ServiceHandle Service;
  DWORD Error = 0;
};

TOpenService OpenForDoor(const std::wstring& name, DWORD access) {
  TOpenService s;
  s.Manager.Reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!s.Manager) {
    s.Error = ::GetLastError();
    return s;
  }
  s.Service.Reset(::OpenServiceW(s.Manager.Get(), name.c_str(), access | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
  if (!s.Service) s.Error = ::GetLastError();
  return s;
}

TServiceFacts FactsThrough(SC_HANDLE service, const std::wstring& name) {
  TServiceFacts f;
  f.Name = name;
  DWORD needed = 0;
  ::QueryServiceConfigW(service, nullptr, 0, &needed);
  if (needed == 0) return f;
  std::vector<unsigned char> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!::QueryServiceConfigW(service, config, needed, &needed)) return f;
  f.ConfigRead = true;
  f.Type = config->dwServiceType;
  f.StartType = config->dwStartType;
  f.BinaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
  // Where the program lies on disk: the system's full form (".." folded,
  // 8.3 names made long) and the final path of the file itself, so a link,
  // junction or drive alias into the Windows folder shows.
  const std::wstring image = ServiceImageFile(f.BinaryPath, f.Name, f.Type, WindowsFolder());
  if (!image.empty()) {
    const std::wstring api = fw::LongPath(image);
    std::vector<wchar_t> full(32768);
    if (const DWORD n = ::GetFullPathNameW(api.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        n > 0 && n < full.size())
      f.ResolvedImages.emplace_back(full.data(), n);
    if (const DWORD n = ::GetLongPathNameW(api.c_str(), full.data(), static_cast<DWORD>(full.size()));
        n > 0 && n < full.size())
      f.ResolvedImages.emplace_back(full.data(), n);
    const std::wstring final = ResolvedFinalPath(image);
    if (!final.empty()) f.ResolvedImages.push_back(final);
  }
  return f;
}

}  // namespace

namespace {

// The system without its shell: what every act but ending a process needs.
TDoorSystem DoorSystemWithoutShell() {
  TDoorSystem s;
  s.OwnPid = ::GetCurrentProcessId();
  s.SystemFolder = SystemFolder();
  s.WindowsFolder = WindowsFolder();
  s.ComputerNames = ComputerNames();
  return s;
}

}  // namespace

TDoorSystem ThisDoorSystem() {
  TDoorSystem s = DoorSystemWithoutShell();
  DWORD shellPid = 0;
  if (HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &shellPid);
  s.ShellPid = shellPid;
  // The machine's shell, and a user's own where one is set; neither set:
  // the system's default.
  std::vector<std::wstring> values{ShellValue(HKEY_LOCAL_MACHINE), ShellValue(HKEY_CURRENT_USER)};
  if (values[0].empty() && values[1].empty()) values[0] = L"explorer.exe";
  for (const std::wstring& value : values)
    for (const std::wstring& program : ShellProgramFiles(value, s.WindowsFolder, s.SystemFolder)) {
      s.ShellPrograms.push_back(program);
      const std::wstring final = ResolvedFinalPath(program);
      if (!final.empty()) s.ShellPrograms.push_back(final);
    }
  return s;
}

TProcessFacts ProcessFactsOf(DWORD pid) {
  fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return FactsThrough(process.Get(), pid);
}

namespace {

// The process opened to be ended and judged through that handle: what
// GuardedEndProcess acts on, and what ProcessEndRefusal answers without
// acting, so the question and the act cannot differ.
struct TEndJudged {
  fw::Handle Process;
  TProcessFacts Facts;
  std::wstring Why;
};

TEndJudged JudgeEnd(DWORD pid) {
  TEndJudged j;
  const TDoorSystem system = ThisDoorSystem();
  j.Facts.Pid = pid;
  // Judged before it is opened too: the system's own processes are not
  // even asked for a handle to end them.
  if (pid == system.OwnPid || IsSystemProcessId(pid)) {
    j.Facts.ImageName = ProcessSnapshotName(pid);
    j.Why = ProcessRefusal(j.Facts, TProcessAct::End, system);
    return j;
  }
  j.Process.Reset(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  j.Facts = FactsThrough(j.Process.Get(), pid);
  // A protected process is refused even when it cannot be opened: its
  // program unknown, its name decides.
  j.Why = ProcessRefusal(j.Facts, TProcessAct::End, system);
  return j;
}

}  // namespace

std::wstring ProcessEndRefusal(DWORD pid, TProcessFacts* facts) {
  TEndJudged j = JudgeEnd(pid);
  if (facts) *facts = std::move(j.Facts);
  return std::move(j.Why);
}

TDoorResult GuardedEndProcess(DWORD pid, DWORD waitMs, int64_t createTime) {
  TEndJudged j = JudgeEnd(pid);
  const fw::Handle& process = j.Process;
  const std::wstring subject = ProcessSubject(j.Facts);
  if (!j.Why.empty()) return Result(TDoorOutcome::Refused, subject, std::move(j.Why));
  // An ended process stays openable while anyone holds a handle to it.
  if (!process || ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0)
    return Result(TDoorOutcome::NotFound, subject, L"no such process, or no right to end it");
  // The id may have passed to another process since the list was taken.
  if (createTime != 0 && !StartedAt(process.Get(), createTime))
    return Result(TDoorOutcome::NotFound, subject, L"the process has ended; another now has its id");
  if (!::TerminateProcess(process.Get(), 0))
    return Result(TDoorOutcome::Failed, subject, SystemMessage(::GetLastError()));
  if (::WaitForSingleObject(process.Get(), waitMs) != WAIT_OBJECT_0)
    return Result(TDoorOutcome::Unfinished, subject, L"the process was told to end and is still there");
  return Result(TDoorOutcome::Done, subject);
}

TDoorResult GuardedCloseHandle(DWORD pid, uintptr_t handle) {
  const TDoorSystem system = DoorSystemWithoutShell();
  fw::Handle process(::OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  // Where only the right to copy handles is had, the name alone judges
  // (a protected name then counts as the system's).
  if (!process) process.Reset(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  const TProcessFacts facts = FactsThrough(process.Get(), pid);
  const std::wstring subject = ProcessSubject(facts);
  if (std::wstring why = ProcessRefusal(facts, TProcessAct::CloseHandle, system); !why.empty())
    return Result(TDoorOutcome::Refused, subject, why);
  if (!process) return Result(TDoorOutcome::NotFound, subject, L"the process cannot be opened to close its handle");
  HANDLE copy = nullptr;
  const BOOL closed = ::DuplicateHandle(process.Get(), reinterpret_cast<HANDLE>(handle), ::GetCurrentProcess(), &copy,
                                        0, FALSE, DUPLICATE_CLOSE_SOURCE);
  const DWORD error = ::GetLastError();
  fw::Handle own(copy);
  if (!closed) return Result(TDoorOutcome::Failed, subject, SystemMessage(error));
  return Result(TDoorOutcome::Done, subject);
}

TServiceFacts ServiceFactsOf(const std::wstring& name) {
  TOpenService s = OpenForDoor(name, 0);
  if (!s.Service) {
    TServiceFacts f;
    f.Name = name;
    f.Exists = s.Error != ERROR_SERVICE_DOES_NOT_EXIST && s.Error != ERROR_INVALID_NAME;
    return f;
  }
  return FactsThrough(s.Service.Get(), name);
}

std::wstring ServiceDeleteRefusal(const std::wstring& name) {
  const TServiceFacts facts = ServiceFactsOf(name);
  return facts.Exists ? ServiceRefusal(facts, TServiceAct::Delete, DoorSystemWithoutShell()) : std::wstring();
}

std::vector<std::wstring> ServiceProgramFiles(const std::wstring& name) {
  const TServiceFacts facts = ServiceFactsOf(name);
  std::vector<std::wstring> files;
  if (!facts.ConfigRead) return files;
  auto add = [&](const std::wstring& path) {
    const std::wstring plain = WithoutLongPrefix(path);
    const DWORD a = ::GetFileAttributesW(fw::LongPath(plain).c_str());
    if (plain.empty() || a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (std::none_of(files.begin(), files.end(), [&](const std::wstring& f) { return f == plain; }))
      files.push_back(plain);
    return true;
  };
  for (const std::wstring& image : facts.ResolvedImages) add(image);
  if (files.empty()) {
    const std::wstring line = ServiceImageFile(facts.BinaryPath, facts.Name, facts.Type, WindowsFolder());
    for (size_t at = line.find(L' '); at != std::wstring::npos; at = line.find(L' ', at + 1))
      if (add(line.substr(0, at))) break;
  }
  return files;
}

TDoorResult GuardedStopService(const std::wstring& name, TJobContext& job, uint32_t waitMs) {
  const std::wstring subject = ServiceSubject(name);
  TOpenService s = OpenForDoor(name, SERVICE_STOP);
  if (!s.Service) {
    // Judged by name alone: a protected service stays refused even when it
    // cannot be opened.
    if (IsProtectedServiceName(name)) return Result(TDoorOutcome::Refused, subject, kProtectedServiceText);
    return s.Error == ERROR_SERVICE_DOES_NOT_EXIST ? Result(TDoorOutcome::NotFound, subject, L"no such service")
                                                   : Result(TDoorOutcome::Failed, subject, SystemMessage(s.Error));
  }
  if (std::wstring why =
          ServiceRefusal(FactsThrough(s.Service.Get(), name), TServiceAct::Stop, DoorSystemWithoutShell());
      !why.empty())
    return Result(TDoorOutcome::Refused, subject, why);
  SERVICE_STATUS status{};
  if (!::QueryServiceStatus(s.Service.Get(), &status))
    return Result(TDoorOutcome::Failed, subject, SystemMessage(::GetLastError()));
  if (status.dwCurrentState == SERVICE_STOPPED) return Result(TDoorOutcome::Done, subject);
  ::ControlService(s.Service.Get(), SERVICE_CONTROL_STOP, &status);
  const uint64_t end = job.NowMs() + waitMs;
  for (;;) {
    if (!::QueryServiceStatus(s.Service.Get(), &status))
      return Result(TDoorOutcome::Failed, subject, SystemMessage(::GetLastError()));
    if (status.dwCurrentState == SERVICE_STOPPED) return Result(TDoorOutcome::Done, subject);
    // A service that never stops must not hold its caller up (a removal
    // still deletes its entry, and the service manager drops it once it
    // ends).
    if (job.Cancelled() || job.NowMs() >= end)
      return Result(TDoorOutcome::Unfinished, subject, L"the service was asked to stop and still runs");
    job.SleepAndPump(100);
  }
}

TDoorResult GuardedDeleteService(const std::wstring& name) {
  const std::wstring subject = ServiceSubject(name);
  TOpenService s = OpenForDoor(name, SERVICE_STOP | DELETE);
  if (!s.Service) {
    if (IsProtectedServiceName(name)) return Result(TDoorOutcome::Refused, subject, kProtectedServiceText);
    return s.Error == ERROR_SERVICE_DOES_NOT_EXIST ? Result(TDoorOutcome::NotFound, subject, L"no such service")
                                                   : Result(TDoorOutcome::Failed, subject, SystemMessage(s.Error));
  }
  if (std::wstring why =
          ServiceRefusal(FactsThrough(s.Service.Get(), name), TServiceAct::Delete, DoorSystemWithoutShell());
      !why.empty())
    return Result(TDoorOutcome::Refused, subject, why);
  SERVICE_STATUS status{};
  if (::QueryServiceStatus(s.Service.Get(), &status) && status.dwCurrentState != SERVICE_STOPPED)
    ::ControlService(s.Service.Get(), SERVICE_CONTROL_STOP, &status);
  if (!::DeleteService(s.Service.Get())) return Result(TDoorOutcome::Failed, subject, SystemMessage(::GetLastError()));
  return Result(TDoorOutcome::Done, subject);
}

bool StopServiceAndWait(const std::wstring& name, TJobContext& job, uint32_t waitMs) {
  return GuardedStopService(name, job, waitMs).Done();
}

bool StopServiceByName(const std::wstring& name) {
  fw::ThreadJob job;
  return GuardedStopService(name, job).Done();
}

bool DeleteServiceByName(const std::wstring& name) { return GuardedDeleteService(name).Done(); }

}  // namespace guard
