// Archive type detection: the signature table at the start of a file and
// inside an executable, self-extractor stubs, offsets in an executable's
// string resources, UUE and tar, the signature scan, volume numbering, and
// the directory reader and arc on archives of other formats.
#include "archive/detect.h"

#include <cstring>
#include <gtest/gtest.h>

#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arc::TArcType;
using arc::TDetectResult;

// Bytes are given as ints so that values of 0x80 and above need no casts and zero bytes survive. A
// string built from a plain literal would end at its first zero byte.
std::string Raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Overwrites bytes in place and grows the file with zeros only when the new bytes run past its
// end; it never shrinks it. Writing 4 bytes at 25661 into a 30000 byte file therefore leaves the
// size at 30000.
void Put(std::string& file, size_t at, const std::string& bytes) {
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  file.replace(at, bytes.size(), bytes);
}

// Little-endian, as the DOS, PE and ZIP fields built here need it.
void Put16At(std::string& file, size_t at, uint16_t v) { Put(file, at, Raw({v & 0xFF, v >> 8})); }
void Put32At(std::string& file, size_t at, uint32_t v) {
  // The casts are required: uint32_t to int is a narrowing conversion, which a braced list
  // rejects. The last shift leaves at most 255, so no mask is needed.
  Put(file, at,
      Raw({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
           static_cast<int>(v >> 24)}));
}

// The options are taken by value so that a file system can be filled in without touching the
// caller's copy. The default is an empty in-memory one, so the name influences the result only
// through its text, not through a file behind it. It lives on this stack frame, which is long
// enough for the call.
TDetectResult Detect(const std::string& bytes, const std::wstring& name = L"a.bin", arc::TDetectOptions opt = {}) {
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  arc::TMemFS fs;
  if (!opt.fs) opt.fs = &fs;
  return arc::DetectArcType(s, name, opt);
}

