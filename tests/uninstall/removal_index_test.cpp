// The backup set's index: what the removal writes, the restore centre reads
// back the same, in every encoding the reader takes, and lines that do not
// parse are reported instead of followed.
#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/uninstall/removal_test_util.h"
#include "uninstall/remove/backup_index.h"
using namespace base;
using namespace uninstall;

namespace {

TEST(RemovalIndex, RoundTripKeepsEveryWindowsPath) {
  const std::vector<TInfoEntry> entries = {
      {L"setup.exe", L"C:\\Program Files (x86)\\FakeApp\\setup.exe"},
      {L"setup.exe_1", L"C:\\Other\\setup.exe"},
      {L"a = b.txt", L"D:\\odd = names\\a = b.txt"},
      {L"\x00e9t\x00e9 \x4e2d\U0001F600.doc", L"C:\\users\\me\\\x00e9t\x00e9 \x4e2d\U0001F600.doc"},
      {L"logs", L"\\\\server\\share\\FakeApp\\logs"},
      {L"'quoted' name", L"C:\\'quoted' name"},
  };
  const std::string bytes = EncodeInfo(entries);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  // CR LF line ends in the file itself.
  EXPECT_NE(DecodeUtf16LE(bytes.substr(2)).find(L"\"\r\n\""), std::wstring::npos);
  const TInfoContent back = DecodeInfo(bytes);
  EXPECT_TRUE(back.Problems.empty());
  ASSERT_EQ(back.Entries.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back.Entries[i].BackupName, entries[i].BackupName) << i;
    EXPECT_EQ(back.Entries[i].Path, entries[i].Path) << i;
  }
}

TEST(RemovalIndex, ReaderTakesUtf8BomAnsiAndLooseSpacing) {
  const std::wstring text = L"  \"a.txt\" = \"C:\\x\\a.txt\"  \r\n\r\n\"b.txt\"=\"C:\\x\\b.txt\"\n";
  for (const std::string& bytes : {EncodeText(text, TTextEncoding::Utf8), EncodeText(text, TTextEncoding::CodePage)}) {
    const TInfoContent c = DecodeInfo(bytes);
    EXPECT_TRUE(c.Problems.empty());
    ASSERT_EQ(c.Entries.size(), 2u);
    EXPECT_EQ(c.Entries[0].BackupName, L"a.txt");
    EXPECT_EQ(c.Entries[0].Path, L"C:\\x\\a.txt");
    EXPECT_EQ(c.Entries[1].Path, L"C:\\x\\b.txt");
  }
}

TEST(RemovalIndex, HostileLinesAreReportedNotFollowed) {
  struct Case {
    std::wstring line;
    const wchar_t* reason;
  } cases[] = {
      {L"\"..\\x\"=\"C:\\x\"", L"backup name is not a plain file name"},
      {L"\"..\"=\"C:\\x\"", L"backup name is not a plain file name"},
      {L"\"C:x\"=\"C:\\x\"", L"backup name is not a plain file name"},
      {L"\"sub/x\"=\"C:\\x\"", L"backup name is not a plain file name"},
      {L"x=C:\\x", L"not enclosed in quotes"},
      {L"\"x\" \"C:\\x\"", L"no \"=\" after the backup name"},
      {L"\"x\"=C:\\x\"", L"no quoted path"},
      {L"\"x\"=\"C:\\" + std::wstring(1 << 20, L'a') + L"\"", L"line too long"},
  };
  std::wstring text = L"\"good\"=\"C:\\good\"\r\n";
  for (const Case& c : cases) text += c.line + L"\r\n";
  const TInfoContent content = DecodeInfo(EncodeText(text, TTextEncoding::Utf16LE));
  ASSERT_EQ(content.Entries.size(), 1u);
  EXPECT_EQ(content.Entries[0].BackupName, L"good");
  ASSERT_EQ(content.Problems.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(content.Problems[i].Line, i + 2);
    EXPECT_EQ(content.Problems[i].Reason, cases[i].reason) << i;
  }
}

TEST(RemovalIndex, WherePathsLeadIsLeftToTheRestoresCheck) {
  // Read as written, so the restore can name the line and keep it.
  const std::wstring text = L"\"x\"=\"relative\\x\"\r\n\"y\"=\"\\\\?\\unix\\tmp\\y\"\r\n";
  const TInfoContent c = DecodeInfo(EncodeText(text, TTextEncoding::Utf16LE));
  EXPECT_TRUE(c.Problems.empty());
  ASSERT_EQ(c.Entries.size(), 2u);
  EXPECT_EQ(c.Entries[0].Path, L"relative\\x");
  EXPECT_EQ(c.Entries[1].Path, L"\\\\?\\unix\\tmp\\y");
}

