#include "ui/gif/gif_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/core/gif/gif_color.h"
#include "ui/core/gif/gif_compose.h"

namespace {

[[noreturn]] void OutOfResources() {
  const DWORD code = ::GetLastError();
  throw EInvalidGraphic(code ? SystemErrorText(code) : std::wstring(L"Out of system resources"));
}

int Scale(int v, int num, int den) { return den ? ::MulDiv(v, num, den) : 0; }

struct MemDC {
  fw::MemDCHandle dc{::CreateCompatibleDC(nullptr)};
  MemDC() {
    if (!dc) OutOfResources();
  }
};

}  // namespace

// A frame's 8-bit DIB section and, when any pixel is transparent, its
// 1-bpp mask (bit 1 = transparent).
struct TGifPicture::FrameBitmap : TGifFrameCache {
  fw::BitmapHandle color;
  fw::BitmapHandle mask;
};

TGifPicture::FrameBitmap& TGifPicture::Render(int index) const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  TGifSubImage& frame = const_cast<TGifImage&>(image_).Frame(index);
  if (auto* cached = dynamic_cast<FrameBitmap*>(frame.Cache())) return *cached;
  auto made = std::make_unique<FrameBitmap>();
  const int w = frame.Width(), h = frame.Height();
  if (!frame.Empty()) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = w;
    info.header.biHeight = -h;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 256;
    const bool dither = DitheringApplies();
    const TGifPalette web = Web216Palette();
    for (int i = 0; i < 256; ++i) {
      if (dither) {
        const TGifRgb c = i < 216 ? web[static_cast<size_t>(i)] : TGifRgb{};
        info.colors[i] = {c.b, c.g, c.r, 0};
        continue;
      }
      // Indices past the table read as entry 0.
      const TGifColor c = frame.IndexColor(static_cast<uint8_t>(i));
      info.colors[i] = {GifBlue(c), GifGreen(c), GifRed(c), 0};
    }
    void* bits = nullptr;
    made->color.Reset(::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!made->color || !bits) OutOfResources();
    const size_t stride = (static_cast<size_t>(w) + 3) & ~size_t{3};
    if (dither) {
      // Floyd-Steinberg to the 216 colours, serpentine; transparent pixels
      // keep the lookup's own index of the transparent colour.
      TNetscapeColorLookup lookup;
      TFloydSteinbergDitherer ditherer(lookup, w);
      const bool transparent = frame.Transparent();
      const uint8_t t = frame.TransparentIndex();
      TGifRgb chosen;
      const TGifColor tc = frame.IndexColor(t);
      const uint8_t tIndex = static_cast<uint8_t>(lookup.Lookup(GifRed(tc), GifGreen(tc), GifBlue(tc), chosen));
      for (int y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(bits) + stride * static_cast<size_t>(y);
        const uint8_t* src = frame.Data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int n = 0; n < w; ++n) {
          const int x = ditherer.Column();
          if (transparent && src[x] == t) {
            row[x] = tIndex;
            ditherer.Skip();
            continue;
          }
          const TGifColor c = frame.IndexColor(src[x]);
          row[x] = static_cast<uint8_t>(ditherer.Dither(GifRed(c), GifGreen(c), GifBlue(c), chosen));
        }
        ditherer.NextLine();
      }
    } else {
      for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + stride * static_cast<size_t>(y), frame.Data() + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(w));
    }
    if (frame.Transparent()) {
      const uint8_t t = frame.TransparentIndex();
      const uint8_t* p = frame.Data();
      if (std::find(p, p + frame.PixelCount(), t) != p + frame.PixelCount()) {
        // A monochrome bitmap, rows padded to 16 bits: blits map its bits
        // through the text and background colours, which the masked paths
        // rely on.
        const size_t mstride = ((static_cast<size_t>(w) + 15) / 16) * 2;
        std::vector<uint8_t> m(mstride * static_cast<size_t>(h), 0);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (p[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == t)
              m[mstride * static_cast<size_t>(y) + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        made->mask.Reset(::CreateBitmap(w, h, 1, 1, m.data()));
        if (!made->mask) OutOfResources();
      }
    }
    ::GdiFlush();
  }
  FrameBitmap& result = *made;
  frame.SetCache(std::move(made));
  return result;
}

