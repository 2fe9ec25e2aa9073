/*
 * Loads and saves the user's settings from two places, the INI store and the Run key. Loading
 * fills a local copy and hands it over at the end; saving handles the two places one after the
 * other and reports each result separately. The autostart flag is not stored as such: it is worked
 * out by comparing the Run value with the program's path.
 */
#include "shell/settings/user_settings.h"

#include <exception>

#include "base/exception.h"
#include "base/text.h"
#include "shell/settings/ini_store.h"
using namespace base;

namespace shell {

TUserSettings UserSettings;

namespace {

bool StartsWithPath(std::wstring_view text, std::wstring_view path) {
  return text.size() >= path.size() && AsciiSameText(text.substr(0, path.size()), path);
}

// Nothing, or a blank and whatever arguments follow.
bool EndsProgramPart(std::wstring_view rest) { return rest.empty() || rest.front() == L' ' || rest.front() == L'\t'; }

}  // namespace

// For the path C:\A\p.exe, the quoted path followed by a blank and /tray matches, because what is
// left after the closing quote begins with a blank. The bare value C:\A\p.exe.bak leaves .bak and
// does not match.
bool RunValueStartsProgram(std::wstring_view value, std::wstring_view exePath) {
  // An empty path is a prefix of any text, so without this test a blank Run value would count as a
  // start of the program.
  if (exePath.empty()) return false;
  if (!value.empty() && value.front() == L'"') {
    value.remove_prefix(1);
    if (!StartsWithPath(value, exePath)) return false;
    value.remove_prefix(exePath.size());
    if (value.empty() || value.front() != L'"') return false;
    return EndsProgramPart(value.substr(1));
  }
  if (!StartsWithPath(value, exePath)) return false;
  return EndsProgramPart(value.substr(exePath.size()));
}

// RunValueStartsProgram accepts this form for the same non-empty path, so an autostart that was
// saved loads as true. Change the two together.
std::wstring RunValueFor(std::wstring_view exePath) { return L"\"" + std::wstring(exePath) + L"\""; }

int DisplayModeOf(const TUserSettings& settings) {
  return settings.TuRmDispMode >= 0 && settings.TuRmDispMode <= 3 ? settings.TuRmDispMode : 1;
}

int SkinIndexOf(const TUserSettings& settings) {
  return settings.Themes >= 0 && settings.Themes <= 1 ? settings.Themes : 0;
}

void LoadSettings(TUserSettings& settings, const TIniStore& ini, TRunValueStore* run, std::wstring_view exePath) {
  // The defaults come from the member initialisers of TUserSettings, so a new default is set there
  // and not here.
  const TUserSettings defaults;
  TUserSettings s;
  s.TuRmDispMode = ini.ReadInteger(kSettingsSection, L"TuRmDispMode", defaults.TuRmDispMode);
  s.AutoChkUpdate = ini.ReadBool(kSettingsSection, L"AutoChkUpdate", defaults.AutoChkUpdate);
  s.Themes = ini.ReadInteger(kSettingsSection, L"Themes", defaults.Themes);
  s.PlaySound = ini.ReadBool(kSettingsSection, L"PlaySound", defaults.PlaySound);
  s.SoftUninstallHideUpdate =
      ini.ReadBool(kSettingsSection, L"SoftUninstallHideUpdate", defaults.SoftUninstallHideUpdate);
  s.SoftUninstallHideBadItem =
      ini.ReadBool(kSettingsSection, L"SoftUninstallHideBadItem", defaults.SoftUninstallHideBadItem);
  s.AutoStart = false;
  std::wstring value;
  if (run && run->Read(value)) s.AutoStart = RunValueStartsProgram(value, exePath);
  // Assigned only when everything has been read, so an exception from a store leaves the caller's
  // settings as they were.
  settings = s;
}

TSaveSettingsResult SaveSettings(const TUserSettings& settings, TIniStore& ini, TRunValueStore* run,
                                 std::wstring_view exePath) {
  TSaveSettingsResult result;
  try {
    // Written as held, without DisplayModeOf: a -1 is stored as -1, and readers turn it into 1
    // after loading.
    ini.WriteInteger(kSettingsSection, L"TuRmDispMode", settings.TuRmDispMode);
    ini.WriteBool(kSettingsSection, L"AutoChkUpdate", settings.AutoChkUpdate);
    ini.WriteInteger(kSettingsSection, L"Themes", settings.Themes);
    ini.WriteBool(kSettingsSection, L"PlaySound", settings.PlaySound);
    ini.WriteBool(kSettingsSection, L"SoftUninstallHideUpdate", settings.SoftUninstallHideUpdate);
    ini.WriteBool(kSettingsSection, L"SoftUninstallHideBadItem", settings.SoftUninstallHideBadItem);
    ini.Save();
  } catch (const Exception& e) {
    result.iniSaved = false;
    result.iniError = e.Message();
  } catch (const std::exception& e) {
    result.iniSaved = false;
    result.iniError = Utf8ToWide(e.what());
  }
  // Runs even when the INI part failed. Without a Run store runKeySaved stays true, so Ok() then
  // depends on the INI file alone.
  if (run) {
    if (settings.AutoStart) {
      // An empty path counts as a failure before Write is called, so a pair of quotes with nothing
      // between them is never stored.
      result.runKeySaved = !exePath.empty() && run->Write(RunValueFor(exePath));
    } else {
      result.runKeySaved = run->Delete();
    }
  }
  return result;
}

}  // namespace shell
