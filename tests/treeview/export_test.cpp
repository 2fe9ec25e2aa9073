// The four content exports over small described trees: the text layouts
// and their quoting, the node filter and the events each export fires, the
// HTML table's nesting cells and escaping, the RTF escapes and tables, and
// the clipboard HTML header's offsets.
#include "treeview/core/export.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/tree_json.h"
using namespace treeview;

namespace {

// A tree built from a description, with an export host that records the
// events and may skip nodes by their first cell.
struct Fixture {
  // Members are destroyed in reverse order of declaration, so host goes first, then layout, then
  // tree and json. Host is built from tree and must stay declared after it.
  TTreeJson json;
  TBaseTreeList tree;
  TExportLayout layout;
  // Puts all the callbacks it overrides into one list in the order they fire, so a test can
  // compare a whole export's sequence at once. A node it rejects has a "before" entry but no
  // "after".
  struct Host : TTreeJsonExportHost {
    using TTreeJsonExportHost::TTreeJsonExportHost;
    // Grows over successive exports; a test that compares the events of a second export has to
    // clear it first.
    std::vector<std::string> events;
    std::wstring skip;
    // Null until the Fixture constructor's last statement. Name and BeforeNodeExport dereference
    // it, so no export may run earlier.
    TBaseTreeList* t = nullptr;
    // Narrows the first cell one wchar_t at a time, which is right for ASCII only. A node without
    // a description or without cells is recorded as "?".
    std::string Name(PTreeNode n) {
      const TTreeJsonNode* j = TreeJsonNodeOf(*t, n);
      return j && !j->Cells.empty() ? std::string(j->Cells[0].begin(), j->Cells[0].end()) : "?";
    }
    // The event is recorded before the decision, so rejected nodes are visible to the tests too.
    // The at(0) throws for a node without cells, hence each node exported through this host needs
    // at least one.
    bool BeforeNodeExport(TTLExportType, PTreeNode n) override {
      events.push_back("before " + Name(n));
      return TreeJsonNodeOf(*t, n)->Cells.at(0) != skip;
    }
    void AfterNodeExport(TTLExportType, PTreeNode n) override { events.push_back("after " + Name(n)); }
    void BeforeColumnExport(TTLExportType, TColumnIndex c) override { events.push_back("col " + std::to_string(c)); }
    void AfterColumnExport(TTLExportType, TColumnIndex c) override { events.push_back("/col " + std::to_string(c)); }
    void BeforeHeaderExport(TTLExportType) override { events.push_back("header"); }
    void AfterHeaderExport(TTLExportType) override { events.push_back("/header"); }
  } host{tree};

  // EXPECT_TRUE reports a parse error but does not stop the constructor, so a malformed
  // description shows up as this failure followed by others. The layout comes from the same json
  // as the tree and must be taken after parsing.
  explicit Fixture(const char* text) {
    std::string error;
    EXPECT_TRUE(ParseTreeJson(text, json, error)) << error;
    FillTreeFromJson(tree, json);
    layout = TreeJsonExportLayout(json);
    host.t = &tree;
  }
  // Builds a new exporter on each call from the current members, so a test can change layout or
  // host.skip between two exports.
  TTreeExport Export() { return TTreeExport(tree, host, layout); }
};

// One node nested in another, with the main column first. The comma in "B,x" makes quoting depend
// on the separator under test.
constexpr const char* kTwoLevels =
    R"({"columns":[{"text":"Name","width":150},{"text":"Size","width":100}],
        "nodes":[{"cells":["A","1"],"children":[{"cells":["B,x","2"]}]}]})";

std::string Utf8(const std::u16string& s) {
  // Copies UTF-16 units one by one without joining surrogate pairs, and the next line narrows each
  // to a char.
  std::wstring w(s.begin(), s.end());
  return std::string(w.begin(), w.end());  // ASCII cases only
}

