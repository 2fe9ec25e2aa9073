// The directory reader on the archive formats other than ZIP: archives built
// here from the formats' published layouts, listed through TZipView on the
// in-memory file system.
#include "archive/header_walk.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/other_archives.h"
using namespace base;

namespace {

using arctest::OtherEntry;

// What OnRead was told about one entry, copied out so that it outlives the view.
struct Listed {
  std::string name;
  uint64_t size = 0, packed = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  bool encrypted = false;
  std::wstring volume;
  int fileNum = 0;
};

// The record of one ReadDirectory call. The totals start at -1 so that an OnTotals that was never
// called differs from one that reported zero.
struct Listing {
  bool result = false;
  std::vector<Listed> entries;
  std::vector<std::wstring> found;  // OnReadFile
  std::vector<arc::TArchiveError> errors;
  int64_t unpackTotal = -1, packTotal = -1;
  int numFiles = -1;
  std::vector<std::wstring> asked;  // OnNextVolume
  arc::TArcType type = arc::atNA;

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }
  // The first error's code, or 0 when there was none.
  int Code() const { return errors.empty() ? 0 : errors.front().code; }
};

struct ListOptions {
  bool showDirs = true;
  bool askVolumes = false;  // answer OnNextVolume: the piece when it is there, else cancel
  // Runs after the entry has been recorded, so an entry whose hook cancels the walk is still in
  // the listing.
  std::function<void(arc::TZipView&)> onRead{};
};

// Hangs recording callbacks on a fresh view and runs it once. The callbacks hold references to the
// local listing, which is sound because they fire inside ReadDirectory; the errors and the type
// are read after it returns.
Listing List(arc::TMemFS& fs, const std::wstring& file, const ListOptions& o = {}) {
  arc::TZipView view(&fs);
  view.ArchiveFile = file;
  view.FileSpec = {L"*.*"};
  view.ShowEmptyDirs = o.showDirs;
  Listing l;
  view.OnRead = [&](const arc::TZipEntry& e, int fileNum) {
    // The volume is asked for at this moment because the view moves on to other pieces later in
    // the walk. The order of the values must match the fields of Listed.
    l.entries.push_back({WideToUtf8(e.name), e.uncompressedSize, e.compressedSize, e.crc, e.method, e.IsEncrypted(),
                         view.CurrentVolume(), fileNum});
    if (o.onRead) o.onRead(view);
  };
  view.OnReadFile = [&](const std::wstring& name) { l.found.push_back(name); };
  view.OnTotals = [&](int64_t unpack, int64_t pack, int, int num) {
    l.unpackTotal = unpack;
    l.packTotal = pack;
    l.numFiles = num;
  };
  // Without this handler a missing piece ends in an open error; with it, in a cancel. The volume
  // test checks both.
  if (o.askVolumes)
    view.OnNextVolume = [&](std::wstring& name, int, bool exists, bool& cancel) {
      // Recorded before the answer is given, so a piece that does not exist is noted as well.
      l.asked.push_back(name);
      cancel = !exists;
    };
  l.result = view.ReadDirectory();
  l.errors = view.Errors();
  l.type = view.ArcType();
  return l;
}

// Lists an archive that is alone on its file system, so no further volume can be found.
Listing ListBytes(const std::wstring& file, const std::string& bytes, const ListOptions& o = {}) {
  arc::TMemFS fs;
  fs.AddFile(file, bytes);
  return List(fs, file, o);
}

uint32_t Crc(const std::string& s) { return arc::Crc32(s.data(), s.size()); }

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // Without the i / 13 term the bytes would repeat every 256, and a mixed-up part could go
  // unnoticed: s[0] is 0 while s[256] is 19.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
  return s;
}

// A file, a folder (its name ends in a slash) and a file inside it. Tests use these by index and
// expect names and totals in this order.
const std::vector<OtherEntry> kEntries = {
    {.name = "a.txt", .data = "hello"},
    {.name = "dir/"},
    {.name = "dir/b.bin", .data = Pattern(300)},
};

// The checksum a format's headers carry for an entry; with None the listing must report 0.
enum class CrcKind { Crc32, Crc16, None };

