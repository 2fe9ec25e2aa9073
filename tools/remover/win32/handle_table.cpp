#include "tools/remover/win32/handle_table.h"

#include <windows.h>

#include <string>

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

}  // namespace

bool THandleTable::Read() {
  files_.clear();
  total_ = 0;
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
