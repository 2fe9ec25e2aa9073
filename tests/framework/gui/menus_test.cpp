/*
 * Checks menus and image lists against the Windows objects behind them. The menu cases build a
 * TMenuItem tree, then read the finished HMENU back through InfoAt, click items directly, hand a
 * measure request to the static handler, or run a popup that keys steer. The image list cases set
 * a list the test owns, which can grow and shrink, against the shell's lists, which are shared and
 * must outlive their wrappers.
 */
#include "framework/menus.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/image_list.h"
#include "framework/late_bound.h"
#include "gui_test_util.h"
#include "testkit/menu_keys.h"

namespace {

// Looks the entry up by position (the TRUE argument), so separators count too. Windows fills only
// the fields named in fMask; the text is not asked for, so no buffer is needed. A failed read is
// reported but does not end the test.
MENUITEMINFOW InfoAt(HMENU menu, int pos) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU;
  EXPECT_TRUE(::GetMenuItemInfoW(menu, static_cast<UINT>(pos), TRUE, &info));
  return info;
}

TEST(Menus, BuiltMenuMirrorsTheItems) {
  TMenuItem root;
  root.Add(L"&Open").Default = true;
  root.Add(L"-");
  root.Add(L"Hidden").Visible = false;
  TMenuItem& off = root.Add(L"Off");
  off.Enabled = false;
  TMenuItem& sub = root.Add(L"More");
  sub.Add(L"Inner");
  TMenuItem& checked = root.Add(L"Checked");
  checked.SetChecked(true);

  // Six items go in and five come out: without Hidden, Off moves up to position 2, More to 3 and
  // Checked to 4.
  fw::MenuHandle menu = root.BuildPopup(false);
  ASSERT_EQ(::GetMenuItemCount(menu.Get()), 5);  // the hidden item is left out
  EXPECT_TRUE(InfoAt(menu.Get(), 0).fState & MFS_DEFAULT);
  EXPECT_TRUE(InfoAt(menu.Get(), 1).fType & MFT_SEPARATOR);
  EXPECT_TRUE(InfoAt(menu.Get(), 2).fState & MFS_GRAYED);
  EXPECT_NE(InfoAt(menu.Get(), 3).hSubMenu, nullptr);
  EXPECT_TRUE(InfoAt(menu.Get(), 4).fState & MFS_CHECKED);
  EXPECT_EQ(InfoAt(menu.Get(), 4).wID, checked.Command());
  // The search goes down into submenus: Inner hangs under More, yet the root finds it and returns
  // the same object, not a copy.
  EXPECT_EQ(root.FindCommand(sub[0].Command()), &sub[0]);

  fw::MenuHandle drawn = root.BuildPopup(true);
  const MENUITEMINFOW od = InfoAt(drawn.Get(), 0);
  EXPECT_TRUE(od.fType & MFT_OWNERDRAW);
  EXPECT_EQ(od.dwItemData, reinterpret_cast<ULONG_PTR>(&root[0]));  // full 64-bit pointer
}

TEST(Menus, RadioItemsOfAGroupCheckOneAnotherOut) {
  TMenuItem root;
  TMenuItem* group1[3];
  // The reference binds to the array slot itself, so the pointers are still there for the checks
  // below.
  for (auto*& item : group1) {
    item = &root.Add(L"g1");
    item->RadioItem = true;
    item->AutoCheck = true;
    item->GroupIndex = 1;
  }
  TMenuItem& other = root.Add(L"g2");
  other.RadioItem = true;
  other.GroupIndex = 2;
  other.SetChecked(true);
  group1[0]->SetChecked(true);
  // AutoCheck makes the click check the third item, which unchecks the first because both have
  // GroupIndex 1. The item in group 2 keeps its mark, though it has the same parent.
  group1[2]->Click();
  EXPECT_FALSE(group1[0]->Checked());
  EXPECT_TRUE(group1[2]->Checked());
  EXPECT_TRUE(other.Checked());
  group1[2]->Click();  // a radio item stays checked when clicked again
  EXPECT_TRUE(group1[2]->Checked());
  // A disabled item ignores clicks.
  int clicks = 0;
  TMenuItem& disabled = root.Add(L"x", [&](TMenuItem&) { ++clicks; });
  disabled.Enabled = false;
  disabled.Click();
  EXPECT_EQ(clicks, 0);
}

TEST(Menus, OwnerDrawHandlersGetOnlyOurLiveItems) {
  TMenuItem root;
  TMenuItem& item = root.Add(L"Wide");
  TMenuItem* measured = nullptr;
  item.OnMeasureItem = [&](TMenuItem& sender, TMenuMeasureItemEvent& e) {
    measured = &sender;
    EXPECT_GT(e.canvas.TextWidth(L"W"), 0);
    e.width = 123;
    e.height = 17;
  };
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  mis.itemData = reinterpret_cast<ULONG_PTR>(&item);
  // No menu is open here: the struct is filled by hand as WM_MEASUREITEM would bring it. The
  // handler has to find the item from itemData alone and copy the event's width and height back
  // into the struct.
  ASSERT_TRUE(TMenuItem::HandleMeasureItem(mis));
  EXPECT_EQ(measured, &item);
  EXPECT_EQ(mis.itemWidth, 123u);
  EXPECT_EQ(mis.itemHeight, 17u);

  // The address of a plain int is valid memory but no menu item, so it is refused. A real item's
  // address is refused as well when the control type is not a menu: both have to match.
  int foreign = 42;
  mis.itemData = reinterpret_cast<ULONG_PTR>(&foreign);
  EXPECT_FALSE(TMenuItem::HandleMeasureItem(mis));
  mis.CtlType = ODT_LISTBOX;
  mis.itemData = reinterpret_cast<ULONG_PTR>(&item);
  EXPECT_FALSE(TMenuItem::HandleMeasureItem(mis));
}

