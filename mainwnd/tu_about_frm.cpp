#include "mainwnd/tu_about_frm.h"

#include <initializer_list>

#include "framework/control_builder.h"
#include "framework/shell_ui.h"
#include "mainwnd/artwork.h"
#include "mainwnd/window_log.h"
#include "shell/startup/product_profile.h"
#include "ui/aa_label.h"
#include "ui/glow_button.h"
using namespace shell;
using namespace ui;

namespace mainwnd {

namespace {
constexpr TColor kFrameColour = 0x808080;
constexpr TColor kTextColour = 0xAA6200;
}  // namespace

std::wstring AboutCopyrightText(const std::wstring& years, const std::wstring& domain) {
  return L"Copyright (C) " + years + L" " + domain + L". All rights reserved.";
}

Tfrm_TUAbout::Tfrm_TUAbout() {
  SetCaption(L"Tarnwell Uninstaller");
  // A dialog's frame: a close button, no minimise or maximise button.
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetSystemButtons(true);
  SetColor(clWhite);
  SetClientSize(446, 200);
  Position = TPosition::poMainFormCenter;
  Client().Font().SetName(L"Tahoma");
  Client().Font().SetHeight(-11);
  // LR_SHARED leaves the icon with the system, so it must not be destroyed here. With both sizes
  // 0, LR_DEFAULTSIZE picks the system's icon size. If the resource is not found, the form's icons
  // are left as they were.
  HICON icon = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (icon) SetIcons(icon, icon);

  TWinControl& c = Client();
  // The background leaves the outermost pixels to the frame.
  Image1 = fw::Make<TImage>({.parent = &c, .left = 1, .top = 1, .width = 444, .height = 198}, {.name = L"Image1"});
  // The picture is scaled to 444 by 198, the 446 by 200 client area less one pixel on each side.
  Image1->Stretch = true;
  Image1->Picture().SetGraphic(LoadLinkedPicture(kAboutPicture));

  img_Logo = fw::Make<TImage>({.parent = &c, .left = 24, .top = 22, .width = 31, .height = 30}, {.name = L"img_Logo"});
  img_Logo->SetTransparent(true);
  img_Logo->Picture().SetGraphic(LoadLinkedPicture(kLogoPicture));

  lb_AppName = fw::Make<TAALabel>(
      {.parent = &c, .left = 66, .top = 20, .width = 10, .height = 10, .caption = L"Tarnwell Uninstaller"},
      {.name = L"lb_AppName", .font = {.name = L"Tahoma", .height = -23, .style = fsBold, .color = 0xFF8000}});
  lb_AppName->Effect.SetTransparent(true);
  TAAEffectValues effect;
  effect.shadow = true;
  effect.shadowColor = 0xC0C0C0;
  effect.shadowOffsetX = 1;
  effect.shadowOffsetY = 1;
  lb_AppName->Effect.SetFontEffect(effect);

  // Their texts are given when the box is shown; each sizes itself to its own.
  const TControlArgs line{.parent = &c, .left = 68, .width = 10, .height = 10};
  const fw::LabelArgs text{.transparent = true};
  lb_VerShow = fw::Make<TLabel>(
      fw::At(line, 68, 64), {.name = L"lb_VerShow", .font = {.style = fsBold, .color = kTextColour}, .label = text});
  // Bold, underlined and with a hand cursor, the label looks like a link; the click handler does
  // the opening.
  lb_WebSite = fw::Make<TLabel>(fw::At(line, 68, 88), {.name = L"lb_WebSite",
                                                       .font = {.style = fsBold | fsUnderline, .color = kTextColour},
                                                       .cursor = crHandPoint,
                                                       .label = text,
                                                       .onClick = [this](TControl&) { lb_WebSiteClick(); }});
  lb_CopyRight = fw::Make<TLabel>(fw::At(line, 68, 124), {.name = L"lb_CopyRight", .label = text});

  TGlowButton::CreateArgs ok;
  ok.owner = &c;
  ok.parent = &c;
  ok.left = 344;
  ok.top = 158;
  ok.width = 84;
  ok.height = 26;
  ok.caption = L"Ok";
  // The button carries its modal result itself, so it needs no click handler.
  ok.modalResult = mrOk;
  btn_Ok = TGlowButton::Create(ok);
  btn_Ok->SetName(L"btn_Ok");
  btn_Ok->Default = true;

  // The frame goes round the whole client area, outside the picture.
  OnPaint = [](TForm& form, TPaintEvent& e) {
    // The background is filled first because it would otherwise cover the frame. FrameRect leaves
    // out the right and bottom coordinates, so at 446 by 200 the frame lies on columns 0 and 445
    // and rows 0 and 199, just outside the picture.
    TCanvas canvas(e.dc);
    canvas.Brush().SetColor(form.Color());
    canvas.FillRect(e.rect);
    canvas.Brush().SetColor(kFrameColour);
    canvas.FrameRect(RECT{0, 0, form.ClientWidth(), form.ClientHeight()});
    e.handled = true;
  };
  OnShow = [this](TForm&) { FormShow(); };
  OnClose = [this](TForm&, TCloseAction&) { LogFormClosed(ClassName(), ::GetTickCount64() - shownAt_); };
  DefaultModalResult = mrOk;
  CancelModalResult = mrCancel;
}

Tfrm_TUAbout::~Tfrm_TUAbout() = default;

void Tfrm_TUAbout::FormShow() {
  // The captions come before the logging below because these labels size themselves to their
  // texts, and the log should hold the final sizes.
  lb_VerShow->SetCaption(L"Version  " + CurrentProduct.FullVersion);
  lb_WebSite->SetCaption(CurrentProduct.HomePageUrl);
  lb_CopyRight->SetCaption(AboutCopyrightText(CurrentProduct.CopyrightYears, CurrentProduct.Domain));
  shownAt_ = ::GetTickCount64();
  LogFormShown(*this, ClassName());
  for (TControl* c :
       std::initializer_list<TControl*>{Image1, img_Logo, lb_AppName, lb_VerShow, lb_WebSite, lb_CopyRight, btn_Ok})
    LogControl(ClassName(), *c);
}

// Opens the address from the product profile, the same value FormShow puts in the label, rather
// than reading the caption back.
void Tfrm_TUAbout::lb_WebSiteClick() { fw::ShellOpen(CurrentProduct.HomePageUrl, L"", L"open", L"", SW_SHOWNORMAL); }

}  // namespace mainwnd
