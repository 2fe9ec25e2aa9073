#pragma once
// A borderless form holding one string tree that fills it, with the colours
// the window tests look for, and keeping the picture of a failing check.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "treeview/win/string_tree_list.h"

namespace treetest {

constexpr COLORREF kLine = RGB(192, 0, 192);
constexpr COLORREF kSel = RGB(51, 102, 204);
constexpr COLORREF kGrid = RGB(0, 128, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A borderless form holding one string tree that fills it.
struct Scene {
  TForm form;
  std::unique_ptr<TStringTreeList> tree;
  explicit Scene(int columns = 2, int width = 400, int height = 300) {
    form.SetBorderStyle(TFormBorderStyle::bsNone);
    form.SetBounds(0, 0, width, height);
    TTreeListCreateArgs args;
    args.parent = &form.Client();
    args.align = TAlign::alClient;
    args.borderStyle = tbsNone;
    args.scrollBars = ssNone;
    tree.reset(TStringTreeList::Create(args));
    tree->SetPaintOptions((tree->PaintOptions & ~toThemeAware) | toShowHorzGridLines);
    tree->SetColor(kWhite);
    tree->Colors.SetColor(TTLColors::TreeLineColor, kLine);
    tree->Colors.SetColor(TTLColors::GridLineColor, kGrid);
    for (int i : {TTLColors::FocusedSelectionColor, TTLColors::FocusedSelectionBorderColor,
                  TTLColors::UnfocusedSelectionColor, TTLColors::UnfocusedSelectionBorderColor})
      tree->Colors.SetColor(i, kSel);
    tree->SelectionOptions |= toFullRowSelect;
    for (int i = 0; i < columns; ++i) tree->Header().Columns().Add()->SetWidth(i == 0 ? 150 : 100);
    tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText.clear(); };
    form.Show();
    testkit::PumpUntil([&] { return ::IsWindowVisible(tree->Handle()) != FALSE; });
  }
  HWND Wnd() { return tree->Handle(); }
  testkit::Pixels Print() { return testkit::PrintClient(Wnd()); }
};

// Keeps the picture of a failing check beside the test's build folder.
inline void KeepShot(const testkit::Pixels& p, const char* name) {
  if (!::testing::Test::HasFailure()) return;
  testkit::SaveBmp(p, L"treeview_" + std::wstring(name, name + std::strlen(name)) + L".bmp");
}

}  // namespace treetest