TEST(Menus, PopupClickFiresForTheItemChosenByPostedKeys) {
  TPopupMenu popup;
  popup.OwnerDraw = true;
  std::vector<std::wstring> measured, drawn;
  std::wstring clicked;
  bool popupEvent = false;
  popup.OnPopup = [&](TPopupMenu&) { popupEvent = true; };
  for (const wchar_t* caption : {L"One", L"-", L"Two", L"Three"}) {
    TMenuItem& item = popup.Items().Add(caption, [&](TMenuItem& sender) { clicked = sender.Caption; });
    item.OnMeasureItem = [&](TMenuItem& sender, TMenuMeasureItemEvent& e) {
      measured.push_back(sender.Caption);
      e.width = 80;
      e.height = sender.IsLine() ? 4 : 18;
    };
    item.OnAdvancedDrawItem = [&](TMenuItem& sender, TCanvas& canvas, const RECT& r, TOwnerDrawState) {
      drawn.push_back(sender.Caption);
      canvas.FillRect(r);
    };
  }
  TMenuItem* chosen = nullptr;
  {
    // Popup returns only after the menu has closed, so the keys are set up before it. The first
    // Down marks One, the second passes the line and marks Two, and Return chooses it.
    testkit::MenuKeys keys({VK_DOWN, VK_DOWN, VK_RETURN}, 10000);  // the separator is skipped
    chosen = popup.Popup(100, 100);
  }
  EXPECT_TRUE(popupEvent);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Caption, L"Two");
  EXPECT_EQ(clicked, L"Two");
  // The four entries are measured once each, the separator included. Drawing is checked only for
  // One being there, since an entry can be painted again as the highlight moves.
  EXPECT_EQ(measured.size(), 4u);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), L"One"), drawn.end());
  EXPECT_EQ(popup.OpenHandle(), nullptr);
}

TEST(ImageList, OwnListAddsAndDrawsWhileSystemListsStayShared) {
  TImageList list(16, 16);
  EXPECT_FALSE(list.Shared());
  EXPECT_EQ(list.Width(), 16);
  // A red square from 4 up to, not including, 12 on a lime ground. Lime is the mask colour, so
  // drawing over white gives red at (8, 8) and leaves white at (1, 1).
  TBitmap b(16, 16);
  b.Canvas().Brush().SetColor(clLime);
  b.Canvas().FillRect({0, 0, 16, 16});
  b.Canvas().Brush().SetColor(clRed);
  b.Canvas().FillRect({4, 4, 12, 12});
  EXPECT_EQ(list.AddMasked(b, clLime), 0);
  EXPECT_EQ(list.AddIcon(::LoadIconW(nullptr, IDI_APPLICATION)), 1);
  EXPECT_EQ(list.Count(), 2);

  TBitmap target(16, 16);
  target.Canvas().Brush().SetColor(clWhite);
  target.Canvas().FillRect({0, 0, 16, 16});
  list.Draw(target.Canvas(), 0, 0, 0);
  EXPECT_EQ(target.Canvas().Pixel(8, 8), clRed);
  EXPECT_EQ(target.Canvas().Pixel(1, 1), clWhite);  // masked out
  list.Draw(target.Canvas(), 0, 0, 5);              // out of range: nothing, no crash
  EXPECT_TRUE(list.Delete(1));
  EXPECT_EQ(list.Count(), 1);

  TImageList small = TImageList::System(TImageList::SystemSize::Small);
  ASSERT_NE(small.Handle(), nullptr);
  EXPECT_TRUE(small.Shared());
  const int count = small.Count();
  // A shared list refuses additions with -1, so the count taken above must still hold at the end.
  EXPECT_EQ(small.AddIcon(::LoadIconW(nullptr, IDI_APPLICATION)), -1);
  // Kept before the move, because the moved-from wrapper can't be relied on to hold it. The raw
  // handle then shows that the list outlived its last owner here.
  HIMAGELIST handle = small.Handle();
  { TImageList moved = std::move(small); }  // goes out of scope: must not destroy
  EXPECT_EQ(ImageList_GetImageCount(handle), count);
  TImageList again = TImageList::System(TImageList::SystemSize::Small);
  EXPECT_EQ(again.Handle(), handle);
}

// The extra large list comes through the table of late-bound functions;
// this system (Wine) has the function, so the list is the shell's 48-pixel
// one, not the large list it falls back to.
TEST(ImageList, ExtraLargeSystemListComesThroughTheLateBoundTable) {
  ASSERT_NE(fw::LateBound().SHGetImageList, nullptr);
  TImageList extra = TImageList::System(TImageList::SystemSize::ExtraLarge);
  ASSERT_NE(extra.Handle(), nullptr);
  EXPECT_TRUE(extra.Shared());
  EXPECT_EQ(extra.Width(), 48);
  EXPECT_NE(extra.Handle(), TImageList::System(TImageList::SystemSize::Large).Handle());

  // Wine's own entry: the Unix name of a Windows path.
  auto toUnix = fw::LateBound().wine_get_unix_file_name;
  ASSERT_NE(toUnix, nullptr);
  // The caller owns the returned string and gives it back to the process heap below.
  char* name = toUnix(L"C:\\windows");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name[0], '/');
  ::HeapFree(::GetProcessHeap(), 0, name);
}

}  // namespace
