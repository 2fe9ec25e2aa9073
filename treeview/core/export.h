#pragma once
// The string tree's content exports: plain text in a code page, UTF-16
// text, an HTML table and an RTF table, each walking one node set in tree
// order. They know the tree only through the node model and an export host
// (cell texts, the paint-text font hook, the export events); the device
// facts (pixels per inch, system colours, code page) come in the layout, so
// the same code runs in the window and in the console driver.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "treeview/core/tree_options.h"
#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

// Which nodes an export walks (the numbers are the published ones).
enum TExportSource : uint8_t {
  esAllNodes = 0,
  esInitializedNodes = 1,
  esSelectedNodes = 2,
  esCutCopyNodes = 3,
  esVisibleNodes = 4,
};
enum TTLExportType : uint8_t { etRTF, etHTML, etText, etExcel, etWord, etCustom };
enum TTLExportMode : uint8_t { emAll, emChecked, emUnchecked };

// A font as the exports see it. Height is in pixels; negative means the
// character height (the usual case), positive the cell height.
struct TExportFont {
  std::wstring Name = L"Tahoma";
  int32_t Height = -11;
  TTLColor Color = tlcolor::WindowText;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const TExportFont&) const = default;
};
// The point size of a font, rounded; negative for a positive Height.
int ExportFontSize(const TExportFont& Font, int PixelsPerInch);

// One exported column (a visible one, in display order).
struct TExportColumn {
  TColumnIndex Index = 0;
  std::wstring Text;
  int Width = 50;
  TTLAlignment Alignment = taLeftJustify;
  TTLAlignment CaptionAlignment = taLeftJustify;  // as the caption is drawn
  bool RightToLeft = false;
  bool ParentColor = false;
  TTLColor Color = tlcolor::Window;
};

// What the exports need of the tree's look and of the device.
struct TExportLayout {
  std::vector<TExportColumn> Columns;  // empty: no header columns, one cell per node
  TColumnIndex MainColumn = 0;
  TExportFont Font;
  TExportFont HeaderFont;
  int HeaderHeight = 19;
  int Margin = 4;
  int Indent = 18;
  bool Bordered = true;
  int BorderWidth = 0;
  TTLLineStyle LineStyle = lsDotted;
  uint32_t PaintOptions = DefaultPaintOptions;
  TTLColor Color = tlcolor::Window;
  TTLAlignment Alignment = taLeftJustify;
  bool RightToLeft = false;
  int ClientWidth = 300;
  int PixelsPerInch = 96;
  unsigned CodePage = 0;  // of the plain-text export; 0: the system's
  TTLExportMode ExportMode = emAll;
  // 0x00RRGGBB of a system colour (0xFF0000nn); unset: the usual defaults.
  std::function<uint32_t(int Index)> SystemColor;
};

// The export events of the string tree, in the framework's one shape.
struct TBeforeNodeExportEvent {
  TTLExportType exportType = etText;
  PTreeNode node = nullptr;
  bool allowed = true;  // false skips the node
};
struct TAfterNodeExportEvent {
  TTLExportType exportType = etText;
  PTreeNode node = nullptr;
};
struct TColumnExportEvent {
  TTLExportType exportType = etText;
  TColumnIndex column = ColumnNone;
};
using TBeforeColumnExportEvent = TColumnExportEvent;
using TAfterColumnExportEvent = TColumnExportEvent;
struct THeaderExportEvent {
  TTLExportType exportType = etText;
};
using TBeforeHeaderExportEvent = THeaderExportEvent;
using TAfterHeaderExportEvent = THeaderExportEvent;

