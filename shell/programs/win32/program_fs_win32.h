#pragma once
// The real file system and shell helpers behind the installed-program list.
#include "shell/programs/program_fs.h"

namespace shell {

class TProgramFsWin32 : public TProgramFs {
 public:
  void InitSpecialFolders() override;
  uint32_t Attributes(const std::wstring& path) override;
  std::wstring ExecutablePart(const std::wstring& text, bool allowSecondDrive, bool wow64) override;
  std::wstring FirstFileWithExtension(const std::wstring& folder, const std::wstring& extension) override;
  std::wstring WindowsFolder() override;
  std::wstring SystemFolder() override;
};

}  // namespace shell
