// The bytes the writer puts out, held against a table: every way an entry
// reaches a new archive (deflated in memory or streamed, stored because it
// does not shrink, stored by type, a folder, copied verbatim with or without
// its data descriptor, renamed, dropped), every pass and option that changes
// the records, and the directory rewrite of the comment editor. A change to
// any byte shows here first; the reading tests say whether it still reads.
//
// Set TW_GOLDEN_DIR to a folder to get each archive written there as well
// (natively), to compare two builds byte for byte.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/mem_fs.h"
#include "archive/zip.h"
#include "archive/zip_format.h"
#include "base/text.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arctest::Pattern;

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// Every kind of file a pass treats in its own way, at fixed times.
void AddSources(arc::TMemFS& fs) {
  fs.AddFolder(L"out");
  fs.AddFile(L"src/a.txt", Pattern(1000, 1), 1700000000);
  fs.AddFile(L"src/big.bin", Pattern(300000, 2), 1700000100);
  fs.AddFile(L"src/edge.bin", Pattern(256 << 10, 5), 1700000200);         // the largest file deflated in memory
  fs.AddFile(L"src/edge1.bin", Pattern((256 << 10) + 1, 6), 1700000300);  // the smallest one streamed
  fs.AddFile(L"src/empty.txt", "", 1700000400);
  fs.AddFile(L"src/noise.zip", Pattern(4000, 4), 1700000500);
  fs.AddFile(L"src/rand.bin", Noise(300000, 7), 1700000600);  // streamed, does not shrink
  fs.AddFile(L"src/rnd.txt", Noise(3000, 8), 1700000700);     // in memory, does not shrink
  fs.AddFile(L"src/sub/c.txt", std::string(5000, 'c'), 1700000800);
  fs.AddFile(L"src/sub/R\u00E9sum\u00E9.doc", Pattern(20, 3), 1700000900, kAttrArchive | kAttrReadOnly);
  fs.AddFolder(L"src/hollow/inner");
}

// An entry of a foreign archive, made on Unix: a local header, its data
// and, as streaming writers leave them, a data descriptor (with or without
// its signature); the central record carries the sizes.
arctest::RawEntry Foreign(std::string name, std::string data, bool descriptor, bool descriptorSignature,
                          std::string centralExtra, std::string comment) {
  arctest::RawEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.descriptor = descriptor;
  e.descriptorSignature = descriptorSignature;
  e.centralExtra = std::move(centralExtra);
  e.comment = std::move(comment);
  e.versionMadeBy = 0x0314;
  e.internalAttr = 1;
  e.externalAttr = 0x81A40000u;
  return e;
}

std::string ExtraBlock(uint16_t tag, const std::string& body) {
  std::string b;
  arc::Append16(b, tag);
  arc::Append16(b, static_cast<uint16_t>(body.size()));
  return b + body;
}

void AddForeign(arc::TMemFS& fs) {
  const std::vector<arctest::RawEntry> entries = {
      Foreign("plain.txt", "plain entry", false, true, "", "a comment of the entry"),
      Foreign("signed.txt", "descriptor with its signature", true, true, ExtraBlock(0x5455, std::string(5, '\1')), ""),
      Foreign("bare.txt", "descriptor without signature", true, false, "", ""),
      Foreign("sized.txt", "zip64 block!", false, true,
              ExtraBlock(arc::kExtraZip64, std::string()) + ExtraBlock(arc::kExtraPrivateSizes, std::string(6, '\0')),
              ""),
      Foreign("dir/", "", false, true, "", ""),
  };
  fs.AddFile(L"out/t.zip", arctest::BuildZip(entries, "the archive's comment", "MZ-stub-of-a-self-extractor"));
}

struct GoldenRow {
  const char* name;
  size_t size;
  uint32_t crc;
};

// Written by the writer as it stood when the table was made; a row changes
// only with a deliberate change of the format written.
constexpr GoldenRow kGolden[] = {
#include "tests/archive/writer_golden.inc"
};