// The tree side of an export: texts, the paint-text hook and the events.
class TExportHost {
 public:
  virtual ~TExportHost() = default;
  virtual std::wstring ExportCellText(PTreeNode Node, TColumnIndex Column) = 0;
  // May change Font for the cell (the paint-text event); HTML and RTF only.
  virtual void ExportPaintText(PTreeNode Node, TColumnIndex Column, TExportFont& Font) {
    (void)Node, (void)Column, (void)Font;
  }
  // False skips the node.
  virtual bool BeforeNodeExport(TTLExportType Type, PTreeNode Node) { return (void)Type, (void)Node, true; }
  virtual void AfterNodeExport(TTLExportType Type, PTreeNode Node) { (void)Type, (void)Node; }
  virtual void BeforeColumnExport(TTLExportType Type, TColumnIndex Column) { (void)Type, (void)Column; }
  virtual void AfterColumnExport(TTLExportType Type, TColumnIndex Column) { (void)Type, (void)Column; }
  virtual void BeforeHeaderExport(TTLExportType Type) { (void)Type; }
  virtual void AfterHeaderExport(TTLExportType Type) { (void)Type; }
};

// A growable output buffer; Text() is what was appended.
class TBufferedAnsiString {
 public:
  void Append(std::string_view Text) { data_.append(Text); }
  void Append(char C) { data_.push_back(C); }
  void AppendLineBreak() { data_.append("\r\n", 2); }
  void AppendNumber(int64_t Value);
  const std::string& Text() const { return data_; }
  std::string Take() { return std::move(data_); }

 private:
  std::string data_;
};

class TWideBufferedString {
 public:
  // Appends the text as UTF-16 (pairs for characters past U+FFFF).
  void Append(std::wstring_view Text);
  void AppendLineBreak() { data_.append(u"\r\n", 2); }
  const std::u16string& Text() const { return data_; }
  std::u16string Take() { return std::move(data_); }

 private:
  std::u16string data_;
};

class TTreeExport {
 public:
  TTreeExport(TBaseTreeList& Tree, TExportHost& Host, const TExportLayout& Layout)
      : tree_(Tree), host_(Host), layout_(Layout) {}

  // The walk of one node set: the first node, then Next until null.
  PTreeNode StartExportWalk(TExportSource Source);
  PTreeNode NextInWalk(TExportSource Source, PTreeNode Node);
  bool PassesExportMode(PTreeNode Node) const;

  std::string ExportText(TExportSource Source, std::wstring_view Separator);
  std::u16string ExportUnicode(TExportSource Source, std::wstring_view Separator);
  std::string ExportHTML(TExportSource Source, std::wstring_view Caption);
  std::string ExportRTF(TExportSource Source);

  // "#RRGGBB" of a colour, system colours resolved.
  std::string ColorHex(TTLColor Color) const;

 private:
  uint32_t MaxLevel(TExportSource Source, bool OnlyPassing);
  // The rows of both text exports; Filtered: the node filter and events.
  template <class Sink>
  void TextLayout(TExportSource Source, std::wstring_view Sep, bool Filtered, Sink& Out);
  void AppendFontStyle(TBufferedAnsiString& B, std::string_view Name, const TExportFont& Font) const;
  // The steps of ExportHTML: the style sheet, the table's start tag, the
  // header row, one node's row (without its end) and the cells that indent
  // it to its level.
  void AppendHtmlStyles(TBufferedAnsiString& b, const std::string& cellPad) const;
  void AppendHtmlTableStart(TBufferedAnsiString& b, std::wstring_view Caption) const;
  void AppendHtmlHeader(TBufferedAnsiString& b, const std::string& cellPad, uint32_t maxLevel);
  void AppendHtmlRow(TBufferedAnsiString& b, PTreeNode n, uint32_t maxLevel);
  void AppendHtmlIndent(TBufferedAnsiString& b, uint32_t level, uint32_t height, bool parentColor,
                        TTLColor color) const;
  uint32_t Rgb(TTLColor Color) const;

  TBaseTreeList& tree_;
  TExportHost& host_;
  const TExportLayout& layout_;
};

// The text of the "HTML Format" clipboard format around an HTML fragment
// (UTF-8): the offset header, the document frame and the fragment markers.
void WrapClipboardHTML(std::string& Html);

// UTF-8 of UTF-16 text: pairs combined, a surrogate without its partner
// dropped (the exports never write a replacement character).
std::string WideToUTF8(std::wstring_view Text);
void AppendWideAsUTF8(std::string& Out, std::wstring_view Text);

}  // namespace treeview
