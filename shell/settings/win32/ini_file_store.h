#pragma once
// The settings store of the Windows programs: the system's profile functions
// through TIniFile, so the program reads and writes "Set.ini" the way every
// other part of it does. A name without a drive or UNC root is taken
// relative to the program folder (as TIniFile does).
#include <string>

#include "framework/ini_file.h"
#include "shell/settings/ini_store.h"

namespace shell {

class TIniFileStore final : public TIniStore {
 public:
  explicit TIniFileStore(const std::wstring& fileName) : file_(fileName) {}

  std::wstring ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view def) const override;
  void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) override;
  std::vector<std::pair<std::wstring, std::wstring>> ReadSection(std::wstring_view section) const override;
  void EraseSection(std::wstring_view section) override;
  void DeleteKey(std::wstring_view section, std::wstring_view key) override;
  std::vector<std::wstring> Sections() const override;
  void Save() override;

  const TIniFile& File() const { return file_; }

 private:
  TIniFile file_;
};

}  // namespace shell