// An executable of `size` zero bytes whose DOS image ends at `dosEnd` (0:
// page counts that point nowhere).
std::string Exe(size_t size, int64_t dosEnd = 0) {
  // Needs at least two bytes for the MZ mark, and six when dosEnd is given.
  std::string f(size, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  if (dosEnd > 0) {
    // The header stores the bytes used in the last 512-byte page and the number of pages. For 4096
    // this writes 0 and 9, and the tests expect that to be read back as (9 - 1) * 512 + 0 = 4096.
    Put16At(f, 2, static_cast<uint16_t>(dosEnd % 512));
    Put16At(f, 4, static_cast<uint16_t>(dosEnd / 512 + 1));
  }
  return f;
}

// Six bytes without the version bytes that follow them in real archives, so the detector must
// recognise the format from these alone.
const std::string kRar = "Rar!\x1a\x07";
const std::string kPk34 = Raw({0x50, 0x4B, 0x03, 0x04});

// The table of signatures, once at the start of a file and once at the end
// of an executable's DOS image. Where the executable column names no known
// type the detection goes on and finds nothing.
TEST(ArchiveDetect, SignatureTableAtTheStartAndInsideAnExecutable) {
  struct Case {
    const char* what;
    std::string sig;
    TArcType atStart;
    // Usually 0, but the B7 92 row is treated as an executable format even at the start of a file,
    // and its archive is then expected at 7716.
    int64_t startAtStart;
    TArcType inExe;
    int64_t startInExe;  // -1: where the DOS image ends
  } cases[] = {
      {"BH", Raw({0x42, 0x48, 0x05, 0x07}), arc::atBh, 0, arc::atBhExe, -1},
      {"RAR", kRar, arc::atRar, 0, arc::atRarExe, -1},
      {"PKG5", "PKG5", arc::atUnknown, 0, arc::atNA, 0},
      {"CAB", "MSCF", arc::atCab, 0, arc::atCabExe, -1},
      {"ARC with B7 DF 54 57", Raw({0xB7, 0xDF, 0x54, 0x57}), arc::atArc, 0, arc::atArcExe, 7716},
      {"MS compressed", Raw({0x13, 0x5D, 0x65, 0x8C}), arc::atMsGZ, 0, arc::atNA, 0},
      {"LHA", "ab-lh5-", arc::atLha, 0, arc::atLhaExe, -1},
      {"ARC 1A 02", Raw({0x1A, 0x02, 0x41, 0x41}), arc::atArc, 0, arc::atNA, 0},
      {"ARC 1A 1E", Raw({0x1A, 0x1E, 0x41, 0x41}), arc::atArc, 0, arc::atNA, 0},
      {"ARC 1A 08", Raw({0x1A, 0x08, 0x41, 0x41}), arc::atArc, 0, arc::atArcExe, -1},
      {"ARC 1A 09", Raw({0x1A, 0x09, 0x41, 0x41}), arc::atArc, 0, arc::atArcExe, -1},
      {"PAK 1A 0A", Raw({0x1A, 0x0A, 0x41, 0x41}), arc::atPak, 0, arc::atPakExe, -1},
      {"PAK 1A 0B", Raw({0x1A, 0x0B, 0x41, 0x41}), arc::atPak, 0, arc::atPakExe, -1},
      {"gzip", Raw({0x1F, 0x8B, 0x08, 0x00}), arc::atGZip, 0, arc::atNA, 0},
      {"compress", Raw({0x1F, 0x9D, 0x90, 0x41}), arc::atGZip, 0, arc::atNA, 0},
      {"25 21", Raw({0x25, 0x21, 0x41, 0x41}), arc::atGZip, 0, arc::atNA, 0},
      {"HA", "HA\x01\x00", arc::atHA, 0, arc::atNA, 0},
      {"central header", Raw({0x50, 0x4B, 0x01, 0x02}), arc::atZipMV, 0, arc::atZipMV, 0},
      {"spanning marker", Raw({0x50, 0x4B, 0x07, 0x08}), arc::atZipMV, 0, arc::atZipMV, -1},
      {"PKG4", "PKG4", arc::atNA, 0, arc::atNA, 0},
      {"PKCI", "PKCI", arc::atNA, 0, arc::atNA, 0},
      {"local header", kPk34, arc::atZip, 0, arc::atZipExe, -1},
      {"enciphered local header", Raw({0x50, 0x4C, 0x03, 0x04}), arc::atZip, 0, arc::atZipExe, -1},
      {"ZOO", "ZOO 2.10 Archive", arc::atZoo, 0, arc::atNA, 0},
      {"ARC B7 92", Raw({0xB7, 0x92, 0x41, 0x41}), arc::atArcExe, 7716, arc::atArcExe, 7716},
      {"ARJ", Raw({0x60, 0xEA, 0x10, 0x00}), arc::atArj, 0, arc::atArjExe, -1},
      {"nothing", "abcd", arc::atNA, 0, arc::atNA, 0},
  };
  // Lies well inside the 8192 byte file, so that the signature and whatever the detector reads
  // after it are within the file.
  const int64_t dosEnd = 4096;
  for (const Case& c : cases) {
    // The filler is a non-zero byte that belongs to no signature, so only the first bytes can
    // decide. Padding all cases to one length also gives archiveSize a single expected value.
    std::string plain = c.sig;
    plain.resize(8192, 'x');
    TDetectResult r = Detect(plain);
    EXPECT_EQ(r.type, c.atStart) << c.what;
    EXPECT_EQ(r.archiveStart, c.startAtStart) << c.what;
    EXPECT_EQ(r.archiveSize, 8192) << c.what;

    // No filler here: the bytes behind the signature stay zero. The fallback searches must not
    // turn up anything in them for the rows that expect atNA.
    std::string exe = Exe(8192, dosEnd);
    Put(exe, dosEnd, c.sig);
    r = Detect(exe);
    EXPECT_EQ(r.type, c.inExe) << c.what << " inside an executable";
    EXPECT_EQ(r.archiveStart, c.startInExe < 0 ? dosEnd : c.startInExe) << c.what << " inside an executable";
  }
}

TEST(ArchiveDetect, DosImageEndMovesPastAnArjMarker) {
  std::string exe = Exe(8192, 4096);
  // The DOS image ends at 4096, but two zero bytes stand before the ARJ mark. The expected start
  // is the mark itself, 4096 + 2 = 4098, not the computed end of the image.
  Put(exe, 4096, Raw({0x00, 0x00, 0x60, 0xEA, 0x1E, 0x00}));
  TDetectResult r = Detect(exe);
  EXPECT_EQ(r.type, arc::atArjExe);
  EXPECT_EQ(r.archiveStart, 4098);
}

// Spanned or split: the drive decides, for the first volume (its marker)
// and the last (an end record on a disk other than the first).
TEST(ArchiveDetect, SpannedDiskTestAsksTheDrive) {
  std::string first = Raw({0x50, 0x4B, 0x07, 0x08});
  first.resize(100, 'x');
  std::string last(100, 'x');
  // The end record's first half: signature, this disk (2), the disk where the central directory
  // starts (0), entries on this disk (1) and in total (1). The non-zero disk number is what makes
  // this a volume of a set.
  last += Raw({0x50, 0x4B, 0x05, 0x06, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00});
  // Directory size 0x40, directory offset 0x10 and a comment length of 0, which completes the 22
  // bytes of the record.
  last += Raw({0x40, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00});
  // The same last volume as old writers left it, its end record enciphered.
  std::string lastEnciphered = last;
  // With an empty comment the end record is exactly the last 22 bytes of the volume: 122 - 22 =
  // 100, right behind the filler.
  auto* record = reinterpret_cast<uint8_t*>(lastEnciphered.data()) + lastEnciphered.size() - 22;
  arc::Put32(record, arc::kSigEndEnc);
  arc::EncipherHeader(record, 22, 0);
  // A removable drive whose label begins with PKBACK#, in either case, means a spanned set
  // (atZipDS). Another label or a fixed drive means a split set (atZipMV). When the drive cannot
  // be queried, the result is atNA rather than a guess.
  struct Case {
    arc::TDriveKind kind;
    const wchar_t* label;
    TArcType expected;
  } cases[] = {
      {arc::TDriveKind::Removable, L"pkback# 001", arc::atZipDS},
      {arc::TDriveKind::Removable, L"PKBACK#", arc::atZipDS},
      {arc::TDriveKind::Removable, L"BACKUP", arc::atZipMV},
      {arc::TDriveKind::Fixed, L"PKBACK# 001", arc::atZipMV},
      {arc::TDriveKind::QueryFailed, L"", arc::atNA},
  };
  for (const Case& c : cases) {
    std::wstring asked;
    arc::TDetectOptions opt;
    // Detect copies the options, but the lambda holds a reference to asked, so the path still
    // arrives here.
    opt.driveQuery = [&](const std::wstring& path) {
      asked = path;
      return arc::TDriveInfo{c.kind, c.label};
    };
    for (const std::string& f : {first, last, lastEnciphered}) {
      // Cleared before each detection; otherwise the path left by the previous volume would
      // satisfy the check even if the drive was not asked again.
      asked.clear();
      EXPECT_EQ(Detect(f, L"A:/backup.zip", opt).type, c.expected) << c.label;
      EXPECT_EQ(asked, L"A:/backup.zip");
    }
  }
}

TEST(ArchiveDetect, SelfExtractorStubsAtFixedOffsets) {
  struct Case {
    // Where the bytes are written. It differs from start for LHA, whose method text stands two
    // bytes into the header: text at 1947, archive at 1945.
    size_t at;
    std::string bytes;
    TArcType type;
    int64_t start;
  } cases[] = {
      {6674, Raw({0x1A, 0x08}), arc::atArcExe, 6674},
      {6867, Raw({0x1A, 0x09}), arc::atArcExe, 6867},
      {7716, Raw({0x1A, 0x0A}), arc::atPakExe, 7716},
      {8601, Raw({0x1A, 0x0B}), arc::atPakExe, 8601},
      {13138, Raw({0x1A, 0x08}), arc::atArcExe, 13138},
      {1947, "-lh5-", arc::atLhaExe, 1945},
      {7612, kPk34, arc::atZipExe, 7612},
      {25661, kPk34, arc::atZipExe, 25661},
  };
  for (const Case& c : cases) {
    // No page counts are set, so the DOS image end leads nowhere and the signature table cannot
    // find the archive first. The size leaves room for the highest offset, 25661.
    std::string exe = Exe(30000);
    Put(exe, c.at, c.bytes);
    TDetectResult r = Detect(exe);
    EXPECT_EQ(r.type, c.type) << c.at;
    EXPECT_EQ(r.archiveStart, c.start) << c.at;
  }
  // Only inside the file: a stub cut short before the offset's two bytes.
  std::string shortExe = Exe(6676);
  Put(shortExe, 6674, Raw({0x1A, 0x08}));
  EXPECT_EQ(Detect(shortExe).type, arc::atNA);
}

// A ZIP archive behind a stub: found through its end record whatever the
// stub's size, also when the stub happens to hold another format's bytes
// at a fixed offset.
TEST(ArchiveDetect, ZipBehindStubsOfAnySize) {
  const std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "world"}});
  // Counts back from the end: 22 bytes of end record with no comment, then two central headers of
  // 46 fixed bytes plus a 5 character name each. What remains is the offset of the central
  // directory within the archive.
  const int64_t cdInZip = static_cast<int64_t>(zip.size()) - 22 - 2 * (46 + 5);
  struct Case {
    const char* what;
    std::string stub;
    TArcType type;
  };
  std::string arcBytes = Exe(30000);
  // The same bytes at the same offset are reported as an ARC self-extractor when no ZIP archive
  // follows. Here the end record has to win over them.
  Put(arcBytes, 6674, Raw({0x1A, 0x08}));
  std::string bigNoise;
  // Repeatable noise: the product wraps modulo 2^32 and its top byte is kept, so i = 0, 1, 2 give
  // 0x00, 0x9E, 0x3C. Every run therefore tests the same stub, and any chance signature in it
  // would show up each time.
  for (int i = 0; i < 300000; ++i) bigNoise.push_back(static_cast<char>((i * 2654435761u) >> 24));
  Case cases[] = {
      {"small executable", Exe(100), arc::atZipExe},
      {"executable with ARC bytes at a fixed offset", arcBytes, arc::atZipExe},
      {"stub of exactly 7612 bytes", Exe(7612), arc::atZipExe},
      {"300 KB executable", "MZ" + bigNoise, arc::atZipExe},
      {"300 KB of other bytes", "xy" + bigNoise, arc::atZip},
  };
  for (const Case& c : cases) {
    TDetectResult r = Detect(c.stub + zip);
    const int64_t stub = static_cast<int64_t>(c.stub.size());
    EXPECT_EQ(r.type, c.type) << c.what;
    // For an archive found through its end record, archiveStart is the position of the central
    // directory, not of the first local header. The length of the stub is reported separately in
    // sfxOffset. A 100 byte stub thus gives 100 + cdInZip and 100.
    EXPECT_EQ(r.archiveStart, stub + cdInZip) << c.what;
    EXPECT_EQ(r.sfxOffset, stub) << c.what;
    // The comment would begin right behind the end record. It is empty, so this position equals
    // the file size.
    EXPECT_EQ(r.commentPosition, stub + static_cast<int64_t>(zip.size())) << c.what;
    EXPECT_TRUE(r.Has(arc::htCentral) && r.Has(arc::htEnding) && r.Has(arc::htLocal)) << c.what;
  }
}

