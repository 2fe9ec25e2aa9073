#pragma once
// TGlowButton: the push button of nearly every window. It paints itself with
// two stacked gradients, a rounded border, an optional glyph and a caption
// with optional notes, and fades between its normal, hot, pressed and
// checked colours on a 30 ms timer. It also serves as a check button, one of
// a group of exclusive buttons, a repeat button and a split button with a
// popup menu. TCustomGlowButton holds the behaviour; TGlowButton is the class
// windows use.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/string_list.h"
#include "framework/action.h"
#include "framework/controls.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "ui/core/fade_schedules.h"
#include "ui/gdip_picture.h"
#include "ui/glow_draw.h"
#include "ui/glow_hint_info.h"

namespace ui {

enum TGlowButtonState : int { gsNormal, gsHot, gsDown };
enum TGlowButtonStyle : int { bsButton, bsCheck };
enum TButtonSizeState : int { bsGlyph, bsLabel, bsLarge };
enum TFocusType : int { ftBorder, ftHot, ftHotBorder, ftNone };

// The button has painted itself; the owner may paint over it in `rect`
// (the client area) for the state it is drawn in.
struct TDrawButtonEvent {
  TCanvas& canvas;
  RECT rect{};
  TGlowButtonState state = gsNormal;
};

// One state's colours: face (upper half, to its middle), mirror (lower half,
// from its middle), border and the two gradients.
struct TGlowColourSet {
  TColor face, faceTo, mirror, mirrorTo, border;
  TGDIPGradient gradient, gradientMirror;
};

class TGlowButtonAppearance {
 public:
  // The class defaults; down, checked and disabled derived from the others
  // by BrightnessColor.
  TGlowButtonAppearance();

  TColor Color = 0xFFFFFF, ColorTo = 0xFFFFFF, ColorMirror = 0xC0C0C0, ColorMirrorTo = 0xFFFFFF;
  TColor ColorHot = 0xF5F0E1, ColorHotTo = 0xF9D2B2, ColorMirrorHot = 0xF5C8AD, ColorMirrorHotTo = 0xFFF8F4;
  TColor ColorDown = 0, ColorDownTo = 0, ColorMirrorDown = 0, ColorMirrorDownTo = 0;
  TColor ColorChecked = 0, ColorCheckedTo = 0, ColorMirrorChecked = 0, ColorMirrorCheckedTo = 0;
  TColor ColorDisabled = 0, ColorDisabledTo = 0, ColorMirrorDisabled = 0, ColorMirrorDisabledTo = 0;
  TColor BorderColor = 0xC0C0C0, BorderColorHot = 0xFF0000, BorderColorDown = 0x800000;
  TColor BorderColorChecked = 0xFF0000, BorderColorDisabled = 0x808080;
  TGDIPGradient Gradient = ggVertical, GradientMirror = ggVertical;
  TGDIPGradient GradientHot = ggRadial, GradientMirrorHot = ggRadial;
  TGDIPGradient GradientDown = ggRadial, GradientMirrorDown = ggRadial;
  TGDIPGradient GradientChecked = ggRadial, GradientMirrorChecked = ggVertical;
  TGDIPGradient GradientDisabled = ggRadial, GradientMirrorDisabled = ggRadial;
  bool SystemFont = true;

  TGlowColourSet Normal() const;
  TGlowColourSet Hot() const;
  TGlowColourSet Down() const;
  TGlowColourSet Checked() const;
  TGlowColourSet Disabled() const;

  // The button repaints when the colours were changed through Changed().
  std::function<void()> OnChange;
  void Changed() {
    if (OnChange) OnChange();
  }
};

// Whether `key` is the accelerator a caption marks with "&" ("&&" is a
// plain ampersand); letters match in either case.
bool IsGlowAccel(wchar_t key, std::wstring_view caption);

// The ten preset colour styles (0-9); 8 changes nothing.
void ApplyGlowComponentStyle(TGlowButtonAppearance& appearance, int style);

class TCustomGlowButton;

// The glow button's tie to an action: besides caption, enabled and visible,
// Down follows the action's Checked and GroupIndex the action's group index
// while the two agree, and the action's image is drawn when its list has
// images.
class TGlowButtonActionLink : public TActionLink {
 public:
  explicit TGlowButtonActionLink(TCustomGlowButton& button);
  void CheckedChanged(bool was, bool now) override;
  void GroupIndexChanged(int was, int now) override;
  void ImageIndexChanged() override;
  // The action's group index is taken when defaults are applied or the
  // button has none.
  void ActionChange(bool checkDefaults) override;
  // Whether the action decides the button's Down: linked in its checked
  // state (the two agree) or in its group.
  bool DrivesDown() const;

 private:
  TCustomGlowButton& button_;
};

class TCustomGlowButton : public TWinControl {
 public:
  explicit TCustomGlowButton(TComponent* owner = nullptr);
  ~TCustomGlowButton() override;
  const wchar_t* ClassName() const override { return L"TCustomGlowButton"; }

