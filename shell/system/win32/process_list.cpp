/*
 * One native query fills a buffer with chained process records, which are copied into portable
 * entries and handed to TProcessList::Apply together with the job's clock, the processor count and
 * a probe. The probe gives Apply a way to ask for a process's path and user, each of which opens
 * the process by id. The buffer and the entries live in a function static and are reused by the
 * next refresh. The remaining functions stand alone: they read tokens and SIDs, enable a privilege
 * and check that an id still means the same process.
 */
#include "shell/system/win32/process_list.h"

#include <algorithm>
#include <sddl.h>
#include <tlhelp32.h>
#include <vector>
#include <winternl.h>

#include "base/path_text.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "shell/system/protected_system.h"
#include "shell/win32/shell_helpers.h"
using namespace base;

namespace shell {

// The records are read straight from system memory, so a header that lays these structures out
// differently must stop the 64-bit build. VM_COUNTERS, for one, is 11 slots of 8 bytes, the 4-byte
// fault count being padded: 88. A 32-bit build passes unchecked.
static_assert(sizeof(void*) != 8 || sizeof(SYSTEM_BASIC_INFORMATION) == 64);
static_assert(sizeof(void*) != 8 || sizeof(VM_COUNTERS) == 88);

namespace {

constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);
// Bounds the growth in TakeSnapshot: a snapshot that would need more than 256 MB is given up.
constexpr size_t kMaxSnapshotBytes = 256u << 20;

int64_t Ticks(const LARGE_INTEGER& v) { return v.QuadPart; }

TVmCounters VmOf(const VM_COUNTERS& c) {
  TVmCounters v;
  v.PeakVirtualSize = c.PeakVirtualSize;
  v.VirtualSize = c.VirtualSize;
  v.PageFaultCount = c.PageFaultCount;
  v.PeakWorkingSetSize = c.PeakWorkingSetSize;
  v.WorkingSetSize = c.WorkingSetSize;
  v.QuotaPeakPagedPoolUsage = c.QuotaPeakPagedPoolUsage;
  v.QuotaPagedPoolUsage = c.QuotaPagedPoolUsage;
  v.QuotaPeakNonPagedPoolUsage = c.QuotaPeakNonPagedPoolUsage;
  v.QuotaNonPagedPoolUsage = c.QuotaNonPagedPoolUsage;
  v.PagefileUsage = c.PagefileUsage;
  v.PeakPagefileUsage = c.PeakPagefileUsage;
  return v;
}

TIoCounters IoOf(const IO_COUNTERS& c) {
  return {c.ReadOperationCount, c.WriteOperationCount, c.OtherOperationCount,
          c.ReadTransferCount,  c.WriteTransferCount,  c.OtherTransferCount};
}

// The snapshot buffer and entries, kept from refresh to refresh so that a
// refresh allocates only when the system has more to say than last time.
struct SnapshotState {
  // Elements of 8 bytes keep the buffer aligned for the records laid over it; 256 KB makes 32768
  // of them.
  std::vector<uint64_t> buffer = std::vector<uint64_t>((256u << 10) / sizeof(uint64_t));
  std::vector<TProcessSnapshotEntry> entries;
};

// Fills `entries` with one item per process. When the query fails it returns before touching them;
// false also means that no record was found.
bool TakeSnapshot(SnapshotState& s) {
  const auto query = fw::LateBound().NtQuerySystemInformation;
  if (!query) return false;
  ULONG returned = 0;
  LONG status = 0;
  for (;;) {
    const size_t bytes = s.buffer.size() * sizeof(uint64_t);
    returned = 0;
    status = query(5 /*SystemProcessInformation*/, s.buffer.data(), static_cast<ULONG>(bytes), &returned);
    if (status != kStatusInfoLengthMismatch && status != kStatusBufferOverflow && status != kStatusBufferTooSmall)
      break;
    // At least doubles, and leaves 64 KB beyond what was asked for, since processes may start
    // before the next try. From 256 KB, an answer of 300 KB gives 512 KB, one of 600 KB gives 664
    // KB.
    const size_t wanted = std::max<size_t>(bytes * 2, static_cast<size_t>(returned) + (64u << 10));
    if (wanted > kMaxSnapshotBytes) return false;
    s.buffer.assign(wanted / sizeof(uint64_t) + 1, 0);
  }
  if (status < 0) return false;
  const auto* base = reinterpret_cast<const BYTE*>(s.buffer.data());
  // The reported length is held to the buffer's own size, so the walk below can't leave the
  // buffer; a length of 0 means the whole buffer.
  const size_t size =
      std::min<size_t>(returned ? returned : s.buffer.size() * sizeof(uint64_t), s.buffer.size() * sizeof(uint64_t));
  size_t count = 0;
  size_t offset = 0;
  // A record is read only if its fixed part fits in what is left.
  while (offset + sizeof(SYSTEM_PROCESS_INFORMATION) <= size) {
    const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(base + offset);
    // Entries of the last refresh are overwritten in place, so every field has to be set below or
    // an old value would show through.
    if (count == s.entries.size()) s.entries.emplace_back();
    TProcessSnapshotEntry& e = s.entries[count++];
    e.ProcessId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->UniqueProcessId));
    // The name lies in the buffer; one pointing elsewhere is not read.
    const auto* name = reinterpret_cast<const BYTE*>(p->ImageName.Buffer);
    // Length counts bytes, not characters; the mask drops an odd last byte.
    const size_t nameBytes = p->ImageName.Length & ~1u;
    if (name != nullptr && name >= base && name + nameBytes <= base + size)
      e.ImageName.assign(reinterpret_cast<const wchar_t*>(name), nameBytes / sizeof(wchar_t));
    else
      e.ImageName.clear();
    e.CreateTime = Ticks(p->CreateTime);
    e.UserTime = Ticks(p->UserTime);
    e.KernelTime = Ticks(p->KernelTime);
    e.Vm = VmOf(p->VirtualMemoryCounters);
    e.Io = IoOf(p->IoCounters);
    // The offset is relative to this record, and 0 marks the last one.
    if (p->NextEntryOffset == 0) break;
    offset += p->NextEntryOffset;
  }
  // Drops what a longer earlier snapshot left behind: after 200 processes, a snapshot of 180 cuts
  // the last 20.
  s.entries.resize(count);
  return count > 0;
}

