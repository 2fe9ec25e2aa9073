/*
 * Copies each skin's images from the build's bin folder into a test's program folder, stopping at
 * the first failed copy.
 */
#include "tests/mainwnd/win32/build_skins.h"

#include <windows.h>

#include "mainwnd/layout/skin_table.h"
#include "testkit/gui_driver.h"

using namespace mainwnd;

namespace mwtest {

bool CopyBuildSkins(const std::wstring& programFolder) {
  const std::wstring root = programFolder + L"\\User Interface";
  ::CreateDirectoryW(root.c_str(), nullptr);
  for (int s = 0; s < kSkinCount; ++s) {
    const std::wstring from = testkit::BinFolder() + L"User Interface\\UIPath_" + std::to_wstring(s) + L"\\";
    const std::wstring to = root + L"\\UIPath_" + std::to_wstring(s);
    ::CreateDirectoryW(to.c_str(), nullptr);
    // Existing files are overwritten, so a repeat call is fine; a folder that could not be made
    // shows up here as a failed copy.
    for (const wchar_t* name : SkinImageNames())
      if (!::CopyFileW((from + name).c_str(), (to + L"\\" + name).c_str(), FALSE)) return false;
  }
  return true;
}

}  // namespace mwtest
