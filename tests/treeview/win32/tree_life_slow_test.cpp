// The tree control's life many times over: GDI use stays flat. Slow under
// Wine (a window made and destroyed 200 times), hence its own executable.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/treeview/win32/tree_scene.h"
using namespace treeview;

namespace {
using namespace treetest;

// The highest GDI handle slot a burst of new objects reaches: fresh objects
// fill the free slots first, so leaked objects push it up.
unsigned GdiHighWater() {
  std::vector<HBRUSH> brushes;
  unsigned high = 0;
  for (int i = 0; i < 3000; ++i) {
    HBRUSH b = ::CreateSolidBrush(RGB(i & 0xFF, 0, 0));
    brushes.push_back(b);
    high = std::max<unsigned>(high, LOWORD(reinterpret_cast<uintptr_t>(b)));
  }
  for (HBRUSH b : brushes) ::DeleteObject(b);
  return high;
}

TEST(TreeLife, CreateAndDestroyKeepHandleCountsStable) {
  auto counts = [] {
    return std::make_pair(::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS),
                          ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS));
  };
  bool counted;
  {
    const auto a = counts();
    std::vector<HBRUSH> brushes;
    for (int i = 0; i < 20; ++i) brushes.push_back(::CreateSolidBrush(RGB(i, 0, 0)));
    counted = counts().first >= a.first + 20;
    for (HBRUSH br : brushes) ::DeleteObject(br);
  }
  // The tree's own life, many times over in one form.
  Scene host(0, 200, 100);
  host.tree.reset();
  auto cycle = [&] {
    TTreeListCreateArgs args;
    args.parent = &host.form.Client();
    args.align = TAlign::alClient;
    std::unique_ptr<TStringTreeList> tree(TStringTreeList::Create(args));
    tree->Header().Columns().Add();
    tree->SetRootNodeCount(5);
    tree->SetMiscOptions(tree->MiscOptions | toCheckSupport);
    tree->Header().SetOptions(tree->Header().Options() | hoVisible);
    testkit::PrintClient(tree->Handle());
    RECT w;
    ::GetWindowRect(tree->Handle(), &w);
    testkit::Capture band(w.right - w.left, w.bottom - w.top);
    ::SendMessageW(tree->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(band.DC()), PRF_NONCLIENT);
  };
  for (int i = 0; i < 5; ++i) cycle();  // process-wide sets and caches settle
  const auto before = counts();
  const unsigned highBefore = GdiHighWater();
  for (int i = 0; i < 200; ++i) cycle();
  if (counted) {
    const auto after = counts();
    EXPECT_LE(after.first, before.first + 2);
    EXPECT_LE(after.second, before.second + 2);
  } else {
    // Wine does not count GUI resources: the handle table's high water
    // stands in for the GDI count (4 per slot in the handle's low word).
    EXPECT_LE(GdiHighWater(), highBefore + 4 * 4);
  }
}

}  // namespace
