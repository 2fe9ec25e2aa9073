// The skinned page control: tabs chosen by presses (never a disabled one),
// the pages shown and hidden with them, and the tab band's colours.
#include "ui/skinned_page_control.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "testkit/shot_on_failure.h"
using namespace ui;

TEST(UiSkinnedPageControl, PressedTabsShowTheirPagesAndTheBandIsSkinned) {
  TForm form;
  form.SetBounds(60, 60, 400, 300);
  auto* pc = new TSkinnedPageControl(&form.Client());
  pc->SetParent(&form.Client());
  pc->SetBounds(10, 10, 300, 200);
  TPanel& first = pc->AddPage(L"General");
  TPanel& second = pc->AddPage(L"Advanced");
  pc->AddPage(L"Locked");
  pc->SetPageEnabled(2, false);
  int changes = 0;
  pc->OnChange = [&](TSkinnedPageControl&) { ++changes; };
  form.Show();
  testkit::ShotOnFailure shot(pc->Handle(), L"pages");
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  EXPECT_TRUE(first.Visible());
  EXPECT_FALSE(second.Visible());

  auto press = [&](int tab) {
    const RECT r = pc->TabRect(tab);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::SendMessageW(pc->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(pc->Handle(), WM_LBUTTONUP, 0, at);
  };
  press(1);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  EXPECT_FALSE(first.Visible());
  EXPECT_TRUE(second.Visible());
  EXPECT_EQ(changes, 1);
  press(2);  // disabled
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);

  const testkit::Pixels p = testkit::PrintClient(pc->Handle());
  const RECT active = pc->TabRect(1), inactive = pc->TabRect(0);
  EXPECT_GT(active.left, inactive.left);
  EXPECT_EQ(p.At(active.left, active.top), static_cast<COLORREF>(0xCF8303));
  EXPECT_EQ(p.At(inactive.left, inactive.top + 5), static_cast<COLORREF>(0xCF8303));
  // The active tab opens towards its page, the others are closed.
  EXPECT_EQ(p.At((active.left + active.right) / 2, active.bottom), static_cast<COLORREF>(0xFFFCF9));
  EXPECT_EQ(p.At(inactive.left + 3, inactive.bottom), static_cast<COLORREF>(0xCF8303));
  // Rows in the tab colours: the active tab's first row is green.
  EXPECT_EQ(p.At(active.left + 3, active.top + 1), static_cast<COLORREF>(0x1AA63C));
  EXPECT_EQ(p.At(inactive.left + 3, inactive.top + 1), static_cast<COLORREF>(0xFEF4E9));
  EXPECT_EQ(p.At(p.width - 1, p.height - 1), static_cast<COLORREF>(0x808080));
}