// A PE image with one string table (block 1: ids 0..15) in a .rsrc section.
struct PeImage {
  // Missing strings are written as empty ones, so the table holds 16 length fields whatever is
  // given.
  std::vector<std::u16string> strings;  // ids 0..15
  // Zero padding up to this size; a larger image is not cut.
  size_t fileSize = 40000;
  // Only the pointer at 0x3C follows this value. Build puts the PE header at 0x40 regardless, so a
  // different value leaves a good header that nothing points at.
  uint32_t peOffset = 0x40;
  // Goes into the data directory alone. The section keeps its address of 0x1000, so another value
  // here no longer falls inside the section.
  uint32_t resourceRva = 0x1000;
  // The file position the section header claims; the data itself is placed at 0x200 in any case.
  uint32_t rawPointer = 0x200;
  // The number of entries the string directory claims. One is really present.
  uint16_t typeDirIds = 1;
  // Added to the table's true size in the data entry only; the table itself is not shortened.
  int32_t dataSizeDelta = 0;
  int badLengthIndex = -1;  // this string's length field claims 0x7000 characters
  bool pe32 = false;

  std::string Build() const {
    std::string table;
    for (size_t i = 0; i < 16; ++i) {
      std::u16string s = i < strings.size() ? strings[i] : std::u16string();
      // Each string is a 16-bit count of characters followed by that many 16-bit units. There is
      // no index, so reaching string 1 means stepping over string 0 by its length. With {"",
      // "20000"} the table takes 2 + 12 + 14 * 2 = 42 bytes.
      arc::Append16(table, static_cast<int>(i) == badLengthIndex ? 0x7000 : static_cast<uint16_t>(s.size()));
      for (char16_t c : s) arc::Append16(table, static_cast<uint16_t>(c));
    }
    // Three directories of 16 bytes, each followed by one 8 byte entry, at 0x00, 0x18 and 0x30,
    // then a 16 byte data entry at 0x48. They end at 0x58, where the string table is appended.
    std::string res(0x58, '\0');
    Put16At(res, 0x0E, 1);  // root: one id entry
    // Resource type 6 is the string table type.
    Put32At(res, 0x10, 6);
    // The high bit marks an offset to a further directory, here at 0x18. Offsets in directory
    // entries count from the start of the resource section.
    Put32At(res, 0x14, 0x80000018u);
    Put16At(res, 0x18 + 0x0E, typeDirIds);  // strings: block 1
    Put32At(res, 0x28, 1);
    Put32At(res, 0x2C, 0x80000030u);
    Put16At(res, 0x30 + 0x0E, 1);  // block 1: one language
    Put32At(res, 0x40, 0x409);
    // No high bit: this leads to the data entry at 0x48 and ends the descent.
    Put32At(res, 0x44, 0x48);
    // Unlike the offsets above, this is an address in the loaded image. The reader must map it
    // through the section: 0x1058 - 0x1000 + 0x200 = 0x258 in the file.
    Put32At(res, 0x48, 0x1000 + 0x58);  // data entry
    Put32At(res, 0x4C, static_cast<uint32_t>(static_cast<int32_t>(table.size()) + dataSizeDelta));
    res += table;

    // One 512-byte block holds all headers. In the 64-bit case the section header starts at 64 +
    // 24 + 240 = 328 and ends at 368, below the resource data at 0x200.
    std::string f = Exe(0x200);
    Put32At(f, 0x3C, peOffset);
    const size_t pe = 0x40;
    const uint16_t optSize = pe32 ? 224 : 240;
    // The explicit length keeps the two zero bytes of the signature, which a plain literal would
    // lose.
    Put(f, pe, std::string("PE\0\0", 4));
    Put16At(f, pe + 4, pe32 ? 0x14C : 0x8664);
    Put16At(f, pe + 6, 1);
    Put16At(f, pe + 20, optSize);
    // Skips the 4 byte signature and the 20 byte file header.
    const size_t opt = pe + 24;
    Put16At(f, opt, pe32 ? 0x10B : 0x20B);
    // The two optional header formats differ in length before the data directories, so both the
    // directory count and the directories sit 16 bytes further on in the 64-bit format.
    const size_t countAt = opt + (pe32 ? 92 : 108), dirs = opt + (pe32 ? 96 : 112);
    Put32At(f, countAt, 16);
    // The resource directory is the third one, index 2, and each takes 8 bytes: hence + 16 for its
    // address and + 20 for its size.
    Put32At(f, dirs + 16, resourceRva);
    Put32At(f, dirs + 20, static_cast<uint32_t>(res.size()));
    const size_t sec = opt + optSize;
    Put(f, sec, ".rsrc");
    Put32At(f, sec + 8, static_cast<uint32_t>(res.size()));
    Put32At(f, sec + 12, 0x1000);
    // The size in the file is rounded up to whole 512-byte blocks: a resource of 130 bytes gives
    // (130 + 511) / 512 * 512 = 512. The virtual size above stays exact.
    Put32At(f, sec + 16, static_cast<uint32_t>((res.size() + 511) / 512 * 512));
    Put32At(f, sec + 20, rawPointer);
    Put(f, 0x200, res);
    f.resize(std::max(f.size(), fileSize), '\0');
    return f;
  }
};

