/*
 * Finds which processes keep given files busy, through open handles, mapped views or loaded
 * modules. The handle search runs on a worker thread because asking a handle for its name can
 * block: FindHolderHandles watches the worker and, when one query takes too long, abandons it and
 * starts another behind that handle. Workers share one search state through shared pointers, so an
 * abandoned thread can finish late without touching freed memory. The mapping and module searches
 * walk process snapshots on the caller's own thread.
 */
#include "tools/remover/win32/file_holders.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <psapi.h>
#include <tlhelp32.h>
#include <unordered_map>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"

using namespace base;

namespace tools {

namespace {

// The search's state, shared by the caller and each thread that works
// through the handles: a thread the caller gave up on may come back from
// its query long after the call returned, and must find all it uses.
struct TSearchState {
  // Handles and Targets are filled before the first worker starts and only read afterwards, so
  // they need no lock. Found and Queried are touched only under Lock.
  std::vector<THandleEntry> Handles;
  THeldPathSet Targets;
  std::mutex Lock;
  std::vector<THolderHandle> Found;
  size_t Queried = 0;
};

// One thread's stretch of the handle list. The thread writes Current and AskedAt for the caller to
// watch; the caller writes GivenUp to dismiss the thread.
struct TWorker {
  std::shared_ptr<TSearchState> State;
  size_t From = 0;
  // The handle being asked now, and since when (0: none).
  std::atomic<size_t> Current{0};
  std::atomic<uint64_t> AskedAt{0};
  std::atomic<bool> GivenUp{false};
  fw::Handle Done;
  HMODULE Pin = nullptr;  // this code's module, kept loaded while the thread runs
};

// Copies each handle into this process, asks the copy for its path and matches that against the
// targets. Handles that cannot be copied are passed over.
void Search(TWorker& w) {
  TSearchState& s = *w.State;
  uint32_t openPid = 0;
  fw::Handle process;
  // What each file object was found to be: its other handles (copies,
  // inherited ones) need no question of their own.
  std::unordered_map<uintptr_t, size_t> objects;
  for (size_t i = w.From; i < s.Handles.size() && !w.GivenUp; ++i) {
    const THandleEntry& e = s.Handles[i];
    w.Current = i;
    if (e.Object != 0) {
      if (const auto known = objects.find(e.Object); known != objects.end()) {
        std::lock_guard<std::mutex> lock(s.Lock);
        // The caller sets GivenUp under the same lock, so a dismissed thread adds nothing to Found
        // once the caller has moved on.
        if (w.GivenUp) break;
        if (known->second != THeldPathSet::npos) s.Found.push_back({e.Pid, e.Handle, known->second});
        continue;
      }
    }
    // The process stays open while successive entries share its pid. If opening fails, the pid is
    // still remembered, so its further handles are skipped without another try.
    if (e.Pid != openPid) {
      openPid = e.Pid;
      process.Reset(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, e.Pid));
    }
    if (!process) continue;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(process.Get(), reinterpret_cast<HANDLE>(e.Handle), ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
      continue;
    fw::Handle own(copy);
    // Set before the type query, since that call can hang as well as the name query; zero again
    // once both have returned, so the caller times nothing else.
    w.AskedAt = ::GetTickCount64();
    // A pipe's or a console's name query can wait for its other end for
    // ever: only disk files are asked.
    const bool disk = ::GetFileType(own.Get()) == FILE_TYPE_DISK;
    const std::wstring name = disk ? fw::FinalPathOf(own.Get()) : std::wstring();
    w.AskedAt = 0;
    if (!disk) {
      if (e.Object != 0) objects.emplace(e.Object, THeldPathSet::npos);
      continue;
    }
    const size_t target = name.empty() ? THeldPathSet::npos : s.Targets.Match(name);
    // A disk file whose name could not be read is remembered as no target too, so its copies are
    // not asked either.
    if (e.Object != 0) objects.emplace(e.Object, target);
    std::lock_guard<std::mutex> lock(s.Lock);
    if (w.GivenUp) break;
    ++s.Queried;
    if (target != THeldPathSet::npos) s.Found.push_back({e.Pid, e.Handle, target});
  }
  ::SetEvent(w.Done.Get());
}

DWORD WINAPI SearchThread(void* parameter) {
  auto* owned = static_cast<std::shared_ptr<TWorker>*>(parameter);
  // Read before the delete below, which may drop the last reference to the worker.
  const HMODULE pin = (*owned)->Pin;
  Search(**owned);
  // Has to happen by hand before the exit call: FreeLibraryAndExitThread does not return, so no
  // destructor would run after it.
  delete owned;
  // The module may be unloaded by the caller as soon as this returns.
  if (pin) ::FreeLibraryAndExitThread(pin, 0);
  return 0;
}

std::shared_ptr<TWorker> StartWorker(const std::shared_ptr<TSearchState>& state, size_t from) {
  auto w = std::make_shared<TWorker>();
  w->State = state;
  w->From = from;
  w->Current = from;
  w->Done.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&SearchThread), &w->Pin);
  if (!w->Done) return nullptr;
  // The thread gets a reference of its own on the heap, which keeps the worker and the search
  // state alive however long it runs.
  auto* parameter = new std::shared_ptr<TWorker>(w);
  // The thread's handle is closed on return, which does not stop the thread; its end is learned
  // through Done.
  fw::Handle thread(::CreateThread(nullptr, 0, SearchThread, parameter, 0, nullptr));
  // Without a thread, nobody else would free the parameter or release the module.
  if (!thread) {
    delete parameter;
    if (w->Pin) ::FreeLibrary(w->Pin);
    return nullptr;
  }
  return w;
}

}  // namespace

