// The periphery self test's data-transfer cases: the string tree's exports
// over a real window, with its own texts, fonts and events.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/treeview_demo/periphery_selftest.h"
#include "base/text.h"
#include "testkit/tree_form.h"

namespace {

// Name and Size columns; A (checked) with child "B,x", and C holding text
// outside the code page. Texts come from OnGetText by node.
struct ExportScene : testkit::TreeForm<> {
  PTreeNode a = nullptr, b = nullptr, c = nullptr;
  std::vector<std::string> events;
  ExportScene() : TreeForm(400, 200) {
    TStringTreeList& t = *tree;
    for (const auto& [text, width] : {std::pair{L"Name", 150}, std::pair{L"Size", 100}}) {
      TTreeListColumn* col = t.Header().Columns().Add();
      col->SetText(text);
      col->SetWidth(width);
    }
    t.SetMiscOptions(t.MiscOptions | toCheckSupport);
    a = t.AddChildNode(nullptr);
    b = t.AddChildNode(a);
    c = t.AddChildNode(nullptr);
    t.SetNodeCheckType(a, ctCheckBox);
    t.SetNodeCheckState(a, csCheckedNormal);
    t.SetNodeExpanded(a, true);
    t.OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
      const bool size = e.column == 1;
      if (e.node == a) e.cellText = size ? L"1" : L"A";
      else if (e.node == b) e.cellText = size ? L"2" : L"B,x";
      else e.cellText = size ? L"3" : L"\u0416 \U0001F600";
    };
  }
};

bool Expect(bool ok, std::string& detail, const std::string& what) {
  if (!ok && detail.empty()) detail = what;
  return ok;
}

bool TextForms(std::string& detail) {
  ExportScene s;
  TStringTreeList& t = *s.tree;
  const std::string text = t.ExportText(esAllNodes, L",");
  // Characters outside the system code page become what it maps them to.
  const std::string want =
      "Name,,Size\r\nA,,1\r\n,\"B,x\",2\r\n" + WideToCodePage(L"\u0416 \U0001F600") + ",,3\r\n";
  bool ok = Expect(text == want, detail, "plain text " + Excerpt(text));
  const std::u16string unicode = t.ExportUnicode(esAllNodes, L"\t");
  const std::u16string wantUnicode = u"Name\t\tSize\r\nA\t\t1\r\n\tB,x\t2\r\n\u0416 \U0001F600\t\t3\r\n";
  ok = Expect(unicode == wantUnicode, detail, "unicode text differs") && ok;
  // Only the checked node passes the checked mode.
  t.ExportMode = emChecked;
  ok = Expect(t.ExportText(esAllNodes, L",") == "Name,,Size\r\nA,,1\r\n", detail, "checked mode") && ok;
  return ok;
}

bool TablesWithPaintText(std::string& detail) {
  ExportScene s;
  TStringTreeList& t = *s.tree;
  t.Font().SetName(L"Tahoma");
  // The handler makes B bold; the exports see that font for B only.
  t.OnPaintText = [&](TCustomStringTreeList&, TPaintTextEvent& e) {
    if (e.node == s.b) e.canvas.Font().SetStyle(fsBold);
  };
  const std::string html = t.ExportHTML(esAllNodes);
  bool ok = Expect(html.find("style=\"{font: bold") != std::string::npos, detail, "no bold cell style");
  ok = Expect(html.find("'Tahoma'") != std::string::npos, detail, "inline face not quoted with '") && ok;
  ok = Expect(html.find(">B,x</td>") != std::string::npos, detail, "B missing") && ok;
  ok = Expect(html.find("\xD0\x96 \xF0\x9F\x98\x80</td>") != std::string::npos, detail, "UTF-8 text missing") && ok;
  const std::string rtf = t.ExportRTF(esAllNodes);
  ok = Expect(rtf.find("\\b \\u66\\'3f\\u44\\'3f\\u120\\'3f\\b0") != std::string::npos, detail, "RTF bold B") && ok;
  ok = Expect(rtf.find("\\u1046\\'3f\\u32\\'3f\\u-10179\\'3f\\u-8704\\'3f") != std::string::npos, detail,
              "RTF non-ASCII text") && ok;
  return ok;
}

bool ExportEvents(std::string& detail) {
  ExportScene s;
  TStringTreeList& t = *s.tree;
  std::vector<std::string> seen;
  t.OnBeforeHeaderExport = [&](TCustomStringTreeList&, THeaderExportEvent&) { seen.push_back("header"); };
  t.OnBeforeColumnExport = [&](TCustomStringTreeList&, TColumnExportEvent& e) {
    seen.push_back("col" + std::to_string(e.column));
  };
  t.OnBeforeNodeExport = [&](TCustomStringTreeList&, TBeforeNodeExportEvent& e) { e.allowed = e.node != s.a; };
  t.OnAfterNodeExport = [&](TCustomStringTreeList&, TAfterNodeExportEvent& e) {
    seen.push_back(e.node == s.b ? "B" : e.node == s.c ? "C" : "?");
  };
  const std::string html = t.ExportHTML(esAllNodes);
  bool ok = Expect(seen == std::vector<std::string>{"header", "col0", "col1", "B", "C"}, detail, "HTML events");
  ok = Expect(html.find(">A</td>") == std::string::npos, detail, "a refused node was exported") && ok;
  seen.clear();
  t.ExportUnicode(esAllNodes, L"\t");
  ok = Expect(seen.empty(), detail, "the Unicode export fired events") && ok;
  return ok;
}

}  // namespace

void AddTransferCases(PeripheryCases& cases) {
  cases.push_back({"export_text", TextForms});
  cases.push_back({"export_tables_paint_text", TablesWithPaintText});
  cases.push_back({"export_events", ExportEvents});
}
