#pragma once
// The two skins of the main window: the 26 pictures each skin folder holds,
// in the order of the picture store, and what a skin changes in the window
// (height, font colour, caption band, border, panel corner, side borders).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mainwnd {

constexpr int kSkinImageCount = 26;
constexpr int kSkinCount = 2;

// The picture store's slots, by file name.
enum TSkinImage : int {
  siTitleBkgrd,
  siSelectMenuBkgrd,
  siBottomDrwLine,
  siHomeTopBkgrd,
  siMainBodyBkgrd,
  siHomePageMenu,
  siSoftwareDelMenu,
  siSoftwareSmartDelMenu,
  siSoftwareSpecialDelMenu,
  siSoftwareForceDelMenu,
  siSoftwareMoverMenu,
  siAdvancedToolMenu,
  siAppTitle,
  siAppLogo,
  siAdvFunctionBtn,
  siMinimizeBtn,
  siCloseBtn,
  siAdvFunctionBtnLight,
  siMinimizeBtnLight,
  siCloseBtnLight,
  siUnSelMenuItem,
  siLeftBorder,
  siRightBorder,
  siLeftBottomRound,
  siRightBottomRound,
  siLeftTopRound,
};

const std::array<const wchar_t*, kSkinImageCount>& SkinImageNames();
// A slot whose name holds "BMP" (in upper case) keeps a bitmap, every other
// one a PNG picture.
bool SkinImageIsBitmap(int slot);
// The slot of a file name (compared without regard to ASCII case), or -1
// for a name that is none of the 26.
int SkinImageSlot(std::wstring_view name);

struct TSkinLook {
  const wchar_t* folderName;  // under "User Interface\"
  int windowHeight;
  uint32_t fontColour;  // of the home buttons and the update label, 0x00BBGGRR
  int captionBand;      // height of the caption band
  int borderWidth;      // of the frame around the client area
  int cornerWidth;      // ellipse of the panel's rounded corner (0: square)
  int cornerHeight;
  bool sideBorders;  // the side border pictures are shown
};
// The look of skin `skin` (0 or 1; anything else is skin 0).
TSkinLook SkinLook(int skin);
constexpr int kSkinWindowWidth = 795;
// The caption band's height before any skin is applied.
constexpr int kInitialCaptionBand = 88;

// The skin's folder below the program folder (with its trailing
// backslash): "<programFolder>User Interface\UIPath_<s>".
std::wstring SkinFolder(const std::wstring& programFolder, int skin);

}  // namespace mainwnd