void TGifPicture::DrawFrame(HDC dc, int index, const RECT& r, bool transparent) const {
  std::lock_guard<std::recursive_mutex> lock(renderLock_);
  DrawFrameLocked(dc, index, r, transparent);
}

void TGifPicture::DrawFrameLocked(HDC dc, int index, const RECT& r, bool transparent) const {
  if (index < 0 || index >= image_.Count()) return;
  const TGifSubImage& frame = image_.Frame(index);
  if (frame.Empty()) return;
  FrameBitmap& bmp = Render(index);
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  const int sw = image_.Width(), sh = image_.Height();
  const int x = r.left + Scale(frame.Left(), rw, sw), y = r.top + Scale(frame.Top(), rh, sh);
  const int dw = r.left + Scale(frame.Left() + frame.Width(), rw, sw) - x;
  const int dh = r.top + Scale(frame.Top() + frame.Height(), rh, sh) - y;
  const int fw = frame.Width(), fh = frame.Height();
  if (dw <= 0 || dh <= 0) return;
  MemDC src;
  fw::SelectGuard selSrc(src.dc.Get(), bmp.color.Get());
  // Nothing outside the target rectangle is touched.
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  ::SetStretchBltMode(dc, COLORONCOLOR);
  if (transparent && frame.Transparent() && bmp.mask) {
    if (dw == fw && dh == fh) {
      // Source where the mask bit is 0, destination kept where it is 1.
      ::MaskBlt(dc, x, y, dw, dh, src.dc.Get(), 0, 0, bmp.mask.Get(), 0, 0, MAKEROP4(0x00AA0029, SRCCOPY));
    } else {
      // The image with its transparent pixels black, ANDed mask then ORed
      // image on the destination.
      MemDC masked, maskDc;
      fw::BitmapHandle maskedBmp(::CreateCompatibleBitmap(dc, fw, fh));
      if (!maskedBmp) OutOfResources();
      fw::SelectGuard selMasked(masked.dc.Get(), maskedBmp.Get());
      fw::SelectGuard selMask(maskDc.dc.Get(), bmp.mask.Get());
      ::BitBlt(masked.dc.Get(), 0, 0, fw, fh, src.dc.Get(), 0, 0, SRCCOPY);
      ::SetTextColor(masked.dc.Get(), RGB(255, 255, 255));
      ::SetBkColor(masked.dc.Get(), RGB(0, 0, 0));
      ::BitBlt(masked.dc.Get(), 0, 0, fw, fh, maskDc.dc.Get(), 0, 0, SRCAND);
      const COLORREF text = ::SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF back = ::SetBkColor(dc, RGB(255, 255, 255));
      ::StretchBlt(dc, x, y, dw, dh, maskDc.dc.Get(), 0, 0, fw, fh, SRCAND);
      ::StretchBlt(dc, x, y, dw, dh, masked.dc.Get(), 0, 0, fw, fh, SRCPAINT);
      ::SetTextColor(dc, text);
      ::SetBkColor(dc, back);
    }
  } else {
    ::StretchBlt(dc, x, y, dw, dh, src.dc.Get(), 0, 0, fw, fh, SRCCOPY);
  }
  ::RestoreDC(dc, saved);
}

// ---- TGifPainter ----