// Asks the native call first and falls back to GetSystemInfo; the result is at least 1.
uint32_t ProcessorCount() {
  const auto query = fw::LateBound().NtQuerySystemInformation;
  SYSTEM_BASIC_INFORMATION basic{};
  ULONG returned = 0;
  if (query && query(0 /*SystemBasicInformation*/, &basic, sizeof basic, &returned) >= 0 &&
      basic.NumberOfProcessors > 0)
    return static_cast<uint32_t>(static_cast<unsigned char>(basic.NumberOfProcessors));
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

class Win32ProcessProbe final : public TProcessProbe {
 public:
  std::wstring ImagePath(uint32_t pid, std::wstring_view) override { return GetProcessImagePath(pid); }
  std::wstring UserName(uint32_t pid) override {
    fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    std::wstring user, domain;
    if (!process || !GetProcessUser(process.Get(), user, domain)) return {};
    return JoinUserName(domain, user);
  }
};

}  // namespace

// The statics are set up on the first call and shared by later ones, so the processors are counted
// once. A failed snapshot returns before Apply, which leaves the list alone.
void RefreshProcessList(TProcessList& list, TJobContext& job) {
  static SnapshotState state;
  static const uint32_t processors = ProcessorCount();
  if (!TakeSnapshot(state)) return;
  Win32ProcessProbe probe;
  list.Apply(state.entries, job.NowMs(), processors, probe);
}

// Tries buffers of 261, 1044, 4176 and 16704 characters, growing only when the system says the
// buffer was too small; another error ends it with an empty text.
std::wstring GetProcessImagePath(DWORD pid) {
  fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Goes in as the room in characters and comes back as the length without the terminator, so it
    // is set again for each try.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (::QueryFullProcessImageNameW(process.Get(), 0, buffer.data(), &size)) return std::wstring(buffer.data(), size);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    buffer.resize(buffer.size() * 4);
  }
  return {};
}

// The system allocates the text, so it is copied and then released with LocalFree.
std::wstring SidToString(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text) || text == nullptr) return {};
  std::wstring out = text;
  ::LocalFree(text);
  return out;
}

bool GetProcessUser(HANDLE process, std::wstring& user, std::wstring& domain) {
  user.clear();
  domain.clear();
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &opened)) return false;
  fw::Handle token(opened);
  DWORD needed = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &needed);
  if (needed == 0 || needed > 65536) return false;
  // The TOKEN_USER at the front holds a pointer, hence the 8-byte elements. The SID it points to
  // lies in this same buffer, which must therefore stay unchanged until the last use of `sid`.
  std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), needed, &needed)) return false;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<wchar_t> name(256), dom(256);
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD nameSize = static_cast<DWORD>(name.size()), domSize = static_cast<DWORD>(dom.size());
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name.data(), &nameSize, dom.data(), &domSize, &use)) {
      user = name.data();
      domain = dom.data();
      break;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    // A failed lookup puts the needed sizes in both variables. The maximum keeps the buffer that
    // was large enough from shrinking when only the other was too small.
    name.resize(std::max<size_t>(nameSize + 1, name.size()));
    dom.resize(std::max<size_t>(domSize + 1, dom.size()));
  }
  // A lookup that gave no name still counts as success, with the SID's text standing in for the
  // user.
  if (user.empty()) {
    user = SidToString(sid);
    domain.clear();
  }
  return true;
}

bool EnablePrivilege(const wchar_t* name) {
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return false;
  fw::Handle token(opened);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // The null system name looks the privilege up on this machine.
  if (!::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return false;
  if (!::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr)) return false;
  // Success with ERROR_NOT_ALL_ASSIGNED: the token does not hold it.
  return ::GetLastError() == ERROR_SUCCESS;
}

namespace {
// Joins the two halves of the FILETIME into one count of 100-ns units, the form the snapshot uses:
// high 1 and low 2 give 4294967298. The match must be exact.
bool StartedAt(HANDLE process, int64_t createTime) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  return t == createTime;
}
}  // namespace

// An id can be given to a new process once the old one is gone, so the start time decides. The
// wait of 0 ms only asks whether the process has ended: an ended one can still be opened while
// somebody holds a handle to it. SYNCHRONIZE is requested for that wait.
bool IsSameProcess(DWORD pid, int64_t createTime) {
  fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  return process && ::WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0 && StartedAt(process.Get(), createTime);
}

std::wstring ProcessSnapshotName(DWORD pid) {
  fw::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return {};
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID != pid) continue;
    return ExtractFileName(entry.szExeFile);
  }
  return {};
}

}  // namespace shell
