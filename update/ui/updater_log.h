#pragma once
// The updater's test log (its "--log=" option): one record a line, fields
// joined by one TAB. Nothing is written while no path is set.
#include <windows.h>
#include <string>
#include <vector>

class TControl;
class TForm;

namespace update {

void SetUpdaterLogPath(const std::wstring& path);
bool UpdaterLogging();
void UpdaterLog(const std::vector<std::wstring>& fields);

// "window", class, caption, then the client area: x, y on the screen, w, h.
void LogUpdaterWindow(TForm& form, const wchar_t* className);
// "control", class, Name, then its client area on the screen.
void LogUpdaterControl(TControl& control);

}  // namespace update
