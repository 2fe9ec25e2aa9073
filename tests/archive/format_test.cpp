// ZIP records as written and as found: the exact bytes of a one-file
// archive, the end-record search, Zip64 and the private 64-bit forms of old
// backups, names, DOS date-times and the checksums.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/crc.h"
#include "archive/mem_fs.h"
#include "archive/zip.h"
#include "archive/zip_format.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arc::Append16;
using arc::Append32;

// Copies the bytes into a memory stream and returns the reader's verdict; dir is filled in place,
// so a test can inspect it after a refusal too.
bool ReadDir(const std::string& bytes, arc::TZipDirectory& dir) {
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return arc::ReadZipDirectory(s, dir);
}

// Compresses one file through TZip and compares the result with an archive assembled here field by
// field, so a change to a single header byte fails the test.
TEST(ArchiveFormat, OneFileArchiveHasTheExactBytes) {
  arc::TMemFS fs;
  std::string data;
  for (int i = 0; i < 50; ++i) data += "line of text " + std::to_string(i % 7) + "\n";
  // The fifty lines are 15 bytes each, 750 together; the padding brings the size to the 1000 that
  // the headers below expect.
  data.resize(1000, 'z');
  fs.AddFile(L"src/a.txt", data, 1700000000, kAttrArchive);
  fs.AddFolder(L"out");
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"out/b.zip";
  zip.FileSpec = {L"src/a.txt"};
  zip.RecurseDirs = false;
  ASSERT_EQ(zip.Compress(), 1);

  // The reference stream comes from zlib at level 6, so the compressor must produce the same
  // deflate bytes, not just data that inflates correctly.
  const std::string deflated = arctest::ZlibRawDeflate(data, 6);
  // Stops here if the helper has recorded a failure, since a comparison with a broken reference
  // would say nothing.
  ASSERT_FALSE(testing::Test::HasFailure());
  const uint32_t c = static_cast<uint32_t>(deflated.size());
  const uint32_t crc = arc::Crc32(data.data(), data.size());
  // 1700000000 seconds after 1970 is 2023-11-14 22:13:20 UTC. The low half of the stamp is the
  // time and the high half the date, which is the order the headers store them in.
  const uint32_t stamp = arc::DosStampFromParts(2023, 11, 14, 22, 13, 20);

  std::string want;
  // Local header: version 20, no flags, method 8, time, date, CRC, both sizes, then the name and
  // extra lengths. The name is stored without its folder because the file was given directly. It
  // takes 30 + 5 = 35 bytes.
  Append32(want, 0x04034B50);
  Append16(want, 20);
  Append16(want, 0);
  Append16(want, 8);
  Append16(want, static_cast<uint16_t>(stamp));
  Append16(want, static_cast<uint16_t>(stamp >> 16));
  Append32(want, crc);
  Append32(want, c);
  Append32(want, 1000);
  Append16(want, 5);
  Append16(want, 0);
  want += "a.txt" + deflated;
  // Central header, 46 + 5 = 51 bytes. After the lengths come the comment length, the disk number,
  // the internal attribute 1 (text), the DOS archive attribute 0x20 and the local header's offset
  // 0.
  Append32(want, 0x02014B50);
  Append16(want, 20);
  Append16(want, 20);
  Append16(want, 0);
  Append16(want, 8);
  Append16(want, static_cast<uint16_t>(stamp));
  Append16(want, static_cast<uint16_t>(stamp >> 16));
  Append32(want, crc);
  Append32(want, c);
  Append32(want, 1000);
  Append16(want, 5);
  Append16(want, 0);
  Append16(want, 0);
  Append16(want, 0);
  Append16(want, 1);
  Append32(want, 0x20);
  Append32(want, 0);
  want += "a.txt";
  // End record: two disk numbers, the entry count twice, the central directory's size 51 and its
  // offset, which is the 35-byte local header plus c bytes of data.
  Append32(want, 0x06054B50);
  Append16(want, 0);
  Append16(want, 0);
  Append16(want, 1);
  Append16(want, 1);
  Append32(want, 51);
  Append32(want, 35 + c);
  Append16(want, 0);

  std::string got = fs.FileBytes(L"out/b.zip");
  // 35 + 51 + 22 = 108 bytes of records around the compressed data. Checking the size first gives
  // a readable failure before the binary comparison.
  EXPECT_EQ(got.size(), 108 + c);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(fs.FilesIn(L"out").size() == 1) << "the temporary archive is gone";
}

