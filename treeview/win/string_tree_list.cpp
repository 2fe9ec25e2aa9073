/*
 * Gets cell texts from an event handler, measures them and paints them for a tree that keeps no
 * cell text itself. Normal text comes from GetNodeText, which starts with the default text and
 * lets OnGetText replace it; measuring, painting, searching and editing all use it. The width of
 * the main column is cached in an int inside the node's own memory, where 0 means not measured, so
 * whatever changes a text, the font or the main column has to clear it. Measuring and painting
 * both fire the paint-text event, so that a handler's font counts in the width too.
 */
#include "treeview/win/string_tree_list.h"

#include <cstring>

#include "framework/exception_barrier.h"
#include "framework/gdi_handles.h"
#include "treeview/core/string_tree_text.h"
#include "treeview/core/text_fit.h"
#include "treeview/win/string_edit_link.h"

namespace treeview {

namespace {
// Puts the tree's font on a canvas; a font that only differs in colour keeps
// its GDI handle, so cells do not make a new font each.
void UseFont(TFont& canvasFont, const TFont& treeFont) {
  if (canvasFont.Name() == treeFont.Name() && canvasFont.Height() == treeFont.Height() &&
      canvasFont.Style() == treeFont.Style() && canvasFont.Pitch() == treeFont.Pitch() &&
      canvasFont.Charset() == treeFont.Charset() && canvasFont.Quality() == treeFont.Quality() &&
      canvasFont.PixelsPerInch() == treeFont.PixelsPerInch()) {
    if (canvasFont.Color() != treeFont.Color()) canvasFont.SetColor(treeFont.Color());
    return;
  }
  canvasFont.Assign(treeFont);
}
// Draws with the canvas's font and colour over what is there: the font is
// selected (with its colour) first, then the background mode is set, so no
// later selection turns the text box opaque.
void DrawTransparent(TCanvas& canvas, const std::wstring& text, RECT& r, UINT format) {
  // Measuring an empty string draws nothing; it is called for its side effect of selecting the
  // font into the DC.
  canvas.TextExtent(L"");
  HDC dc = canvas.Handle();
  ::SetTextColor(dc, ColorToRGB(canvas.Font().Color()));
  ::SetBkMode(dc, TRANSPARENT);
  // With DT_MODIFYSTRING and an ellipsis flag DrawTextW may write up to four characters past the
  // text. The copy has no room for them, so the flag is masked out below.
  std::wstring buf = text;
  ::DrawTextW(dc, buf.data(), static_cast<int>(buf.size()), &r, format & ~static_cast<UINT>(DT_MODIFYSTRING));
}
}  // namespace

TCustomStringTreeList::TCustomStringTreeList(const CreateArgs& args) : TTreeListControl(args) {
  // Reserves room for one int in the node memory; GetWidthCache adds this offset to the node's
  // address to find it.
  internalOffset_ = ReserveInternalData(sizeof(int));
  MeasureFont();
}

TCustomStringTreeList::~TCustomStringTreeList() {
  // The text formats are rendered by this class: flush while it exists.
  fw::Guarded([&] { ReleaseClipboard(); });
  // OnFreeNode handlers may still ask this tree for texts.
  MiscOptions &= ~toReadOnly;
  // The timer and the change handlers are detached before the nodes go, so none of them is called
  // for a tree being torn down. Clear runs here because virtual calls no longer reach this class
  // once the base destructor has started.
  SetTimerHost(nullptr);
  OnChange = nullptr;
  OnStructureChange = nullptr;
  Clear();
}

void TCustomStringTreeList::Assign(const TPersistent& Source) {
  TTreeListControl::Assign(Source);
  // Another kind of tree passes on only the base settings. The setters are used so that the width
  // caches are cleared and the window is repainted.
  if (const auto* source = dynamic_cast<const TCustomStringTreeList*>(&Source)) {
    SetDefaultText(source->defaultText_);
    SetStringOptions(source->StringOptions);
  }
}

void TCustomStringTreeList::SetDefaultText(const std::wstring& Value) {
  if (Value == defaultText_) return;
  defaultText_ = Value;
  // Cells whose handler leaves the default text alone change their width with it.
  ResetWidthCaches();
  if (HandleAllocated()) Invalidate();
}

void TCustomStringTreeList::SetStringOptions(uint8_t Value) {
  // The exclusive or leaves just the bits that differ, so setting the same options again does not
  // repaint.
  const uint8_t changed = Value ^ StringOptions;
  StringOptions = Value;
  if ((changed & toShowStaticText) && HandleAllocated()) Invalidate();
}

// The root has no cache and gives null, as a null node does. The pointer leads into the node's
// memory and is valid only as long as the node lives.
int* TCustomStringTreeList::GetWidthCache(PTreeNode Node) const {
  if (!Node || Node == RootNode()) return nullptr;
  return reinterpret_cast<int*>(reinterpret_cast<char*>(Node) + internalOffset_);
}

std::wstring TCustomStringTreeList::GetNodeText(PTreeNode Node, TColumnIndex Column) {
  if (!Node) TreeListAssert(L"Node must not be nil.");
  // The node is initialised before its text is asked for, so OnGetText can rely on what
  // initialisation sets up. The root is exempt.
  if (Node != RootNode() && !Node->Has(nsInitialized)) InitNode(Node);
  std::wstring text = defaultText_;
  FireGetText(Node, Column, ttNormal, text);
  return text;
}

// Nothing is stored here: the OnNewText handler has to keep the text, and the next OnGetText has
// to return it. The node is invalidated even without a handler.
void TCustomStringTreeList::SetNodeText(PTreeNode Node, TColumnIndex Column, const std::wstring& Text) {
  if (OnNewText) {
    TNewTextEvent e{Node, Column, Text};
    OnNewText(*this, e);
  }
  InvalidateNode(Node);
}

void TCustomStringTreeList::QueryCellTextInfo(PTreeNode Node, TColumnIndex Column, std::wstring& Text, RECT& R,
                                              TFont& Font) {
  Text = GetNodeText(Node, Column);
  R = GetCellTextRect(Node, Column);
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  TCanvas canvas(dc.Get());
  // The handler works on a scratch canvas that starts with the tree's font, so its changes can be
  // read back without drawing in the window.
  canvas.Font().Assign(this->Font());
  FirePaintText(Node, canvas, Column, ttNormal);
  Font.Assign(canvas.Font());
}

void TCustomStringTreeList::CreateEditLink(PTreeNode Node, TColumnIndex Column, TEditLinkRef& Link) {
  TTreeListControl::CreateEditLink(Node, Column, Link);
  if (!Link) Link = TStringEditLink::Create();
}

void TCustomStringTreeList::FireGetText(PTreeNode Node, TColumnIndex Column, TVSTTextType Type, std::wstring& Text) {
  // Without a handler Text stays as passed in, which is the default text for normal text and empty
  // for static text.
  if (!OnGetText) return;
  TGetTextEvent e{Node, Column, Type, std::move(Text)};
  OnGetText(*this, e);
  Text = std::move(e.cellText);
}

void TCustomStringTreeList::FirePaintText(PTreeNode Node, TCanvas& Canvas, TColumnIndex Column, TVSTTextType Type) {
  if (!OnPaintText) return;
  TPaintTextEvent e{Canvas, Node, Column, Type};
  OnPaintText(*this, e);
}

int TCustomStringTreeList::CompareNodeText(PTreeNode Node, const std::wstring& Search) {
  return IncrementalSearchCompare(GetNodeText(Node, FocusedColumn()), Search);
}

void TCustomStringTreeList::MeasureFont() {
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  TCanvas canvas(dc.Get());
  canvas.Font().Assign(Font());
  TEXTMETRICW tm{};
  // This selects the font into the DC; without it GetTextMetricsW would report the DC's previous
  // font.
  canvas.TextExtent(L"...");
  ::GetTextMetricsW(canvas.Handle(), &tm);
  textHeight_ = tm.tmHeight;
  ellipsisWidth_ = canvas.TextWidth(L"...");
}

void TCustomStringTreeList::ResetWidthCaches() {
  // The NoInit walk leaves uninitialised nodes as they are, so clearing the caches does not
  // initialise the whole tree.
  for (PTreeNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
    if (int* c = GetWidthCache(n)) *c = 0;
}

void TCustomStringTreeList::WindowFontChanged() {
  MeasureFont();
  ResetWidthCaches();
}

void TCustomStringTreeList::MainColumnChanged() {
  // The cached widths belong to the old main column, so they go before the base class reacts to
  // the change.
  ResetWidthCaches();
  TTreeListControl::MainColumnChanged();
}

void TCustomStringTreeList::InvalidateNode(PTreeNode Node) {
  if (int* c = GetWidthCache(Node)) *c = 0;
  // A new text can also need another height, so the measured height is dropped together with the
  // width.
  if (Node && Node != RootNode()) Node->Exclude(nsHeightMeasured);
  TTreeListControl::InvalidateNode(Node);
}

void TCustomStringTreeList::ReinitNode(PTreeNode Node, bool Recursive) {
  if (int* c = GetWidthCache(Node)) *c = 0;
  TTreeListControl::ReinitNode(Node, Recursive);
}

int TCustomStringTreeList::MeasureCellTextWidth(TCanvas* Canvas, PTreeNode Node, const std::wstring& Text,
                                                TColumnIndex Column) {
  // Both margins are always included, even for an empty text. With a margin of 4 and a text 50
  // wide the result is 58; a width set by OnMeasureTextWidth replaces the 50, not the margins.
  int result = 2 * TextMargin();
  if (Text.empty() || !Canvas) return result;
  UseFont(Canvas->Font(), Font());
  FirePaintText(Node, *Canvas, Column, ttNormal);
  int w = Canvas->TextWidth(Text);
  if (OnMeasureTextWidth) {
    TMeasureTextWidthEvent e{*Canvas, Node, Column, Text, w};
    OnMeasureTextWidth(*this, e);
    w = e.width;
  }
  return result + w;
}

int TCustomStringTreeList::FireGetNodeWidth(TCanvas* Canvas, PTreeNode Node, TColumnIndex Column) {
  // Multi-line text wraps inside its column, so the column's width is the answer and nothing is
  // measured.
  if (Column >= 0 && Node->Has(nsMultiline) && Header().Columns().IsValidColumn(Column))
    return Header().Columns()[Column]->Width();
  // A node has a single cached int, so only the main column uses it and other columns are measured
  // on each call. Without columns, whatever column is passed counts as the main one.
  const bool main = Column == Header().GetMainColumn() || !Header().HasColumns();
  if (!main) return MeasureCellTextWidth(Canvas, Node, GetNodeText(Node, Column), Column);
  int* cache = GetWidthCache(Node);
  if (!cache) return 0;
  if (*cache == 0) *cache = MeasureCellTextWidth(Canvas, Node, GetNodeText(Node, Column), Column);
  return *cache;
}

TColumnIndex TCustomStringTreeList::GetNextPaintColumn(TCellPaintInfo& Info) {
  auto& cols = Header().Columns();
  if (!(AutoOptions & toAutoSpanColumns) || Info.BidiMode != bdLeftToRight)
    return TTreeListControl::GetNextPaintColumn(Info);
  TColumnIndex next = cols.VisibleColumnAfter(Info.Column);
  // The cell grows over the empty columns to its right and stops at the first one that has content
  // or is not left-to-right. With widths 100, 80 and 60 and column 1 empty, column 0 gains 80 and
  // column 2 is returned as the next to paint.
  while (next >= 0 && IsCellEmpty(Info.Node, next) && cols[next]->BiDiMode() == bdLeftToRight) {
    Info.CellRect.right += cols[next]->Width();
    next = cols.VisibleColumnAfter(next);
  }
  return next;
}

bool TCustomStringTreeList::IsCellEmpty(PTreeNode Node, TColumnIndex Column) {
  // A cell with text is never empty; the base class is asked only about cells without one.
  if (!GetNodeText(Node, Column).empty()) return false;
  return TTreeListControl::IsCellEmpty(Node, Column);
}

void TCustomStringTreeList::PrepareTextFont(TCellPaintInfo& Info) {
  TCanvas& canvas = *Info.Canvas;
  UseFont(canvas.Font(), Font());
  if ((PaintOptions & toHotTrack) && Info.Node == HotNode()) {
    // The explorer look shows the hot row itself; its text stays plain.
    if (!UsesExplorerTheme()) canvas.Font().SetStyle(canvas.Font().Style() | fsUnderline);
    canvas.Font().SetColor(Colors.GetColor(TTLColors::HotColor));
  }
  // This comes after the hot colour, so a selected node that is also hot ends up with the
  // highlight colour.
  if ((Info.Options & tpSelection) && (Info.Column == FocusedColumn() || (SelectionOptions & toFullRowSelect))) {
    if (Info.Node->Has(nsSelected) && (PaintFocused() || (PaintOptions & toPopupMode)))
      canvas.Font().SetColor(clHighlightText);
  }
}

void TCustomStringTreeList::PaintCellContent(TCellPaintInfo& Info) {
  TCanvas& canvas = *Info.Canvas;
  const std::wstring text = GetNodeText(Info.Node, Info.Column);
  HookCanvasFontChange(canvas);
  if (!text.empty()) {
    PrepareTextFont(Info);
    RECT r = Info.ContentRect;
    r.left += TextMargin();
    r.right -= TextMargin();
    UINT format = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
    std::wstring shown = text;
    int ellipsis = EllipsisWidth();
    if (Info.Node->Has(nsMultiline)) {
      FirePaintText(Info.Node, canvas, Info.Column, ttNormal);
      // The format is replaced, not extended, because DT_VCENTER works only together with
      // DT_SINGLELINE.
      format = DT_NOPREFIX | DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL |
               (Info.Alignment == taRightJustify ? DT_RIGHT
                : Info.Alignment == taCenter     ? DT_CENTER
                                                 : DT_LEFT);
    } else {
      // PrepareTextFont may have changed the font already; clearing the flag here makes it tell
      // only of changes by the paint-text handler.
      FontChangedFlag = false;
      FirePaintText(Info.Node, canvas, Info.Column, ttNormal);
      if (FontChangedFlag) {
        // The stored ellipsis and node widths were measured with another font and no longer hold.
        // With a margin of 4 and a text now 70 wide, NodeWidth becomes 78; the static text below
        // is placed by it too.
        ellipsis = 0;
        Info.NodeWidth = 2 * TextMargin() + canvas.TextWidth(text);
      }
      const TCellTextDecision d =
          DecideCellText(Info.Column, Info.NodeWidth, TextMargin(), r.right - r.left, Info.Alignment);
      if (d.Shorten) {
        bool done = false;
        std::wstring result;
        if (OnShortenString) {
          TShortenStringEvent e{{}, canvas, Info.Node, Info.Column, text, static_cast<int>(r.right - r.left)};
          OnShortenString(*this, e);
          done = e.handled;
          result = std::move(e.result);
        }
        // A handled event's result is used as it is, even when it is empty.
        shown = done ? result
                     : ShortenStringToWidth(
                           text, r.right - r.left, [&](std::wstring_view s) { return canvas.TextWidth(s); }, ellipsis);
      }
      format |= d.Align == thaRight ? DT_RIGHT : d.Align == thaCenter ? DT_CENTER : DT_LEFT;
    }
    if (Info.BidiMode != bdLeftToRight) format |= DT_RTLREADING;
    // Set after the paint-text event, so the disabled colour wins over a colour chosen by the
    // handler.
    if (Info.Node->Has(nsDisabled) || !Enabled()) canvas.Font().SetColor(Colors.GetColor(TTLColors::DisabledColor));
    bool defaultDraw = true;
    if (OnDrawText) {
      TDrawTextEvent e{{}, canvas, Info.Node, Info.Column, shown, r};
      OnDrawText(*this, e);
      defaultDraw = !e.handled;
    }
    if (defaultDraw) DrawTransparent(canvas, shown, r, format);
  }
  if (Alignment != taCenter && !Info.Node->Has(nsMultiline) && (StringOptions & toShowStaticText)) {
    std::wstring staticText;
    FireGetText(Info.Node, Info.Column, ttStatic, staticText);
    if (!staticText.empty()) {
      // The normal text may have left its own font or colour on the canvas, so the static text
      // starts from the tree's font again.
      UseFont(canvas.Font(), Font());
      FirePaintText(Info.Node, canvas, Info.Column, ttStatic);
      if (Info.Node->Has(nsDisabled) || !Enabled()) canvas.Font().SetColor(Colors.GetColor(TTLColors::DisabledColor));
      RECT r = Info.ContentRect;
      // NodeWidth already holds both margins, so one more leaves a gap. With the content starting
      // at 20, a NodeWidth of 58 and a margin of 4, left-aligned static text starts at 82.
      if (Info.Alignment == taRightJustify)
        r.right -= Info.NodeWidth + TextMargin();
      else
        r.left += Info.NodeWidth + TextMargin();
      DrawTransparent(canvas, staticText, r, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
    }
  }
  UnhookCanvasFontChange(canvas);
}

}  // namespace treeview
