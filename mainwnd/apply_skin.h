#pragma once
// ApplySkin: switches the main window to skin 0 ("Default") or 1
// ("Optional"): loads the skin's pictures into the store, then sets the
// window's size, border and region, the colour of the home buttons and the
// update label, the notice board and menu sizes, the side borders and the
// status strip, the caption band, and the rounded corner of the main panel.
//
// The window's parts come in a TSkinTargets, so the switch runs on any form
// that has them (the main window, or a test's stand-in).
#include <functional>
#include <string>
#include <vector>

class TControl;
class TForm;
class TImage;
class TPanel;

namespace mainwnd {

class TCaptionBar;
class TSkinImages;

struct TSkinTargets {
  TForm* form = nullptr;
  // Take the skin's font colour: the home buttons and the update label.
  std::vector<TControl*> fontTargets;
  // Its height follows "HomeTop_Bkgrd.bmp".
  TControl* noticeBoard = nullptr;
  // Its width follows "SelectMenu_Bkgrd.bmp".
  TControl* menu = nullptr;
  TImage* statusStrip = nullptr;
  TImage* leftBorder = nullptr;
  TImage* rightBorder = nullptr;
  // Gets the rounded corner of skin 1.
  TPanel* mainPanel = nullptr;
  // The menu change for the menu's selected node (row heights, pages).
  std::function<void()> menuChange;
};

struct TApplySkinResult {
  int skin = 0;
  std::wstring folder;
  int files = 0;  // pictures loaded from the folder
};

// `skin` outside 0..1 is skin 0. The pictures come from the skin folder
// below `programFolder`; a picture the folder lacks keeps the one loaded
// before, and a size taken from a missing picture leaves that size as it
// was. Logs "skin index=... folder=... files=... height=... band=...
// border=..." and asks the caption bar to log its items once painted.
TApplySkinResult ApplySkin(int skin, TSkinTargets& targets, TCaptionBar& bar, TSkinImages& images,
                           const std::wstring& programFolder);

}  // namespace mainwnd
