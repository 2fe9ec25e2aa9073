/*
 * Checks how a list of installed programs is built from the registry, using an in-memory registry
 * and a fake file system, so that no result depends on the machine. Records come from the
 * Uninstall keys and from the Windows Installer's product keys; the two sets are then merged by
 * product code, and icon and folder paths are resolved against the files present. The tests go
 * through the single steps, the merged list and the full load with its progress calls, then the
 * list class and the JSON output. Many expectations depend on list order, so the order in which
 * keys are read is part of what is checked.
 */
#include "shell/programs/installed_programs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "shell/programs/programs_json.h"
#include "tests/uninstall/programs_test_util.h"
using namespace base;
using namespace shell;

namespace {

constexpr uint32_t HKLM = kRegRootLocalMachine;
constexpr uint32_t HKCU = kRegRootCurrentUser;
constexpr uint32_t HKCR = kRegRootClassesRoot;

// Uninstall entries are read from three places: this key, its 32-bit counterpart under
// Wow6432Node, and the current user's key.
const std::wstring kUninst = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kUninstWow = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kUninstUser = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// S-1-5-18 is the SID of the local system account, under which Windows Installer keeps products
// installed for the whole machine.
const std::wstring kProducts = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";

const std::wstring kAlphaGuid = L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}";
// The packed form of the GUID above. The first three groups are reversed as a whole (12345678 to
// 87654321, 9ABC to CBA9, DEF0 to 0FED), and in the rest each pair of digits is swapped (12 34 to
// 21 43). The two constants must be changed together, or Alpha's records no longer match in the
// merge.
const std::wstring kAlphaPacked = L"87654321CBA90FED21436587A9CBED0F";
const std::wstring kAlphaPatch = L"AAAABBBBCCCCDDDDEEEEFFFF00001111";
const std::wstring kBetaGuid = L"{0FEDCBA9-8765-4321-0FED-CBA987654321}";
const std::wstring kBetaPacked = L"9ABCDEF056781234F0DEBC9A78563412";
const std::wstring kBetaPatch = L"11112222333344445555666677778888";

// RegRoots and RegPaths are parallel: the root at an index belongs to the path at the same index.
// Joining them lets a test compare whole locations.
std::vector<std::wstring> Locations(const tAG_UnInstData& r) {
  std::vector<std::wstring> out;
  for (size_t i = 0; i < r.RegPaths.size(); ++i) out.push_back(RegRootName(r.RegRoots[i]) + L"\\" + r.RegPaths[i]);
  return out;
}

