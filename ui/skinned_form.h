#pragma once
// TSkinnedForm: a form whose caption bar and frame are painted by the
// toolkit (a two-band gradient, white bold caption text, its own close,
// maximize and minimize buttons) with its own hit testing and system menu.
// The hit and button state belong to each form, and a caption button acts
// only when the press and the release are both inside it.
#include <windows.h>
#include <memory>

#include "framework/form.h"
#include "framework/menus.h"
#include "ui/core/skin_layout.h"

namespace ui {

class TSkinnedForm : public TForm {
 public:
  // Tag 2147483647 marks a form whose caption buttons are painted.
  static constexpr intptr_t kPaintButtonsTag = 2147483647;
  TSkinnedForm();
  ~TSkinnedForm() override;

  bool BiMinimize = true;
  bool BiMaximize = true;
  bool BiSystemMenu = true;

  // The last hit code (1 client, 2 caption, 10-17 edges, 19 close,
  // 20 maximize, 21 minimize, 22 icon) and button state (0 normal, 1 hot,
  // 2 pressed) of this form.
  int CaptionHitState() const { return hitState_; }
  int CaptionButtonState() const { return buttonState_; }
  int PressedButton() const { return pressedButton_; }
  TPopupMenu& SystemMenu() { return systemMenu_; }

  // The caption bar and frame (all of them, or the buttons only) on a
  // canvas of the window's size.
  void PaintCaption(TCanvas& canvas, bool buttonsOnly);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void PaintCaptionButtons(TCanvas& canvas);
  void PaintNow(bool buttonsOnly);
  void ApplyWindowRegion();
  void ShowSystemMenu(int x, int y);
  void PrepareSystemMenu();
  bool Sizeable() const;
  bool ButtonAllowed(int hit) const;
  void ActOn(int hit);

  int hitState_ = chClient;
  int buttonState_ = 0;
  int pressedButton_ = 0;
  TPopupMenu systemMenu_;
};

}  // namespace ui
