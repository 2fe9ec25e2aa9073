#include "tools/remover/win32/handle_table.h"

#include <windows.h>
#include <string>
#include <tlhelp32.h>

#include "framework/handles.h"
#include "framework/late_bound.h"

namespace tools {

namespace {

// SystemExtendedHandleInformation and its records (the extended class
// carries full process ids and handle values on 64-bit systems).
constexpr int kExtendedHandleClass = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kBufferOverflow = static_cast<LONG>(0x80000005);

struct ExtendedHandleRecord {
  void* Object;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR HandleValue;
  ULONG GrantedAccess;
  USHORT CreatorBackTraceIndex;
  USHORT ObjectTypeIndex;
  ULONG HandleAttributes;
  ULONG Reserved;
};
struct ExtendedHandleTable {
  ULONG_PTR NumberOfHandles;
  ULONG_PTR Reserved;
  ExtendedHandleRecord Handles[1];
};

// Wine's server (8.0) crashes, ending every program of the session with it,
// when the system's handle table is asked for while a process starts or
// ends: a minute of asking beside programs starting one after another was
// enough. There each process is asked for its handles one by one instead,
// the way any program may: a copy of each handle value in turn. Wine's
// handle values are multiples of four from 4, and dense; the asking of a
// process ends this many values past the last one that answered.
constexpr uintptr_t kProbeGap = 4 * 1024;
constexpr uintptr_t kProbeLimit = 4 * 1024 * 1024;

bool ReadProcessByProcess(std::vector<THandleEntry>& files, size_t& total) {
  fw::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W p{};
  p.dwSize = sizeof p;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &p); more; more = ::Process32NextW(snapshot.Get(), &p)) {
    if (p.th32ProcessID == self || p.th32ProcessID == 0) continue;
    fw::Handle process(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, p.th32ProcessID));
    if (!process) continue;
    uintptr_t last = 0;
    for (uintptr_t value = 4; value < kProbeLimit && value < last + kProbeGap; value += 4) {
      HANDLE copy = nullptr;
      if (!::DuplicateHandle(process.Get(), reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
        continue;
      const fw::Handle own(copy);
      last = value;
      ++total;
      // Files, pipes and consoles: the kinds of object a file handle is.
      if (::GetFileType(own.Get()) != FILE_TYPE_UNKNOWN) files.push_back({p.th32ProcessID, value, 0, 0});
    }
  }
  return true;
}

}  // namespace

bool THandleTable::Read() {
  files_.clear();
  total_ = 0;
  if (fw::UnderWine()) return ReadProcessByProcess(files_, total_);
  const auto query = fw::LateBound().NtQuerySystemInformation;
  if (!query) return false;
  // The type number of file objects differs between systems: a file
  // handle of our own, found in the table, tells it.
  wchar_t self[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  fw::Handle marker(::CreateFileW(self, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  if (!marker) return false;
  std::vector<unsigned char> buffer(size_t{1} << 20);
  LONG status = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    ULONG returned = 0;
    status = query(kExtendedHandleClass, buffer.data(), static_cast<ULONG>(buffer.size()), &returned);
    if (status != kInfoLengthMismatch && status != kBufferOverflow) break;
    // Handles come and go between two calls: room to spare.
    buffer.resize(std::max<size_t>(buffer.size() * 2, size_t{returned} + (size_t{1} << 16)));
  }
  if (status < 0) return false;
  const auto* table = reinterpret_cast<const ExtendedHandleTable*>(buffer.data());
  const size_t fits = (buffer.size() - offsetof(ExtendedHandleTable, Handles)) / sizeof(ExtendedHandleRecord);
  total_ = std::min<size_t>(table->NumberOfHandles, fits);
  const ULONG_PTR ownPid = ::GetCurrentProcessId();
  int fileType = -1;
  for (size_t i = 0; i < total_ && fileType < 0; ++i) {
    const ExtendedHandleRecord& r = table->Handles[i];
    if (r.UniqueProcessId == ownPid && r.HandleValue == reinterpret_cast<ULONG_PTR>(marker.Get()))
      fileType = r.ObjectTypeIndex;
  }
  if (fileType < 0) return false;
  for (size_t i = 0; i < total_; ++i) {
    const ExtendedHandleRecord& r = table->Handles[i];
    if (r.ObjectTypeIndex != fileType || r.UniqueProcessId == ownPid) continue;
    files_.push_back({static_cast<uint32_t>(r.UniqueProcessId), r.HandleValue, r.GrantedAccess,
                      reinterpret_cast<uintptr_t>(r.Object)});
  }
  return true;
}

}  // namespace tools