// With columns, each row has as many extra separators as the deepest level, split around the main
// cell: the node's level before it, the rest after it. For two levels and a comma, A at level 0
// gives "A,,1" and B at level 1 gives ",\"B,x\",2", so Size stays in the same field. Quoting
// follows the separator in use: "B,x" is bare when that is "||", and a tab is bare when it is ";".
TEST(ExportText, LayoutsAndQuoting) {
  struct Case {
    const char* name;
    const char* tree;
    const wchar_t* sep;
    const char* text;
  } cases[] = {
      {"columns, nested main column padded", kTwoLevels, L",", "Name,,Size\r\nA,,1\r\n,\"B,x\",2\r\n"},
      {"no columns: one text per line, one separator per level",
       R"({"nodes":[{"cells":["A"],"children":[{"cells":["B"],"children":[{"cells":["C"]}]}]},{"cells":["D"]}]})",
       L"\t", "A\r\n\tB\r\n\t\tC\r\nD\r\n"},
      {"main column last: its caption padded like its cells",
       R"({"main":1,"columns":[{"text":"Size"},{"text":"Name"}],
           "nodes":[{"cells":["1","A"],"children":[{"cells":["2","B"]}]}]})",
       L";", "Size;Name;\r\n1;A;\r\n2;;B\r\n"},
      {"quotes doubled, line breaks and separators enclosed, captions too",
       R"({"columns":[{"text":"a;b"},{"text":"x"}],
           "nodes":[{"cells":["say \"hi\"","l1\r\nl2"]},{"cells":["tab\there","plain"]}]})",
       L";", "\"a;b\";x\r\n\"say \"\"hi\"\"\";\"l1\r\nl2\"\r\ntab\there;plain\r\n"},
      {"multi-character separator", kTwoLevels, L"||", "Name||||Size\r\nA||||1\r\n||B,x||2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.tree);
    EXPECT_EQ(f.Export().ExportText(esAllNodes, c.sep), c.text);
    // The cases hold ASCII only, so both forms must give the same characters and one expected
    // string serves for both.
    EXPECT_EQ(Utf8(f.Export().ExportUnicode(esAllNodes, c.sep)), c.text);
  }
}

TEST(ExportText, CodePageAndUnicodeCharacters) {
  // U+1F600 goes as a surrogate pair in the UTF-16 form and as '?' in the
  // code page form; CP1252 characters keep their bytes.
  Fixture f(R"({"nodes":[{"cells":["caf\u00e9 \u20ac \ud83d\ude00 \u8000"]}]})");
  // The surrogate pair becomes a single '?', not one for each half. The second '?' is U+8000,
  // which has no CP1252 byte.
  EXPECT_EQ(f.Export().ExportText(esAllNodes, L"\t"), "caf\xe9 \x80 ? ?\r\n");
  EXPECT_EQ(f.Export().ExportUnicode(esAllNodes, L"\t"), std::u16string(u"caf\u00e9 \u20ac \xd83d\xde00 \u8000\r\n"));
}

TEST(ExportFilter, CheckedModeAndEvents) {
  // Only exactly csCheckedNormal passes emChecked; pressed and mixed never.
  Fixture f(R"({"columns":[{"text":"N"}],"nodes":[
      {"cells":["a"],"check":"checked"},{"cells":["b"],"check":"checked-pressed"},
      {"cells":["c"],"check":"mixed"},{"cells":["d"],"check":"unchecked"},{"cells":["e"]}]})");
  // Export() reads the layout at each call, so the three filtered exports below all see this mode.
  f.layout.ExportMode = emChecked;
  // The caption row is written whatever the mode; only nodes are filtered.
  EXPECT_EQ(f.Export().ExportText(esAllNodes, L","), "N\r\na\r\n");
  const std::string html = f.Export().ExportHTML(esAllNodes, L"");
  EXPECT_NE(html.find(">a</td>"), std::string::npos);
  for (const char* other : {">b<", ">c<", ">d<", ">e<"}) EXPECT_EQ(html.find(other), std::string::npos) << other;
  const std::string rtf = f.Export().ExportRTF(esAllNodes);
  // RTF writes a character as its decimal code, so 97 is a and 98 is b. The caption N is 78 and
  // cannot be mistaken for either.
  EXPECT_NE(rtf.find("\\u97\\'3f"), std::string::npos);
  EXPECT_EQ(rtf.find("\\u98\\'3f"), std::string::npos);
  // The Unicode form ignores the mode and fires nothing.
  f.host.events.clear();
  EXPECT_EQ(Utf8(f.Export().ExportUnicode(esAllNodes, L",")), "N\r\na\r\nb\r\nc\r\nd\r\ne\r\n");
  EXPECT_TRUE(f.host.events.empty());
  f.layout.ExportMode = emUnchecked;
  // A node with no "check" entry, here e, counts as unchecked just like d.
  EXPECT_EQ(f.Export().ExportText(esAllNodes, L","), "N\r\nd\r\ne\r\n");
}

