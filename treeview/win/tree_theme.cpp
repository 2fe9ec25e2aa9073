/*
 * Wraps the theme calls so that a missing library function, an unopened class or a failed call all
 * come back as false, leaving the caller free to draw classic.
 */
#include "treeview/win/tree_theme.h"

namespace treeview {

namespace treetheme {

bool ThemesEnabled() {
  const auto& f = fw::LateBound();
  return f.IsThemeActive && f.IsAppThemed && f.OpenThemeData && f.IsThemeActive() && f.IsAppThemed();
}

bool WindowsVistaOrLater() {
  // GetVersion reports the version the manifest allows; 6 is all that
  // matters here.
  return LOBYTE(LOWORD(::GetVersion())) > 5;
}

ThemeData::ThemeData(HWND wnd, const wchar_t* classList) {
  const auto& f = fw::LateBound();
  // Opened only when it can also be closed, so the destructor needs no check of its own.
  if (f.OpenThemeData && f.CloseThemeData) theme_ = f.OpenThemeData(wnd, classList);
}

ThemeData::~ThemeData() {
  if (theme_) fw::LateBound().CloseThemeData(theme_);
}

bool ThemeData::DrawBackground(HDC dc, int part, int state, const RECT& r, const RECT* clip) const {
  const auto draw = fw::LateBound().DrawThemeBackground;
  return theme_ && draw && SUCCEEDED(draw(theme_, dc, part, state, &r, clip));
}

bool ThemeData::PartSize(HDC dc, int part, int state, SIZE& size) const {
  const auto get = fw::LateBound().GetThemePartSize;
  RECT r{0, 0, 100, 100};
  // A success with an empty size counts as unknown; callers get only sizes above zero.
  return theme_ && get && SUCCEEDED(get(theme_, dc, part, state, &r, 1, &size)) && size.cx > 0 && size.cy > 0;
}

}  // namespace treetheme

}  // namespace treeview
