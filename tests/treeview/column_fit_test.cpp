// Columns fitted to their content without a window: the widest content
// over the rows, the fit of a range of columns with its refusals and fit
// types, and the way back to the widths before the fit.
#include "treeview/core/column_fit.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {

// Rows a, a1, a11 (levels 0, 1, 2), b, with the widths the measures give.
struct Rows {
  ViewTree tree;
  PTreeNode a, a1, a11, b;
  std::map<PTreeNode, int> text, images;
  Rows() {
    a = tree.AddChildNode(nullptr);
    a1 = tree.AddChildNode(a);
    a11 = tree.AddChildNode(a1);
    b = tree.AddChildNode(nullptr);
    tree.ToggleNode(a);
    tree.ToggleNode(a1);
    text = {{a, 10}, {a1, 10}, {a11, 10}, {b, 40}};
  }
  TColumnContentMeasures Measures() {
    TColumnContentMeasures m;
    m.NodeWidth = [this](PTreeNode n) { return text[n]; };
    m.ImagesWidth = [this](PTreeNode n) { return images.count(n) ? images[n] : 0; };
    return m;
  }
};

TEST(ColumnFit, WidestContentCountsIndentImagesAndText) {
  struct Case {
    const char* name;
    TWidestContentInput in;
    std::function<void(Rows&)> setup;
    int expected;
  };
  TWidestContentInput main;  // indent 18, margin 4, show root
  TWidestContentInput other = main;
  other.MainColumn = false;
  TWidestContentInput fixed = main;
  fixed.FixedIndent = true;
  TWidestContentInput noRoot = main;
  noRoot.ShowRoot = false;
  TWidestContentInput grid = other;
  grid.VertGridLines = true;
  const Case cases[] = {
      // b: 18 + 4 + 40; a11: 54 + 4 + 10.
      {"deepest row against the widest text", main, nullptr, 68},
      {"the deep row's text grows", main, [](Rows& r) { r.text[r.a11] = 30; }, 88},
      {"images in front of the text", main, [](Rows& r) { r.images[r.b] = 18; }, 80},
      {"fixed indent: one level for all", fixed, nullptr, 62},
      {"without the root's level", noRoot, nullptr, 50},
      {"another column has no indent", other, nullptr, 44},
      {"a grid line takes a pixel", grid, nullptr, 45},
      {"a collapsed parent hides its rows", main,
       [](Rows& r) {
         r.tree.ToggleNode(r.a1);
         r.text[r.a11] = 500;
       },
       62},
      {"hidden rows do not count", main, [](Rows& r) { r.tree.SetNodeVisible(r.b, false); }, 68},
      {"empty texts leave the indentation", other, [](Rows& r) { r.text.clear(); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows r;
    if (c.setup) c.setup(r);
    EXPECT_EQ(WidestColumnContent(r.tree, c.in, r.Measures()), c.expected);
  }
  // Without rows nothing is measured: 0, or the grid line's pixel.
  ViewTree empty;
  EXPECT_EQ(WidestColumnContent(empty, main, {}), 0);
  EXPECT_EQ(WidestColumnContent(empty, grid, {}), 1);
}

TEST(ColumnFit, SmartWidthLooksAtTheRowsInViewOnly) {
  Rows r;
  r.text[r.b] = 300;  // the last row, out of view
  TWidestContentInput in;
  in.Smart = true;
  r.tree.height = 36;  // rows a and a1
  EXPECT_EQ(WidestColumnContent(r.tree, in, r.Measures()), 36 + 4 + 10);
  r.tree.OffsetY = -36;  // a11 and b
  EXPECT_EQ(WidestColumnContent(r.tree, in, r.Measures()), 18 + 4 + 300);
  in.Smart = false;
  r.tree.OffsetY = 0;
  EXPECT_EQ(WidestColumnContent(r.tree, in, r.Measures()), 322);
}

TEST(ColumnFit, RowsAMeasureHidesAreNotMeasured) {
  // a1's measure collapses a: a11 (out of view from then on) does not
  // count, b does, one level in again.
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "a1 hides a" : "a1 collapses a");
    Rows r;
    r.text[r.a11] = 500;
    TColumnContentMeasures m = r.Measures();
    m.NodeWidth = [&](PTreeNode n) {
      if (n == r.a1) {
        if (hide)
          r.tree.SetNodeVisible(r.a, false);
        else
          r.tree.ToggleNode(r.a);
      }
      return r.text[n];
    };
    // a1 (36 + 4 + 10) against b (18 + 4 + 40).
    EXPECT_EQ(WidestColumnContent(r.tree, TWidestContentInput{}, m), 62);
  }
}

