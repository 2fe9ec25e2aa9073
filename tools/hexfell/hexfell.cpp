// Hexfell.dll, our force library: the manager's "Force Kill Process" and
// the forcible remover's force delete load it by its full path beside the
// program and call its two exports. User mode only; each returns a byte
// that is non-zero only when the process or file is gone now.
#include <windows.h>

namespace {

// Closes a kernel handle when it goes; the library links nothing of ours.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// Lets the calling process open processes of other users as an
// administrator may; without the privilege the open below decides.
void EnableDebugPrivilege() {
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return;
  OwnedHandle token(opened);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid))
    ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr);
}

bool Gone(const wchar_t* path) {
  if (::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

extern "C" {

// Ends the process and waits for it to be gone. The caller's own process
// is never ended: it could not hear the answer.
BYTE WINAPI FKillPro(DWORD pid) {
  if (pid == 0 || pid == ::GetCurrentProcessId()) return 0;
  EnableDebugPrivilege();
  OwnedHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  if (!process) return 0;
  if (!::TerminateProcess(process.Get(), 1)) return 0;
  return ::WaitForSingleObject(process.Get(), 5000) == WAIT_OBJECT_0 ? 1 : 0;
}

// Deletes one file (not a folder) named in the ANSI code page: attributes
// cleared first, so a read-only or system file goes too. A file that stays
// (held open by another process) is scheduled for deletion at the next
// start of the system and reported as not gone.
BYTE WINAPI FDelFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (chars <= 1 || chars > 32768) return 0;
  wchar_t* wide = static_cast<wchar_t*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(wchar_t) * chars));
  if (wide == nullptr) return 0;
  ::MultiByteToWideChar(CP_ACP, 0, path, -1, wide, chars);
  BYTE result = 0;
  const DWORD attributes = ::GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(wide);
    if (Gone(wide)) {
      result = 1;
    } else {
      ::MoveFileExW(wide, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
  }
  ::HeapFree(::GetProcessHeap(), 0, wide);
  return result;
}

}  // extern "C"
