/*
 * Walks the nodes of a chosen source and writes them as separated text, HTML or RTF, asking the
 * host for cell texts and fonts and telling it about exported nodes. Text and HTML take two walks:
 * MaxLevel finds the deepest level first, because padding and column spans depend on it, then the
 * rows are written. RTF takes one walk, collecting fonts and colours while the body grows and
 * putting the finished tables in front of it. The helpers at the top convert between wide text,
 * UTF-16 and UTF-8 and do the rounding. WrapClipboardHTML is a separate step that puts finished
 * HTML into the clipboard's envelope.
 */
#include "treeview/core/export.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "treeview/core/base_tree_list.h"
using namespace base;

namespace treeview {

namespace {

// Rounded a * b / c with halves away from zero, as the platform's MulDiv.
int MulDivRound(int64_t a, int64_t b, int64_t c) {
  // A zero divisor yields 0 instead of a division fault.
  if (c == 0) return 0;
  const int64_t p = a * b;
  const bool negative = (p < 0) != (c < 0);
  const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -c : c;
  // Works on magnitudes and restores the sign afterwards, so that adding half the divisor rounds
  // away from zero on both sides: -13 * 72 / 96 is -9.75, (936 + 48) / 96 gives 10, and the result
  // is -10.
  const int64_t q = (ap + ac / 2) / ac;
  return static_cast<int>(negative ? -q : q);
}

// Rounded a / b for a >= 0, b > 0, halves to the even neighbour.
int64_t DivRoundHalfEven(int64_t a, int64_t b) {
  const int64_t q = a / b, r = a % b;
  // A tie goes up only from an odd quotient: 5 / 2 stays 2, 7 / 2 becomes 4.
  if (2 * r > b || (2 * r == b && (q & 1))) return q + 1;
  return q;
}

// Stands in when the layout supplies no SystemColor callback. The values are 0xRRGGBB already,
// since Rgb returns them without swapping bytes.
uint32_t DefaultSystemColor(int index) {
  switch (index) {
    case 5:
    case 14:
    case 20: return 0xFFFFFF;  // window, highlight text, button highlight
    case 15: return 0xF0F0F0;  // button face
    case 13: return 0x0078D7;  // highlight
    case 16: return 0xA0A0A0;  // button shadow
    default: return 0x000000;  // window text and the rest
  }
}

enum class Escape { None, Text, Attribute };

// One code point of UTF-16 text at i (advancing i); -1 for a surrogate
// without its partner. Natively wchar_t already holds whole code points.
int32_t NextCodePoint(std::wstring_view text, size_t& i) {
  // The caller must make sure that i is inside the text.
  const uint32_t c = static_cast<uint32_t>(text[i++]);
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < text.size()) {
      const uint32_t d = static_cast<uint32_t>(text[i]);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        ++i;
        // The constant folds both surrogate bases and the 0x10000 offset into one: 0xD800 * 1024 +
        // 0xDC00 - 0x10000. The pair D83D DE00 gives 0x1F600.
        return static_cast<int32_t>(c * 1024 + d - 56613888u);
      }
    }
    // The unit after a lone high surrogate is not consumed, so the next call decodes it on its
    // own.
    return -1;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return -1;
  if (c > 0x10FFFF) return -1;
  return static_cast<int32_t>(c);
}

void AppendUTF8(std::string& out, std::wstring_view text, Escape escape) {
  size_t i = 0;
  while (i < text.size()) {
    const int32_t cp = NextCodePoint(text, i);
    // Broken surrogates and values past U+10FFFF are dropped without a replacement character.
    if (cp < 0) continue;
    if (escape != Escape::None) {
      if (cp == '&') {
        out.append("&amp;");
        continue;
      }
      if (cp == '<') {
        out.append("&lt;");
        continue;
      }
      if (cp == '>') {
        out.append("&gt;");
        continue;
      }
      // A double quote needs escaping only where it would end the attribute; in element text it
      // stays as it is.
      if (cp == '"' && escape == Escape::Attribute) {
        out.append("&quot;");
        continue;
      }
    }
    AppendUtf8(out, static_cast<char32_t>(cp));
  }
}