TEST(ArchiveFormat, EndRecordSearchPrefersTheRecordThatEndsTheFile) {
  // The comment holds a whole fake end record; the real one ends the file.
  std::string fake;
  // The fake is a complete 22-byte record with comment length 0. A search from the back meets it
  // first, but it would end five bytes before the end of the file, where " tail" follows, so it
  // must be passed over.
  Append32(fake, arc::kSigEnd);
  fake += std::string(16, '\x01');
  Append16(fake, 0);
  std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}}, "note " + fake + " tail");
  arc::TZipDirectory dir;
  ASSERT_TRUE(ReadDir(zip, dir));
  ASSERT_EQ(dir.entries.size(), 1u);
  EXPECT_EQ(dir.entries[0].name, L"a.txt");
  EXPECT_EQ(dir.comment.substr(0, 5), "note ");
}

// The comment length is a 16-bit field, so 65535 is its limit and the end record then starts 65557
// bytes before the end of the file. A shorter search window would miss it.
TEST(ArchiveFormat, CommentOfMaximumLengthIsStillSearched) {
  std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}}, std::string(65535, 'c'));
  arc::TZipDirectory dir;
  ASSERT_TRUE(ReadDir(zip, dir));
  ASSERT_EQ(dir.entries.size(), 1u);
  EXPECT_EQ(dir.comment.size(), 65535u);
}

TEST(ArchiveFormat, SelfExtractorStubIsFoundThroughTheEndRecord) {
  std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "world"}});
  // The stub is put before a finished archive, so the stored offsets do not count it. The reader
  // has to work out the shift of 2 + 5000 = 5002 bytes, and the local headers validate only if
  // that shift is applied.
  std::string sfx = "MZ" + std::string(5000, '\x90') + zip;
  arc::TZipDirectory dir;
  ASSERT_TRUE(ReadDir(sfx, dir));
  EXPECT_EQ(dir.sfxOffset, 5002);
  TMemoryStream s(std::vector<uint8_t>(sfx.begin(), sfx.end()));
  arc::ValidateLocalHeaders(s, dir);
  for (const auto& e : dir.entries) EXPECT_EQ(e.problem, 0);
}

TEST(ArchiveFormat, EmptyArchiveAndNonArchives) {
  arc::TZipDirectory dir;
  EXPECT_TRUE(ReadDir(arctest::BuildZip({}), dir));
  EXPECT_TRUE(dir.entries.empty());
  std::string noise;
  for (int i = 0; i < 5000; ++i) noise.push_back(static_cast<char>((i * 7919) >> 3));
  EXPECT_FALSE(ReadDir(noise, dir));
  EXPECT_FALSE(ReadDir("PK", dir));
  // Too short for an end record: no archive, not an empty one (only the
  // compressor takes an empty file as a new archive, by its size).
  EXPECT_FALSE(ReadDir("", dir));
  EXPECT_TRUE(dir.entries.empty());
  // An end record needs at least 22 bytes; 21 is the longest input that cannot hold one.
  EXPECT_FALSE(ReadDir(std::string(21, '\0'), dir));
}

TEST(ArchiveFormat, CentralDirectoryThatPointsOutsideTheArchiveIsRejected) {
  std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}});
  // Central directory size larger than everything before the end record.
  std::string bad = zip;
  // Without a comment the end record is the last 22 bytes, and the central directory's size sits
  // at offset 12 in it.
  arc::Put32(reinterpret_cast<uint8_t*>(bad.data()) + bad.size() - 22 + 12, 0x7FFFFFFF);
  arc::TZipDirectory dir;
  // Only the local headers can be trusted then.
  ASSERT_TRUE(ReadDir(bad, dir));
  EXPECT_FALSE(dir.haveCentral);
  ASSERT_EQ(dir.entries.size(), 1u);
  EXPECT_EQ(dir.entries[0].name, L"a.txt");
}

