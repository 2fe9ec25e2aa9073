// The verified copy on the real system: only a file is copied, only to a
// name not yet taken, exactly to the name given (a twin ending in a dot is
// not its plain neighbour), and the copy is counted only when it reads back
// the original's bytes.
#include "guard/win32/verified_copy_win32.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <string>

#include "base/text.h"
#include "testkit/scratch_dir.h"
using namespace base;
using namespace guard;

namespace {

std::wstring Literal(const std::wstring& path) { return L"\\\\?\\" + path; }

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(Literal(path).c_str()); }

}  // namespace

TEST(VerifiedCopyWin32, OnlyAFileIsCopiedOnlyToAFreeNameAndTheCopyReadsBackItsBytes) {
  testkit::ScratchDir dir;
  testkit::WriteFileBytes(Literal(dir / L"app.dll"), std::string(200000, 'a') + "end");
  testkit::WriteFileBytes(Literal(dir / L"locked.ini"), "[x]");
  ASSERT_TRUE(::SetFileAttributesW(Literal(dir / L"locked.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  testkit::WriteFileBytes(Literal(dir / L"taken.dll"), "someone else's");
  ASSERT_TRUE(::CreateDirectoryW(Literal(dir / L"folder").c_str(), nullptr));
  testkit::WriteFileBytes(Literal(dir / L"report"), "plain neighbour");

  struct Case {
    const wchar_t* from;
    const wchar_t* to;
    bool copied;
  };
  const Case cases[] = {
      {L"app.dll", L"copy.dll", true},
      {L"locked.ini", L"locked copy.ini", true},  // read-only, and keeps the mark
      {L"app.dll", L"report.", true},             // the twin, not "report"
      {L"app.dll", L"taken.dll", false},          // never over another file
      {L"folder", L"folder copy", false},         // a folder is no file
      {L"missing.dll", L"missing copy.dll", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(std::wstring(c.from) + L" -> " + c.to));
    const DWORD before = Attributes(dir / c.to);
    EXPECT_EQ(CopyFileVerified(dir / c.from, dir / c.to), c.copied);
    if (c.copied) {
      EXPECT_EQ(testkit::ReadFileBytes(Literal(dir / c.to)), testkit::ReadFileBytes(Literal(dir / c.from)));
      EXPECT_EQ(Attributes(dir / c.to) & FILE_ATTRIBUTE_READONLY, Attributes(dir / c.from) & FILE_ATTRIBUTE_READONLY);
    } else {
      EXPECT_EQ(Attributes(dir / c.to), before) << "nothing made or changed at the target";
    }
  }
  EXPECT_EQ(testkit::ReadFileBytes(Literal(dir / L"taken.dll")), "someone else's");
  EXPECT_EQ(testkit::ReadFileBytes(Literal(dir / L"report")), "plain neighbour");
  ::SetFileAttributesW(Literal(dir / L"locked.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesW(Literal(dir / L"locked copy.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(VerifiedCopyWin32, SameFileBytesComparesEveryByteOfBothFiles) {
  testkit::ScratchDir dir;
  const std::string big(3 * 65536 + 7, 'x');
  testkit::WriteFileBytes(Literal(dir / L"a"), big);
  testkit::WriteFileBytes(Literal(dir / L"same"), big);
  testkit::WriteFileBytes(Literal(dir / L"last byte"), big.substr(0, big.size() - 1) + "y");
  testkit::WriteFileBytes(Literal(dir / L"shorter"), big.substr(0, big.size() - 1));
  testkit::WriteFileBytes(Literal(dir / L"empty"), "");
  testkit::WriteFileBytes(Literal(dir / L"empty too"), "");

  EXPECT_TRUE(SameFileBytes(dir / L"a", dir / L"same"));
  EXPECT_TRUE(SameFileBytes(dir / L"empty", dir / L"empty too"));
  EXPECT_FALSE(SameFileBytes(dir / L"a", dir / L"last byte"));
  EXPECT_FALSE(SameFileBytes(dir / L"a", dir / L"shorter"));
  EXPECT_FALSE(SameFileBytes(dir / L"a", dir / L"missing")) << "an unreadable file is never the same";
}