// The UTF-16 units of a text, pairs made for characters past U+FFFF.
template <class F>
void ForEachUnit(std::wstring_view text, F&& f) {
  for (wchar_t w : text) {
    const uint32_t c = static_cast<uint32_t>(w);
    // Taken only where wchar_t is wider than 16 bits; otherwise existing pairs pass through unit
    // by unit. U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and whose lower ten give
    // DE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      f(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      f(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      f(static_cast<char16_t>(c));
    }
  }
}

// Where the text exports write: wide text, or UTF-16 with pairs made.
struct WideSink {
  std::wstring text;
  void Add(std::wstring_view s) { text.append(s); }
  void Add(wchar_t c) { text.push_back(c); }
};
struct Utf16Sink {
  std::u16string text;
  void Add(std::wstring_view s) {
    if constexpr (sizeof(wchar_t) == 2) {
      text.append(reinterpret_cast<const char16_t*>(s.data()), s.size());
    } else {
      for (wchar_t c : s) Add(c);
    }
  }
  void Add(wchar_t c) {
    if constexpr (sizeof(wchar_t) == 2)
      text.push_back(static_cast<char16_t>(c));
    else
      ForEachUnit(std::wstring_view(&c, 1), [&](char16_t u) { text.push_back(u); });
  }
};

// A text cell of the text exports: quoted, inner quotes doubled, when it
// holds the separator, a quote or a line break (otherwise the row breaks).
template <class Sink>
void AppendQuoted(Sink& out, std::wstring_view text, std::wstring_view sep) {
  // An empty separator must be ruled out first, because find reports an empty string at position 0
  // and every cell would be quoted.
  const bool quote = (!sep.empty() && text.find(sep) != std::wstring_view::npos) ||
                     text.find_first_of(L"\"\r\n") != std::wstring_view::npos;
  if (!quote) {
    out.Add(text);
    return;
  }
  out.Add(L'"');
  for (wchar_t c : text) {
    // With a comma as separator, the cell a,"b is written as "a,""b".
    if (c == L'"') out.Add(L'"');
    out.Add(c);
  }
  out.Add(L'"');
}

template <class Sink>
void AppendRepeated(Sink& out, std::wstring_view text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out.Add(text);
}

TTLAlignment Mirrored(TTLAlignment a) {
  return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}

// The HTML fragments that hold a double quote, as the layout writes them.
constexpr std::string_view H1 = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
constexpr std::string_view H2 = "<style type=\"text/css\">";
constexpr std::string_view H3 = "caption=\"";
constexpr std::string_view H5 = "<table class=\"default\" bgcolor=";
constexpr std::string_view H6 = " cellspacing=\"0\" cellpadding=";
constexpr std::string_view H7 = "<tr class=\"header\" style=\"";
constexpr std::string_view H8 = "\">";
constexpr std::string_view H9 = "<th height=\"";
// Ends a pixel value that H9, H19, H21 or H22 opened and leaves the tag open for more attributes,
// whereas H14 closes the tag as well.
constexpr std::string_view H10 = "px\"";
constexpr std::string_view H11 = " dir=\"rtl\"";
constexpr std::string_view H12 = " colspan=\"";
constexpr std::string_view H13 = " width=\"";
constexpr std::string_view H14 = "px\">";
constexpr std::string_view H15 = " <tr class=\"default\">";
constexpr std::string_view H16 = " <td height=\"";
constexpr std::string_view H17 = "px\">&nbsp;</td>";
constexpr std::string_view H18 = "<td class=\"noborder\" width=\"";
constexpr std::string_view H19 = "\" height=\"";
constexpr std::string_view H20 = " <td class=\"normalborder\" ";
constexpr std::string_view H21 = " height=\"";
constexpr std::string_view H22 = " <td class=\"normalborder\"  height=\"";
constexpr std::string_view H23 = " style=\"{font:";
constexpr std::string_view H26 = "\"";

void AppendAlign(TBufferedAnsiString& b, TTLAlignment a) {
  b.Append(a == taRightJustify ? " align=right" : a == taCenter ? " align=center" : " align=left");
}

// RTF: a font name in the font table, control characters escaped.
void AppendRTFName(std::string& out, std::wstring_view name) {
  ForEachUnit(name, [&](char16_t u) {
    if (u == u'\\' || u == u'{' || u == u'}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(u));
    } else if (u >= 0x20 && u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else {
      out.append("\\u").append(std::to_string(static_cast<int16_t>(u))).push_back('?');
    }
  });
}

}  // namespace