// The text export fires node events only, while HTML and RTF also report the header and its
// columns. Node a has one cell for two columns, and the missing one is written as an empty field.
TEST(ExportFilter, EventsPerExport) {
  Fixture f(R"({"columns":[{"text":"N"},{"text":"S"}],"nodes":[{"cells":["a"]},{"cells":["skip"]}]})");
  f.host.skip = L"skip";
  EXPECT_EQ(f.Export().ExportText(esAllNodes, L","), "N,S\r\na,\r\n");
  EXPECT_EQ(f.host.events, (std::vector<std::string>{"before a", "after a", "before skip"}));
  // The column events lie inside the header pair, and the whole header comes before the first
  // node. The skipped node ends the list without an "after".
  const std::vector<std::string> tableEvents{"header",  "col 0",    "/col 0",  "col 1",      "/col 1",
                                             "/header", "before a", "after a", "before skip"};
  f.host.events.clear();
  const std::string html = f.Export().ExportHTML(esAllNodes, L"");
  EXPECT_EQ(f.host.events, tableEvents);
  EXPECT_EQ(html.find(">skip<"), std::string::npos);
  f.host.events.clear();
  f.Export().ExportRTF(esAllNodes);
  EXPECT_EQ(f.host.events, tableEvents);
}

// In the description a is collapsed and c has no "expanded" entry. The visible walk therefore
// drops b but keeps d, since a node is expanded unless told otherwise.
TEST(ExportSource, WalksTheChosenNodes) {
  Fixture f(R"({"nodes":[{"cells":["a"],"selected":true,"expanded":false,"children":[{"cells":["b"]}]},
                          {"cells":["c"],"children":[{"cells":["d"],"selected":true}]}]})");
  EXPECT_EQ(f.Export().ExportText(esAllNodes, L"-"), "a\r\n-b\r\nc\r\n-d\r\n");
  EXPECT_EQ(f.Export().ExportText(esVisibleNodes, L"-"), "a\r\nc\r\n-d\r\n");
  // The selected d keeps its one-level indent although its parent c is not exported.
  EXPECT_EQ(f.Export().ExportText(esSelectedNodes, L"-"), "a\r\n-d\r\n");
  // No node has been cut or copied here, so the walk is empty and so is the result, without even a
  // line break.
  EXPECT_EQ(f.Export().ExportText(esCutCopyNodes, L"-"), "");
}

// The nesting is built from table cells: a row has one filler cell for each level above it, and
// the main cell spans the levels that remain. With two levels, A has no filler and colspan 2,
// while B has one filler and no colspan.
TEST(ExportHTML, NestingCellsAndColspans) {
  Fixture f(kTwoLevels);
  const std::string html = f.Export().ExportHTML(esAllNodes, L"");
  // The main column's header spans the nesting levels.
  EXPECT_NE(html.find("<th height=\"19px\" align=left colspan=\"2\" bgcolor=#F0F0F0 width=\"150px\">Name</th>"),
            std::string::npos);
  EXPECT_NE(html.find("<th height=\"19px\" align=left bgcolor=#F0F0F0 width=\"100px\">Size</th>"), std::string::npos);
  // Top level: no filler, the text spans two cells. Level 1: one filler, no span.
  EXPECT_NE(html.find(" <tr class=\"default\">\r\n <td class=\"normalborder\"  height=\"18px\" align=left "
                      "colspan=\"2\">A</td>"),
            std::string::npos);
  EXPECT_NE(html.find(" <tr class=\"default\">\r\n <td height=\"18px\">&nbsp;</td> <td class=\"normalborder\"  "
                      "height=\"18px\" align=left>B,x</td>"),
            std::string::npos);
  // Without the parent's colour the filler carries the column's.
  f.layout.Columns[0].ParentColor = false;
  f.layout.Columns[0].Color = 0x0000FF;  // red as 0x00BBGGRR
  const std::string coloured = f.Export().ExportHTML(esAllNodes, L"");
  EXPECT_NE(coloured.find("<td class=\"noborder\" width=\"18\" height=\"18px\" bgcolor=#FF0000>&nbsp;</td>"),
            std::string::npos);
  // 92 is the length of the expected literal with its CR LF. The output starts directly with META,
  // with no html or body tag, as the clipboard wrapper supplies the document around it.
  EXPECT_EQ(html.substr(0, 92),
            "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><style "
            "type=\"text/css\">\r\n");
  // Nothing may follow the closing tag, not even a line break.
  EXPECT_EQ(html.substr(html.size() - 8), "</table>");
}

