// The periphery self test's data-transfer cases: the string tree's exports
// over a real window, with its own texts, fonts and events.
#include <windows.h>
#include <ole2.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/treeview_demo/clip_tree.h"
#include "apps/treeview_demo/periphery_selftest.h"
#include "base/stream.h"
#include "base/text.h"
#include "testkit/tree_form.h"
#include "treeview/win/tree_data_object.h"
using namespace base;
using namespace treeview;

namespace apps {

namespace {

// Name and Size columns; A (checked) with child "B,x", and C holding text
// outside the code page. Texts come from OnGetText by node.
struct ExportScene : testkit::TreeForm<> {
  // Filled by the constructor and compared by address in OnGetText, so the texts follow the nodes
  // and not their position in the tree.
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
      // Column 1 is Size; any other column index gets the name text.
      const bool size = e.column == 1;
      if (e.node == a)
        e.cellText = size ? L"1" : L"A";
      else if (e.node == b)
        e.cellText = size ? L"2" : L"B,x";
      else
        e.cellText = size ? L"3" : L"\u0416 \U0001F600";
    };
  }
};

// Keeps only the first failure's message but returns the result of each check. Callers write it to
// the left of "&& ok", so a check still runs after an earlier one has failed and the case cannot
// turn back to passed.
bool Expect(bool ok, std::string& detail, const std::string& what) {
  if (!ok && detail.empty()) detail = what;
  return ok;
}

// The expected lines show how levels become fields. The tree is two levels deep, so the name takes
// two fields: A at level 0 is followed by two separators, while B at level 1 has one before it and
// one after. "B,x" is quoted only in the comma form, since with tabs it does not contain the
// separator.
bool TextForms(std::string& detail) {
  ExportScene s;
  TStringTreeList& t = *s.tree;
  const std::string text = t.ExportText(esAllNodes, L",");
  // Characters outside the system code page become what it maps them to.
  const std::string want = "Name,,Size\r\nA,,1\r\n,\"B,x\",2\r\n" + WideToCodePage(L"\u0416 \U0001F600") + ",,3\r\n";
  bool ok = Expect(text == want, detail, "plain text " + Excerpt(text));
  const std::u16string unicode = t.ExportUnicode(esAllNodes, L"\t");
  const std::u16string wantUnicode = u"Name\t\tSize\r\nA\t\t1\r\n\tB,x\t2\r\n\u0416 \U0001F600\t\t3\r\n";
  ok = Expect(unicode == wantUnicode, detail, "unicode text differs") && ok;
  // Only the checked node passes the checked mode.
  t.ExportMode = emChecked;
  // B and C are unchecked and drop out, yet A keeps its two separators: the second level still has
  // its field although no node of that level is written.
  ok = Expect(t.ExportText(esAllNodes, L",") == "Name,,Size\r\nA,,1\r\n", detail, "checked mode") && ok;
  return ok;
}

bool TablesWithPaintText(std::string& detail) {
  ExportScene s;
  TStringTreeList& t = *s.tree;
  // A known face name gives the HTML check below something definite to look for.
  t.Font().SetName(L"Tahoma");
  // The handler makes B bold; the exports see that font for B only.
  t.OnPaintText = [&](TCustomStringTreeList&, TPaintTextEvent& e) {
    if (e.node == s.b) e.canvas.Font().SetStyle(fsBold);
  };
  const std::string html = t.ExportHTML(esAllNodes);
  bool ok = Expect(html.find("style=\"{font: bold") != std::string::npos, detail, "no bold cell style");
  // The style attribute is itself enclosed in double quotes, so a face name in double quotes would
  // end the attribute early.
  ok = Expect(html.find("'Tahoma'") != std::string::npos, detail, "inline face not quoted with '") && ok;
  ok = Expect(html.find(">B,x</td>") != std::string::npos, detail, "B missing") && ok;
  // The bytes D0 96 are U+0416 in UTF-8, and F0 9F 98 80 are U+1F600.
  ok = Expect(html.find("\xD0\x96 \xF0\x9F\x98\x80</td>") != std::string::npos, detail, "UTF-8 text missing") && ok;
  const std::string rtf = t.ExportRTF(esAllNodes);
  // RTF writes each UTF-16 unit as a decimal number followed by a fallback character, here 3f, the
  // question mark. 66, 44 and 120 are B, the comma and x, enclosed by the codes that switch bold
  // on and off.
  ok = Expect(rtf.find("\\b \\u66\\'3f\\u44\\'3f\\u120\\'3f\\b0") != std::string::npos, detail, "RTF bold B") && ok;
  // The numbers are signed 16-bit values, so units from 0x8000 up turn negative. U+1F600 is the
  // pair D83D DE00: 55357 - 65536 = -10179 and 56832 - 65536 = -8704. U+0416 stays 1046 and the
  // space is 32.
  ok = Expect(rtf.find("\\u1046\\'3f\\u32\\'3f\\u-10179\\'3f\\u-8704\\'3f") != std::string::npos, detail,
              "RTF non-ASCII text") &&
       ok;
  return ok;
}

