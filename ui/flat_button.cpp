/*
 * Runs and paints a windowless button that acts as a push button, grouped toggle, check box or
 * radio button, depending on its effect mode and group index. Mouse events update the logical
 * state, the pointer state and the hovered flag, and Paint turns these into background, frame,
 * glyph and caption. A left press starts a drag that holds the hover state until release. The
 * buttons share one thread timer and two global pointers, one to the push button last pressed and
 * one to the button under the pointer, so they belong on one thread that pumps messages.
 */
#include "ui/flat_button.h"

#include <algorithm>

#include "framework/form.h"
#include "ui/core/colour.h"
#include "ui/flat_button_looks.h"

namespace ui {

TMyFlatButton* FocusedFlatButton = nullptr;
TMyFlatButton* HoverFlatButton = nullptr;

namespace {

// The shared hover check: one 100 ms thread timer for all flat buttons,
// made with the first live button and freed with the last. A windowless
// button hears of the pointer leaving only through its parent, which can
// miss it (a quick move onto another window); the timer looks for itself.
int liveButtons = 0;
// Zero while no timer runs. A timer without a window gets its identifier from the system, so the
// value must be kept for KillTimer.
UINT_PTR hoverTimer = 0;
int hoverTicks = 0;

// Called when the thread dispatches its timer message, so hover checks stop while no messages are
// pumped.
void CALLBACK HoverTick(HWND, UINT, UINT_PTR, DWORD) {
  ++hoverTicks;
  if (HoverFlatButton) HoverFlatButton->CheckHover();
}

}  // namespace

int FlatButtonHoverTicks() { return hoverTicks; }

TMyFlatButton::TMyFlatButton(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 25, 25);
  // Equal to the default ColorFocused, so until one of them changes a hot plain button differs
  // from an idle one only by its frame.
  SetColor(0xE1EAEB);
  ++liveButtons;
}

TMyFlatButton::~TMyFlatButton() {
  // Both global pointers must let go of this button before it dies: HoverTick calls through one
  // and MouseDown through the other.
  if (FocusedFlatButton == this) FocusedFlatButton = nullptr;
  LeaveHoverTimer();
  if (--liveButtons == 0 && hoverTimer) {
    ::KillTimer(nullptr, hoverTimer);
    hoverTimer = 0;
  }
}

// Only the current hover button may stop the timer. A late call from a button the pointer has
// already left must not end the check of the new one.
void TMyFlatButton::LeaveHoverTimer() {
  if (HoverFlatButton != this) return;
  HoverFlatButton = nullptr;
  if (hoverTimer) {
    ::KillTimer(nullptr, hoverTimer);
    hoverTimer = 0;
  }
}

// Asks the system instead of relying on past mouse events. WindowFromPoint rules out another
// window lying over the parent, and ControlAtPos then decides between siblings on that parent.
bool TMyFlatButton::UnderCursor() const {
  if (!Parent() || !Parent()->HandleAllocated() || !Showing()) return false;
  POINT cursor{};
  if (!::GetCursorPos(&cursor)) return false;
  if (::WindowFromPoint(cursor) != Parent()->Handle()) return false;
  return Parent()->ControlAtPos(Parent()->ScreenToClient(cursor)) == this;
}

// Besides the timer, MouseEnter calls this on the previous hover button, so a handover between two
// buttons need not wait for the next tick.
void TMyFlatButton::CheckHover() {
  if (dragging_ || UnderCursor()) return;
  hovered_ = false;
  buttonState_ = 0;
  LeaveHoverTimer();
  Invalidate();
}

void TMyFlatButton::SetGroupIndex(int index) {
  groupIndex_ = index;
  // A button outside a group cannot be down. The fields are written directly because SetDown would
  // refuse the release while allowAllUp_ is false.
  if (index == 0 && down_) {
    down_ = false;
    state_ = 0;
  }
  Invalidate();
}

