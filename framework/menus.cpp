/*
 * Builds Windows popup menus from a tree of owned items and routes the user's choice back to the
 * item. An item gets a command id when constructed; building writes that id and the item's address
 * into the native menu, so a returned id leads back through a tree search and an owner-draw
 * message leads back through the address. A set of living items guards the second way, since an
 * address is looked up there before it is used. Showing a menu runs the popup handler, builds a
 * fresh native menu, tracks it until it closes and then clicks the chosen item.
 */
#include "framework/menus.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "framework/exception_barrier.h"

namespace {

// Items alive in this process: item data of an owner-draw message is
// trusted only when it names one of them.
std::set<const TMenuItem*>& LiveItems() {
  // Allocated once and never deleted, so items destroyed during program exit can still remove
  // themselves.
  static auto* items = new std::set<const TMenuItem*>;
  return *items;
}

UINT NextCommand() {
  static UINT next = 0x100;
  // Ids run from 0x100 to 0xEFFF: after 0xEFFF the next is 0x100 again. Zero is never given out,
  // which lets Popup read 0 as "nothing chosen".
  if (++next >= 0xF000) next = 0x100;  // stay below the system commands
  return next;
}

// Creates a new font on each call, owned by the returned handle. If the metrics cannot be read the
// handle is empty, and the callers leave the canvas font as it is.
fw::FontHandle MenuFont() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof(m);
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0))
    return fw::FontHandle(::CreateFontIndirectW(&m.lfMenuFont));
  return fw::FontHandle();
}

}  // namespace

TMenuItem::TMenuItem() : command_(NextCommand()) { LiveItems().insert(this); }

TMenuItem::TMenuItem(std::wstring caption) : TMenuItem() { Caption = std::move(caption); }

TMenuItem::~TMenuItem() {
  // Leaves the set first, so an owner-draw message arriving while the children are freed no longer
  // finds this item.
  LiveItems().erase(this);
  // Children go in reverse order of creation.
  while (!items_.empty()) items_.pop_back();
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Only checking a radio item touches others; unchecking one may leave its group with none
  // checked. Siblings are changed through the field, not through SetChecked, so nothing recurses.
  if (checked && RadioItem && parent_) {
    for (auto& sibling : parent_->items_)
      if (sibling.get() != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex) sibling->checked_ = false;
  }
}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
  item->parent_ = this;
  items_.push_back(std::move(item));
  // The reference is to the heap object, so it stays valid when the vector grows, until the item
  // is deleted.
  return *items_.back();
}

TMenuItem& TMenuItem::Add(std::wstring caption, std::function<void(TMenuItem&)> onClick) {
  auto item = std::make_unique<TMenuItem>(std::move(caption));
  item->OnClick = std::move(onClick);
  return Add(std::move(item));
}

