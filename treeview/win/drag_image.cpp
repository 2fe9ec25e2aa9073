/*
 * Shows a picture in a layered popup window and moves it along with a hot spot. Prepare copies the
 * picture, works out its alpha and creates the window hidden; Show paints and reveals it, MoveTo
 * shifts it, and EndDrag destroys it. Show, Hide and MoveTo depend on prepared_ and hidden_, so
 * calls before Prepare or after EndDrag do nothing.
 */
#include "treeview/win/drag_image.h"

#include <cstring>
#include <vector>

#include "framework/alpha.h"

namespace treeview {

namespace {
const wchar_t kClass[] = L"TLDragImage";

HWND MakeImageWindow(int width, int height) {
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class is registered once per process; later calls find it and go straight to creating the
  // window.
  if (!::GetClassInfoExW(module, kClass, &wc)) {
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = module;
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);
  }
  // Transparent to the mouse, so the drop target under the cursor is the
  // window beneath the picture.
  return ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST,
                           kClass, nullptr, WS_POPUP, 0, 0, width, height, nullptr, nullptr, module, nullptr);
}
}  // namespace

TTLDragImage::~TTLDragImage() { EndDrag(); }

void TTLDragImage::Prepare(const TBitmap& Picture, POINT ImagePosition, POINT HotSpot) {
  // A second Prepare must not leak the first window. If the new picture is empty, the image simply
  // stays unprepared.
  EndDrag();
  const int w = Picture.Width(), h = Picture.Height();
  if (w <= 0 || h <= 0) return;
  picture_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  // The rows one after another, whatever the bitmaps' strides.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * w * 4], Picture.ScanLine(y), w * 4u);
  const bool perPixel = Fade || ColorKey.has_value();
  // Alpha has to be built before the next step, because premultiplying scales the colours by it.
  if (perPixel) BuildDragImageAlpha(pixels.data(), w, h, ColorKey);
  PremultiplyDragImage(pixels.data(), w * h, perPixel);
  for (int y = 0; y < h; ++y) std::memcpy(picture_->ScanLine(y), &pixels[static_cast<size_t>(y) * w * 4], w * 4u);
  wnd_ = MakeImageWindow(w, h);
  // Without a window prepared_ stays false, so Show and MoveTo do nothing.
  if (!wnd_) return;
  position_ = ImagePosition;
  lastPosition_ = HotSpot;
  prepared_ = true;
  hidden_ = true;
}

void TTLDragImage::Present() {
  if (wnd_) fw::UpdateLayeredFromBitmap(wnd_, *picture_, position_, Transparency);
}

void TTLDragImage::Show() {
  if (!prepared_ || !hidden_) return;
  hidden_ = false;
  // Painted before it is revealed, at position_, which MoveTo may have changed while the image was
  // hidden.
  Present();
  ::ShowWindow(wnd_, SW_SHOWNOACTIVATE);
}

void TTLDragImage::Hide() {
  if (!Visible()) return;
  hidden_ = true;
  ::ShowWindow(wnd_, SW_HIDE);
}

bool TTLDragImage::MoveTo(POINT P, bool ForceRepaint) {
  if (!prepared_) return false;
  const TDragImageDelta d = DragImageMoveDelta(lastPosition_.x, lastPosition_.y, P.x, P.y, Restriction);
  if (d.Empty() && !ForceRepaint) return false;
  // The delta is subtracted: a d.X of -10 moves the picture 10 pixels to the right.
  position_.x -= d.X;
  position_.y -= d.Y;
  // An empty delta without a forced repaint returned above, so the reference point stays where the
  // last accepted move left it.
  lastPosition_ = P;
  if (Visible()) {
    if (ForceRepaint)
      Present();
    else
      ::SetWindowPos(wnd_, nullptr, position_.x, position_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  // A forced repaint without movement still reports false.
  return !d.Empty();
}

void TTLDragImage::EndDrag() {
  if (wnd_) ::DestroyWindow(wnd_);
  wnd_ = nullptr;
  prepared_ = false;
  hidden_ = true;
  picture_.reset();
}

RECT TTLDragImage::ScreenRect() const {
  if (!picture_) return RECT{};
  return RECT{position_.x, position_.y, position_.x + picture_->Width(), position_.y + picture_->Height()};
}

}  // namespace treeview
