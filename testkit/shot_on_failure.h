#pragma once
// The picture of a window that a failing GUI test keeps: a 32-bit BMP in
// build/<tree>/screenshots/<test>_<name>.bmp beside bin/, its path said on
// standard error. A window's own painting is printed (WM_PRINTCLIENT), so
// layered and covered windows show as they paint; a window with child
// windows is taken as the screen shows it instead.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>

#include "testkit/gui_wait.h"

namespace testkit {

enum class ShotOf { Client, Screen };

// Saves the pixels as screenshots/<test>_<name>.bmp; the path, or empty
// when nothing could be saved.
inline std::wstring SaveScreenshot(Pixels pixels, const std::wstring& name) {
  std::wstring test;
  if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info())
    for (const char* c = info->name(); *c; ++c) test += static_cast<wchar_t>(*c);
  return SaveScreenshotAs(std::move(pixels), test.empty() ? name : test + L"_" + name);
}

// Keeps the pixels a test already took when it has failed.
inline void KeepOnFailure(const Pixels& pixels, const std::wstring& name) {
  if (!testing::Test::HasFailure()) return;
  const std::wstring path = SaveScreenshot(pixels, name);
  std::fprintf(stderr, "screenshot of the failing window: %ls\n", path.empty() ? L"(not saved)" : path.c_str());
}

inline void KeepOnFailure(const Pixels& pixels, const char* name) {
  KeepOnFailure(pixels, std::wstring(name, name + std::strlen(name)));
}

// Keeps a picture of the window when the test has failed by the time the
// guard goes.
class ShotOnFailure {
 public:
  ShotOnFailure(HWND wnd, std::wstring name, ShotOf of = ShotOf::Client) : wnd_(wnd), name_(std::move(name)), of_(of) {}
  ShotOnFailure(const ShotOnFailure&) = delete;
  ShotOnFailure& operator=(const ShotOnFailure&) = delete;
  ~ShotOnFailure() {
    if (!testing::Test::HasFailure() || !wnd_ || !::IsWindow(wnd_)) return;
    KeepOnFailure(of_ == ShotOf::Screen ? ScreenPixels(wnd_) : PrintClient(wnd_), name_);
  }

 private:
  HWND wnd_;
  std::wstring name_;
  ShotOf of_;
};

}  // namespace testkit
