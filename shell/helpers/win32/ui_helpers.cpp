/*
 * Reads the first name out of a file drop, draws measured text through GDI+ and blends bitmaps
 * with a constant alpha. The OLE drop only fetches and locks the data, then shares the name
 * reading with the WM_DROPFILES path. Both blending functions first put the picture into a bitmap
 * of their own, fill the target with one colour and blend the picture back over it.
 */
#include "shell/helpers/win32/ui_helpers.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include "framework/alpha.h"
#include "framework/controls.h"
#include "framework/gdi_handles.h"

namespace shell {

int DroppedFileOfHDrop(HDROP drop, std::wstring& name) {
  name.clear();
  if (!drop) return dfNone;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  if (count == 0) return dfNone;
  // Asked for its length first: a long path is read whole, never cut.
  const UINT len = ::DragQueryFileW(drop, 0, nullptr, 0);
  // One more than the length, for the terminating NUL the call writes; `got` does not count it, so
  // the resize drops it again.
  std::wstring first(len + 1, L'\0');
  const UINT got = ::DragQueryFileW(drop, 0, first.data(), len + 1);
  first.resize(got);
  if (first.empty()) return dfNone;
  name = std::move(first);
  const DWORD attrs = ::GetFileAttributesW(name.c_str());
  // Tested before the count: a folder as first entry gives dfFolder however many entries follow
  // it.
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return dfFolder;
  return count > 1 ? dfSeveral : dfOneFile;
}

int GetDroppedFileName(IDataObject* data, const std::vector<CLIPFORMAT>& formats, std::wstring& name) {
  name.clear();
  int result = dfNone;
  if (!data) return result;
  for (CLIPFORMAT format : formats) {
    if (format != CF_HDROP) continue;
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_FILE};
    STGMEDIUM m{};
    if (FAILED(data->GetData(&f, &m))) continue;
    if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
      if (auto drop = static_cast<HDROP>(::GlobalLock(m.hGlobal))) {
        result = DroppedFileOfHDrop(drop, name);
        ::GlobalUnlock(m.hGlobal);
      }
    }
    ::ReleaseStgMedium(&m);
    // An entry that gave no name leaves dfNone, and the loop goes on to the next CF_HDROP entry,
    // if there is one.
    if (result != dfNone) break;
  }
  return result;
}

fw::GdipRect DrawTextGdiPlus(TCanvas& canvas, TFont& font, const RECT& rect, bool wrap, std::wstring_view text) {
  fw::GdipRect box;
  if (text.empty()) return box;
  HDC dc = canvas.Handle();
  if (!dc) return box;
  fw::GdipGraphics graphics(dc);
  if (!graphics.Ok()) return box;
  graphics.Get()->SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
  fw::GdipFontFamily family(font.Name());
  const int ppi = ::GetDeviceCaps(dc, LOGPIXELSY);
  // Points are 1/72 inch: 12 points at 96 dots per inch give 12 * 96 / 72 = 16 pixels. 96 also
  // stands in when the device reports no resolution.
  const float pixels = static_cast<float>(font.Size()) * static_cast<float>(ppi > 0 ? ppi : 96) / 72.0f;
  fw::GdipFont gfont(family, pixels, font.Style() & (fsBold | fsItalic | fsUnderline));
  if (!gfont.Ok()) return box;
  fw::GdipSolidBrush brush(ColorToRGB(font.Color()));
  fw::GdipStringFormat format;
  format.SetNoWrap(!wrap);
  const fw::GdipRect layout{static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                            static_cast<float>(rect.bottom)};
  box = graphics.MeasureString(text, gfont, layout, format);
  graphics.DrawString(text, gfont, box, format, brush);
  return box;
}

bool SnapshotBehindPanel(TBitmap& target, TControl& panel, BYTE alpha, TColor color) {
  const int w = panel.Width(), h = panel.Height();
  if (w <= 0 || h <= 0) return false;
  const POINT origin = panel.ClientToScreen(POINT{0, 0});
  TBitmap behind(w, h);
  {
    // The screen's device context is needed for the copy alone, so this block gives it back before
    // the blending starts.
    fw::ClientDC screen(nullptr);
    if (!screen.Get()) return false;
    if (!::BitBlt(behind.Canvas().Handle(), 0, 0, w, h, screen.Get(), origin.x, origin.y, SRCCOPY)) return false;
  }
  target.Canvas().Brush().SetColor(color);
  target.SetSize(w, h);
  target.Canvas().Brush().SetColor(color);
  target.Canvas().FillRect(RECT{0, 0, w, h});
  return fw::AlphaBlendCopy(target.Canvas(), RECT{0, 0, w, h}, behind, RECT{0, 0, w, h}, alpha);
}

bool FadeBitmap(TBitmap& bitmap, BYTE alpha) {
  if (bitmap.Empty()) return false;
  // The fill below wipes `bitmap`, so its picture is kept here as the source of the blend.
  TBitmap copy(bitmap.Width(), bitmap.Height());
  copy.Canvas().Draw(0, 0, bitmap);
  const RECT all{0, 0, bitmap.Width(), bitmap.Height()};
  bitmap.Canvas().Brush().SetColor(clWhite);
  bitmap.Canvas().FillRect(all);
  return fw::AlphaBlendCopy(bitmap.Canvas(), all, copy, all, alpha);
}

}  // namespace shell
