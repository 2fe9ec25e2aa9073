#pragma once
// The string tree of the paint tests: a borderless form holding one tree
// that fills it, with the colours the window tests look for.
#include <windows.h>
#include <gtest/gtest.h>

#include "testkit/gui_wait.h"
#include "testkit/shot_on_failure.h"
#include "testkit/tree_form.h"
#include "treeview/win/string_tree_list.h"

namespace treetest {

constexpr COLORREF kLine = RGB(192, 0, 192);
constexpr COLORREF kSel = RGB(51, 102, 204);
constexpr COLORREF kGrid = RGB(0, 128, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

struct Scene : testkit::TreeForm<> {
  explicit Scene(int columns = 2, int width = 400, int height = 300) : TreeForm(width, height) {
    tree->SetPaintOptions((tree->PaintOptions & ~treeview::toThemeAware) | treeview::toShowHorzGridLines);
    tree->SetColor(kWhite);
    tree->Colors.SetColor(treeview::TTLColors::TreeLineColor, kLine);
    tree->Colors.SetColor(treeview::TTLColors::GridLineColor, kGrid);
    for (int i : {treeview::TTLColors::FocusedSelectionColor, treeview::TTLColors::FocusedSelectionBorderColor,
                  treeview::TTLColors::UnfocusedSelectionColor, treeview::TTLColors::UnfocusedSelectionBorderColor})
      tree->Colors.SetColor(i, kSel);
    tree->SelectionOptions |= treeview::toFullRowSelect;
    for (int i = 0; i < columns; ++i) tree->Header().Columns().Add()->SetWidth(i == 0 ? 150 : 100);
    tree->OnGetText = [](treeview::TCustomStringTreeList&, treeview::TGetTextEvent& e) { e.cellText.clear(); };
    Show();
  }
  testkit::Pixels Print() { return testkit::PrintClient(Wnd()); }
};

// The modifier keys as the next key messages see them.
inline void SetModifiers(bool shift, bool ctrl) {
  BYTE keys[256];
  ::GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  keys[VK_LSHIFT] = keys[VK_RSHIFT] = keys[VK_SHIFT];
  keys[VK_LCONTROL] = keys[VK_RCONTROL] = keys[VK_CONTROL];
  ::SetKeyboardState(keys);
}

// One key pressed and released with the given modifiers. The thread's
// keyboard state can be synchronised from the display's meanwhile (another
// program's input): it is set again until it holds the modifiers.
inline void Key(HWND w, WORD vk, bool shift = false, bool ctrl = false) {
  for (int i = 0; i < 10; ++i) {
    SetModifiers(shift, ctrl);
    if ((::GetKeyState(VK_SHIFT) < 0) == shift && (::GetKeyState(VK_CONTROL) < 0) == ctrl) break;
  }
  ::SendMessageW(w, WM_KEYDOWN, vk, 1);
  ::SendMessageW(w, WM_KEYUP, vk, 0xC0000001);
  SetModifiers(false, false);
}

inline LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// A point of the tree's client area in screen coordinates, as non-client
// mouse messages carry it (the header band has negative client Y).
inline LPARAM ScreenAt(HWND w, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(w, &p);
  return At(p.x, p.y);
}

}  // namespace treetest
