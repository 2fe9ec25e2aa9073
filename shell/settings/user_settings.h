#pragma once
// The user's settings of TarnwellUninstaller: six values in "Set.ini"
// [General] and the start with Windows, a value "TUStart" under the current
// user's Run key. One model, loaded at start-up and each time the settings
// dialog opens, saved only by the dialog's OK; the main window, its menus
// and the pages read the process-wide copy and may change it in memory.
//
// The INI file is reached through TIniStore and the Run key through
// TRunValueStore, so the same rules run natively in the tests and on
// Windows over the profile functions and the registry.
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

class TIniStore;

struct TUserSettings {
  // Display mode of the installed-programs list: 0 Titles, 1 Icons,
  // 2 List, 3 Details. Stored as chosen (-1 when no entry was picked);
  // readers take DisplayModeOf.
  int32_t TuRmDispMode = 1;
  // Shown and saved by the dialog; the start-up check runs regardless.
  bool AutoChkUpdate = false;
  // Skin: 0 default, 1 optional. Readers take SkinIndexOf.
  int32_t Themes = 0;
  // Click sound on a main-menu change.
  bool PlaySound = false;
  bool SoftUninstallHideUpdate = true;
  bool SoftUninstallHideBadItem = true;
  // Started with Windows (the Run value), not stored in "Set.ini".
  bool AutoStart = false;

  bool operator==(const TUserSettings&) const = default;
};

// The process-wide settings.
extern TUserSettings UserSettings;

// The section the six values live in; the file's other sections belong to
// other parts of the program and are never touched here.
inline constexpr wchar_t kSettingsSection[] = L"General";
inline constexpr wchar_t kSettingsFileName[] = L"Set.ini";
inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"TUStart";

// The "TUStart" value under the current user's Run key.
class TRunValueStore {
 public:
  virtual ~TRunValueStore() = default;
  // False when the Run key cannot be opened (it is never created here);
  // otherwise `value` is the value's text, empty when there is none.
  virtual bool Read(std::wstring& value) = 0;
  // Writes the value, creating the Run key when it is missing. False when
  // it could not be written.
  virtual bool Write(const std::wstring& value) = 0;
  // Deletes the value when the key and the value exist; never creates the
  // key. False only when a value that exists could not be deleted.
  virtual bool Delete() = 0;
};

// Whether a Run value starts the program at `exePath` (its full path): the
// value is that path, bare or in double quotes, followed by nothing or by a
// blank and arguments. Letters compare without regard to ASCII case, as
// Windows file names do. Anything else, another copy of the program or a
// path that merely begins with ours included, is no start of ours.
bool RunValueStartsProgram(std::wstring_view value, std::wstring_view exePath);
// The value that starts the program: its path in double quotes, so a path
// with blanks can never be read as a shorter program plus arguments.
std::wstring RunValueFor(std::wstring_view exePath);

// The values readers use: the display mode 0..3 (1 for anything else) and
// the skin index 0..1 (0 for anything else).
int DisplayModeOf(const TUserSettings& settings);
int SkinIndexOf(const TUserSettings& settings);

// Reads the six values of [General] (a value that is missing or no whole
// number gives its default; a Boolean is true for any number other than 0)
// and then the autostart state; without a Run store, or when its key cannot
// be opened, AutoStart is false.
void LoadSettings(TUserSettings& settings, const TIniStore& ini, TRunValueStore* run, std::wstring_view exePath);

// What SaveSettings could not do, to tell the user.
struct TSaveSettingsResult {
  bool iniSaved = true;
  bool runKeySaved = true;
  std::wstring iniError;  // why the INI file was not written
  bool Ok() const { return iniSaved && runKeySaved; }
};
// Writes all six values to [General] and saves the store, then writes the
// Run value (AutoStart) or deletes it. A failure of one does not keep the
// other from being done; nothing throws.
TSaveSettingsResult SaveSettings(const TUserSettings& settings, TIniStore& ini, TRunValueStore* run,
                                 std::wstring_view exePath);

}  // namespace shell
