#pragma once
// Popup menus built from a tree of TMenuItem objects. Items can be owner
// drawn: a window that shows one of our menus forwards WM_MEASUREITEM and
// WM_DRAWITEM to TMenuItem::HandleMeasureItem / HandleDrawItem, which find
// the item (only items alive in this process are recognised) and call its
// events with a canvas.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/gdi_handles.h"
#include "framework/graphics.h"

// An owner-drawn item is measured: width and height come preset to the
// framework's own measure (the caption's extent with its margins, or the
// separator's size), for the handler to change.
struct TMenuMeasureItemEvent {
  TCanvas& canvas;
  int width = 0;
  int height = 0;
};

class TMenuItem;
class TImageList;

enum TOwnerDrawStateBits : unsigned {
  odSelected = 1,
  odGrayed = 2,
  odDisabled = 4,
  odChecked = 8,
  odFocused = 16,
  odDefault = 32,
  odNoAccel = 64,
};
using TOwnerDrawState = unsigned;

class TMenuItem {
 public:
  TMenuItem();
  explicit TMenuItem(std::wstring caption);
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  // "-" makes a separator; "&" marks the accelerator letter.
  std::wstring Caption;
  intptr_t Tag = 0;
  bool Enabled = true;
  bool Visible = true;
  // Shown in bold; at most one per menu level is meaningful.
  bool Default = false;
  // Radio items of one GroupIndex under one parent check one another out.
  bool RadioItem = false;
  int GroupIndex = 0;
  // Toggle Checked (or check a radio item) on click.
  bool AutoCheck = false;
  int ImageIndex = -1;

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool IsLine() const { return Caption == L"-"; }

  std::function<void(TMenuItem& sender)> OnClick;
  // Called for owner-drawn items: set width and height.
  std::function<void(TMenuItem& sender, TMenuMeasureItemEvent& event)> OnMeasureItem;
  std::function<void(TMenuItem& sender, TCanvas& canvas, const RECT& rect, TOwnerDrawState state)> OnAdvancedDrawItem;

  // Children, owned; Add takes ownership and returns the item.
  TMenuItem& Add(std::unique_ptr<TMenuItem> item);
  TMenuItem& Add(std::wstring caption, std::function<void(TMenuItem&)> onClick = {});
  // Removes and frees a child.
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const;
  // The command id this item has in a built menu.
  UINT Command() const { return command_; }

  // Runs AutoCheck, then OnClick (inside the exception barrier).
  void Click();

  // Builds a popup menu of the visible children. Owner-drawn items carry
  // the item's address as item data.
  fw::MenuHandle BuildPopup(bool ownerDraw) const;
  // The item of a command id in this tree, or nullptr.
  TMenuItem* FindCommand(UINT command);

  // For the window procedure of a window that shows our menus. True when
  // the message concerned one of our items (then return TRUE).
  static bool HandleMeasureItem(MEASUREITEMSTRUCT& mis);
  static bool HandleDrawItem(const DRAWITEMSTRUCT& dis);

 private:
  void AppendTo(HMENU menu, bool ownerDraw) const;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  TMenuItem* parent_ = nullptr;
  bool checked_ = false;
  UINT command_;
};

// A menu shown at a point, e.g. for a right click or the tray icon.
class TPopupMenu {
 public:
  TPopupMenu();
  ~TPopupMenu();
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;

  TMenuItem& Items() { return items_; }
  bool OwnerDraw = false;
  // Runs before the menu is built, so handlers can update the items.
  std::function<void(TPopupMenu& sender)> OnPopup;

  // Shows the menu at a screen point and returns once it is closed; the
  // chosen item's Click has run by then. Returns that item, or nullptr.
  // The menu window sends its messages to a hidden window of ours, or to
  // `owner` when given (which must then forward the owner-draw messages).
  TMenuItem* Popup(int x, int y, HWND owner = nullptr);
  // The HMENU while the menu is open, else null.
  HMENU OpenHandle() const { return open_; }

 private:
  TMenuItem items_;
  HMENU open_ = nullptr;
};
