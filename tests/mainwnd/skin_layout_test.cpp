// The skin table and the caption band's hit tests, natively and under Wine.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "mainwnd/layout/caption_geometry.h"
#include "mainwnd/layout/skin_table.h"

using namespace mainwnd;

namespace {

// Tahoma 8 pt widths of "About", "Settings", "Help" and the three button
// pictures the build draws.
TCaptionSizes Sizes() {
  TCaptionSizes s;
  s.linkWidth = {30, 44, 25};
  s.button = {{{40, 20}, {28, 20}, {28, 20}}};
  return s;
}

TEST(SkinTable, NamesKindsAndLooks) {
  std::set<std::wstring> names;
  int bitmaps = 0;
  for (int i = 0; i < kSkinImageCount; ++i) {
    const std::wstring name = SkinImageNames()[static_cast<size_t>(i)];
    names.insert(name);
    EXPECT_EQ(SkinImageSlot(name), i);
    const bool bmp = name.ends_with(L".bmp");
    EXPECT_EQ(SkinImageIsBitmap(i), bmp) << i;
    bitmaps += bmp;
  }
  EXPECT_EQ(names.size(), 26u);
  EXPECT_EQ(bitmaps, 8);
  EXPECT_EQ(SkinImageSlot(L"title_BKGRD.BMP"), siTitleBkgrd);
  EXPECT_EQ(SkinImageSlot(L"CLOSE_BTN_LIGHT.png"), siCloseBtnLight);
  for (const wchar_t* other : {L"", L"Title_Bkgrd", L"Title_Bkgrd.bmp ", L"..\\Title_Bkgrd.bmp", L"clksnd.wav"})
    EXPECT_EQ(SkinImageSlot(other), -1);
  EXPECT_FALSE(SkinImageIsBitmap(-1));
  EXPECT_FALSE(SkinImageIsBitmap(kSkinImageCount));

  struct Look {
    int skin;
    int height, band, border, cornerW, cornerH;
    uint32_t colour;
    bool sides;
    const wchar_t* folder;
  };
  const Look looks[] = {
      {0, 580, 87, 1, 0, 0, 0xC08000, false, L"C:\\App\\User Interface\\UIPath_0\\"},
      {1, 560, 90, 0, 42, 18, 0x000000, true, L"C:\\App\\User Interface\\UIPath_1\\"},
      // An index that is no skin takes the default one.
      {2, 580, 87, 1, 0, 0, 0xC08000, false, L"C:\\App\\User Interface\\UIPath_0\\"},
      {-1, 580, 87, 1, 0, 0, 0xC08000, false, L"C:\\App\\User Interface\\UIPath_0\\"},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(l.skin);
    const TSkinLook look = SkinLook(l.skin);
    EXPECT_EQ(look.windowHeight, l.height);
    EXPECT_EQ(look.captionBand, l.band);
    EXPECT_EQ(look.borderWidth, l.border);
    EXPECT_EQ(look.cornerWidth, l.cornerW);
    EXPECT_EQ(look.cornerHeight, l.cornerH);
    EXPECT_EQ(look.fontColour, l.colour);
    EXPECT_EQ(look.sideBorders, l.sides);
    EXPECT_EQ(SkinFolder(L"C:\\App\\", l.skin), l.folder);
  }
  EXPECT_EQ(SkinFolder(L"C:\\App", 1), L"C:\\App\\User Interface\\UIPath_1\\");
}

TEST(SkinCaption, HitTestsAtTheEdges) {
  const TCaptionSizes sizes = Sizes();
  struct Probe {
    int x, y;
    int link;    // CaptionLinkAt
    int button;  // CaptionButtonAt
  };
  const Probe probes[] = {
      // Buttons from the right: close 764..791, minimise 736..763, the
      // function button 696..735, all 20 high.
      {791, 0, -1, ciClose},
      {764, 19, -1, ciClose},
      {792, 5, -1, -1},
      {791, 20, -1, -1},
      {763, 10, -1, ciMinimize},
      {736, 10, -1, ciMinimize},
      {735, 10, -1, ciAdvFunction},
      {696, 0, -1, ciAdvFunction},
      {695, 10, -1, -1},
      {-5, -5, -1, -1},
      // Links from the right: Help 755..779, Settings 694..737, About
      // 647..676, rows 68..78.
      {779, 70, ciHelp, -1},
      {755, 68, ciHelp, -1},
      {779, 78, ciHelp, -1},
      {779, 79, -1, -1},
      {779, 80, -1, -1},
      {780, 70, -1, -1},
      {754, 70, -1, -1},
      {737, 70, ciSettings, -1},
      {694, 72, ciSettings, -1},
      {738, 70, -1, -1},
      {693, 70, -1, -1},
      {676, 70, ciAbout, -1},
      {647, 70, ciAbout, -1},
      {646, 70, -1, -1},
      {700, 67, -1, -1},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(CaptionLinkAt(p.x, p.y, 795, sizes), p.link);
    EXPECT_EQ(CaptionButtonAt(p.x, p.y, 795, sizes), p.button);
    EXPECT_EQ(CaptionItemAt(p.x, p.y, 795, sizes), p.link != -1 ? p.link : p.button);
  }
  EXPECT_EQ(CaptionButtonGroupWidth(sizes), 99);
  EXPECT_EQ(CaptionItemRect(ciClose, 795, sizes), (TLayoutBox{764, 0, 792, 20}));
  EXPECT_EQ(CaptionItemRect(ciAbout, 795, sizes), (TLayoutBox{647, 68, 677, 79}));
  EXPECT_EQ(CaptionItemRect(ciNone, 795, sizes), TLayoutBox{});
}

TEST(SkinCaption, MissingPicturesTakeNoRoom) {
  // A skin without button pictures: the buttons measure 0 and are never
  // hit, and the links keep their places.
  TCaptionSizes sizes = Sizes();
  sizes.button = {};
  for (int x = 690; x < 795; ++x) EXPECT_EQ(CaptionButtonAt(x, 5, 795, sizes), -1) << x;
  EXPECT_EQ(CaptionButtonGroupWidth(sizes), 3);
  EXPECT_EQ(CaptionLinkAt(779, 70, 795, sizes), ciHelp);
  // A missing text width leaves its link unhit and moves the next along.
  sizes.linkWidth = {30, 0, 25};
  EXPECT_EQ(CaptionLinkAt(737, 70, 795, sizes), -1);
  EXPECT_EQ(CaptionItemRect(ciAbout, 795, sizes), (TLayoutBox{691, 68, 721, 79}));
}

}  // namespace
