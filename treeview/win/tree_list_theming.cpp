// The tree under visual styles: when it paints themed, the explorer look,
// and the themed client edge of the non-client area.
#include "framework/gdi_handles.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_theme.h"

namespace treeview {

bool TTreeListControl::UsesExplorerTheme() const {
  return InState(tsUseThemes) && (PaintOptions & toUseExplorerTheme) && treetheme::WindowsVistaOrLater();
}

void TTreeListControl::UpdateThemeState() {
  if (!HandleAllocated()) return;
  const bool themed = (PaintOptions & toThemeAware) && treetheme::ThemesEnabled();
  if (themed)
    TBaseTreeList::DoStateChange(tsUseThemes);
  else
    TBaseTreeList::DoStateChange(0, tsUseThemes);
  // The explorer look is the window's theme; without it the window goes
  // back to the plain one, so removing the option shows at once. Setting a
  // window theme sends WM_THEMECHANGED, which decides again: the state is
  // recorded first so that the answer finds nothing left to change.
  const bool explorer = UsesExplorerTheme();
  const auto setTheme = fw::LateBound().SetWindowTheme;
  if (setTheme && explorer != explorerWindowTheme_) {
    explorerWindowTheme_ = explorer;
    setTheme(Handle(), explorer ? L"explorer" : nullptr, nullptr);
  }
}

void TTreeListControl::PaintThemedBorder(HRGN UpdateRegion) {
  // The edge of an edit box: what the system's own themed controls show
  // around their client area.
  treetheme::ThemeData theme(Handle(), L"EDIT");
  if (!theme.Valid()) return;
  RECT w;
  ::GetWindowRect(Handle(), &w);
  ::OffsetRect(&w, -w.left, -w.top);
  RECT inner = w;
  ::InflateRect(&inner, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
  UINT flags = DCX_WINDOW | DCX_CACHE | DCX_CLIPSIBLINGS;
  fw::RegionHandle copy;
  if (UpdateRegion && UpdateRegion != reinterpret_cast<HRGN>(1)) {
    // GetDCEx owns a region it is given; it gets a copy.
    copy.Reset(::CreateRectRgn(0, 0, 0, 0));
    ::CombineRgn(copy.Get(), UpdateRegion, nullptr, RGN_COPY);
    flags |= DCX_INTERSECTRGN;
  }
  HDC dc = ::GetDCEx(Handle(), copy.Get(), flags);
  if (!dc) return;
  if (flags & DCX_INTERSECTRGN) copy.Release();
  // Only the edge ring: the client and the header band are not touched.
  ::ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  theme.DrawBackground(dc, treetheme::EP_EDITTEXT, treetheme::ETS_NORMAL, w);
  ::ReleaseDC(Handle(), dc);
}

}  // namespace treeview