// Quotes are escaped in attributes but left alone in element text, so the caption shows &quot;
// while the cell keeps its plain quotes. The cell's literal "&amp;" must become "&amp;amp;", or a
// browser would show it as a bare ampersand.
TEST(ExportHTML, EscapingAndChangedFonts) {
  Fixture f(R"({"font":"A\"<b>","columns":[{"text":"<Name>"}],
               "nodes":[{"cells":["<b>&amp;</b> \"q\""],"bold":true},{"cells":["plain"]}]})");
  const std::string html = f.Export().ExportHTML(esAllNodes, L"x\"y<z>");
  EXPECT_NE(html.find(" caption=\"x&quot;y&lt;z&gt;\""), std::string::npos);
  EXPECT_NE(html.find(">&lt;Name&gt;</th>"), std::string::npos);
  EXPECT_NE(html.find(">&lt;b&gt;&amp;amp;&lt;/b&gt; \"q\"</td>"), std::string::npos);
  // The bold row's style is inline, inside a double-quoted attribute: the
  // face is quoted with ' and escaped.
  EXPECT_NE(html.find(" <td class=\"normalborder\"  style=\"{font: bold 8pt 'A&quot;&lt;b&gt;';color:#000000;}\" "
                      "height=\"18px\""),
            std::string::npos);
  // A row whose font equals the default gets no style attribute.
  EXPECT_NE(html.find(" <td class=\"normalborder\"  height=\"18px\" align=left>plain</td>"), std::string::npos);
  // Searches the whole output, because the font's face and the first cell both contain <b> and
  // neither may come out raw.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(ExportHTML, WideToUTF8PairsAndLoneHalves) {
  // Built from single units because a literal cannot name lone surrogates. The pair D83D DE00
  // joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, whatever the width of wchar_t.
  const std::wstring text{L'a',
                          static_cast<wchar_t>(0xD83D),
                          static_cast<wchar_t>(0xDE00),
                          L'b',
                          static_cast<wchar_t>(0xD800),
                          L'c',
                          static_cast<wchar_t>(0xDC00),
                          L'\u20AC'};
  // The lone halves around c are dropped. The literal is split after \x80 because b and c are hex
  // digits and would be read as part of the escape.
  EXPECT_EQ(WideToUTF8(text),
            "a\xF0\x9F\x98\x80"
            "bc\xE2\x82\xAC");
}

TEST(ClipboardHTML, HeaderOffsets) {
  std::string empty;
  // The offsets have eight digits each, so the header is 97 bytes long whatever their values. An
  // empty fragment starts and ends at 269.
  WrapClipboardHTML(empty);
  EXPECT_EQ(empty.substr(0, 97),
            "Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00000301\r\nStartFragment:00000269\r\n"
            "EndFragment:00000269\r\n");
  EXPECT_EQ(empty.size(), 301u);
  // The offsets land on the document and the fragment markers' ends, with
  // multi-byte text in the fragment.
  Fixture f(R"({"nodes":[{"cells":["\u00e9\u20ac\ud83d\ude00"]}]})");
  const std::string fragment = f.Export().ExportHTML(esAllNodes, L"");
  std::string wrapped = fragment;
  WrapClipboardHTML(wrapped);
  // Finds the first occurrence of the key, which is in the header since that comes first. The
  // colon in the key keeps it from matching the fragment markers.
  auto number = [&](const char* key) { return std::stoul(wrapped.substr(wrapped.find(key) + strlen(key), 8)); };
  EXPECT_EQ(wrapped.substr(number("StartHTML:"), 9), "<!DOCTYPE");
  EXPECT_EQ(number("EndHTML:"), wrapped.size());
  EXPECT_EQ(wrapped.substr(number("StartFragment:") - 20, 20), "<!--StartFragment-->");
  // Offsets count UTF-8 bytes, not characters: the three characters in the cell take 2 + 3 + 4
  // bytes.
  EXPECT_EQ(wrapped.substr(number("StartFragment:"), number("EndFragment:") - number("StartFragment:")), fragment);
  EXPECT_EQ(wrapped.substr(number("EndFragment:"), 18), "<!--EndFragment-->");
}

TEST(ExportRTF, OneNodeDocument) {
  Fixture f(R"({"nodes":[{"cells":["A"]}]})");
  EXPECT_EQ(f.Export().ExportRTF(esAllNodes),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red0\\green0\\blue0;}"
            "\\uc1\\trowd\\trgaph70\\cellx4500\\pard\\intbl\\f0\\cf1\\fs16 \\u65\\'3f\\cell\\row\\pard\\par}");
}