// Works through the whole table and returns the matches, with the number of disk files asked in
// `queried` if that is not null. If a worker cannot be started, the result holds what was found
// until then.
std::vector<THolderHandle> FindHolderHandles(const THandleTable& table, const THeldPathSet& targets, uint32_t boundMs,
                                             size_t* queried) {
  auto state = std::make_shared<TSearchState>();
  state->Handles = table.Files();
  state->Targets = targets;
  size_t from = 0;
  while (from < state->Handles.size()) {
    std::shared_ptr<TWorker> w = StartWorker(state, from);
    if (!w) break;
    bool finished = false;
    while (!finished) {
      finished = ::WaitForSingleObject(w->Done.Get(), 20) == WAIT_OBJECT_0;
      // Copied once, so that the zero test and the subtraction see the same value. The check runs
      // about every 20 ms, so a thread is dropped slightly later than boundMs.
      const uint64_t asked = w->AskedAt;
      if (!finished && asked != 0 && ::GetTickCount64() - asked > boundMs) {
        // Stuck on one handle: the rest goes to a new thread.
        std::lock_guard<std::mutex> lock(state->Lock);
        w->GivenUp = true;
        // Stuck on entry 41, the next thread begins at 42. Since From is never above Current, each
        // round moves forward and the loop ends.
        from = w->Current + 1;
        break;
      }
    }
    if (finished) break;
  }
  // An abandoned thread may still be running, so the result is copied under the lock.
  std::lock_guard<std::mutex> lock(state->Lock);
  if (queried) *queried = state->Queried;
  return state->Found;
}

