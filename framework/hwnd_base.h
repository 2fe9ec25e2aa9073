#pragma once
// The root of every window class of the framework: it owns one HWND, finds
// its C++ object again from the window procedure, and runs every message
// inside the exception barrier. Derived classes override WndProc and call
// the base for what they do not handle.
#include <windows.h>

#include <string>

namespace fw {

class HwndBase {
 public:
  HwndBase() = default;
  virtual ~HwndBase();
  HwndBase(const HwndBase&) = delete;
  HwndBase& operator=(const HwndBase&) = delete;

  bool HandleAllocated() const { return wnd_ != nullptr; }
  // Creates the window on first use.
  HWND Handle();

  // The object behind a window of ours, or nullptr.
  static HwndBase* FromHandle(HWND wnd);

 protected:
  struct CreateParams {
    std::wstring className;
    std::wstring caption;
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    HWND parent = nullptr;
    UINT classStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  };
  // Filled before the window is created; derived classes adjust it.
  virtual void FillCreateParams(CreateParams& params);
  virtual void CreateHandle();
  void DestroyHandle();

  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
  // Called once the window is gone (after WM_NCDESTROY).
  virtual void HandleDestroyed() {}

 private:
  static LRESULT CALLBACK StaticProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND wnd_ = nullptr;
};

}  // namespace fw