TEST(ArchiveDetect, StringResourcesPointAtTheArchive) {
  // ARC bytes suit this test because the signature scan does not report them: the same bytes at
  // 20000 are expected to stay unfound when the image is broken. A hit can therefore only come
  // from the string.
  const std::string arcSig = Raw({0x1A, 0x08, 0x41});
  {
    PeImage pe;
    pe.strings = {u"", u"20000"};
    std::string f = pe.Build();
    Put(f, 20000, arcSig);
    TDetectResult r = Detect(f);
    EXPECT_EQ(r.type, arc::atArcExe);
    EXPECT_EQ(r.archiveStart, 20000);
  }
  {
    // The first string that names a type decides; a 32-bit image reads alike.
    PeImage pe;
    pe.pe32 = true;
    // String 1 points at zeros and names no type, so the search goes on to string 2, which leads
    // to the PAK bytes at 21000. The RAR mark at 20000 is not reached through string 3, nor by the
    // signature scan, which would meet it first. This shows that the strings are tried before the
    // scan.
    pe.strings = {u"", u"30000", u"21000", u"20000"};
    std::string f = pe.Build();
    Put(f, 20000, kRar);
    Put(f, 21000, Raw({0x1A, 0x0B}));
    TDetectResult r = Detect(f);
    EXPECT_EQ(r.type, arc::atPakExe);
    EXPECT_EQ(r.archiveStart, 21000);
  }
  {
    PeImage pe;
    pe.strings = {u"", u"22000"};
    std::string f = pe.Build();
    // The ACE mark stands 7 bytes into the archive, so the string names 22000 while the text is at
    // 22007.
    Put(f, 22007, "**ACE**");
    TDetectResult r = Detect(f);
    EXPECT_EQ(r.type, arc::atAceExe);
    EXPECT_EQ(r.archiveStart, 22000);
  }
  {
    // A ZIP archive where the string says: its records are located.
    const std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}});
    PeImage pe;
    pe.strings = {u"", u"20000"};
    // Padding to exactly 20000 makes the appended archive begin at the offset that the string
    // names.
    pe.fileSize = 20000;
    std::string f = pe.Build() + zip + std::string(70000, 'x');  // the end record is beyond the search's window
    TDetectResult r = Detect(f);
    EXPECT_EQ(r.type, arc::atZipExe);
    // Here archiveStart is the offset from the string, where the first local header stands, and
    // not the central directory as for archives found through the end record.
    EXPECT_EQ(r.archiveStart, 20000);
    EXPECT_TRUE(r.Has(arc::htLocal));
  }
}

// Any inconsistency in the image gives nothing (and reads nothing outside
// the file); the ARC bytes the string would point at are left unfound.
TEST(ArchiveDetect, BrokenStringResourcesGiveNothing) {
  struct Case {
    const char* what;
    PeImage pe;
  };
  std::vector<Case> cases;
  // Each case starts from a valid image and breaks one thing, so a failure points to a single
  // check. The image is stored by value, since pe ends with the call.
  auto add = [&](const char* what, auto tweak) {
    PeImage pe;
    pe.strings = {u"", u"20000"};
    tweak(pe);
    cases.push_back({what, pe});
  };
  add("PE header beyond the file", [](PeImage& p) { p.peOffset = 0x7FFFFFF0u; });
  // The section covers only its own 130 bytes from 0x1000 on, so 0x9000 cannot be mapped to a file
  // position.
  add("resource address in no section", [](PeImage& p) { p.resourceRva = 0x9000; });
  add("section data beyond the file", [](PeImage& p) { p.rawPointer = 0x7FFFFF00u; });
  // 0xFFFF entries of 8 bytes would need 524280 bytes, far more than the whole file.
  add("directory with more entries than bytes", [](PeImage& p) { p.typeDirIds = 0xFFFF; });
  // The 42 byte table is declared as 42 - 34 = 8 bytes. That covers the empty string 0, the length
  // 5 of string 1 and only two of its characters, so the number must be rejected and not read as
  // 20.
  add("string table shorter than its strings", [](PeImage& p) { p.dataSizeDelta = -34; });
  // String 0 claims 0x7000 characters, 57344 bytes. The step over it to string 1 leaves the table.
  add("string length past the table", [](PeImage& p) { p.badLengthIndex = 0; });
  add("text that is no number", [](PeImage& p) { p.strings = {u"", u"2x000"}; });
  add("offset beyond the file", [](PeImage& p) { p.strings = {u"", u"99999"}; });
  // An empty string 1 ends the search even though string 2 holds a good offset. This differs from
  // a string 1 that has a number but leads to no known type, after which the next string is tried.
  add("no string 1", [](PeImage& p) { p.strings = {u"", u"", u"20000"}; });
  for (const Case& c : cases) {
    std::string f = c.pe.Build();
    // The archive bytes are present in each case, so atNA shows that the broken image stopped the
    // search and not that there was nothing to find.
    Put(f, 20000, Raw({0x1A, 0x08, 0x41}));
    TDetectResult r = Detect(f);
    EXPECT_EQ(r.type, arc::atNA) << c.what;
    EXPECT_EQ(r.archiveStart, 0) << c.what;
  }
}

TEST(ArchiveDetect, SignatureScanInsideAnExecutable) {
  // The header size field holds 0x1E = 30. With the mark and size (4 bytes), the checksum (4) and
  // the extended header size (2) the next header begins at 30 + 10 = 40, and that is where the
  // second mark is appended.
  std::string arj = Raw({0x60, 0xEA, 0x1E, 0x00});
  arj.resize(30 + 10, 'a');
  arj += Raw({0x60, 0xEA});
  std::string brokenArj = arj;
  // Spoils the last byte of the second mark only, so the first header still looks right and the
  // scan has to check the one after it.
  brokenArj.back() = 0x00;
  struct Case {
    const char* what;
    // ACE and LHA are written at the position of their text, 7 and 2 bytes into the archive, so
    // start is lower than at for them.
    size_t at;
    std::string bytes;
    TArcType type;
    int64_t start;
  } cases[] = {
      {"RAR", 20000, kRar, arc::atRarExe, 20000},
      {"ACE", 30007, "**ACE**", arc::atAceExe, 30000},
      {"LHA", 25002, "-lh5-", arc::atLhaExe, 25000},
      {"BH", 21000, Raw({0x42, 0x48, 0x05, 0x07, 0x01}), arc::atBhExe, 21000},
      {"BH excluded", 21000, Raw({0x42, 0x48, 0x05, 0x07, 0x0F, 0x94, 0xC3, 0x84}), arc::atNA, 0},
      {"CAB", 18000, std::string("MSCF\0\0\0\0", 8), arc::atCabExe, 18000},
      {"CAB without zero bytes", 18000, "MSCF1234", arc::atNA, 0},
      {"ARJ", 22000, arj, arc::atArjExe, 22000},
      {"ARJ without its second header", 22000, brokenArj, arc::atNA, 0},
      {"ZIP local header", 40000, kPk34 + "abcd", arc::atZipExe, 40000},
      {"RAR across a block boundary", 17000 + 32768 - 2, kRar, arc::atRarExe, 17000 + 32768 - 2},
      {"RAR before the scan's start", 16000, kRar, arc::atNA, 0},
      {"RAR beyond eleven blocks", 17000 + 11 * 32768 + 10, kRar, arc::atNA, 0},
      {"nothing", 0, "MZ", arc::atNA, 0},
  };
  for (const Case& c : cases) {
    // The scan covers eleven blocks of 32768 bytes from 17000 on, up to 17000 + 360448 = 377448.
    // The file is longer than that, so a mark at 377458 is missed because of the limit and not
    // because the file ends.
    std::string exe = Exe(400000);
    Put(exe, c.at, c.bytes);
    TDetectResult r = Detect(exe);
    EXPECT_EQ(r.type, c.type) << c.what;
    EXPECT_EQ(r.archiveStart, c.start) << c.what;
  }
}

