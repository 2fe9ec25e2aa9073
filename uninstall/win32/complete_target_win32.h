#pragma once
// The complete uninstall's target checks on the real system: the full long
// form of a path, the core processes of this system, and the wizard's
// description of a target from its version resource and the file classes.
#include <string>

#include "uninstall/complete/describe_target.h"
#include "uninstall/complete/target_rules.h"

namespace uninstall {

// GetFullPathNameW then GetLongPathNameW (the long form of every part that
// exists); the full form when the long one cannot be had, the path itself
// when neither can.
std::wstring FullLongPath(const std::wstring& path);
// This program's executable, the Windows folder, System32 and SysWOW64,
// the running shell.
TCoreTargetFolders SystemCoreFolders();
// IsCoreProcessTarget on this system, the long form read back from the
// folders (fail closed).
bool IsCoreProcessPath(const std::wstring& path);
// Two paths name the same file: their full long forms compare equal,
// ignoring case.
bool SameFullPath(const std::wstring& a, const std::wstring& b);
// DescribeTarget with the version resource and HKEY_CLASSES_ROOT.
std::wstring DescribeTargetWin32(const std::wstring& path);

}  // namespace uninstall
