/*
 * Gives the Win32 tests directory links, child processes with their exit codes, and decoded UTF-16
 * files. A link is tried through the Windows API first; where Wine's path translation exists, ln
 * is run through RunWait instead.
 */
#include "tests/shell/win32/win_fixtures.h"

#include <vector>

#include "base/text.h"
#include "framework/late_bound.h"
#include "tests/shell/test_files.h"
using namespace base;

namespace {

// INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the flags are tested.
bool IsLinkFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target) {
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */) &&
      IsLinkFolder(link))
    return true;
  const auto toUnix = fw::LateBound().wine_get_unix_file_name;
  if (!toUnix) return false;
  char* unixTarget = toUnix(target.c_str());
  size_t cut = link.rfind(L'\\');
  // Only the parent is translated, as the link does not exist yet; its last name is appended after
  // a slash.
  char* unixParent = toUnix(link.substr(0, cut).c_str());
  if (!unixTarget || !unixParent) return false;
  std::wstring cmd = L"\\\\?\\unix\\bin\\ln -s \"" + Utf8ToWide(unixTarget) + L"\" \"" + Utf8ToWide(unixParent) + L"/" +
                     link.substr(cut + 1) + L"\"";
  HeapFree(GetProcessHeap(), 0, unixTarget);
  HeapFree(GetProcessHeap(), 0, unixParent);
  // Wine reports no exit code for a Unix program: wait for the link itself.
  RunWait(cmd, 10000);
  // Up to 200 looks 50 ms apart, about 10 seconds.
  for (int i = 0; i < 200 && !IsLinkFolder(link); ++i) Sleep(50);
  return IsLinkFolder(link);
}

int RunWait(const std::wstring& commandLine, DWORD timeoutMs) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to its command line, so it gets a NUL-terminated copy.
  std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
  cmd.push_back(0);
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  // -1 also stands for a timeout, which does not end the process.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

std::wstring ReadUtf16File(const std::wstring& path) {
  std::string bytes = ReadBytes(path);
  // Without the casts, a signed char holding 0xFF would compare as -1 and the byte order mark
  // would stay.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    bytes.erase(0, 2);
  return DecodeUtf16LE(bytes);
}
