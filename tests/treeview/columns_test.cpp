// Column widths, positions and the header's settings without a window.
#include <gtest/gtest.h>
#include <vector>

#include "treeview/core/header_model.h"
using namespace treeview;

namespace {

// A tree stand-in with a window of a chosen client size.
class Host : public THeaderHost {
 public:
  bool HeaderHasWindow() const override { return window; }
  int HeaderClientWidth() const override { return clientWidth; }
  int HeaderClientHeight() const override { return clientHeight; }
  int HeaderBandWidth() const override { return bandWidth; }
  // Keeps the reported columns in call order, with repeats.
  void ColumnResized(TColumnIndex c) override { resized.push_back(c); }
  bool window = true;
  int clientWidth = 500;
  int clientHeight = 300;
  int bandWidth = 500;
  std::vector<TColumnIndex> resized;
};

struct Fixture {
  Host host;
  // The header holds on to the host, so the host must be declared first: it is then built before
  // the header and destroyed after it.
  TTLHeader header{host};
  TTreeListColumns& cols = header.Columns();
  explicit Fixture(int n, int width = 50) {
    for (int i = 0; i < n; ++i) cols.Add()->SetWidth(width);
  }
  std::vector<int> Widths() const {
    std::vector<int> w;
    // Widths are listed by column index, not by position on screen.
    for (int i = 0; i < cols.GetCount(); ++i) w.push_back(cols[i]->Width());
    return w;
  }
};

TEST(Columns, NewColumnDefaultsAndMainColumn) {
  Fixture f(0);
  EXPECT_EQ(f.header.GetMainColumn(), ColumnNone);
  TTreeListColumn* c = f.cols.Add();
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(c->Position(), 0u);
  EXPECT_EQ(c->Width(), 50);
  EXPECT_EQ(c->MinWidth(), 10);
  EXPECT_EQ(c->MaxWidth(), 10000);
  EXPECT_EQ(c->Options(), 2303);
  // The first column added becomes the main column without being asked.
  EXPECT_EQ(f.header.GetMainColumn(), 0);
}

TEST(Columns, WidthLimitsClampAndNoTenThousandCap) {
  Fixture f(1);
  TTreeListColumn* c = f.cols[0];
  c->SetWidth(5);
  EXPECT_EQ(c->Width(), 10);
  // 10000 is just the default maximum; a column can be given a higher one, and 15000 then passes
  // unclamped.
  c->SetMaxWidth(20000);
  EXPECT_EQ(c->MaxWidth(), 20000);
  c->SetWidth(15000);
  EXPECT_EQ(c->Width(), 15000);
  c->SetMinWidth(-3);
  EXPECT_EQ(c->MinWidth(), 0);
  c->SetMaxWidth(100);  // re-applies the width
  EXPECT_EQ(c->Width(), 100);
  // Lowering the maximum goes through the normal width change, so the 15000 it replaced is kept as
  // the previous width.
  EXPECT_EQ(c->PreviousWidth(), 15000);
}

TEST(Columns, PositionsLeftEdgesAndClampedSetPosition) {
  Fixture f(3);
  f.cols[0]->SetWidth(100);
  f.cols[1]->SetWidth(60);
  f.cols[2]->SetPosition(0xFFFFFFFFu);  // already last
  f.cols[0]->SetPosition(0xFFFFFFFFu);  // to the last position
  // Both calls clamp the position to 2. The first changes nothing, the second turns the order 0,
  // 1, 2 into 1, 2, 0. The left edges follow that order: 0, then 60, then 60 + 50 = 110.
  EXPECT_EQ(f.cols.PositionMap(), (std::vector<TColumnIndex>{1, 2, 0}));
  EXPECT_EQ(f.cols[0]->Position(), 2u);
  EXPECT_EQ(f.cols[1]->HeaderLeft(), 0);
  EXPECT_EQ(f.cols[2]->HeaderLeft(), 60);
  EXPECT_EQ(f.cols[0]->HeaderLeft(), 110);
  // An invisible column takes no room.
  f.cols[2]->SetOptions(f.cols[2]->Options() & ~coVisible);
  EXPECT_EQ(f.cols[0]->HeaderLeft(), 60);
  EXPECT_EQ(f.cols.TotalVisibleWidth(), 160);
  EXPECT_EQ(f.cols.GetVisibleColumns(), (std::vector<TColumnIndex>{1, 0}));
  // Neighbours are taken by position and hidden columns are skipped: column 2 lies between 1 and 0
  // but is passed over.
  EXPECT_EQ(f.cols.VisibleColumnAfter(1), 0);
  EXPECT_EQ(f.cols.VisibleColumnBefore(0), 1);
  EXPECT_EQ(f.cols.VisibleColumnAfter(0), ColumnInvalid);
}

TEST(Columns, HitTests) {
  Fixture f(2);  // 0..50, 50..100
  struct Case {
    int x, y;
    // The left edge belongs to a column and the right edge does not: x 50 hits column 1 and x 100
    // hits nothing. The y value must lie within the header too, so -1 and 100 miss even over a
    // column.
    TColumnIndex expected;
  } cases[] = {{0, 0, 0},
               {49, 5, 0},
               {50, 5, 1},
               {99, 5, 1},
               {100, 5, ColumnInvalid},
               {-1, 5, ColumnInvalid},
               {10, -1, ColumnInvalid},
               {10, 100, ColumnInvalid}};
  for (const auto& c : cases) EXPECT_EQ(f.cols.ColumnAtPoint(c.x, c.y, false), c.expected) << c.x << "," << c.y;
}

TEST(Columns, DeleteFixesIndicesUp) {
  struct Case {
    // Deleting a column before the main one moves its index down, 2 to 1, and deleting one behind
    // it leaves it alone. When the main column itself goes, index 0 takes over.
    TColumnIndex main, deleted, expectedMain;
  } cases[] = {{0, 0, 0}, {2, 0, 1}, {1, 2, 1}, {2, 2, 0}};
  for (const auto& c : cases) {
    Fixture f(3);
    f.header.SetMainColumn(c.main);
    f.header.SetSortColumn(2);
    f.cols.HotColumn = 1;
    f.cols.Delete(c.deleted);
    EXPECT_EQ(f.header.GetMainColumn(), c.expectedMain) << c.main << " del " << c.deleted;
    // Unlike the main column, a deleted sort column has no successor and becomes ColumnNone.
    // Otherwise column 0 was deleted and index 2 moves down to 1.
    EXPECT_EQ(f.header.SortColumn(), c.deleted == 2 ? ColumnNone : 1);
    EXPECT_EQ(f.cols.HotColumn, c.deleted == 1 ? ColumnNone : c.deleted < 1 ? 0 : 1);
    EXPECT_EQ(f.cols.PositionMap(), (std::vector<TColumnIndex>{0, 1}));
  }
  Fixture one(1);
  one.cols.Delete(0);
  EXPECT_EQ(one.header.GetMainColumn(), ColumnNone);
  EXPECT_TRUE(one.cols.PositionMap().empty());
}

TEST(Columns, OutOfRangeMainAndSortColumnStoreNone) {
  Fixture f(3);
  f.header.SetMainColumn(2);
  // A bad index does not leave the old value in place: the 2 set just before is replaced by
  // ColumnNone.
  f.header.SetMainColumn(7);
  EXPECT_EQ(f.header.GetMainColumn(), ColumnNone);
  f.header.SetSortColumn(5);
  EXPECT_EQ(f.header.SortColumn(), ColumnNone);
  f.header.SetSortColumn(-9);
  EXPECT_EQ(f.header.SortColumn(), ColumnNone);
  f.header.SetSortColumn(1);
  EXPECT_EQ(f.header.SortColumn(), 1);
  Fixture none(0);
  none.header.SetMainColumn(3);
  EXPECT_EQ(none.header.GetMainColumn(), ColumnNone);
}

TEST(Columns, FixedColumnsStayInsideTheirPercent) {
  Fixture f(3);
  f.cols[0]->SetOptions(f.cols[0]->Options() | coFixed);
  f.cols[1]->SetOptions(f.cols[1]->Options() | coFixed);
  f.header.SetConstraintPercent(1, 30);  // MaxWidthPercent: 150 of 500
  f.cols[0]->SetWidth(200);
  // Column 1 already takes 50 of the 150 pixels allowed, so the 200 asked for is cut to 100.
  EXPECT_EQ(f.cols[0]->Width(), 100);
  EXPECT_EQ(f.cols.FixedColumnsWidth(), 150);
}

TEST(Columns, FixedColumnsStayTogetherWhenMoved) {
  Fixture f(3);
  f.cols[0]->SetOptions(f.cols[0]->Options() | coFixed);
  f.cols[2]->SetPosition(0);  // in front of the fixed block: becomes fixed
  EXPECT_TRUE(f.cols[2]->Options() & coFixed);
  // The order is now 2, 0, 1. Moving column 0 to the end puts the non-fixed column 1 in front of
  // it, and the fixed columns must stay one block at the start.
  f.cols[0]->SetPosition(2);  // behind a non-fixed one: no longer fixed
  EXPECT_FALSE(f.cols[0]->Options() & coFixed);
}

TEST(Columns, SpringColumnsGrowBySingleArithmetic) {
  Fixture f(3, 100);
  f.header.SetOptions(f.header.Options() | hoAutoSpring);
  for (int i = 0; i < 3; ++i) f.cols[i]->SetOptions(f.cols[i]->Options() | coAutoSpring);
  f.header.SpringColumns();  // records the first width
  std::vector<int> growth;
  for (int step = 0; step < 4; ++step) {
    const int before = f.cols[0]->Width();
    f.host.bandWidth += 7;
    f.header.SpringColumns();
    growth.push_back(f.cols[0]->Width() - before);
    EXPECT_EQ(f.cols[1]->Width(), f.cols[0]->Width());
    EXPECT_EQ(f.cols[2]->Width(), f.cols[0]->Width());
  }
  // Each step shares 7 pixels among three columns, 2.33 each, and the fraction is carried on.
  // Exact thirds would give the extra pixel on the third step; the expected values have it on the
  // fourth, so a change of number type or rounding shows up here.
  EXPECT_EQ(growth, (std::vector<int>{2, 2, 2, 3}));
}

TEST(Columns, FixedPercentAreaShrinksOnRecalculation) {
  Fixture f(2, 200);
  f.cols[0]->SetOptions(f.cols[0]->Options() | coFixed);
  f.cols[0]->SetWidth(200);
  // Stops the test here if the column is not 200 wide, since the shrink to 100 below would then
  // prove nothing.
  ASSERT_EQ(f.cols[0]->Width(), 200);
  f.header.SetConstraintPercent(1, 20);  // 100 of 500: recalculates at once
  EXPECT_EQ(f.cols[0]->Width(), 100);
}

TEST(Columns, DistributionRotatesTheOddPixel) {
  Fixture f(2);
  for (int i = 0; i < 2; ++i) f.cols[i]->SetOptions(f.cols[i]->Options() | coFixed);
  // Each column gets 2 of the 5 pixels and the odd one goes to column 0. The next call's single
  // pixel goes to column 1, so the turn is remembered between calls.
  EXPECT_EQ(f.header.DistributeWidthChange(5, 0, 1, coVisible | coFixed), 5);
  EXPECT_EQ(f.Widths(), (std::vector<int>{53, 52}));
  EXPECT_EQ(f.header.DistributeWidthChange(1, 0, 1, coVisible | coFixed), 1);
  EXPECT_EQ(f.Widths(), (std::vector<int>{53, 53}));
  // Nothing can move: the call ends and reports 0.
  for (int i = 0; i < 2; ++i) f.cols[i]->SetMaxWidth(53);
  EXPECT_EQ(f.header.DistributeWidthChange(1000, 0, 1, coVisible | coFixed), 0);
  // The result is the change actually made: each column can drop from 53 to its minimum of 10,
  // which is 43 twice, or -86.
  EXPECT_EQ(f.header.DistributeWidthChange(-1000000, 0, 1, coVisible | coFixed), -86);
  EXPECT_EQ(f.Widths(), (std::vector<int>{10, 10}));
}

TEST(Columns, AutoSizeColumnTakesWhatIsLeft) {
  Fixture f(2);
  f.header.SetAutoSizeIndex(1);
  f.header.SetOptions(f.header.Options() | hoAutoResize);
  // The client width of 500 less the 50 of the other column.
  EXPECT_EQ(f.cols[1]->Width(), 450);
  f.cols[1]->SetWidth(30);  // no effect on the auto-size column
  EXPECT_EQ(f.cols[1]->Width(), 450);
  f.cols[0]->SetWidth(70);
  EXPECT_EQ(f.cols[1]->Width(), 430);
  f.cols[0]->SetWidth(495);
  // Only 5 pixels would be left, and the minimum wins even though both columns together then
  // exceed the client width.
  EXPECT_EQ(f.cols[1]->Width(), 10);  // down to its MinWidth
}

TEST(Header, HeightClampsAndPercents) {
  Fixture f(1);
  f.header.SetHeight(-5);
  EXPECT_EQ(f.header.Height(), 10);
  f.header.SetHeight(1 << 30);
  EXPECT_EQ(f.header.Height(), 10000);
  // The present height counts in the limit: 300 + 17 = 317, and 10 percent of that is 31.7, cut to
  // 31.
  f.header.SetHeight(17);
  f.host.clientHeight = 300;
  f.header.SetConstraintPercent(0, 10);  // MaxHeightPercent of 317
  f.header.SetHeight(100);
  EXPECT_EQ(f.header.Height(), 31);
}
}  // namespace
