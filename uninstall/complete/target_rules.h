#pragma once
// Which targets the complete-uninstall page refuses before anything is
// classified: this program itself, the shell and the system's core
// processes, wherever the path that names them comes from (a short 8.3
// alias, "." and ".." parts, any letter case). Also the small texts the
// page derives from a target. Portable: the long full form of a path comes
// through a seam (GetFullPathNameW + GetLongPathNameW on Windows).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uninstall {

struct TCoreTargetFolders {
  std::wstring OwnExe;
  std::wstring WindowsFolder;
  // The System folder and, on 64-bit Windows, SysWOW64.
  std::vector<std::wstring> SystemFolders;
  // The running shell's program, wherever it lies; empty when unknown.
  std::wstring Shell;
};

// Full long form of a path; empty when it cannot be established.
using TLongPathProc = std::function<std::wstring(const std::wstring& path)>;

// True when `path` is this program, the running shell, or lies at or below
// the Windows folder or a System folder (which holds the core processes the
// page names: explorer.exe, smss.exe, csrss.exe, lsass.exe, svchost.exe,
// services.exe, winlogon.exe), compared in full long form ignoring case; a
// drive's administrative share is read as the drive. A path whose long form
// cannot be established is refused too.
bool IsCoreProcessTarget(const std::wstring& path, const TCoreTargetFolders& folders, const TLongPathProc& longPath);

// The refusal box's text for `path`.
std::wstring CoreTargetRefusalText(const std::wstring& path);

// The target's name in the page's texts: its file name, without the
// extension when it is an existing file.
std::wstring TargetNameOf(const std::wstring& path, bool isExistingFile);

// GetDroppedFileName's answer: 0 one file, 1 several, 2 a folder.
// The notice for 1 and 2; empty for 0.
std::wstring DropNoticeText(int dropKind);

// The removal's progress in whole percent, within 0..100 whatever the
// counts say.
int RemovalPercent(int64_t done, int64_t total);

// "Uninstall "<name>" by", the caption of the wizard's three choices.
std::wstring WizardChoiceCaption(const std::wstring& name);

}  // namespace uninstall
