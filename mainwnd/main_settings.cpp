/*
 * Reads the settings into a plain struct that starts with its defaults, and derives a usable skin
 * index from it.
 */
#include "mainwnd/main_settings.h"

#include <exception>

#include "framework/ini_file.h"

TMainSettings LoadMainSettings(const std::wstring& folder) {
  TMainSettings s;
  try {
    TIniFile ini(folder + L"Set.ini");
    const std::wstring g = L"General";
    // The field's present value is passed as the fallback, so the defaults stand in one place, the
    // struct.
    s.TuRmDispMode = ini.ReadInteger(g, L"TuRmDispMode", s.TuRmDispMode);
    s.AutoChkUpdate = ini.ReadBool(g, L"AutoChkUpdate", s.AutoChkUpdate);
    s.Themes = ini.ReadInteger(g, L"Themes", s.Themes);
    s.PlaySound = ini.ReadBool(g, L"PlaySound", s.PlaySound);
    s.SoftUninstallHideUpdate = ini.ReadBool(g, L"SoftUninstallHideUpdate", s.SoftUninstallHideUpdate);
    s.SoftUninstallHideBadItem = ini.ReadBool(g, L"SoftUninstallHideBadItem", s.SoftUninstallHideBadItem);
  } catch (const std::exception&) {
    // A damaged file must not keep the program from starting.
    s = TMainSettings{};
  }
  return s;
}

// Themes itself stays as read; a value such as 5 or -1 becomes 0 just in the result.
int SkinIndexOf(const TMainSettings& settings) {
  return settings.Themes >= 0 && settings.Themes <= 1 ? settings.Themes : 0;
}