// Records the export events in order while OnBeforeNodeExport refuses A. The expected list has B
// but no entry for A, so refusing a parent leaves out its own row and its after event but not its
// child.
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
    // A question mark in the list would mean that the after event came for a node other than B or
    // C, such as the refused A.
    seen.push_back(e.node == s.b ? "B" : e.node == s.c ? "C" : "?");
  };
  const std::string html = t.ExportHTML(esAllNodes);
  bool ok = Expect(seen == std::vector<std::string>{"header", "col0", "col1", "B", "C"}, detail, "HTML events");
  ok = Expect(html.find(">A</td>") == std::string::npos, detail, "a refused node was exported") && ok;
  // Emptied so that whatever is found afterwards can only come from the Unicode export. The
  // handlers stay attached, and the exported text itself is not needed here.
  seen.clear();
  t.ExportUnicode(esAllNodes, L"\t");
  ok = Expect(seen.empty(), detail, "the Unicode export fired events") && ok;
  return ok;
}

// A, with child B, and C; texts the plain form cannot hold.
const char* kClipJson =
    R"({"columns":[{"text":"Name","width":120},{"text":"Size","width":60}],"nodes":[
        {"cells":["A <b>","1"],"children":[{"cells":["B \u0416 \ud83d\ude00","2"]}]},
        {"cells":["C \"q\"","3"]}]})";

TTreeJson ClipJson() {
  TTreeJson json;
  std::string error;
  ParseTreeJson(kClipJson, json, error);
  return json;
}

// Ties OLE to a scope. S_FALSE, for a thread that is already initialized, also counts as success
// and needs its matching OleUninitialize; a failed call must not be balanced. The clipboard cases
// declare it first, so it is destroyed last, after the trees and interface pointers that depend on
// it.
struct Ole {
  HRESULT r = ::OleInitialize(nullptr);
  ~Ole() {
    if (SUCCEEDED(r)) ::OleUninitialize();
  }
};

// Returns the first node in tree order whose first cell equals the text, or null. Nodes without
// cells are skipped. After a paste that duplicates nodes, it finds the earlier one of two equal
// nodes.
PTreeNode Find(ClipTree& t, const std::wstring& first) {
  for (PTreeNode n = t.tree->GetFirstNoInit(); n; n = t.tree->GetNextNoInit(n))
    if (t.Cells(n) && !t.Cells(n)->empty() && (*t.Cells(n))[0] == first) return n;
  return nullptr;
}

// Returns a copy of the clipboard's Unicode text, or an empty string when the clipboard cannot be
// opened or holds no such text. The handle stays the clipboard's property and is only locked, not
// freed.
std::u16string ClipboardUnicode() {
  std::u16string text;
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
    const auto* p = static_cast<const char16_t*>(::GlobalLock(h));
    // The length comes from the block size in bytes, two per unit, so the terminating zero and any
    // padding are part of the string. Search it for a substring instead of comparing the whole.
    if (p) text.assign(p, ::GlobalSize(h) / 2);
    ::GlobalUnlock(h);
  }
  ::CloseClipboard();
  return text;
}

