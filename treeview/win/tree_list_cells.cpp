// The parts of one cell as the row pass paints them: tree lines and
// buttons (and the bitmaps they are drawn from), check boxes, images, the
// selection and the row's erase.
#include <algorithm>
#include <vector>

#include "framework/gdi_handles.h"
#include "treeview/win/row_blend.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_paint_helpers.h"
#include "treeview/win/tree_resources.h"
#include "treeview/win/tree_theme.h"

namespace treeview {

using tree_paint::DCColorsGuard;

// ---- Button and line bitmaps

namespace {
// The caller passes the screen's DC because a fresh memory DC holds a one-pixel monochrome bitmap,
// and a bitmap made compatible with that would lose its colours.
HBITMAP MakeButtonBitmap(HDC screen, int w, int h) { return ::CreateCompatibleBitmap(screen, w, h); }

// A square button's frame in the line colour and its sign in the font's,
// over whatever face the brush selected in `dc` gives it.
void DrawFramedSign(HDC dc, HPEN line, HPEN fontPen, int w, bool minus) {
  fw::SelectGuard p(dc, line);
  ::Rectangle(dc, 0, 0, w, w);
  // The guards nest, so on return the line pen comes back first and then the caller's pen. LineTo
  // leaves out its end pixel: with w = 9 the bar covers x = 2 to 6 at y = 4, centred in the frame.
  fw::SelectGuard fp(dc, fontPen);
  ::MoveToEx(dc, 2, w / 2, nullptr);
  ::LineTo(dc, w - 2, w / 2);
  if (!minus) {
    ::MoveToEx(dc, w / 2, 2, nullptr);
    ::LineTo(dc, w / 2, w - 2);
  }
}
}  // namespace

// Builds what DrawNodeButton and the dotted-line methods draw from. Button colours, style, fill
// mode and theme glyphs are baked into the bitmaps here, so a change to one of them shows only
// after another call with NeedButtons set. The line brush holds a pattern without colours.
void TTreeListControl::PrepareButtonAndLineBitmaps(bool NeedButtons, bool NeedLines) {
  fw::ClientDC screen;
  const COLORREF magenta = RGB(255, 0, 255);
  if (NeedButtons) {
    // This size stands unless the Explorer theme reports one for its own glyph. The triangle's
    // points below are laid out for nine pixels.
    buttonWidth_ = buttonHeight_ = 9;
    std::unique_ptr<treetheme::ThemeData> theme;
    if (InState(tsUseThemes) && HandleAllocated()) {
      theme = std::make_unique<treetheme::ThemeData>(Handle(), L"TREEVIEW");
      SIZE size{};
      if (UsesExplorerTheme() && theme->PartSize(screen.Get(), treetheme::TVP_GLYPH, treetheme::GLPS_OPENED, size)) {
        buttonWidth_ = size.cx;
        buttonHeight_ = size.cy;
      }
    }
    const int w = buttonWidth_;
    for (int minus = 0; minus < 2; ++minus) {
      // Declared before `dc` so that the DC is destroyed first. The inner block ends the selection
      // before the bitmap is moved to its member or dropped for a retry, because GDI cannot delete
      // a bitmap that is still selected into a DC.
      fw::BitmapHandle bm(MakeButtonBitmap(screen.Get(), w, buttonHeight_));
      bool retry = false;
      fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
      {
        fw::SelectGuard sel(dc.Get(), bm.Get());
        RECT all{0, 0, w, buttonHeight_};
        // Magenta marks the pixels that DrawNodeButton leaves out, so the two places must agree on
        // the colour. Whatever is not drawn over lets the cell show through.
        fw::BrushHandle mb(::CreateSolidBrush(magenta));
        ::FillRect(dc.Get(), &all, mb.Get());
        fw::PenHandle line(::CreatePen(PS_SOLID, 1, ColorToRGB(Colors.GetColor(TTLColors::TreeLineColor))));
        fw::PenHandle fontPen(::CreatePen(PS_SOLID, 1, ColorToRGB(Font().Color())));
        if (buttonStyle_ == bsTriangle) {
          fw::BrushHandle black(::CreateSolidBrush(RGB(0, 0, 0)));
          fw::PenHandle bp(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
          fw::SelectGuard b(dc.Get(), black.Get());
          fw::SelectGuard p(dc.Get(), bp.Get());
          // An expanded node's triangle points down, with its tip at (4, 6); a collapsed node's
          // points right, with its tip at (6, 4).
          POINT m[3] = {{0, 2}, {8, 2}, {4, 6}};
          POINT pl[3] = {{2, 0}, {6, 4}, {2, 8}};
          ::Polygon(dc.Get(), minus ? m : pl, 3);
        } else if (buttonFillMode_ == fmShaded) {
          // The shaded look: a light face darkening toward the bottom
          // right inside a frame in the line colour, the sign in the font's.
          for (int y = 1; y < w - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
              // In a 9 pixel button x + y runs from 2 to 14, so the grey falls from 243 to 171.
              // Blue stays 8 higher, capped at 255.
              const int shade = 255 - 6 * (x + y);
              ::SetPixelV(dc.Get(), x, y, RGB(shade, shade, std::min(255, shade + 8)));
            }
          // Rectangle also fills with the selected brush; the null brush keeps it from wiping out
          // the shading just set.
          fw::SelectGuard b(dc.Get(), ::GetStockObject(NULL_BRUSH));
          DrawFramedSign(dc.Get(), line.Get(), fontPen.Get(), w, minus);
        } else {
          COLORREF fill = buttonFillMode_ == fmWindowColor ? ::GetSysColor(COLOR_WINDOW) : ColorToRGB(Color());
          // Transparent mode creates no brush, so the null brush is selected below and the magenta
          // stays as the button's face.
          fw::BrushHandle fb(buttonFillMode_ == fmTransparent ? nullptr : ::CreateSolidBrush(fill));
          fw::SelectGuard b(dc.Get(), fb.Valid() ? static_cast<HGDIOBJ>(fb.Get()) : ::GetStockObject(NULL_BRUSH));
          DrawFramedSign(dc.Get(), line.Get(), fontPen.Get(), w, minus);
        }
        // Under visual styles the theme's glyphs replace the drawn ones.
        if (theme && theme->Valid()) {
          RECT glyph{0, 0, w, buttonHeight_};
          ::FillRect(dc.Get(), &glyph, mb.Get());
          if (!theme->DrawBackground(dc.Get(), treetheme::TVP_GLYPH,
                                     minus ? treetheme::GLPS_OPENED : treetheme::GLPS_CLOSED, glyph)) {
            // A theme without glyphs: this button again, classic.
            theme.reset();
            retry = true;
          }
        }
      }
      if (retry) {
        // Cancels the loop's increment so that the same button is made again. The theme is gone by
        // now, so the second try cannot end up here and the loop still finishes.
        --minus;
        continue;
      }
      (minus ? minusBm_ : plusBm_) = std::move(bm);
    }
  }
  if (NeedLines) {
    static const uint16_t dotted[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    static const uint16_t solid[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint16_t* bits = lineStyle_ == lsSolid ? solid : dotted;
    // A custom style with no handler, or a handler that leaves no pattern, falls back to the
    // dotted one. A supplied pattern must hold eight words, since CreateBitmap reads eight rows,
    // each padded to 16 bits.
    if (lineStyle_ == lsCustomStyle && OnGetLineStyle) {
      TGetLineStyleEvent e{bits};
      OnGetLineStyle(*this, e);
      if (e.bits) bits = e.bits;
    }
    // With one bit per pixel, GDI paints 0 bits in the DC's text colour and 1 bits in its
    // background colour at the time of the fill. That is how DrawTreeLines uses one brush for both
    // grid and tree lines: it sets those two colours first.
    lineBits_.Reset(::CreateBitmap(8, 8, 1, 1, bits));
    lineBrush_.Reset(::CreatePatternBrush(lineBits_.Get()));
  }
}

// ---- Cell painters

void TTreeListControl::HookCanvasFontChange(TCanvas& Canvas) {
  // Hooking twice would save our own handler as the earlier one, and it would then call itself
  // without end. There is one slot for the saved handler, so only one canvas can be hooked at a
  // time.
  if (fontHooked_) return;
  savedFontChange_ = Canvas.Font().OnChange;
  Canvas.Font().OnChange = [this] {
    FontChangedFlag = true;
    if (savedFontChange_) savedFontChange_();
  };
  fontHooked_ = true;
}

// Must get the canvas that was hooked, because the saved handler is written back to whichever
// canvas is passed. Without a hook in place it does nothing.
void TTreeListControl::UnhookCanvasFontChange(TCanvas& Canvas) {
  if (!fontHooked_) return;
  Canvas.Font().OnChange = savedFontChange_;
  savedFontChange_ = nullptr;
  fontHooked_ = false;
}

TColumnIndex TTreeListControl::GetNextPaintColumn(TCellPaintInfo& PaintInfo) {
  return header_->Columns().VisibleColumnAfter(PaintInfo.Column);
}

bool TTreeListControl::IsCellEmpty(PTreeNode Node, TColumnIndex Column) {
  TGetCellIsEmptyEvent e{Node, Column};
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(*this, e);
  return e.isEmpty;
}

int TTreeListControl::GetCheckImageIndex(PTreeNode Node) const {
  const bool enabled = !Node->Has(nsDisabled) && const_cast<TTreeListControl*>(this)->Enabled();
  return CheckImageIndex(static_cast<TCheckType>(Node->CheckType), static_cast<TCheckState>(Node->CheckState), enabled,
                         Node == hotNode_);
}

// Fills one image slot of the cell; its X and Y are left for others to set. An Index of -1 means
// no image, which is what DrawCheckImage and DrawNodeImage test for.
void TTreeListControl::QueryCellImage(TCellPaintInfo& Info, TTLImageKind Kind, TCellImageSlot Slot,
                                      TImageList* Default) {
  TCellImageInfo& s = Info.ImageInfo[Slot];
  s.Index = -1;
  s.Ghosted = false;
  TImageList* list = nullptr;
  // The extended event wins: when it has a handler, the plain one is not asked. Only the extended
  // one can name an image list of its own.
  if (OnGetImageIndexEx) {
    TGetImageIndexExEvent e{Info.Node, Kind, Info.Column};
    OnGetImageIndexEx(*this, e);
    s.Ghosted = e.ghosted;
    s.Index = e.imageIndex;
    list = e.imageList;
  } else if (OnGetImageIndex) {
    TGetImageIndexEvent e{Info.Node, Kind, Info.Column};
    OnGetImageIndex(*this, e);
    s.Ghosted = e.ghosted;
    s.Index = e.imageIndex;
  }
  if (!list) list = Default;
  s.ImageList = list ? list->Handle() : nullptr;
  // An index without a list to take it from counts as no image, whatever the handler answered.
  if (!s.ImageList) s.Index = -1;
}

// VAlign becomes the row's centre line, measured from its top, on which lines meet and the button
// is centred. ShowImages needs images_ to be set, and ShowState on its own needs stateImages_.
void TTreeListControl::ComputeVerticalAlignment(PTreeNode Node, bool ShowImages, bool ShowState, int& VAlign,
                                                int& ButtonY) {
  const int h = static_cast<int>(GetNodeHeight(Node));
  switch (NodeAlignment) {
    case naFromBottom: VAlign = h - Node->Align; break;
    case naFromTop: VAlign = Node->Align; break;
    default: {
      int ih = 0;
      if (ShowImages || ShowState)
        ih = ShowImages ? images_->Height() : stateImages_->Height();
      else if (PaintOptions & toShowButtons)
        ih = buttonHeight_;
      // Align is a percentage here, applied to the space the image leaves free. With h = 20, ih =
      // 16 and Align = 50 this gives 2 + 8 = 10, and a 9 pixel button starts at 10 - 4 = 6. Align
      // = 0 puts the image at the row's top, 100 at its bottom.
      VAlign = ih ? ::MulDiv(h - ih, Node->Align, 100) + ih / 2 : ::MulDiv(h, Node->Align, 100);
    }
  }
  ButtonY = VAlign - buttonHeight_ / 2;
}

// Both ends are painted and may come in either order. FillRect leaves out its right and bottom
// edges, hence the + 1: from 8 to 16 fills nine pixels.
void TTreeListControl::DrawHorzDottedLine(TCellPaintInfo& Info, int Left, int Right, int Y) {
  HDC dc = Info.Canvas->Handle();
  RECT r{std::min(Left, Right), Y, std::max(Left, Right) + 1, Y + 1};
  ::FillRect(dc, &r, lineBrush_.Get());
}

void TTreeListControl::DrawVertDottedLine(TCellPaintInfo& Info, int Top, int Bottom, int X) {
  HDC dc = Info.Canvas->Handle();
  RECT r{X, std::min(Top, Bottom), X + 1, std::max(Top, Bottom) + 1};
  ::FillRect(dc, &r, lineBrush_.Get());
}

// Draws one level's piece of the tree lines in a box indent_ wide starting at X. With X = 36 and
// indent_ = 18 the vertical line stands at 45, and the branch runs from there to 54, or to 36 when
// Reverse mirrors it for right-to-left text.
void TTreeListControl::DrawLineSegment(TCellPaintInfo& Info, int X, bool Reverse, TTLLineType Type, int VAlign,
                                       int Height) {
  const int top = Info.CellRect.top;
  const int m = X + indent_ / 2, v = top + VAlign, bottom = top + Height, farEnd = Reverse ? X : X + indent_;
  const int nearEdge = Reverse ? X + indent_ : X;
  switch (Type) {
    case ltBottomRight:
      DrawVertDottedLine(Info, v, bottom, m);
      DrawHorzDottedLine(Info, m, farEnd, v);
      break;
    case ltTopDown: DrawVertDottedLine(Info, top, bottom, m); break;
    case ltTopDownRight:
      DrawVertDottedLine(Info, top, bottom, m);
      DrawHorzDottedLine(Info, m, farEnd, v);
      break;
    case ltRight: DrawHorzDottedLine(Info, m, farEnd, v); break;
    case ltTopRight:
      DrawVertDottedLine(Info, top, v, m);
      DrawHorzDottedLine(Info, m, farEnd, v);
      break;
    case ltLeft: DrawVertDottedLine(Info, top, bottom, nearEdge); break;
    case ltLeftBottom:
      DrawVertDottedLine(Info, top, bottom, nearEdge);
      DrawHorzDottedLine(Info, X, X + indent_, bottom);
      break;
    default: break;
  }
}

void TTreeListControl::DrawTreeLines(TCellPaintInfo& Info, int VAlign, int Levels, const TLineImage& Image) {
  HDC dc = Info.Canvas->Handle();
  DCColorsGuard keep(dc);
  const int h = static_cast<int>(GetNodeHeight(Info.Node));
  // Right to left the levels run in from the cell's right edge.
  const bool rtl = Info.BidiMode != bdLeftToRight;
  // With indent_ = 18, level 2 starts at 36 in a cell whose left edge is 0. Right to left, in a
  // cell whose right edge is 200, it starts at 200 - 18 - 36 = 146.
  auto levelX = [&](int i) {
    return rtl ? static_cast<int>(Info.CellRect.right) - indent_ - i * indent_
               : static_cast<int>(Info.CellRect.left) + i * indent_;
  };
  ::SetBkColor(dc, ColorToRGB(Color()));
  if (LineMode == lmBands) {
    if (!(Info.Options & tpGridLines)) return;
    TLineImage b(Image.size(), ltNone);
    const bool open = Info.Node->Has(nsExpanded) && !Info.Node->Has(nsAllChildrenHidden);
    // Runs from the innermost level outwards because an entry may copy its neighbour b[k + 1],
    // which has to be settled first. An open node gets just the side edges, with no closing line
    // below it.
    for (size_t k = Image.size(); k-- > 0;) {
      if (open) {
        b[k] = ltLeft;
        continue;
      }
      switch (Image[k]) {
        case ltBottomRight:
        case ltTopDownRight:
        case ltRight:
        case ltTopRight: b[k] = ltLeftBottom; break;
        case ltNone:
        case ltTopDown:
          // The bottom line carries on outwards under levels that end here. For an image of
          // {ltNone, ltTopRight}, b[1] becomes ltLeftBottom and b[0] copies it; if the next entry
          // is ltTopDownRight instead, this level keeps only its side edge.
          b[k] = (k + 1 < Image.size() && (Image[k + 1] == ltNone || Image[k + 1] == ltTopRight)) ? b[k + 1] : ltLeft;
          break;
        default: break;
      }
    }
    ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
    // The line ends are inclusive, so h - 1 puts the bottom line on the row's own last pixel row:
    // 17 for a row 18 high.
    for (int i = 0; i < Levels && i < static_cast<int>(b.size()); ++i)
      DrawLineSegment(Info, levelX(i), rtl, b[static_cast<size_t>(i)], VAlign, h - 1);
    return;
  }
  ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::TreeLineColor)));
  for (int i = 0; i < Levels && i < static_cast<int>(Image.size()); ++i)
    DrawLineSegment(Info, levelX(i), rtl, Image[static_cast<size_t>(i)], VAlign, h);
}

// ButtonX counts from the cell's leading edge. With a right edge of 200, ButtonX = 5 and a 9 pixel
// button, right-to-left text puts it at 186. The size and bitmaps come from
// PrepareButtonAndLineBitmaps, which has to run first.
void TTreeListControl::DrawNodeButton(TCellPaintInfo& Info, int ButtonX, int ButtonY) {
  const bool expanded = Info.Node->Has(nsExpanded);
  HBITMAP bm = expanded ? minusBm_.Get() : plusBm_.Get();
  HDC dc = Info.Canvas->Handle();
  const int x = Info.BidiMode != bdLeftToRight ? static_cast<int>(Info.CellRect.right) - ButtonX - buttonWidth_
                                               : static_cast<int>(Info.CellRect.left) + ButtonX;
  const int y = Info.CellRect.top + ButtonY;
  // The Explorer glyph is drawn straight from the theme because it has a hot form that the
  // prepared bitmaps lack. If the theme cannot draw it, the bitmap below is used.
  if (UsesExplorerTheme()) {
    treetheme::ThemeData theme(Handle(), L"TREEVIEW");
    const bool hot = Info.Node == hotNode_ && hotButton_ && (PaintOptions & toHotTrack);
    const RECT r{x, y, x + buttonWidth_, y + buttonHeight_};
    if (theme.DrawBackground(dc, hot ? treetheme::TVP_HOTGLYPH : treetheme::TVP_GLYPH,
                             expanded ? treetheme::GLPS_OPENED : treetheme::GLPS_CLOSED, r))
      return;
  }
  if (!bm) return;
  // The bitmap handle and size make up the memo's key. The callback must draw at the target and
  // position it is given, not at `dc`, x and y.
  glyphMemo_.Draw(dc, x, y, {reinterpret_cast<uintptr_t>(bm), 0, 0, buttonWidth_, buttonHeight_},
                  [&](HDC target, int tx, int ty) {
                    fw::MemDCHandle src(::CreateCompatibleDC(target));
                    fw::SelectGuard sel(src.Get(), bm);
                    ::TransparentBlt(target, tx, ty, buttonWidth_, buttonHeight_, src.Get(), 0, 0, buttonWidth_,
                                     buttonHeight_, RGB(255, 0, 255));
                  });
}

void TTreeListControl::DrawCheckImage(TCellPaintInfo& Info) {
  const TCellImageInfo& s = Info.ImageInfo[imsCheck];
  if (s.Index < 0) return;
  if (InState(tsUseThemes) && checkImageKind_ == ckSystemDefault) {
    treetheme::ThemeData theme(Handle(), L"BUTTON");
    const RECT r{s.X - 1, s.Y, s.X + 16, s.Y + 16};
    HDC dc = Info.Canvas->Handle();
    int part = 0, state = 0;
    // The check image index runs through three theme parts in turn: up to 8 are radio buttons, 9
    // to 20 check boxes and 21 to 24 push buttons. Index 13, for example, is check box state 5.
    // The order must match what GetCheckImageIndex returns.
    if (s.Index <= 8) {
      part = treetheme::BP_RADIOBUTTON;
      state = s.Index;
    } else if (s.Index <= 20) {
      part = treetheme::BP_CHECKBOX;
      state = s.Index - 8;
    } else if (s.Index <= 24) {
      part = treetheme::BP_PUSHBUTTON;
      state = s.Index - 20;
    }
    if (theme.DrawBackground(dc, part, state, r)) {
      // The theme supplies only the push button's face, so its picture is laid over it from the
      // utility images.
      if (part == treetheme::BP_PUSHBUTTON)
        ::ImageList_DrawEx(TreeUtilityImages(), 4, dc, s.X - 1, s.Y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
      return;
    }
  }
  if (!s.ImageList) return;
  COLORREF fg = CLR_DEFAULT;
  if (Info.Node->Has(nsSelected) && !s.Ghosted)
    fg = ColorToRGB(
        Colors.GetColor(PaintFocused() ? TTLColors::FocusedSelectionColor : TTLColors::UnfocusedSelectionColor));
  int w = 0, h = 0;
  ::ImageList_GetIconSize(s.ImageList, &w, &h);
  // The colour is part of the key, so a selected node's check image is remembered apart from an
  // unselected one's.
  glyphMemo_.Draw(Info.Canvas->Handle(), s.X, s.Y, {reinterpret_cast<uintptr_t>(s.ImageList), s.Index, fg, w, h},
                  [&](HDC target, int x, int y) {
                    ::ImageList_DrawEx(s.ImageList, s.Index, target, x, y, 0, 0, CLR_NONE, fg, ILD_TRANSPARENT);
                  });
}

namespace {
// An image drawn half way into Colour (a cut node's or a disabled node's
// look). The image lists' own blend is a dither that some systems leave
// out, so the image goes on normally and every pixel it changed is then
// mixed 50:50 with the colour.
void DrawImageBlended(HIMAGELIST List, int Index, HDC DC, int X, int Y, UINT Style, COLORREF Colour) {
  int w = 0, h = 0;
  // A list that cannot give a usable size has nothing to blend, and a zero size could not make a
  // bitmap either.
  if (!::ImageList_GetIconSize(List, &w, &h) || w <= 0 || h <= 0) return;
  void* bits = nullptr;
  // The work bitmap starts as a copy of what lies under the image, so the transparent parts of the
  // image go back to the DC unchanged.
  fw::BitmapHandle work(fw::CreateDib32(nullptr, w, h, &bits));
  fw::MemDCHandle mem(::CreateCompatibleDC(DC));
  if (!work.Get() || !mem.Get() || !bits) {
    ::ImageList_DrawEx(List, Index, DC, X, Y, 0, 0, CLR_NONE, Colour, Style | ILD_BLEND50);
    return;
  }
  fw::SelectGuard sel(mem.Get(), work.Get());
  ::BitBlt(mem.Get(), 0, 0, w, h, DC, X, Y, SRCCOPY);
  const size_t count = static_cast<size_t>(w) * h;
  std::vector<uint32_t> before(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + count);
  ::ImageList_DrawEx(List, Index, mem.Get(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, Style & ~(ILD_BLEND25 | ILD_BLEND50));
  ::GdiFlush();
  // GDI may hold drawing calls back in a batch, so the flush has to come before the pixels are
  // read directly.
  auto* px = static_cast<uint32_t*>(bits);
  const uint32_t r = GetRValue(Colour), g = GetGValue(Colour), b = GetBValue(Colour);
  for (size_t i = 0; i < count; ++i) {
    if (px[i] == before[i]) continue;
    const uint32_t p = px[i];
    // A DIB pixel keeps red in bits 16 to 23 while a COLORREF keeps it in the lowest byte, hence
    // the channels taken apart above. A black pixel mixed with a channel value of 240 gives 120.
    px[i] = ((((p >> 16) & 0xFF) + r) / 2) << 16 | ((((p >> 8) & 0xFF) + g) / 2) << 8 | (((p & 0xFF) + b) / 2);
  }
  ::BitBlt(DC, X, Y, w, h, mem.Get(), 0, 0, SRCCOPY);
}
}  // namespace

// Expects the slot to have been filled by QueryCellImage and given its position. The overlay is
// asked for here and drawn at the same place; without DoOverlay its index is reset, so that one
// left by another slot is not painted.
void TTreeListControl::DrawNodeImage(TCellPaintInfo& Info, TCellImageSlot Slot, bool DoOverlay) {
  TCellImageInfo& s = Info.ImageInfo[Slot];
  if (!s.ImageList || s.Index < 0) return;
  TCellImageInfo& overlay = Info.ImageInfo[imsOverlay];
  if (DoOverlay)
    QueryCellImage(Info, ikOverlay, imsOverlay, images_);
  else
    overlay.Index = -1;
  overlay.X = s.X;
  overlay.Y = s.Y;
  // Copied nodes carry the same mark as cut ones, so the pending state is needed to dim just the
  // cut ones.
  const bool cutNode = Info.Node->Has(nsCutOrCopy) && InState(tsCutPending);
  const bool focusedLook = PaintFocused() || (PaintOptions & toGhostedIfUnfocused);
  const bool drawEnabled = !Info.Node->Has(nsDisabled) && Enabled();
  const bool selectedLook =
      Info.Node->Has(nsSelected) && !(SelectionOptions & toFullRowSelect) && !(MiscOptions & toGridExtensions);
  UINT extra = 0;
  if (focusedLook && (PaintOptions & toUseBlendedImages) && (s.Ghosted || selectedLook || cutNode))
    extra |= ILD_BLEND50;
  // The list's own overlay masks cover overlay numbers 1..15; a higher
  // index has no mask and is painted as a second image.
  UINT mask = 0;
  // Index 0 becomes overlay 1 and index 14 overlay 15. These masks come from the main image's own
  // list; overlay.ImageList matters only from index 15 on.
  if (overlay.Index >= 0 && overlay.Index <= 14) mask = INDEXTOOVERLAYMASK(static_cast<UINT>(overlay.Index) + 1);
  // CLR_DEFAULT stands for the system highlight, used for a selected node that is not ghosted.
  // DrawImageBlended needs real channel values, so `draw` replaces it before passing it on.
  const COLORREF blend = s.Ghosted || !Info.Node->Has(nsSelected) ? ColorToRGB(Color()) : CLR_DEFAULT;
  HDC dc = Info.Canvas->Handle();
  auto draw = [&](HIMAGELIST list, int index, UINT style) {
    if (!drawEnabled) {
      // The disabled look: blended with the button face, as image lists
      // show a disabled item everywhere else in the program.
      DrawImageBlended(list, index, dc, s.X, s.Y, style | ILD_TRANSPARENT, ColorToRGB(clBtnFace));
      return;
    }
    // Blended images mix with the pixels already in the DC, so they are drawn afresh each time and
    // bypass the memo, whose key knows nothing of the background.
    if (style & ILD_BLEND50) {
      DrawImageBlended(list, index, dc, s.X, s.Y, style | ILD_TRANSPARENT,
                       blend == CLR_DEFAULT ? ::GetSysColor(COLOR_HIGHLIGHT) : blend);
      return;
    }
    int w = 0, h = 0;
    ::ImageList_GetIconSize(list, &w, &h);
    // The colour is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. It fills the upper half of the key and the style, with the overlay mask, the
    // lower half.
    glyphMemo_.Draw(dc, s.X, s.Y, {reinterpret_cast<uintptr_t>(list), index, uint64_t{blend} << 32 | style, w, h},
                    [&](HDC target, int x, int y) {
                      ::ImageList_DrawEx(list, index, target, x, y, 0, 0, CLR_NONE, blend, style | ILD_TRANSPARENT);
                    });
  };
  draw(s.ImageList, s.Index, extra | mask);
  if (overlay.Index >= 15 && overlay.ImageList) draw(overlay.ImageList, overlay.Index, extra);
}

// Paints from the back to the front: column colour, the handler's own painting, selection, hot
// look, focus rectangle. The handler may change the content rectangle, so the selection's bounds
// are worked out after it.
void TTreeListControl::PaintCellSelection(TCellPaintInfo& Info, int WindowLeft, int MaxWidth) {
  TCanvas& canvas = *Info.Canvas;
  HDC dc = canvas.Handle();
  const TColumnIndex col = Info.Column;
  const bool explorer = UsesExplorerTheme();
  std::unique_ptr<treetheme::ThemeData> theme;
  RECT fullRow{0, Info.CellRect.top, RangeX(), Info.CellRect.bottom};
  if (explorer) {
    if (PaintOptions & toShowVertGridLines) --fullRow.right;
    theme = std::make_unique<treetheme::ThemeData>(Handle(), L"TREEVIEW");
  }
  if ((Info.Options & tpColumnColor) && header_->Columns().IsValidColumn(col)) {
    fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(header_->Columns()[col]->Color())));
    ::FillRect(dc, &Info.CellRect, b.Get());
  }
  if (OnBeforeCellPaint) {
    TBeforeCellPaintEvent e{canvas, Info.Node, col, cpmPaint, Info.CellRect, Info.ContentRect};
    OnBeforeCellPaint(*this, e);
    Info.ContentRect = e.contentRect;
  }
  // The selection hugs the node's content. With content from 0 to 100 and a node 40 wide it covers
  // 0 to 40 left aligned, 60 to 100 right aligned and 30 to 70 centred. A node wider than the
  // content keeps the full content rectangle.
  RECT inner = Info.ContentRect;
  if (!(MiscOptions & toGridExtensions)) {
    const int w = Info.NodeWidth;
    if (Info.Alignment == taLeftJustify) {
      if (inner.left + w < inner.right) inner.right = inner.left + w;
    } else if (Info.Alignment == taRightJustify) {
      if (w < inner.right - inner.left) inner.left = inner.right - w;
    } else if (w < inner.right - inner.left) {
      inner.left = (inner.left + inner.right - w) / 2;
      inner.right = inner.left + w;
    }
  }
  const bool fullRowSelect = SelectionOptions & toFullRowSelect;
  const bool wide = (MiscOptions & toGridExtensions) || fullRowSelect;
  const bool focusedPair = PaintFocused() || (PaintOptions & toPopupMode);
  const bool hotCell = Info.Node == hotNode_ && (col == hotColumn_ || fullRowSelect);
  // The themed item part: across the whole row clipped to the cell when the
  // selection is wide, else over the content.
  auto drawThemed = [&](int state) {
    if (!theme) return false;
    // Every cell draws the whole row's shape and shows its own slice, so the item's rounded ends
    // appear at the row's ends and not at each column.
    if (wide) return theme->DrawBackground(dc, treetheme::TVP_TREEITEM, state, fullRow, &Info.CellRect);
    return theme->DrawBackground(dc, treetheme::TVP_TREEITEM, state, inner);
  };
  if ((col == FocusedColumn() || fullRowSelect) && (Info.Options & tpSelection)) {
    const bool isDrop = Info.Node == dropTargetNode_;
    // A drop target is filled when the drop would land on it, or when it is selected anyway; a
    // drop beside an unselected node leaves it unfilled.
    if ((isDrop && (lastDropMode_ == dmOnNode || Info.Node->Has(nsSelected))) ||
        (!isDrop && Info.Node->Has(nsSelected))) {
      const TColor fill =
          isDrop ? Colors.GetColor(TTLColors::DropTargetColor)
                 : Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionColor : TTLColors::UnfocusedSelectionColor);
      const TColor border = isDrop ? Colors.GetColor(TTLColors::DropTargetBorderColor)
                                   : Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionBorderColor
                                                                 : TTLColors::UnfocusedSelectionBorderColor);
      if (wide) inner = Info.CellRect;
      if (inner.right > inner.left && inner.bottom > inner.top) {
        // The looks are tried in turn, themed, then blended, then a solid rounded box, and each
        // one runs only if those before it did not paint.
        bool done = false;
        if (!isDrop && explorer) {
          // The hot cell gets its hot-selected look below instead.
          done = (hotCell && (PaintOptions & toHotTrack)) ||
                 drawThemed(focusedPair ? treetheme::TREIS_SELECTED : treetheme::TREIS_SELECTEDNOTFOCUS);
        }
        if (!done && (PaintOptions & toUseBlendedSelection)) {
          // The blend gets a rectangle shifted by WindowLeft and cut to the width. With WindowLeft
          // = 100 and MaxWidth = 60, an area from 80 to 180 becomes -20 to 80 and then 0 to 60.
          RECT r = inner;
          ::OffsetRect(&r, -WindowLeft, 0);
          r.left = std::clamp<LONG>(r.left, 0, MaxWidth);
          r.right = std::clamp<LONG>(r.right, 0, MaxWidth);
          done = BlendColorIntoDC(dc, r, ColorToRGB(fill), SelectionBlendFactor);
        }
        if (!done) {
          fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(fill)));
          fw::PenHandle p(::CreatePen(PS_SOLID, 1, ColorToRGB(border)));
          fw::SelectGuard sb(dc, b.Get());
          fw::SelectGuard sp(dc, p.Get());
          const int r = static_cast<int>(SelectionCurveRadius);
          ::RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, r, r);
        }
      }
    }
  }
  if (explorer && (PaintOptions & toHotTrack) && hotCell) {
    if (wide) inner = Info.CellRect;
    drawThemed(Info.Node->Has(nsSelected) && !(PaintOptions & toAlwaysHideSelection) ? treetheme::TREIS_HOTSELECTED
                                                                                     : treetheme::TREIS_HOT);
  }
  const bool explorerRow = !(SelectionOptions & toExtendedFocus) && fullRowSelect && explorer;
  if ((col == FocusedColumn() || fullRowSelect) && (Info.Options & tpFocusRect) && focusedPair &&
      Info.Node == FocusedNode() && (col == FocusedColumn() || explorerRow)) {
    // DrawFocusRect works by XOR and depends on the DC's colours. White on black gives the same
    // inverted dots whatever the text painting left behind, and the old colours go back
    // afterwards.
    const COLORREF oldText = ::SetTextColor(dc, RGB(255, 255, 255));
    const COLORREF oldBk = ::SetBkColor(dc, RGB(0, 0, 0));
    RECT f = explorerRow ? fullRow : (MiscOptions & toGridExtensions) ? Info.CellRect : inner;
    if (explorer) ::InflateRect(&f, -1, -1);
    ::DrawFocusRect(dc, &f);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBk);
  }
}

