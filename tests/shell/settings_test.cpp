// The user's settings: the reading rules of "Set.ini", what a save writes
// and leaves alone, and the Run value's rule, on every settings store the
// platform has (the INI text natively; under Windows the profile functions
// too).
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "base/exception.h"
#include "shell/settings/user_settings.h"
#include "tests/shell/settings_store_kinds.h"
using namespace base;
using namespace shell;

namespace {

// A Run key in memory: missing until written, as on a fresh profile.
class FakeRunKey : public TRunValueStore {
 public:
  bool keyExists = false;
  bool refuse = false;
  std::optional<std::wstring> value;
  int writes = 0, deletes = 0;

  bool Read(std::wstring& out) override {
    if (!keyExists) return false;
    out = value.value_or(L"");
    return true;
  }
  bool Write(const std::wstring& v) override {
    ++writes;
    if (refuse) return false;
    keyExists = true;
    value = v;
    return true;
  }
  bool Delete() override {
    ++deletes;
    if (!keyExists || !value) return true;
    if (refuse) return false;
    value.reset();
    return true;
  }
};

const std::wstring kExe = L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe";

class UserSettingsStore : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<TIniStore> Open() { return GetParam().open(path_); }
  TUserSettings Load(TRunValueStore* run = nullptr) {
    TUserSettings s;
    s.TuRmDispMode = 99;  // every value must come from the load
    s.AutoStart = true;
    LoadSettings(s, *Open(), run, kExe);
    return s;
  }
  TempFolder folder_;
  std::wstring path_ = folder_.File(L"Set.ini");
};

}  // namespace