// One archive to list, with the type, entries, checksum kind and method the walk should report for
// it.
struct Format {
  const char* what;
  std::wstring file;
  arc::TArcType type;
  std::string bytes;
  std::vector<OtherEntry> entries;
  CrcKind crc;
  uint16_t method;
};

// Builds a sample per format from the same data. The flat list leaves the folder out for the
// formats tested with plain names. The cabinet has no folder entry either, but its second file
// keeps the path dir/b.bin.
std::vector<Format> Formats() {
  const std::vector<OtherEntry> flat = {kEntries[0], {.name = "b.bin", .data = Pattern(300)}};
  std::vector<arctest::CabFile> cab;
  for (const auto& e : kEntries)
    if (!e.IsFolder()) cab.push_back({.entry = e});
  std::vector<OtherEntry> cabEntries = {kEntries[0], kEntries[2]};
  // The entries are stored, so packed and unpacked sizes agree. The PAK sample is an ARC archive
  // whose first two bytes are replaced; the second of them, 0x0A, is the method 10 expected in
  // that row.
  return {
      {"RAR", L"in/a.rar", arc::atRar, arctest::BuildRar(kEntries), kEntries, CrcKind::Crc32, 0x30},
      {"ACE", L"in/a.ace", arc::atAce, arctest::BuildAce(kEntries), kEntries, CrcKind::Crc32, 0},
      {"ARJ", L"in/a.arj", arc::atArj, arctest::BuildArj(kEntries), kEntries, CrcKind::Crc32, 0},
      {"CAB", L"in/a.cab", arc::atCab, arctest::BuildCab(cab, {}, {}, 1), cabEntries, CrcKind::None, 1},
      {"LHA level 0", L"in/a.lzh", arc::atLha, arctest::BuildLha(kEntries, 0), kEntries, CrcKind::Crc16, 0},
      {"LHA level 1", L"in/a.lzh", arc::atLha, arctest::BuildLha(kEntries, 1), kEntries, CrcKind::Crc16, 0},
      {"LHA level 2", L"in/a.lzh", arc::atLha, arctest::BuildLha(kEntries, 2), kEntries, CrcKind::Crc16, 0},
      {"ZOO", L"in/a.zoo", arc::atZoo, arctest::BuildZoo(flat), flat, CrcKind::Crc16, 0},
      {"ARC", L"in/a.arc", arc::atArc, arctest::BuildArc(flat, 2), flat, CrcKind::Crc16, 2},
      {"PAK", L"in/a.pak", arc::atPak, "\x1A\x0A" + arctest::BuildArc(flat, 10).substr(2), flat, CrcKind::Crc16, 10},
      {"HA", L"in/a.ha", arc::atHA, arctest::BuildHa(kEntries), kEntries, CrcKind::Crc32, 0},
      {"BH", L"in/a.bh", arc::atBh, arctest::BuildBh(kEntries), kEntries, CrcKind::Crc32, 0},
      {"13 5D 65 8C", L"in/a.z", arc::atMsGZ, arctest::BuildMsGZ(flat), flat, CrcKind::None, 0},
      {"tar", L"in/a.tar", arc::atTar, arctest::BuildTar(kEntries), kEntries, CrcKind::None, 0},
  };
}

// Folders have no data and so report 0, whatever checksum the format uses.
uint32_t ExpectedCrc(const OtherEntry& e, CrcKind kind) {
  if (e.IsFolder()) return 0;
  switch (kind) {
    case CrcKind::Crc32: return e.Crc();
    case CrcKind::Crc16: return arctest::Crc16(e.data);
    case CrcKind::None: return 0;
  }
  return 0;
}