void TMenuItem::Delete(int index) {
  // An index out of range is ignored, unlike operator[], which throws.
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TMenuItem::Clear() {
  while (!items_.empty()) items_.pop_back();
}

// Counts hidden siblings too, so the result can differ from the position in a built menu, where
// they are left out. An item without a parent gives -1.
int TMenuItem::MenuIndex() const {
  if (!parent_) return -1;
  for (size_t i = 0; i < parent_->items_.size(); ++i)
    if (parent_->items_[i].get() == this) return static_cast<int>(i);
  return -1;
}

void TMenuItem::Click() {
  if (!Enabled) return;
  fw::Guarded([&] {
    // Done before OnClick, so the handler sees the new state. A radio item is set and never
    // toggled off: clicking a checked one leaves it checked.
    if (AutoCheck) SetChecked(RadioItem ? true : !checked_);
    if (OnClick) OnClick(*this);
  });
}

// Depth first, starting with this item itself; the first match wins.
TMenuItem* TMenuItem::FindCommand(UINT command) {
  if (command_ == command) return this;
  for (auto& child : items_)
    if (TMenuItem* found = child->FindCommand(command)) return found;
  return nullptr;
}

void TMenuItem::AppendTo(HMENU menu, bool ownerDraw) const {
  for (const auto& child : items_) {
    if (!child->Visible) continue;
    UINT flags = 0;
    if (child->IsLine()) flags |= MF_SEPARATOR;
    if (!child->Enabled) flags |= MF_GRAYED;
    if (child->checked_) flags |= MF_CHECKED;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_DATA;
    info.wID = child->command_;
    // HandleMeasureItem and HandleDrawItem get this address back as itemData, so a native menu
    // holds plain pointers to items it does not own.
    info.dwItemData = reinterpret_cast<ULONG_PTR>(child.get());
    info.fType = child->IsLine() ? MFT_SEPARATOR : MFT_STRING;
    if (child->RadioItem) info.fType |= MFT_RADIOCHECK;
    if (ownerDraw) info.fType |= MFT_OWNERDRAW;
    info.fState =
        (child->Enabled ? 0u : MFS_GRAYED) | (child->checked_ ? MFS_CHECKED : 0u) | (child->Default ? MFS_DEFAULT : 0u);
    // Owner-drawn items get no text here, as their caption is measured and painted from the item
    // itself.
    if (!child->IsLine() && !ownerDraw) {
      info.fMask |= MIIM_STRING;
      info.dwTypeData = const_cast<wchar_t*>(child->Caption.c_str());
    }
    fw::MenuHandle sub;
    if (!child->items_.empty()) {
      // Recurses through AppendTo, one native menu per level.
      sub = child->BuildPopup(ownerDraw);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub.Get();
    }
    // Inserting at the current count appends. A menu destroys its submenus along with itself, so
    // the handle is released only on success; after a failure `sub` still owns the submenu.
    if (::InsertMenuItemW(menu, ::GetMenuItemCount(menu), TRUE, &info)) sub.Release();  // owned by `menu` now
  }
}

fw::MenuHandle TMenuItem::BuildPopup(bool ownerDraw) const {
  fw::MenuHandle menu(::CreatePopupMenu());
  if (menu) AppendTo(menu.Get(), ownerDraw);
  return menu;
}

bool TMenuItem::HandleMeasureItem(MEASUREITEMSTRUCT& mis) {
  if (mis.CtlType != ODT_MENU) return false;
  auto* item = reinterpret_cast<TMenuItem*>(mis.itemData);
  // Compares the address without reading through it, so a stale or foreign value is turned down
  // before any access.
  if (!LiveItems().count(item)) return false;
  return fw::Guarded(false, [&] {
    // WM_MEASUREITEM brings no device context, so the text is measured on one obtained here.
    fw::ClientDC screen(nullptr);
    TCanvas canvas(screen.Get());
    if (fw::FontHandle font = MenuFont()) canvas.Font().SetHandleValues(font.Get());
    int width, height;
    if (item->IsLine()) {
      width = 10;
      height = 5;
    } else {
      const SIZE sz = canvas.TextExtent(item->Caption);
      // A caption measuring 80 by 15 gives a width of 104 and a height of 21, or the system's menu
      // bar height if that is larger.
      width = sz.cx + 24;
      height = std::max<int>(sz.cy + 6, ::GetSystemMetrics(SM_CYMENU));
    }
    TMenuMeasureItemEvent event{canvas, width, height};
    if (item->OnMeasureItem) item->OnMeasureItem(*item, event);
    // A negative size from the handler becomes 0; cast to unsigned it would turn into a huge one.
    mis.itemWidth = static_cast<UINT>(std::max(event.width, 0));
    mis.itemHeight = static_cast<UINT>(std::max(event.height, 0));
    return true;
  });
}

bool TMenuItem::HandleDrawItem(const DRAWITEMSTRUCT& dis) {
  if (dis.CtlType != ODT_MENU) return false;
  auto* item = reinterpret_cast<TMenuItem*>(dis.itemData);
  if (!LiveItems().count(item)) return false;
  return fw::Guarded(false, [&] {
    TCanvas canvas(dis.hDC);
    if (fw::FontHandle font = MenuFont()) canvas.Font().SetHandleValues(font.Get());
    TOwnerDrawState state = 0;
    if (dis.itemState & ODS_SELECTED) state |= odSelected;
    if (dis.itemState & ODS_GRAYED) state |= odGrayed;
    if (dis.itemState & ODS_DISABLED) state |= odDisabled;
    if (dis.itemState & ODS_CHECKED) state |= odChecked;
    if (dis.itemState & ODS_FOCUS) state |= odFocused;
    if (dis.itemState & ODS_DEFAULT) state |= odDefault;
    if (dis.itemState & ODS_NOACCEL) state |= odNoAccel;
    // A handler replaces the drawing entirely: not even the background is filled for it.
    if (item->OnAdvancedDrawItem) {
      item->OnAdvancedDrawItem(*item, canvas, dis.rcItem, state);
      return true;
    }
    // Plain drawing for items without a handler.
    const bool selected = (state & odSelected) != 0;
    canvas.Brush().SetColor(selected ? clHighlight : clMenu);
    canvas.FillRect(dis.rcItem);
    if (item->IsLine()) {
      const int y = (dis.rcItem.top + dis.rcItem.bottom) / 2;
      canvas.Pen().SetColor(clBtnShadow);
      canvas.MoveTo(dis.rcItem.left + 2, y);
      canvas.LineTo(dis.rcItem.right - 2, y);
      return true;
    }
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // Grey wins over the selection colour, so a disabled item stays grey while highlighted.
    canvas.Font().SetColor((state & (odGrayed | odDisabled)) ? clGrayText : selected ? clHighlightText : clMenuText);
    if (item->Default) canvas.Font().SetStyle(fsBold);
    RECT r = dis.rcItem;
    // Takes 20 of the 24 units HandleMeasureItem adds to the width, leaving 4 to the right of the
    // text.
    r.left += 20;
    canvas.DrawText(item->Caption, r, DT_SINGLELINE | DT_VCENTER | ((state & odNoAccel) ? DT_HIDEPREFIX : 0u));
    return true;
  });
}

// ---- TPopupMenu

namespace {

// A message the item handlers turn down goes on to the default procedure.
LRESULT CALLBACK MenuOwnerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MEASUREITEM && TMenuItem::HandleMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lp))) return TRUE;
  if (msg == WM_DRAWITEM && TMenuItem::HandleDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp))) return TRUE;
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