bool ClipboardFormatsAndText(std::string& detail) {
  Ole ole;
  ClipTree t;
  t.Fill(ClipJson());
  t.tree->SelectAllNodes(false);
  t.tree->CopySelectionToClipboard();
  bool ok = Expect(t.tree->InState(tsCopyPending), detail, "copy not pending");
  fw::ComPtr<IDataObject> data;
  ok = Expect(SUCCEEDED(::OleGetClipboard(data.Put())) && data, detail, "no clipboard object") && ok;
  // Everything below calls through data, so a missing clipboard object has to end the case here
  // instead of being noted and carried along.
  if (!ok) return false;
  // The seven formats, in the registry's order.
  const TTreeFormatNumbers& n = TreeClipboard().Numbers;
  const std::vector<uint32_t> want{n.TreeData, n.Html, n.RichTextNoObj, n.RichText, n.Csv, CF_UNICODETEXT, CF_TEXT};
  std::vector<uint32_t> got;
  fw::ComPtr<IEnumFORMATETC> formats;
  if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, formats.Put())) && formats) {
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == S_OK && got.size() < 7) got.push_back(f.cfFormat);
  }
  ok = Expect(got == want, detail, "formats offered out of order or missing") && ok;
  // CF_UNICODETEXT is the Unicode export of the copied nodes and one zero unit.
  std::u16string text = t.tree->ExportUnicode(esCutCopyNodes, L"\t");
  text.push_back(u'\0');
  // Asks for the whole content, which is what index -1 means, in a global memory block. GetData
  // hands that block over to the caller, so it is copied into served and then released.
  FORMATETC request{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  std::u16string served;
  if (SUCCEEDED(data->GetData(&request, &medium))) {
    const auto* p = static_cast<const char16_t*>(::GlobalLock(medium.hGlobal));
    if (p) served.assign(p, ::GlobalSize(medium.hGlobal) / 2);
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
  }
  // Equality alone would also hold if both sides were nothing but the zero unit, so the text of B
  // must be found in it as well.
  ok = Expect(served == text && text.find(u"B \u0416 \U0001F600") != std::u16string::npos, detail,
              "unicode text differs") &&
       ok;
  return ok;
}

// Copies through WM_COPY and pastes into the same tree. The listing gives level and cells per
// node, and the three original lines must appear twice, with B again at level 1 below its pasted
// parent.
bool CopyPasteDuplicates(std::string& detail) {
  Ole ole;
  ClipTree t;
  t.Fill(ClipJson());
  t.tree->SelectAllNodes(false);
  ::SendMessageW(t.Wnd(), WM_COPY, 0, 0);
  const bool pasted = t.tree->PasteClipboard();
  const std::string listing = t.Listing();
  const std::string want =
      "0\tA <b>\t1\n1\tB \xD0\x96 \xF0\x9F\x98\x80\t2\n0\tC \"q\"\t3\n"
      "0\tA <b>\t1\n1\tB \xD0\x96 \xF0\x9F\x98\x80\t2\n0\tC \"q\"\t3\n";
  bool ok = Expect(pasted && listing == want, detail, "after paste: " + Excerpt(listing));
  // Three nodes are selected, but both counters must be 2: B travels inside A's subtree, so only A
  // and C count as copied nodes.
  ok = Expect(t.copying == 2 && t.copied == 2, detail,
              "copy events " + std::to_string(t.copying) + "/" + std::to_string(t.copied)) &&
       ok;
  return ok;
}

// Works with the same node pointers before and after the pastes, so a move has to relink the
// existing node; a->Parent is read after it. TotalCount of the root includes the root itself,
// which makes 4 the count for A, B and C with nothing added or lost.
bool CutPasteMoves(std::string& detail) {
  Ole ole;
  ClipTree t;
  t.Fill(ClipJson());
  PTreeNode a = Find(t, L"A <b>"), c = Find(t, L"C \"q\"");
  // Cutting A and pasting under its own child B moves nothing.
  t.tree->SetNodeSelected(a, true);
  t.tree->CutSelectionToClipboard();
  // The focused node is the paste target. B is A's first child, so this paste would have to hang A
  // below itself.
  t.tree->SetFocusedNode(a->FirstChild);
  t.tree->PasteClipboard();
  bool ok = Expect(t.tree->GetNodeLevel(a) == 0 && t.tree->RootNode()->TotalCount == 4, detail,
                   "a node went into its own subtree");
  // Cut A again, paste on C: A moves under C, nothing is copied or left.
  t.tree->CutSelectionToClipboard();
  // Only the target changes for the second attempt. A was selected once at the start, and the
  // second cut relies on that selection having survived the refused paste.
  t.tree->SetFocusedNode(c);
  const bool pasted = t.tree->PasteClipboard();
  // The four conditions together tell a move from a copy: A sits under C, the total is unchanged
  // and no copied event has fired.
  ok = Expect(pasted && a->Parent == c && t.tree->RootNode()->TotalCount == 4 && t.copied == 0, detail,
              "cut and paste did not move: " + Excerpt(t.Listing())) &&
       ok;
  ok = Expect(!t.tree->InState(tsCutPending), detail, "cut still pending") && ok;
  return ok;
}