TEST(ArchiveHeaderWalk, EveryFormatListsItsEntriesWithTheirFields) {
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.what);
    const Listing l = ListBytes(f.file, f.bytes);
    EXPECT_EQ(l.type, f.type);
    EXPECT_TRUE(l.result);
    // The error text is printed on failure; the inner test keeps errors[0] from being read when
    // the list is empty.
    EXPECT_TRUE(l.errors.empty()) << WideToUtf8(l.errors.empty() ? L"" : l.errors[0].extended);
    // Must be an ASSERT: the loop below indexes the listing by the expected count.
    ASSERT_EQ(l.entries.size(), f.entries.size());
    uint64_t total = 0;
    for (size_t i = 0; i < f.entries.size(); ++i) {
      const OtherEntry& e = f.entries[i];
      const Listed& got = l.entries[i];
      EXPECT_EQ(got.name, e.name);
      EXPECT_EQ(got.size, e.data.size());
      EXPECT_EQ(got.packed, e.data.size());
      // What the walk reports as a tar entry's CRC is not compared.
      if (f.type != arc::atTar) {
        EXPECT_EQ(got.crc, ExpectedCrc(e, f.crc)) << e.name;
      }
      // Folders may carry a method value of their own, so only files are compared.
      if (!e.IsFolder()) {
        EXPECT_EQ(got.method, f.method) << e.name;
      }
      // Entries are numbered from 1 in archive order.
      EXPECT_EQ(got.fileNum, static_cast<int>(i) + 1);
      EXPECT_EQ(got.volume, f.file);
      total += e.data.size();
    }
    EXPECT_EQ(l.found.size(), f.entries.size());
    EXPECT_EQ(l.unpackTotal, static_cast<int64_t>(total));
    EXPECT_EQ(l.packTotal, static_cast<int64_t>(total));
    EXPECT_EQ(l.numFiles, static_cast<int>(f.entries.size()));

    // Folders only when asked for, and never in the totals.
    const Listing files = ListBytes(f.file, f.bytes, {.showDirs = false});
    size_t fileCount = 0;
    for (const auto& e : f.entries) fileCount += e.IsFolder() ? 0 : 1;
    EXPECT_EQ(files.entries.size(), fileCount);
    // OnReadFile still runs for the folders that OnRead leaves out, so this count is that of the
    // full list.
    EXPECT_EQ(files.found.size(), f.entries.size());
    EXPECT_EQ(files.unpackTotal, static_cast<int64_t>(total));
  }
}

// Cut anywhere, an archive lists a leading part of its entries and says so
// when a header or an entry's data is cut; nothing is read outside the file
// (the sanitizers watch) and the walk always ends.
TEST(ArchiveHeaderWalk, ArchivesCutShortListWhatComesBeforeTheCut) {
  // Tries every prefix from one byte to one short of the whole, so each header field and each data
  // block is cut at each of its bytes.
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.what);
    const std::vector<std::string> full = ListBytes(f.file, f.bytes).Names();
    for (size_t cut = 1; cut < f.bytes.size(); ++cut) {
      const Listing l = ListBytes(f.file, f.bytes.substr(0, cut));
      ASSERT_LE(l.entries.size(), full.size()) << cut;
      // The names must be a leading part of the full list: a cut may lose entries at the end but
      // not reorder, alter or invent one.
      for (size_t i = 0; i < l.entries.size(); ++i) ASSERT_EQ(l.entries[i].name, full[i]) << cut;
      // A short prefix may not be recognised as an archive at all, which gives the invalid type
      // code instead of the bad header one.
      for (const auto& e : l.errors)
        ASSERT_TRUE(e.code == arc::kBadFileHeader || e.code == arc::kInvalidArchiveType) << cut << " " << e.code;
      // A cut inside an entry's data is always noticed.
      // (Only formats that count their entries or close the list with a
      // record of their own; the others may end after any entry.)
      const bool closed = f.type == arc::atArj || f.type == arc::atCab || f.type == arc::atZoo || f.type == arc::atHA ||
                          f.type == arc::atMsGZ;
      // The type is compared because a prefix too short to be recognised has no format whose
      // closing rule could apply.
      if (l.type == f.type && l.entries.size() < full.size() && closed) {
        ASSERT_FALSE(l.errors.empty()) << cut;
      }
    }
  }
}

