#pragma once
// The six user settings of "Set.ini" [General] as the main window reads
// them. Read-only here: nothing in the main window writes them back.
#include <cstdint>
#include <string>

struct TMainSettings {
  int32_t TuRmDispMode = 1;
  bool AutoChkUpdate = false;
  int32_t Themes = 0;
  bool PlaySound = false;
  bool SoftUninstallHideUpdate = true;
  bool SoftUninstallHideBadItem = true;
};

// Reads "Set.ini" of `folder` (a trailing backslash included). A missing or
// unreadable file, or a value that is no number, gives the default of that
// setting.
TMainSettings LoadMainSettings(const std::wstring& folder);
// The skin index the window uses: Themes when it is 0 or 1, else 0.
int SkinIndexOf(const TMainSettings& settings);
