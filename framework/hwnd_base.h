#pragma once
// The root of every window class of the framework: it owns one HWND, finds
// its C++ object again from the window procedure, and runs every message
// inside the exception barrier. Derived classes override WndProc and call
// the base for what they do not handle.
//
// A window is either of a class of ours (registered here, DefWindowProc
// behind it) or a system control (BUTTON, COMBOBOX, EDIT...) made as it is
// and subclassed: then the window is the system control itself, our
// WndProc sees its messages first, and DefaultProc is the control's own
// procedure. Either way the object is found through the same window
// property, so FromHandle knows both.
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

  // The object behind a window of ours (own class or subclassed), or
  // nullptr.
  static HwndBase* FromHandle(HWND wnd);

 protected:
  struct CreateParams {
    std::wstring className;
    std::wstring caption;
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    HWND parent = nullptr;
    // Class style and background of a class of ours; unused for a system
    // class.
    UINT classStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // className names a class the system registered: the window is made
    // of that class and subclassed instead of registering one of ours.
    bool systemClass = false;
  };
  // Filled before the window is created; derived classes adjust it.
  virtual void FillCreateParams(CreateParams& params);
  virtual void CreateHandle();
  void DestroyHandle();

  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  // Where every message of the window enters: WndProc here; a class may
  // look at a message before its derived classes' WndProc does.
  virtual LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp) { return WndProc(msg, wp, lp); }
  // What the window's class does with a message: DefWindowProc for ours,
  // the system control's procedure for a subclassed one.
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
  // The window is a subclassed system control: it paints itself and needs
  // its mouse and key messages.
  bool Subclassed() const { return superProc_ != nullptr; }
  // Called once the window is gone (after WM_NCDESTROY).
  virtual void HandleDestroyed() {}

 private:
  static LRESULT CALLBACK StaticProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  void Attach(HWND wnd);
  HWND wnd_ = nullptr;
  WNDPROC superProc_ = nullptr;
};

}  // namespace fw