TEST(ArchiveHeaderWalk, RarBlocksOtherThanFilesAreSkippedBySize) {
  // A comment sub-block (0x7A) with data, an old comment block (0x75) and
  // a recovery record (0x78) with added sizes, all before the files.
  std::string sub =
      arctest::RarBlock(0x7A, 0x8000,
                        arctest::Le32(40) + arctest::Le32(40) + std::string(1, '\x02') + arctest::Le32(0) +
                            arctest::Le32(0) + "\x1d\x30" + arctest::Le16(3) + arctest::Le32(0) + "CMT",
                        std::string(40, 'c'));
  std::string old = arctest::RarBlock(0x75, 0x8000, arctest::Le32(25) + "\x00\x00", std::string(25, 'o'));
  // Flag 0x8000 says that a size field follows the block header and that many data bytes follow
  // the header. The 100 here matches the data, so the walk lands on the next block only if it adds
  // both sizes.
  std::string recovery = arctest::RarBlock(0x78, 0x8000, arctest::Le32(100), std::string(100, 'r'));
  // If one of the sizes were missed, the filler letters would be read as a header and the list
  // would end early with an error.
  const Listing l = ListBytes(L"in/c.rar", arctest::BuildRar(kEntries, 0x0002, sub + old + recovery));
  EXPECT_TRUE(l.errors.empty());
  EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "dir/", "dir/b.bin"}));
}

TEST(ArchiveHeaderWalk, ABadHeaderBeforeTheEndIsReported) {
  std::string rar = arctest::RarMarker() + arctest::RarMain(0) + arctest::RarFile({.entry = kEntries[0]});
  // A seven-byte header with CRC 0, type 0x10, flags 0 and size 7. The type is none of RAR's block
  // types, and the filler after it shows that the file does not simply end here.
  rar += std::string("\x00\x00\x10\x00\x00\x07\x00", 7) + std::string(20, 'x');
  const Listing l = ListBytes(L"in/bad.rar", rar);
  // A bad header in the middle does not fail the call: what came before it is kept and counted,
  // and the error is reported beside it.
  EXPECT_TRUE(l.result);
  EXPECT_EQ(l.Names(), std::vector<std::string>{"a.txt"});
  ASSERT_EQ(l.errors.size(), 1u);
  EXPECT_EQ(l.errors[0].code, arc::kBadFileHeader);
  EXPECT_EQ(l.numFiles, 1);

  // A ZOO directory entry whose next entry lies behind it.
  std::string zoo = arctest::BuildZoo({kEntries[0], {.name = "b", .data = "bb"}});
  // The archive header takes 34 bytes, the entry of a.txt 51 and its data 5, so the second entry
  // starts at 90. Its link to the next entry is at offset 6; set to 34, it leads back to the first
  // entry, and following it would never end.
  const size_t second = 34 + 51 + 5;
  zoo.replace(second + 6, 4, arctest::Le32(34));
  const Listing back = ListBytes(L"in/a.zoo", zoo);
  EXPECT_EQ(back.Names(), (std::vector<std::string>{"a.txt", "b"}));
  ASSERT_EQ(back.errors.size(), 1u);
  EXPECT_EQ(back.errors[0].code, arc::kBadFileHeader);

  // An LHA extended header too short to hold its own fields.
  std::string lha = arctest::BuildLha({kEntries[0]}, 2);
  // In a level 2 header the two bytes at 24 give the size of the first extended header. That size
  // counts its own type byte and the next size field, so 1 cannot be right.
  lha.replace(24, 2, arctest::Le16(1));
  const Listing ext = ListBytes(L"in/a.lzh", lha);
  EXPECT_TRUE(ext.entries.empty());
  ASSERT_EQ(ext.errors.size(), 1u);
  EXPECT_EQ(ext.errors[0].code, arc::kBadFileHeader);

  // LHA level 3 is not walked: a bad first header.
  std::string level3 = arctest::BuildLha({kEntries[0]}, 2);
  // Byte 20 holds the header level in the LHA levels built here.
  level3[20] = 3;
  const Listing l3 = ListBytes(L"in/a.lzh", level3);
  EXPECT_TRUE(l3.entries.empty());
  ASSERT_EQ(l3.errors.size(), 1u);
  EXPECT_EQ(l3.errors[0].code, arc::kBadFileHeader);
}

