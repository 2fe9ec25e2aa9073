#pragma once
// Keeps a picture of a window when the current test has failed by the time
// the guard goes: build/<tree>/screenshots/<test>_<name>.bmp beside bin/.
// The window's own painting is printed (WM_PRINTCLIENT), so layered and
// covered windows show as they paint, not as the screen happens to be.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "testkit/gui_wait.h"

namespace uitest {

inline std::wstring ScreenshotFolder() {
  wchar_t exe[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  const size_t slash = path.find_last_of(L"\\/");
  path = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
  return path + L"\\..\\screenshots";
}

class ShotOnFailure {
 public:
  ShotOnFailure(HWND wnd, std::wstring name) : wnd_(wnd), name_(std::move(name)) {}
  ShotOnFailure(const ShotOnFailure&) = delete;
  ShotOnFailure& operator=(const ShotOnFailure&) = delete;
  ~ShotOnFailure() {
    if (!testing::Test::HasFailure() || !wnd_ || !::IsWindow(wnd_)) return;
    RECT r{};
    if (!::GetClientRect(wnd_, &r) || r.right <= 0 || r.bottom <= 0) return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::wstring test;
    if (info)
      for (const char* c = info->name(); *c; ++c) test += static_cast<wchar_t>(*c);
    const std::wstring folder = ScreenshotFolder();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + test + L"_" + name_ + L".bmp";
    // GDI leaves the alpha byte of what it draws at 0; viewers that honour
    // a 32-bit BMP's alpha would show those pixels as holes.
    testkit::Pixels shot = testkit::PrintClient(wnd_);
    for (uint32_t& px : shot.bgra) px |= 0xFF000000u;
    const bool saved = testkit::SaveBmp(shot, path);
    std::string narrow(path.begin(), path.end());
    std::fprintf(stderr, "screenshot of the failing window: %s\n", saved ? narrow.c_str() : "(not saved)");
  }

 private:
  HWND wnd_;
  std::wstring name_;
};

}  // namespace uitest