TEST(ColumnFit, ACancelledOperationStopsTheWalk) {
  Rows r;
  int measured = 0;
  TColumnContentMeasures m;
  m.NodeWidth = [&](PTreeNode) {
    if (++measured == 2) r.tree.CancelOperation();
    return 10;
  };
  r.tree.BeginOperation();
  TWidestContentInput in;
  in.MainColumn = false;
  EXPECT_EQ(WidestColumnContent(r.tree, in, m), 14);
  EXPECT_EQ(measured, 2);
  r.tree.EndOperation();
  EXPECT_FALSE(r.tree.OperationCanceled());
}

// A header of four columns and a host that records what the fit asks.
struct Fit : TColumnFitHost {
  THeaderHost headerHost;
  TTLHeader header{headerHost};
  TTreeListColumns& cols = header.Columns();
  std::map<TColumnIndex, int> content;  // widest content by column
  std::vector<std::string> log;
  TColumnIndex refuse = ColumnNone;
  bool refuseAll = false;
  TSmartAutoFitType typeForColumn2 = smaUseColumnOption;
  bool overrideType2 = false;

  Fit() {
    for (int w : {50, 60, 70, 80}) cols.Add()->SetWidth(w);
  }
  std::vector<int> Widths() const {
    std::vector<int> w;
    for (int i = 0; i < cols.GetCount(); ++i) w.push_back(cols[i]->Width());
    return w;
  }
  bool BeforeAutoFitColumns(TSmartAutoFitType&) override {
    log.push_back("before all");
    return !refuseAll;
  }
  bool BeforeAutoFitColumn(TColumnIndex c, TSmartAutoFitType& type) override {
    log.push_back("before " + std::to_string(c));
    if (c == 2 && overrideType2) type = typeForColumn2;
    return c != refuse;
  }
  void AfterAutoFitColumn(TColumnIndex c) override { log.push_back("after " + std::to_string(c)); }
  void AfterAutoFitColumns() override { log.push_back("after all"); }
  int GetMaxColumnWidth(TColumnIndex c, bool smart) override {
    log.push_back("measure " + std::to_string(c) + (smart ? " smart" : ""));
    return content.count(c) ? content[c] : 0;
  }
  void ResizeColumn(TColumnIndex c, int width, bool) override { cols[c]->SetWidth(width); }
};

TEST(ColumnFit, FitsVisibleResizableColumnsInPositionOrder) {
  Fit f;
  f.content = {{0, 120}, {1, 5}, {2, 20000}, {3, 33}};
  f.cols[3]->SetPosition(0);                                   // positions: 3 0 1 2
  f.cols[1]->SetOptions(f.cols[1]->Options() & ~coResizable);  // skipped
  f.cols[2]->SetOptions(f.cols[2]->Options() | coSmartResize);
  AutoFitColumns(f.cols, f, false, smaUseColumnOption);
  EXPECT_EQ(f.log, (std::vector<std::string>{"before all", "before 3", "measure 3", "after 3", "before 0", "measure 0",
                                             "after 0", "before 2", "measure 2 smart", "after 2", "after all"}));
  // Clamped to the columns' limits.
  EXPECT_EQ(f.Widths(), (std::vector<int>{120, 60, 10000, 33}));
}