TEST(ArchiveDetect, SignatureScanOfOtherFiles) {
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    // A file without the MZ mark still yields atRarExe for RAR data found further in, while a ZIP
    // local header yields plain atZip.
    TArcType type;
    int64_t start;
  } cases[] = {
      {"RAR after a header", 1000, kRar, arc::atRarExe, 1000},
      {"ZIP local header after a header", 1000, kPk34 + "abcd", arc::atZip, 1000},
      {"CAB after a header is no cabinet of this scan", 1000, std::string("MSCF\0\0\0\0", 8), arc::atNA, 0},
      {"ACE too near the start", 1, "**ACE**", arc::atNA, 0},
  };
  for (const Case& c : cases) {
    // Without an MZ mark the scan also covers the early part of the file: offset 1000 is found
    // here, though an executable is not scanned before 17000. An ACE mark at 1 cannot count, since
    // the archive would have to start 7 bytes earlier, before the file.
    std::string f(5000, 'x');
    Put(f, c.at, c.bytes);
    TDetectResult r = Detect(f);
    EXPECT_EQ(r.type, c.type) << c.what;
    EXPECT_EQ(r.archiveStart, c.start) << c.what;
  }
}

TEST(ArchiveDetect, LeadingZerosShortFilesAndHeaders) {
  std::string zeros(200, '\0');
  // The run of zeros is skipped and the first non-zero byte is taken as the start of the archive,
  // here 200.
  zeros += kPk34 + std::string(40, 'z');
  TDetectResult r = Detect(zeros);
  EXPECT_EQ(r.type, arc::atZip);
  EXPECT_EQ(r.archiveStart, 200);
  EXPECT_TRUE(r.Has(arc::htLocal));

  // 4 + 16 = 20 bytes is the shortest file that is examined; the same bytes cut to 19 give atNA
  // below.
  std::string twenty = kPk34 + std::string(16, 'z');
  r = Detect(twenty);
  EXPECT_EQ(r.type, arc::atZip);
  EXPECT_EQ(r.archiveStart, 0);
  // An exact comparison: the local header bit and no other, as there is neither a central
  // directory nor an end record.
  EXPECT_EQ(r.headerState, arc::HeaderBit(arc::htLocal));
  EXPECT_EQ(Detect(twenty.substr(0, 19)).type, arc::atNA) << "19 bytes are too few";
  EXPECT_EQ(Detect(std::string()).type, arc::atNA);

  // An LHA archive behind a 128-byte header that starts with a zero byte.
  std::string mac(128, '\0');
  // The non-zero second byte keeps the header from being a mere run of leading zeros, so the
  // archive at 128 has to be found in another way.
  mac[1] = 'n';
  // Two bytes stand before the method text, as in an LHA header, so the text is at 130 and the
  // archive at 128.
  mac += Raw({0x20, 0x11}) + "-lh5-" + std::string(200, 'q');
  r = Detect(mac);
  EXPECT_EQ(r.type, arc::atLha);
  EXPECT_EQ(r.archiveStart, 128);

  std::string ace = Raw({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}) + "**ACE**" + std::string(30, 'q');
  EXPECT_EQ(Detect(ace).type, arc::atAce);
  // Bytes 7 to 13 make any type of the table an ACE archive.
  EXPECT_EQ(Detect(kRar + "x" + "**ACE**" + std::string(30, 'q')).type, arc::atAce);
}

TEST(ArchiveDetect, UuencodedFiles) {
  // Ends the current line and adds a line of 60 letters. Such a line is accepted after a plain
  // begin line but not after begin-base64, which needs other data behind it, as the two base64
  // cases show.
  const std::string pad = "\n" + std::string(60, 'y') + "\n";
  struct Case {
    std::string text;
    TArcType type;
  } cases[] = {
      {"begin 644 a.zip\nM(&)E9VEN\n", arc::atUUE},
      {"begin 755 run.exe" + pad, arc::atUUE},
      {"a note first\nbegin 600 f.txt" + pad, arc::atUUE},
      {"begin-base64 644 f\nMIME\n", arc::atUUE},
      {"begin-base64 644 f" + pad, arc::atNA},
      {"xbegin 644 a.zip" + pad, arc::atNA},
      {"no begin line at all\nM" + pad, arc::atNA},
  };
  for (const Case& c : cases) {
    std::string f = c.text;
    // Applies to the two texts that bring their own data line, 26 and 24 characters long. The
    // padding follows that line, so it does not change what stands right behind the begin line.
    if (f.size() < 30) f += pad;
    EXPECT_EQ(Detect(f).type, c.type) << c.text;
  }
}

// Builds a 512 byte header. checksumDelta shifts the stored sum away from the true one, and format
// selects how many octal digits are written.
std::string TarHeader(const std::string& name, char type, int checksumDelta = 0, const char* format = "%06o") {
  std::string h(512, '\0');
  Put(h, 0, name);
  Put(h, 100, "0000644");
  // Size in octal: 5, the length of the "hello" that the tests append as the body.
  Put(h, 124, "00000000005");
  Put(h, 136, "14700000000");
  h[156] = type;
  Put(h, 257, "ustar");
  // The checksum is defined with its own field counted as eight blanks. They must be in place
  // before the sum is taken, and add 8 * 32 = 256 to it; the digits replace them afterwards.
  Put(h, 148, "        ");
  unsigned sum = 0;
  // Summed as unsigned char, because a plain char may be signed and would subtract for bytes of
  // 0x80 and above.
  for (unsigned char c : h) sum += c;
  char field[16];
  std::snprintf(field, sizeof field, format, sum + checksumDelta);
  std::string f(field);
  f.resize(8, '\0');
  // Six digits are followed by NUL and a blank, seven digits by NUL alone. Both layouts fill the 8
  // byte field and both must be accepted.
  if (std::string(format) == "%06o") f[7] = ' ';
  Put(h, 148, f);
  return h;
}

