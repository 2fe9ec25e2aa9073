/*
 * Lists the settings stores the parameterised tests run on, each with a function that opens one at
 * a path.
 */
#include "tests/shell/settings_store_kinds.h"

#ifdef _WIN32
#include "shell/settings/win32/ini_file_store.h"
#endif
using namespace shell;

const std::vector<StoreKind>& SettingsStoreKinds() {
  // Filled on the first call, so it is ready even during static initialisation.
  static const std::vector<StoreKind> kinds = {
      {"text", [](const std::wstring& p) { return std::unique_ptr<TIniStore>(new TIniTextStore(p)); }},
#ifdef _WIN32
      {"profile", [](const std::wstring& p) { return std::unique_ptr<TIniStore>(new TIniFileStore(p)); }},
#endif
  };
  return kinds;
}