TGifPainter::TGifPainter(TGifPicture& picture, TCanvas& target, const RECT& rect, uint16_t options)
    : fw::TThread(true), picture_(&picture), target_(target), rect_(rect), options_(options), speed_(picture.AnimationSpeed) {
  const TGifImage& image = picture.Image();
  if (image.Count() <= 1) options_ &= static_cast<uint16_t>(~(poThreaded | poAnimate));
  if ((options_ & poThreaded) && (options_ & poAnimate) && speed_ >= 0) wake_ = std::make_unique<fw::TEvent>(false);
  const TGifColor bg = image.BackgroundColor();
  backgroundColor_ = image.GlobalColorMap().Count() ? RGB(GifRed(bg), GifGreen(bg), GifBlue(bg)) : ::GetSysColor(COLOR_WINDOW);
  bool clears = (options_ & poClearOnRepeat) != 0, restores = false;
  for (int i = 0; i < image.Count(); ++i) {
    const int d = image.Frame(i).Disposal();
    clears |= d == 2;
    restores |= d == 3;
  }
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  HDC dc = target_.Handle();
  if (clears && (options_ & poTransparent)) {
    background_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
    ::BitBlt(background_->Canvas().Handle(), 0, 0, w, h, dc, rect_.left, rect_.top, SRCCOPY);
  }
  if (clears || restores) {
    backup_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
    ::BitBlt(backup_->Canvas().Handle(), 0, 0, w, h, dc, rect_.left, rect_.top, SRCCOPY);
    frameBuffer_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  }
}

TGifPainter::~TGifPainter() {
  // The thread must end while this object is whole: a painter that never
  // ran as a thread still has one, suspended, which runs an empty cycle.
  Stop();
  WaitFor();
}

void TGifPainter::Stop() {
  Terminate();
  if (wake_) wake_->SetEvent();
}

void TGifPainter::Call(const std::function<void()>& f) {
  if (Ending()) return;
  if (options_ & poThreaded)
    Synchronize(f, life_.Target());
  else
    f();
}

void TGifPainter::Fire(const TGifPainterEvent& e) {
  if (e && !Ending()) Call([&] { e(*this); });
}

bool TGifPainter::Wait(int64_t ms) {
  if (options_ & poThreaded) {
    if (ms > 0 || speed_ == 0) return !(wake_ && wake_->WaitFor(ms < 0 ? INFINITE : static_cast<DWORD>(ms)) == fw::TWaitResult::wrSignaled);
    return true;
  }
  // Inside the draw call: keep the thread's windows alive meanwhile.
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(std::max<int64_t>(ms, 1));
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end || Ending()) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 100)), QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        Stop();
        return true;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

void TGifPainter::RestoreBackground(const TGifSubImage& frame) {
  const TGifImage& image = picture_->Image();
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  RECT area{Scale(frame.Left(), w, image.Width()), Scale(frame.Top(), h, image.Height()),
            Scale(frame.Left() + frame.Width(), w, image.Width()), Scale(frame.Top() + frame.Height(), h, image.Height())};
  HDC dc = backup_->Canvas().Handle();
  if ((options_ & poTransparent) && background_) {
    ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, background_->Canvas().Handle(),
             area.left, area.top, SRCCOPY);
  } else {
    fw::BrushHandle brush(::CreateSolidBrush(backgroundColor_));
    ::FillRect(dc, &area, brush.Get());
  }
}

void TGifPainter::PaintFrame(int disposal) {
  TGifPicture& pic = *picture_;
  const int i = activeImage_;
  HDC target = target_.Handle();
  const bool transparent = (options_ & poTransparent) != 0;
  if (!backup_) {
    pic.DrawFrame(target, i, rect_, transparent);
    started_ = true;
    return;
  }
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  const RECT whole{0, 0, w, h};
  HDC surface = nullptr;
  RECT surfaceRect = whole;
  bool copy = true;
  if (disposal <= 2) {
    surface = backup_->Canvas().Handle();
  } else if (disposal == 3 && previousDisposal_ <= 1) {
    surface = target;
    surfaceRect = rect_;
    copy = false;
  } else if (disposal == 3 && previousDisposal_ <= 3) {
    surface = frameBuffer_->Canvas().Handle();
    ::BitBlt(surface, 0, 0, w, h, backup_->Canvas().Handle(), 0, 0, SRCCOPY);
  } else {
    return;  // disposal methods 4-7 are not painted
  }
  const TGifSubImage& frame = pic.Image().Frame(i);
  if ((options_ & poClearOnRepeat) && i == 0) RestoreBackground(frame);
  pic.DrawFrame(surface, i, surfaceRect, transparent);
  if (copy) ::BitBlt(target, rect_.left, rect_.top, w, h, surface, 0, 0, SRCCOPY);
  if (disposal == 2) RestoreBackground(frame);
  started_ = true;
}

