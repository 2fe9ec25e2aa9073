/*
 * Checks memory and file streams for the same behaviour: a position that may stand past the end,
 * plain reads and writes that report a short count, and buffer calls and seeks that throw
 * EStreamError instead. The memory tests look at the stream's own bytes. Most file tests work in a
 * TempFolder and compare the result through ReadAll, which uses a plain ifstream, so that a stream
 * error cannot hide itself. Where a file is written and then read back this way, the stream is
 * closed first by leaving its scope.
 */
#include "base/stream.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/base/temp_folder.h"
using namespace base;

namespace {

// Stops at the first NUL and leaves the terminator out, so it suits only text without embedded
// zeros.
std::vector<uint8_t> Bytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(MemoryStream, ShortReadThrowsAndPositionsWork) {
  TMemoryStream m(Bytes("hello"));
  char buf[8] = {};
  m.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(m.Position(), 3);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EStreamError);  // only 2 left
  // Set again because the failed read may have moved the position; from 3, a request for 8 gives 5
  // - 3 = 2 bytes.
  m.SetPosition(3);
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_EQ(m.Read(buf, 8), 0);
  EXPECT_THROW(m.Seek(-1, SeekOrigin::Begin), EStreamError);
  // With five bytes, -6 from the end would land on -1.
  EXPECT_THROW(m.Seek(-6, SeekOrigin::End), EStreamError);
  EXPECT_EQ(m.Seek(-2, SeekOrigin::End), 3);
}

TEST(MemoryStream, WritePastTheEndFillsWithZeros) {
  TMemoryStream m;
  // Seeking alone must not grow the stream. The write at 3 does: bytes 0 to 2 become zero and the
  // size is 3 + 2 = 5.
  m.Seek(3, SeekOrigin::Begin);
  EXPECT_EQ(m.Size(), 0);
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.Bytes(), (std::vector<uint8_t>{0, 0, 0, 'a', 'b'}));
  // Shrinking pulls the position back from 5 to 2. Growing again must give fresh zeros, not the
  // 'a' that once stood at index 3.
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  m.SetSize(4);
  EXPECT_EQ(m.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(MemoryStream, CopyFromWholeSourceOrPart) {
  TMemoryStream src(Bytes("0123456789"));
  TMemoryStream dst;
  src.SetPosition(7);
  EXPECT_EQ(dst.CopyFrom(src, 0), 10);  // 0 = all, from the start
  EXPECT_EQ(dst.Bytes(), Bytes("0123456789"));
  // A count other than 0 copies from the current position, so 3 bytes from 2 are "234".
  src.SetPosition(2);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(src, 3), 3);
  EXPECT_EQ(part.Bytes(), Bytes("234"));
  EXPECT_THROW(part.CopyFrom(src, 100), EStreamError);
}

TEST(FileStream, WriteReadSeekAndResize) {
  TempFolder dir;
  const std::wstring path = dir.File(L"data.bin");
  {
    TFileStream f(path, TFileStream::Mode::Create);
    f.WriteBuffer("abcdef", 6);
    EXPECT_EQ(f.Size(), 6);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
    f.Seek(10, SeekOrigin::Begin);  // past the end: a write extends
    // The file was cut to 4 bytes, so the gap from 4 to 9 reads as six zeros and the size becomes
    // 10 + 1 = 11.
    f.WriteBuffer("Z", 1);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_THROW(f.Seek(-1, SeekOrigin::Begin), EStreamError);
  }
  // The length 11 is given because the literal would otherwise end at its first NUL.
  EXPECT_EQ(ReadAll(dir.Path() / "data.bin"), std::string("abcd\0\0\0\0\0\0Z", 11));
  {
    TFileStream f(path, TFileStream::Mode::OpenRead);
    char buf[16];
    f.Seek(-1, SeekOrigin::End);
    EXPECT_EQ(f.Read(buf, 16), 1);
    f.SetPosition(0);
    EXPECT_THROW(f.ReadBuffer(buf, 12), EStreamError);
    EXPECT_EQ(f.Write("x", 1), 0);  // read only
  }
  {
    // This mode keeps the contents and starts at 0, so only the first two bytes change.
    TFileStream f(path, TFileStream::Mode::OpenReadWrite);
    f.WriteBuffer("AB", 2);
  }
  EXPECT_EQ(ReadAll(dir.Path() / "data.bin").substr(0, 4), "ABcd");
}