// A pass set up, run, and the archive it leaves behind.
struct Case {
  const char* name;
  std::function<void(arc::TMemFS& fs, arc::TZip& zip)> run;
};

arc::TZip& NewArchive(arc::TZip& zip) {
  zip.ArchiveFile = L"out/t.zip";
  zip.FileSpec = {L"src"};
  zip.StoreEmptySubDirs = true;
  return zip;
}

const Case kCases[] = {
    {"levelS",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).DeflateType = arc::dtDeflateS;
       z.Compress();
     }},
    {"levelF",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).DeflateType = arc::dtDeflateF;
       z.Compress();
     }},
    {"levelN", [](arc::TMemFS&, arc::TZip& z) { NewArchive(z).Compress(); }},
    {"levelX",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).DeflateType = arc::dtDeflateX;
       z.Compress();
     }},
    {"methodStore",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).SetCompressMethod(arc::cmStore);
       z.Compress();
     }},
    {"inMemory",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).CompressionMethod = arc::cmInMemory;
       z.Compress();
     }},
    {"sysDate",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).DateAttribute = arc::daSysDate;
       z.Compress();
     }},
    {"maxDate",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).DateAttribute = arc::daMaxFileDate;
       z.Compress();
     }},
    {"namesNone",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).StoredDirNames = arc::sdNone;
       z.Compress();
     }},
    {"namesStoreStart",
     [](arc::TMemFS&, arc::TZip& z) {
       NewArchive(z).StoredDirNames = arc::sdRelativeStoreStart;
       z.Compress();
     }},
    {"addToOwn",
     [](arc::TMemFS&, arc::TZip& z) {
       z.ArchiveFile = L"out/t.zip";
       z.RecurseDirs = false;
       z.FileSpec = {L"src/a.txt", L"src/big.bin"};
       z.Compress();
       z.FileSpec = {L"src/sub/*.*", L"src/rnd.txt"};
       z.Compress();
     }},
    {"addToForeign",
     [](arc::TMemFS& fs, arc::TZip& z) {
       AddForeign(fs);
       z.ArchiveFile = L"out/t.zip";
       z.RecurseDirs = false;
       z.FileSpec = {L"src/a.txt", L"src/empty.txt"};
       z.Compress();
     }},
    {"deleteFromForeign",
     [](arc::TMemFS& fs, arc::TZip& z) {
       AddForeign(fs);
       z.ArchiveFile = L"out/t.zip";
       z.Switch = arc::swDelete;
       z.FileSpec = {L"plain.txt", L"bare.txt"};
       z.Compress();
     }},
    {"renameDupes",
     [](arc::TMemFS& fs, arc::TZip& z) {
       AddForeign(fs);
       fs.AddFile(L"src/signed.txt", "a newer file of the name", 1700000000);
       fs.AddFile(L"src/bare.txt", "another one", 1700000000);
       fs.AddFile(L"src/plain.txt", "and a third", 1700000000);
       z.ArchiveFile = L"out/t.zip";
       z.RecurseDirs = false;
       z.FileSpec = {L"src/signed.txt", L"src/bare.txt", L"src/plain.txt"};
       int n = 0;
       z.OnRenameDupeFile = [&n](const std::wstring&, std::wstring& newName, bool& rename) {
         newName =
             ++n == 2 ? L"kept/\u00FCber-" + std::to_wstring(n) + L".txt" : L"kept-" + std::to_wstring(n) + L".txt";
         rename = true;
       };
       z.Compress();
     }},
    {"replaceAndRenameNew",
     [](arc::TMemFS& fs, arc::TZip& z) {
       z.ArchiveFile = L"out/t.zip";
       z.RecurseDirs = false;
       z.FileSpec = {L"src/a.txt", L"src/sub/c.txt"};
       z.Compress();
       fs.AddFile(L"src/a.txt", Pattern(1200, 9), 1700001000);
       z.OnReplaceFile = [](const std::wstring&, const std::wstring&, int64_t, int64_t, int64_t, int64_t, uint32_t,
                            uint32_t, bool& replace) { replace = true; };
       z.OnRenameFile = [](const std::wstring& stored, std::wstring& newName) {
         if (stored == L"rnd.txt") newName = L"renamed.txt";
       };
       z.FileSpec = {L"src/a.txt", L"src/rnd.txt"};
       z.Compress();
     }},
    {"refresh",
     [](arc::TMemFS& fs, arc::TZip& z) {
       NewArchive(z).Compress();
       fs.AddFile(L"src/sub/c.txt", std::string(7000, 'd'), 1800000000);
       fs.AddFile(L"src/new.txt", "not in the archive", 1800000000);
       z.Switch = arc::swRefresh;
       z.Compress();
     }},
    {"move",
     [](arc::TMemFS&, arc::TZip& z) {
       z.ArchiveFile = L"out/t.zip";
       z.Switch = arc::swMove;
       z.DeleteOptions = arc::doFinal;
       z.FileSpec = {L"src/sub"};
       z.Compress();
     }},
    {"comments",
     [](arc::TMemFS& fs, arc::TZip& z) {
       AddForeign(fs);
       z.ArchiveFile = L"out/t.zip";
       z.OpenForComments();
       z.SetFileComment(0, "");
       z.SetFileComment(2, "a new comment");
       z.SetArchiveComment("another comment of the archive");
       z.ApplyComments();
     }},
};