TEST(ColumnFit, TypesAndRangesDecideWhatIsMeasured) {
  struct Case {
    const char* name;
    TSmartAutoFitType type;
    TColumnIndex start, end;
    bool override2;
    std::vector<std::string> measures;
  } cases[] = {
      {"all columns smart",
       smaAllColumns,
       0,
       -1,
       false,
       {"measure 0 smart", "measure 1 smart", "measure 2 smart", "measure 3 smart"}},
      {"no column smart", smaNoColumn, 0, -1, false, {"measure 0", "measure 1", "measure 2", "measure 3"}},
      {"the handler's type for one column",
       smaNoColumn,
       0,
       -1,
       true,
       {"measure 0", "measure 1", "measure 2 smart", "measure 3"}},
      {"a range of positions", smaNoColumn, 1, 2, false, {"measure 1", "measure 2"}},
      {"a range past the end", smaNoColumn, 3, 9, false, {"measure 3"}},
      {"an empty range", smaNoColumn, 3, 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit f;
    f.overrideType2 = c.override2;
    f.typeForColumn2 = smaAllColumns;
    AutoFitColumns(f.cols, f, false, c.type, c.start, c.end);
    std::vector<std::string> measures;
    for (const auto& line : f.log)
      if (line.rfind("measure", 0) == 0) measures.push_back(line);
    EXPECT_EQ(measures, c.measures);
  }
}

TEST(ColumnFit, RefusalsChangeNothing) {
  Fit one;
  one.content = {{0, 90}, {1, 90}, {2, 90}, {3, 90}};
  one.refuse = 1;
  AutoFitColumns(one.cols, one, false, smaNoColumn);
  EXPECT_EQ(one.Widths(), (std::vector<int>{90, 60, 90, 90}));
  EXPECT_EQ(std::count(one.log.begin(), one.log.end(), "after 1"), 0);

  Fit all;
  all.content = one.content;
  all.refuseAll = true;
  AutoFitColumns(all.cols, all, false, smaNoColumn);
  EXPECT_EQ(all.Widths(), (std::vector<int>{50, 60, 70, 80}));
  EXPECT_EQ(all.log, std::vector<std::string>{"before all"});
}

TEST(ColumnFit, NoVisibleColumnAndEmptyContent) {
  Fit hidden;
  for (int i = 0; i < 4; ++i) hidden.cols[i]->SetOptions(hidden.cols[i]->Options() & ~coVisible);
  AutoFitColumns(hidden.cols, hidden, false, smaNoColumn);
  EXPECT_EQ(hidden.log, (std::vector<std::string>{"before all", "after all"}));
  EXPECT_EQ(hidden.Widths(), (std::vector<int>{50, 60, 70, 80}));

  // Nothing to show: every column goes to its minimum, a zero minimum included.
  Fit empty;
  empty.cols[2]->SetMinWidth(0);
  AutoFitColumns(empty.cols, empty, false, smaNoColumn);
  EXPECT_EQ(empty.Widths(), (std::vector<int>{10, 10, 0, 10}));
  // A column of width 0 fits to its content like any other.
  empty.content = {{2, 44}};
  AutoFitColumns(empty.cols, empty, false, smaNoColumn);
  EXPECT_EQ(empty.cols[2]->Width(), 44);
}

TEST(ColumnFit, RestoreAfterAFitBringsBackEveryWidth) {
  Fit f;
  f.cols[1]->SetWidth(61);  // the width before this one was 60
  // Column 1's content fits its width already: the fit changes nothing
  // there, and the restore must not take it back to 60.
  f.content = {{0, 150}, {1, 61}, {2, 20}, {3, 300}};
  f.cols[3]->SetOptions(f.cols[3]->Options() & ~coResizable);  // neither fitted nor restored
  const std::vector<int> before = f.Widths();
  AutoFitColumns(f.cols, f, false, smaNoColumn);
  EXPECT_EQ(f.Widths(), (std::vector<int>{150, 61, 20, 80}));
  RestoreColumnWidths(f.cols, f, false);
  EXPECT_EQ(f.Widths(), before);
}

}  // namespace
