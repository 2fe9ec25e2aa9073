// Sets of pieces: the names of their pieces and disks, and a set read as one
// stream.
#include "archive/volume_set.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "archive/detect.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip_view.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

// Checks the naming and finding of archive pieces, then the reading of a split zip set as one
// stream. The naming tests run tables of inputs against the expected names. For the set tests,
// SplitForTest cuts a zip built in memory into pieces and rewrites its disk numbers and offsets to
// match, and SetFixture stores those pieces in a memory file system and extracts them with a new
// TUnZip on each call. A test that spoils, renames or removes a piece has to do so before it calls
// Extract, and then compares the errors and the extracted bytes with what the damage should leave.
TEST(ArchiveVolumeNames, SplitPiecesKeepEveryDotButTheLastExtension) {
  struct Case {
    int n;
    const wchar_t* archive;
    const wchar_t* piece;
  } cases[] = {
      {1, L"set.zip", L"set.z01"},
      {5, L"set.zip", L"set.z05"},
      {10, L"set.zip", L"set.z10"},
      {123, L"set.zip", L"set.z123"},
      {2, L"backup.2024.zip", L"backup.2024.z02"},
      {3, L"C:\\a.b\\set", L"C:\\a.b\\set.z03"},
      {3, L"/a.b/set.ZIP", L"/a.b/set.z03"},
  };
  for (const Case& c : cases) EXPECT_EQ(arc::SplitVolumeName(c.n, c.archive), c.piece) << c.n << " " << c.archive;

  // The last piece is the archive itself when the set says so.
  int n = 4;
  std::wstring name;
  // The call advances n itself before it builds the name: 4 becomes 5, which equals the last
  // number, so the archive's own name comes back instead of "set.z05".
  arc::NextSplitVolumeName(L"d/set.zip", n, name, true, 5);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(name, L"d/set.zip");
  n = 3;
  // Here n goes from 3 to 4, short of the last number 5, so the numbered name is used although the
  // last piece is known.
  arc::NextSplitVolumeName(L"d/set.zip", n, name, true, 5);
  EXPECT_EQ(name, L"d/set.z04");
  n = 4;
  // With the flag false the number 5 gets no special treatment, so the same n that gave "set.zip"
  // above now gives "set.z05".
  arc::NextSplitVolumeName(L"d/set.zip", n, name, false, 5);
  EXPECT_EQ(name, L"d/set.z05");
}

