#pragma once
// What the installed-program list needs of the file system and the shell
// helpers. The Win32 side (uninstall/programs/win32/program_fs_win32.h) asks
// the real system; tests give a fake. Portable.
#include <cstdint>
#include <string>

constexpr uint32_t kProgramFsNoAttributes = 0xFFFFFFFFu;
constexpr uint32_t kProgramFsDirectory = 0x10u;

class TProgramFs {
 public:
  virtual ~TProgramFs() = default;
  // Builds the special-folder table once per process (later calls return).
  virtual void InitSpecialFolders() {}
  // File attributes; kProgramFsNoAttributes when the path cannot be read.
  virtual uint32_t Attributes(const std::wstring& path) = 0;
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

  bool FileExists(const std::wstring& path) {
    const uint32_t a = path.empty() ? kProgramFsNoAttributes : Attributes(path);
    return a != kProgramFsNoAttributes && (a & kProgramFsDirectory) == 0;
  }
  bool DirectoryExists(const std::wstring& path) {
    const uint32_t a = path.empty() ? kProgramFsNoAttributes : Attributes(path);
    return a != kProgramFsNoAttributes && (a & kProgramFsDirectory) != 0;
  }
};