void ExpectGolden(const char* name, const std::string& bytes) {
  const uint32_t crc = arc::Crc32(bytes.data(), bytes.size());
  const char* dump = std::getenv("TW_GOLDEN_DIR");
  if (dump && *dump) std::ofstream(std::string(dump) + "/" + name + ".zip", std::ios::binary) << bytes;
  const GoldenRow* row = nullptr;
  for (const auto& g : kGolden)
    if (std::string(g.name) == name) row = &g;
  char line[160];
  std::snprintf(line, sizeof line, "{\"%s\", %zu, 0x%08X},", name, bytes.size(), crc);
  ASSERT_NE(row, nullptr) << "no golden row; as written now: " << line;
  EXPECT_EQ(bytes.size(), row->size) << line;
  EXPECT_EQ(crc, row->crc) << line;
}

TEST(ArchiveWriterGolden, EveryWayOfWritingGivesTheBytesItGaveBefore) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    arc::TMemFS fs;
    AddSources(fs);
    arc::TZip zip(&fs);
    c.run(fs, zip);
    ASSERT_TRUE(fs.HasFile(L"out/t.zip"));
    ExpectGolden(c.name, fs.FileBytes(L"out/t.zip"));
  }
}

// More entries than the end record can count: the Zip64 end record and its
// locator follow the directory.
TEST(ArchiveWriterGoldenSlow, MoreThan65535EntriesUseZip64Records) {
  arc::TMemFS fs;
  fs.AddFolder(L"out");
  const int n = 66000;
  for (int i = 0; i < n; ++i)
    fs.AddFile(L"src/d" + std::to_wstring(i / 1000) + L"/f" + std::to_wstring(i), std::to_string(i));
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"out/many.zip";
  zip.FileSpec = {L"src"};
  ASSERT_EQ(zip.Compress(), n);
  std::string bytes = fs.FileBytes(L"out/many.zip");
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  arc::TZipDirectory dir;
  ASSERT_TRUE(arc::ReadZipDirectory(s, dir));
  EXPECT_TRUE(dir.zip64);
  EXPECT_EQ(dir.entries.size(), static_cast<size_t>(n));
  EXPECT_EQ(arc::Get16(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 22 + 10), 0xFFFF);
  ExpectGolden("many66000", bytes);
}

}  // namespace