// The number counts the volumes after the first from zero, and the letter means something
// different per type. ACE and ARJ use it as given, and ARJ drops it from 100 on. RAR starts one
// letter after it and adds n / 100: for 212, 'q' + 1 + 2 is 't' and the remainder is 12, so
// ".t12". Part names carry n + 2, padded to the old width and widened when it no longer fits:
// part1 with 9 gives part11. An empty name or a negative number gives an empty result.
TEST(ArchiveVolumeNames, VolumesOfOtherTypes) {
  struct Case {
    arc::TArcType type;
    const wchar_t* name;
    int n;
    wchar_t letter;
    const wchar_t* volume;
  } cases[] = {
      // The base keeps its inner dots: not "Ace.C00".
      {arc::atAce, L"dir/Ace.store.split.ace", 0, L'C', L"dir/Ace.store.split.C00"},
      {arc::atArj, L"x.arj", 1, L'a', L"x.a01"},
      {arc::atArj, L"x.arj", 9, L'a', L"x.a09"},
      {arc::atArj, L"x.arj", 10, L'a', L"x.a10"},
      {arc::atArj, L"x.arj", 99, L'a', L"x.a99"},
      {arc::atArj, L"x.arj", 100, L'a', L"x.100"},
      {arc::atArj, L"x.arj", 1234, L'a', L"x.1234"},
      // RAR: ".rar" is followed by ".r00"; the letter moves on every hundredth.
      {arc::atRar, L"Rar2.multi.rar", 0, L'q', L"Rar2.multi.r00"},
      {arc::atRar, L"Rar2.multi.rar", 5, L'q', L"Rar2.multi.r05"},
      {arc::atRar, L"x.rar", 99, L'q', L"x.r99"},
      {arc::atRar, L"x.rar", 100, L'q', L"x.s00"},
      {arc::atRarExe, L"x.rar", 212, L'q', L"x.t12"},
      // Part names: the width of the part number they carry.
      {arc::atRar, L"t.part1.rar", 0, L'q', L"t.part2.rar"},
      {arc::atRar, L"t.part01.rar", 8, L'q', L"t.part10.rar"},
      {arc::atRar, L"t.part001.rar", 0, L'q', L"t.part002.rar"},
      {arc::atRar, L"t.part1.rar", 9, L'q', L"t.part11.rar"},
      {arc::atRar, L"t.partx.rar", 0, L'q', L"t.partx.r00"},
      {arc::atAce, L"", 0, L'C', L""},
      {arc::atAce, L"x.ace", -1, L'C', L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(arc::VolumeName(c.type, c.name, c.n, c.letter), c.volume) << c.name << " " << c.n;
  // VolumeExtension returns the extension alone, with its dot.
  EXPECT_EQ(arc::VolumeExtension(arc::atAce, L"x.ace", 3, L'C'), L".C03");
}

// The number is read after the last mark in the label, so "old PKBACK# 1 PKBACK# 12" gives 12. The
// mark must match in case and include its space, and what follows must be digits to the end with a
// value that fits 16 bits. Anything else gives 0, which therefore means "no number".
TEST(ArchiveVolumeNames, DiskNumberFromLabel) {
  struct Case {
    const wchar_t* label;
    uint16_t number;
  } cases[] = {
      {L"PKBACK# 003", 3},
      {L"PKBACK# 001", 1},
      {L"PKBACK# 65535", 65535},
      {L"PKBACK# 65536", 0},
      {L"PKBACK# x", 0},
      {L"BACKUP", 0},
      {L"PKBACK# ", 0},
      {L"old PKBACK# 1 PKBACK# 12", 12},
      {L"pkback# 7", 0},
      {L"PKBACK#7", 0},
      {L"", 0},
      {L"PKBACK# 12a", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(arc::DiskNumberFromLabel(c.label), c.number) << c.label;
}

TEST(ArchiveVolumeNames, PiecesAreFoundIgnoringCase) {
  arc::TMemFS fs;
  fs.AddFolder(L"s");
  fs.AddFile(L"s/Ace.store.split.c00", "x");
  fs.AddFile(L"s/Ace.store.split.ace", "y");
  fs.AddFolder(L"s/folder.C01");
  // The result is the name as stored, not as asked for, so a caller can open it on a file system
  // that tells case apart.
  EXPECT_EQ(arc::FindFileIgnoringCase(fs, L"s/Ace.store.split.C00"), L"s/Ace.store.split.c00");
  EXPECT_EQ(arc::FindFileIgnoringCase(fs, L"s/Ace.store.split.ace"), L"s/Ace.store.split.ace");
  // A folder is no piece, and a missing piece stays missing.
  EXPECT_EQ(arc::FindFileIgnoringCase(fs, L"s/folder.c01"), L"");
  EXPECT_EQ(arc::FindFileIgnoringCase(fs, L"s/Ace.store.split.C02"), L"");
  EXPECT_EQ(arc::FindFileIgnoringCase(fs, L"/missing/x.z01"), L"");
}

// Cuts a whole archive (entries from offset 0, then the directory, then the
// end record without comment) into the pieces of a split set of at most
// `size` bytes each, as split writers do: the spanning marker first, every
// place as (piece, offset), the end record never cut.
std::vector<std::string> SplitForTest(const std::string& whole, int64_t size) {
  TMemoryStream ms(std::vector<uint8_t>(whole.begin(), whole.end()));
  arc::TZipDirectory dir;
  // The end record must start exactly 22 bytes before the end, which holds only without an archive
  // comment; the arithmetic below counts on that size.
  if (!arc::ReadZipDirectory(ms, dir) || dir.endPosition != static_cast<int64_t>(whole.size()) - 22) std::abort();
  // The marker moves everything by 4 bytes, which is why each position taken from dir gets + 4
  // from here on.
  std::string flat = "PK\x07\x08" + whole;
  const int64_t endPos = dir.endPosition + 4;
  std::vector<int64_t> starts{0};
  while (starts.back() + size < endPos) starts.push_back(starts.back() + size);
  // When the 22 bytes of the end record don't fit in what is left of the last piece, they get a
  // piece of their own. With size 1000, a last start of 2000 and endPos 2990, the record would end
  // at 3012, so a piece starts at 2990.
  if (endPos + 22 > starts.back() + size) starts.push_back(endPos);
  auto place = [&](int64_t pos, uint32_t& disk, uint32_t& offset) {
    // upper_bound finds the first start beyond pos, and the piece before it holds pos. With starts
    // 0, 1000 and 2000, pos 1000 gives piece 1 at offset 0, not the end of piece 0.
    const size_t k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    disk = static_cast<uint32_t>(k);
    offset = static_cast<uint32_t>(pos - starts[k]);
  };
  int64_t pos = dir.cdStart + 4;
  for (const arc::TZipEntry& e : dir.entries) {
    uint32_t disk, offset;
    place(static_cast<int64_t>(e.storedOffset) + 4, disk, offset);
    // Central records follow one another in the order of dir.entries, so pos walks along with the
    // loop. The disk number is at 34 and the local header offset at 42, now relative to that
    // piece.
    auto* h = reinterpret_cast<uint8_t*>(flat.data() + pos);
    arc::Put16(h + 34, static_cast<uint16_t>(disk));
    arc::Put32(h + 42, offset);
    // A record is 46 fixed bytes plus the name, extra field and comment, whose lengths stand at
    // 28, 30 and 32.
    pos += 46 + arc::Get16(h + 28) + arc::Get16(h + 30) + arc::Get16(h + 32);
  }
  uint32_t cdDisk, cdOffset, lastDisk, unused;
  place(dir.cdStart + 4, cdDisk, cdOffset);
  place(endPos, lastDisk, unused);
  auto* end = reinterpret_cast<uint8_t*>(flat.data() + endPos);
  // The end record names its own disk at 4, the disk where the directory starts at 6, and the
  // directory's offset within that disk at 16.
  arc::Put16(end + 4, static_cast<uint16_t>(lastDisk));
  arc::Put16(end + 6, static_cast<uint16_t>(cdDisk));
  arc::Put32(end + 16, cdOffset);
  std::vector<std::string> pieces;
  for (size_t k = 0; k < starts.size(); ++k) {
    const int64_t to = k + 1 < starts.size() ? starts[k + 1] : static_cast<int64_t>(flat.size());
    pieces.push_back(flat.substr(static_cast<size_t>(starts[k]), static_cast<size_t>(to - starts[k])));
  }
  return pieces;
}

// Xorshift noise: the same seed gives the same bytes in every run, so a failure can be repeated,
// and each entry's own seed makes mixed-up data show. The state must not be zero, or all output
// would be zero.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

struct SetFixture {
  arc::TMemFS fs;
  std::vector<arctest::RawEntry> entries;
  std::vector<std::string> pieces;

  // Five stored files of 700 to 3,500 bytes in pieces of 1,000 bytes.
  SetFixture() {
    for (int i = 0; i < 5; ++i)
      entries.push_back({.name = "f" + std::to_string(i) + ".bin", .data = Pattern(700 * (i + 1), i)});
    pieces = SplitForTest(arctest::BuildZip(entries), 1000);
    fs.AddFolder(L"in");
    fs.AddFolder(L"out");
    // PieceName compares the index with pieces.size(), so the pieces must be complete before the
    // first name is asked for.
    for (size_t i = 0; i < pieces.size(); ++i) fs.AddFile(PieceName(i), pieces[i]);
  }
  // The index counts from zero while piece names count from one: 0 is "set.z01", and the last
  // index is "set.zip", the archive that is opened.
  std::wstring PieceName(size_t i) const {
    return i + 1 == pieces.size() ? std::wstring(L"in/set.zip")
                                  : arc::SplitVolumeName(static_cast<int>(i + 1), L"in/set.zip");
  }

  struct Result {
    int extracted = 0;
    std::vector<arc::TArchiveError> errors;
    bool Has(int code, const std::wstring& file) const {
      return std::any_of(errors.begin(), errors.end(),
                         [&](const arc::TArchiveError& e) { return e.code == code && e.fileName == file; });
    }
  };
  // setUp runs after the defaults, so a test can override them or attach handlers. The errors are
  // copied into the result because the TUnZip ends with this call.
  Result Extract(const std::function<void(arc::TUnZip&)>& setUp = nullptr) {
    arc::TUnZip u(&fs);
    u.ArchiveFile = L"in/set.zip";
    u.SetExtractDir(L"out");
    u.FileSpec = {L"*.*"};
    if (setUp) setUp(u);
    Result r;
    r.extracted = u.ExtractFiles();
    r.errors = u.Errors();
    return r;
  }
  // Compares the content as well as the presence, so a file left partly written or filled from a
  // wrong piece counts as not extracted.
  bool Extracted(int i) const {
    const std::wstring name = L"out/f" + std::to_wstring(i) + L".bin";
    return fs.HasFile(name) && fs.FileBytes(name) == entries[static_cast<size_t>(i)].data;
  }
};

TEST(ArchiveVolumeSet, SplitSetReadAsOneArchive) {
  SetFixture f;
  // Ten numbered pieces and "set.zip"; the tests below name pieces by number and rely on this
  // layout.
  ASSERT_EQ(f.pieces.size(), 11u);
  // Listed by the last piece: every entry, with its place in the set.
  arc::TZipView view(&f.fs);
  view.ArchiveFile = L"in/set.zip";
  view.FileSpec = {L"*.*"};
  view.CheckLocalHeaders = true;
  std::vector<std::wstring> names;
  view.OnRead = [&](const arc::TZipEntry& e, int) { names.push_back(e.name); };
  ASSERT_TRUE(view.ReadDirectory());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"f0.bin", L"f1.bin", L"f2.bin", L"f3.bin", L"f4.bin"}));
  // The streamed values are evaluated only when the check fails, and then there is an error at
  // index 0 to show.
  EXPECT_TRUE(view.Errors().empty()) << view.Errors()[0].code << " " << view.Errors()[0].fileName;
  EXPECT_EQ(view.UnpackedTotal(), 700 * 15);

  SetFixture::Result r = f.Extract();
  EXPECT_EQ(r.extracted, 5);
  EXPECT_TRUE(r.errors.empty()) << r.errors[0].code << " " << r.errors[0].fileName << " " << r.errors[0].extended;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.Extracted(i)) << i;

  // Pieces named in another case are found all the same.
  SetFixture upper;
  const std::string bytes = upper.fs.FileBytes(L"in/set.z03");
  // The old name has to go, or the exact match would be found and the search ignoring case would
  // not be put to the test.
  upper.fs.DeleteFile(L"in/set.z03");
  upper.fs.AddFile(L"in/set.Z03", bytes);
  EXPECT_EQ(upper.Extract().extracted, 5);
}