int ExportFontSize(const TExportFont& Font, int PixelsPerInch) {
  const int ppi = PixelsPerInch > 0 ? PixelsPerInch : 96;
  // A negative Height gives a positive point size: -13 at 96 pixels per inch becomes 10. A
  // positive Height gives a negative result, which AppendFontStyle takes as its cue to write
  // pixels.
  return -MulDivRound(Font.Height, 72, ppi);
}

void TBufferedAnsiString::AppendNumber(int64_t Value) { data_.append(std::to_string(Value)); }

void TWideBufferedString::Append(std::wstring_view Text) {
  if constexpr (sizeof(wchar_t) == 2) {
    data_.append(reinterpret_cast<const char16_t*>(Text.data()), Text.size());
  } else {
    ForEachUnit(Text, [&](char16_t u) { data_.push_back(u); });
  }
}

std::string WideToUTF8(std::wstring_view Text) {
  std::string out;
  out.reserve(Text.size());
  AppendUTF8(out, Text, Escape::None);
  return out;
}

void AppendWideAsUTF8(std::string& Out, std::wstring_view Text) { AppendUTF8(Out, Text, Escape::None); }

void WrapClipboardHTML(std::string& Html) {
  const size_t length = Html.size();
  char header[128];
  // The offsets are byte positions counted from the start of the header. The header itself is 97
  // bytes, the markup up to and including the StartFragment comment ends at 269, and the closing
  // markup adds 32, which makes 301. For 10 bytes of HTML the fragment runs from 269 to 279 and
  // the whole ends at 311. Changing any literal here means recounting these numbers, and they hold
  // while each value fits its eight digits.
  std::snprintf(header, sizeof header,
                "Version:1.0\r\nStartHTML:%.8d\r\nEndHTML:%.8zu\r\nStartFragment:%.8d\r\nEndFragment:%.8zu\r\n", 97,
                length + 301, 269, length + 269);
  std::string out;
  out.reserve(length + 301);
  out.append(header);
  out.append("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
  out.append(
      "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>"
      "<!--StartFragment-->");
  out.append(Html);
  out.append("<!--EndFragment--></body></html>");
  Html = std::move(out);
}

// Must choose the same family of nodes for each source as NextInWalk, or a walk would start in one
// sequence and continue in another.
PTreeNode TTreeExport::StartExportWalk(TExportSource Source) {
  switch (Source) {
    case esInitializedNodes: return tree_.GetFirstInitialized();
    case esSelectedNodes: return tree_.GetFirstSelectedNode();
    case esCutCopyNodes: return tree_.GetFirstCutCopy();
    case esVisibleNodes: return tree_.GetFirstVisible();
    case esAllNodes:
    default: return tree_.GetFirstNode();
  }
}

PTreeNode TTreeExport::NextInWalk(TExportSource Source, PTreeNode Node) {
  switch (Source) {
    case esInitializedNodes: return tree_.GetNextInitialized(Node);
    case esSelectedNodes: return tree_.GetNextSelected(Node);
    case esCutCopyNodes: return tree_.GetNextCutCopy(Node);
    case esVisibleNodes: return tree_.GetNextVisible(Node);
    case esAllNodes:
    default: return tree_.GetNextNode(Node);
  }
}

bool TTreeExport::PassesExportMode(PTreeNode Node) const {
  switch (layout_.ExportMode) {
    // Just the plain checked and unchecked states match; a node in some other check state is
    // exported under neither filter.
    case emChecked: return tree_.GetNodeCheckState(Node) == csCheckedNormal;
    case emUnchecked: return tree_.GetNodeCheckState(Node) == csUncheckedNormal;
    case emAll:
    default: return true;
  }
}

uint32_t TTreeExport::MaxLevel(TExportSource Source, bool OnlyPassing) {
  uint32_t level = 0;
  // A full extra walk, giving 0 for an empty source. The host's BeforeNodeExport is not asked
  // here, so a node it later refuses can still raise the level.
  for (PTreeNode n = StartExportWalk(Source); n; n = NextInWalk(Source, n))
    if (!OnlyPassing || PassesExportMode(n)) level = std::max(level, tree_.GetNodeLevel(n));
  return level;
}

uint32_t TTreeExport::Rgb(TTLColor Color) const {
  // A top byte of 0xFF marks a system colour with its index in the low byte. Anything else is
  // 0x00BBGGRR and has red and blue swapped, so 0x0000FF comes out as 0xFF0000.
  if ((Color & 0xFF000000u) == 0xFF000000u) {
    const int index = static_cast<int>(Color & 0xFF);
    return (layout_.SystemColor ? layout_.SystemColor(index) : DefaultSystemColor(index)) & 0xFFFFFF;
  }
  return ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
}

std::string TTreeExport::ColorHex(TTLColor Color) const {
  // Room for the hash sign, six digits and the terminator, which suffices because Rgb returns at
  // most 24 bits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(Rgb(Color)));
  return text;
}

template <class Sink>
void TTreeExport::TextLayout(TExportSource Source, std::wstring_view Sep, bool Filtered, Sink& out) {
  // Levels are shown as empty fields: the main cell gets one separator per level in front and the
  // rest up to maxLevel behind. With a comma, maxLevel 2 and the main column first, the header is
  // Name,,,Size and a level 1 row is ,A,,B, four fields both times. All nodes of the source count
  // here, even those the filter drops later.
  const uint32_t maxLevel = MaxLevel(Source, false);
  const std::vector<TExportColumn>& columns = layout_.Columns;
  const size_t count = columns.size();
  // The main column's caption gets the rows' padding wherever the column
  // stands, so the header has as many fields as every row.
  if (count) {
    for (size_t i = 0; i < count; ++i) {
      AppendQuoted(out, columns[i].Text, Sep);
      if (columns[i].Index == layout_.MainColumn) AppendRepeated(out, Sep, maxLevel);
      if (i + 1 < count) out.Add(Sep);
    }
    out.Add(L"\r\n");
  }
  for (PTreeNode n = StartExportWalk(Source); n; n = NextInWalk(Source, n)) {
    // The host is asked only about nodes that pass the export mode, and AfterNodeExport follows
    // only for those it accepted. An unfiltered run ignores the export mode and makes neither
    // call.
    if (Filtered && (!PassesExportMode(n) || !host_.BeforeNodeExport(etText, n))) continue;
    const uint32_t level = tree_.GetNodeLevel(n);
    // Without columns a row is just its indentation and one cell, with no padding behind, so the
    // number of fields varies with the level.
    if (!count) {
      AppendRepeated(out, Sep, level);
      AppendQuoted(out, host_.ExportCellText(n, ColumnNone), Sep);
      out.Add(L"\r\n");
      if (Filtered) host_.AfterNodeExport(etText, n);
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      const bool main = columns[i].Index == layout_.MainColumn;
      if (main) AppendRepeated(out, Sep, level);
      AppendQuoted(out, host_.ExportCellText(n, columns[i].Index), Sep);
      // Unsigned subtraction: it relies on maxLevel covering this node, so levels must not grow
      // between the MaxLevel walk and this one.
      if (main) AppendRepeated(out, Sep, maxLevel - level);
      if (i + 1 < count) out.Add(Sep);
    }
    if (Filtered) host_.AfterNodeExport(etText, n);
    out.Add(L"\r\n");
  }
}

std::string TTreeExport::ExportText(TExportSource Source, std::wstring_view Separator) {
  WideSink out;
  TextLayout(Source, Separator, true, out);
  return WideToCodePage(out.text, layout_.CodePage);
}

std::u16string TTreeExport::ExportUnicode(TExportSource Source, std::wstring_view Separator) {
  Utf16Sink out;
  TextLayout(Source, Separator, false, out);
  // The move is needed because a member of a local object is not moved implicitly on return.
  return std::move(out.text);
}

void TTreeExport::AppendFontStyle(TBufferedAnsiString& B, std::string_view Name, const TExportFont& Font) const {
  // A named style sits in the style sheet and may quote the face with ";
  // an inline one lives inside a double-quoted attribute and uses '.
  const bool inlineStyle = Name.empty();
  if (inlineStyle) {
    B.Append(H23);
  } else {
    B.Append('.');
    B.Append(Name);
    B.Append("{font:");
  }
  if (Font.Underline) B.Append(" underline");
  if (Font.Italic) B.Append(" italic");
  if (Font.Bold) B.Append(" bold");
  const int size = ExportFontSize(Font, layout_.PixelsPerInch);
  B.Append(' ');
  // A Height of -16 at 96 pixels per inch is written as 12pt, a Height of 16 as 16px.
  B.AppendNumber(size < 0 ? Font.Height : size);
  B.Append(size < 0 ? "px " : "pt ");
  const char quote = inlineStyle ? '\'' : '"';
  B.Append(quote);
  std::string name;
  AppendUTF8(name, Font.Name, Escape::Attribute);
  B.Append(name);
  B.Append(quote);
  B.Append(';');
  B.Append("color:");
  B.Append(ColorHex(Font.Color));
  B.Append(";}");
  // Closes the style attribute that H23 opened.
  if (inlineStyle) B.Append(H26);
}

std::string TTreeExport::ExportHTML(TExportSource Source, std::wstring_view Caption) {
  // Counts only nodes passing the export mode, so a deep node that is filtered out does not widen
  // the main column's span.
  const uint32_t maxLevel = MaxLevel(Source, true);
  const std::string margin = std::to_string(layout_.Margin);
  const std::string cellPad = "padding-left:" + margin + "px;padding-right:" + margin + "px;";
  TBufferedAnsiString b;
  AppendHtmlStyles(b, cellPad);
  AppendHtmlTableStart(b, Caption);
  if (!layout_.Columns.empty()) AppendHtmlHeader(b, cellPad, maxLevel);
  for (PTreeNode n = StartExportWalk(Source); n; n = NextInWalk(Source, n)) {
    if (!PassesExportMode(n) || !host_.BeforeNodeExport(etHTML, n)) continue;
    // Leaves the table row open; its end tag is written below, after the host has been told.
    AppendHtmlRow(b, n, maxLevel);
    host_.AfterNodeExport(etHTML, n);
    b.Append(" </tr>");
    b.AppendLineBreak();
  }
  b.Append("</table>");
  return b.Take();
}

// The class names defined here must match those in the fragments: default for the table and its
// rows, header for the caption row, noborder for indent cells with their own colour and
// normalborder for text cells.
void TTreeExport::AppendHtmlStyles(TBufferedAnsiString& b, const std::string& cellPad) const {
  const TExportLayout& L = layout_;
  b.Append(H1);
  b.Append(H2);
  b.AppendLineBreak();
  AppendFontStyle(b, "default", L.Font);
  b.AppendLineBreak();
  AppendFontStyle(b, "header", L.HeaderFont);
  b.AppendLineBreak();
  const std::string_view line = L.LineStyle == lsSolid ? "solid;" : "dotted;";
  const bool horz = (L.PaintOptions & toShowHorzGridLines) != 0, vert = (L.PaintOptions & toShowVertGridLines) != 0;
  if (horz) {
    b.Append(".noborder{border-style:");
    b.Append(line);
    b.Append(" border-bottom:1;border-left:0;border-right:0; border-top:0;");
  } else {
    b.Append(".noborder{border-style:none;");
  }
  b.Append(cellPad);
  b.Append('}');
  b.AppendLineBreak();
  b.Append(".normalborder {border-top:none; border-left:none; vertical-align:top;");
  if (vert) {
    b.Append("border-right:1 ");
    b.Append(line);
  } else {
    b.Append("border-right:none;");
  }
  if (horz) {
    b.Append("border-bottom:1 ");
    b.Append(line);
  } else {
    b.Append("border-bottom:none;");
  }
  b.Append(cellPad);
  b.Append('}');
  b.Append("</style>");
  b.AppendLineBreak();
}

void TTreeExport::AppendHtmlTableStart(TBufferedAnsiString& b, std::wstring_view Caption) const {
  const TExportLayout& L = layout_;
  std::string attributes = " ";
  if (!Caption.empty()) {
    attributes.append(" ").append(H3);
    AppendUTF8(attributes, Caption, Escape::Attribute);
    attributes.append(H26);
  }
  // One is added to the width, so a bordered tree with BorderWidth 0 still gets a border of 1.
  if (L.Bordered) attributes.append(" border=\"" + std::to_string(L.BorderWidth + 1) + "\" frame=box");
  b.Append(H5);
  b.Append(ColorHex(L.Color));
  b.Append(attributes);
  b.Append(H6);
  b.AppendNumber(L.Margin);
  b.Append('>');
  b.AppendLineBreak();
}

void TTreeExport::AppendHtmlHeader(TBufferedAnsiString& b, const std::string& cellPad, uint32_t maxLevel) {
  const TExportLayout& L = layout_;
  host_.BeforeHeaderExport(etHTML);
  b.Append(H7);
  b.Append(cellPad);
  b.Append(H8);
  b.AppendLineBreak();
  for (const TExportColumn& c : L.Columns) {
    host_.BeforeColumnExport(etHTML, c.Index);
    b.Append(H9);
    b.AppendNumber(L.HeaderHeight);
    b.Append(H10);
    TTLAlignment align = c.CaptionAlignment;
    if (c.RightToLeft) {
      b.Append(H11);
      // The dir attribute reverses the reading order, and the stored alignment is mirrored along
      // with it.
      align = Mirrored(align);
    }
    AppendAlign(b, align);
    // The main caption spans the indent cells plus the text cell: a maxLevel of 2 gives a colspan
    // of 3.
    if (c.Index == L.MainColumn && maxLevel > 0) {
      b.Append(H12);
      b.AppendNumber(maxLevel + 1);
      b.Append(H26);
    }
    b.Append(" bgcolor=");
    b.Append(ColorHex(tlcolor::BtnFace));
    b.Append(H13);
    b.AppendNumber(c.Width);
    b.Append(H14);
    std::string caption;
    AppendUTF8(caption, c.Text, Escape::Text);
    b.Append(caption);
    b.Append("</th>");
    host_.AfterColumnExport(etHTML, c.Index);
  }
  b.Append("</tr>");
  b.AppendLineBreak();
  host_.AfterHeaderExport(etHTML);
}

void TTreeExport::AppendHtmlRow(TBufferedAnsiString& b, PTreeNode n, uint32_t maxLevel) {
  const TExportLayout& L = layout_;
  const std::vector<TExportColumn>& columns = L.Columns;
  // Without header columns the single cell acts as the main column.
  TExportColumn noColumn;
  noColumn.Index = ColumnNone;
  const size_t cellCount = columns.empty() ? 1 : columns.size();
  const uint32_t level = tree_.GetNodeLevel(n);
  const uint32_t height = tree_.GetNodeHeight(n);
  b.Append(H15);
  b.AppendLineBreak();
  std::string text;
  for (size_t i = 0; i < cellCount; ++i) {
    const TExportColumn& c = columns.empty() ? noColumn : columns[i];
    const bool main = columns.empty() || c.Index == L.MainColumn;
    const bool parentColor = columns.empty() || c.ParentColor;
    // Each cell starts from a fresh copy, so what the host changes for one cell does not carry
    // over to the next. Only a font that then differs from the layout's gets an inline style; the
    // others rely on the style sheet.
    TExportFont font = L.Font;
    host_.ExportPaintText(n, c.Index, font);
    const bool fontChanged = !(font == L.Font);
    if (main) AppendHtmlIndent(b, level, height, parentColor, c.Color);
    if (fontChanged) {
      b.Append(H20);
      AppendFontStyle(b, {}, font);
      b.Append(H21);
    } else {
      b.Append(H22);
    }
    b.AppendNumber(height);
    b.Append(H10);
    const bool rtl = columns.empty() ? L.RightToLeft : c.RightToLeft;
    TTLAlignment align = columns.empty() ? L.Alignment : c.Alignment;
    if (rtl) {
      b.Append(H11);
      align = Mirrored(align);
    }
    AppendAlign(b, align);
    // The text cell takes up the levels the indent cells leave free: at level 1 of 3, one indent
    // cell plus a colspan of 3 fills the 4 columns the header spans. At the deepest level the span
    // would be 1 and is left out.
    if (main && maxLevel > 0 && level < maxLevel) {
      b.Append(H12);
      b.AppendNumber(maxLevel - level + 1);
      b.Append(H26);
    }
    if (!columns.empty() && !c.ParentColor) {
      b.Append(" bgcolor=");
      b.Append(ColorHex(c.Color));
    }
    b.Append('>');
    text.clear();
    AppendUTF8(text, host_.ExportCellText(n, c.Index), Escape::Text);
    b.Append(text);
    b.Append("</td>");
  }
}

void TTreeExport::AppendHtmlIndent(TBufferedAnsiString& b, uint32_t level, uint32_t height, bool parentColor,
                                   TTLColor color) const {
  for (uint32_t k = 0; k < level; ++k) {
    // Cells in the parent's colour show the table background, and the first of them sets the row's
    // height. A column with its own colour needs width, height and colour on each indent cell.
    if (parentColor) {
      if (k == 0) {
        b.Append(H16);
        b.AppendNumber(height);
        b.Append(H17);
      } else {
        b.Append(" <td>&nbsp;</td>");
      }
    } else {
      b.Append(H18);
      b.AppendNumber(layout_.Indent);
      b.Append(H19);
      b.AppendNumber(height);
      b.Append(H10);
      b.Append(" bgcolor=");
      b.Append(ColorHex(color));
      b.Append(">&nbsp;</td>");
    }
  }
}

namespace {

// The RTF tables and the state of the text written so far.
struct RtfWriter {
  // Held by reference, so the writer must not outlive the exporter that created it.
  const TTreeExport& owner;
  int ppi;
  std::vector<std::wstring> fonts;
  std::vector<uint32_t> colors;  // 0x00RRGGBB
  std::string body;
  // Indexes of the font and colour last written, -1 before the first text.
  int font = -1, color = -1;
  // Kept apart from size because 0 can be a real result of ExportFontSize.
  bool hasSize = false;
  int size = 0;
  uint32_t (*rgb)(const TTreeExport&, TTLColor);

  void Text(std::wstring_view text, const TExportFont& f) {
    // Empty text leaves no trace, so its font and colour do not enter the tables on its account.
    if (text.empty()) return;
    // Underline, italic and bold are switched on here and off again at the end of the run. Font,
    // colour and size stay in force between runs and are written only when they change.
    if (f.Underline) body.append("\\ul");
    if (f.Italic) body.append("\\i");
    if (f.Bold) body.append("\\b");
    int index = -1;
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == f.Name) index = static_cast<int>(i);
    if (index < 0) {
      // The position in the list becomes the font's number, so entries must keep their order until
      // the font table is written.
      fonts.push_back(f.Name);
      index = static_cast<int>(fonts.size()) - 1;
      body.append("\\f").append(std::to_string(index));
    } else if (index != font) {
      body.append("\\f").append(std::to_string(index));
    }
    font = index;
    const uint32_t c = rgb(owner, f.Color);
    index = -1;
    for (size_t i = 0; i < colors.size(); ++i)
      if (colors[i] == c) index = static_cast<int>(i);
    if (index < 0) {
      colors.push_back(c);
      index = static_cast<int>(colors.size()) - 1;
      // One higher than the list index, because the colour table opens with an empty entry as
      // number 0; the first colour is therefore \cf1.
      body.append("\\cf").append(std::to_string(index + 1));
    } else if (index != color) {
      body.append("\\cf").append(std::to_string(index + 1));
    }
    color = index;
    const int s = ExportFontSize(f, ppi);
    if (!hasSize || s != size) {
      // RTF counts font sizes in half points, so 10 points become \fs20.
      body.append("\\fs").append(std::to_string(2 * s));
      hasSize = true;
      size = s;
    }
    // Ends the last control word; a reader does not show this space.
    body.push_back(' ');
    ForEachUnit(text, [&](char16_t u) {
      if (u == u'\n') {
        body.append("{\\par}");
      } else if (u != u'\r') {
        body.append("\\u").append(std::to_string(static_cast<int16_t>(u))).append("\\'3f");
      }
    });
    if (f.Underline) body.append("\\ul0");
    if (f.Italic) body.append("\\i0");
    if (f.Bold) body.append("\\b0");
  }
};

void AppendRtfAlign(std::string& body, TTLAlignment a, bool rtl) {
  if (rtl) a = Mirrored(a);
  if (a == taRightJustify)
    body.append("\\qr");
  else if (a == taCenter)
    body.append("\\qc");
}

}  // namespace