void TMyFlatButton::SetDown(bool down) {
  // Without a group each request becomes a release, which ends at the next test because down_ is
  // already false.
  if (groupIndex_ == 0) down = false;
  if (down == down_) return;
  if (!down && !allowAllUp_) return;
  down_ = down;
  state_ = down ? 3 : 0;
  // Siblings are released through their fields, since SetDown would refuse while their allowAllUp_
  // is false. They also take over this button's allowAllUp_, but only those that were down.
  if (down && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TMyFlatButton*>(Parent()->Controls(i));
      if (!other || other == this || other->groupIndex_ != groupIndex_ || !other->down_) continue;
      other->down_ = false;
      other->state_ = 0;
      other->allowAllUp_ = allowAllUp_;
      other->Invalidate();
    }
  }
  Invalidate();
}

void TMyFlatButton::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  // The radio set is the whole parent, whatever the group indexes, so two independent sets need
  // two parents. Unchecking writes the field directly and does not call SetChecked again.
  if (checked && ShowEffectMode == TShowEffectMode::smRadioCheck && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TMyFlatButton*>(Parent()->Controls(i));
      if (other && other != this && other->ShowEffectMode == TShowEffectMode::smRadioCheck && other->checked_) {
        other->checked_ = false;
        other->Invalidate();
      }
    }
  }
  Invalidate();
}

// With -1 Paint centres the glyph and caption vertically; from 0 up the margin is their distance
// in pixels from the top edge.
void TMyFlatButton::SetMargin(int margin) {
  if (margin < -1) return;
  margin_ = margin;
  Invalidate();
}

// Each result starts from Color and not from its own current value, so repeated calls do not
// drift. A step of 0 gives Color unchanged.
void TMyFlatButton::UseAdvColors(int focusedStep, int downStep, int borderStep) {
  auto shift = [&](COLORREF c, int step, bool up) -> COLORREF {
    if (step == 0) return c;
    Hls hls = ColorToHls(c);
    // The 10 is added before the step in both directions. From luminance 200 the default steps
    // give 220 for ColorFocused, 200 for ColorDown and 160 for ColorBorder.
    int l = hls.luminance + 10;
    hls.luminance = up ? std::min(l + step, 240) : std::max(l - step, 0);
    return HlsToColor(hls);
  };
  ColorFocused = shift(Color(), focusedStep, true);
  ColorDown = shift(Color(), downStep, false);
  ColorBorder = shift(Color(), borderStep, false);
  Invalidate();
}

void TMyFlatButton::SetGlyph(const TBitmap& strip) {
  glyph_.Assign(strip);
  numGlyphs_ = 1;
  // The images are taken to be square, so the count follows from the strip's shape: 64 x 16 gives
  // 4, while 40 x 16 is one image. Five or more squares also count as one image.
  if (strip.Height() > 0 && strip.Width() % strip.Height() == 0) {
    int n = strip.Width() / strip.Height();
    numGlyphs_ = n >= 1 && n <= 4 ? n : 1;
  }
  Invalidate();
}

void TMyFlatButton::Click() {
  // The form gets the result first: a result of 0 keeps a modal form open.
  if (Parent() && Parent()->HandleAllocated()) {
    // GA_ROOT climbs to the top-level window, so a button inside nested panels still reaches its
    // form.
    HWND root = ::GetAncestor(Parent()->Handle(), GA_ROOT);
    if (auto* form = dynamic_cast<TForm*>(fw::HwndBase::FromHandle(root))) form->ModalResult = ModalResult;
  }
  // A click can only turn a radio button on. In the other modes it toggles checked_, even where
  // Paint does not show it.
  if (ShowEffectMode == TShowEffectMode::smRadioCheck)
    SetChecked(true);
  else
    SetChecked(!checked_);
  // Comes last, so whatever the base class runs for a click already sees the new check state and
  // the form's result.
  TGraphicControl::Click();
}