TEST(ArchiveVolumeSet, BadPiecesAreNamed) {
  // f0 lies on piece 1, f1 on 1-2, f2 on 3-5, f3 on 5-8, f4 on 8-11.
  struct Case {
    const char* what;
    std::function<void(SetFixture&)> spoil;
    const wchar_t* piece;    // named with 25235
    // An entry is lost only if its bytes touch the bad piece. With z05 missing, both f2 and f3
    // fail, but with z05 cut to 900 bytes f2 survives, as it ends before the cut.
    std::vector<int> sound;  // entries still extracted whole
  } cases[] = {
      {"missing", [](SetFixture& f) { f.fs.DeleteFile(L"in/set.z05"); }, L"in/set.z05", {0, 1, 4}},
      {"cut short",
       [](SetFixture& f) { f.fs.AddFile(L"in/set.z05", f.pieces[4].substr(0, 900)); },
       L"in/set.z05",
       {0, 1, 2, 4}},
      {"swapped",
       [](SetFixture& f) {
         f.fs.AddFile(L"in/set.z01", f.pieces[2]);
         f.fs.AddFile(L"in/set.z03", f.pieces[0]);
       },
       L"in/set.z03",
       {3, 4}},
      {"another file first",
       [](SetFixture& f) { f.fs.AddFile(L"in/set.z01", std::string(1000, 'x')); },
       L"in/set.z01",
       {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFixture f;
    c.spoil(f);
    SetFixture::Result r = f.Extract();
    EXPECT_TRUE(r.Has(arc::kOpenError, c.piece));
    // Checked both ways: the sound entries must be whole, and the damaged ones must not appear as
    // if they were.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Extracted(i), std::count(c.sound.begin(), c.sound.end(), i) == 1) << i;
    EXPECT_EQ(r.extracted, static_cast<int>(c.sound.size()));
  }
}

TEST(ArchiveVolumeSet, PlacesOutsideTheSetAreBadData) {
  arc::TVolumeSet set;
  set.Add(L"a", std::make_unique<TMemoryStream>(std::vector<uint8_t>(10, 1)));
  // A null stream keeps its index but has no length, so "c" starts at 10, right after "a", and the
  // whole set is 15 bytes long.
  set.Add(L"b", nullptr);
  set.Add(L"c", std::make_unique<TMemoryStream>(std::vector<uint8_t>(5, 3)));
  int64_t pos = -1;
  // An offset equal to the piece's size is still accepted; one more, as in the 11 below, is not.
  EXPECT_TRUE(set.Locate(0, 10, pos));
  EXPECT_EQ(pos, 10);
  EXPECT_TRUE(set.Locate(2, 4, pos));
  EXPECT_EQ(pos, 14);
  EXPECT_FALSE(set.Locate(0, 11, pos));
  EXPECT_FALSE(set.Locate(1, 0, pos)) << "a hole holds nothing";
  EXPECT_FALSE(set.Locate(3, 0, pos));
  // The largest 32-bit disk number must be refused, not wrapped to a valid or negative index.
  EXPECT_FALSE(set.Locate(0xFFFFFFFFull, 0, pos));
  // Reads run across pieces and stop at the end.
  uint8_t buf[20] = {};
  set.Seek(8, SeekOrigin::Begin);
  // From 8 there are two bytes left in "a" and five in "c", hence 7, with the change of piece
  // between buf[1] and buf[2].
  EXPECT_EQ(set.Read(buf, 20), 7);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(set.PieceAt(9), 0);
  // Position 10 belongs to "c", since the hole at index 1 covers no position.
  EXPECT_EQ(set.PieceAt(10), 2);
  EXPECT_THROW(set.Write(buf, 1), std::exception);

  // A directory that places an entry past its piece's end or on a piece
  // past the set: that entry is bad data, the others are read.
  for (int field : {34, 42}) {
    SetFixture f;
    // The directory lies wholly on the last piece.
    const size_t piece = f.pieces.size() - 1;
    std::string& bytes = f.pieces[piece];
    // The first central signature belongs to f0, so only that entry is misplaced.
    const size_t at = bytes.find("PK\x01\x02");
    ASSERT_NE(at, std::string::npos);
    if (field == 34)
      arc::Put16(reinterpret_cast<uint8_t*>(bytes.data() + at + 34), 40);
    else
      arc::Put32(reinterpret_cast<uint8_t*>(bytes.data() + at + 42), 5000);
    f.fs.AddFile(f.PieceName(piece), bytes);
    SetFixture::Result r = f.Extract();
    EXPECT_TRUE(r.Has(arc::kBadFileHeader, L"f0.bin")) << field;
    EXPECT_FALSE(f.Extracted(0));
    EXPECT_EQ(r.extracted, 4);
  }
}

TEST(ArchiveVolumeSet, OnNextVolumeNamesOrCancels) {
  SetFixture f;
  f.fs.AddFolder(L"elsewhere");
  f.fs.AddFile(L"elsewhere/second", f.pieces[1]);
  f.fs.DeleteFile(L"in/set.z02");
  std::vector<std::pair<int, bool>> asked;
  SetFixture::Result r = f.Extract([&](arc::TUnZip& u) {
    u.OnNextVolume = [&](std::wstring& name, int id, bool exists, bool&) {
      asked.push_back({id, exists});
      // The first answer names a file that does not exist, so the question comes again with that
      // name, and the second answer gives the real piece.
      if (id == 2) name = name == L"elsewhere/nothing" ? L"elsewhere/second" : L"elsewhere/nothing";
    };
  });
  EXPECT_EQ(r.extracted, 5);
  EXPECT_TRUE(r.errors.empty());
  // Piece 2 was asked while the name given did not exist.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), std::make_pair(2, false)), 2);

  SetFixture c;
  r = c.Extract(
      [](arc::TUnZip& u) { u.OnNextVolume = [](std::wstring&, int id, bool, bool& cancel) { cancel = id == 3; }; });
  // Nothing is extracted, although f0 lies wholly on piece 1: canceling at piece 3 ends the pass
  // before any output, and the error names the archive rather than the piece.
  EXPECT_EQ(r.extracted, 0);
  EXPECT_TRUE(r.Has(arc::kUserCanceled, L"in/set.zip"));
  EXPECT_TRUE(c.fs.FilesIn(L"out").empty());
}

}  // namespace