void TTreeListControl::EraseRow(TCanvas& Canvas, TCellPaintInfo& Info, const RECT& R0, POINT Offset,
                                TTreePaintOptions Options) {
  // The row is painted in coordinates that start at its own top: a row from 400 to 418 is erased
  // as 0 to 18. The horizontal position is kept.
  RECT r{R0.left, 0, R0.right, R0.bottom - R0.top};
  TBeforeItemEraseEvent erase{Canvas, Info.Node, r, Color()};
  if (OnBeforeItemErase) OnBeforeItemErase(*this, erase);
  const TColor itemColor = erase.itemColor;
  const TItemEraseAction action = erase.eraseAction;
  HDC dc = Canvas.Handle();
  // Any action other than these two paints nothing here, which leaves the background to the
  // handler.
  if (action == eaColor) {
    fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(itemColor)));
    ::FillRect(dc, &r, b.Get());
  } else if (action == eaDefault) {
    if (Options & tpBackground) {
      if (PaintOptions & toStaticBackground)
        PaintStaticBackground(Canvas, r, Offset);
      else
        PaintTiledBackground(Canvas, r, Offset);
    } else if ((Options & tpSelection) && (SelectionOptions & toFullRowSelect) && Info.Node->Has(nsSelected) &&
               !(PaintOptions & toUseBlendedSelection) && !UsesExplorerTheme()) {
      // The row's own colour first, so that rounded corners show it.
      fw::BrushHandle back(::CreateSolidBrush(ColorToRGB(Color())));
      ::FillRect(dc, &r, back.Get());
      // Leaves the last pixel row free for the horizontal grid line, which the selection would
      // otherwise cover.
      RECT sel = r;
      if (PaintOptions & toShowHorzGridLines) --sel.bottom;
      const bool focusedPair = PaintFocused() || (PaintOptions & toPopupMode);
      fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(
          Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionColor : TTLColors::UnfocusedSelectionColor))));
      fw::PenHandle p(::CreatePen(PS_SOLID, 1,
                                  ColorToRGB(Colors.GetColor(focusedPair ? TTLColors::FocusedSelectionBorderColor
                                                                         : TTLColors::UnfocusedSelectionBorderColor))));
      fw::SelectGuard sb(dc, b.Get());
      fw::SelectGuard sp(dc, p.Get());
      const int rad = static_cast<int>(SelectionCurveRadius);
      ::RoundRect(dc, sel.left, sel.top, sel.right, sel.bottom, rad, rad);
    } else {
      fw::BrushHandle b(::CreateSolidBrush(ColorToRGB(Color())));
      ::FillRect(dc, &r, b.Get());
    }
  }
  if (OnAfterItemErase) {
    TAfterItemEraseEvent e{Canvas, Info.Node, r};
    OnAfterItemErase(*this, e);
  }
}

}  // namespace treeview
