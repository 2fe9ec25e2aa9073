/*
 * Exercises TIniText, which parses INI text, answers typed reads and edits the text in place. The
 * tests load a string, read values with a default to fall back on, edit, and then compare Text()
 * as a whole, so comments, blank lines and order are checked along with the values. Section and
 * key names are matched without regard to case. Further tests cover repeated names, malformed
 * text, refused writes and the conversion from and to bytes.
 */
#include "base/ini_text.h"

#include <gtest/gtest.h>

#include "base/exception.h"
#include "base/string_list.h"
using namespace base;

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// The spaces around Theme and Blue are deliberate: reads trim them, yet Text() has to return them
// as long as the key is not written.
constexpr wchar_t kFile[] =
    L"; settings of the program\r\n"
    L"\r\n"
    L"[General]\r\n"
    L"  Theme = Blue  \r\n"
    L"Sound=1\r\n"
    L"; the list filters\r\n"
    L"Filter=a=b\r\n"
    L"\r\n"
    L"[Paths]\r\n"
    L"Backup=C:\\Backup\\\r\n";

TEST(IniText, UnchangedTextComesBackByteForByte) {
  TIniText ini(kFile);
  EXPECT_EQ(ini.Text(), kFile);
  EXPECT_EQ(ini.ReadString(L"general", L"THEME", L"x"), L"Blue");
  EXPECT_EQ(ini.ReadString(L"General", L"Filter", L"x"), L"a=b");  // split at the first '='
  EXPECT_EQ(ini.ReadInteger(L"General", L"Sound", 0), 1);
  EXPECT_TRUE(ini.ReadBool(L"General", L"Sound", false));
  EXPECT_EQ(ini.Sections(), (std::vector<std::wstring>{L"General", L"Paths"}));
  EXPECT_EQ(ini.SectionValues(L"GENERAL"), (Pairs{{L"Theme", L"Blue"}, {L"Sound", L"1"}, {L"Filter", L"a=b"}}));
}

TEST(IniText, EditsKeepCommentsAndOrder) {
  TIniText ini(kFile);
  ini.WriteString(L"General", L"theme", L"Green");  // keeps the stored spelling of the key
  ini.WriteInteger(L"General", L"Volume", -3);      // after the last key, before the blank line
  ini.WriteBool(L"New", L"On", true);
  ini.DeleteKey(L"Paths", L"Backup");
  // Only the written line loses its spacing: "  Theme = Blue  " has become "Theme=Green". [Paths]
  // stays as an empty section once its only key is deleted, and [New], which did not exist, is
  // appended at the end.
  EXPECT_EQ(ini.Text(),
            L"; settings of the program\r\n"
            L"\r\n"
            L"[General]\r\n"
            L"Theme=Green\r\n"
            L"Sound=1\r\n"
            L"; the list filters\r\n"
            L"Filter=a=b\r\n"
            L"Volume=-3\r\n"
            L"\r\n"
            L"[Paths]\r\n"
            L"[New]\r\n"
            L"On=1\r\n");
  // The comment and the blank line inside [General] go with it, up to the next header. The comment
  // above the first header belongs to no section and stays.
  ini.EraseSection(L"general");
  EXPECT_FALSE(ini.SectionExists(L"General"));
  EXPECT_EQ(ini.Text(), L"; settings of the program\r\n\r\n[Paths]\r\n[New]\r\nOn=1\r\n");
}

TEST(IniText, FirstOccurrenceWinsAndErasingRemovesAllCopies) {
  TIniText ini(L"[A]\nk=1\nk=2\n[B]\nk=b\n[a]\nk=3\nonly=second\n");
  EXPECT_EQ(ini.ReadString(L"A", L"k", L""), L"1");
  EXPECT_FALSE(ini.ValueExists(L"A", L"only"));  // in the second [a], not read
  // Key listing keeps repeated keys of the first [A], but takes nothing from the second [a].
  EXPECT_EQ(ini.SectionKeys(L"a"), (std::vector<std::wstring>{L"k", L"k"}));
  EXPECT_EQ(ini.Sections(), (std::vector<std::wstring>{L"A", L"B"}));
  // The one-pass reading gives the same: the second [a] carries nothing.
  const auto all = ini.AllSections();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, L"A");
  EXPECT_EQ(all[0].values, (Pairs{{L"k", L"1"}, {L"k", L"2"}}));
  EXPECT_EQ(all[1].name, L"B");
  EXPECT_EQ(all[1].values, (Pairs{{L"k", L"b"}}));
  ini.WriteString(L"a", L"k", L"9");
  EXPECT_EQ(ini.ReadString(L"A", L"k", L""), L"9");
  // Every k line of the first [A] has to go; removing just the one that was written would let k=2
  // show through.
  ini.DeleteKey(L"A", L"k");
  EXPECT_FALSE(ini.ValueExists(L"A", L"k"));  // no older copy comes back
  EXPECT_EQ(ini.ReadString(L"B", L"k", L""), L"b");
  // Both [A] and [a] are removed. What is left comes back with \r\n although the input used \n
  // alone.
  ini.EraseSection(L"A");
  EXPECT_EQ(ini.Text(), L"[B]\r\nk=b\r\n");
}

TEST(IniText, EmptyValueIsNotTheDefaultAndQuotesStay) {
  TIniText ini(L"[S]\nempty=\nnum=abc\ncmd= \"C:\\a b\\x.exe\" \n");
  EXPECT_EQ(ini.ReadString(L"S", L"cmd", L""), L"\"C:\\a b\\x.exe\"");
  EXPECT_EQ(ini.ReadString(L"S", L"empty", L"def"), L"");
  EXPECT_EQ(ini.ReadString(L"S", L"missing", L"def"), L"def");
  // "abc" is present but no number, so the numeric reads give the default, unlike the empty string
  // above, which is returned as it is.
  EXPECT_EQ(ini.ReadInteger(L"S", L"num", 7), 7);
  EXPECT_EQ(ini.ReadFloat(L"S", L"num", 2.5), 2.5);
}

