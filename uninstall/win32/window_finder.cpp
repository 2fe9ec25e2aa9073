/*
 * Traces a window on the screen back to the path of an executable. WindowProgramPath checks
 * whether the window is one of two shell toolbars; if so, FindToolbarButtonWindow has the toolbar
 * write its answers into memory allocated in the toolbar's own process and follows them to the
 * owning window. If that lookup fails, the toolbar's own process is reported.
 */
#include "uninstall/win32/window_finder.h"

#include <commctrl.h>
#include <cstdint>
#include <cstring>

#include "framework/handles.h"
#include "shell/system/win32/process_list.h"
using namespace shell;

namespace uninstall {

namespace {

// The shell's two button toolbars, by the class path from the top window.
HWND FindByClassPath(std::initializer_list<const wchar_t*> path) {
  HWND wnd = nullptr;
  bool first = true;
  for (const wchar_t* cls : path) {
    // Each step takes the first child of the class. The loop must leave on null, because
    // FindWindowExW with a null parent would search the top-level windows instead.
    wnd = first ? ::FindWindowW(cls, nullptr) : ::FindWindowExW(wnd, nullptr, cls, nullptr);
    first = false;
    if (!wnd) return nullptr;
  }
  return wnd;
}

bool ReadExactly(HANDLE process, uintptr_t at, void* into, size_t size) {
  SIZE_T got = 0;
  return ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(at), into, size, &got) && got == size;
}

bool SendWithin(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  DWORD_PTR answer = 0;
  // A hung or slow target costs at most about two seconds per message; on failure result keeps the
  // caller's value.
  if (!::SendMessageTimeoutW(wnd, msg, wp, lp, SMTO_ABORTIFHUNG, 2000, &answer)) return false;
  result = static_cast<LRESULT>(answer);
  return true;
}

// A block of memory in another process, freed when done.
class RemoteBlock {
 public:
  RemoteBlock(HANDLE process, size_t size)
      : process_(process), at_(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  // The process handle is borrowed, so the block has to be declared after its owner to be
  // destroyed first. MEM_RELEASE requires a size of 0.
  ~RemoteBlock() {
    if (at_) ::VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  explicit operator bool() const { return at_ != nullptr; }
  uintptr_t Address() const { return reinterpret_cast<uintptr_t>(at_); }

 private:
  HANDLE process_;
  void* at_;
};

}  // namespace

HWND FindToolbarButtonWindow(HWND toolbar, POINT clientPoint) {
  DWORD pid = 0;
  if (!toolbar || !::GetWindowThreadProcessId(toolbar, &pid) || !pid) return nullptr;
  fw::Handle process(::OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return nullptr;
  BOOL wow64 = FALSE;
  if (!::IsWow64Process(process.Get(), &wow64)) return nullptr;
  // The button record in the target's layout.
  const size_t recordSize = wow64 ? 20 : 32;
  // Two 4-byte integers and two single bytes come first, then padding up to the pointer: 10 + 2 =
  // 12 in a 32-bit process, 10 + 6 = 16 in a 64-bit one.
  const size_t dataOffset = wow64 ? 12 : 16;
  const size_t pointerSize = wow64 ? 4 : 8;

  // The system does not carry the structures of these toolbar messages across processes, so the
  // pointers sent must be valid in the toolbar's process.
  RemoteBlock block(process.Get(), 4096);
  if (!block) return nullptr;
  SIZE_T written = 0;
  if (!::WriteProcessMemory(process.Get(), reinterpret_cast<LPVOID>(block.Address()), &clientPoint, sizeof clientPoint,
                            &written) ||
      written != sizeof clientPoint)
    return nullptr;
  LRESULT index = -1;
  // A negative index means the point is on no button. The same block then receives the button
  // record, overwriting the point.
  if (!SendWithin(toolbar, TB_HITTEST, 0, static_cast<LPARAM>(block.Address()), index) || index < 0) return nullptr;
  LRESULT ok = 0;
  if (!SendWithin(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index), static_cast<LPARAM>(block.Address()), ok) || !ok)
    return nullptr;
  uint8_t record[32] = {};
  if (!ReadExactly(process.Get(), block.Address(), record, recordSize)) return nullptr;
  uint64_t data = 0;
  // data starts at zero and the machine is little-endian, so copying only 4 bytes still yields the
  // right address.
  std::memcpy(&data, record + dataOffset, pointerSize);
  if (!data) return nullptr;
  uint64_t owner = 0;
  if (!ReadExactly(process.Get(), static_cast<uintptr_t>(data), &owner, pointerSize)) return nullptr;
  // Window handles are 32-bit values in either layout.
  HWND wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(owner)));
  // The record may name a window that has closed since.
  return ::IsWindow(wnd) ? wnd : nullptr;
}

bool IsShellButtonToolbar(HWND wnd) {
  if (!wnd) return false;
  return wnd == FindByClassPath({L"Shell_TrayWnd", L"TrayNotifyWnd", L"SysPager", L"ToolbarWindow32"}) ||
         wnd == FindByClassPath({L"Shell_TrayWnd", L"ReBarWindow32", L"MSTaskSwWClass", L"ToolbarWindow32"});
}

std::wstring WindowProgramPath(HWND wnd, POINT screenPoint) {
  if (!wnd) return {};
  if (IsShellButtonToolbar(wnd)) {
    // ScreenToClient converts in place.
    POINT client = screenPoint;
    ::ScreenToClient(wnd, &client);
    if (HWND owner = FindToolbarButtonWindow(wnd, client)) wnd = owner;
  }
  DWORD pid = 0;
  if (!::GetWindowThreadProcessId(wnd, &pid) || !pid) return {};
  return GetProcessImagePath(pid);
}

}  // namespace uninstall