TEST(ArchiveFormat, PrivateSizeBlockAndPrivateEndRecordOfOldBackupsAreRead) {
  // An old backup: the 26-byte private end record and 0x0064 blocks
  // carrying the high parts (zero here, so the archive stays small).
  std::string localExtra, centralExtra;
  Append16(localExtra, 0x0064);
  Append16(localExtra, 4);
  Append32(localExtra, 0);
  Append16(centralExtra, 0x0064);
  Append16(centralExtra, 6);
  Append16(centralExtra, 0);
  Append32(centralExtra, 0);
  std::string zip = arctest::BuildZip(
      {{.name = "old.txt", .data = "from an old backup", .centralExtra = centralExtra, .localExtra = localExtra}});
  // Turn the 22-byte end record into the private 26-byte one.
  size_t e = zip.size() - 22;
  std::string rec = zip.substr(e);
  std::string priv;
  Append32(priv, arc::kSigEnd64Private);
  // The twelve bytes after the signature (disk numbers, counts, directory size) are kept, and the
  // 32-bit offset is widened to 64 bits: 4 + 12 + 8 + 2 = 26.
  priv += rec.substr(4, 12);
  arc::Append64(priv, arc::Get32(reinterpret_cast<const uint8_t*>(rec.data()) + 16));
  Append16(priv, 0);
  zip = zip.substr(0, e) + priv;
  arc::TZipDirectory dir;
  ASSERT_TRUE(ReadDir(zip, dir));
  ASSERT_EQ(dir.entries.size(), 1u);
  EXPECT_EQ(dir.entries[0].uncompressedSize, 18u);
  TMemoryStream s(std::vector<uint8_t>(zip.begin(), zip.end()));
  arc::ValidateLocalHeaders(s, dir);
  EXPECT_EQ(dir.entries[0].problem, 0);
}

// Each case gives the three 32-bit header fields and the values expected after the extra field is
// applied. Zip64 holds only the values whose header field is 0xFFFFFFFF, in the order
// uncompressed, compressed, offset.
TEST(ArchiveFormat, ExtraFieldSizes) {
  struct Case {
    const char* what;
    std::string extra;
    bool central;
    uint32_t u32, c32, o32;
    uint64_t u, c, o;
  };
  // Builds one extra block, taking its length from the values written: width 8 writes 64-bit
  // numbers, any other width 16-bit words.
  auto block = [](uint16_t tag, std::initializer_list<uint64_t> values, int width) {
    std::string d;
    for (uint64_t v : values) width == 8 ? arc::Append64(d, v) : Append16(d, static_cast<uint16_t>(v));
    std::string b;
    Append16(b, tag);
    Append16(b, static_cast<uint16_t>(d.size()));
    return b + d;
  };
  // In the private block the compressed size's high part comes first: the words 1, 2, 3 raise the
  // compressed size, the uncompressed size and the offset. The last case claims 0x40 bytes but has
  // one, so the header fields must stand.
  const Case cases[] = {
      {"zip64 central, only the offset overflows", block(1, {0x123456789ull}, 8), true, 5, 6, 0xFFFFFFFF, 5, 6,
       0x123456789ull},
      {"zip64 central, all three", block(1, {1ull << 33, 1ull << 34, 1ull << 35}, 8), true, 0xFFFFFFFF, 0xFFFFFFFF,
       0xFFFFFFFF, 1ull << 33, 1ull << 34, 1ull << 35},
      {"zip64 local carries both sizes", block(1, {7, 8}, 8), false, 0xFFFFFFFF, 0xFFFFFFFF, 0, 7, 8, 0},
      {"private block gives bits 32-47", block(0x64, {1, 2, 3}, 2), true, 10, 20, 30, (2ull << 32) | 10,
       (1ull << 32) | 20, (3ull << 32) | 30},
      {"unknown block then zip64", block(0x5455, {9}, 8) + block(1, {77}, 8), true, 0xFFFFFFFF, 3, 4, 77, 3, 4},
      {"block longer than the field is ignored", std::string("\x01\x00\x40\x00\x01", 5), true, 0xFFFFFFFF, 3, 4,
       0xFFFFFFFF, 3, 4},
  };
  for (const auto& c : cases) {
    arc::TExtraSizes x;
    arc::ApplyExtraSizes(c.extra, c.central, c.u32, c.c32, c.o32, x);
    // A value not marked as found falls back to the header field, as a caller would do.
    EXPECT_EQ(x.haveUncompressed ? x.uncompressed : c.u32, c.u) << c.what;
    EXPECT_EQ(x.haveCompressed ? x.compressed : c.c32, c.c) << c.what;
    EXPECT_EQ(x.haveOffset ? x.offset : c.o32, c.o) << c.what;
  }
}