// Two kinds are refused: the RAR 5 signature, which is eight bytes long, and an older archive
// whose main flag 0x0080 says its headers are encrypted. Here the result is false and no file is
// announced, unlike a bad header met halfway.
TEST(ArchiveHeaderWalk, RarVariantsThatAreNotListedAreRefused) {
  const std::string rar5 = std::string("Rar!\x1a\x07\x01\x00", 8) + std::string(40, '\0');
  const std::string enciphered = arctest::RarMarker() + arctest::RarMain(0x0080) + std::string(64, '\x5a');
  for (const std::string& bytes : {rar5, enciphered}) {
    const Listing l = ListBytes(L"in/a.rar", bytes);
    EXPECT_FALSE(l.result);
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.found.empty());
    ASSERT_EQ(l.errors.size(), 1u);
    EXPECT_EQ(l.errors[0].code, arc::kInvalidArchiveType);
    // The message has to name the format, so the user learns that it is a RAR archive rather than
    // an unknown file.
    EXPECT_NE(l.errors[0].extended.find(L"RAR archive"), std::wstring::npos);
  }
}

TEST(ArchiveHeaderWalk, RarNamesStayUnicode) {
  // RAR's packed UTF-16: high byte 0, two two-byte characters, then the
  // rest copied from the 8-bit name.
  const std::string packed = std::string("??.txt\0", 7) + std::string("\x00\xAC\xE5\x65\x2C\x67\x02", 7);
  std::string rar = arctest::RarMarker() + arctest::RarMain(0);
  // After the zero byte comes the packed form: high byte 00, then flags 0xAC, read as bit pairs 2,
  // 2, 3, 0. The two 2s take E5 65 and 2C 67 as U+65E5 and U+672C; the 3 copies 02 + 2 = 4
  // characters from the 8-bit name at the same position, ".txt".
  arctest::RarFilePart unicode{.entry = {.name = "x", .data = "1"}, .storedName = packed};
  std::string block = arctest::RarFile(unicode);
  // The flags are the little-endian word at offset 3, so bit 0x02 of byte 4 is 0x0200.
  block[4] = static_cast<char>(block[4] | 0x02);  // flag 0x200
  rar += block;
  // Two names without the packed form: the host 3 name is UTF-8 and comes out unchanged, while in
  // the host 2 name byte 0x84 is the OEM code for a with diaeresis. The literal is split to keep
  // the a of "and" out of the hex escape.
  rar += arctest::RarFile({.entry = {.name = "x", .data = "22"},
                           .host = 3,
                           .storedName = "\xC3\xB1"
                                         "and\xC3\xBA.txt"});
  rar += arctest::RarFile({.entry = {.name = "x", .data = "333"}, .host = 2, .storedName = "\x84rger.txt"});
  rar += arctest::RarEnd();
  const Listing l = ListBytes(L"in/u.rar", rar);
  EXPECT_TRUE(l.errors.empty());
  EXPECT_EQ(l.Names(), (std::vector<std::string>{"\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                                 "\xC3\xB1"
                                                 "and\xC3\xBA.txt",
                                                 "\xC3\xA4rger.txt"}));
}

