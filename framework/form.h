#pragma once
// Top-level windows. fw::WindowBase gives caption, bounds, client size and
// visibility; TForm is the form: the close protocol (WM_CLOSE ->
// OnCloseQuery -> OnClose and its action), a client control the form's
// controls sit in, border style, icons, stay on top, position, key preview,
// a canvas, release later, and modal showing with a nested loop until
// ModalResult is set (Esc cancels, Enter gives DefaultModalResult). Forms
// are built in code; their window exists from the first Show() or Handle().
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/controls.h"
#include "framework/events.h"
#include "framework/gdi_handles.h"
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

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Passed to OnPaint inside BeginPaint/EndPaint, before the background is
// filled with the form's Color. Handled: the handler painted the
// background and the fill is left out; the windowless controls are drawn
// on top either way.
struct TPaintEvent : fw::HandledEvent {
  HDC dc = nullptr;
  RECT rect{};
};

class TForm : public fw::WindowBase {
 public:
  TForm();
  ~TForm() override;

  // Asks the form to close, as the user's close button does.
  void Close();

  // The control that fills the client area: the parent of the form's
  // controls.
  TWinControl& Client() { return *client_; }
  // Synchronised calls aimed at the form are dropped once it is freed.
  std::weak_ptr<void> Target() const { return client_->Target(); }

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  // Whether a frame with a caption carries the system menu and its
  // buttons; a form that draws its own caption turns them off.
  bool SystemButtons() const { return systemButtons_; }
  void SetSystemButtons(bool value);
  // A margin inside the frame, in the form's Color, around the client
  // control and so around every control of the form.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);
  bool StayOnTop() const { return stayOnTop_; }
  void SetStayOnTop(bool value);
  TPosition Position = TPosition::poDesigned;
  // Big and small icons of the caption and task bar; the caller keeps them
  // alive.
  void SetIcons(HICON big, HICON small);
  TColor Color() const { return client_->Color(); }
  void SetColor(TColor color) { client_->SetColor(color); }
  // Paints the client area again (OnPaint and the controls' background).
  void Invalidate() { client_->Invalidate(); }
  void Repaint() { client_->Repaint(); }

  // Runs once the window and its client control exist.
  std::function<void(TForm& sender)> OnCreate;
  // Runs while the window is being destroyed.
  std::function<void(TForm& sender)> OnDestroy;
  // Paints the background of the client area, under the form's controls;
  // the event's coordinates are the form's client coordinates.
  std::function<void(TForm& sender, TPaintEvent& event)> OnPaint;
  // Clear `canClose` to refuse the close.
  std::function<void(TForm& sender, bool& canClose)> OnCloseQuery;
  // Starts as caHide (caFree would destroy the window); caNone cancels.
  std::function<void(TForm& sender, TCloseAction& action)> OnClose;
  std::function<void(TForm& sender)> OnShow;

  // OnKeyDown sees the keys of every control of the form first; handled
  // keeps a key from the control.
  bool KeyPreview = false;
  std::function<void(TForm& sender, TKeyEvent& event)> OnKeyDown;

  // Draws on the form's client area outside painting (a window DC).
  TCanvas& Canvas();

  // Frees the form once the messages waiting for it are handled (the form
  // must have been made with new).
  void Release();

  // Shows the form and waits in a nested message loop until ModalResult
  // is set (and the close query agrees); the other windows of the thread
  // are disabled meanwhile. Returns ModalResult; mrCancel when the window
  // went away or the application is quitting.
  TModalResult ShowModal();
  TModalResult ModalResult = mrNone;
  bool Modal() const { return modal_; }
  // What Enter gives in ShowModal (mrNone: Enter goes to the control).
  TModalResult DefaultModalResult = mrNone;
  // What Esc gives (mrNone: Esc does nothing).
  TModalResult CancelModalResult = mrCancel;

  // Sees every message of the form's window (non-client ones too) before
  // the form and its derived classes do. Handled: the message ends there
  // with `result`. A hook that wants the form's own answer first gets it
  // from InheritedProc and then adds to it.
  std::function<void(TMessageEvent& event)> WindowProcHook;
  // The form's handling of a message, without the hook.
  LRESULT InheritedProc(UINT msg, WPARAM wp, LPARAM lp) { return WndProc(msg, wp, lp); }

  intptr_t Tag = 0;

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp) override;
  virtual bool CloseQuery();
  virtual void DoClose(TCloseAction& action);

 private:
  class ClientHost;
  void ApplyStyle();
  void ApplyPosition();
  // Places the client control inside the border width.
  void PlaceClient();
  // Runs the close query and OnClose for a modal result; false keeps the
  // form open.
  bool CloseModal();
  bool HandleModalKey(const MSG& msg);

  std::unique_ptr<TWinControl> client_;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  bool systemButtons_ = true;
  int borderWidth_ = 0;
  bool stayOnTop_ = false;
  bool modal_ = false;
  bool positioned_ = false;
  std::unique_ptr<fw::ClientDC> canvasDC_;
  std::unique_ptr<TCanvas> canvas_;
};