TEST(ArchiveFormat, NameDecoding) {
  // The literals are split because a hex escape takes in the hex digits after it: without the
  // split the e would join \x9F.
  std::string utf8Name =
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt";
  std::string cp437Name =
      "Gr\x81\xE1"
      "e.txt";  // the same name in code page 437
  std::string unicodeExtra;
  Append16(unicodeExtra, 0x7075);
  // The block's body is a version byte, the CRC-32 of the stored name and the UTF-8 name, hence 5
  // plus the name's length.
  Append16(unicodeExtra, static_cast<uint16_t>(5 + utf8Name.size()));
  unicodeExtra.push_back(1);
  Append32(unicodeExtra, arc::Crc32(cp437Name.data(), cp437Name.size()));
  unicodeExtra += utf8Name;
  std::string staleExtra = unicodeExtra;
  // Byte 5 is the first of the CRC, after the tag, the length and the version byte.
  staleExtra[5] ^= 1;  // CRC no longer fits the stored name
  struct Case {
    const char* what;
    std::string raw;
    uint16_t flags;
    std::string extra;
    std::wstring want;
  };
  const Case cases[] = {
      {"ascii", "dir/a.txt", 0, "", L"dir/a.txt"},
      {"utf-8 flag", utf8Name, arc::kFlagUtf8, "", L"Gr\u00FC\u00DFe.txt"},
      {"oem code page", cp437Name, 0, "", L"Gr\u00FC\u00DFe.txt"},
      {"unicode path block", cp437Name, 0, unicodeExtra, L"Gr\u00FC\u00DFe.txt"},
      {"stale unicode path block falls back to oem", "\x81.txt", 0, staleExtra, L"\u00FC.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(arc::DecodeEntryName(c.raw, c.flags, c.extra, true), c.want) << c.what;

  // Starts as true so that the plain ASCII name shows the flag being cleared, not just left alone.
  bool utf8 = true;
  EXPECT_EQ(arc::EncodeEntryName(L"plain/name.txt", utf8), "plain/name.txt");
  EXPECT_FALSE(utf8);
  EXPECT_EQ(arc::EncodeEntryName(L"Gr\u00FC\u00DFe.txt", utf8), utf8Name);
  EXPECT_TRUE(utf8);
  EXPECT_EQ(arc::EncodeEntryName(L"\U0001F600", utf8), "\xF0\x9F\x98\x80") << "astral characters as one code point";
}

// The date half holds year - 1980, month and day in 7, 4 and 5 bits; the time half holds hours,
// minutes and half seconds in 5, 6 and 5 bits. So 20 seconds is stored as 10, and the last year is
// 1980 + 127 = 2107.
TEST(ArchiveFormat, DosDateTimes) {
  struct Case {
    int y, mo, d, h, mi, s;
    uint32_t stamp;
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {2023, 11, 14, 22, 13, 20, ((43u << 9 | 11u << 5 | 14u) << 16) | (22u << 11 | 13u << 5 | 10u)},
      {2107, 12, 31, 23, 59, 58, ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arc::DosStampFromParts(c.y, c.mo, c.d, c.h, c.mi, c.s), c.stamp);
    int y, mo, d, h, mi, s;
    ASSERT_TRUE(arc::DosStampParts(c.stamp, y, mo, d, h, mi, s));
    EXPECT_EQ(y * 10000 + mo * 100 + d, c.y * 10000 + c.mo * 100 + c.d);
    EXPECT_EQ(h * 10000 + mi * 100 + s, c.h * 10000 + c.mi * 100 + c.s);
  }
  // Before 1980 the format cannot say it: the earliest day is taken.
  EXPECT_EQ(arc::DosStampFromParts(1970, 1, 1, 0, 0, 0), 0x00210000u);
  // 0 and invalid stamps read as 1980-01-01 00:01:00.
  const double kDefault = 29221.0 + 60.0 / 86400.0;
  // 29221 is the day number of 1980-01-01 counted from 1899-12-30, and 60 / 86400 adds one minute.
  // The minute tells this default from a real midnight stamp.
  EXPECT_DOUBLE_EQ(arc::DosStampToDateTime(0), kDefault);
  EXPECT_DOUBLE_EQ(arc::DosStampToDateTime((0x21u << 16) | (25u << 11)), kDefault) << "hour 25";
  EXPECT_DOUBLE_EQ(arc::DosStampToDateTime(((0u << 9 | 2u << 5 | 30u) << 16)), kDefault) << "30 February";
  EXPECT_DOUBLE_EQ(arc::DosStampToDateTime(((44u << 9 | 2u << 5 | 29u) << 16)), 45351.0) << "29 February 2024";
}

TEST(ArchiveFormat, Checksums) {
  EXPECT_EQ(arc::Crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(arc::Crc32("", 0), 0u);
  // Crc32Update works on the raw register: the caller seeds it with 0xFFFFFFFF and inverts it at
  // the end, which Crc32 does by itself. The 16-bit sum starts at 0 and needs no inversion.
  uint32_t reg = arc::Crc32Update(0xFFFFFFFFu, "a", 1);
  EXPECT_EQ(arc::Crc32Update(reg, "bc", 2) ^ 0xFFFFFFFFu, 0x352441C2u) << "the register carries across calls";
  EXPECT_EQ(arc::Crc16Update(0, "abc", 3), 0x9738);
}

}  // namespace
