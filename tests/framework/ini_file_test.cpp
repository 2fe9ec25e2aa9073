/*
 * Runs TIniFile on real files in a scratch folder made by each test that needs one, and checks the
 * results from several sides. Some tests write through TIniFile, call UpdateFile, and then look at
 * the file with the system's profile reader or as raw bytes. Others put exact bytes on disk first
 * and see what TIniFile makes of them. Reads pass a default that the file does not hold, so a
 * returned default shows that nothing usable was found.
 */
#include "framework/ini_file.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/string_list.h"
#include "testkit/scratch_dir.h"
using namespace base;

namespace {

using testkit::ReadFileBytes;
using testkit::ScratchDir;
using testkit::WriteFileBytes;

// What the system's own profile reader sees, bypassing TIniFile.
std::wstring SystemRead(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  // A value longer than this buffer would come back cut short, so the helper suits only the short
  // values used here.
  std::vector<wchar_t> buf(4096);
  const DWORD n =
      ::GetPrivateProfileStringW(section, key, L"<missing>", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  // The count leaves out the closing null. A key that is absent gives "<missing>", which keeps it
  // apart from a key with an empty value.
  return std::wstring(buf.data(), n);
}

TEST(IniFile, WritesWhatTheSystemReaderReadsBack) {
  ScratchDir dir;
  const std::wstring path = dir / L"Set.ini";
  {
    // The block destroys the writer before the file is read again, so the checks below do not go
    // through the object that wrote it.
    TIniFile ini(path);
    ini.WriteString(L"General", L"Theme", L"Blue sky");
    ini.WriteInteger(L"General", L"Left", -42);
    ini.WriteBool(L"General", L"Sound", true);
    ini.WriteBool(L"General", L"AutoCheck", false);
    ini.WriteString(L"Other", L"Empty", L"");
    ini.UpdateFile();
  }
  EXPECT_EQ(SystemRead(path, L"General", L"Theme"), L"Blue sky");
  EXPECT_EQ(SystemRead(path, L"General", L"Left"), L"-42");
  EXPECT_EQ(SystemRead(path, L"General", L"Sound"), L"1");
  EXPECT_EQ(SystemRead(path, L"General", L"AutoCheck"), L"0");
  EXPECT_EQ(SystemRead(path, L"Other", L"Empty"), L"");

  TIniFile ini(path);
  // Sections and keys are expected in the order they were written. Sorted by name, AutoCheck would
  // come first instead of Theme.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::wstring>{L"General", L"Other"}));
  EXPECT_EQ(ini.ReadSection(L"General"), (std::vector<std::wstring>{L"Theme", L"Left", L"Sound", L"AutoCheck"}));
  EXPECT_EQ(ini.ReadSectionValues(L"General"),
            (std::vector<std::wstring>{L"Theme=Blue sky", L"Left=-42", L"Sound=1", L"AutoCheck=0"}));
  // Section and key lookups ignore case, and a key with an empty value still exists.
  EXPECT_TRUE(ini.SectionExists(L"general"));
  EXPECT_TRUE(ini.ValueExists(L"GENERAL", L"theme"));
  EXPECT_TRUE(ini.ValueExists(L"Other", L"Empty"));
  EXPECT_FALSE(ini.ValueExists(L"General", L"Nope"));
  EXPECT_FALSE(ini.SectionExists(L"Nope"));

  // The same object must see the deletion at once, without UpdateFile. The default 99 differs from
  // the stored -42, so getting 99 proves the key is gone.
  ini.DeleteKey(L"General", L"Left");
  EXPECT_EQ(ini.ReadInteger(L"General", L"Left", 99), 99);
  ini.EraseSection(L"Other");
  EXPECT_FALSE(ini.SectionExists(L"Other"));
  EXPECT_EQ(ini.ReadString(L"General", L"Theme", L"x"), L"Blue sky");
}

TEST(IniFile, NumbersAndBooleansAreParsedFromTheText) {
  ScratchDir dir;
  const std::wstring path = dir / L"n.ini";
  WriteFileBytes(path,
                 "[N]\r\nplain=12\r\nneg= -7 \r\nhex=0x1F\r\ntrail=12abc\r\nword=yes\r\nempty=\r\n"
                 "zero=0\r\ntwo=2\r\nhuge=99999999999\r\n");
  TIniFile ini(path);
  struct Case {
    const wchar_t* key;
    // No readable number in the table is 5, so a 5 means the default was used.
    int32_t asInt;  // default 5
    bool asBool;    // default true
  };
  // 0x1F is 1 * 16 + 15 = 31, and blanks around -7 are ignored. Text after the digits spoils the
  // whole number, so 12abc gives 5 and not 12. 99999999999 does not fit 32 bits and also gives the
  // default instead of wrapping.
  const Case cases[] = {
      {L"plain", 12, true}, {L"neg", -7, true},  {L"hex", 31, true}, {L"trail", 5, true}, {L"word", 5, true},
      {L"empty", 5, true},  {L"zero", 0, false}, {L"two", 2, true},  {L"huge", 5, true},  {L"missing", 5, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadInteger(L"N", c.key, 5), c.asInt) << testing::PrintToString(std::wstring(c.key));
    EXPECT_EQ(ini.ReadBool(L"N", c.key, true), c.asBool) << testing::PrintToString(std::wstring(c.key));
  }
  EXPECT_FALSE(ini.ReadBool(L"N", L"word", false));  // not a number: the default, either way
}

TEST(IniFile, LongValuesAndLargeSectionsComeBackWhole) {
  ScratchDir dir;
  const std::wstring path = dir / L"big.ini";
  TIniFile ini(path);
  std::wstring value;
  // The numbered chunks make a lost or repeated piece show in the comparison, and 70000 characters
  // are more than a 16-bit length can count.
  for (int i = 0; value.size() < 70000; ++i) value += L"chunk" + std::to_wstring(i) + L";";
  ini.WriteString(L"Big", L"Value", value);

  std::string text = "[Many]\r\n";
  for (int i = 0; i < 5000; ++i) text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  WriteFileBytes(dir / L"many.ini", text);

  EXPECT_EQ(ini.ReadString(L"Big", L"Value", L""), value);
  TIniFile many(dir / L"many.ini");
  const auto keys = many.ReadSection(L"Many");
  ASSERT_EQ(keys.size(), 5000u);
  EXPECT_EQ(keys.front(), L"Key0");
  EXPECT_EQ(keys.back(), L"Key4999");
  const auto lines = many.ReadSectionValues(L"Many");
  ASSERT_EQ(lines.size(), 5000u);
  EXPECT_EQ(lines[4321], L"Key4321=v4321");
  // The list overload replaces what the list held: with the stale line kept, the count would be
  // 5001.
  TStringList list;
  list.Add(L"stale line");
  many.ReadSectionValues(L"Many", list);
  ASSERT_EQ(list.Count(), 5000);
  EXPECT_EQ(list.Values(L"Key4999"), L"v4999");

  std::string sections;
  for (int i = 0; i < 3000; ++i) sections += "[Section number " + std::to_string(i) + "]\r\n";
  WriteFileBytes(dir / L"sections.ini", sections);
  EXPECT_EQ(TIniFile(dir / L"sections.ini").ReadSections().size(), 3000u);
}

TEST(IniFile, MalformedFilesGiveDefaultsAndNoCrash) {
  ScratchDir dir;
  std::string junk;
  // 131 is odd, so every 256 steps produce each byte value once, nulls and line ends included. The
  // fixed formula makes a failure repeatable.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  // The second entry gives its length, 22, because the text would otherwise end at its first
  // embedded null.
  const std::string cases[] = {
      junk,
      std::string("[A]\0\0key=\0value\r\n\0[B\r\n", 22),
      "key=value without a section\r\nother=1\r\n",
      "[Long]\r\nkey=" + std::string(100000, 'x') + "\r\n[After]\r\nk=1\r\n",
      std::string(100000, '['),
      "",
  };
  int n = 0;
  for (const auto& bytes : cases) {
    // Files are numbered from 0, so the fourth entry, the one with the long line, becomes
    // bad3.ini. The check after the loop opens it by that name, so a new case must go behind it.
    const std::wstring path = dir / (L"bad" + std::to_wstring(n++) + L".ini");
    WriteFileBytes(path, bytes);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(L"Missing", L"key", L"dflt"), L"dflt");
    EXPECT_EQ(ini.ReadInteger(L"Missing", L"key", 17), 17);
    EXPECT_TRUE(ini.ReadBool(L"Missing", L"key", true));
    ini.ReadSections();
    ini.ReadSectionValues(L"A");
  }
  // The long line is read whole and does not swallow what follows.
  TIniFile longLine(dir / L"bad3.ini");
  EXPECT_EQ(longLine.ReadString(L"Long", L"key", L"").size(), 100000u);
  EXPECT_EQ(longLine.ReadInteger(L"After", L"k", 0), 1);
}

TEST(IniFile, TextOutsideTheCodePageSurvivesInUtf16) {
  ScratchDir dir;
  const std::wstring text = L"\x03A9mega \x4E2D\x6587 \x0416";
  // A new file, and an existing ANSI file that gets such text.
  const std::wstring fresh = dir / L"fresh.ini", ansi = dir / L"ansi.ini";
  // Byte E9 is é in code page 1252, and the check after the loop expects it to be read that way
  // once the file is converted.
  WriteFileBytes(ansi, "; comment kept\r\n[Old]\r\nname=caf\xE9\r\n");
  for (const auto& path : {fresh, ansi}) {
    TIniFile ini(path);
    ini.WriteString(L"Names", L"Program", text);
    ini.UpdateFile();
    const std::string bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the mark of little-endian UTF-16. The new file and the converted one must both
    // start with it.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(TIniFile(path).ReadString(L"Names", L"Program", L""), text);
    EXPECT_EQ(SystemRead(path, L"Names", L"Program"), text);
  }
  EXPECT_EQ(TIniFile(ansi).ReadString(L"Old", L"name", L""), L"caf\x00E9");
  // The old comment must survive the conversion. In UTF-16 a zero byte follows each of these
  // letters; the last zero is left out, so 7 letters and 6 zeros make 13.
  EXPECT_NE(ReadFileBytes(ansi).find(std::string("c\0o\0m\0m\0e\0n\0t", 13)), std::string::npos);

  // A UTF-8 file with BOM is not mistaken for ANSI text and rewritten.
  const std::wstring utf8 = dir / L"utf8.ini";
  WriteFileBytes(utf8, "\xEF\xBB\xBF[Old]\r\nname=caf\xC3\xA9\r\n");
  TIniFile(utf8).WriteString(L"Names", L"Program", text);
  TIniFile(utf8).UpdateFile();
  // The mark must stay, and C3 A9 must be read as the single letter é, not as two code page
  // characters.
  EXPECT_EQ(ReadFileBytes(utf8).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(TIniFile(utf8).ReadString(L"Old", L"name", L""), L"caf\x00E9");

  // Text the code page holds leaves a file as it is.
  const std::wstring plain = dir / L"plain.ini";
  // The write and UpdateFile go through two separate temporaries, yet the value must be in the
  // file afterwards.
  TIniFile(plain).WriteString(L"A", L"b", L"c");
  TIniFile(plain).UpdateFile();
  EXPECT_EQ(ReadFileBytes(plain).substr(0, 3), "[A]");
}

TEST(IniFile, ABareNameLandsBesideTheProgram) {
  TIniFile ini(L"Set.ini");
  wchar_t exe[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder(exe, n);
  // The + 1 keeps the backslash: in C:\t\a.exe the last one is at index 4, so 5 characters, C:\t\,
  // remain.
  folder.resize(folder.find_last_of(L'\\') + 1);
  EXPECT_EQ(ini.FileName(), folder + L"Set.ini");
  EXPECT_EQ(TIniFile(L"C:\\x\\y.ini").FileName(), L"C:\\x\\y.ini");
}

}  // namespace
