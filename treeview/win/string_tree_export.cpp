// The string tree's content exports: its texts, paint-text font changes
// and export events over the portable exports, with the screen's DPI and
// system colours.
#include <windows.h>

#include "framework/gdi_handles.h"
#include "treeview/win/string_tree_list.h"
#include "treeview/win/tree_data_object.h"

namespace treeview {

namespace {
// Only name, height, colour, bold, italic and underline are carried over. ExportPaintText compares
// two of these results, so a handler's change to another font property does not count as a
// difference.
TExportFont FontOf(TFont& f) {
  TExportFont e;
  e.Name = f.Name();
  e.Height = f.Height();
  e.Color = f.Color();
  e.Bold = (f.Style() & fsBold) != 0;
  e.Italic = (f.Style() & fsItalic) != 0;
  e.Underline = (f.Style() & fsUnderline) != 0;
  return e;
}
}  // namespace

// Answers the exports for one tree; the paint-text event gets a canvas on
// a memory DC whose font starts as the tree's for every cell.
class TStringTreeExportHost : public TExportHost {
 public:
  explicit TStringTreeExportHost(TCustomStringTreeList& Tree)
      : tree_(Tree), dc_(::CreateCompatibleDC(screen_.Get())), canvas_(dc_.Get()) {}

  std::wstring ExportCellText(PTreeNode Node, TColumnIndex Column) override { return tree_.GetNodeText(Node, Column); }
  // Font is overwritten only when the handler leaves the canvas font different from the tree's;
  // otherwise the caller's value stays as it was passed in.
  void ExportPaintText(PTreeNode Node, TColumnIndex Column, TExportFont& Font) override {
    if (!tree_.OnPaintText) return;
    // One canvas serves all cells, so without this reset a cell made bold by the handler would
    // pass its bold on to the next cell.
    canvas_.Font().Assign(tree_.Font());
    tree_.FirePaintText(Node, canvas_, Column, ttNormal);
    const TExportFont painted = FontOf(canvas_.Font());
    if (!(painted == FontOf(tree_.Font()))) Font = painted;
  }
  // Without a handler the answer is the event's initial value of allowed; a handler can change it
  // to decide about this node.
  bool BeforeNodeExport(TTLExportType Type, PTreeNode Node) override {
    TBeforeNodeExportEvent e{Type, Node};
    if (tree_.OnBeforeNodeExport) tree_.OnBeforeNodeExport(tree_, e);
    return e.allowed;
  }
  void AfterNodeExport(TTLExportType Type, PTreeNode Node) override {
    TAfterNodeExportEvent e{Type, Node};
    if (tree_.OnAfterNodeExport) tree_.OnAfterNodeExport(tree_, e);
  }
  void BeforeColumnExport(TTLExportType Type, TColumnIndex Column) override {
    TColumnExportEvent e{Type, Column};
    if (tree_.OnBeforeColumnExport) tree_.OnBeforeColumnExport(tree_, e);
  }
  void AfterColumnExport(TTLExportType Type, TColumnIndex Column) override {
    TColumnExportEvent e{Type, Column};
    if (tree_.OnAfterColumnExport) tree_.OnAfterColumnExport(tree_, e);
  }
  void BeforeHeaderExport(TTLExportType Type) override {
    THeaderExportEvent e{Type};
    if (tree_.OnBeforeHeaderExport) tree_.OnBeforeHeaderExport(tree_, e);
  }
  void AfterHeaderExport(TTLExportType Type) override {
    THeaderExportEvent e{Type};
    if (tree_.OnAfterHeaderExport) tree_.OnAfterHeaderExport(tree_, e);
  }

