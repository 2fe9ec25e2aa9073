#pragma once
// Small shell services of the user interface: the notification-area icon,
// flashing a window, the plain message box, a beep, playing a sound file,
// and opening a file with a shell verb.
#include <windows.h>
#include <functional>
#include <shellapi.h>
#include <string>
#include <string_view>

#include "framework/gdi_handles.h"
#include "framework/messages.h"

namespace fw {

// One icon in the notification area. Its messages go to `window` as
// `callbackMessage` (WParam: the id; LParam: the mouse or balloon
// notification). Removed when the object goes.
class TTrayIcon {
 public:
  TTrayIcon() = default;
  ~TTrayIcon() { Remove(); }
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  void SetWindow(HWND window, UINT callbackMessage = WM_TRAYNOTIFY, UINT id = 1);
  // Keeps a copy of the icon; updates a shown icon.
  bool SetIcon(HICON icon);
  // At most 127 characters are shown; longer tips are cut there.
  bool SetTip(std::wstring_view tip);
  const std::wstring& Tip() const { return tip_; }

  // False when the shell refused (no notification area).
  bool Add();
  bool Remove();
  bool Added() const { return added_; }
  // NIIF_INFO, NIIF_WARNING, NIIF_ERROR or NIIF_NONE. Title up to 63,
  // text up to 255 characters.
  bool ShowBalloon(std::wstring_view title, std::wstring_view text, DWORD infoFlags = NIIF_INFO,
                   UINT timeoutMs = 10000);
  // Hides the shell's tool tip of the tray (the icon's tip text), which
  // would stand over a menu popped up from the icon until the pointer moved.
  static void HideShellTip();

 private:
  NOTIFYICONDATAW Data(UINT flags) const;
  HWND window_ = nullptr;
  UINT message_ = WM_TRAYNOTIFY;
  UINT id_ = 1;
  IconHandle icon_;
  std::wstring tip_;
  bool added_ = false;
};

// Flashes caption and taskbar button `count` times (0: until the window
// comes to the front); FlashStop stops it.
bool FlashWindowTimes(HWND window, UINT count, DWORD flags = FLASHW_ALL);
bool FlashStop(HWND window);

// The system message box, task-modal when there is no owner. Returns its
// IDOK/IDYES/... result (0 when it could not be shown). A text with line
// breaks of its own keeps them: a box too narrow for its longest line
// (Wine's is narrower than Windows') is widened before it shows, as far as
// the screen allows, instead of breaking the lines again.
int PlainMessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT flags = MB_OK);

void Beep(UINT type = MB_OK);
// Tests see the beeps instead of hearing them: while a hook is set, Beep
// calls it and sounds nothing. Returns the hook that was in place.
using BeepHook = std::function<void(UINT type)>;
BeepHook SetBeepHook(BeepHook hook);

// Plays a .wav file; asynchronously unless `wait`. False when the file
// cannot be played. No default sound replaces a missing file.
bool PlaySoundFile(const std::wstring& path, bool wait = false);
void StopSound();

// ShellExecuteEx with a verb ("open", "print", "runas"...). The error is
// the Win32 code (0 on success).
bool ShellOpen(const std::wstring& file, const std::wstring& parameters = L"", const std::wstring& verb = L"open",
               const std::wstring& directory = L"", int show = SW_SHOWNORMAL, DWORD* error = nullptr);

// Opens a web address in the user's browser. False when nothing could be
// started for it, or when what was started (a browser launcher) ended
// with a failure within `waitMs`; messages are pumped meanwhile. A
// browser still running then, or one that handed the address to a
// running copy, counts as opened.
bool OpenInBrowser(const std::wstring& url, DWORD waitMs = 3000);

}  // namespace fw
