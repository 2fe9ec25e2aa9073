#pragma once
// The --log file of the program's windows: the main window names it, and the
// splash, the about box, the settings dialog and the caption bar append
// their lines to it (nothing is written while no file is named). The tests
// and the outside checks read where things are from it.
#include <windows.h>
#include <string>

namespace fw {
class WindowBase;
}

class TControl;

namespace mainwnd {

void SetWindowLogPath(const std::wstring& path);
const std::wstring& WindowLogPath();
// Appends one line (UTF-8).
void WindowLog(const std::wstring& line);

// "x=<left> y=<top> w=<width> h=<height>"
std::wstring LogGeometry(POINT origin, int width, int height);
// "form class=<cls> x= y= w= h=": the form's client area on the screen.
void LogFormShown(fw::WindowBase& form, const wchar_t* cls);
// "form-closed class=<cls> ms=<how long it was shown>".
void LogFormClosed(const wchar_t* cls, ULONGLONG shownMs);
// "control form=<cls> name=<Name> x= y= w= h=": the control on the screen.
void LogControl(const wchar_t* formClass, const TControl& control);

}  // namespace mainwnd
