// A stand-in for an uninstaller that copies itself to the temporary folder,
// starts the copy and ends at once, as many uninstallers do so that they
// can delete their own folder. The copy waits, removes the registry key it
// was given (its program's Uninstall entry) and then writes the marker
// file, so a caller can tell whether it waited for the copy.
//   respawn_uninstaller.exe MARKER [--child-ms N] [--remove-key ROOT\path]
#include <windows.h>
#include <string>
#include <vector>

namespace {

HKEY RootOf(const std::wstring& key, std::wstring& path) {
  const size_t slash = key.find(L'\\');
  const std::wstring root = key.substr(0, slash);
  path = slash == std::wstring::npos ? std::wstring() : key.substr(slash + 1);
  if (root == L"HKCU" || root == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (root == L"HKLM" || root == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  return nullptr;
}

std::wstring Quote(const std::wstring& s) { return L"\"" + s + L"\""; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  std::vector<std::wstring> args(argv + 1, argv + argc);
  const bool respawned = args[0] == L"--respawned";
  if (respawned) args.erase(args.begin());
  if (args.empty()) return 64;
  const std::wstring marker = args[0];
  DWORD childMs = 1500;
  std::wstring removeKey;
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == L"--child-ms") childMs = static_cast<DWORD>(std::wcstoul(args[i + 1].c_str(), nullptr, 10));
    if (args[i] == L"--remove-key") removeKey = args[i + 1];
  }

  if (!respawned) {
    wchar_t self[MAX_PATH], temp[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"tu_respawn_" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    if (!::CopyFileW(self, copy.c_str(), FALSE)) return 2;
    std::wstring line = Quote(copy) + L" --respawned " + Quote(marker) + L" --child-ms " + std::to_wstring(childMs);
    if (!removeKey.empty()) line += L" --remove-key " + Quote(removeKey);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(copy.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return 3;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return 0;
  }

  ::Sleep(childMs);
  if (!removeKey.empty()) {
    std::wstring path;
    if (HKEY root = RootOf(removeKey, path)) ::RegDeleteTreeW(root, path.c_str()), ::RegDeleteKeyW(root, path.c_str());
  }
  HANDLE f = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 4;
  const char text[] = "child done\n";
  DWORD written = 0;
  ::WriteFile(f, text, sizeof text - 1, &written, nullptr);
  ::CloseHandle(f);
  return 0;
}