std::string TTreeExport::ExportRTF(TExportSource Source) {
  const TExportLayout& L = layout_;
  const std::vector<TExportColumn>& columns = L.Columns;
  const int ppi = L.PixelsPerInch > 0 ? L.PixelsPerInch : 96;
  // The values are positional and must follow the order of the writer's fields. The lambda
  // captures nothing, which lets it convert to the plain function pointer.
  RtfWriter w{*this, ppi, {}, {}, {}, -1, -1, false, 0, [](const TTreeExport& e, TTLColor c) { return e.Rgb(c); }};
  std::string& body = w.body;
  // The row definition with its \cellx edges is written once, ahead of the header and rows that
  // share it.
  body = "\\uc1\\trowd\\trgaph70";
  auto cellx = [&](int64_t pixels) {
    // Converts pixels to twips, 1440 to the inch: 100 pixels at 96 per inch give 1500. Clamping at
    // 0 keeps the rounding helper's precondition.
    body.append("\\cellx").append(std::to_string(DivRoundHalfEven(std::max<int64_t>(0, pixels) * 1440, ppi)));
  };
  if (!columns.empty()) {
    int64_t sum = 0;
    // An RTF cell is defined by its right edge, hence the running sum: widths of 100 and 50 give
    // 1500 and 2250 at 96 pixels per inch.
    for (const TExportColumn& c : columns) cellx(sum += c.Width);
    host_.BeforeHeaderExport(etRTF);
    body.append("\\pard\\intbl");
    for (const TExportColumn& c : columns) {
      host_.BeforeColumnExport(etRTF, c.Index);
      AppendRtfAlign(body, c.CaptionAlignment, c.RightToLeft);
      w.Text(c.Text, L.HeaderFont);
      body.append("\\cell");
      host_.AfterColumnExport(etRTF, c.Index);
    }
    body.append("\\row");
    host_.AfterHeaderExport(etRTF);
  } else {
    cellx(L.ClientWidth);
  }
  const size_t cellCount = columns.empty() ? 1 : columns.size();
  for (PTreeNode n = StartExportWalk(Source); n; n = NextInWalk(Source, n)) {
    if (!PassesExportMode(n) || !host_.BeforeNodeExport(etRTF, n)) continue;
    const uint32_t level = tree_.GetNodeLevel(n);
    for (size_t i = 0; i < cellCount; ++i) {
      const TColumnIndex column = columns.empty() ? ColumnNone : columns[i].Index;
      const bool main = columns.empty() || column == L.MainColumn;
      const std::wstring text = host_.ExportCellText(n, column);
      // Resets the paragraph, including an alignment left by the previous cell; AppendRtfAlign
      // writes nothing for left.
      body.append("\\pard\\intbl");
      if (columns.empty())
        AppendRtfAlign(body, L.Alignment, L.RightToLeft);
      else
        AppendRtfAlign(body, columns[i].Alignment, columns[i].RightToLeft);
      TExportFont font = L.Font;
      host_.ExportPaintText(n, column, font);
      if (main && level >= 1) {
        for (uint32_t k = 0; k < level; ++k) body.append("\\tab");
        // Separates the last \tab from what follows and is not shown itself.
        body.push_back(' ');
      }
      w.Text(text, font);
      body.append("\\cell");
    }
    body.append("\\row");
    host_.AfterNodeExport(etRTF, n);
  }
  body.append("\\pard\\par");

  // The tables must stand before the text that refers to them but are complete only once the body
  // is done, so the document is put together last.
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
  for (size_t i = 0; i < w.fonts.size(); ++i) {
    out.append("{\\f").append(std::to_string(i)).push_back(' ');
    AppendRTFName(out, w.fonts[i]);
    out.append(";}");
  }
  // The lone semicolon is the empty first entry that shifts the colour numbers by one.
  out.append("}{\\colortbl;");
  for (uint32_t c : w.colors)
    out.append("\\red")
        .append(std::to_string((c >> 16) & 0xFF))
        .append("\\green")
        .append(std::to_string((c >> 8) & 0xFF))
        .append("\\blue")
        .append(std::to_string(c & 0xFF))
        .push_back(';');
  out.append("}");
  out.append(body);
  out.append("}");
  return out;
}

}  // namespace treeview
