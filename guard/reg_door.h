#pragma once
// The registry door's decision. Every delete of a registry key or value is
// judged here twice: on the key as the caller names it (root and path) and
// on the key the door opened, as the registry itself names it
// ("\REGISTRY\MACHINE\...", "\REGISTRY\USER\<sid>\..."), so a key reached
// by a way the text does not show is judged as what it is. A hive root, a key directly
// under one (HKLM\SOFTWARE, HKCU\Software, HKU\<sid>\Software) and the keys
// the system shares (guard/protected_targets.h) are never deleted: no
// cleaner and no uninstall ever legitimately deletes them, and a delete of
// one takes every program's settings with it. The Win32 half
// (guard/win32/reg_door_win32.h) opens the key without following a link,
// asks this, and acts on the handle it opened. Answers are TDoorResult
// (guard/door_result.h). Portable.
#include <cstdint>
#include <string>
#include <string_view>

#include "guard/door_result.h"

namespace guard {

enum class TRegDoorAct { DeleteKey, DeleteValue };

// The path without the backslashes before its first name and after its
// last (a doubled one inside stays, and is refused).
std::wstring_view RegDoorTrimmed(std::wstring_view path);

// Why the act may not be done on the key `path` below `root` (a
// base/reg_vocabulary root); "" when it may. A key delete is refused for a
// root, a key directly under a hive root, a shared key, and a path with an
// empty, "." or ".." name; a value delete for the values of a root itself
// or a hive root.
std::wstring RegDoorRefusal(uint32_t root, std::wstring_view path, TRegDoorAct act);

// The same for the key the registry names `kernelName`: the machine's keys
// are judged as HKEY_LOCAL_MACHINE's, a user's hive as HKEY_CURRENT_USER, a
// user's classes hive as HKEY_CLASSES_ROOT. A name of no such form, or none
// at all, is refused (fail closed).
std::wstring RegDoorKernelRefusal(std::wstring_view kernelName, TRegDoorAct act);

// What a delete was asked about, as a user names it:
// "HKEY_CURRENT_USER\Software\App", and for a value
// "HKEY_CURRENT_USER\Software\App, value Name" ("(Default)" for "").
std::wstring RegDoorSubject(uint32_t root, std::wstring_view path);
std::wstring RegDoorSubject(uint32_t root, std::wstring_view path, std::wstring_view value);

}  // namespace guard