// Starts this same program a second time with --clip-copy and a JSON file, waits for it to exit
// and then uses what it left on the clipboard. The second part replaces that content with a
// malformed block and checks that a filled tree stays as it was.
bool OtherProcessAndForgedData(std::string& detail) {
  Ole ole;
  wchar_t dir[MAX_PATH], exe[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The process id in the name keeps test runs going on at the same time from overwriting each
  // other's file.
  const std::wstring file = std::wstring(dir) + L"tw_clip_" + std::to_wstring(::GetCurrentProcessId()) + L".json";
  TMemoryStream json;
  json.WriteBuffer(kClipJson, static_cast<int64_t>(std::strlen(kClipJson)));
  json.SaveToFile(file);
  // Both paths are quoted because they may contain spaces. The string is not const because
  // CreateProcessW may write to the command line buffer it is given.
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --clip-copy \"" + file + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const bool started =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // Starts as a failure. If the child is still running when the 60 second wait ends, the code read
  // is STILL_ACTIVE, 259, which is not zero and fails the check below too.
  DWORD exitCode = 1;
  if (started) {
    ::WaitForSingleObject(pi.hProcess, 60000);
    ::GetExitCodeProcess(pi.hProcess, &exitCode);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  ::DeleteFileW(file.c_str());
  bool ok = Expect(started && exitCode == 0, detail, "the copying process failed");
  // Its text outlived it.
  const std::u16string text = ClipboardUnicode();
  // The source process is gone by now, so the text can only be found if it was left on the
  // clipboard as finished data and not as a promise to deliver it later.
  ok =
      Expect(text.find(u"B \u0416 \U0001F600\t2") != std::u16string::npos, detail, "no text after the source exited") &&
      ok;
  // Its nodes paste here as copies.
  ClipTree t;
  // This tree was never filled, so a total of 4, the root and three nodes, comes from the paste
  // alone.
  const bool pasted = t.tree->PasteClipboard();
  ok = Expect(pasted && t.tree->RootNode()->TotalCount == 4 && Find(t, L"C \"q\"") != nullptr, detail,
              "paste from the other process: " + Excerpt(t.Listing())) &&
       ok;
  // Forged tree data: a length past the block pastes nothing.
  const uint8_t forged[12] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  // Emptying the clipboard first removes the valid data of the child process, so the paste finds
  // only the forged block. Once SetClipboardData succeeds, the system owns that block and it must
  // not be freed here.
  if (::OpenClipboard(nullptr)) {
    ::EmptyClipboard();
    ::SetClipboardData(TreeClipboard().Numbers.TreeData, AllocTransferBlock(forged, sizeof forged));
    ::CloseClipboard();
  }
  // Filled beforehand so that the check covers both outcomes: the paste has to report failure, and
  // the four counted nodes must still be there.
  ClipTree victim;
  victim.Fill(ClipJson());
  const bool took = victim.tree->PasteClipboard();
  ok = Expect(!took && victim.tree->RootNode()->TotalCount == 4, detail, "forged data pasted") && ok;
  return ok;
}

}  // namespace

// The cases run in the order they are added, and the names are what the runner prints.
void AddTransferCases(PeripheryCases& cases) {
  cases.push_back({"clipboard_formats_and_text", ClipboardFormatsAndText});
  cases.push_back({"clipboard_copy_paste_duplicates", CopyPasteDuplicates});
  cases.push_back({"clipboard_cut_paste_moves", CutPasteMoves});
  cases.push_back({"clipboard_other_process_and_forged_data", OtherProcessAndForgedData});
  cases.push_back({"export_text", TextForms});
  cases.push_back({"export_tables_paint_text", TablesWithPaintText});
  cases.push_back({"export_events", ExportEvents});
}

}  // namespace apps