// The open fails if another handle denies sharing for deletion, whereas a mapped view lets it
// succeed and blocks only the deletion itself. A file nobody holds also gives true, so the answer
// tells something only after a deletion has failed.
bool StaysMapped(const std::wstring& path) {
  const std::wstring api = fw::LongPath(path);
  const DWORD attributes = ::GetFileAttributesW(api.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  // Only asked: opened for deletion, never marked.
  fw::Handle probe(::CreateFileW(api.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(probe);
}

std::vector<uint32_t> FindMappingHolders(const std::wstring& path) {
  std::vector<uint32_t> found;
  // The system names a mapped file by its device (a volume's device name,
  // then the path below the drive): that path is what is compared.
  std::wstring item = path;
  if (item.rfind(L"\\\\?\\", 0) == 0) item.erase(0, 4);
  if (item.size() < 3 || item[1] != L':') return found;
  // "\\?\C:\Data\a.bin" becomes "\Data\a.bin", which is then looked for at the end of names such
  // as "\Device\HarddiskVolume3\Data\a.bin". Paths without a drive letter, such as network shares,
  // have already returned an empty result.
  const std::wstring tail = ScanFold(item.substr(2));
  fw::Handle processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return found;
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W p{};
  p.dwSize = sizeof p;
  std::vector<wchar_t> name(32768);
  for (BOOL more = ::Process32FirstW(processes.Get(), &p); more; more = ::Process32NextW(processes.Get(), &p)) {
    if (p.th32ProcessID == self || p.th32ProcessID == 0) continue;
    fw::Handle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, p.th32ProcessID));
    if (!process) continue;
    MEMORY_BASIC_INFORMATION region{};
    // Steps from region to region through the address space until the query fails past its end.
    for (const char* at = nullptr; ::VirtualQueryEx(process.Get(), at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
      if (region.RegionSize == 0) break;
      // Only the first region of a view passes, so a view split into several regions is asked
      // once. Program images have another type and are left to FindImageHolders.
      if (region.State != MEM_COMMIT || region.Type != MEM_MAPPED || region.BaseAddress != region.AllocationBase)
        continue;
      const DWORD n =
          ::K32GetMappedFileNameW(process.Get(), region.BaseAddress, name.data(), static_cast<DWORD>(name.size()));
      if (n == 0 || n >= name.size()) continue;
      const std::wstring mapped = ScanFold(std::wstring_view(name.data(), n));
      if (mapped.size() >= tail.size() && mapped.compare(mapped.size() - tail.size(), tail.size(), tail) == 0) {
        found.push_back(p.th32ProcessID);
        // Leaves only this process's regions, so each process is listed once.
        break;
      }
    }
  }
  return found;
}

// The names are those of the moment of construction; for a process started later, or if the
// snapshot failed, Of gives an empty string.
TProcessNames::TProcessNames() {
  fw::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry))
    names_.emplace_back(entry.th32ProcessID, entry.szExeFile);
}

std::wstring TProcessNames::Of(uint32_t pid) const {
  for (const auto& [id, name] : names_)
    if (id == pid) {
      // Some systems give the whole path.
      return ExtractFileName(name);
    }
  return {};
}

std::vector<TImageHolder> FindImageHolders(const THeldPathSet& targets) {
  std::vector<TImageHolder> found;
  fw::Handle processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return found;
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W p{};
  p.dwSize = sizeof p;
  for (BOOL more = ::Process32FirstW(processes.Get(), &p); more; more = ::Process32NextW(processes.Get(), &p)) {
    if (p.th32ProcessID == self || p.th32ProcessID == 0) continue;
    // Both flags are needed for a 64-bit caller to see the 32-bit modules of a 32-bit process too.
    fw::Handle modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, p.th32ProcessID));
    if (!modules) continue;
    MODULEENTRY32W m{};
    m.dwSize = sizeof m;
    for (BOOL next = ::Module32FirstW(modules.Get(), &m); next; next = ::Module32NextW(modules.Get(), &m)) {
      const size_t target = targets.Match(m.szExePath);
      if (target == THeldPathSet::npos) continue;
      // A process that lists one target twice gives one entry, while two targets in the same
      // process give two.
      const bool known = std::any_of(found.begin(), found.end(), [&](const TImageHolder& h) {
        return h.Pid == p.th32ProcessID && h.Target == target;
      });
      if (!known) found.push_back({p.th32ProcessID, target});
    }
  }
  return found;
}

// Gives the path in the form Search compares, as both use FinalPathOf. Backup semantics let
// folders be opened, and the reparse flag opens a link itself instead of its target; an item that
// cannot be opened gives an empty string.
std::wstring FinalPathOfItem(const std::wstring& path) {
  fw::Handle h(::CreateFileW(fw::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return h ? fw::FinalPathOf(h.Get()) : std::wstring();
}

}  // namespace tools