TEST(ExportRTF, EscapesFontsAndTwips) {
  Fixture f(R"({"font":"Se{g}oe\\ \u00e9","columns":[{"text":"N","width":1},{"text":"S","width":2}],
               "nodes":[{"cells":["\u8000\n\rx","y"],"bold":true,"children":[{"cells":["z",""]}]}]})");
  // 1440 twips per inch / 64 = 22.5. Right edges are summed in pixels before conversion; rounding
  // each width by itself would give 22 + 45 = 67 instead of 68.
  f.layout.PixelsPerInch = 64;  // 22.5 twips per pixel: halves round to even
  // Matches no first cell, so both nodes are exported.
  f.host.skip = L"none";
  const std::string rtf = f.Export().ExportRTF(esAllNodes);
  // One font table entry for every use, its name escaped.
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0 Se\\{g\\}oe\\\\ \\u233?;}}"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\f1"), std::string::npos);
  // 1 px = 22.5 -> 22, 3 px = 67.5 -> 68.
  EXPECT_NE(rtf.find("\\cellx22\\cellx68\\pard"), std::string::npos);
  // U+8000 as a negative number, LF as a paragraph, CR dropped, bold on and off.
  EXPECT_NE(rtf.find("\\b \\u-32768\\'3f{\\par}\\u120\\'3f\\b0\\cell"), std::string::npos) << rtf;
  // The nested row's main cell is indented; an empty text writes nothing.
  EXPECT_NE(rtf.find("\\pard\\intbl\\tab  \\u122\\'3f\\cell\\pard\\intbl\\cell\\row"), std::string::npos) << rtf;
}

TEST(ExportRTF, ColoursAndSizesTracked) {
  Fixture f(R"({"columns":[{"text":"N"}],"nodes":[{"cells":["a"]},{"cells":["b"]}]})");
  // Recolours and enlarges the second node only, to show that a row's font changes reach the
  // colour table and the cell codes.
  struct Host : TTreeJsonExportHost {
    using TTreeJsonExportHost::TTreeJsonExportHost;
    void ExportPaintText(PTreeNode n, TColumnIndex, TExportFont& font) override {
      if (n->Index == 1) font.Color = 0x00FF00, font.Height = -16;
    }
  } host(f.tree);
  f.layout.HeaderFont.Color = tlcolor::BtnFace;
  // Constructed directly because Fixture::Export would use the fixture's own host. Colours are
  // numbered by first use: header 1, a's black 2, b's green 3.
  const std::string rtf = TTreeExport(f.tree, host, f.layout).ExportRTF(esAllNodes);
  EXPECT_NE(rtf.find("{\\colortbl;\\red240\\green240\\blue240;\\red0\\green0\\blue0;\\red0\\green255\\blue0;}"),
            std::string::npos);
  EXPECT_NE(rtf.find("\\f0\\cf1\\fs16 \\u78"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\intbl\\cf2 \\u97"), std::string::npos);
  // A size code appears only when the size changes: a has none after the header's \fs16, while b's
  // 16 pixels give 12 pt, which is \fs24.
  EXPECT_NE(rtf.find("\\pard\\intbl\\cf3\\fs24 \\u98"), std::string::npos);
}

TEST(TreeJson, RejectsBadInput) {
  // Syntax errors, wrong types, an index or width out of range, a byte that is not UTF-8 and text
  // after the root must all fail with a message.
  const char* bad[] = {
      "",
      "{",
      "[]",
      R"({"nodes":[{"cells":[1]}]})",
      R"({"nodes":{}})",
      R"({"main":2,"columns":[{}]})",
      R"({"nodes":[{"check":"maybe"}]})",
      R"({"columns":[{"width":-1}]})",
      "{\"font\":\"\xff\"}",
      R"({"nodes":[]} x)",
      R"({"nodes":[{"bold":1}]})",
  };
  for (const char* text : bad) {
    TTreeJson json;
    std::string error;
    EXPECT_FALSE(ParseTreeJson(text, json, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // Properly closed JSON with one nested node more than kTreeJsonMaxDepth, so depth alone can be
  // the reason for refusing it.
  std::string deep = "{\"nodes\":[";
  for (int i = 0; i < kTreeJsonMaxDepth + 1; ++i) deep += "{\"children\":[";
  for (int i = 0; i < kTreeJsonMaxDepth + 1; ++i) deep += "]}";
  deep += "]}";
  TTreeJson json;
  std::string error;
  EXPECT_FALSE(ParseTreeJson(deep, json, error));
}

}  // namespace
