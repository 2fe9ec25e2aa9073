#pragma once
// The updater's pictures, drawn by the build (scripts/gen-artwork.py, group
// "updater") and linked into Sundrel.exe (update/ui/updater_artwork.rc):
// the program runs from a folder that holds only itself and
// "UpdateInfo.ini".
#include <windows.h>
#include <memory>
#include <vector>

#include "framework/graphic.h"

class TForm;
class TWinControl;

namespace update {

inline constexpr wchar_t kUpdateLeftPicture[] = L"UPDATE_LEFT_PNG";
inline constexpr wchar_t kUpdateStripPicture[] = L"UPDATE_STRIP_PNG";
inline constexpr wchar_t kUpdatePcPicture[] = L"UPDATE_PC_PNG";
inline constexpr wchar_t kUpdateErrorPicture[] = L"UPDATE_ERROR_PNG";
inline constexpr wchar_t kUpdateLogoPicture[] = L"UPDATE_LOGO_PNG";
inline constexpr wchar_t kUpdateBandPicture[] = L"UPDATE_BAND_PNG";
inline constexpr wchar_t kUpdateTitlePicture[] = L"UPDATE_TITLE_PNG";

// A picture linked into the running executable, or null when it has none
// (the window then shows its colour there).
std::unique_ptr<TGraphic> LoadUpdaterPicture(const wchar_t* name);

// The program's icon (shared, never freed), or null.
HICON UpdaterIcon();

// What both updater windows share, set after their border style: the
// program's icon, always on top, white, the client size, centred on the
// screen, Tahoma 8 pt. Returns the form's client area.
TWinControl& DressUpdaterWindow(TForm& form, int clientWidth, int clientHeight);

// The frames of one picture list: "UPDATE_STATUS_0_PNG" ... for the prefix
// "UPDATE_STATUS"; missing frames are null.
std::vector<std::unique_ptr<TGraphic>> LoadUpdaterFrames(const wchar_t* prefix, int count);

}  // namespace update
