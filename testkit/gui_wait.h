#pragma once
// Waiting on conditions and reading pixels back, for GUI tests of any area:
// a pump that dispatches the thread's messages until a condition holds, and
// a window's client area printed into a 32-bit bitmap the test can read.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "framework/gdi_handles.h"

namespace testkit {

// Dispatches every waiting message of the thread, sleeping 1 ms between
// rounds, until `done` or `timeoutMs` passed. Returns done().
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (!done()) {
    if (::GetTickCount64() > end) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(1);
  }
  return true;
}

// As PumpUntil, until `holds` has been true for `steadyMs` without a break
// (a list disabled while it loads, and loaded again soon after it shows).
inline bool PumpUntilSteady(const std::function<bool()>& holds, DWORD steadyMs, DWORD timeoutMs) {
  ULONGLONG since = 0;
  return PumpUntil(
      [&] {
        if (!holds()) {
          since = 0;
          return false;
        }
        if (since == 0) since = ::GetTickCount64();
        return ::GetTickCount64() - since >= steadyMs;
      },
      timeoutMs);
}

// Pixels of a capture, top row first; At gives a COLORREF.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> bgra;  // B, G, R, A bytes per pixel
  COLORREF At(int x, int y) const {
    const uint32_t v = bgra[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};

// Reads a DC's bitmap region (a 32-bit DIB section made by Capture).
class Capture {
 public:
  Capture(int width, int height) : width_(width), height_(height) {
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = fw::CreateDib32(dc_, width, height, &bits_);
    old_ = ::SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    HBRUSH magenta = ::CreateSolidBrush(RGB(255, 0, 255));  // shows what was not painted
    ::FillRect(dc_, &all, magenta);
    ::DeleteObject(magenta);
  }
  ~Capture() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  HDC DC() const { return dc_; }
  Pixels Read() const {
    ::GdiFlush();
    Pixels p;
    p.width = width_;
    p.height = height_;
    const auto* src = static_cast<const uint32_t*>(bits_);
    p.bgra.assign(src, src + static_cast<size_t>(width_) * static_cast<size_t>(height_));
    return p;
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// The client area as the window paints it for WM_PRINTCLIENT.
inline Pixels PrintClient(HWND wnd) {
  RECT r;
  ::GetClientRect(wnd, &r);
  Capture c(r.right, r.bottom);
  ::SendMessageW(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(c.DC()), PRF_CLIENT);
  return c.Read();
}

// The window as the screen shows it (its child windows and whatever lies
// on top included), opaque.
inline Pixels ScreenPixels(HWND wnd) {
  RECT r{};
  if (!wnd || !::GetWindowRect(wnd, &r) || r.right <= r.left || r.bottom <= r.top) return {};
  Capture c(r.right - r.left, r.bottom - r.top);
  HDC screen = ::GetDC(nullptr);
  ::BitBlt(c.DC(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ::ReleaseDC(nullptr, screen);
  Pixels pixels = c.Read();
  for (uint32_t& px : pixels.bgra) px |= 0xFF000000u;  // GDI leaves alpha at 0
  return pixels;
}

// The window and its visible child windows as they paint themselves into
// a bitmap (WM_PRINTCLIENT for their client areas, children over their
// parents in their z-order, then WM_PRINT for each window's frame, which
// a window may draw over its children as on the screen), opaque: what the
// window shows whatever covers it on the screen.
inline Pixels PrintedPixels(HWND wnd) {
  RECT outer{};
  if (!wnd || !::GetWindowRect(wnd, &outer) || outer.right <= outer.left || outer.bottom <= outer.top) return {};
  Capture c(outer.right - outer.left, outer.bottom - outer.top);
  const std::function<void(HWND)> print = [&](HWND w) {
    if (!::IsWindowVisible(w)) return;
    RECT r{}, client{};
    ::GetWindowRect(w, &r);
    ::GetClientRect(w, &client);
    POINT origin{0, 0};
    ::ClientToScreen(w, &origin);
    int saved = ::SaveDC(c.DC());
    ::SetViewportOrgEx(c.DC(), origin.x - outer.left, origin.y - outer.top, nullptr);
    ::IntersectClipRect(c.DC(), 0, 0, client.right, client.bottom);
    ::SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(c.DC()), PRF_CLIENT);
    ::RestoreDC(c.DC(), saved);
    // The bottom of the z-order first.
    for (HWND child = ::GetWindow(::GetWindow(w, GW_CHILD), GW_HWNDLAST); child;
         child = ::GetWindow(child, GW_HWNDPREV))
      print(child);
    saved = ::SaveDC(c.DC());
    ::SetViewportOrgEx(c.DC(), r.left - outer.left, r.top - outer.top, nullptr);
    ::IntersectClipRect(c.DC(), 0, 0, r.right - r.left, r.bottom - r.top);
    ::SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
    ::RestoreDC(c.DC(), saved);
  };
  print(wnd);
  Pixels pixels = c.Read();
  for (uint32_t& px : pixels.bgra) px |= 0xFF000000u;  // GDI leaves alpha at 0
  return pixels;
}

// Saves pixels as a 32-bit BMP (for the screenshot of a failing test).
inline bool SaveBmp(const Pixels& p, const std::wstring& path) {
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = p.width;
  ih.biHeight = -p.height;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  const DWORD bytes = static_cast<DWORD>(p.bgra.size() * 4);
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + bytes;
  HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD w = 0;
  bool ok = ::WriteFile(f, &fh, sizeof fh, &w, nullptr) && ::WriteFile(f, &ih, sizeof ih, &w, nullptr) &&
            ::WriteFile(f, p.bgra.data(), bytes, &w, nullptr);
  ::CloseHandle(f);
  return ok;
}

// build/<tree>/screenshots, beside the folder of the running test program.
inline std::wstring ScreenshotFolder() {
  wchar_t exe[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  return base::JoinPath(base::ExtractFilePath(path), L"..\\screenshots");
}

// Saves the pixels as screenshots/<file>.bmp; the path, or empty when
// nothing could be saved.
inline std::wstring SaveScreenshotAs(Pixels pixels, const std::wstring& file) {
  if (pixels.width <= 0 || pixels.height <= 0) return L"";
  // GDI leaves the alpha byte of what it draws at 0; viewers that honour a
  // 32-bit BMP's alpha would show those pixels as holes.
  for (uint32_t& px : pixels.bgra) px |= 0xFF000000u;
  const std::wstring folder = ScreenshotFolder();
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\" + file + L".bmp";
  return SaveBmp(pixels, path) ? path : L"";
}

}  // namespace testkit
