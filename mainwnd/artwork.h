#pragma once
// The pictures linked into the program (mainwnd/artwork.rc, drawn by the
// build): the splash background, the about box background, the logo and
// the home page's pictures.
#include <memory>

#include "framework/graphic.h"

namespace mainwnd {

inline constexpr wchar_t kSplashPicture[] = L"SPLASH_PNG";
inline constexpr wchar_t kAboutPicture[] = L"ABOUT_PNG";
inline constexpr wchar_t kLogoPicture[] = L"LOGO_PNG";
// The home page's sign on the notice board and the strip along its bottom.
inline constexpr wchar_t kHomeLogoPicture[] = L"HOME_LOGO_PNG";
inline constexpr wchar_t kHomeBottomPicture[] = L"HOME_BOTTOM_PNG";

// The picture of that name in the running executable; null when the
// executable has none or it cannot be read (the window then shows its
// colour instead).
std::unique_ptr<TGraphic> LoadLinkedPicture(const wchar_t* name);

}  // namespace mainwnd