void TMyFlatButton::MouseDown(TMouseEvent& e) {
  buttonState_ = 2;
  if (e.button == TMouseButton::mbLeft && Enabled()) {
    // A check box or radio button never becomes the button Enter clicks:
    // ticking "never show again" must not turn Enter into untick.
    const bool pushButton =
        ShowEffectMode != TShowEffectMode::smCheckBox && ShowEffectMode != TShowEffectMode::smRadioCheck;
    TMyFlatButton* previous = FocusedFlatButton;
    if (pushButton) FocusedFlatButton = this;
    if (pushButton && previous && previous != this && previous->Visible()) previous->Invalidate();
    // A grouped button that is held down keeps state 3 during the press; MouseUp decides whether
    // it comes up.
    if (!down_) state_ = 2;
    dragging_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(e);
}

void TMyFlatButton::MouseMove(TMouseEvent& e) {
  // Sliding off a pressed button lets it up and sliding back presses it again, without ending the
  // drag. A down button stays at 3 both ways, and a repaint is asked for only when the state
  // changes.
  if (dragging_) {
    bool inside = e.x >= 0 && e.y >= 0 && e.x < Width() && e.y <= Height();
    int next = inside ? (down_ ? 3 : 2) : (down_ ? 3 : 0);
    if (next != state_) {
      state_ = next;
      Invalidate();
    }
  } else {
    buttonState_ = 1;
  }
  TGraphicControl::MouseMove(e);
}

void TMyFlatButton::MouseUp(TMouseEvent& e) {
  if (dragging_ && e.button == TMouseButton::mbLeft) {
    dragging_ = false;
    bool inside = e.x >= 0 && e.y >= 0 && e.x < Width() && e.y < Height();
    if (groupIndex_ == 0) {
      state_ = 0;
    } else if (inside) {
      SetDown(!down_);
      // SetDown may refuse to let the button up, so the state is taken from down_ and not from
      // what was asked for.
      state_ = down_ ? 3 : 0;
    } else {
      state_ = down_ ? 3 : 0;
    }
    // MouseLeave ignored the pointer's exit during the drag, so the hover flags are cleared here.
    // The timer runs on until its next check finds the pointer gone and releases HoverFlatButton.
    if (!inside) {
      hovered_ = false;
      buttonState_ = 0;
    }
    Invalidate();
  }
  TGraphicControl::MouseUp(e);
}

void TMyFlatButton::MouseEnter() {
  if (!Enabled()) return;
  // A previous button may have missed its MouseLeave. It is checked before the pointer is
  // overwritten, because afterwards the timer no longer reaches it.
  if (HoverFlatButton && HoverFlatButton != this) HoverFlatButton->CheckHover();
  HoverFlatButton = this;
  // Restarted for this button's check.
  if (hoverTimer) ::KillTimer(nullptr, hoverTimer);
  hoverTimer = ::SetTimer(nullptr, 0, 100, HoverTick);
  hovered_ = true;
  buttonState_ = 1;
  Invalidate();
  TGraphicControl::MouseEnter();
}

void TMyFlatButton::MouseLeave() {
  // A pressed button keeps its hover state when the pointer leaves; MouseUp deals with it.
  if (!dragging_) {
    hovered_ = false;
    buttonState_ = 0;
    LeaveHoverTimer();
    Invalidate();
  }
  TGraphicControl::MouseLeave();
}

void TMyFlatButton::SetEnabled(bool enabled) {
  TGraphicControl::SetEnabled(enabled);
  if (!enabled) {
    hovered_ = false;
    // Disabling also cancels a press in progress, so a later release no longer toggles the button.
    dragging_ = false;
    state_ = 1;
    LeaveHoverTimer();
  } else if (state_ == 1) {
    // down_ survives being disabled, so a grouped button that was down returns to state 3.
    state_ = down_ && groupIndex_ ? 3 : 0;
  }
  Invalidate();
}

void TMyFlatButton::PaintFrame(TCanvas& canvas, bool raisedLook, bool sunken) {
  const int w = Width(), h = Height();
  COLORREF light = ColorBorder, dark = ColorBorder;
  // Swapping the two edge colours makes the button look raised or sunken, and sunken wins when
  // both are asked for.
  if (sunken) {
    light = ColorShadow;
    dark = ColorHighLight;
  } else if (raisedLook) {
    light = ColorHighLight;
    dark = ColorShadow;
  }
  canvas.Pen().SetColor(light);
  // One continuous path: left and top in the first colour, then right and bottom from where the
  // pen stopped. LineTo omits its end pixel, so each corner is painted by the segment that starts
  // there.
  canvas.MoveTo(0, h - 1);
  canvas.LineTo(0, 0);
  canvas.LineTo(w - 1, 0);
  canvas.Pen().SetColor(dark);
  canvas.LineTo(w - 1, h - 1);
  canvas.LineTo(0, h - 1);
}

void TMyFlatButton::Paint(TCanvas& canvas) {
  const int w = Width(), h = Height();
  canvas.Font().Assign(EffectiveFont());
  // The check box and radio modes paint their own mark and caption and return, so glyph, frame and
  // state_ play no part in them.
  if (ShowEffectMode == TShowEffectMode::smCheckBox) {
    if (TransparentMode != TTransparentMode::tmAlways) {
      canvas.Brush().SetStyle(TBrushStyle::bsSolid);
      canvas.Brush().SetColor(Color());
      canvas.FillRect({0, 0, w, h});
    }
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Pen().SetColor(Enabled() ? 0x581300 : 0xC0C0C0);
    canvas.Rectangle(2, 4, 13, 15);
    if (checked_) {
      // The tick is seven vertical strokes of three pixels. The first covers rows 8 to 10, the
      // third is the lowest at rows 10 to 12, and the last ends at rows 6 to 8.
      static const int kTop[7] = {5, 6, 7, 6, 5, 4, 3};
      canvas.Pen().SetColor(0x048800);
      for (int i = 0; i < 7; ++i) {
        canvas.MoveTo(4 + i, kTop[i] + 3);
        canvas.LineTo(4 + i, kTop[i] + 6);
      }
    }
    if (!Enabled()) canvas.Font().SetColor(0x808080);
    canvas.TextOut(18, 3, Caption());
    return;
  }
  if (ShowEffectMode == TShowEffectMode::smRadioCheck) {
    if (TransparentMode != TTransparentMode::tmAlways) {
      canvas.Brush().SetStyle(TBrushStyle::bsSolid);
      canvas.Brush().SetColor(Color());
      canvas.FillRect({0, 0, w, h});
    }
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Pen().SetColor(0xFD765E);
    canvas.Ellipse(3, 3, 17, 17);
    canvas.TextOut(22, 3, Caption());
    if (checked_) {
      canvas.Brush().SetStyle(TBrushStyle::bsSolid);
      canvas.Brush().SetColor(0xFF0000);
      canvas.Pen().SetColor(0xFF0000);
      canvas.Ellipse(7, 7, 13, 13);
    }
    return;
  }
  int state = state_;
  // Enabled() has the last word here: the local copy is corrected when state_ disagrees with it.
  if (Enabled() && state == 1) state = down_ && groupIndex_ ? 3 : 0;
  if (!Enabled()) state = 1;
  // Background: the hot or pressed look, or the plain colour.
  enum class Bg { Plain, Normal, Hot, Pressed };
  Bg bg = Bg::Plain;
  // Plain means no image look, just a flat fill. An idle button in tmNotFocused gets it, and so
  // does a disabled one in either mode.
  if (TransparentMode == TTransparentMode::tmNotFocused) {
    if (hovered_ && state != 1) bg = state == 2 ? Bg::Pressed : Bg::Hot;
  } else if (TransparentMode == TTransparentMode::tmNone) {
    if (state == 0)
      bg = hovered_ ? Bg::Hot : Bg::Normal;
    else if (state == 2)
      bg = Bg::Pressed;
    else if (state == 3)
      bg = hovered_ ? Bg::Hot : Bg::Pressed;
  }
  const COLORREF fill = bg == Bg::Hot ? ColorFocused : bg == Bg::Pressed ? ColorDown : Color();
  if (TransparentMode != TTransparentMode::tmAlways) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(fill);
    const TFlatLook plainLook = bg == Bg::Hot       ? TFlatLook::Hot
                                : bg == Bg::Pressed ? TFlatLook::Pressed
                                                    : TFlatLook::Normal;
    // Only some styles honour Reversed; the others paint plainLook.
    TFlatLook look = plainLook;
    if (Reversed && look != TFlatLook::Hot) look = look == TFlatLook::Normal ? TFlatLook::Pressed : TFlatLook::Normal;
    const bool image = bg != Bg::Plain;
    if (ShowEffectMode == TShowEffectMode::smSkey) {
      canvas.Pen().SetColor(0xFFC667);
      canvas.RoundRect(0, 0, w, h, Radius, Radius);
      canvas.Brush().SetStyle(TBrushStyle::bsClear);
      canvas.Pen().SetColor(0xFFFFFF);
      canvas.RoundRect(1, 1, w - 1, h - 1, Radius, Radius);
    } else if (image && ShowEffectMode == TShowEffectMode::smVista) {
      PaintVistaLook(canvas, w, h, look);
    } else if (image && ShowEffectMode == TShowEffectMode::smSkeyEx) {
      PaintSkeyExLook(canvas, w, h, look, fill, Radius);
    } else if (image && ShowEffectMode == TShowEffectMode::sBlue) {
      PaintBlueLook(canvas, w, h, plainLook, fill, Radius);
    } else if (image && ShowEffectMode == TShowEffectMode::smZunMode) {
      PaintZunLook(canvas, w, h, plainLook);
    } else if (image && ShowEffectMode == TShowEffectMode::smApple) {
      int list = static_cast<int>(plainLook);
      // Entries 0 and 1 change places (1 - 0 = 1, 1 - 1 = 0); the pressed list, 2, stays.
      if (Tag != 0 && list != 2) list = 1 - list;
      PaintAppleLook(canvas, w, h, kAppleRows[list]);
    } else {
      canvas.FillRect({0, 0, w, h});
    }
  }
  // smSkey has already drawn its own double outline, which a square frame would cut across.
  if (ShowEffectMode != TShowEffectMode::smSkey) PaintFrame(canvas, state == 0 && hovered_, state == 2 || state == 3);
  // Glyph (state image) and caption centred, moved by 1, 1 while pressed.
  const int shift = (state == 2 || state == 3) ? 1 : 0;
  int glyphW = 0, glyphH = 0;
  if (!glyph_.Empty()) {
    glyphW = glyph_.Width() / numGlyphs_;
    glyphH = glyph_.Height();
  }
  SIZE text = Caption().empty() ? SIZE{0, 0} : canvas.TextExtent(Caption());
  const int spacing = (glyphW && text.cx) ? 4 : 0;
  const int blockH = glyphH + spacing + text.cy;
  // For a height of 40, a 16-pixel glyph and a 13-pixel caption the block is 16 + 4 + 13 = 33, so
  // it starts at row 3.
  int y = margin_ >= 0 ? margin_ : (h - blockH) / 2;
  if (glyphW) {
    // Image 0 serves each state the strip has no picture for. In state 3 a strip of three reuses
    // its down image, a strip of four has its own, and a strip of two shows image 0.
    int image = 0;
    if (numGlyphs_ >= 2 && state == 1) image = 1;
    if (numGlyphs_ >= 3 && (state == 2 || (state == 3 && numGlyphs_ == 3))) image = 2;
    if (numGlyphs_ == 4 && state == 3) image = 3;
    TBitmap one(glyphW, glyphH);
    one.Canvas().CopyRect({0, 0, glyphW, glyphH}, glyph_.Canvas(),
                          {image * glyphW, 0, image * glyphW + glyphW, glyphH});
    one.SetTransparent(true);
    canvas.Draw((w - glyphW) / 2 + shift, y + shift, one);
    y += glyphH + spacing;
  }
  if (text.cx) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    int x = (w - text.cx) / 2;
    // A disabled caption is drawn twice to look etched. The highlight copy, one pixel down and
    // right, must come first so that the shadow copy lies over it.
    if (state == 1) {
      canvas.Font().SetColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
      canvas.TextOut(x + 1, y + 1, Caption());
      canvas.Font().SetColor(::GetSysColor(COLOR_BTNSHADOW));
      canvas.TextOut(x, y, Caption());
    } else {
      canvas.TextOut(x + shift, y + shift, Caption());
    }
  }
}

TMyFlatButton* CreateCaptionGlyphButton(TWinControl& parent, const wchar_t* name, const wchar_t* glyph, int left,
                                        std::function<void()> click) {
  auto* b = new TMyFlatButton(&parent);
  b->SetName(name);
  b->SetParent(&parent);
  b->SetBounds(left, 6, 22, 20);
  b->Font().SetSymbolName(L"Marlett");
  b->Font().SetSize(10);
  b->SetCaption(glyph);
  // The handler owns `click`, so whatever it captures by reference must outlive the button. An
  // empty function would throw when the button is clicked.
  b->OnClick = [click = std::move(click)](TControl&) { click(); };
  return b;
}

}  // namespace ui
