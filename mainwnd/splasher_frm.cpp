/*
 * Run builds the splash, shows it modally and logs how long it stayed up. The constructor lays out
 * all pictures and labels from CurrentProduct, so the product must be selected before Run is
 * called. OnShow starts the timer, and each tick raises ticks_, the count that both ends the modal
 * loop and decides whether a close request is accepted.
 */
#include "mainwnd/splasher_frm.h"

#include <memory>

#include "framework/control_builder.h"
#include "mainwnd/artwork.h"
#include "mainwnd/window_log.h"
#include "shell/startup/product_profile.h"
#include "ui/aa_label.h"
using namespace shell;
using namespace ui;

namespace mainwnd {

Tfrm_Splasher* frm_Splasher = nullptr;

namespace {

// The label belongs to the form's client area, so callers keep only a plain pointer to it. The
// effect values are applied as a set after the label is made.
TAALabel* AddTitle(TForm& form, const wchar_t* name, int x, int y, const std::wstring& text, TColor colour,
                   const TAAEffectValues& effect) {
  auto* l =
      fw::Make<TAALabel>({.parent = &form.Client(), .left = x, .top = y, .width = 10, .height = 10, .caption = text},
                         {.name = name, .font = {.name = L"Tahoma", .height = -19, .color = colour}});
  l->Effect.SetTransparent(true);
  l->Effect.SetFontEffect(effect);
  return l;
}

}  // namespace

Tfrm_Splasher::Tfrm_Splasher() {
  // Makes the splash reachable from other code from here until its destructor runs.
  frm_Splasher = this;
  SetCaption(CurrentProduct.DisplayName);
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetStayOnTop(true);
  SetColor(clWhite);
  SetClientSize(456, 263);
  Position = TPosition::poScreenCenter;
  Client().Font().SetName(L"Tahoma");
  Client().Font().SetHeight(-11);

  // The picture covers the whole 456 by 263 client area, so its size must follow SetClientSize.
  img_Splasher = fw::Make<TImage>({.parent = &Client(), .width = 456, .height = 263}, {.name = L"img_Splasher"});
  img_Splasher->Picture().SetGraphic(LoadLinkedPicture(kSplashPicture));

  img_Logo =
      fw::Make<TImage>({.parent = &Client(), .left = 32, .top = 6, .width = 31, .height = 30}, {.name = L"img_Logo"});
  img_Logo->SetTransparent(true);
  img_Logo->Picture().SetGraphic(LoadLinkedPicture(kLogoPicture));

  TAAEffectValues title;
  title.shadow = true;
  title.shadowColor = 0x000000;
  title.shadowOffsetX = 1;
  title.shadowOffsetY = 1;
  title.shadowBlur = 0;
  title.gradual = true;
  title.gradualStyle = gsTopToBottom;
  title.gradualStart = 0xFF8000;
  title.gradualEnd = 0xFFFFFF;
  lb_TarnwellUninstall = AddTitle(*this, L"lb_TarnwellUninstall", 69, 7, L"TARNWELL UNINSTALLER", 0xFF8000, title);

  // The small print sizes itself to its text.
  const fw::LabelArgs text{.transparent = true};
  lb_VerShow =
      fw::Make<TLabel>({.parent = &Client(), .left = 268, .top = 12, .caption = L"V" + CurrentProduct.ShortVersion},
                       {.name = L"lb_VerShow", .font = {.height = -9, .color = clWhite}, .label = text});

  TAAEffectValues notice;
  notice.gradual = true;
  notice.gradualStyle = gsCenterToLR;
  notice.gradualStart = 0xC08000;
  notice.gradualEnd = 0xFFFFFF;
  lb_Notice = AddTitle(*this, L"lb_Notice", 32, 52, L"Cleans everything hard to be deleted!", 0xC08000, notice);

  const TControlArgs line{.parent = &Client()};
  const fw::FontArgs grey{.color = 0x747474};
  const fw::FontArgs greyBold{.style = fsBold, .color = 0x747474};
  // One sentence split over two labels, 14 pixels apart (178 and 192); change their texts
  // together.
  lb_Warn = fw::Make<TLabel>(
      fw::At(line, 32, 178, L"Warning: this program is protected by copyright law. Copying or passing it on,"),
      {.name = L"lb_Warn", .font = grey, .label = text});
  lb_Warn_ =
      fw::Make<TLabel>(fw::At(line, 32, 192, L"in whole or in part, without the author's permission is forbidden."),
                       {.name = L"lb_Warn_", .font = grey, .label = text});
  lb_CopyRight = fw::Make<TLabel>(
      fw::At(line, 32, 216, L"Copyright (C) " + CurrentProduct.CopyrightYears + L" " + CurrentProduct.Company),
      {.name = L"lb_CopyRight", .font = greyBold, .label = text});
  lb_CpRight = fw::Make<TLabel>(fw::At(line, 32, 230, L"All rights reserved."),
                                {.name = L"lb_CpRight", .font = greyBold, .label = text});

  // The timer stays off until OnShow, so time spent building the form and loading pictures does
  // not shorten the display.
  tmr_ToClose.SetEnabled(false);
  tmr_ToClose.SetInterval(600);
  tmr_ToClose.SetOnTimer([this](TTimer&) { tmr_ToCloseTimer(); });

  // Requests at ticks_ 0 and 1 are refused and counted. The timer's own close comes with ticks_ at
  // 2, so it meets this test.
  OnCloseQuery = [this](TForm&, bool& canClose) {
    canClose = ticks_ > 1;
    if (!canClose) ++refused_;
  };
  OnShow = [this](TForm&) {
    shownAt_ = ::GetTickCount64();
    LogFormShown(*this, ClassName());
    tmr_ToClose.SetEnabled(true);
  };
}

Tfrm_Splasher::~Tfrm_Splasher() {
  // The timer's handler captures this, so it is stopped before the form goes away.
  tmr_ToClose.SetEnabled(false);
  // A splash made later may have taken the pointer over; only its current holder clears it.
  if (frm_Splasher == this) frm_Splasher = nullptr;
}

void Tfrm_Splasher::tmr_ToCloseTimer() {
  ++ticks_;
  // The first tick only counts. The second stops the timer before setting the result, so no third
  // tick follows while the form closes.
  if (ticks_ > 1) {
    tmr_ToClose.SetEnabled(false);
    ModalResult = mrOk;
  }
}

void Tfrm_Splasher::Run() {
  auto splash = std::make_unique<Tfrm_Splasher>();
  splash->ShowModal();
  // shownAt_ is read from the splash, so the object must outlive ShowModal; the unique_ptr frees
  // it on leaving this function.
  LogFormClosed(splash->ClassName(), ::GetTickCount64() - splash->shownAt_);
}

}  // namespace mainwnd