  TGlowButtonAppearance Appearance;
  TAntiAlias AntiAlias = aaClearType;
  bool BorderSingle = true;  // the outline is drawn
  bool Cancel = false;
  bool Default = false;
  int ImageIndex = -1;
  const TImageList* Images = nullptr;
  const TImageList* DisabledImages = nullptr;
  const TImageList* HotImages = nullptr;
  TGDIPPicture Picture, HotPicture, DisabledPicture;
  TFocusType FocusType = ftBorder;
  int MarginVert = 1, MarginHorz = 1;
  int ModalResult = 0;
  base::TStringList Notes;
  TFont NotesFont;
  TGlowHintInfo OfficeHint;
  TButtonPosition Position = bpStandalone;
  int InitRepeatPause = 400;
  int RepeatPause = 100;
  bool RepeatClick = false;
  bool Rounded = true;
  bool ShowCaption = true;
  bool ShowDisabled = true;
  int Spacing = 2;
  bool Transparent = false;
  StringTrimming Trimming = StringTrimmingNone;
  bool WordWrap = true;
  TButtonLayout Layout = blGlyphLeft;
  TGlowButtonStyle Style = bsButton;
  bool DropDownButton = false;
  TDropDownPosition DropDownPosition = dpRight;
  TDropDownDirection DropDownDirection = ddDown;
  bool DropDownSplit = true;
  TPopupMenu* DropDownMenu = nullptr;

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  // Compact size states (with AutoSize): below bsLarge the glyph is 16 x 16
  // and an image of Images is preferred to Picture; bsGlyph shows no
  // caption. Leaving bsLarge keeps Layout and DropDownPosition aside (glyph
  // left, drop-down right meanwhile); back in bsLarge they return. The
  // state is the maximum, raised to the minimum when that is higher.
  TButtonSizeState MaxButtonSizeState() const { return maxSizeState_; }
  void SetMaxButtonSizeState(TButtonSizeState state);
  TButtonSizeState MinButtonSizeState() const { return minSizeState_; }
  void SetMinButtonSizeState(TButtonSizeState state);
  TButtonSizeState ButtonSizeState() const { return sizeState_; }
  // One of the ten preset colour styles (ApplyGlowComponentStyle), shown
  // at once.
  void SetComponentStyle(int style);
  bool Down() const { return down_; }
  // Group rules: an ungrouped push button is never down; a grouped one that
  // is down comes up only with AllowAllUp; going down releases the others
  // of its group on the same parent.
  void SetDown(bool down);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value);

  // The linked action (null: none). A click runs it unless OnClick is set.
  TAction* Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }
  void SetAction(TAction* action);

  static const wchar_t* Version() { return L"1.8.2.1"; }
  static uint32_t GetVersionNr() { return 0x01080201; }

  std::function<void(TCustomGlowButton& sender)> OnDropDown;
  std::function<void(TCustomGlowButton& sender, TDrawButtonEvent& event)> OnDrawButton;

  // Run-time state, for tests and painters.
  bool Pressed() const { return fade_.Pressed(); }
  bool Hot() const { return fade_.Hot(); }
  bool Inside() const { return fade_.Inside(); }
  int HotAmount() const { return fade_.HotAmount(); }
  int PressAmount() const { return fade_.PressAmount(); }
  bool GlowTimerRunning() const { return glowTimer_; }
  bool MenuShown() const { return menuShown_; }
  // The colours the last paint chose (after the fades).
  const TGlowColourSet& PaintedColours() const { return painted_; }
  // The size the content asks for with AutoSize.
  GlowSize MeasureContent();
  // One tick of the 30 ms glow timer (the timer calls it; tests may too).
  void GlowTick();

  void Click() override;
  void Paint(TCanvas& canvas) override;
  void SetEnabled(bool enabled) override;
  void SetCaption(const std::wstring& caption) override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  virtual bool IsMenuButton() const { return false; }
  virtual bool BorderVisible() const { return BorderSingle; }
  bool FocusBorder();

 private:
  enum DrawState { dsUp, dsDisabled, dsPressed, dsChecked };
  void GlowEnter();
  void GlowLeave();
  void StartGlowTimer();
  void Press(int x, int y);
  void Release(int x, int y);
  void MoveTo(int x, int y);
  void RunMenu();
  // Enter (as the form's active default or the focused button) or Escape
  // (as its Cancel button): pressed as by the mouse, then up again.
  void DialogKey();
  // The caption's accelerator: the drop-down menu when there is one, else
  // a click.
  void DialogChar();
  void GroupChanged();
  void UpdateSize();
  TGlowDrawArgs DrawArgs(const RECT& client);
  void PaintParentInto(HDC dc, const RECT& clip);

  std::unique_ptr<TGlowButtonActionLink> actionLink_;
  bool autoSize_ = false;
  void SwitchSizeState(TButtonSizeState state);
  TButtonSizeState maxSizeState_ = bsLarge, minSizeState_ = bsGlyph, sizeState_ = bsLarge;
  TButtonLayout largeLayout_ = blGlyphLeft;
  TDropDownPosition largeDropDownPosition_ = dpRight;
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  DrawState state_ = dsUp;
  GlowFade fade_;
  bool glowTimer_ = false;
  bool repeatTimer_ = false;
  bool pressBeganInside_ = false;
  bool mouseDownInside_ = false;
  bool overDropDown_ = false;
  bool menuShown_ = false;
  bool keyPressed_ = false;
  bool tracking_ = false;
  bool painting_ = false;
  TGlowColourSet painted_{};
  TFont captionFont_;
};

class TGlowButton : public TCustomGlowButton {
 public:
  struct CreateArgs : TControlArgs {
    TGlowButtonStyle style = bsButton;
    int groupIndex = 0;
    int modalResult = 0;
  };
  explicit TGlowButton(TComponent* owner = nullptr) : TCustomGlowButton(owner) {}
  static TGlowButton* Create(const CreateArgs& args);
  const wchar_t* ClassName() const override { return L"TGlowButton"; }
};

}  // namespace ui
