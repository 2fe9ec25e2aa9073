#pragma once
// The "TUStart" value under HKEY_CURRENT_USER's Run key, read and written
// through TRegistry and deleted through the registry door: the start with
// Windows of the user settings.
#include <string>

#include "shell/settings/user_settings.h"

namespace mainwnd {

class TRunKeyStore : public shell::TRunValueStore {
 public:
  // `keyPath` below HKEY_CURRENT_USER: the Run key unless a test names
  // another.
  explicit TRunKeyStore(std::wstring keyPath = shell::kRunKeyPath);
  bool Read(std::wstring& value) override;
  bool Write(const std::wstring& value) override;
  bool Delete() override;

 private:
  std::wstring key_;
};

}  // namespace mainwnd
