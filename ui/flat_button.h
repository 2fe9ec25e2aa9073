#pragma once
// TMyFlatButton: a windowless owner-painted button: push button, grouped
// toggle, check box or radio button. A click gives its ModalResult to the
// form it sits on. FocusedFlatButton is the button Enter and Space click.
#include <windows.h>
#include <functional>
#include <string>

#include "framework/controls.h"
#include "framework/graphic.h"

namespace ui {

enum class TShowEffectMode {
  smVista,
  smZunMode,
  smApple,
  smCheckBox,
  smRadioCheck,
  smSkey,
  smSkeyEx,
  sBlue,
  sBlueEx,
  smNone
};
enum class TTransparentMode { tmAlways, tmNotFocused, tmNone };

class TMyFlatButton : public TGraphicControl {
 public:
  explicit TMyFlatButton(TComponent* owner = nullptr);
  ~TMyFlatButton() override;
  const wchar_t* ClassName() const override { return L"TMyFlatButton"; }

  TShowEffectMode ShowEffectMode = TShowEffectMode::smNone;
  TTransparentMode TransparentMode = TTransparentMode::tmNone;
  COLORREF ColorFocused = 0xE1EAEB;
  COLORREF ColorDown = 0xC5D6D9;
  COLORREF ColorBorder = 0x8396A0;
  COLORREF ColorHighLight = 0xFFFFFF;
  COLORREF ColorShadow = 0x000000;
  int ModalResult = 0;
  int Radius = 6;
  // In the image and rounded styles, swaps the normal and pressed looks.
  bool Reversed = false;
  // Non-zero in smApple swaps the normal and hot looks.
  intptr_t Tag = 0;

  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  bool Down() const { return down_; }
  // Only a grouped button goes down; a down one comes up only with
  // AllowAllUp. Going down releases the others of the group.
  void SetDown(bool down);
  bool Checked() const { return checked_; }
  // A radio button checked unchecks its radio siblings on the same parent.
  void SetChecked(bool checked);
  int Margin() const { return margin_; }
  // Values below -1 are refused (the old value stays).
  void SetMargin(int margin);
  // Derives ColorFocused, ColorDown and ColorBorder from Color on the
  // 0-240 luminance scale (steps 10, 10, 50 by default).
  void UseAdvColors(int focusedStep = 10, int downStep = 10, int borderStep = 50);

  // A strip of 1-4 images (up, disabled, down, exclusive).
  void SetGlyph(const TBitmap& strip);
  int NumGlyphs() const { return numGlyphs_; }

  // 0 normal, 1 pointer over it, 2 pressed.
  int ButtonState() const { return buttonState_; }
  // 0 up, 1 disabled, 2 down, 3 exclusive (held down in its group).
  int State() const { return state_; }

  void Click() override;
  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseEvent& e) override;
  void MouseUp(TMouseEvent& e) override;
  void MouseMove(TMouseEvent& e) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void SetEnabled(bool enabled) override;

  bool Hovered() const { return hovered_; }
  // The shared timer's check: leaves the hover state when the pointer is no
  // longer over this button (unless it is being pressed).
  void CheckHover();

 private:
  bool UnderCursor() const;
  void LeaveHoverTimer();
  void PaintFrame(TCanvas& canvas, bool raisedLook, bool sunken);
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool down_ = false;
  bool checked_ = false;
  int margin_ = -1;
  int numGlyphs_ = 1;
  TBitmap glyph_;
  int buttonState_ = 0;
  int state_ = 0;
  bool dragging_ = false;
  bool hovered_ = false;
};

// The flat button Enter and Space click, or null.
extern TMyFlatButton* FocusedFlatButton;
// The button the pointer is over, or null.
extern TMyFlatButton* HoverFlatButton;
// Ticks of the shared 100 ms hover timer so far (for tests that wait on it).
int FlatButtonHoverTicks();

// A caption-bar button of a borderless tool window: 22 x 20 at (left, 6)
// of `parent`, showing its Marlett glyph ("0" minimise, "r" close), named
// `name`, running `click`.
TMyFlatButton* CreateCaptionGlyphButton(TWinControl& parent, const wchar_t* name, const wchar_t* glyph, int left,
                                        std::function<void()> click);

}  // namespace ui
