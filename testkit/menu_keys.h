#pragma once
// Choosing from a popup menu in a GUI test: keys posted to the menu window
// once it is open, and a watchdog that ends the menu should they not
// arrive, so the test cannot hang in the menu's loop. Header-only.
#include <windows.h>
#include <utility>
#include <vector>

namespace testkit {

class MenuKeys {
 public:
  // Arms both timers; the next popup menu of this thread gets `keys`.
  explicit MenuKeys(std::vector<WPARAM> keys, UINT watchdogMs = 15000) {
    Keys() = std::move(keys);
    keys_ = ::SetTimer(nullptr, 0, 50, &Send);
    dog_ = ::SetTimer(nullptr, 0, watchdogMs, &Watchdog);
  }
  ~MenuKeys() {
    ::KillTimer(nullptr, keys_);
    ::KillTimer(nullptr, dog_);
  }
  MenuKeys(const MenuKeys&) = delete;
  MenuKeys& operator=(const MenuKeys&) = delete;

 private:
  static std::vector<WPARAM>& Keys() {
    static std::vector<WPARAM> keys;
    return keys;
  }
  static void CALLBACK Send(HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu)) return;
    ::KillTimer(nullptr, id);
    for (WPARAM key : Keys()) {
      ::PostMessageW(menu, WM_KEYDOWN, key, 0);
      ::PostMessageW(menu, WM_KEYUP, key, 0xC0000000);
    }
  }
  static void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
  }
  UINT_PTR keys_ = 0;
  UINT_PTR dog_ = 0;
};

}  // namespace testkit
