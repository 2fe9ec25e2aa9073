#pragma once
// A form that hosts controls and has the form behaviour the windows need:
// border style, icons, stay on top, position, key preview, a canvas,
// release later, and modal showing with a nested loop until ModalResult is
// set (Esc cancels, Enter gives DefaultModalResult).
//
// It derives from TForm, so everything that takes a TForm takes it.
#include <windows.h>

#include <functional>
#include <memory>

#include "framework/controls.h"
#include "framework/form.h"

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

namespace fw {

class ControlForm : public TForm {
 public:
  ControlForm();
  ~ControlForm() override;

  // The control that fills the client area: the parent of the form's
  // controls.
  TWinControl& Client() { return *client_; }
  // Synchronised calls aimed at the form are dropped once it is freed.
  std::weak_ptr<void> Target() const { return client_->Target(); }

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  bool StayOnTop() const { return stayOnTop_; }
  void SetStayOnTop(bool value);
  TPosition Position = TPosition::poDesigned;
  // Big and small icons of the caption and task bar; the caller keeps them
  // alive.
  void SetIcons(HICON big, HICON small);
  TColor Color() const { return client_->Color(); }
  void SetColor(TColor color) { client_->SetColor(color); }

  // OnKeyDown sees the keys of every control of the form first.
  bool KeyPreview = false;
  std::function<void(ControlForm& sender, TKeyEvent& event)> OnKeyDown;
  std::function<void(ControlForm& sender)> OnShow;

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

  // Owner-drawn menu items of this form's menus: return true when handled.
  std::function<bool(MEASUREITEMSTRUCT& mis)> OnMeasureMenuItem;
  std::function<bool(const DRAWITEMSTRUCT& dis)> OnDrawMenuItem;

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  class ClientHost;
  void ApplyPosition();
  void StyleFor(DWORD& style, DWORD& exStyle) const;
  // Runs the close query and OnClose for a modal result; false keeps the
  // form open.
  bool CloseModal();
  bool HandleModalKey(const MSG& msg);

  std::unique_ptr<TWinControl> client_;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  bool stayOnTop_ = false;
  bool modal_ = false;
  bool positioned_ = false;
  std::unique_ptr<fw::ClientDC> canvasDC_;
  std::unique_ptr<TCanvas> canvas_;
};

}  // namespace fw