TEST(RemovalIndex, BomlessUtf16YieldsNoEntries) {
  // Read as ANSI it is full of NULs: nothing may come out of it as a path.
  const std::string bytes = EncodeUtf16LE(L"\"x\"=\"C:\\x\"\r\n");
  const TInfoContent c = DecodeInfo(bytes);
  EXPECT_TRUE(c.Entries.empty());
  EXPECT_FALSE(c.Problems.empty());
}

TEST(RemovalIndex, RecordKeysEscapeEveryEqualsSign) {
  EXPECT_EQ(EscapeRecordKey(L"C:\\a=b\\c==d.txt"), L"C:\\a?b\\c??d.txt");
  EXPECT_EQ(EscapeRecordKey(L"C:\\plain.txt"), L"C:\\plain.txt");
}

// The index written a line at a time as backups come into being: one BOM
// at its head, every line read back, and a line not wholly written is a
// failure.
TEST(RemovalIndex, LinesAppendedOneByOneReadBackAsOneIndex) {
  const std::wstring info = L"C:\\bk\\Set\\Set.Info";
  const std::vector<TInfoEntry> lines = {{L"app.exe", L"C:\\App\\app.exe"},
                                         {L"data", L"C:\\App\\data"},
                                         {L"\u00e9t\u00e9.txt", L"C:\\App\\\u00e9t\u00e9.txt"}};
  for (bool existingEmpty : {false, true}) {
    TableFs fs;
    fs.AddFolder(L"C:\\bk\\Set");
    if (existingEmpty) fs.AddFile(info, "");
    for (const TInfoEntry& line : lines) EXPECT_TRUE(AppendInfoLine(fs, info, line));
    EXPECT_EQ(fs.Content(info), EncodeInfo(lines)) << existingEmpty;
    const TInfoContent back = DecodeInfo(fs.Content(info));
    ASSERT_EQ(back.Entries.size(), lines.size());
    EXPECT_EQ(back.Entries[2].BackupName, lines[2].BackupName);
    EXPECT_TRUE(back.Problems.empty());
  }

  TableFs fs;
  fs.AddFolder(L"C:\\bk\\Set");
  fs.noWrite.insert(TableFs::Key(info));
  EXPECT_FALSE(AppendInfoLine(fs, info, lines[0]));
  fs.noWrite.clear();
  fs.shortAppend.insert(TableFs::Key(info));
  EXPECT_FALSE(AppendInfoLine(fs, info, lines[0]));
  EXPECT_FALSE(AppendInfoLine(fs, L"", lines[0]));
}

// BackupRecord.ini made ready for its line: created with its BOM alone
// when missing, never replaced when there.
TEST(RemovalIndex, TheRecordIsCreatedOnceAndNeverReplaced) {
  const std::wstring backUpDir = L"C:\\bk";
  const std::wstring record = L"C:\\bk\\FileDelBk\\BackupRecord.ini";
  {
    TableFs fs;
    EXPECT_EQ(PrepareBackupRecord(fs, backUpDir), record);
    EXPECT_EQ(fs.Content(record), "\xFF\xFE");
    EXPECT_TRUE(fs.IsFolder(L"C:\\bk\\FileDelBk"));
  }
  {
    TableFs fs;
    fs.AddFolder(L"C:\\bk\\FileDelBk");
    const std::string existing("\xFF\xFE[\0S\0]\0", 8);
    fs.AddFile(record, existing);
    fs.noWrite.insert(TableFs::Key(record));  // a create would fail: none is tried
    EXPECT_EQ(PrepareBackupRecord(fs, backUpDir), record);
    EXPECT_EQ(fs.Content(record), existing);
  }
  {
    TableFs fs;
    fs.noFolder.insert(TableFs::Key(L"C:\\bk\\FileDelBk"));
    EXPECT_EQ(PrepareBackupRecord(fs, backUpDir), L"");
  }
  {
    TableFs fs;
    fs.noWrite.insert(TableFs::Key(record));
    EXPECT_EQ(PrepareBackupRecord(fs, backUpDir), L"");
    EXPECT_FALSE(fs.Has(record));
  }
}

}  // namespace