 private:
  TCustomStringTreeList& tree_;
  // The order of these members matters: dc_ is created from screen_ and canvas_ draws on dc_. They
  // are built in this order and destroyed in reverse, so the canvas goes before its DC.
  fw::ClientDC screen_;
  fw::MemDCHandle dc_;
  TCanvas canvas_;
};

// Takes a snapshot of the current settings; each export call builds a new one, so later changes to
// the tree show up in the next export. A tree without columns leaves the column list empty.
TExportLayout TCustomStringTreeList::ExportLayout() {
  TExportLayout l;
  TTreeListColumns& columns = Header().Columns();
  if (columns.GetCount() > 0) {
    for (TColumnIndex i : columns.GetVisibleColumns()) {
      const TTreeListColumn& c = *columns[i];
      TExportColumn e;
      // The list holds visible columns only, so a position in it is not a column index. With
      // column 1 of 0, 1 and 2 hidden there are two entries, and the last one still carries Index
      // 2.
      e.Index = i;
      e.Text = c.Text();
      e.Width = c.Width();
      e.Alignment = c.Alignment();
      e.CaptionAlignment = c.GetCaptionAlignment();
      e.RightToLeft = c.IsRightToLeftText();
      e.ParentColor = (c.Options() & coParentColor) != 0;
      e.Color = c.Color();
      l.Columns.push_back(std::move(e));
    }
  }
  l.MainColumn = Header().GetMainColumn();
  l.Font = FontOf(Font());
  // A header that follows the tree's font copies l.Font, which must therefore be filled in before
  // this point.
  if (Header().ParentFont) {
    l.HeaderFont = l.Font;
  } else {
    const TTLFontData& h = Header().Font;
    l.HeaderFont.Name = h.Name;
    l.HeaderFont.Height = h.Height;
    l.HeaderFont.Color = h.Color;
    l.HeaderFont.Bold = (h.Style & fsBold) != 0;
    l.HeaderFont.Italic = (h.Style & fsItalic) != 0;
    l.HeaderFont.Underline = (h.Style & fsUnderline) != 0;
  }
  l.HeaderHeight = Header().Height();
  l.Margin = Margin();
  l.Indent = Indent();
  l.Bordered = BorderStyle() != tbsNone;
  l.BorderWidth = BorderWidth();
  l.LineStyle = LineStyle();
  l.PaintOptions = PaintOptions;
  l.Color = Color();
  l.Alignment = Alignment;
  l.RightToLeft = BiDiMode() != bdLeftToRight;
  l.ClientWidth = ClientWidth();
  l.PixelsPerInch = ScreenPixelsPerInch();
  l.CodePage = 0;
  l.ExportMode = ExportMode;
  // GetSysColor returns blue in the high byte and red in the low one; the exports get red first.
  // 0x00D47800 has red 0x00, green 0x78 and blue 0xD4, and becomes 0x0078D4.
  l.SystemColor = [](int index) {
    const COLORREF c = ::GetSysColor(index);
    return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  };
  return l;
}

// The host and the layout are named locals, so both outlive the temporary TTreeExport that works
// with them.
std::string TCustomStringTreeList::ExportText(TExportSource Source, const std::wstring& Separator) {
  TStringTreeExportHost host(*this);
  const TExportLayout layout = ExportLayout();
  return TTreeExport(*this, host, layout).ExportText(Source, Separator);
}

std::u16string TCustomStringTreeList::ExportUnicode(TExportSource Source, const std::wstring& Separator) {
  TStringTreeExportHost host(*this);
  const TExportLayout layout = ExportLayout();
  return TTreeExport(*this, host, layout).ExportUnicode(Source, Separator);
}

std::string TCustomStringTreeList::ExportHTML(TExportSource Source, const std::wstring& Caption) {
  TStringTreeExportHost host(*this);
  const TExportLayout layout = ExportLayout();
  return TTreeExport(*this, host, layout).ExportHTML(Source, Caption);
}

std::string TCustomStringTreeList::ExportRTF(TExportSource Source) {
  TStringTreeExportHost host(*this);
  const TExportLayout layout = ExportLayout();
  return TTreeExport(*this, host, layout).ExportRTF(Source);
}

std::string TCustomStringTreeList::RenderTextFormat(uint32_t Format, TExportSource Source) {
  const TTreeFormatNumbers& n = TreeClipboard().Numbers;
  std::string out;
  if (Format == n.Text) {
    out = ExportText(Source, L"\t");
  } else if (Format == n.UnicodeText) {
    const std::u16string text = ExportUnicode(Source, L"\t");
    // The size is counted in bytes, two per UTF-16 unit: "ab" gives 4 bytes, and the two zero
    // bytes added afterwards make it 6.
    out.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    if (!out.empty()) out.append(1, '\0');  // with the one below: a zero unit
  } else if (Format == n.Csv) {
    wchar_t separator[8] = L",";
    // The user's list separator is used, which is a semicolon in some locales. The buffer size
    // includes the terminating zero, and if the call fails the separator is set back to a comma.
    if (!::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, 8)) separator[0] = L',', separator[1] = 0;
    out = ExportText(Source, separator);
  } else if (Format == n.RichText || Format == n.RichTextNoObj) {
    out = ExportRTF(Source);
  } else if (Format == n.Html) {
    out = ExportHTML(Source, L"");
    // The wrapping works on the finished document and comes before the final zero is appended, so
    // that zero stays the last byte.
    WrapClipboardHTML(out);
  } else {
    return {};
  }
  if (!out.empty()) out.push_back('\0');
  return out;
}

HRESULT TCustomStringTreeList::RenderData(const FORMATETC& Format, STGMEDIUM& Medium, bool ForClipboard) {
  // The text formats are this tree's own: the handler of the formats a user
  // adds (OnRenderOLEData, asked by the base) never sees them.
  const TTreeFormatNumbers& n = TreeClipboard().Numbers;
  const bool text = Format.cfFormat == n.Text || Format.cfFormat == n.UnicodeText || Format.cfFormat == n.Csv ||
                    Format.cfFormat == n.RichText || Format.cfFormat == n.RichTextNoObj || Format.cfFormat == n.Html;
  if (!text) return TTreeListControl::RenderData(Format, Medium, ForClipboard);
  // The medium is cleared first, so each failure below leaves it without a handle for the caller
  // to release.
  Medium = STGMEDIUM{};
  // tymed is a set of flags, so a caller that accepts several media is served as long as global
  // memory is among them.
  if (!(Format.tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
  // Rendering runs the tree's event handlers, and a C++ exception must not cross the COM boundary
  // to the caller.
  try {
    const std::string bytes = RenderTextFormat(Format.cfFormat, ForClipboard ? esCutCopyNodes : esSelectedNodes);
    if (bytes.empty()) return DV_E_FORMATETC;
    Medium.hGlobal = AllocTransferBlock(bytes.data(), bytes.size());
    if (!Medium.hGlobal) return E_OUTOFMEMORY;
    // Set only once the block exists. pUnkForRelease is still null, so by the OLE rules the
    // receiver frees the memory.
    Medium.tymed = TYMED_HGLOBAL;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace treeview