void TGifPainter::Execute() {
  try {
    Body();
  } catch (...) {
    // Kept for the draw call; it must never leave the painter's thread.
    error_ = std::current_exception();
  }
}

void TGifPainter::Body() {
  const bool threaded = (options_ & poThreaded) != 0;
  const TGifImage& image = picture_->Image();
  activeImage_ = 0;
  Fire(OnAnimationStart);
  int remaining = 1;
  int loopPoint = 0;
  bool loopSeen = false;
  int pending = threaded ? 0 : 1;
  previousDisposal_ = 1;
  int64_t lastStart = static_cast<int64_t>(::GetTickCount64());
  int64_t lastDelay = 0;
  while ((remaining != 0 || (options_ & poRepeatForever)) && !Ending()) {
    activeImage_ = loopPoint;
    if (started_) Fire(OnRepeat);
    for (;;) {
      const int i = activeImage_;
      if (i < 0 || i >= image.Count() || Ending() || image.Frame(i).Empty()) break;
      if (pending < 1) {
        ::SwitchToThread();
      } else {
        picture_->Render(i);
        const int64_t now = static_cast<int64_t>(::GetTickCount64());
        const int64_t wait = GifWaitMs(pending, speed_, now - lastStart, lastDelay, threaded);
        lastDelay = std::max<int64_t>(wait, 0);
        lastStart = now;
        if (!Wait(wait)) {
          lastDelay = 0;
          lastStart = static_cast<int64_t>(::GetTickCount64());
        }
      }
      if (Ending()) break;
      Fire(OnBeforeFrame);
      if (Ending()) break;
      int disposal = 1;
      const TGifSubImage& frame = image.Frame(i);
      for (const auto& e : frame.Extensions()) {
        if (auto* loop = dynamic_cast<const TGifAppExtNSLoop*>(e.get()); loop && !loopSeen) {
          loopSeen = true;
          remaining = GifPassCount(true, loop->loops, (options_ & poRepeatForever) != 0, threaded);
          loopPoint = i;
        } else if (auto* gce = dynamic_cast<const TGifGraphicControlExtension*>(e.get())) {
          disposal = gce->Disposal();
        }
      }
      Call([&] { PaintFrame(disposal); });
      previousDisposal_ = disposal;
      if (Ending()) break;
      pending = frame.Delay() > 0 ? GifFrameDelayUnits(frame.Delay(), threaded) : 10;
      Fire(OnAfterFrame);
      if (Ending()) break;
      if (activeImage_ == i) activeImage_ = i + 1;
      if (!(options_ & poAnimate)) break;
    }
    if (remaining > 0) --remaining;
    if (!((options_ & poAnimate) && (options_ & poRepeat))) break;
  }
  activeImage_ = -1;
  Fire(OnAnimationEnd);
}

// ---- TGifPicture ----

TGifPicture::TGifPicture() {
  SetTransparent(true);
  image_.OnChanged = [this] {
    // Bitmaps made of the old content would show stale pixels.
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    for (int i = 0; i < image_.Count(); ++i) image_.Frame(i).DropCache();
  };
}

TGifPicture::~TGifPicture() { StopAllPainters(); }

bool GifPalettedDisplay() {
  static const bool paletted = [] {
    fw::ClientDC screen;
    return ::GetDeviceCaps(screen.Get(), BITSPIXEL) * ::GetDeviceCaps(screen.Get(), PLANES) < 9;
  }();
  return paletted;
}

bool TGifPicture::DitheringApplies() const {
  return (PaintOptions & poDither) && (!(PaintOptions & poDitherOnPalettedDisplay) || GifPalettedDisplay());
}

int TGifPicture::PainterCount() const {
  auto list = painters_.LockList();
  return static_cast<int>(list->size());
}

void TGifPicture::StopAllPainters() const {
  std::vector<TGifPainter*> all;
  {
    auto list = painters_.LockList();
    all.swap(*list);
    ownPainter_ = nullptr;
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    TGifPainter* p = *it;
    p->Stop();
    if (p->Options() & poThreaded) p->WaitFor();  // services synchronised calls meanwhile
    delete p;
  }
  composed_.reset();
}

