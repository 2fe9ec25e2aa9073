#pragma once
// Top-level windows: WindowBase gives caption, bounds, client size and
// visibility; TForm adds the form's events and the close protocol
// (WM_CLOSE -> OnCloseQuery -> OnClose and its action). Forms are built in
// code; their window exists from the first Show() or Handle().
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/hwnd_base.h"

namespace fw {

class WindowBase : public HwndBase {
 public:
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);

  // Outer bounds in screen pixels.
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.right - bounds_.left; }
  int Height() const { return bounds_.bottom - bounds_.top; }
  void SetBounds(int left, int top, int width, int height);
  int ClientWidth();
  int ClientHeight();
  // Sizes the window so that its client area is width x height.
  void SetClientSize(int width, int height);
  // Centres the window on the work area of its monitor.
  void CenterOnScreen();

  bool Visible() const { return visible_; }
  void Show();
  void Hide();

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  DWORD Style() const { return style_; }
  void SetStyle(DWORD style, DWORD exStyle);

 private:
  std::wstring caption_;
  RECT bounds_{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  bool haveBounds_ = false;
  bool visible_ = false;
  DWORD style_ = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  DWORD exStyle_ = WS_EX_APPWINDOW;
};

}  // namespace fw

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Passed to OnPaint inside BeginPaint/EndPaint. A handler that leaves
// `handled` false gets the default painting.
struct TPaintEvent {
  HDC dc;
  RECT rect;
  bool handled = true;
};

class TForm : public fw::WindowBase {
 public:
  TForm();
  ~TForm() override;

  // Asks the form to close, as the user's close button does.
  void Close();

  // Runs once the window exists (its handle can be used).
  std::function<void(TForm& sender)> OnCreate;
  // Runs while the window is being destroyed.
  std::function<void(TForm& sender)> OnDestroy;
  std::function<void(TForm& sender, TPaintEvent& event)> OnPaint;
  // Clear `canClose` to refuse the close.
  std::function<void(TForm& sender, bool& canClose)> OnCloseQuery;
  // Starts as caHide (caFree would destroy the window); caNone cancels.
  std::function<void(TForm& sender, TCloseAction& action)> OnClose;

  intptr_t Tag = 0;

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  virtual bool CloseQuery();
  virtual void DoClose(TCloseAction& action);
};
