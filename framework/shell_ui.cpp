/*
 * Wraps the shell's tray icon, window flashing, message boxes, sounds and the opening of files and
 * addresses. The tray icon's setters store their value and pass it to the shell only while the
 * icon is added; Add sends what was stored. PlainMessageBox hands its text to a hook on the same
 * thread through tBoxText, and the hook widens the box as it is activated. Beep goes to a
 * replaceable hook when one is set.
 */
#include "framework/shell_ui.h"

#include <algorithm>
#include <commctrl.h>
#include <mmsystem.h>
#include <string_view>

namespace fw {
namespace {

template <size_t N>
void CopyCut(wchar_t (&dest)[N], std::wstring_view text) {
  // One place stays free for the terminator: a 128-character field takes at most 127 characters.
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, dest);
  dest[n] = L'\0';
}

}  // namespace

void TTrayIcon::SetWindow(HWND window, UINT callbackMessage, UINT id) {
  const bool wasAdded = added_;
  // The shell knows the icon by window and id, so it must be removed under the old pair before
  // these fields change.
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
  // The flags tell the shell which of the fields filled in here count; a call changing only the
  // tip leaves the icon alone.
  d.uFlags = flags;
  d.uCallbackMessage = message_;
  d.hIcon = icon_.Get();
  CopyCut(d.szTip, tip_);
  return d;
}