// A file split over three volumes is one entry: its packed parts added, the
// file's CRC (RAR and ACE keep it in the last part, ARJ's parts are joined), the volume it starts on; the volumes
// follow the set's naming (old and new RAR forms, ACE in another case, ARJ).
TEST(ArchiveHeaderWalk, AFileSplitOverVolumesIsOneEntry) {
  const OtherEntry big{.name = "big.bin", .data = Pattern(3000)};
  const OtherEntry after{.name = "after.txt", .data = "tail"};
  // Three parts of 1000 bytes, so a part that is dropped or counted twice shows in the packed
  // size.
  const std::string p1 = big.data.substr(0, 1000), p2 = big.data.substr(1000, 1000), p3 = big.data.substr(2000);
  // The flags say where the file goes on: 0x02 into the next volume, 0x01 from the previous one,
  // 0x03 both.
  auto rarPart = [&](uint16_t flags, const std::string& data) {
    return arctest::RarFile({.entry = big, .extraFlags = flags, .packed = data, .usePacked = true});
  };
  // The pieces in order, and the names that OnNextVolume should be asked for, which leave out the
  // first piece.
  struct Set {
    const char* what;
    std::vector<std::pair<std::wstring, std::string>> files;
    std::vector<std::wstring> asked;
  };
  const std::string rarMain = arctest::RarMarker() + arctest::RarMain(0x0001);
  // Adds flag 0x0010, the new naming with part numbers, to the volume flag 0x0001. The walk needs
  // it to choose between s.r00 and s.part2.rar.
  const std::string rarMainNew = arctest::RarMarker() + arctest::RarMain(0x0011);
  // ACE marks the parts with 0x2000, 0x3000 and 0x1000, and ARJ with 0x04, 0x0C and 0x08, in the
  // same sense as RAR's. Each ARJ part has its own sizes and CRC. The ACE pieces are in upper case
  // on the disk, and the name asked for must be the one found there.
  std::vector<Set> sets = {
      {"RAR old names",
       {{L"in/s.rar", rarMain + rarPart(0x02, p1) + arctest::RarEnd(true)},
        {L"in/s.r00", rarMain + rarPart(0x03, p2) + arctest::RarEnd(true)},
        {L"in/s.r01", rarMain + rarPart(0x01, p3) + arctest::RarFile({.entry = after}) + arctest::RarEnd()}},
       {L"in/s.r00", L"in/s.r01"}},
      {"RAR new names",
       {{L"in/s.part1.rar", rarMainNew + rarPart(0x02, p1) + arctest::RarEnd(true)},
        {L"in/s.part2.rar", rarMainNew + rarPart(0x03, p2) + arctest::RarEnd(true)},
        {L"in/s.part3.rar", rarMainNew + rarPart(0x01, p3) + arctest::RarFile({.entry = after}) + arctest::RarEnd()}},
       {L"in/s.part2.rar", L"in/s.part3.rar"}},
      {"ACE, pieces in upper case",
       {{L"in/s.ace", arctest::AceMain(0x0800) + arctest::AceFile(big, 0x2000, &p1)},
        {L"in/S.C00", arctest::AceMain(0x0800, 1) + arctest::AceFile(big, 0x3000, &p2)},
        {L"in/S.C01", arctest::AceMain(0x0800, 2) + arctest::AceFile(big, 0x1000, &p3) + arctest::AceFile(after)}},
       {L"in/S.C00", L"in/S.C01"}},
      {"ARJ",
       {{L"in/s.arj",
         arctest::ArjMain(0x04) + arctest::ArjHeader(0, 0x04, big, 1000, 1000, Crc(p1)) + p1 + arctest::ArjEnd()},
        {L"in/s.a01",
         arctest::ArjMain(0x04) + arctest::ArjHeader(0, 0x0C, big, 1000, 1000, Crc(p2)) + p2 + arctest::ArjEnd()},
        {L"in/s.a02", arctest::ArjMain(0x04) + arctest::ArjHeader(0, 0x08, big, 1000, 1000, Crc(p3)) + p3 +
                          arctest::ArjHeader(0, 0, after, 4, 4, after.Crc()) + after.data + arctest::ArjEnd()}},
       {L"in/s.a01", L"in/s.a02"}},
  };
  for (const Set& set : sets) {
    SCOPED_TRACE(set.what);
    arc::TMemFS fs;
    for (const auto& [name, bytes] : set.files) fs.AddFile(name, bytes);
    const Listing l = List(fs, set.files[0].first, {.askVolumes = true});
    EXPECT_TRUE(l.errors.empty()) << l.Code();
    ASSERT_EQ(l.Names(), (std::vector<std::string>{"big.bin", "after.txt"}));
    EXPECT_EQ(l.entries[0].packed, 3000u);
    EXPECT_EQ(l.entries[0].size, 3000u);
    // For ARJ this value is in none of the headers; it has to be computed from the CRCs and
    // lengths of the three parts.
    EXPECT_EQ(l.entries[0].crc, big.Crc());
    // The split file belongs to the volume it starts on, although the walk has reached the third
    // one when its last part is read.
    EXPECT_EQ(l.entries[0].volume, set.files[0].first);
    EXPECT_EQ(l.entries[1].volume, set.files[2].first);
    EXPECT_EQ(l.asked, set.asked);
    // 3000 bytes of the split file and the 4 of "tail".
    EXPECT_EQ(l.packTotal, 3004);
    EXPECT_EQ(l.numFiles, 2);

    // The last piece missing: what was found is listed, the piece named.
    arc::TMemFS partial;
    // Leaves out the last piece, so the walk breaks off while the split file is still open.
    for (size_t i = 0; i + 1 < set.files.size(); ++i) partial.AddFile(set.files[i].first, set.files[i].second);
    const Listing cut = List(partial, set.files[0].first, {.askVolumes = true});
    EXPECT_EQ(cut.Names(), std::vector<std::string>{"big.bin"});
    // The unfinished file is still listed, with the packed bytes of the two parts that were found.
    EXPECT_EQ(cut.entries.at(0).packed, 2000u);
    ASSERT_EQ(cut.errors.size(), 1u);
    EXPECT_EQ(cut.errors[0].code, arc::kUserCanceled);
    // With no handler to ask, the walk fails to open the piece, and the error names it so that the
    // user knows which file is missing.
    const Listing unasked = List(partial, set.files[0].first);
    ASSERT_EQ(unasked.errors.size(), 1u);
    EXPECT_EQ(unasked.errors[0].code, arc::kOpenError);
    EXPECT_EQ(unasked.errors[0].extended, set.files[2].first);
  }
}