TEST(UserSettings, RunValueMatchTable) {
  struct Case {
    const wchar_t* value;
    bool on;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe", true},
      {L"\"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe\"", true},
      {L"\"c:\\program files\\TARNWELL UNINSTALLER\\tarnwelluninstaller.EXE\" /min -x", true},
      {L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe /hidden", true},
      {L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe\t/hidden", true},
      // Another copy of the program.
      {L"\"D:\\Tools\\TarnwellUninstaller.exe\"", false},
      // Our path only as the start of a longer name or path.
      {L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe.bak", false},
      {L"\"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe2\"", false},
      {L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe\\x", false},
      // Our path inside another program's command line.
      {L"C:\\Launcher.exe \"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe\"", false},
      {L"rundll32 C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe", false},
      // A quote opened and never closed, or closed too late.
      {L"\"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe", false},
      {L"\"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe x\"", false},
      {L" C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe", false},
      {L"", false},
      {L"\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.value));
    EXPECT_EQ(RunValueStartsProgram(c.value, kExe), c.on);
  }
  EXPECT_FALSE(RunValueStartsProgram(L"", L""));
  EXPECT_FALSE(RunValueStartsProgram(L"\"\"", L""));
  // What we write is read back as on.
  EXPECT_EQ(RunValueFor(kExe), L"\"" + kExe + L"\"");
  EXPECT_TRUE(RunValueStartsProgram(RunValueFor(kExe), kExe));
}

TEST(UserSettings, ClampsWhereUsed) {
  const std::pair<int, int> modes[] = {{-1, 1}, {0, 0}, {3, 3}, {4, 1}, {INT32_MIN, 1}};
  for (auto [stored, used] : modes) {
    TUserSettings s;
    s.TuRmDispMode = stored;
    EXPECT_EQ(DisplayModeOf(s), used) << stored;
  }
  const std::pair<int, int> skins[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 0}, {INT32_MAX, 0}};
  for (auto [stored, used] : skins) {
    TUserSettings s;
    s.Themes = stored;
    EXPECT_EQ(SkinIndexOf(s), used) << stored;
  }
}

TEST_P(UserSettingsStore, MissingFileGivesDefaultsAndSavingWritesTheSix) {
  EXPECT_EQ(Load(), TUserSettings{});
  const TSaveSettingsResult saved = SaveSettings(Load(), *Open(), nullptr, kExe);
  EXPECT_TRUE(saved.Ok()) << WideToUtf8(saved.iniError);
  EXPECT_EQ(FileLines(path_, true),
            (std::vector<std::string>{"[General]", "TuRmDispMode=1", "AutoChkUpdate=0", "Themes=0", "PlaySound=0",
                                      "SoftUninstallHideUpdate=1", "SoftUninstallHideBadItem=1"}));
}

TEST_P(UserSettingsStore, ValueRules) {
  struct Case {
    const char* text;  // the value as it stands in the file
    int32_t mode;      // TuRmDispMode read from it
    bool hide;         // SoftUninstallHideUpdate (default true)
    bool sound;        // PlaySound (default false)
  };
  const Case cases[] = {
      {"yes", 1, true, false},
      {"12abc", 1, true, false},
      {" 7 ", 7, true, true},
      {"", 1, true, false},
      {"0", 0, false, false},
      {"-1", -1, true, true},
      {"2", 2, true, true},
      {"1.5", 1, true, false},
      // A number too big for the integer is still a number for a Boolean.
      {"99999999999", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.text + "'");
    WriteBytes(path_, std::string("[General]\r\nTuRmDispMode=") + c.text + "\r\nSoftUninstallHideUpdate=" + c.text +
                          "\r\nPlaySound=" + c.text + "\r\n");
    const TUserSettings s = Load();
    EXPECT_EQ(s.TuRmDispMode, c.mode);
    EXPECT_EQ(s.SoftUninstallHideUpdate, c.hide);
    EXPECT_EQ(s.PlaySound, c.sound);
    EXPECT_EQ(s.Themes, 0);
    EXPECT_TRUE(s.SoftUninstallHideBadItem);
  }
}

TEST_P(UserSettingsStore, DuplicatedGeneralReadsTheFirstAndSaveKeepsOtherSections) {
  WriteBytes(path_,
             "; kept\r\n[Special]\r\nStatus=1\r\nProgramName=Tool\r\n"
             "[General]\r\nThemes=1\r\nPlaySound=1\r\nExtra=keep me\r\n"
             "[General]\r\nThemes=0\r\nTuRmDispMode=3\r\n"
             "[Other]\r\nA=b\r\n");
  TUserSettings s = Load();
  EXPECT_EQ(s.Themes, 1);
  EXPECT_TRUE(s.PlaySound);
  EXPECT_EQ(s.TuRmDispMode, 1) << "the second [General] is not read";

  s.TuRmDispMode = -1;  // no entry chosen in the combo box
  s.Themes = 0;
  ASSERT_TRUE(SaveSettings(s, *Open(), nullptr, kExe).Ok());
  auto again = Open();
  EXPECT_EQ(again->ReadString(L"General", L"TuRmDispMode", L"?"), L"-1");
  EXPECT_EQ(again->ReadString(L"General", L"Themes", L"?"), L"0");
  EXPECT_EQ(again->ReadString(L"General", L"Extra", L"?"), L"keep me");
  EXPECT_EQ(again->ReadString(L"Special", L"Status", L"?"), L"1");
  EXPECT_EQ(again->ReadString(L"Special", L"ProgramName", L"?"), L"Tool");
  EXPECT_EQ(again->ReadString(L"Other", L"A", L"?"), L"b");
  const std::string bytes = ReadBytes(path_);
  EXPECT_EQ(bytes.find("; kept"), 0u);
  EXPECT_NE(bytes.find("TuRmDispMode=3"), std::string::npos) << "the duplicate section was changed";
}

TEST_P(UserSettingsStore, AutostartLoadAndSave) {
  FakeRunKey run;
  // No Run key at all (a fresh profile): off, and saving off creates none.
  EXPECT_FALSE(Load(&run).AutoStart);
  TUserSettings s;
  ASSERT_TRUE(SaveSettings(s, *Open(), &run, kExe).Ok());
  EXPECT_FALSE(run.keyExists);
  EXPECT_EQ(run.writes, 0);

  // On: the key is made and the value is the quoted path, read back as on.
  s.AutoStart = true;
  ASSERT_TRUE(SaveSettings(s, *Open(), &run, kExe).Ok());
  EXPECT_TRUE(run.keyExists);
  EXPECT_EQ(run.value, L"\"" + kExe + L"\"");
  EXPECT_TRUE(Load(&run).AutoStart);

  // Another copy's value reads as off and an "off" save deletes it.
  run.value = L"\"D:\\Old\\TarnwellUninstaller.exe\"";
  EXPECT_FALSE(Load(&run).AutoStart);
  s.AutoStart = false;
  ASSERT_TRUE(SaveSettings(s, *Open(), &run, kExe).Ok());
  EXPECT_FALSE(run.value.has_value());
  EXPECT_TRUE(run.keyExists);

  // A registry that refuses is reported, and the INI file is still written.
  std::filesystem::remove(FsPath(path_));
  run.refuse = true;
  s.AutoStart = true;
  s.Themes = 1;
  const TSaveSettingsResult r = SaveSettings(s, *Open(), &run, kExe);
  EXPECT_FALSE(r.runKeySaved);
  EXPECT_TRUE(r.iniSaved);
  EXPECT_EQ(Open()->ReadString(L"General", L"Themes", L""), L"1");
}

TEST_P(UserSettingsStore, AnUnwritableFileIsReportedAndTheRunValueStillSaved) {
  // The file's place becomes a folder once the store is open: nothing can
  // be written there.
  auto ini = Open();
  std::filesystem::create_directory(FsPath(path_));
  FakeRunKey run;
  TUserSettings s;
  s.AutoStart = true;
  TSaveSettingsResult r;
  ASSERT_NO_THROW(r = SaveSettings(s, *ini, &run, kExe));
  EXPECT_FALSE(r.iniSaved);
  EXPECT_FALSE(r.iniError.empty());
  EXPECT_TRUE(r.runKeySaved);
  EXPECT_EQ(run.value, RunValueFor(kExe));
}

INSTANTIATE_TEST_SUITE_P(Stores, UserSettingsStore, ::testing::ValuesIn(SettingsStoreKinds()),
                         [](const auto& info) { return std::string(info.param.name); });
