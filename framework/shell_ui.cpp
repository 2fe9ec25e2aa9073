#include "framework/shell_ui.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <string_view>

namespace fw {
namespace {

template <size_t N>
void CopyCut(wchar_t (&dest)[N], std::wstring_view text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, dest);
  dest[n] = L'\0';
}

}  // namespace

void TTrayIcon::SetWindow(HWND window, UINT callbackMessage, UINT id) {
  const bool wasAdded = added_;
  if (wasAdded) Remove();
  window_ = window;
  message_ = callbackMessage;
  id_ = id;
  if (wasAdded) Add();
}

NOTIFYICONDATAW TTrayIcon::Data(UINT flags) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(NOTIFYICONDATAW);
  d.hWnd = window_;
  d.uID = id_;
  d.uFlags = flags;
  d.uCallbackMessage = message_;
  d.hIcon = icon_.Get();
  CopyCut(d.szTip, tip_);
  return d;
}

bool TTrayIcon::SetIcon(HICON icon) {
  icon_.Reset(icon ? ::CopyIcon(icon) : nullptr);
  if (!added_) return true;
  NOTIFYICONDATAW d = Data(NIF_ICON);
  return ::Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

bool TTrayIcon::SetTip(std::wstring_view tip) {
  tip_.assign(tip.substr(0, 127));
  if (!added_) return true;
  NOTIFYICONDATAW d = Data(NIF_TIP);
  return ::Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

bool TTrayIcon::Add() {
  if (added_) return true;
  NOTIFYICONDATAW d = Data(NIF_MESSAGE | NIF_TIP | (icon_ ? NIF_ICON : 0u));
  added_ = ::Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
  return added_;
}

bool TTrayIcon::Remove() {
  if (!added_) return false;
  NOTIFYICONDATAW d = Data(0);
  added_ = false;
  return ::Shell_NotifyIconW(NIM_DELETE, &d) != FALSE;
}

bool TTrayIcon::ShowBalloon(std::wstring_view title, std::wstring_view text, DWORD infoFlags, UINT timeoutMs) {
  if (!added_) return false;
  NOTIFYICONDATAW d = Data(NIF_INFO);
  CopyCut(d.szInfoTitle, title);
  CopyCut(d.szInfo, text);
  d.dwInfoFlags = infoFlags;
  d.uTimeout = timeoutMs;
  return ::Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

bool FlashWindowTimes(HWND window, UINT count, DWORD flags) {
  FLASHWINFO f{sizeof(FLASHWINFO), window, flags | (count == 0 ? FLASHW_TIMERNOFG : 0u), count, 0};
  ::FlashWindowEx(&f);
  return ::IsWindow(window) != FALSE;
}

bool FlashStop(HWND window) {
  FLASHWINFO f{sizeof(FLASHWINFO), window, FLASHW_STOP, 0, 0};
  ::FlashWindowEx(&f);
  return ::IsWindow(window) != FALSE;
}

int PlainMessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT flags) {
  if (!owner) flags |= MB_TASKMODAL;
  const std::wstring t(text), c(caption);
  return ::MessageBoxW(owner, t.c_str(), c.c_str(), flags);
}

namespace {
BeepHook& CurrentBeepHook() {
  static BeepHook hook;
  return hook;
}
}  // namespace

void Beep(UINT type) {
  if (const BeepHook& hook = CurrentBeepHook()) {
    hook(type);
    return;
  }
  ::MessageBeep(type);
}

BeepHook SetBeepHook(BeepHook hook) {
  BeepHook previous = std::move(CurrentBeepHook());
  CurrentBeepHook() = std::move(hook);
  return previous;
}

bool PlaySoundFile(const std::wstring& path, bool wait) {
  if (path.empty()) return false;
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return ::PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT | (wait ? SND_SYNC : SND_ASYNC)) != FALSE;
}

void StopSound() { ::PlaySoundW(nullptr, nullptr, 0); }

bool ShellOpen(const std::wstring& file, const std::wstring& parameters, const std::wstring& verb,
               const std::wstring& directory, int show, DWORD* error) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = verb.empty() ? nullptr : verb.c_str();
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = show;
  const bool ok = ::ShellExecuteExW(&info) != FALSE;
  if (error) *error = ok ? 0 : ::GetLastError();
  return ok;
}

bool OpenInBrowser(const std::wstring& url, DWORD waitMs) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = url.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return false;
  if (!info.hProcess) return true;
  const ULONGLONG until = ::GetTickCount64() + waitMs;
  bool ended = false;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= until) break;
    const DWORD r = ::MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        ::CloseHandle(info.hProcess);
        return true;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  DWORD code = 0;
  const bool failed = ended && ::GetExitCodeProcess(info.hProcess, &code) && code != 0;
  ::CloseHandle(info.hProcess);
  return !failed;
}

}  // namespace fw

namespace fw {

void TTrayIcon::HideShellTip() {
  // The tip is the shell's, in another process: only its visible tool-tip
  // windows are asked to pop (a message without pointers crosses processes).
  ::EnumWindows(
      [](HWND wnd, LPARAM) -> BOOL {
        wchar_t cls[32] = {};
        DWORD pid = 0;
        ::GetWindowThreadProcessId(wnd, &pid);
        if (pid != ::GetCurrentProcessId() && ::IsWindowVisible(wnd) && ::GetClassNameW(wnd, cls, 32) &&
            std::wstring_view(cls) == TOOLTIPS_CLASSW)
          ::SendMessageTimeoutW(wnd, TTM_POP, 0, 0, SMTO_ABORTIFHUNG, 500, nullptr);
        return TRUE;
      },
      0);
}

}  // namespace fw
