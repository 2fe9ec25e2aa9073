/*
 * Maps picture slots to file names and back, and turns a skin number into its measures, colours
 * and folder. The name table is the one source for both directions and for telling bitmaps from
 * PNG pictures; the folder is built from the name that the look of the skin supplies.
 */
#include "mainwnd/layout/skin_table.h"

#include "base/text.h"
using namespace base;

namespace mainwnd {

// The order must match TSkinImage, because a slot number is used directly as the index. A new
// picture needs its place in both and a higher kSkinImageCount.
const std::array<const wchar_t*, kSkinImageCount>& SkinImageNames() {
  static const std::array<const wchar_t*, kSkinImageCount> names = {
      L"Title_Bkgrd.bmp",
      L"SelectMenu_Bkgrd.bmp",
      L"BottomDrwLine.bmp",
      L"HomeTop_Bkgrd.bmp",
      L"MainBody_Bkgrd.bmp",
      L"HomePageMenu.png",
      L"SoftwareDelMenu.png",
      L"SoftwareSmartDelMenu.png",
      L"SoftwareSpecialDelMenu.png",
      L"SoftwareForceDelMenu.png",
      L"SoftwareMoverMenu.png",
      L"AdvancedToolMenu.png",
      L"App_Title.png",
      L"App_Logo.png",
      L"AdvFunction_Btn.png",
      L"Minimize_Btn.png",
      L"Close_Btn.png",
      L"AdvFunction_Btn_Light.png",
      L"Minimize_Btn_Light.png",
      L"Close_Btn_Light.png",
      L"UnSelMenuItem.bmp",
      L"LeftBorder.bmp",
      L"RightBorder.bmp",
      L"LeftBottomRound.png",
      L"RightBottomRound.png",
      L"LeftTopRound.png",
  };
  return names;
}

bool SkinImageIsBitmap(int slot) {
  // Lets the -1 of SkinImageSlot come in without indexing outside the table.
  if (slot < 0 || slot >= kSkinImageCount) return false;
  return AsciiUpper(SkinImageNames()[static_cast<size_t>(slot)]).find(L"BMP") != std::wstring::npos;
}

int SkinImageSlot(std::wstring_view name) {
  for (int i = 0; i < kSkinImageCount; ++i)
    if (AsciiSameText(name, SkinImageNames()[static_cast<size_t>(i)])) return i;
  return -1;
}

TSkinLook SkinLook(int skin) {
  // Folds unknown skin numbers to 0, so the sums below see just 0 or 1: the band is 87 or 90 high.
  const int s = skin == 1 ? 1 : 0;
  TSkinLook look{};
  look.folderName = s == 0 ? L"UIPath_0" : L"UIPath_1";
  look.windowHeight = s == 0 ? 580 : 560;
  look.fontColour = s == 0 ? 0xC08000u : 0x000000u;
  look.captionBand = 87 + 3 * s;
  look.borderWidth = s == 0 ? 1 : 0;  // |s - 1|
  look.cornerWidth = 42 * s;
  look.cornerHeight = 18 * s;
  look.sideBorders = s == 1;
  return look;
}

std::wstring SkinFolder(const std::wstring& programFolder, int skin) {
  std::wstring folder = programFolder;
  // An empty program folder gets no backslash, which keeps the result a relative path instead of
  // one from the drive's root.
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + L"User Interface\\" + SkinLook(skin).folderName + L"\\";
}

}  // namespace mainwnd
