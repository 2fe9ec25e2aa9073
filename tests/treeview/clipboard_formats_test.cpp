// The formats trees offer: registry order, the per-tree narrowing by name
// and class, the answer precedence of a format query, and the enumerator.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "treeview/core/data_object_logic.h"
#include "treeview/core/format_registry.h"
using namespace treeview;

namespace {

// Registers the tree formats with made-up numbers and checks which of them a tree offers, how a
// format query is answered and how the enumerator walks. Registration fills the list first. Each
// call to Offered then narrows that list by tree class and by name, and the numbers come back in
// the list's order. The query and enumerator tests work on hand-written format specs and need no
// registry. The list and the number map are declared before the member whose initializer fills
// them, and that order has to stay.
struct Registry {
  TClipboardFormatList list;
  std::map<std::wstring, uint32_t> numbers;
  TTreeFormatNumbers n = RegisterTreeFormats(list, [this](const std::wstring& name) {
    // The map's size is read before the insert, so the first name gets 0xC000 and the next new one
    // 0xC001. A known name keeps its earlier number, because emplace leaves an existing entry
    // alone.
    return numbers.emplace(name, 0xC000 + static_cast<uint32_t>(numbers.size())).first->second;
  });
  std::vector<uint32_t> Offered(TTreeClass tree, const std::vector<std::wstring>& names) {
    TClipboardFormats formats(list, tree);
    formats.Assign(names);
    std::vector<uint32_t> out;
    for (const TFormatSpec& f : list.CollectFormats(tree, &formats.Names())) out.push_back(f.Format);
    return out;
  }
};

const std::vector<std::wstring> kAllSeven{
    L"Plain text",  L"Unicode text",  L"CSV", L"Rich Text Format", L"Rich Text Format Without Objects",
    L"HTML Format", L"Tree List Data"};

TEST(ClipboardFormats, OfferedInRegistryOrderPerClass) {
  Registry r;
  EXPECT_EQ(r.Offered(TTreeClass::String, kAllSeven),
            (std::vector<uint32_t>{r.n.TreeData, r.n.Html, r.n.RichTextNoObj, r.n.RichText, r.n.Csv, 13u, 1u}));
  // A draw tree may list only what its class inherits.
  EXPECT_EQ(r.Offered(TTreeClass::Draw, kAllSeven), std::vector<uint32_t>{r.n.TreeData});
  // Names match without regard to case, and the order of the request is lost: csv was asked for
  // first but comes out after HTML.
  EXPECT_EQ(r.Offered(TTreeClass::String, {L"csv", L"HTML FORMAT"}), (std::vector<uint32_t>{r.n.Html, r.n.Csv}));
  EXPECT_EQ(r.Offered(TTreeClass::String, {L"Plain text"}), std::vector<uint32_t>{1u});
  // An empty name list offers nothing, whereas the null list further down means no narrowing at
  // all.
  EXPECT_TRUE(r.Offered(TTreeClass::String, {}).empty());
  // Without a list every format of the class is offered.
  EXPECT_EQ(r.list.CollectFormats(TTreeClass::Base, nullptr).size(), 1u);
  // The reference is registered with the system but never offered by name.
  EXPECT_NE(r.n.TreeReference, 0u);
  EXPECT_EQ(r.list.FindByName(L"Tree List Reference"), nullptr);
}

TEST(ClipboardFormats, TreeListAcceptsOnlyRegisteredNamesOnce) {
  Registry r;
  TClipboardFormats draw(r.list, TTreeClass::Draw), text(r.list, TTreeClass::String);
  // Both refusals return -1: the HTML format is registered but not for a draw tree, and Bitmap is
  // not accepted even by a string tree.
  EXPECT_EQ(draw.Add(L"HTML Format"), -1);
  EXPECT_EQ(text.Add(L"Bitmap"), -1);
  EXPECT_EQ(text.Add(L"Plain text"), 0);
  // CSV lands at 0 and pushes Plain text to 1, so the repeated add below answers 1 and the list
  // keeps two names.
  EXPECT_EQ(text.Add(L"CSV"), 0);
  EXPECT_EQ(text.Add(L"plain TEXT"), 1);  // already there
  EXPECT_EQ(text.Names(), (std::vector<std::wstring>{L"CSV", L"Plain text"}));
  // Entries stay sorted by order; a lookup takes the last match in that order.
  TClipboardFormatListEntry e;
  e.FormatName = L"csv";
  e.ForClass = TTreeClass::Draw;
  e.Order = 10;
  r.list.AddFormat(e);
  EXPECT_EQ(r.list.Entries().front().FormatName, L"csv");
  EXPECT_EQ(r.list.FindByName(L"CSV")->ForClass, TTreeClass::String);
  e.Order = 200;
  r.list.AddFormat(e);
  EXPECT_EQ(r.list.Entries().back().FormatName, L"csv");
  // The entry with order 200 now sorts behind the string tree's CSV entry, so the same lookup
  // changes its answer from String to Draw.
  EXPECT_EQ(r.list.FindByName(L"CSV")->ForClass, TTreeClass::Draw);
  EXPECT_EQ(StandardFormatName(15), std::wstring(L"File name(s)"));
  EXPECT_EQ(StandardFormatName(17), nullptr);
  EXPECT_EQ(StandardFormatName(0), nullptr);
}

TEST(DataObjectLogic, QueryPrecedence) {
  // The fields are the format number, the aspect, the index and a mask of media. A request shares
  // a medium when the two masks have a bit in common.
  const TFormatSpec text{1, 1, -1, kTymedHGlobal};
  const TFormatSpec data{7, 1, -1, kTymedHGlobal | kTymedIStream};
  const struct {
    const char* name;
    std::vector<TFormatSpec> offered;
    TFormatSpec asked;
    int32_t result;
  } cases[] = {
      {"match", {text, data}, {7, 1, -1, kTymedIStream}, dataobj::kOk},
      {"unknown number", {text}, {2, 1, -1, kTymedHGlobal}, dataobj::kFormatEtc},
      {"no common medium", {text}, {1, 1, -1, kTymedIStream}, dataobj::kTymed},
      {"medium checked before aspect", {text}, {1, 4, -1, kTymedIStream}, dataobj::kTymed},
      {"aspect", {text}, {1, 4, -1, kTymedHGlobal}, dataobj::kAspect},
      {"aspect before index", {text}, {1, 4, 0, kTymedHGlobal}, dataobj::kAspect},
      {"index", {text}, {1, 1, 0, kTymedHGlobal}, dataobj::kLindex},
      {"the last entry of a number decides", {text, {1, 1, 0, kTymedHGlobal}}, text, dataobj::kLindex},
      {"the last entry may also accept", {{1, 1, 0, kTymedHGlobal}, text}, text, dataobj::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QueryOfferedFormat(c.offered, c.asked), c.result);
    // A format can be found although the query refuses it. With text offered twice, once with
    // index 0, the query answers kLindex from the last entry while the search still finds the
    // first. That is the one refused case with more than one offer, hence the size test.
    EXPECT_EQ(FindOfferedFormat(c.offered, c.asked) != nullptr, c.result == dataobj::kOk || c.offered.size() > 1);
  }
}

TEST(DataObjectLogic, EnumeratorWalk) {
  TFormatEnumerator e({{1}, {2}, {3}});
  std::vector<TFormatSpec> out;
  EXPECT_EQ(e.Next(2, out), dataobj::kOk);
  EXPECT_EQ(out, (std::vector<TFormatSpec>{{1}, {2}}));
  TFormatEnumerator copy = e.Clone();
  EXPECT_EQ(e.Skip(2), dataobj::kFalse);  // one remains
  // Skip is all or nothing: asked for two with one left, it returns kFalse and stays at 2.
  EXPECT_EQ(e.Index(), 2u);
  EXPECT_EQ(e.Skip(1), dataobj::kOk);  // exactly the rest
  EXPECT_EQ(e.Index(), 3u);
  EXPECT_EQ(e.Next(1, out), dataobj::kFalse);
  EXPECT_TRUE(out.empty());
  // Next is more lenient than Skip: with one entry left it hands that one out and still returns
  // kOk. It returns kFalse when nothing is left, and then empties the output.
  EXPECT_EQ(copy.Next(5, out), dataobj::kOk);  // the clone kept its place
  EXPECT_EQ(out, std::vector<TFormatSpec>{{3}});
  e.Reset();
  EXPECT_EQ(e.Next(1, out), dataobj::kOk);
  EXPECT_EQ(out.front().Format, 1u);
}

}  // namespace
