/*
 * Turns window events into text lines and appends them to one log file. The form and control
 * helpers build their lines and pass them to WindowLog, which opens and closes the file for each
 * line. An empty path, the initial state, switches logging off.
 */
#include "mainwnd/window_log.h"

#include <cstdio>

#include "base/text.h"
#include "framework/controls.h"
#include "framework/form.h"
using namespace base;

namespace mainwnd {

namespace {
// A static inside a function is made on first use, so the path does not depend on the
// initialisation order of other files.
std::wstring& Path() {
  static std::wstring path;
  return path;
}
}  // namespace

void SetWindowLogPath(const std::wstring& path) { Path() = path; }

const std::wstring& WindowLogPath() { return Path(); }

void WindowLog(const std::wstring& line) {
  if (Path().empty()) return;
  // Append mode creates a missing file, and binary mode keeps "\n" as a single byte. If the file
  // cannot be opened, the line is dropped.
  FILE* f = _wfopen(Path().c_str(), L"ab");
  if (!f) return;
  const std::string bytes = WideToUtf8(line) + "\n";
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::wstring LogGeometry(POINT origin, int width, int height) {
  return L"x=" + std::to_wstring(origin.x) + L" y=" + std::to_wstring(origin.y) + L" w=" + std::to_wstring(width) +
         L" h=" + std::to_wstring(height);
}

void LogFormShown(fw::WindowBase& form, const wchar_t* cls) {
  // Returns before asking for the window handle and position when nothing would be written.
  if (Path().empty()) return;
  POINT origin{0, 0};
  ::ClientToScreen(form.Handle(), &origin);
  WindowLog(std::wstring(L"form class=") + cls + L" " + LogGeometry(origin, form.ClientWidth(), form.ClientHeight()));
}

void LogFormClosed(const wchar_t* cls, ULONGLONG shownMs) {
  WindowLog(std::wstring(L"form-closed class=") + cls + L" ms=" + std::to_wstring(shownMs));
}

void LogControl(const wchar_t* formClass, const TControl& control) {
  if (Path().empty()) return;
  WindowLog(std::wstring(L"control form=") + formClass + L" name=" + control.Name() + L" " +
            LogGeometry(control.ClientToScreen(POINT{0, 0}), control.Width(), control.Height()));
}

}  // namespace mainwnd
