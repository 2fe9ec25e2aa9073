#pragma once
// What the installed-program list needs of the file system and the shell
// helpers. The Win32 side (shell/programs/win32/program_fs_win32.h) asks
// the real system; tests give a fake. Portable.
#include <cstdint>
#include <string>

#include "base/file_attributes.h"

namespace shell {

class TProgramFs : public base::TFileAttributeQuery {
 public:
  // Builds the special-folder table once per process (later calls return).
  virtual void InitSpecialFolders() {}
  // The executable part of a command line or uninstall string (a special
  // folder name replaced by its folder); empty when none was located.
  // `wow64`: the text comes from the 32-bit view, where "%ProgramFiles%" is
  // the x86 folder.
  virtual std::wstring ExecutablePart(const std::wstring& text, bool allowSecondDrive, bool wow64) = 0;
  // Full path of the first file directly inside `folder` whose extension
  // (with the dot) is `extension`, ignoring case; empty when none.
  virtual std::wstring FirstFileWithExtension(const std::wstring& folder, const std::wstring& extension) = 0;
  // Without trailing backslash.
  virtual std::wstring WindowsFolder() = 0;
  virtual std::wstring SystemFolder() = 0;
};

}  // namespace shell