HWND MenuOwnerWindow() {
  // Created on first use and kept. A window's messages go to the thread that created it.
  static HWND wnd = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuOwnerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TwMenuOwner";
    ::RegisterClassW(&wc);
    // A real (not message-only) window: popup menus need a window that can
    // be foreground. It is never shown.
    return ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
  }();
  return wnd;
}

}  // namespace

TPopupMenu::TPopupMenu() = default;
TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Popup(int x, int y, HWND owner) {
  // Runs before the build, so changes the handler makes to items or to OwnerDraw show in this
  // menu.
  if (OnPopup) fw::Guarded([&] { OnPopup(*this); });
  fw::MenuHandle menu = items_.BuildPopup(OwnerDraw);
  if (!menu) return nullptr;
  HWND target = owner ? owner : MenuOwnerWindow();
  // Without the foreground the menu would not close on a click elsewhere.
  ::SetForegroundWindow(target);
  open_ = menu.Get();
  // TPM_RETURNCMD makes the call wait and return the chosen id instead of sending WM_COMMAND; 0
  // means the menu was closed without a choice or could not be shown.
  const UINT command = static_cast<UINT>(::TrackPopupMenuEx(
      menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, target, nullptr));
  open_ = nullptr;
  // Lets the menu's own messages finish, as the system asks.
  ::PostMessageW(target, WM_NULL, 0, 0);
  if (command == 0) return nullptr;
  // Searched only after the menu has closed, so an item removed meanwhile is not found and the
  // result is nullptr. Click runs with OpenHandle already null again.
  TMenuItem* item = items_.FindCommand(command);
  if (item) item->Click();
  return item;
}
