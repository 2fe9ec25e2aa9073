/*
 * Paints the window's own caption band and tells which link or button lies at a point. The band is
 * composed in a work bitmap and copied to the window in one go, then the outline is drawn over it.
 * Painting places the items from the right edge inwards, while the hit test and the item log work
 * from measured sizes handed to the layout functions. The work bitmap also serves as the canvas
 * for measuring text, so its font must be set anew before each use.
 */
#include "mainwnd/caption_bar.h"

#include <algorithm>
#include <array>

#include "mainwnd/skin_images.h"
#include "mainwnd/window_log.h"
#include "shell/startup/product_profile.h"
using namespace shell;

namespace mainwnd {

namespace {

// The whole window's device context, released however painting ends.
class WindowDC {
 public:
  // GetWindowDC includes the frame and has its origin at the window's top left corner, so all
  // painting below is in window coordinates, not client ones.
  explicit WindowDC(HWND wnd) : wnd_(wnd), dc_(::GetWindowDC(wnd)) {}
  ~WindowDC() {
    if (dc_) ::ReleaseDC(wnd_, dc_);
  }
  // A copy would release the same device context twice.
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

constexpr TColor kOutlineColour = 0x363636;
constexpr TColor kVersionColour = 0xAFF8AD;
constexpr TColor kHotLinkColour = clBlue;
// Under the title picture, where it is missing or shorter than the band.
constexpr TColor kBandColour = 0x5A3A1E;

// The first entry stands nearest the right edge: Help, then Settings and About to its left.
constexpr std::array<int, 3> kLinksFromRight = {ciHelp, ciSettings, ciAbout};

// Sizes are taken from the normal picture, but painting steps by the one it shows; both must be
// equally wide for a button to stay where the hit test looks.
struct ButtonImages {
  int item;
  const wchar_t* normal;
  const wchar_t* light;
};
constexpr std::array<ButtonImages, 3> kButtonsFromRight = {{
    {ciClose, L"Close_Btn.png", L"Close_Btn_Light.png"},
    {ciMinimize, L"Minimize_Btn.png", L"Minimize_Btn_Light.png"},
    {ciAdvFunction, L"AdvFunction_Btn.png", L"AdvFunction_Btn_Light.png"},
}};

}  // namespace

const wchar_t* CaptionLinkText(int item) {
  switch (item) {
    case ciAbout: return L"About";
    case ciSettings: return L"Settings";
    case ciHelp: return L"Help";
  }
  return L"";
}

TCaptionBar::TCaptionBar(const TSkinImages& images) : images_(images) {}

TCaptionBar::~TCaptionBar() = default;

void TCaptionBar::CreateBitmap() {
  if (!work_) work_ = std::make_unique<TBitmap>();
}

void TCaptionBar::FreeBitmap() { work_.reset(); }

// The canvas belongs to the work bitmap and is gone after FreeBitmap. The style is cleared so that
// links are measured as they look when not hot.
TCanvas& TCaptionBar::MeasureCanvas() {
  CreateBitmap();
  TCanvas& canvas = work_->Canvas();
  canvas.Font().Assign(font);
  canvas.Font().SetStyle(0);
  return canvas;
}

TCaptionSizes TCaptionBar::Sizes(TCanvas& canvas) const {
  TCaptionSizes sizes;
  for (int item : kLinksFromRight) sizes.linkWidth[static_cast<size_t>(item)] = canvas.TextWidth(CaptionLinkText(item));
  for (const ButtonImages& b : kButtonsFromRight) {
    // Buttons are indexed from ciAdvFunction on, links by the item itself; a button item below
    // ciAdvFunction would wrap to a huge index.
    sizes.button[static_cast<size_t>(b.item - ciAdvFunction)] = {images_.Width(b.normal), images_.Height(b.normal)};
  }
  return sizes;
}

TCaptionSizes TCaptionBar::Sizes() { return Sizes(MeasureCanvas()); }

int TCaptionBar::CaptionLinkAt(int x, int y, int width, TCanvas& canvas) {
  return mainwnd::CaptionLinkAt(x, y, width, Sizes(canvas));
}

// Fills in the button sizes alone, so it needs no canvas and measures no text.
int TCaptionBar::CaptionButtonAt(int x, int y, int width) const {
  TCaptionSizes sizes;
  for (const ButtonImages& b : kButtonsFromRight)
    sizes.button[static_cast<size_t>(b.item - ciAdvFunction)] = {images_.Width(b.normal), images_.Height(b.normal)};
  return mainwnd::CaptionButtonAt(x, y, width, sizes);
}

int TCaptionBar::ItemAt(int x, int y, int width) {
  const int link = CaptionLinkAt(x, y, width, MeasureCanvas());
  return link != ciNone ? link : CaptionButtonAt(x, y, width);
}

void TCaptionBar::PaintCaptionBar(HWND wnd) {
  RECT wr{};
  if (!::GetWindowRect(wnd, &wr)) return;
  const int width = wr.right - wr.left, height = wr.bottom - wr.top;
  if (width <= 0 || height <= 0) return;
  WindowDC dc(wnd);
  if (!dc.Get()) return;
  ++paints_;

  // The work bitmap covers the band and the row below it even when the
  // title picture is missing or short.
  const int bitmapHeight = std::max(images_.Height(L"Title_Bkgrd.bmp"), bandHeight + 1);
  CreateBitmap();
  work_->SetSize(width, bitmapHeight);
  TCanvas& canvas = work_->Canvas();
  canvas.Font().Assign(font);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  // The bitmap is kept between paintings, so it is filled first; otherwise the last painting would
  // show where pictures are missing or transparent.
  canvas.Brush().SetColor(kBandColour);
  canvas.FillRect(RECT{0, 0, width, bitmapHeight});
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  images_.Draw(canvas, L"Title_Bkgrd.bmp", 0, 0);
  images_.Draw(canvas, L"App_Title.png", 78, 21);
  images_.Draw(canvas, L"App_Logo.png", 17, 18);
  canvas.Font().SetColor(clWhite);
  canvas.Font().SetSize(8);
  canvas.TextOut(78, 52, kCaptionSlogan);
  canvas.Font().SetColor(kVersionColour);
  canvas.Font().SetSize(6);
  canvas.TextOut(305, 32, L"V" + CurrentProduct.FullVersion);

  int offset = kCaptionButtonMargin;
  for (const ButtonImages& b : kButtonsFromRight) {
    const wchar_t* name = hotItem == b.item ? b.light : b.normal;
    const int w = images_.Width(name);
    // With a margin of 5 and buttons 30 and 25 wide in a window of 800, the first goes to 765 and
    // the second to 740.
    images_.Draw(canvas, name, width - offset - w, 0);
    offset += w;
  }
  buttonGroupWidth = offset;

  offset = kCaptionLinkMargin;
  for (int item : kLinksFromRight) {
    // Undoes the small size left by the version text, and the colour and underline of the link
    // before.
    canvas.Font().Assign(font);
    const bool hot = hotItem == item;
    canvas.Font().SetColor(hot ? kHotLinkColour : (skinIndex == 0 ? clWhite : clBlack));
    canvas.Font().SetStyle(hot ? TFontStyles{fsUnderline} : TFontStyles{0});
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const std::wstring text = CaptionLinkText(item);
    // The width is added before drawing because TextOut takes the left edge of the text.
    offset += canvas.TextWidth(text);
    canvas.TextOut(width - offset, kCaptionLinkTop, text);
    offset += kCaptionLinkSpacing;
  }

  TCanvas window(dc.Get());
  window.CopyRect(RECT{0, 0, width, bitmapHeight}, canvas, RECT{0, 0, width, bitmapHeight});
  window.Pen().SetColor(kOutlineColour);
  window.Pen().SetWidth(1);
  // The last pixels are at width - 1 and height - 1. Polyline leaves out its end point, here the
  // corner it started from, so the outline still closes.
  const POINT outline[5] = {{0, 0}, {width - 1, 0}, {width - 1, height - 1}, {0, height - 1}, {0, 0}};
  window.Polyline(outline);
  // The corner sits above the status strip: height 600 and a strip of 20 put it at 574.
  if (skinIndex == 1) images_.Draw(window, L"RightBottomRound.png", width - 12, height - statusStripHeight - 6);

  if (logItems_) {
    logItems_ = false;
    // The links were drawn with changing styles, so the plain font is set again before measuring.
    canvas.Font().Assign(font);
    canvas.Font().SetStyle(0);
    LogItems(wnd, Sizes(canvas));
  }
}

void TCaptionBar::LogItems(HWND wnd, const TCaptionSizes& sizes) {
  RECT wr{};
  ::GetWindowRect(wnd, &wr);
  for (int item = 0; item < kCaptionItemCount; ++item) {
    // Item boxes are relative to the window; its screen position is added for the log.
    const TLayoutBox r = CaptionItemRect(item, wr.right - wr.left, sizes);
    WindowLog(L"caption item=" + std::to_wstring(item) + L" " +
              LogGeometry(POINT{wr.left + r.left, wr.top + r.top}, r.right - r.left, r.bottom - r.top));
  }
}

}  // namespace mainwnd
