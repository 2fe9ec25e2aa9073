#pragma once
// The tree whose cells show text: asked through OnGetText every time a text
// is needed, measured with a per-node width cache for the main column, and
// painted (shortened with "..." when it does not fit its column).
#include <string>

#include "treeview/core/export.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_list_hint.h"

namespace treeview {

class TCustomStringTreeList : public TTreeListControl {
 public:
  ~TCustomStringTreeList() override;

  const std::wstring& DefaultText() const { return defaultText_; }
  void SetDefaultText(const std::wstring& Value);
  uint8_t StringOptions = DefaultStringOptions;
  void SetStringOptions(uint8_t Value);

  // The cell text through OnGetText, starting from DefaultText.
  std::wstring GetNodeText(PTreeNode Node, TColumnIndex Column);
  void SetNodeText(PTreeNode Node, TColumnIndex Column, const std::wstring& Text);
  // What an editor over a cell needs: its text, the text's rectangle
  // (client coordinates, unclipped unless multi-line) and its font as
  // OnPaintText leaves it.
  void QueryCellTextInfo(PTreeNode Node, TColumnIndex Column, std::wstring& Text, RECT& R, TFont& Font);
  // The cached main-column width (0: not measured), or null.
  int* GetWidthCache(PTreeNode Node) const;
  int TextHeight() const { return textHeight_; }
  int EllipsisWidth() const { return ellipsisWidth_; }
  // 0 when the node's text in the focused column starts with Search.
  int CompareNodeText(PTreeNode Node, const std::wstring& Search);

  // ---- Content export (string_tree_export.cpp) ----
  TTLExportMode ExportMode = emAll;
  // Plain text in the system code page, cells separated by Separator.
  std::string ExportText(TExportSource Source, const std::wstring& Separator);
  std::string ExportTextWithChar(TExportSource Source, wchar_t Separator) {
    return ExportText(Source, std::wstring(1, Separator));
  }
  // UTF-16 text with the same layout.
  std::u16string ExportUnicode(TExportSource Source, const std::wstring& Separator);
  // An HTML table (UTF-8) and an RTF table (7-bit).
  std::string ExportHTML(TExportSource Source, const std::wstring& Caption = {});
  std::string ExportRTF(TExportSource Source);
  // The tree's look as the exports need it (columns, fonts, colours, DPI).
  TExportLayout ExportLayout();
  std::function<void(TCustomStringTreeList& sender, TBeforeNodeExportEvent& event)> OnBeforeNodeExport;
  std::function<void(TCustomStringTreeList& sender, TAfterNodeExportEvent& event)> OnAfterNodeExport;
  std::function<void(TCustomStringTreeList& sender, TBeforeColumnExportEvent& event)> OnBeforeColumnExport;
  std::function<void(TCustomStringTreeList& sender, TAfterColumnExportEvent& event)> OnAfterColumnExport;
  std::function<void(TCustomStringTreeList& sender, TBeforeHeaderExportEvent& event)> OnBeforeHeaderExport;
  std::function<void(TCustomStringTreeList& sender, TAfterHeaderExportEvent& event)> OnAfterHeaderExport;

  // ---- Events (tree_list_events.h) ----
  std::function<void(TCustomStringTreeList& sender, TGetTextEvent& event)> OnGetText;
  std::function<void(TCustomStringTreeList& sender, TPaintTextEvent& event)> OnPaintText;
  std::function<void(TCustomStringTreeList& sender, TNewTextEvent& event)> OnNewText;
  std::function<void(TCustomStringTreeList& sender, TShortenStringEvent& event)> OnShortenString;
  std::function<void(TCustomStringTreeList& sender, TMeasureTextWidthEvent& event)> OnMeasureTextWidth;
  std::function<void(TCustomStringTreeList& sender, TDrawTextEvent& event)> OnDrawText;
  // A node's hint text (hint modes) or tooltip text (in place of the cell's).
  std::function<void(TCustomStringTreeList& sender, TGetHintEvent& event)> OnGetHint;
  void GetNodeHintText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                       TTLTooltipLineBreakStyle& LineBreakStyle) override;
  void GetNodeTooltipText(PTreeNode Node, TColumnIndex Column, std::wstring& Text,
                          TTLTooltipLineBreakStyle& LineBreakStyle) override;
  void PrepareHintFont(TCanvas& Canvas, PTreeNode Node, TColumnIndex Column) override;

  // The tree's settings and, from another string tree, its default text
  // and string options.
  void Assign(const TPersistent& Source) override;

  // The tree data, then the text formats from the exports (the cut/copy
  // set for the clipboard, the selection for a drag).
  HRESULT RenderData(const FORMATETC& Format, STGMEDIUM& Medium, bool ForClipboard) override;
  // The bytes of one text format including its terminating zero; empty
  // when the format is no text format or the text is empty.
  std::string RenderTextFormat(uint32_t Format, TExportSource Source);

  const wchar_t* ClassName() const override { return L"TCustomStringTreeList"; }

 protected:
  explicit TCustomStringTreeList(const CreateArgs& args);
  TTreeClass ClipboardTreeClass() const override { return TTreeClass::String; }
  // Without an OnCreateEditor handler the tree edits with its own editor.
  void CreateEditLink(PTreeNode Node, TColumnIndex Column, TEditLinkRef& Link) override;
  virtual void FireGetText(PTreeNode Node, TColumnIndex Column, TVSTTextType Type, std::wstring& Text);
  virtual void FirePaintText(PTreeNode Node, TCanvas& Canvas, TColumnIndex Column, TVSTTextType Type);
  virtual int MeasureCellTextWidth(TCanvas* Canvas, PTreeNode Node, const std::wstring& Text, TColumnIndex Column);
  void PaintCellContent(TCellPaintInfo& Info) override;
  int FireGetNodeWidth(TCanvas* Canvas, PTreeNode Node, TColumnIndex Column) override;
  TColumnIndex GetNextPaintColumn(TCellPaintInfo& Info) override;
  bool IsCellEmpty(PTreeNode Node, TColumnIndex Column) override;
  void MainColumnChanged() override;
  void WindowFontChanged() override;
  void InvalidateNode(PTreeNode Node) override;
  void ReinitNode(PTreeNode Node, bool Recursive) override;
  int CompareSearchText(PTreeNode Node, const std::wstring& Text) override { return CompareNodeText(Node, Text); }
  std::wstring ItemQueryText(PTreeNode Node) override { return GetNodeText(Node, ColumnNone); }

 private:
  friend class TStringTreeExportHost;
  void ResetWidthCaches();
  void MeasureFont();
  void PrepareTextFont(TCellPaintInfo& Info);
  std::wstring defaultText_ = L"Node";
  int internalOffset_ = 0;
  int textHeight_ = 13;
  int ellipsisWidth_ = 0;
};

class TStringTreeList : public TCustomStringTreeList {
 public:
  static TStringTreeList* Create(const CreateArgs& args) { return Finish(new TStringTreeList(args), args); }
  const wchar_t* ClassName() const override { return L"TStringTreeList"; }

 protected:
  explicit TStringTreeList(const CreateArgs& args) : TCustomStringTreeList(args) {}
};

}  // namespace treeview
