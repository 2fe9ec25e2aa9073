#pragma once
// The main window's caption band: its state (band height, border width, the
// hot and the pressed item, the skin, the width of the button group), its
// painter and its hit tests. The band is the window's non-client area
// (main_wnd_proc.h); it is painted through a work bitmap onto the whole
// window's device context: the title picture, logo, slogan and version,
// the three buttons and the three links from the right, then the window's
// outline.
#include <windows.h>
#include <memory>
#include <string>

#include "framework/graphic.h"
#include "mainwnd/layout/caption_geometry.h"
#include "mainwnd/layout/skin_table.h"

namespace mainwnd {

class TSkinImages;

class TCaptionBar {
 public:
  explicit TCaptionBar(const TSkinImages& images);
  ~TCaptionBar();

  int bandHeight = kInitialCaptionBand;
  int borderWidth = 0;
  int hotItem = ciNone;
  int pressedItem = ciNone;
  int skinIndex = 0;
  // Written by the painter.
  int buttonGroupWidth = 0;
  // The height of the window's status strip, above which skin 1 draws its
  // bottom-right corner.
  int statusStripHeight = 0;
  // The form's font: the links and the slogan take it.
  TFont font;

  // The work bitmap lives from the window's creation to its destruction.
  void CreateBitmap();
  void FreeBitmap();

  // Paints the band and the outline of `wnd`. Nothing is drawn while the
  // window has no size; the window's device context is released on every
  // path.
  void PaintCaptionBar(HWND wnd);
  // How often the band was painted (the tests count repaints).
  int PaintCount() const { return paints_; }

  // The link (0..2) or button (3..5) at a point relative to the window's
  // top-left corner, in a window `width` wide; -1 for none. The links'
  // widths come from the text in the form's font on `canvas`.
  int CaptionLinkAt(int x, int y, int width, TCanvas& canvas);
  int CaptionButtonAt(int x, int y, int width) const;
  // Either, links first, measured on the work bitmap's canvas.
  int ItemAt(int x, int y, int width);
  // Where each item lies, from the same measures.
  TCaptionSizes Sizes(TCanvas& canvas) const;
  TCaptionSizes Sizes();

  // Asks for the "caption item=" lines after the next paint.
  void RequestItemLog() { logItems_ = true; }

 private:
  TCanvas& MeasureCanvas();
  void LogItems(HWND wnd, const TCaptionSizes& sizes);

  const TSkinImages& images_;
  std::unique_ptr<TBitmap> work_;
  int paints_ = 0;
  bool logItems_ = false;
};

// The texts of the band.
inline constexpr wchar_t kCaptionSlogan[] = L"A best tool to uninstall anything stubborn with ease!";
const wchar_t* CaptionLinkText(int item);

}  // namespace mainwnd