TEST(ArchiveHeaderWalk, ACabinetSetListsAFileContinuedInTheNextCabinetOnce) {
  const OtherEntry one{.name = "one.txt", .data = "first"}, shared{.name = "shared.bin", .data = Pattern(700)},
      three{.name = "three.txt", .data = "third"};
  arc::TMemFS fs;
  // Folder number 0xFFFE marks a file that continues in the next cabinet and 0xFFFD one that
  // continues from the previous cabinet. Both cabinets list shared.bin, so the walk must drop the
  // second mention.
  fs.AddFile(L"in/set1.cab", arctest::BuildCab({{.entry = one}, {.entry = shared, .folder = 0xFFFE}}, {}, "set2.cab"));
  fs.AddFile(L"in/set2.cab", arctest::BuildCab({{.entry = shared, .folder = 0xFFFD}, {.entry = three}}, "set1.cab"));
  const Listing l = List(fs, L"in/set1.cab", {.askVolumes = true});
  EXPECT_TRUE(l.errors.empty());
  EXPECT_EQ(l.Names(), (std::vector<std::string>{"one.txt", "shared.bin", "three.txt"}));
  EXPECT_EQ(l.entries[2].volume, L"in/set2.cab");
  // 5 + 700 + 5: the shared file counts once.
  EXPECT_EQ(l.unpackTotal, 710);
  // The second cabinet alone lists its own files.
  EXPECT_EQ(List(fs, L"in/set2.cab").Names(), (std::vector<std::string>{"shared.bin", "three.txt"}));
}

TEST(ArchiveHeaderWalk, TarNamesJoinPrefixLongNamesAndPaxPaths) {
  const std::string longName = std::string(150, 'n') + "/file.txt";
  // The 120-byte prefix field is joined to the name with a slash.
  std::string tar = arctest::TarBlock("file.txt", '0', "abc", true, std::string(120, 'p'));
  // An L record carries the full name of 159 bytes as its data. The header after it has only the
  // first 99, and the long name must replace them.
  tar += arctest::TarBlock("././@LongLink", 'L', longName + std::string(1, '\0'), false);
  tar += arctest::TarBlock(longName.substr(0, 99), '0', "defg", false);
  // The record's length counts itself, the blank and the line end: 3 + 5 + 5 + 8 + 1 = 22. Its
  // path replaces "short" in the next header only, and the folder after that keeps its own name.
  tar += arctest::TarBlock("PaxHeaders/x", 'x', "22 path=\xC3\xA9t\xC3\xA9/pax.txt\n", true);
  tar += arctest::TarBlock("short", '0', "hi", true);
  tar += arctest::TarBlock("folder/", '5', "", true);
  // Two zero blocks of 512 bytes close a tar archive.
  tar += std::string(1024, '\0');
  const Listing l = ListBytes(L"in/a.tar", tar);
  EXPECT_TRUE(l.errors.empty());
  EXPECT_EQ(l.Names(), (std::vector<std::string>{std::string(120, 'p') + "/file.txt", longName,
                                                 "\xC3\xA9t\xC3\xA9/pax.txt", "folder/"}));
  // The sizes are those of "defg" and "hi", not of the name records before them.
  EXPECT_EQ(l.entries[1].size, 4u);
  EXPECT_EQ(l.entries[2].size, 2u);
}

