/*
 * Applies one skin to the window's parts in a fixed order. The pictures are loaded first, because
 * the notice board, the menu, the borders and the status strip take their sizes or images from the
 * store. The look's numbers then go to the form and into the caption bar's fields, which the bar
 * paints from. Regions, the log line and the painting of the caption come last, when those values
 * are settled.
 */
#include "mainwnd/apply_skin.h"

#include <windows.h>

#include "framework/alpha.h"
#include "framework/form.h"
#include "framework/std_controls.h"
#include "mainwnd/caption_bar.h"
#include "mainwnd/layout/skin_table.h"
#include "mainwnd/skin_images.h"
#include "mainwnd/window_log.h"

namespace mainwnd {

namespace {

// The image shows a copy of a store picture (the store may replace its own
// at the next skin switch); nothing changes when the store has none.
void ShowPicture(TImage* image, const TSkinImages& images, const wchar_t* name) {
  if (!image) return;
  const TGraphic* source = images.Find(name);
  if (!source || source->Empty()) return;
  auto copy = source->NewOfSameClass();
  copy->Assign(*source);
  image->Picture().SetGraphic(std::move(copy));
}

}  // namespace

TApplySkinResult ApplySkin(int skin, TSkinTargets& t, TCaptionBar& bar, TSkinImages& images,
                           const std::wstring& programFolder) {
  const int s = skin == 1 ? 1 : 0;
  const TSkinLook look = SkinLook(s);
  TApplySkinResult result;
  result.skin = s;
  result.folder = SkinFolder(programFolder, s);
  result.files = images.Load(result.folder);

  TForm& form = *t.form;
  form.SetBounds(form.Left(), form.Top(), form.Width(), look.windowHeight);
  for (TControl* c : t.fontTargets) {
    c->Font().SetColor(static_cast<TColor>(look.fontColour));
    c->Invalidate();
  }
  if (t.noticeBoard) {
    const int h = images.Height(L"HomeTop_Bkgrd.bmp");
    // Only a positive size is taken, so a picture without one cannot collapse the board; the
    // menu's width below follows the same rule.
    if (h > 0) t.noticeBoard->SetHeight(h);
  }
  if (t.menu) {
    const int w = images.Width(L"SelectMenu_Bkgrd.bmp");
    if (w > 0) t.menu->SetWidth(w);
  }
  form.SetBorderWidth(1);
  form.SetBounds(form.Left(), form.Top(), kSkinWindowWidth, form.Height());
  if (t.menuChange) t.menuChange();

  bar.bandHeight = look.captionBand;
  bar.borderWidth = look.borderWidth;
  bar.skinIndex = s;
  // Position and size stay as they are; SWP_FRAMECHANGED makes Windows work out the frame anew,
  // which is why the bar's fields are set before it.
  if (form.HandleAllocated())
    ::SetWindowPos(form.Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  if (t.leftBorder) t.leftBorder->SetVisible(look.sideBorders);
  if (t.rightBorder) t.rightBorder->SetVisible(look.sideBorders);
  ShowPicture(t.statusStrip, images, L"BottomDrwLine.bmp");
  ShowPicture(t.leftBorder, images, L"LeftBorder.bmp");
  ShowPicture(t.rightBorder, images, L"RightBorder.bmp");
  bar.statusStripHeight = t.statusStrip ? t.statusStrip->Height() : 0;

  if (t.mainPanel) {
    // The shape starts 15 pixels outside the top and left edges and ends 3 past the others: a
    // panel of 400 by 300 gets -15, -15, 403, 303. Curves reaching no more than 15 pixels thus
    // miss every corner but the bottom right one.
    const RECT r{-15, -15, t.mainPanel->Width() + 3, t.mainPanel->Height() + 3};
    t.mainPanel->SetRegion(fw::RoundRectRegion(r, look.cornerWidth, look.cornerHeight));
  }
  if (form.HandleAllocated()) {
    fw::ApplyWindowRegion(form.Handle(),
                          fw::RegionHandle(::CreateRectRgn(0, 0, form.Width() + 12, form.Height() + 12)));
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }

  WindowLog(L"skin index=" + std::to_wstring(s) + L" folder=" + result.folder + L" files=" +
            std::to_wstring(result.files) + L" height=" + std::to_wstring(form.Height()) + L" band=" +
            std::to_wstring(bar.bandHeight) + L" border=" + std::to_wstring(bar.borderWidth));
  // Asked before painting, since PaintCaptionBar writes the item log and clears the request;
  // without a handle the request waits for the next painting.
  bar.RequestItemLog();
  if (form.HandleAllocated()) bar.PaintCaptionBar(form.Handle());
  return result;
}

}  // namespace mainwnd