TEST(FileStream, SizesAndPositionsBeyondFourGigabytes) {
  TempFolder dir;
  // The sum does not fit in 32 bits: cut to that width it would be 1 GiB + 3. The int64_t operand
  // keeps the shift itself from overflowing.
  const int64_t big = (int64_t{5} << 30) + 3;  // sparse: no blocks are written
  TFileStream f(dir.File(L"sparse.bin"), TFileStream::Mode::Create);
  f.SetSize(big);
  EXPECT_EQ(f.Size(), big);
  EXPECT_EQ(f.Seek(-1, SeekOrigin::End), big - 1);
  f.WriteBuffer("z", 1);
  EXPECT_EQ(f.Position(), big);
  f.SetPosition(big - 2);
  // Starts as ones, so a zero afterwards must have come from the file.
  char two[2] = {1, 1};
  f.ReadBuffer(two, 2);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[1], 'z');
  f.SetSize(0);
}

size_t FilesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  // Folders count as entries too, which is why "busy" is part of the 3 expected below.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(MemoryStream, SaveReplacingSwapsInOnlyAFinishedFile) {
  TempFolder dir;
  const std::wstring path = dir.File(L"record.ini");
  TMemoryStream(Bytes("old contents")).SaveToFile(path);
  // Shorter than the old contents, so a file overwritten in place would show their tail.
  TMemoryStream(Bytes("new")).SaveToFileReplacing(path);
  EXPECT_EQ(ReadAll(FsPath(path)), "new");
  EXPECT_EQ(FilesIn(dir.Path()), 1u);  // no temporary left behind

  TMemoryStream(Bytes("fresh")).SaveToFileReplacing(dir.File(L"created.ini"));
  EXPECT_EQ(ReadAll(FsPath(dir.File(L"created.ini"))), "fresh");

  // A folder in the way: refused, the folder stays and nothing is left over.
  std::filesystem::create_directory(FsPath(dir.File(L"busy")));
  EXPECT_THROW(TMemoryStream(Bytes("x")).SaveToFileReplacing(dir.File(L"busy")), EStreamError);
  EXPECT_TRUE(std::filesystem::is_directory(FsPath(dir.File(L"busy"))));
  EXPECT_EQ(FilesIn(dir.Path()), 3u);
}

TEST(FileStream, OpenErrorsNameThePath) {
  TempFolder dir;
  const std::wstring missing = dir.File(L"missing.txt");
  for (auto mode : {TFileStream::Mode::OpenRead, TFileStream::Mode::OpenReadWrite}) {
    try {
      TFileStream f(missing, mode);
      ADD_FAILURE() << "opened a missing file";
    } catch (const EStreamError& e) {
      EXPECT_NE(e.Message().find(missing), std::wstring::npos);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing.txt"));
  // Create makes a file but not its parent folder, so a path below the absent "missing" must fail.
  EXPECT_THROW(TFileStream(dir.File(std::wstring(L"missing") + TempFolder::kSep + L"x"), TFileStream::Mode::Create),
               EStreamError);
}

TEST(FileStream, ReadersShareAndNonAsciiNamesWork) {
  TempFolder dir;
  const std::wstring path = dir.File(L"caf\u00E9 \u20AC.txt");
  TMemoryStream m(Bytes("shared"));
  m.SaveToFile(path);
  TFileStream first(path, TFileStream::Mode::OpenRead);
  TMemoryStream second;
  second.LoadFromFile(path);  // a second reader while the first is open
  EXPECT_EQ(second.Bytes(), Bytes("shared"));
  EXPECT_EQ(first.Size(), 6);
  EXPECT_EQ(ReadAll(FsPath(path)), "shared");
}

}  // namespace
