#pragma once
// What the programs' "go to" commands open, read as a user sees it: the
// system registry editor's selected key (its status line) and selected
// value, and a stand-in for Explorer that keeps the arguments it was given.
// Header-only; a test that includes it links shell_win32 and depends on
// uninstall_test_explorer (the stand-in, in bin/).
#include <windows.h>
#include <commctrl.h>
#include <string>

#include "shell/win32/registry_editor.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/scratch_dir.h"

namespace testkit {

inline HWND FindDescendantWindow(HWND parent, const wchar_t* className) {
  if (HWND found = ::FindWindowExW(parent, nullptr, className, nullptr)) return found;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (HWND found = FindDescendantWindow(child, className)) return found;
  return nullptr;
}

// The key the registry editor on this desktop shows as selected: its status
// line, without the computer's name it begins with. Empty while no editor
// is shown.
inline std::wstring RegistryEditorKey() {
  const shell::TRegistryEditorWindows w = shell::FindRegistryEditor();
  if (!w.Editor || !::IsWindowVisible(w.Editor)) return {};
  HWND status = FindDescendantWindow(w.Editor, STATUSCLASSNAMEW);
  if (!status) return {};
  wchar_t text[4096] = {};
  DWORD_PTR got = 0;
  if (!::SendMessageTimeoutW(status, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             5000, &got))
    return {};
  const std::wstring line = text;
  const size_t cut = line.find(L'\\');
  return cut == std::wstring::npos ? std::wstring() : line.substr(cut + 1);
}

// The text of the editor's selected value row ("" when none is selected).
inline std::wstring RegistryEditorValue() {
  const shell::TRegistryEditorWindows w = shell::FindRegistryEditor();
  if (!w.List) return {};
  shell::TEditorListWin32 list(w.List);
  std::wstring text;
  const int row = list.Selected();
  return row >= 0 && list.Text(row, text) ? text : std::wstring();
}

// Closes the registry editor a case opened on its desktop, when it goes.
class RegistryEditorCloser {
 public:
  RegistryEditorCloser() = default;
  ~RegistryEditorCloser() {
    const shell::TRegistryEditorWindows w = shell::FindRegistryEditor();
    if (!w.Editor) return;
    Process editor = Process::Open(WindowProcessId(w.Editor));
    ::PostMessageW(w.Editor, WM_CLOSE, 0, 0);
    if (editor.Valid() && !editor.Wait(10000)) editor.Kill();
  }
  RegistryEditorCloser(const RegistryEditorCloser&) = delete;
  RegistryEditorCloser& operator=(const RegistryEditorCloser&) = delete;
};

// bin/uninstall_test_explorer.exe named in the user's App Paths as
// "explorer.exe" while the object lives, where the program looks Explorer
// up; what it is started with is written to a file of the test's.
// The cases that make one take the lock explorer_app_path.
class ExplorerStandIn {
 public:
  static constexpr const wchar_t* kAppPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\explorer.exe";
  ExplorerStandIn() : record_(dir_ / L"explorer-arguments.txt") {
    ::SetEnvironmentVariableW(L"TW_EXPLORER_RECORD", record_.c_str());
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kAppPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    const std::wstring program = BinFolder() + L"uninstall_test_explorer.exe";
    made_ = ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                             static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(key);
  }
  ~ExplorerStandIn() {
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kAppPath);
    ::SetEnvironmentVariableW(L"TW_EXPLORER_RECORD", nullptr);
  }
  ExplorerStandIn(const ExplorerStandIn&) = delete;
  ExplorerStandIn& operator=(const ExplorerStandIn&) = delete;

  bool Made() const { return made_; }
  // What the stand-in was started with, once it has been (`ms` at most,
  // pumping this thread's messages); empty when it was not.
  std::wstring Arguments(DWORD ms) const {
    std::wstring got;
    PumpUntil(
        [&] {
          if (!Exists(record_)) return false;
          const std::string bytes = ReadFileBytes(record_);
          got.assign(static_cast<size_t>(
                         ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0)),
                     L'\0');
          ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), got.data(),
                                static_cast<int>(got.size()));
          return true;
        },
        ms);
    return got;
  }
  // Forgets what it was given, for the next command.
  void Clear() const { ::DeleteFileW(record_.c_str()); }

 private:
  ScratchDir dir_;
  std::wstring record_;
  bool made_ = false;
};

}  // namespace testkit