TEST(ArchiveDetect, TarHeadersAndTheirChecksum) {
  struct Case {
    const char* what;
    std::string header;
    bool valid;
  } cases[] = {
      {"NUL and blank after the digits", TarHeader("a.txt", '0'), true},
      {"seven digits and NUL", TarHeader("a.txt", '0', 0, "%07o"), true},
      {"one too many", TarHeader("a.txt", '0', 1), false},
      {"one too few", TarHeader("a.txt", '0', -1), false},
      {"all zero", std::string(512, '\0'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arc::TarHeaderValid(reinterpret_cast<const uint8_t*>(c.header.data())), c.valid) << c.what;
    // One header, the body filled up to a block (5 + 507 = 512) and two zero blocks for the end of
    // the archive: 2048 bytes in all.
    std::string file = c.header + "hello" + std::string(1024 + 507, '\0');
    TDetectResult r = Detect(file);
    EXPECT_EQ(r.type, c.valid ? arc::atTar : arc::atNA) << c.what;
    EXPECT_EQ(r.archiveStart, 0) << c.what;
  }
  // A volume header first: the archive starts behind it.
  std::string volume = TarHeader("LABEL", 'V') + TarHeader("a.txt", '0') + std::string(1024, '\0');
  TDetectResult r = Detect(volume);
  EXPECT_EQ(r.type, arc::atTar);
  EXPECT_EQ(r.archiveStart, 512);
  // The volume header is still valid here. The wrong sum in the header behind it is enough to
  // reject the file.
  volume = TarHeader("LABEL", 'V') + TarHeader("a.txt", '0', 1) + std::string(1024, '\0');
  EXPECT_EQ(Detect(volume).type, arc::atNA);

  // A tar whose last member is a ZIP archive is a tar archive.
  std::string zip = arctest::BuildZip({{.name = "in.txt", .data = "inner"}});
  std::string tar = TarHeader("inner.zip", '0') + zip;
  // Rounds up to a full block and adds two zero blocks. The end record of the inner archive stays
  // close enough to the end to be found by a search from there, so the tar header has to be given
  // preference.
  tar.resize((tar.size() + 511) / 512 * 512 + 1024, '\0');
  EXPECT_EQ(Detect(tar).type, arc::atTar);
}

TEST(ArchiveDetect, JarNamesDatesAndFailingStreams) {
  const std::string zip = arctest::BuildZip({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"}});
  arc::TMemFS fs;
  fs.AddFile(L"lib/x.JAR", zip, 1700000000);
  fs.AddFile(L"lib/x.zip", zip, 1700000000);
  // The dot belongs to the directory, so the name has no extension and the archive is not a JAR.
  fs.AddFile(L"lib.jar/x", zip, 1700000000);
  TDetectResult r = arc::DetectArchiveFile(fs, L"lib/x.JAR");
  EXPECT_EQ(r.type, arc::atJar);
  EXPECT_EQ(r.volumeLetter, L'j');
  EXPECT_EQ(r.archiveDate, fs.DosStampOf(1700000000));
  EXPECT_NE(r.archiveDate, arc::kDosStampDefault);
  EXPECT_EQ(arc::DetectArchiveFile(fs, L"lib/x.zip").type, arc::atZip);
  EXPECT_EQ(arc::DetectArchiveFile(fs, L"lib.jar/x").type, arc::atZip);
  EXPECT_EQ(arc::DetectArchiveFile(fs, L"lib/missing.zip").type, arc::atNA);
  // The same file was detected as ZIP just before, so the lock alone causes the different result:
  // a file that exists but cannot be opened is told apart from a missing one.
  fs.locked.insert(L"lib/x.zip");
  EXPECT_EQ(arc::DetectArchiveFile(fs, L"lib/x.zip").type, arc::atFileOpenErr);
  EXPECT_EQ(Detect(zip, L"").archiveDate, arc::kDosStampDefault) << "a stream without a file";

  // A stream that fails part way: detection reports what it could read and
  // never lets the failure out.
  class Failing : public TMemoryStream {
   public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void* buffer, int64_t count) override {
      // Serves up to 10 bytes at position 0 and throws on any read further in. The detector thus
      // sees the MZ mark and the page counts at 2 to 5 but cannot reach the RAR mark at 4096.
      if (Position() > 0) throw EStreamError(L"read failed");
      return TMemoryStream::Read(buffer, std::min<int64_t>(count, 10));
    }
  };
  std::string exe = Exe(100000, 4096);
  Put(exe, 4096, kRar);
  Failing failing(std::vector<uint8_t>(exe.begin(), exe.end()));
  TDetectResult f{};
  EXPECT_NO_THROW(f = arc::DetectArcType(failing, L""));
  EXPECT_EQ(f.type, arc::atNA);
  EXPECT_EQ(f.archiveStart, 0);
}

TEST(ArchiveDetect, VolumeNumbersFromTheExtension) {
  struct Case {
    TArcType type;
    const wchar_t* name;
    // The digits after the first letter of the extension, plus one: r00 gives 1, r15 gives 16, j1
    // gives 2. When the rest is not all digits, the type's own default applies. A very long number
    // is capped so that adding one yields 1000000000 instead of overflowing.
    int number;
    // The first character of the extension if it is a numbered one, else a default for the type.
    // Types that do not number their volumes get 0 for both values.
    wchar_t letter;
  } cases[] = {
      {arc::atRar, L"a.rar", 0, L'q'},
      {arc::atRar, L"a.r00", 1, L'r'},
      {arc::atRarExe, L"dir/a.r15", 16, L'r'},
      {arc::atRar, L"a.part1x", 0, L'q'},
      {arc::atRar, L"dir.r01\\a", 0, L'q'},
      {arc::atArj, L"a.arj", 1, L'a'},
      {arc::atArj, L"a.a01", 2, L'a'},
      {arc::atAce, L"a.ace", 0, L'C'},
      {arc::atAce, L"a.c05", 6, L'c'},
      {arc::atAce, L"archive", 0, L'C'},
      {arc::atJar, L"x.j1", 2, L'j'},
      {arc::atJarExe, L"x.jar", 0, L'j'},
      {arc::atRar, L"a.999999999999", 1000000000, L'9'},
      {arc::atZip, L"a.z01", 0, 0},
      {arc::atArjExe, L"a.exe", 0, 0},
  };
  for (const Case& c : cases) {
    // Values that no row expects, so a result that was left unset fails the test.
    int number = -1;
    wchar_t letter = L'?';
    arc::SetVolumeInfo(c.type, c.name, number, letter);
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_EQ(letter, c.letter) << c.name;
  }
  // Detection fills them in for the types that number their volumes.
  std::string rar = kRar;
  rar.resize(100, 'x');
  TDetectResult r = Detect(rar, L"set.r07");
  EXPECT_EQ(r.volumeNumber, 8);
  EXPECT_EQ(r.volumeLetter, L'r');
}

TEST(ArchiveDetect, CommentBufferSizeIsClamped) {
  struct Case {
    // Values below 2000 are raised to it, including negative ones, and values above 32767 are
    // lowered to it. The default of 32000 lies between the two.
    int set, get;
  } cases[] = {{100, 2000}, {-5, 2000}, {1999, 2000}, {2000, 2000}, {5000, 5000}, {32767, 32767}, {40000, 32767}};
  for (const Case& c : cases) {
    arc::TZipView view;
    view.SetZipCmntBufSize(c.set);
    EXPECT_EQ(view.ZipCmntBufSize(), c.get) << c.set;
  }
  EXPECT_EQ(arc::TZipView().ZipCmntBufSize(), 32000);
}

// The directory reader on archives of other formats (walked by their
// headers, header_walk.h) and on ZIP archives that need the detection's
// findings.
TEST(ArchiveDetect, DirectoryReaderWalksOtherFormats) {
  std::string rar = kRar;
  rar.resize(200, 'x');
  // 512 + 5 + 1531 = 2048 bytes: the last term fills the body's block with 507 zeros and adds two
  // zero blocks.
  std::string tar = TarHeader("a.txt", '0') + "hello" + std::string(1531, '\0');
  struct Case {
    std::wstring file;
    std::string bytes;
    arc::TArcType type;
    // The gzip header has a flag byte of 0 and so carries no file name. The entry is named after
    // the archive instead, a.gz giving "a".
    std::vector<std::wstring> names;
    int code;
  } cases[] = {
      // a marker of no RAR version: a bad first header, nothing listed
      {L"in/a.rar", rar, arc::atRar, {}, arc::kBadFileHeader},
      {L"in/a.tar", tar, arc::atTar, {L"a.txt"}, 0},
      {L"in/a.gz", Raw({0x1F, 0x8B, 0x08, 0x00}) + std::string(100, 'x'), arc::atGZip, {L"a"}, 0},
      {L"in/b.rar",
       std::string("Rar!\x1a\x07\x01\x00", 8) + std::string(100, '\0'),
       arc::atRar,
       {},
       arc::kInvalidArchiveType},
  };
  for (const Case& c : cases) {
    arc::TMemFS fs;
    fs.AddFile(c.file, c.bytes);
    arc::TZipView view(&fs);
    view.ArchiveFile = c.file;
    view.FileSpec = {L"*.*"};
    std::vector<std::wstring> names;
    view.OnRead = [&](const arc::TZipEntry& e, int) { names.push_back(e.name); };
    // Only an archive type that cannot be listed makes the call fail. A bad first header is
    // reported through Errors(), and the call still returns true.
    EXPECT_EQ(view.ReadDirectory(), c.code != arc::kInvalidArchiveType);
    EXPECT_EQ(view.ArcType(), c.type);
    EXPECT_EQ(names, c.names);
    if (c.code == 0) {
      EXPECT_TRUE(view.Errors().empty());
    } else {
      ASSERT_EQ(view.Errors().size(), 1u);
      EXPECT_EQ(view.Errors()[0].code, c.code);
      EXPECT_EQ(view.Errors()[0].fileName, c.file);
    }
  }
}

TEST(ArchiveDetect, DirectoryReaderListsJarAndSelfExtractingArchives) {
  // The attribute 0x10 marks a directory. Together with the trailing slash it gives the one entry
  // that the exclusion of *.txt leaves over.
  const std::string zip = arctest::BuildZip(
      {{.name = "a.txt", .data = "hello"}, {.name = "dir/", .externalAttr = 0x10}, {.name = "dir/b.txt", .data = "b"}});
  std::string noise;
  // 100000 bytes exceed the longest possible tail of a ZIP file, 65535 + 22, so the MZ mark and
  // the end record cannot lie in one such window.
  for (int i = 0; i < 100000; ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 24));
  struct Case {
    std::wstring file;
    std::string bytes;
    TArcType type;
  } cases[] = {
      {L"in/a.zip", zip, arc::atZip},
      {L"in/a.jar", zip, arc::atJar},
      {L"in/setup.exe", "MZ" + noise + zip, arc::atZipExe},
  };
  for (const Case& c : cases) {
    arc::TMemFS fs;
    fs.AddFile(c.file, c.bytes);
    arc::TZipView view(&fs);
    view.ArchiveFile = c.file;
    view.FileSpec = {L"*.*"};
    view.ExcludeSpec = {L"*.txt"};
    view.ShowEmptyDirs = true;
    // All callbacks write to one list, which makes their order relative to each other part of the
    // test and not just their number.
    std::vector<std::string> events;
    view.OnActivate = [&] { events.push_back("activate"); };
    view.OnReadFile = [&](const std::wstring& n) { events.push_back("file " + WideToUtf8(n)); };
    view.OnExcludeFile = [&](const std::wstring& n) { events.push_back("exclude " + WideToUtf8(n)); };
    view.OnReadBegin = [&] { events.push_back("begin"); };
    view.OnRead = [&](const arc::TZipEntry& e, int n) {
      events.push_back("read " + WideToUtf8(e.name) + " " + std::to_string(n));
    };
    view.OnReadEnd = [&] { events.push_back("end"); };
    view.OnTotals = [&](int64_t u, int64_t p, int ratio, int files) {
      events.push_back("totals " + std::to_string(u) + " " + std::to_string(p) + " " + std::to_string(ratio) + " " +
                       std::to_string(files));
    };
    view.OnDeactivate = [&] { events.push_back("deactivate"); };
    EXPECT_TRUE(view.ReadDirectory());
    EXPECT_EQ(view.ArcType(), c.type);
    EXPECT_TRUE(view.Errors().empty());
    // OnReadFile is called for each entry before the filter; an excluded one then gets only
    // OnExcludeFile. The begin and end events enclose the entry that was read rather than the
    // whole listing. The totals count one file and no bytes, since only the directory passed.
    const std::vector<std::string> expected{
        "activate", "file a.txt",     "exclude a.txt",     "file dir/",      "begin",     "read dir/ 1",
        "end",      "file dir/b.txt", "exclude dir/b.txt", "totals 0 0 0 1", "deactivate"};
    EXPECT_EQ(events, expected);
  }
}

TEST(ArchiveDetect, DirectoryReaderOnAZipWithoutCentralDirectory) {
  std::string zip = arctest::BuildZip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "world"}});
  // Keeps the two local headers with their data, each 30 fixed bytes, a 5 character name and 5
  // stored bytes: 80 bytes. The central directory and the end record are cut off.
  std::string localOnly = zip.substr(0, 2 * (30 + 5 + 5));
  arc::TMemFS fs;
  fs.AddFile(L"in/a.zip", localOnly);
  // A listing that goes on reports the damage once, asked or not.
  struct Case {
    int handler;  // 0 none, 1 leaves cancel, 2 clears it
    int reads;
    bool errors;
  } cases[] = {{0, 2, true}, {1, 0, false}, {2, 2, true}};
  for (const Case& c : cases) {
    arc::TZipView view(&fs);
    view.ArchiveFile = L"in/a.zip";
    view.FileSpec = {L"*.*"};
    // A value that differs from the expected state, so a handler that is not called fails the
    // check further down.
    arc::THeaderTypeState seen = 0xFF;
    if (c.handler)
      view.OnCorruptZipHeader = [&](arc::THeaderTypeState state, bool& cancel) {
        // Cancel is already set when the handler is called. One that does nothing therefore stops
        // the listing, and going on takes a deliberate change.
        EXPECT_TRUE(cancel);
        seen = state;
        if (c.handler == 2) cancel = false;
      };
    // The totals start at -1 to tell a missing OnTotals call from one that reports 0 files, which
    // a cancelled listing must still make.
    int reads = 0, totals = -1, deactivated = 0;
    view.OnRead = [&](const arc::TZipEntry&, int) { ++reads; };
    view.OnTotals = [&](int64_t, int64_t, int, int files) { totals = files; };
    view.OnDeactivate = [&] { ++deactivated; };
    // Cancelling counts as a normal end: the result is true, no error is recorded, and the totals
    // and OnDeactivate still come.
    EXPECT_TRUE(view.ReadDirectory()) << c.handler;
    EXPECT_EQ(reads, c.reads) << c.handler;
    EXPECT_EQ(totals, c.reads) << c.handler;
    EXPECT_EQ(deactivated, 1) << c.handler;
    if (c.handler) {
      EXPECT_EQ(seen, arc::HeaderBit(arc::htLocal));
    }
    if (c.errors) {
      ASSERT_EQ(view.Errors().size(), 1u);
      EXPECT_EQ(view.Errors()[0].code, arc::kBadFileHeader);
      EXPECT_EQ(view.Errors()[0].fileName, L"in/a.zip");
      EXPECT_NE(view.Errors()[0].extended.find(L"no central directory"), std::wstring::npos);
    } else {
      EXPECT_TRUE(view.Errors().empty()) << c.handler;
    }
  }
}

