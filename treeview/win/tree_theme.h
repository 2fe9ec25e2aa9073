#pragma once
// Visual styles for the tree: whether they are on for the process, one
// theme class held open for the length of a drawing step, and the part and
// state numbers the tree draws with. All calls go through the framework's
// late-bound table, so a system without visual styles draws classic.
#include <windows.h>

#include "framework/late_bound.h"

namespace treeview {

namespace treetheme {

// Parts and states of the "TREEVIEW" class.
constexpr int TVP_TREEITEM = 1, TVP_GLYPH = 2, TVP_HOTGLYPH = 4;
constexpr int TREIS_NORMAL = 1, TREIS_HOT = 2, TREIS_SELECTED = 3, TREIS_SELECTEDNOTFOCUS = 5, TREIS_HOTSELECTED = 6;
constexpr int GLPS_CLOSED = 1, GLPS_OPENED = 2;
// "BUTTON": radio button, check box, push button.
constexpr int BP_PUSHBUTTON = 1, BP_RADIOBUTTON = 2, BP_CHECKBOX = 3;
// "HEADER": item and the band right of the last item.
constexpr int HP_HEADERITEM = 1, HP_HEADERITEMRIGHT = 2;
constexpr int HIS_NORMAL = 1, HIS_HOT = 2, HIS_PRESSED = 3;
// "EDIT": the text field, whose edge is the themed client edge.
constexpr int EP_EDITTEXT = 1, ETS_NORMAL = 1;

// Visual styles are active and applied to this process.
bool ThemesEnabled();
// The explorer look needs Windows 6 or later.
bool WindowsVistaOrLater();

// One theme class of a window, closed on leaving.
class ThemeData {
 public:
  ThemeData(HWND wnd, const wchar_t* classList);
  ~ThemeData();
  ThemeData(const ThemeData&) = delete;
  ThemeData& operator=(const ThemeData&) = delete;
  bool Valid() const { return theme_ != nullptr; }
  // False when the class is not open or the theme refused the part.
  bool DrawBackground(HDC dc, int part, int state, const RECT& r, const RECT* clip = nullptr) const;
  // The part's true size for a 100 x 100 rectangle; false when unknown.
  bool PartSize(HDC dc, int part, int state, SIZE& size) const;

 private:
  fw::ThemeHandle theme_ = nullptr;
};

}  // namespace treetheme

}  // namespace treeview
