/*
 * Builds and runs a small window that scrolls a strip and its mirror image, and can cover them
 * with a message panel. The constructor creates the controls and draws the strip into a bitmap;
 * showing the window makes the mirrored bitmap, corrects the window size and starts the timer.
 * Each tick advances one shared offset and repaints both boxes from it. ShowNoUpdate stops the
 * timer and raises the panel, whose button ends the program. Closing the window also ends it
 * unless QuietClose was set beforehand.
 */
#include "update/ui/live_update_frm.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "framework/application.h"
#include "framework/control_builder.h"
#include "shell/startup/product_profile.h"
#include "ui/aa_label.h"
#include "ui/glow_button.h"
#include "update/core/updater_view.h"
#include "update/ui/updater_artwork.h"
#include "update/ui/updater_log.h"
using namespace base;
using namespace shell;
using namespace ui;

namespace update {

Tfrm_LiveUpdate* LiveUpdateForm = nullptr;

namespace {

constexpr int kWidth = 394;
constexpr int kHeight = 192;
constexpr int kHintWidth = 148;
constexpr int kHintHeight = 32;

// Coordinates are relative to `parent`, so pictures on the message panel move, hide and show with
// it.
TImage* AddPicture(TWinControl& parent, const wchar_t* name, const wchar_t* picture, int x, int y, int w, int h) {
  auto* image = fw::Make<TImage>({.parent = &parent, .left = x, .top = y, .width = w, .height = h}, {.name = name});
  image->SetTransparent(true);
  image->Picture().SetGraphic(LoadUpdaterPicture(picture));
  return image;
}

}  // namespace

Tfrm_LiveUpdate::Tfrm_LiveUpdate() {
  LiveUpdateForm = this;
  SetCaption(Trim(CurrentProduct.ProductKey) + L" Live Update");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  BiMaximize = false;
  BiMinimize = false;
  TWinControl& client = DressUpdaterWindow(*this, kWidth, kHeight);

  img_Band = AddPicture(client, L"img_Band", kUpdateBandPicture, 0, 0, kWidth, 56);
  img_Logo = AddPicture(client, L"img_Logo", kUpdateLogoPicture, 14, 12, 32, 32);
  img_Logo->SetVisible(false);

  AALabel1 = fw::Make<TAALabel>(
      {.parent = &client,
       .left = 24,
       .top = 76,
       .width = kWidth - 48,
       .height = 20,
       .caption = L"Checking the latest version, please wait..."},
      {.name = L"AALabel1", .font = {.name = L"Tahoma", .height = -13, .style = fsBold, .color = 0x7A3A10}});
  AALabel1->Effect.SetTransparent(true);

  // The strip, drawn once into a bitmap so that the timer can rotate its
  // columns, and its mirror image.
  std::unique_ptr<TGraphic> strip = LoadUpdaterPicture(kUpdateStripPicture);
  // If the strip picture cannot be loaded, a blank white bitmap of 256 by 32 takes its place, so
  // the timer and the painting have a bitmap to work on either way.
  const int w = strip ? strip->Width() : 256;
  const int h = strip ? strip->Height() : kHintHeight;
  img_Prgr = std::make_unique<TBitmap>(w, h);
  img_Prgr->Canvas().Brush().SetColor(clWhite);
  img_Prgr->Canvas().FillRect(RECT{0, 0, w, h});
  if (strip) img_Prgr->Canvas().Draw(0, 0, *strip);

  const TControlArgs hint{.parent = &client, .width = kHintWidth, .height = kHintHeight};
  Hint_Info = fw::Make<TPaintBox>(fw::At(hint, 40, 116), {.name = L"Hint_Info"});
  Hint_Info->OnPaint = [this](TPaintBox&, TCanvas& canvas) { PaintStrip(canvas, false); };
  // The left edge is 394 - 40 - 148 = 206, which leaves the same 40 pixel margin on the right as
  // the other box has on the left.
  Hint_Info_Rev = fw::Make<TPaintBox>(fw::At(hint, kWidth - 40 - kHintWidth, 116), {.name = L"Hint_Info_Rev"});
  Hint_Info_Rev->OnPaint = [this](TPaintBox&, TCanvas& canvas) { PaintStrip(canvas, true); };

  // As large as the designed client area, 394 by 192, so that once shown it covers the label and
  // both strips.
  pl_NoUpdateMsg = fw::Make<TPanel>({.parent = &client, .width = kWidth, .height = kHeight},
                                    {.name = L"pl_NoUpdateMsg", .color = clWhite});
  pl_NoUpdateMsg->BevelOuter = TBevelCut::bvNone;
  img_Title = AddPicture(*pl_NoUpdateMsg, L"img_Title", kUpdateTitlePicture, 0, 0, kWidth, 56);
  img_ErrLnk = AddPicture(*pl_NoUpdateMsg, L"img_ErrLnk", kUpdateErrorPicture, 20, 70, 32, 32);
  lb_NoUpdate =
      fw::Make<TLabel>({.parent = pl_NoUpdateMsg,
                        .left = 64,
                        .top = 70,
                        .width = kWidth - 84,
                        .height = 70,
                        .caption = L"There are no updates available at this moment.\r\nYour product is up-to-date."},
                       {.name = L"lb_NoUpdate",
                        .label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});
  btn_NoUpdate =
      fw::Make<TGlowButton>({.parent = pl_NoUpdateMsg,
                             .left = kWidth - 100,
                             .top = kHeight - 40,
                             .width = 84,
                             .height = 28,
                             .caption = L"OK"},
                            {.name = L"btn_NoUpdate", .onClick = [](TControl&) { Application().Terminate(); }});
  pl_NoUpdateMsg->SetVisible(false);

  tmr_Avi.SetEnabled(false);
  tmr_Avi.SetInterval(64);
  tmr_Avi.SetOnTimer([this](TTimer&) { tmr_AviTimer(); });

  OnShow = [this](TForm&) { FormShow(); };
  // The timer is stopped and the global pointer cleared before Release, so no tick repaints a
  // closing window and nobody finds it through LiveUpdateForm. The comparison leaves the pointer
  // alone if another window has taken it over.
  OnClose = [this](TForm&, TCloseAction& action) {
    action = TCloseAction::caHide;
    tmr_Avi.SetEnabled(false);
    if (LiveUpdateForm == this) LiveUpdateForm = nullptr;
    Release();
    if (!QuietClose) Application().Terminate();
  };
}

// Repeats the cleanup of OnClose for a window destroyed without having been closed; after a close
// both steps change nothing.
Tfrm_LiveUpdate::~Tfrm_LiveUpdate() {
  tmr_Avi.SetEnabled(false);
  if (LiveUpdateForm == this) LiveUpdateForm = nullptr;
}

// Pixels are read directly from memory here, so GDI's batched drawing has to be flushed first. The
// copy moves 3 bytes a pixel and so relies on both bitmaps holding 24-bit rows: at width 256,
// column 0 lands at byte 3 * 255 = 765 and column 255 at byte 0.
void Tfrm_LiveUpdate::FormShow() {
  // The mirror image: column x of the strip at column width - 1 - x.
  ::GdiFlush();
  const int w = img_Prgr->Width();
  const int h = img_Prgr->Height();
  img_Prgr_Rev = std::make_unique<TBitmap>(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* from = img_Prgr->ScanLine(y);
    uint8_t* to = img_Prgr_Rev->ScanLine(y);
    for (int x = 0; x < w; ++x) std::memcpy(to + 3 * (w - 1 - x), from + 3 * x, 3);
  }

  // The skinned frame is not the system's: size the window so that its
  // client area is the designed one.
  RECT client{};
  ::GetClientRect(Handle(), &client);
  // The difference is added to the outer size: a client area 380 wide gives 14, and the window
  // grows by 14. The window is centred again only when its size had to change.
  const int dw = kWidth - (client.right - client.left);
  const int dh = kHeight - (client.bottom - client.top);
  if (dw || dh) {
    SetBounds(Left(), Top(), Width() + dw, Height() + dh);
    CenterOnScreen();
  }
  // Started only now, when the mirrored bitmap exists for both boxes to scroll.
  tmr_Avi.SetEnabled(true);
  ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  LogUpdaterWindow(*this, ClassName());
}

// Both boxes paint from the same offset, so the two strips stay in step.
void Tfrm_LiveUpdate::tmr_AviTimer() {
  tag_ = NextStripTag(tag_, img_Prgr->Width());
  Hint_Info->Invalidate();
  Hint_Info_Rev->Invalidate();
}

// The mirrored bitmap is null until FormShow has run, and a paint before that draws nothing. The
// strip wraps round, so one picture may take several column copies; empty pieces are skipped.
void Tfrm_LiveUpdate::PaintStrip(TCanvas& canvas, bool mirrored) {
  TBitmap* source = mirrored ? img_Prgr_Rev.get() : img_Prgr.get();
  if (!source) return;
  const int h = source->Height();
  const TStripCopies copies = StripColumns(source->Width(), tag_);
  for (const TColumnCopy& c : mirrored ? copies.mirrored : copies.left) {
    if (c.count <= 0) continue;
    canvas.CopyRect(RECT{c.dstX, 0, c.dstX + c.count, h}, source->Canvas(), RECT{c.srcX, 0, c.srcX + c.count, h});
  }
}

// The caption is set only when it differs, but the text is logged on each call.
void Tfrm_LiveUpdate::SetNoUpdateText(const std::wstring& text) {
  if (lb_NoUpdate->Caption() != text) lb_NoUpdate->SetCaption(text);
  UpdaterLog({L"label", lb_NoUpdate->Name(), text});
}

// The error picture is set both ways, so a later call without a problem hides it again. It is
// logged only when it is shown.
void Tfrm_LiveUpdate::ShowNoUpdate(const TNoUpdateView& view) {
  tmr_Avi.SetEnabled(false);
  img_ErrLnk->SetVisible(view.Problem);
  SetNoUpdateText(view.Text);
  pl_NoUpdateMsg->SetVisible(true);
  pl_NoUpdateMsg->BringToFront();
  if (view.Problem) LogUpdaterControl(*img_ErrLnk);
  ::SetForegroundWindow(Handle());
  LogUpdaterControl(*btn_NoUpdate);
}

}  // namespace update