bool TTrayIcon::SetIcon(HICON icon) {
  // Works on a copy, so the caller's icon remains the caller's to destroy.
  icon_.Reset(icon ? ::CopyIcon(icon) : nullptr);
  if (!added_) return true;
  NOTIFYICONDATAW d = Data(NIF_ICON);
  return ::Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

bool TTrayIcon::SetTip(std::wstring_view tip) {
  // The length that fits szTip with its terminator.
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
  // Cleared before the call, so the icon counts as removed even if the shell reports failure.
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
  // A count of 0 flashes until the window comes to the foreground.
  FLASHWINFO f{sizeof(FLASHWINFO), window, flags | (count == 0 ? FLASHW_TIMERNOFG : 0u), count, 0};
  ::FlashWindowEx(&f);
  // FlashWindowEx returns the window's earlier state, not success, so the result tells whether the
  // window exists instead.
  return ::IsWindow(window) != FALSE;
}

bool FlashStop(HWND window) {
  FLASHWINFO f{sizeof(FLASHWINFO), window, FLASHW_STOP, 0, 0};
  ::FlashWindowEx(&f);
  return ::IsWindow(window) != FALSE;
}

namespace {

// The message of the box being shown on this thread, while it is made.
thread_local const std::wstring* tBoxText = nullptr;

// The text's height laid out `width` pixels wide (with word breaks or
// not) in the font of `label`; its width too, without them.
SIZE LaidOut(HWND label, const std::wstring& text, int width, bool breakWords) {
  HDC dc = ::GetDC(label);
  // A fresh device context has its own default font, which would give the wrong measurements for
  // the label.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT r{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (breakWords ? DT_WORDBREAK : 0));
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// Widens the box whose text breaks its own lines again: the label takes
// its longest line (within the screen), the box grows around it and stays
// centred where it was, the buttons keep their place below the text.
void KeepHardLines(HWND box, const std::wstring& text) {
  HWND label = ::GetDlgItem(box, 0xFFFF);
  if (!label) return;
  RECT labelRect{};
  ::GetWindowRect(label, &labelRect);
  ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&labelRect), 2);
  const int width = labelRect.right - labelRect.left, height = labelRect.bottom - labelRect.top;
  // Without word breaks the width is that of the longest line as written; if it fits, the box
  // stays as it is.
  const SIZE lines = LaidOut(label, text, width, false);
  if (lines.cx <= width) return;
  RECT boxRect{}, work{};
  ::GetWindowRect(box, &boxRect);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int boxWidth = boxRect.right - boxRect.left, boxHeight = boxRect.bottom - boxRect.top;
  // Growth stops at the width of the work area: a 700 pixel line in a 400 pixel label wants 300,
  // but a 500 pixel box on a 700 pixel area gets 200.
  const int grow = std::min<int>(lines.cx - width, std::max<int>(0, (work.right - work.left) - boxWidth));
  if (grow <= 0) return;
  // With limited growth long lines still wrap, so the height is measured again at the new width.
  const int newHeight = std::max<int>(LaidOut(label, text, width + grow, true).cy, 1);
  // The label only gets taller, never shorter, and dy moves the buttons and the lower edge alike.
  const int dy = newHeight > height ? newHeight - height : 0;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child == label) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
    // What lies below the text (the buttons) moves with the box's middle.
    if (r.top >= labelRect.bottom - 1)
      ::SetWindowPos(child, nullptr, r.left + grow / 2, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(label, nullptr, 0, 0, width + grow, height + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Half of the growth goes to the left to keep the centre, but not past the edge of the work
  // area.
  const int left = std::max<int>(work.left, boxRect.left - grow / 2);
  ::SetWindowPos(box, nullptr, left, boxRect.top, boxWidth + grow, boxHeight + dy, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK BoxHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && tBoxText) {
    HWND box = reinterpret_cast<HWND>(wp);
    wchar_t cls[16] = {};
    // The class of standard dialogs, message boxes included; other windows activated on this
    // thread pass by.
    if (::GetClassNameW(box, cls, 16) && std::wstring_view(cls) == L"#32770") {
      const std::wstring* text = tBoxText;
      // Cleared before the work, so the box is adjusted once and later activations leave it alone.
      tBoxText = nullptr;
      KeepHardLines(box, *text);
    }
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

int PlainMessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT flags) {
  // Without an owner to disable, this disables the thread's top-level windows while the box is up.
  if (!owner) flags |= MB_TASKMODAL;
  const std::wstring t(text), c(caption);
  if (t.find_first_of(L"\r\n") == std::wstring::npos) return ::MessageBoxW(owner, t.c_str(), c.c_str(), flags);
  // The box is looked at as it is first activated, before it shows.
  const std::wstring* outer = tBoxText;
  // The hook reads t through this pointer, so t must live until MessageBoxW returns. The previous
  // value is put back afterwards, as a box can open while another one on this thread is running.
  tBoxText = &t;
  HHOOK hook = ::SetWindowsHookExW(WH_CBT, BoxHook, nullptr, ::GetCurrentThreadId());
  const int result = ::MessageBoxW(owner, t.c_str(), c.c_str(), flags);
  // If the hook could not be set, the box was still shown, only without the widening.
  if (hook) ::UnhookWindowsHookEx(hook);
  tBoxText = outer;
  return result;
}

namespace {
BeepHook& CurrentBeepHook() {
  // Built on first use, so it also works when called during static initialisation.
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
  // The previous hook is handed back so that the caller can restore it later.
  BeepHook previous = std::move(CurrentBeepHook());
  CurrentBeepHook() = std::move(hook);
  return previous;
}

bool PlaySoundFile(const std::wstring& path, bool wait) {
  if (path.empty()) return false;
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // SND_NODEFAULT keeps the system's default sound from playing in place of a file that cannot be
  // played.
  return ::PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT | (wait ? SND_SYNC : SND_ASYNC)) != FALSE;
}

void StopSound() { ::PlaySoundW(nullptr, nullptr, 0); }

bool ShellOpen(const std::wstring& file, const std::wstring& parameters, const std::wstring& verb,
               const std::wstring& directory, int show, DWORD* error) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // Errors come back as a code instead of a dialog, and the call waits for the launch to complete,
  // which matters on threads that run no message loop or end soon.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = verb.empty() ? nullptr : verb.c_str();
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = show;
  const bool ok = ::ShellExecuteExW(&info) != FALSE;
  // Read straight after the failure, before another call can overwrite the code.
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
  // There may be no process to watch, for instance when a running program took over the request;
  // that counts as opened.
  if (!info.hProcess) return true;
  const ULONGLONG until = ::GetTickCount64() + waitMs;
  bool ended = false;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    // A process still running when the time is up counts as success; so does one that ends in time
    // with code 0.
    if (now >= until) break;
    // Also wakes for window messages, so this thread's windows keep responding. The remaining time
    // is worked out afresh each round, so messages do not extend the wait.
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
  // Only a process seen to end with a non-zero code is a failure.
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
        // Tips of this process are left out. The time limit keeps a hanging window from blocking
        // the caller for longer than about half a second.
        if (pid != ::GetCurrentProcessId() && ::IsWindowVisible(wnd) && ::GetClassNameW(wnd, cls, 32) &&
            std::wstring_view(cls) == TOOLTIPS_CLASSW)
          ::SendMessageTimeoutW(wnd, TTM_POP, 0, 0, SMTO_ABORTIFHUNG, 500, nullptr);
        // Continues the enumeration, as more than one window may match.
        return TRUE;
      },
      0);
}

}  // namespace fw