TEST(IniText, MalformedInputTable) {
  // firstSection is compared only where sections is not empty. The NUL row passes its lengths
  // explicitly, since a string built from the bare literal would end at the first NUL. In the last
  // row the mark stands before '[', so the line is no header and both lines carry nothing.
  struct Case {
    const char* what;
    std::wstring text;
    std::vector<std::wstring> sections;
    Pairs firstSection;
  } cases[] = {
      {"values before any section carry nothing", L"k=v\n[S]\na=1", {L"S"}, {{L"a", L"1"}}},
      {"no sections at all", L"a=1\nb=2\n", {}, {}},
      {"header without ']'", L"[Open\nk=v", {L"Open"}, {{L"k", L"v"}}},
      {"text after ']' is ignored", L"[S] trailing\nk=v", {L"S"}, {{L"k", L"v"}}},
      {"indented header", L" \t[S]\nk=v", {L"S"}, {{L"k", L"v"}}},
      {"'=' inside a header", L"[a=b]\nk=v", {L"a=b"}, {{L"k", L"v"}}},
      {"line without '=' and comment", L"[S]\njust text\n;k=v\nk2=v2", {L"S"}, {{L"k2", L"v2"}}},
      // Inside a name NUL is an ordinary character; at the ends it is
      // trimmed with the other control characters.
      {"NUL characters",
       std::wstring(L"[S\0x]\nk\0=\0v\0w\0", 15),
       {std::wstring(L"S\0x", 3)},
       {{L"k", std::wstring(L"v\0w", 3)}}},
      {"CR-only line ends", L"[S]\rk=v\r\r", {L"S"}, {{L"k", L"v"}}},
      {"empty key and empty section", L"[]\n=v", {L""}, {{L"", L"v"}}},
      {"byte-order mark before the header", L"\uFEFF[S]\nk=v", {}, {}},
  };
  for (const auto& c : cases) {
    TIniText ini(c.text);
    EXPECT_EQ(ini.Sections(), c.sections) << c.what;
    if (!c.sections.empty()) {
      EXPECT_EQ(ini.SectionValues(c.sections[0]), c.firstSection) << c.what;
    }
    const auto all = ini.AllSections();
    ASSERT_EQ(all.size(), c.sections.size()) << c.what;
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].name, c.sections[i]) << c.what;
      EXPECT_EQ(all[i].values, ini.SectionValues(c.sections[i])) << c.what;
    }
    // The second pass is compared with ini.Text() and not with c.text: what matters here is that
    // text once written out reads back and comes out unchanged.
    TIniText again(ini.Text());
    EXPECT_EQ(again.Text(), ini.Text()) << c.what;
  }
}

TEST(IniText, HugeLineParses) {
  // 1 << 20 is 1,048,576 characters, used once as a value and once as a line without '='.
  std::wstring big(1 << 20, L'x');
  TIniText ini(L"[S]\nk=" + big + L"\n" + big);
  EXPECT_EQ(ini.ReadString(L"S", L"k", L"").size(), big.size());
}

TEST(IniText, WritesThatCouldNotBeReadBackAreRefused) {
  // Each refused part would be read back as something else: "a=b" splits at its first '=', "[k"
  // looks like a header, ";k" like a comment, "S]" ends at the bracket, and a line break starts a
  // new line. An empty key is refused as well, even though parsing accepts "=v".
  TIniText ini(L"[S]\nk=v\n");
  const std::wstring before = ini.Text();
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {L"S", L"a=b", L"v"},  {L"S", L"", L"v"},    {L"S", L"[k", L"v"}, {L"S", L";k", L"v"},
      {L"S", L"k", L"a\nb"}, {L"S", L"k\r", L"v"}, {L"S]", L"k", L"v"}, {L"S\nT", L"k", L"v"},
  };
  for (const auto& c : cases) EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), Exception) << c.key;
  // A refused write must leave nothing half done.
  EXPECT_EQ(ini.Text(), before);
}

TEST(IniText, BytesInEachEncoding) {
  TIniText ini;
  // The byte-order mark selects the encoding and is dropped; left in the text, it would keep [S]
  // from being a header.
  ini.SetBytes("\xEF\xBB\xBF[S]\r\nk=caf\xC3\xA9\r\n");
  EXPECT_EQ(ini.LoadedEncoding(), TTextEncoding::Utf8);
  EXPECT_EQ(ini.ReadString(L"S", L"k", L""), L"caf\u00E9");
  // The length is explicit because of the zero bytes: 2 for the mark plus 7 characters of 2 bytes
  // each make 16.
  ini.SetBytes(std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0", 16));
  EXPECT_EQ(ini.LoadedEncoding(), TTextEncoding::Utf16LE);
  EXPECT_EQ(ini.ReadString(L"S", L"k", L""), L"\u00E9");
  EXPECT_EQ(ini.Bytes(TTextEncoding::CodePage, 1252), "[S]\r\nk=\xE9\r\n");
  // Without a mark the given code page decides; byte 0x80 is the euro sign in 1252.
  ini.SetBytes("[S]\nk=\x80", 1252);
  EXPECT_EQ(ini.ReadString(L"S", L"k", L""), L"\u20AC");

  TStringList list;
  list.Add(L"old");
  // The list is replaced, not added to: "old" is gone afterwards.
  ini.ReadSectionValues(L"S", list);
  EXPECT_EQ(list.Text(), L"k=\u20AC\r\n");
}

}  // namespace