std::vector<std::wstring> Lines(const TUnInstList& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

// A code of any other length gives a string holding one NUL character, not an empty string. Code
// that tests the result with empty() would therefore take it for a real GUID.
TEST(ProgramsPackedCode, ConvertsThirtyTwoCharactersAndRejectsOtherLengths) {
  // The row of letters makes each move visible: ABCDEFGH becomes HGFEDCBA, IJKL becomes LKJI, and
  // QR becomes RQ. The case of the letters is kept, and lengths of 31, 33 and 0 are refused.
  const struct {
    std::wstring packed, guid;
  } cases[] = {
      {kAlphaPacked, kAlphaGuid},
      {kBetaPacked, kBetaGuid},
      {L"87654321cba90fed21436587a9cbed0f", L"{12345678-9abc-def0-1234-56789abcdef0}"},
      // No hex check: the characters are only moved.
      {L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", L"{HGFEDCBA-LKJI-PONM-RQTS-VUXWZYbadcfe}"},
      {kAlphaPacked.substr(0, 31), std::wstring(1, L'\0')},
      {kAlphaPacked + L"0", std::wstring(1, L'\0')},
      {L"", std::wstring(1, L'\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.packed));
    EXPECT_EQ(PackedCodeToGuid(c.packed), c.guid);
  }
}

// The whole name has to match, ignoring case, so neither a longer name such as OperatingSystemX
// nor a part such as Hotfix counts.
TEST(ProgramsParentKeyName, OnlyTheTwoUpdateParentsMark) {
  const struct {
    const wchar_t* name;
    bool update;
  } cases[] = {
      {L"OperatingSystem", true},   {L"operatingsystem", true}, {L"IE7HOTFIX", true}, {L"ie7Hotfix", true},
      {L"OperatingSystemX", false}, {L"Hotfix", false},         {L"", false},         {L"IE7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(IsSystemUpdateParent(c.name), c.update);
    // Through the registry, whatever overwrite says.
    MemRegistry reg;
    FakeProgramFs fs;
    SetRaw(reg, HKLM, kUninst + L"\\KB1", L"ParentKeyName", kRegTypeSz, SzBytes(c.name));
    tAG_UnInstData r;
    // The flag starts with the opposite value, so the test passes only if the read really sets it,
    // to false as well as to true.
    r.IsSystemUpdate = !c.update;
    // The last member of the source is the job that gets pumps and progress. Null means there is
    // none, and the single steps work without it.
    ReadUninstallValues({reg, fs, nullptr}, HKLM, kUninst + L"\\KB1", r, false);
    EXPECT_EQ(r.IsSystemUpdate, c.update);
  }
}

// The version is put together only if both numbers exist: 3 and 12 give "3.12.0". A DisplayVersion
// value wins over them.
TEST(ProgramsReadValues, VersionFromMajorAndMinorNeedsBoth) {
  const struct {
    bool major, minor;
    std::wstring displayVersion, expected;
  } cases[] = {
      {true, true, L"", L"3.12.0"},
      {true, false, L"", L""},
      {false, true, L"", L""},
      {true, true, L"9.9", L"9.9"},
  };
  for (const auto& c : cases) {
    MemRegistry reg;
    FakeProgramFs fs;
    const std::wstring key = kUninst + L"\\App";
    SetRaw(reg, HKLM, key, L"DisplayName", kRegTypeSz, SzBytes(L"App"));
    if (c.major) SetRaw(reg, HKLM, key, L"VersionMajor", kRegTypeDword, DwordBytes(3));
    if (c.minor) SetRaw(reg, HKLM, key, L"VersionMinor", kRegTypeDword, DwordBytes(12));
    if (!c.displayVersion.empty()) SetRaw(reg, HKLM, key, L"DisplayVersion", kRegTypeSz, SzBytes(c.displayVersion));
    tAG_UnInstData r;
    ReadUninstallValues({reg, fs, nullptr}, HKLM, key, r, true);
    EXPECT_EQ(r.DisplayVersion, c.expected) << c.major << c.minor;
  }
}

// Without overwrite, a field counts as filled when its text is not empty or its size is not 0. The
// second read, with overwrite, replaces those same fields.
TEST(ProgramsReadValues, OverwriteFalseOnlyFillsEmptyFields) {
  MemRegistry reg;
  FakeProgramFs fs;
  const std::wstring key = kUninst + L"\\App";
  SetRaw(reg, HKLM, key, L"DisplayName", kRegTypeSz, SzBytes(L"From registry"));
  SetRaw(reg, HKLM, key, L"Publisher", kRegTypeSz, SzBytes(L"Maker"));
  // Blanks and tabs at both ends are dropped, while the argument after the program stays.
  SetRaw(reg, HKLM, key, L"UninstallString", kRegTypeSz, SzBytes(L"  C:\\App\\unins.exe /x \t"));
  SetRaw(reg, HKLM, key, L"EstimatedSize", kRegTypeDword, DwordBytes(77));
  SetRaw(reg, HKLM, key, L"DisplayIcon", kRegTypeSz, SzBytes(L"C:\\App\\app.ico"));
  tAG_UnInstData r;
  r.DisplayName = L"Kept";
  r.EstimatedSize = 5;
  ReadUninstallValues({reg, fs, nullptr}, HKLM, key, r, false);
  EXPECT_EQ(r.DisplayName, L"Kept");
  EXPECT_EQ(r.EstimatedSize, 5);
  EXPECT_EQ(r.Publisher, L"Maker");
  EXPECT_EQ(r.UninstallString, L"C:\\App\\unins.exe /x");
  EXPECT_EQ(r.IconPath, L"C:\\App\\app.ico");
  ReadUninstallValues({reg, fs, nullptr}, HKLM, key, r, true);
  EXPECT_EQ(r.DisplayName, L"From registry");
  EXPECT_EQ(r.EstimatedSize, 77);
}

// Hostile value data: each case gives a bounded, sane field or none.
TEST(ProgramsReadValues, UntrustedDataTable) {
  // A high surrogate followed by an ordinary letter is not valid UTF-16, but it must pass through
  // unchanged.
  const std::wstring kUnpaired = {static_cast<wchar_t>(0xD83D), L'A'};
  const std::string big(1 << 20, 'A');  // 1 MiB of U+4141 without a terminator
  const struct {
    const char* what;
    std::wstring name;
    uint32_t type;
    // The rows give explicit lengths because their bytes contain zeros, which would otherwise cut
    // the literals short.
    std::string data;
    std::wstring displayName;
    int32_t size;
  } cases[] = {
      {"no terminator", L"DisplayName", kRegTypeSz, std::string("A\0B\0", 4), L"AB", 0},
      {"odd length", L"DisplayName", kRegTypeSz, std::string("A\0B\0C", 5), L"AB", 0},
      {"inner NUL", L"DisplayName", kRegTypeSz, std::string("A\0\0\0B\0\0\0", 8), L"A", 0},
      {"one byte", L"DisplayName", kRegTypeSz, std::string("A", 1), L"Key", 0},
      {"not text", L"DisplayName", kRegTypeDword, DwordBytes(65), L"Key", 0},
      {"expand string", L"DisplayName", kRegTypeExpandSz, SzBytes(L"%X%"), L"%X%", 0},
      {"name in other case", L"dISPLAYnAME", kRegTypeSz, SzBytes(L"Case"), L"Case", 0},
      {"name of other length", L"DisplayName2", kRegTypeSz, SzBytes(L"x"), L"Key", 0},
      {"surrogate pair", L"DisplayName", kRegTypeSz, SzBytes(L"\U0001F600"), L"\U0001F600", 0},
      {"unpaired surrogate", L"DisplayName", kRegTypeSz, SzBytes(kUnpaired), kUnpaired, 0},
      {"size as text", L"EstimatedSize", kRegTypeSz, SzBytes(L"1234"), L"Key", 0},
      {"size as qword", L"EstimatedSize", kRegTypeQword, std::string("\x10\0\0\0\0\0\0\0", 8), L"Key", 0},
      {"size as 2-byte dword", L"EstimatedSize", kRegTypeDword, std::string("\x10\0", 2), L"Key", 0},
      {"size as binary", L"EstimatedSize", kRegTypeBinary, DwordBytes(16), L"Key", 0},
      {"size negative", L"EstimatedSize", kRegTypeDword, DwordBytes(0xFFFFFFFFu), L"Key", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemRegistry reg;
    FakeProgramFs fs;
    // All cases use the subkey name Key, so an expected DisplayName of "Key" means that the value
    // was not accepted and the subkey name took its place. Text is read in whole 2-byte units up
    // to the first NUL: the 5 bytes of "odd length" give AB and drop the last byte. A size needs
    // the DWORD type and 4 bytes, and is signed, so 0xFFFFFFFF reads as -1.
    SetRaw(reg, HKLM, kUninst + L"\\Key", c.name, c.type, c.data);
    TUnInstList list;
    CollectUninstallEntries({reg, fs, nullptr}, list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Record(0).DisplayName, c.displayName);
    EXPECT_EQ(list.Record(0).EstimatedSize, c.size);
  }
  MemRegistry reg;
  FakeProgramFs fs;
  SetRaw(reg, HKLM, kUninst + L"\\Big", L"DisplayName", kRegTypeSz, big);
  // The extra byte makes the length odd: 1048577 bytes still give 524288 characters, the same as
  // the even value above.
  SetRaw(reg, HKLM, kUninst + L"\\Big", L"UninstallString", kRegTypeSz, big + "B");
  TUnInstList list;
  CollectUninstallEntries({reg, fs, nullptr}, list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Record(0).DisplayName.size(), big.size() / 2);
  EXPECT_EQ(list.Record(0).UninstallString.size(), big.size() / 2);
}

TEST(ProgramsUninstallEntries, ReadsBothViewsAndTheUserInOrder) {
  MemRegistry reg;
  FakeProgramFs fs;
  SetRaw(reg, HKLM, kUninst + L"\\Native", L"DisplayName", kRegTypeSz, SzBytes(L"Native app"));
  SetRaw(reg, HKLM, kUninstWow + L"\\Shared", L"DisplayName", kRegTypeSz, SzBytes(L"32-bit app"));
  // The same subkey name also exists in the 32-bit view. At this step both stay as separate
  // records, because entries are not joined by name.
  SetRaw(reg, HKCU, kUninstUser + L"\\Shared", L"Publisher", kRegTypeSz, SzBytes(L"Me"));
  SetRaw(reg, HKCU, kUninstUser + L"\\Locked", L"DisplayName", kRegTypeSz, SzBytes(L"Hidden"));
  // A key that refuses to open is skipped without ending the scan, so Locked is missing from the
  // expected lines.
  reg.SetDenied(HKCU, kUninstUser + L"\\Locked", true);
  TUnInstList list;
  CollectUninstallEntries({reg, fs, nullptr}, list);
  ASSERT_EQ(Lines(list), (std::vector<std::wstring>{L"Native", L"Shared", L"Shared"}));
  EXPECT_EQ(Locations(list.Record(0)), std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\" + kUninst + L"\\Native"});
  EXPECT_EQ(Locations(list.Record(1)), std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\" + kUninstWow + L"\\Shared"});
  EXPECT_EQ(Locations(list.Record(2)), std::vector<std::wstring>{L"HKEY_CURRENT_USER\\" + kUninstUser + L"\\Shared"});
  // Without a name the subkey name stands in.
  EXPECT_EQ(list.Record(2).DisplayName, L"Shared");
  EXPECT_EQ(list.Record(2).UninstallKeyName, L"Shared");
  // No icon was given, and -1 marks that, since 0 would be a valid index.
  EXPECT_EQ(list.Record(0).IconIndex, -1);
  EXPECT_TRUE(IsWow64Record(list.Record(1)));
  EXPECT_FALSE(IsWow64Record(list.Record(0)));

  // No Uninstall key anywhere: an empty list, not an error.
  MemRegistry empty;
  TUnInstList none;
  CollectUninstallEntries({empty, fs, nullptr}, none);
  EXPECT_EQ(none.Count(), 0);
}

// For a key named by a product code and marked WindowsInstaller, the icon found in that code's
// folder wins over DisplayIcon. Under another name the marker alone starts no search, and
// DisplayIcon stays.
TEST(ProgramsReadValues, InstallerIconIsLookedUpOnlyUnderAProductCode) {
  MemRegistry reg;
  FakeProgramFs fs;
  fs.AddFile(L"C:\\windows\\Installer\\" + kAlphaGuid + L"\\ARPPRODUCTICON.exe");
  // This file lies directly in the Installer folder. It would turn up as an icon if a name that is
  // no product code led to a search there.
  fs.AddFile(L"C:\\windows\\Installer\\stray.exe");
  SetRaw(reg, HKLM, kUninst + L"\\" + kAlphaGuid, L"WindowsInstaller", kRegTypeDword, DwordBytes(1));
  SetRaw(reg, HKLM, kUninst + L"\\" + kAlphaGuid, L"DisplayIcon", kRegTypeSz, SzBytes(L"C:\\other.ico"));
  SetRaw(reg, HKLM, kUninst + L"\\NotAGuid", L"WindowsInstaller", kRegTypeDword, DwordBytes(1));
  SetRaw(reg, HKLM, kUninst + L"\\NotAGuid", L"DisplayIcon", kRegTypeSz, SzBytes(L"C:\\n.ico"));
  SetRaw(reg, HKLM, kUninst + L"\\Plain", L"WindowsInstaller", kRegTypeDword, DwordBytes(0));
  TUnInstList list;
  CollectUninstallEntries({reg, fs, nullptr}, list);
  ASSERT_EQ(list.Count(), 3);
  const int alpha = list.IndexOf(kAlphaGuid);
  ASSERT_GE(alpha, 0);
  EXPECT_TRUE(list.Record(alpha).IsInstaller);
  EXPECT_TRUE(
      AsciiSameText(list.Record(alpha).IconPath, L"C:\\windows\\Installer\\" + kAlphaGuid + L"\\ARPPRODUCTICON.exe"));
  const int other = list.IndexOf(L"notaguid");
  EXPECT_EQ(list.Record(other).IconPath, L"C:\\n.ico");
  EXPECT_FALSE(list.Record(list.IndexOf(L"Plain")).IsInstaller);
  // Exactly one folder was searched, so neither NotAGuid nor Plain caused a search.
  EXPECT_EQ(fs.searched, std::vector<std::wstring>{L"C:\\windows\\Installer\\" + kAlphaGuid});
}

// The fixture of one program registered twice (a 32-bit Installer package)
// and a second product known only to the Installer, each with a patch.
std::string MergeFixture() {
  const std::string u = WideToUtf8(kUninstWow), p = WideToUtf8(kProducts);
  const std::string ap = WideToUtf8(kAlphaPacked), apatch = WideToUtf8(kAlphaPatch);
  const std::string bp = WideToUtf8(kBetaPacked), bpatch = WideToUtf8(kBetaPatch);
  // In this format backslashes are doubled inside value data but not in key names, which is why
  // the install folder needs four of them per separator in the C++ literal. The size dword
  // 00000400 is hexadecimal, so 1024. Alpha has an Uninstall entry, product data and three keys
  // under HKEY_CLASSES_ROOT; Beta has product data alone; Gamma belongs to the user and has no
  // Installer data.
  return "REGEDIT4\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\" +
         u + "\\" + WideToUtf8(kAlphaGuid) +
         "]\r\n"
         "\"DisplayName\"=\"Alpha Suite\"\r\n"
         "\"UninstallString\"=\"MsiExec.exe /X" +
         WideToUtf8(kAlphaGuid) +
         "\"\r\n"
         "\"WindowsInstaller\"=dword:00000001\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\" +
         p + "\\" + ap +
         "\\InstallProperties]\r\n"
         "\"DisplayName\"=\"Alpha Suite (Installer)\"\r\n"
         "\"Publisher\"=\"Alpha Corp\"\r\n"
         "\"DisplayVersion\"=\"1.2.3\"\r\n"
         "\"EstimatedSize\"=dword:00000400\r\n"
         "\"InstallLocation\"=\"C:\\\\Alpha\\\\\"\r\n"
         "\"WindowsInstaller\"=dword:00000001\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\" +
         p + "\\" + ap + "\\Patches\\" + apatch +
         "]\r\n"
         "\"DisplayName\"=\"Alpha Hotfix\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\Installer\\Products\\" +
         ap +
         "]\r\n"
         "\"ProductName\"=\"Alpha Suite\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\Installer\\Features\\" +
         ap +
         "]\r\n"
         "\"Main\"=\"\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\Installer\\Patches\\" +
         apatch +
         "]\r\n"
         "\"PackageName\"=\"hotfix.msp\"\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\" +
         p + "\\" + bp +
         "\\InstallProperties]\r\n"
         "\"DisplayName\"=\"Beta Tool\"\r\n"
         "\"WindowsInstaller\"=dword:00000001\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\" +
         p + "\\" + bp + "\\Patches\\" + bpatch +
         "]\r\n"
         "\"DisplayName\"=\"Beta Patch 1\"\r\n\r\n"
         "[HKEY_CURRENT_USER\\" +
         WideToUtf8(kUninstUser) +
         "\\Gamma]\r\n"
         "\"DisplayName\"=\"Gamma\"\r\n\r\n";
}

TEST(ProgramsMerge, InstallerProductMergesIntoItsUninstallEntry) {
  MemRegistry reg;
  // A fixture line that the loader cannot read would otherwise just leave a key out and make the
  // later failures hard to explain.
  ASSERT_EQ(reg.LoadRegText(MergeFixture()).rejected, 0);
  FakeProgramFs fs;
  TUnInstList list;
  // With false as the last argument, a patch whose product has no Uninstall entry stays a record
  // of its own. The next test passes true.
  BuildInstalledProgramList({reg, fs, nullptr}, list, false);
  // Unmatched Installer records follow the Uninstall entries in reverse
  // order of their collection; Alpha's patch went into Alpha.
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{kAlphaGuid, L"Gamma", kBetaPatch, kBetaPacked}));

  const tAG_UnInstData& alpha = list.Record(0);
  EXPECT_TRUE(alpha.IsInstaller);
  // The Installer's own name, "Alpha Suite (Installer)", is dropped because the field was already
  // filled.
  EXPECT_EQ(alpha.DisplayName, L"Alpha Suite");  // the Uninstall value is kept
  EXPECT_EQ(alpha.Publisher, L"Alpha Corp");     // empty ones are filled
  EXPECT_EQ(alpha.DisplayVersion, L"1.2.3");
  EXPECT_EQ(alpha.EstimatedSize, 1024);
  EXPECT_EQ(alpha.InstallLocation, L"C:\\Alpha\\");
  EXPECT_EQ(alpha.UninstallString, L"MsiExec.exe /X" + kAlphaGuid);
  EXPECT_FALSE(alpha.IsPatch);
  const std::vector<std::wstring> locations = Locations(alpha);
  // Alpha is reached by several routes, so its locations are put into a set: equal sizes mean that
  // none was added twice.
  const std::set<std::wstring> unique(locations.begin(), locations.end());
  EXPECT_EQ(unique.size(), locations.size()) << "a location listed twice";
  // The Uninstall key stays the first location. The order of the others is left open, since the
  // next comparison uses sets.
  EXPECT_EQ(locations.front(), L"HKEY_LOCAL_MACHINE\\" + kUninstWow + L"\\" + kAlphaGuid);
  const std::set<std::wstring> expected = {
      L"HKEY_LOCAL_MACHINE\\" + kUninstWow + L"\\" + kAlphaGuid,
      L"HKEY_LOCAL_MACHINE\\" + kProducts + L"\\" + kAlphaPacked,
      L"HKEY_LOCAL_MACHINE\\" + kProducts + L"\\" + kAlphaPacked + L"\\Patches\\" + kAlphaPatch,
      L"HKEY_CLASSES_ROOT\\Installer\\Products\\" + kAlphaPacked,
      L"HKEY_CLASSES_ROOT\\Installer\\Features\\" + kAlphaPacked,
      L"HKEY_CLASSES_ROOT\\Installer\\Patches\\" + kAlphaPatch,
  };
  EXPECT_EQ(unique, expected);

  const tAG_UnInstData& betaPatch = list.Record(2);
  EXPECT_TRUE(betaPatch.IsPatch);
  EXPECT_EQ(betaPatch.DisplayName, L"Beta Patch 1");
  // A patch points to its owner: both this code and UninstallKeyName name the product, while the
  // patch's own code is its key in the list.
  EXPECT_EQ(betaPatch.InstallerProductCode, kBetaGuid);
  EXPECT_EQ(betaPatch.UninstallKeyName, kBetaPacked);
  const tAG_UnInstData& beta = list.Record(3);
  EXPECT_FALSE(beta.IsPatch);
  EXPECT_TRUE(beta.IsInstaller);
  EXPECT_EQ(beta.DisplayName, L"Beta Tool");
  EXPECT_EQ(Locations(beta), std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\" + kProducts + L"\\" + kBetaPacked});
}

TEST(ProgramsMerge, MergedPatchesAddTheirLocationsToTheProduct) {
  MemRegistry reg;
  ASSERT_EQ(reg.LoadRegText(MergeFixture()).rejected, 0);
  FakeProgramFs fs;
  TUnInstList list;
  BuildInstalledProgramList({reg, fs, nullptr}, list, true);
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{kAlphaGuid, L"Gamma", kBetaPacked}));
  const std::vector<std::wstring> beta = Locations(list.Record(2));
  // Beta's patch is no longer a record; its key follows the product's own location. Name and flags
  // remain those of the product.
  EXPECT_EQ(beta, (std::vector<std::wstring>{
                      L"HKEY_LOCAL_MACHINE\\" + kProducts + L"\\" + kBetaPacked,
                      L"HKEY_LOCAL_MACHINE\\" + kProducts + L"\\" + kBetaPacked + L"\\Patches\\" + kBetaPatch}));
  EXPECT_EQ(list.Record(2).DisplayName, L"Beta Tool");
  EXPECT_FALSE(list.Record(2).IsPatch);
}

TEST(ProgramsMerge, BrokenInstallerKeysGiveSaneRecords) {
  MemRegistry reg;
  FakeProgramFs fs;
  // One digit too few, and in the next constant one too many, so neither converts to a GUID. The
  // row of Z has the right length and converts, although it is not hexadecimal.
  const std::wstring shortCode = kAlphaPacked.substr(0, 31);
  const std::wstring longCode = kAlphaPacked + L"9";
  const std::wstring junk = L"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ";
  // Product keys without InstallProperties, and a Patches key that refuses.
  SetRaw(reg, HKLM, kProducts + L"\\" + shortCode, L"x", kRegTypeSz, SzBytes(L""));
  SetRaw(reg, HKLM, kProducts + L"\\" + longCode, L"x", kRegTypeSz, SzBytes(L""));
  // Writing a value creates the key, so a patch does exist here. Access to its parent is then
  // denied, and the patch must not show up as a record.
  SetRaw(reg, HKLM, kProducts + L"\\" + junk + L"\\Patches\\" + kAlphaPatch, L"x", kRegTypeSz, SzBytes(L""));
  reg.SetDenied(HKLM, kProducts + L"\\" + junk + L"\\Patches", true);
  // A user-installed product known only to the user's and classes keys.
  SetRaw(reg, HKCU, L"Software\\Microsoft\\Installer\\Products\\" + kBetaPacked, L"ProductName", kRegTypeSz,
         SzBytes(L"Beta per user"));
  TUnInstList list;
  BuildInstalledProgramList({reg, fs, nullptr}, list, false);
  // One record for each of the three odd codes and one for the user's product.
  ASSERT_EQ(list.Count(), 4);
  for (int i = 0; i < list.Count(); ++i) {
    const tAG_UnInstData& r = list.Record(i);
    EXPECT_FALSE(r.IsPatch);
    EXPECT_EQ(r.RegPaths.size(), 1u) << WideToUtf8(list.Strings(i));
  }
  const tAG_UnInstData& s = list.Record(list.IndexOf(shortCode));
  EXPECT_EQ(s.InstallerProductCode, std::wstring(1, L'\0'));
  // Without a name in the registry the product code is shown instead, and for a code of the wrong
  // length that is the single NUL character.
  EXPECT_EQ(s.DisplayName, std::wstring(1, L'\0'));
  EXPECT_EQ(list.Record(list.IndexOf(junk)).DisplayName, L"{ZZZZZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZZZZZZZZZ}");
  EXPECT_EQ(list.Record(list.IndexOf(kBetaPacked)).DisplayName, L"Beta per user");
  // The odd product codes never became a folder to search.
  EXPECT_TRUE(fs.searched.empty());
}

// Here the records are read from the Installer keys first and then read again from the matching
// Uninstall key with overwrite. That is the reverse of the merge, where the Uninstall values stay
// and the gaps are filled.
TEST(ProgramsLoad, InstallerEntriesAreCompletedFromTheirUninstallKey) {
  MemRegistry reg;
  ASSERT_EQ(reg.LoadRegText(MergeFixture()).rejected, 0);
  FakeProgramFs fs;
  TUnInstList list;
  LoadInstallerEntries({reg, fs, nullptr}, list, false);
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{kAlphaPacked, kAlphaPatch, kBetaPacked, kBetaPatch}));
  const tAG_UnInstData& alpha = list.Record(0);
  EXPECT_EQ(alpha.DisplayName, L"Alpha Suite");  // the Uninstall key overwrites
  EXPECT_EQ(alpha.UninstallString, L"MsiExec.exe /X" + kAlphaGuid);
  // The product data has "Alpha Corp", but overwriting also clears a field whose value is absent
  // from the Uninstall key.
  EXPECT_EQ(alpha.Publisher, L"");  // overwrite: the Uninstall key has none
  const std::vector<std::wstring> loc = Locations(alpha);
  EXPECT_EQ(loc.back(), L"HKEY_LOCAL_MACHINE\\" + kUninstWow + L"\\" + kAlphaGuid);
  // The two are the patch's key below the product and its key under HKEY_CLASSES_ROOT.
  EXPECT_EQ(Locations(list.Record(1)).size(), 2u);  // the patch record gets no Uninstall key
}

TEST(ProgramsLoad, LoadResolvesPathsAndPumpsPerEntry) {
  MemRegistry reg;
  FakeProgramFs fs;
  fs.AddFile(L"C:\\App\\app.exe");
  fs.AddFile(L"C:\\App\\unins000.exe");
  fs.AddFolder(L"C:\\App");
  // The ",0" is an icon index and has to be cut off before the file can be found. This entry has
  // no InstallLocation, so its folder must come from the uninstaller's path.
  SetRaw(reg, HKLM, kUninst + L"\\App", L"DisplayIcon", kRegTypeSz, SzBytes(L"C:\\App\\app.exe,0"));
  SetRaw(reg, HKLM, kUninst + L"\\App", L"UninstallString", kRegTypeSz, SzBytes(L"\"C:\\App\\unins000.exe\""));
  SetRaw(reg, HKLM, kUninst + L"\\Gone", L"DisplayIcon", kRegTypeSz, SzBytes(L"C:\\Gone\\gone.exe"));
  SetRaw(reg, HKLM, kUninst + L"\\Gone", L"InstallLocation", kRegTypeSz, SzBytes(L"C:\\Gone\\"));
  int pumps = 0;
  std::vector<std::pair<int64_t, int64_t>> progress;
  TJobContext job;
  // The manual clock counts sleeps without waiting, which lets the test prove that pumping does
  // not slow the load down.
  TManualClock clock;
  job.SetClock(clock);
  job.SetPump([&] { ++pumps; });
  job.SetProgressSink([&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
  TUnInstList list;
  EXPECT_TRUE(LoadInstalledPrograms({reg, fs, &job}, list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(clock.Sleeps(), 0);  // pumps without sleeping
  // Progress is reported once per entry, with the number done counting that entry, so the last
  // call reads 2 of 2.
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(fs.inits, 1);
  EXPECT_EQ(list.Record(0).IconPath, L"C:\\App\\app.exe");
  EXPECT_EQ(list.Record(0).InstallLocation, L"C:\\App\\");
  // Neither the icon nor an uninstaller exists for this entry, so the icon falls back to the bare
  // name MsiExec.exe, while the folder that is gone becomes empty.
  EXPECT_EQ(list.Record(1).IconPath, L"MsiExec.exe");
  EXPECT_EQ(list.Record(1).InstallLocation, L"");
}

TEST(ProgramsResolvePath, IconSourceAndInstallFolderTable) {
  FakeProgramFs fs;
  fs.AddFile(L"C:\\App\\app.exe");
  fs.AddFile(L"C:\\App\\unins.exe");
  fs.AddFolder(L"C:\\App\\");
  fs.AddFile(L"C:\\windows\\system32\\rundll32.exe");
  fs.AddFile(L"C:\\windows\\system32\\shell32.dll");
  fs.AddFile(L"C:\\windows\\system32\\MsiExec.exe");
  // Mode 0 resolves an icon source: the icon file if it exists, else the program of the uninstall
  // string, with system files standing in for rundll32, msiexec and a DLL, and last the bare
  // MsiExec.exe. Mode 2 resolves a folder: the given one if it exists, else that of an existing
  // uninstaller, else nothing. Mode 1 returns the path as it is, even when it does not exist.
  const struct {
    int mode;
    std::wstring path, uninstall, expected;
  } cases[] = {
      {0, L"C:\\App\\app.exe,0", L"C:\\App\\unins.exe", L"C:\\App\\app.exe"},
      {0, L"C:\\Gone\\a.ico", L"\"C:\\App\\unins.exe\" /S", L"C:\\App\\unins.exe"},
      {0, L"", L"RunDll32.exe advpack.dll,LaunchINFSection x.inf", L"C:\\windows\\system32\\rundll32.exe"},
      {0, L"", L"C:\\Gone\\x.DLL,Remove", L"C:\\windows\\system32\\shell32.dll"},
      {0, L"", L"msiexec.exe /X{1}", L"C:\\windows\\system32\\MsiExec.exe"},
      {0, L"C:\\Gone\\a.exe", L"C:\\Gone\\unins.exe", L"MsiExec.exe"},
      {0, L"", L"", L"MsiExec.exe"},
      {2, L"C:\\App\\", L"", L"C:\\App\\"},
      {2, L"C:\\Gone\\", L"\"C:\\App\\unins.exe\" /x", L"C:\\App\\"},
      {2, L"", L"C:\\Gone\\unins.exe", L""},
      {1, L"C:\\Gone\\", L"C:\\App\\unins.exe", L"C:\\Gone\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path + L" | " + c.uninstall));
    EXPECT_EQ(ResolveEntryPath(fs, c.mode, c.path, c.uninstall), c.expected);
  }
  // The icon path is parsed for one drive path, the uninstall string may
  // hold a second one.
  fs.exeCalls.clear();
  // Both paths are missing, so the icon path fails and the uninstall string is parsed as well.
  // That gives the two calls compared below.
  ResolveEntryPath(fs, 0, L"C:\\Gone\\a.exe", L"C:\\Gone\\b.exe");
  ASSERT_EQ(fs.exeCalls.size(), 2u);
  EXPECT_FALSE(fs.exeCalls[0].allowSecondDrive);
  EXPECT_TRUE(fs.exeCalls[1].allowSecondDrive);
}

TEST(ProgramsList, IndexOfIgnoresCaseAndFollowsDeletions) {
  TUnInstList list;
  // "Two" and "TWO" are equal when case is ignored. The first one must be found until it is
  // deleted, then the other.
  for (const wchar_t* name : {L"one", L"Two", L"three", L"TWO", L"four"}) {
    auto r = std::make_unique<tAG_UnInstData>();
    r->DisplayName = name;
    // The list takes over the record, so r is empty after this line.
    list.Add(name, std::move(r));
  }
  EXPECT_EQ(list.IndexOf(L"two"), 1);
  EXPECT_EQ(list.IndexOf(L"FOUR"), 4);
  EXPECT_EQ(list.IndexOf(L"five"), -1);
  list.Delete(1);
  // Deleting entry 1 moves the rest up: one, three, TWO, four. The lookup has to give the new
  // position 2, not the old 3.
  EXPECT_EQ(list.IndexOf(L"two"), 2);
  EXPECT_EQ(list.Record(2).DisplayName, L"TWO");
  list.Delete(list.Count() - 1);
  EXPECT_EQ(list.IndexOf(L"four"), -1);
  EXPECT_EQ(list.IndexOf(L"three"), 1);

  // Both ends are inclusive, and -1 leaves an end open: -1 and 0 removes just a, while 3 and -1
  // removes just d. A first index above the last removes nothing.
  const struct {
    int first, last;
    std::vector<std::wstring> left;
  } cases[] = {
      {-1, -1, {}},
      {1, 2, {L"a", L"d"}},
      {-1, 0, {L"b", L"c", L"d"}},
      {2, 1, {L"a", L"b", L"c", L"d"}},
      {3, -1, {L"a", L"b", L"c"}},
  };
  for (const auto& c : cases) {
    TUnInstList l;
    for (const wchar_t* n : {L"a", L"b", L"c", L"d"}) l.Add(n, std::make_unique<tAG_UnInstData>());
    FreeStringListObjects(&l, c.first, c.last);
    EXPECT_EQ(Lines(l), c.left) << c.first << ".." << c.last;
  }
  FreeStringListObjects(nullptr, 0, 3);  // a null list is no error
}

TEST(ProgramsJson, WritesOneObjectPerLineWithEscapes) {
  TUnInstList list;
  auto r = std::make_unique<tAG_UnInstData>();
  // A quote, a backslash and a control character need escapes. The accented letter does not, and
  // is written as its UTF-8 bytes.
  r->DisplayName = L"Quote \" back\\slash \x01 \u00e9";
  r->InstallerProductCode = std::wstring(1, L'\0');
  r->EstimatedSize = -2;
  r->IsInstaller = true;
  AppendRegLocation(r->RegRoots, r->RegPaths, kRegRootLocalMachine, std::wstring(L"SOFTWARE\\X"));
  AppendRegLocation(r->RegRoots, r->RegPaths, kRegRootClassesRoot, std::wstring(L"Installer\\Y"));
  list.Add(L"key\"1", std::move(r));
  const std::string json = ProgramsToJson(list);
  EXPECT_EQ(json,
            "{\"programs\":[\n"
            "{\"key\":\"key\\\"1\",\"DisplayName\":\"Quote \\\" back\\\\slash \\u0001 \xC3\xA9\","
            "\"DisplayVersion\":\"\",\"Publisher\":\"\",\"UninstallString\":\"\",\"InstallLocation\":\"\","
            "\"IconPath\":\"\",\"InstallerProductCode\":\"\\u0000\",\"EstimatedSize\":-2,"
            "\"IsInstaller\":true,\"IsSystemUpdate\":false,\"IsPatch\":false,"
            "\"locations\":[\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\X\",\"HKEY_CLASSES_ROOT\\\\Installer\\\\Y\"]}\n"
            "]}\n");
  // An empty list is written on one line, without the line break that otherwise follows the
  // opening bracket.
  EXPECT_EQ(ProgramsToJson(TUnInstList()), "{\"programs\":[]}\n");
}

}  // namespace