TEST(ArchiveHeaderWalk, GzipAndUuencodedFilesAreOneEntry) {
  // Flag byte 8 says that a file name follows the ten-byte header. The trailer holds the CRC and
  // the unpacked size. The 30 bytes between are not a deflate stream, so the listing must take its
  // values from the header and trailer alone.
  std::string gz = std::string("\x1F\x8B\x08\x08\x00\x00\x00\x00\x00\x03", 10) + std::string("inner.txt\0", 10) +
                   std::string(30, 'z') + arctest::Le32(0xCAFEBABE) + arctest::Le32(123456);
  const Listing named = ListBytes(L"in/x.gz", gz);
  ASSERT_EQ(named.Names(), std::vector<std::string>{"inner.txt"});
  EXPECT_EQ(named.entries[0].size, 123456u);
  EXPECT_EQ(named.entries[0].packed, 30u);
  EXPECT_EQ(named.entries[0].crc, 0xCAFEBABEu);
  EXPECT_EQ(named.entries[0].method, 8);
  // Clears the name flag and cuts out the ten name bytes, so the entry's name has to come from the
  // archive's: .gz is dropped and .tgz becomes .tar.
  gz[3] = 0;
  gz.erase(10, 10);
  EXPECT_EQ(ListBytes(L"in/report.txt.gz", gz).Names(), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(ListBytes(L"in/a.tgz", gz).Names(), std::vector<std::string>{"a.tar"});

  // uuencode: 45 bytes a full line, then 7; the name may hold blanks.
  const std::string uue =
      "begin 644 my file.bin\nM" + std::string(60, 'A') + "\n'" + std::string(12, 'A') + "\n`\nend\n";
  const Listing u = ListBytes(L"in/x.uue", uue, {.showDirs = false});
  ASSERT_EQ(u.Names(), std::vector<std::string>{"my file.bin"});
  // The first character of a line gives its byte count: M is 77 - 32 = 45 and the apostrophe 39 -
  // 32 = 7, together 52. The last group is padded, so counting characters would give 54.
  EXPECT_EQ(u.entries[0].size, 52u);
  // The packed size is that of the whole text file, including its begin and end lines.
  EXPECT_EQ(u.entries[0].packed, uue.size());
  EXPECT_EQ(u.entries[0].fileNum, 1);
}

// The hook cancels from within the first OnRead. The totals cover what was listed until then:
// a.txt with its 5 bytes.
TEST(ArchiveHeaderWalk, ACancelStopsTheWalkAndTheTotalsStillCome) {
  const Listing l =
      ListBytes(L"in/a.rar", arctest::BuildRar(kEntries), {.onRead = [](arc::TZipView& v) { v.Cancel(); }});
  EXPECT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.numFiles, 1);
  EXPECT_EQ(l.unpackTotal, 5);
}

// The number carries into the letter after 99 (r99 to s00), leading zeros keep their width (part09
// to part10) and letter case is kept (C00 to C01). A self-extracting first part is followed by
// .rar pieces, and a type without volumes gives an empty name.
TEST(ArchiveHeaderWalk, NextVolumeNames) {
  struct Case {
    arc::TArcType type;
    const wchar_t* name;
    bool newNaming;
    const wchar_t* next;
  } cases[] = {
      {arc::atRar, L"d/a.rar", false, L"d/a.r00"},
      {arc::atRar, L"d/a.r09", false, L"d/a.r10"},
      {arc::atRar, L"d/a.r99", false, L"d/a.s00"},
      {arc::atRar, L"d/a.part1.rar", true, L"d/a.part2.rar"},
      {arc::atRar, L"d/a.part09.rar", true, L"d/a.part10.rar"},
      {arc::atRarExe, L"d/a.part1.exe", true, L"d/a.part2.rar"},
      {arc::atAce, L"d/a.ace", false, L"d/a.c00"},
      {arc::atAce, L"d/a.C00", false, L"d/a.C01"},
      {arc::atArj, L"d/a.arj", false, L"d/a.a01"},
      {arc::atArj, L"d/a.a01", false, L"d/a.a02"},
      {arc::atTar, L"d/a.tar", false, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(arc::NextWalkVolumeName(c.type, c.name, c.newNaming), c.next) << c.name;
}

}  // namespace