void TGifPicture::SetSize(int width, int height) {
  image_.SetWidth(width);
  image_.SetHeight(height);
  StopAllPainters();
  Changed();
}

void TGifPicture::LoadFromStream(TStream& stream) {
  StopAllPainters();
  image_.LoadFromStream(stream);
  Changed();
}

void TGifPicture::SaveToStream(TStream& stream) const { image_.SaveToStream(stream); }

void TGifPicture::Assign(const TGraphic& source) {
  if (const auto* gif = dynamic_cast<const TGifPicture*>(&source)) {
    StopAllPainters();
    image_.Assign(gif->image_);
    PaintOptions = gif->PaintOptions;
    ForcedFrame = gif->ForcedFrame;
    OnAnimationStart = gif->OnAnimationStart;
    OnBeforeFrame = gif->OnBeforeFrame;
    OnAfterFrame = gif->OnAfterFrame;
    OnRepeat = gif->OnRepeat;
    OnAnimationEnd = gif->OnAnimationEnd;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TGifPicture::Draw(TCanvas& canvas, const RECT& r) const {
  if (drawing_ || image_.Empty()) return;
  struct Flag {
    bool& f;
    explicit Flag(bool& b) : f(b) { f = true; }
    ~Flag() { f = false; }
  } flag(drawing_);
  if (painterError_) {
    std::exception_ptr e = painterError_;
    painterError_ = nullptr;
    std::rethrow_exception(e);
  }
  const bool transparent = (PaintOptions & poTransparent) != 0;
  HDC dc = canvas.Handle();
  if (image_.Count() == 1 || !(PaintOptions & poAnimate)) {
    const int f = ForcedFrame >= 0 && ForcedFrame < image_.Count() ? ForcedFrame : 0;
    DrawFrame(dc, f, r, transparent);
    return;
  }
  const int w = image_.Width(), h = image_.Height();
  auto blitComposed = [&] {
    ::GdiFlush();
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, composed_->Canvas().Handle(), 0, 0, w, h, SRCCOPY);
  };
  if (ownPainter_ && ownPainter_->Finished() && ownPainter_->Error()) {
    std::exception_ptr e = ownPainter_->Error();
    StopAllPainters();
    std::rethrow_exception(e);
  }
  if (composed_ && !(PaintOptions & poPaintDirect)) {
    blitComposed();
    return;
  }
  StopAllPainters();
  composed_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  {
    HDC cdc = composed_->Canvas().Handle();
    ::SetStretchBltMode(cdc, COLORONCOLOR);
    ::StretchBlt(cdc, 0, 0, w, h, dc, r.left, r.top, r.right - r.left, r.bottom - r.top, SRCCOPY);
  }
  auto* painter = new TGifPainter(const_cast<TGifPicture&>(*this), composed_->Canvas(), RECT{0, 0, w, h}, PaintOptions);
  painter->OnAnimationStart = OnAnimationStart;
  painter->OnBeforeFrame = OnBeforeFrame;
  painter->OnAfterFrame = OnAfterFrame;
  painter->OnRepeat = OnRepeat;
  painter->OnAnimationEnd = OnAnimationEnd;
  painters_.Add(painter);
  ownPainter_ = painter;
  if (painter->Options() & poThreaded) {
    painter->Start();
    while (!painter->Started() && !painter->Finished())
      if (!fw::CheckSynchronize()) ::SwitchToThread();
    if (painter->Finished() && painter->Error()) painterError_ = painter->Error();
  } else {
    painter->RunHere();
    std::exception_ptr error = painter->Error();
    painters_.Remove(painter);
    ownPainter_ = nullptr;
    delete painter;
    if (error) std::rethrow_exception(error);
  }
  blitComposed();
}

void RegisterGifPicture() {
  TPicture::RegisterFileFormat(L"gif", L"GIF Image", L"TGifPicture", [] { return std::make_unique<TGifPicture>(); });
}
