#pragma once
// The folder of the running executable, with its trailing backslash. Files
// the program ships or keeps beside itself are found through it, never
// through the current directory.
#include <windows.h>
#include <string>

std::wstring AppFolder();

namespace fw {
// The full path of a module (nullptr: the executable), however long.
std::wstring ModuleFileName(HMODULE module = nullptr);
// The executable's own icon (its "MAINICON" resource, shared, at the
// system's icon size); null when it has none. Window classes and message
// boxes show it.
HICON ApplicationIcon();
}  // namespace fw