#ifndef _WIN32
// Archives the tools here make, detected as what they are.
TEST(ArchiveDetect, ArchivesOfOtherTools) {
  using arctest::Quote;
  using arctest::Shell;
  const std::string& fx = arctest::FixtureDir();
  ASSERT_FALSE(fx.empty());
  const std::string dir = arctest::MakeTempDir("detect");
  ASSERT_FALSE(dir.empty());
  // The destructor removes the directory on each way out, including the early return that a
  // failing ASSERT makes.
  struct Cleanup {
    std::string dir;
    ~Cleanup() { arctest::Shell("rm -rf " + arctest::Quote(dir)); }
  } cleanup{dir};
  const std::string src = Quote(fx + "/src");
  int status = 0;
  // The commands are joined with &&, so a missing tool or a failing step stops the chain and shows
  // up in status. The split at 64k is what produces split.z01 beside split.zip.
  Shell("cd " + src + " && tar cf " + Quote(dir + "/a.tar") + " . && tar czf " + Quote(dir + "/a.tgz") + " . && " +
            "gzip -c readme.txt > " + Quote(dir + "/r.gz") + " && 7z a -bd -t7z " + Quote(dir + "/a.7z") +
            " readme.txt >/dev/null && xz -c readme.txt > " + Quote(dir + "/r.xz") + " && zip -q " +
            Quote(dir + "/lib.jar") + " readme.txt && zip -q -s 64k " + Quote(dir + "/split.zip") +
            " bin/random.bin readme.txt",
        &status);
  ASSERT_EQ(status, 0);
  struct Case {
    std::string file;
    TArcType type;
  } cases[] = {
      {fx + "/zip6.zip", arc::atZip},      {fx + "/zipfz.zip", arc::atZip},    {fx + "/zipstream.zip", arc::atZip},
      {fx + "/7zdeflate.zip", arc::atZip}, {fx + "/pyzip64.zip", arc::atZip},  {fx + "/sfx.exe", arc::atZipExe},
      {dir + "/lib.jar", arc::atJar},      {dir + "/a.tar", arc::atTar},       {dir + "/a.tgz", arc::atGZip},
      {dir + "/r.gz", arc::atGZip},        {dir + "/a.7z", arc::atNA},         {dir + "/r.xz", arc::atNA},
      {dir + "/split.z01", arc::atZipMV},  {dir + "/split.zip", arc::atZipMV},
  };
  for (const Case& c : cases) {
    TDetectResult r = arc::DetectArchiveFile(arc::DefaultFS(), Utf8ToWide(c.file));
    EXPECT_EQ(r.type, c.type) << c.file;
    EXPECT_NE(r.archiveDate, arc::kDosStampDefault) << c.file;
    if (arc::IsZipRecordType(c.type)) {
      EXPECT_TRUE(r.Has(arc::htCentral) && r.Has(arc::htEnding) && r.Has(arc::htLocal)) << c.file;
    }
  }
  TDetectResult sfx = arc::DetectArchiveFile(arc::DefaultFS(), Utf8ToWide(fx + "/sfx.exe"));
  // The length of the stub in front of the archive in this fixture; it has to match the file that
  // the fixture directory provides.
  EXPECT_EQ(sfx.sfxOffset, 20002);
  TDetectResult zip64 = arc::DetectArchiveFile(arc::DefaultFS(), Utf8ToWide(fx + "/zipfz.zip"));
  EXPECT_TRUE(zip64.Has(arc::htLocator) && zip64.Has(arc::htEnding64));
}
#endif

}  // namespace

