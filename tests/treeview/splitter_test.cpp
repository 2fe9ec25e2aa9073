// The splitter zones of the header band: around each visible column's outer
// edge, fixed columns unscrolled, in both reading directions.
#include <gtest/gtest.h>

#include "treeview/core/header_splitter.h"
using namespace treeview;

namespace {

class Host : public THeaderHost {
 public:
  int HeaderClientWidth() const override { return client; }
  int HeaderScrollAmount() const override { return scroll; }
  int client = 200;
  int scroll = 0;
};

struct Band {
  Host host;
  TTLHeader header{host};
  Band() {
    for (int w : {100, 60, 80}) header.Columns().Add()->SetWidth(w);
  }
};

}  // namespace

TEST(TreeHeaderSplitter, ZonesInBothDirections) {
  Band b;
  struct Case {
    bool rtl;
    int scroll;
    int x;
    TColumnIndex column;
    int origin;
  } cases[] = {
      {false, 0, 97, ColumnNone, 0},
      {false, 0, 98, 0, 0},
      {false, 0, 104, 0, 0},
      {false, 0, 105, ColumnNone, 0},
      {false, 0, 160, 1, 100},
      {false, 0, 243, 2, 160},
      {false, 30, 100, ColumnNone, 0},
      {false, 30, 70, 0, -30},
      {false, 30, 212, 2, 130},
      // Right to left: the zone leans the other way around each left edge.
      {true, 0, 1, 0, 100},
      {true, 0, 2, 0, 100},
      {true, 0, 3, ColumnNone, 0},
      {true, 0, 98, 1, 160},
      {true, 0, 96, 1, 160},
      {true, 0, 95, ColumnNone, 0},
  };
  for (const Case& c : cases) {
    b.host.scroll = c.scroll;
    TSplitterHit hit = FindSplitterColumn(b.header, c.x, c.rtl);
    EXPECT_EQ(hit.Column, c.column) << c.rtl << " scroll " << c.scroll << " x " << c.x;
    if (c.column != ColumnNone) {
      EXPECT_EQ(hit.OriginX, c.origin) << c.x;
    }
  }
}

TEST(TreeHeaderSplitter, FixedHiddenAndLockedColumns) {
  Band b;
  TTreeListColumn& first = *b.header.Columns()[0];
  first.SetOptions(first.Options() | coFixed);
  b.host.scroll = 30;
  // The fixed column keeps its edge at 100 while the rest scrolls.
  EXPECT_EQ(FindSplitterColumn(b.header, 100, false).Column, 0);
  // A scrolled edge under the fixed area does not count: col 1 ends at 130.
  EXPECT_EQ(FindSplitterColumn(b.header, 130, false).Column, 1);
  b.host.scroll = 70;  // col 1's edge at 90, beneath the fixed column
  EXPECT_EQ(FindSplitterColumn(b.header, 92, false).Column, ColumnNone);
  EXPECT_EQ(FindSplitterColumn(b.header, 99, false).Column, 0);

  Band c;
  TTreeListColumn& middle = *c.header.Columns()[1];
  middle.SetOptions(middle.Options() & ~coResizable);
  EXPECT_EQ(FindSplitterColumn(c.header, 160, false).Column, ColumnNone);
  middle.SetOptions(middle.Options() & ~coVisible);  // hidden: the next edge is at 180
  EXPECT_EQ(FindSplitterColumn(c.header, 160, false).Column, ColumnNone);
  EXPECT_EQ(FindSplitterColumn(c.header, 180, false).Column, 2);
  EXPECT_EQ(FindSplitterColumn(c.header, 180, false, [](TColumnIndex col) { return col != 2; }).Column, ColumnNone);
}

TEST(TreeHeaderSplitter, DropPositionFollowsTheHalfReleasedOn) {
  struct Case {
    TColumnPosition dragged, target;
    bool left;
    TColumnPosition expected;
  } cases[] = {
      {0, 2, false, 2}, {0, 2, true, 1}, {3, 1, true, 1}, {3, 1, false, 2}, {1, 0, true, 0}, {0, 1, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeaderDropPosition(c.dragged, c.target, c.left), c.expected)
        << c.dragged << " onto " << c.target << (c.left ? " left" : " right");
}