#ifdef _WIN32
#include <filesystem>

// The Windows file system answers the drive and creation-time questions of
// detection itself.
TEST(ArchiveDetect, WindowsDrivesAndCreationTime) {
  arc::TArchiveFS& fs = arc::DefaultFS();
  const std::wstring tmp = std::filesystem::temp_directory_path().wstring();
  // Filled by CreateTemp and used after the stream is gone. The inner block ends the stream's life
  // before the file is opened again for detection.
  std::wstring path;
  {
    auto s = fs.CreateTemp(tmp, path);
    ASSERT_TRUE(s);
    // An end record on disk 1: a volume of a split or spanned set.
    std::string eocd("PK\x05\x06\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 22);
    std::string data = std::string("PK\x07\x08", 4) + std::string(40, 'x') + eocd;
    s->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  }
  arc::TDriveInfo drive = fs.DriveOf(path);
  // The test depends on the temporary directory being on a fixed drive; on a removable one the
  // detection below would also look at the label.
  EXPECT_EQ(drive.kind, arc::TDriveKind::Fixed) << WideToUtf8(path);
  EXPECT_EQ(fs.DriveOf(L"@:\\no\\such\\drive.zip").kind, arc::TDriveKind::QueryFailed);
  EXPECT_EQ(arc::DetectArchiveFile(fs, path).type, arc::atZipMV) << "a volume on a fixed drive is part of a split set";

  // The date is the archive's creation as the file system reports it (Wine
  // on a file system without birth times reports the last change instead).
  ASSERT_TRUE(fs.SetModified(path, 1000000000));  // 2001
  arc::TFsInfo info = fs.Info(path);
  ASSERT_TRUE(info.exists);
  ASSERT_NE(info.ctime, 0);
  EXPECT_EQ(arc::DetectArchiveFile(fs, path).archiveDate, fs.DosStampOf(info.ctime));
  EXPECT_TRUE(fs.DeleteFile(path));
}
#endif
