// Encrypted archives through the components: what TZip encrypts TUnZip
// reads back byte for byte, wrong passwords write nothing, and, natively,
// archives that Info-ZIP and 7-Zip encrypt extract equal while those made
// here pass their tests.
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/detect.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_cipher.h"
#include "archive/zip_format.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

std::string RandomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

uint32_t Get16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8;
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | Get16(s, at + 2) << 16; }

int Count(const std::vector<arc::TArchiveError>& errors, int code) {
  return static_cast<int>(
      std::count_if(errors.begin(), errors.end(), [&](const arc::TArchiveError& e) { return e.code == code; }));
}

// The files every round trip packs: empty, tiny, both sides of the size up
// to which an entry is written in one go, incompressible ones that fall
// back to stored, and a large compressible one that is streamed.
struct TFile {
  std::wstring name;
  std::string bytes;
};
std::vector<TFile> Files() {
  return {
      {L"src/empty.txt", ""},
      {L"src/one.txt", "x"},
      {L"src/sub/below.bin", arctest::Pattern((256 << 10) - 1, 3)},
      {L"src/sub/above.bin", arctest::Pattern((256 << 10) + 1, 4)},
      {L"src/random-small.bin", RandomBytes(70000, 5)},
      {L"src/random-large.bin", RandomBytes(300000, 6)},
      {L"src/large.txt", arctest::Pattern(900000, 7)},
  };
}

std::string Pack(arc::TMemFS& fs, const std::wstring& password, bool encryptHeaders, arc::TDeflateType level) {
  for (const auto& f : Files()) fs.AddFile(f.name, f.bytes);
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"a.zip";
  zip.FileSpec = {L"src"};
  zip.RecurseDirs = true;
  zip.StoredDirNames = arc::sdRelative;
  zip.DeflateType = level;
  zip.Password = password;
  zip.EncryptHeaders = encryptHeaders;
  EXPECT_EQ(zip.Compress(), static_cast<int>(Files().size()));
  EXPECT_TRUE(zip.Errors().empty());
  return fs.FileBytes(L"a.zip");
}

TEST(ArchiveEncrypted, EveryEntryRoundTripsAndIsEnciphered) {
  for (bool headers : {false, true}) {
    for (arc::TDeflateType level : {arc::dtDeflateS, arc::dtDeflateN}) {
      SCOPED_TRACE(testing::Message() << "headers " << headers << " level " << level);
      arc::TMemFS fs;
      const std::string bytes = Pack(fs, L"p\u00e4ss w\u00f6rd", headers, level);
      // No file's content shows in the archive, nor with enciphered
      // headers any name.
      for (const auto& f : Files()) {
        if (f.bytes.size() >= 16) {
          EXPECT_EQ(bytes.find(f.bytes.substr(f.bytes.size() / 2, 16)), std::string::npos);
        }
      }
      if (headers) {
        EXPECT_EQ(bytes.find("large.txt"), std::string::npos);
      }

      arc::TZipView view(&fs);
      view.ArchiveFile = L"a.zip";
      view.FileSpec = {L"*.*"};
      std::vector<std::wstring> listed;
      view.OnRead = [&](const arc::TZipEntry& e, int) {
        listed.push_back(e.name);
        EXPECT_EQ(e.IsEncrypted(), e.uncompressedSize > 0) << WideToUtf8(e.name);
        EXPECT_EQ(e.enciphered, headers);
      };
      ASSERT_TRUE(view.ReadDirectory());
      EXPECT_EQ(listed.size(), Files().size());
      EXPECT_NE(std::find(listed.begin(), listed.end(), L"sub/above.bin"), listed.end());

      arc::TUnZip unzip(&fs);
      unzip.ArchiveFile = L"a.zip";
      unzip.FileSpec = {L"*.*"};
      unzip.Password = L"p\u00e4ss w\u00f6rd";
      unzip.SetExtractDir(L"out");
      EXPECT_EQ(unzip.ExtractFiles(), static_cast<int>(Files().size()));
      EXPECT_TRUE(unzip.Errors().empty());
      for (const auto& f : Files())
        EXPECT_TRUE(fs.FileBytes(L"out/" + f.name.substr(4)) == f.bytes) << WideToUtf8(f.name);
    }
  }
}

// Adding to an archive with enciphered headers keeps its entries readable:
// the copied ones keep their header form.
TEST(ArchiveEncrypted, AddingKeepsCopiedHeadersEnciphered) {
  arc::TMemFS fs;
  Pack(fs, L"pw", true, arc::dtDeflateN);
  fs.AddFile(L"more/new.txt", "new entry");
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"a.zip";
  zip.FileSpec = {L"more/new.txt"};
  zip.Password = L"pw";
  EXPECT_EQ(zip.Compress(), 1);
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"a.zip";
  unzip.FileSpec = {L"*.*"};
  unzip.Password = L"pw";
  unzip.TestOnly = true;
  EXPECT_EQ(unzip.ExtractFiles(), static_cast<int>(Files().size()) + 1);
  EXPECT_TRUE(unzip.Errors().empty());
}

struct TRun {
  int extracted = 0;
  int failed = 0;
  std::vector<arc::TArchiveError> errors;
  std::vector<std::wstring> files;
  std::wstring password;
  std::vector<std::wstring> passwords;
};

TRun ExtractWith(arc::TMemFS& fs, const std::function<void(arc::TUnZip&)>& setUp) {
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"a.zip";
  unzip.FileSpec = {L"*.*"};
  unzip.SetExtractDir(L"out");
  setUp(unzip);
  TRun r;
  r.extracted = unzip.ExtractFiles();
  r.failed = unzip.FailedCount();
  r.errors = unzip.Errors();
  r.files = fs.FilesIn(L"out");
  r.password = unzip.Password;
  r.passwords = unzip.Passwords;
  return r;
}

// A wrong password that every entry's header check turns away (a wrong
// password passes the one-byte check once in 256).
std::wstring Misfit(const std::string& archive, const std::string& stem) {
  TMemoryStream s(std::vector<uint8_t>(archive.begin(), archive.end()));
  arc::TZipDirectory dir;
  EXPECT_TRUE(arc::ReadZipDirectory(s, dir));
  arc::ValidateLocalHeaders(s, dir);
  for (int i = 0;; ++i) {
    std::string candidate = stem;
    candidate += std::to_string(i);
    bool fitsOne = false;
    for (const auto& e : dir.entries) {
      arc::TZipCipher c;
      fitsOne =
          fitsOne || arc::ZipCheckEncryptionHeader(c, s.Memory() + e.dataOffset, e.flags, e.crc, e.dosStamp, candidate);
    }
    if (!fitsOne) return Utf8ToWide(candidate);
  }
}

// Turns a plain archive from the builder (its end record the last 22 +
// commentLength bytes) into the enciphered-header form as old backups hold
// it: with `headers` the local and central headers with their names, and
// the end record as the 22-byte or the 26-byte record, restarting the
// header key stream for every record. Comments stay plain.
enum class TEndForm { plain, enciphered22, enciphered26 };
std::string EncipherHeaders(std::string zip, size_t commentLength, bool headers, TEndForm end) {
  auto* b = reinterpret_cast<uint8_t*>(zip.data());
  const size_t e = zip.size() - 22 - commentLength;
  const uint16_t count = arc::Get16(b + e + 10);
  if (headers) {
    size_t p = arc::Get32(b + e + 16);
    for (uint16_t k = 0; k < count; ++k) {
      const uint16_t nameLen = arc::Get16(b + p + 28);
      const size_t next = p + 46 + nameLen + arc::Get16(b + p + 30) + arc::Get16(b + p + 32);
      const size_t local = arc::Get32(b + p + 42);
      arc::TZipCipher c = arc::ZipHeaderKeyState();
      c.Encrypt(b + p + 4, 42);
      c.Encrypt(b + p + 46, nameLen);
      b[p + 1] = 'L';
      const uint16_t localNameLen = arc::Get16(b + local + 26);
      arc::TZipCipher l = arc::ZipHeaderKeyState();
      l.Encrypt(b + local + 4, 26);
      l.Encrypt(b + local + 30, localNameLen);
      b[local + 1] = 'L';
      p = next;
    }
  }
  if (end == TEndForm::plain) return zip;
  std::string record = zip.substr(e, 22);
  const std::string comment = zip.substr(e + 22);
  if (end == TEndForm::enciphered26) {
    std::string wide = record.substr(0, 16);
    arc::Append64(wide, arc::Get32(reinterpret_cast<const uint8_t*>(record.data()) + 16));
    arc::Append16(wide, static_cast<uint16_t>(commentLength));
    record = wide;
  }
  arc::TZipCipher c = arc::ZipHeaderKeyState();
  c.Encrypt(record.data() + 4, record.size() - 4);
  arc::Put32(reinterpret_cast<uint8_t*>(record.data()),
             end == TEndForm::enciphered26 ? arc::kSigEnd64PrivateEnc : arc::kSigEndEnc);
  return zip.substr(0, e) + record + comment;
}

struct TReadBack {
  std::vector<std::wstring> listed;
  std::string comment;
  int tested = 0, extracted = 0;
  std::vector<int> codes;  // of the listing, the test and the extraction
  std::map<std::wstring, std::string> written;
};
TReadBack ReadBack(const std::string& zip) {
  TReadBack r;
  arc::TMemFS fs;
  fs.AddFile(L"a.zip", zip);
  fs.AddFolder(L"out");
  arc::TZipView view(&fs);
  view.ArchiveFile = L"a.zip";
  view.FileSpec = {L"*.*"};
  view.OnRead = [&](const arc::TZipEntry& e, int) { r.listed.push_back(e.name); };
  view.ReadDirectory();
  r.comment = view.Directory().comment;
  for (const auto& e : view.Errors()) r.codes.push_back(e.code);
  for (bool testOnly : {true, false}) {
    arc::TUnZip u(&fs);
    u.ArchiveFile = L"a.zip";
    u.FileSpec = {L"*.*"};
    u.TestOnly = testOnly;
    u.CreateStoredDirs = true;
    u.SetExtractDir(L"out");
    (testOnly ? r.tested : r.extracted) = u.ExtractFiles();
    for (const auto& e : u.Errors()) r.codes.push_back(e.code);
  }
  for (const std::wstring& f : fs.FilesIn(L"out")) r.written[f.substr(4)] = fs.FileBytes(f);
  return r;
}

// Old backups may end in an enciphered end record, of either size; every
// reader finds the directory through it, whatever form the headers have.
TEST(ArchiveEncrypted, EncipheredEndRecordsAreRead) {
  const std::string plainText = arctest::Pattern(20000, 2);
  const std::vector<arctest::RawEntry> entries = {
      {.name = "one.txt", .data = "the first file"},
      {.name = "sub/two.bin", .data = RandomBytes(3000, 9)},
      {.name = "three.txt",
       .data = arctest::ZlibRawDeflate(plainText, 6),
       .method = 8,
       .crcOverride = arc::Crc32(plainText.data(), plainText.size()),
       .useCrcOverride = true,
       .usizeOverride = 20000},
  };
  struct Case {
    const char* what;
    bool headers;
    TEndForm end;
    std::string comment;
  } cases[] = {
      {"all enciphered, 22-byte end record", true, TEndForm::enciphered22, ""},
      {"all enciphered, 26-byte end record", true, TEndForm::enciphered26, ""},
      {"all enciphered, with a plain comment", true, TEndForm::enciphered22, "a backup of Tuesday"},
      {"plain headers, enciphered end record", false, TEndForm::enciphered22, ""},
      {"plain headers, 26-byte enciphered end record", false, TEndForm::enciphered26, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = EncipherHeaders(arctest::BuildZip(entries, c.comment), c.comment.size(), c.headers, c.end);
    ASSERT_EQ(zip.find(std::string("PK\x05\x06", 4)), std::string::npos);
    TReadBack r = ReadBack(zip);
    EXPECT_TRUE(r.codes.empty()) << r.codes.size();
    EXPECT_EQ(r.listed, (std::vector<std::wstring>{L"one.txt", L"sub/two.bin", L"three.txt"}));
    EXPECT_EQ(r.comment, c.comment);
    EXPECT_EQ(r.tested, 3);
    EXPECT_EQ(r.extracted, 3);
    EXPECT_EQ(r.written[L"one.txt"], "the first file");
    EXPECT_TRUE(r.written[L"sub/two.bin"] == RandomBytes(3000, 9));
    EXPECT_TRUE(r.written[L"three.txt"] == plainText);

    // Detection sees a ZIP archive with its directory found.
    TMemoryStream s(std::vector<uint8_t>(zip.begin(), zip.end()));
    const arc::TDetectResult d = arc::DetectArcType(s, L"a.zip");
    EXPECT_EQ(d.type, arc::atZip);
    EXPECT_TRUE(d.Has(arc::htEnding));
    EXPECT_TRUE(d.Has(arc::htCentral));

    // Adding to it keeps every entry; the new end record is plain.
    arc::TMemFS fs;
    fs.AddFile(L"a.zip", zip);
    fs.AddFile(L"src/four.txt", "added");
    arc::TZip add(&fs);
    add.ArchiveFile = L"a.zip";
    add.FileSpec = {L"src/four.txt"};
    add.StoredDirNames = arc::sdNone;
    ASSERT_EQ(add.Compress(), 1);
    const std::string updated = fs.FileBytes(L"a.zip");
    EXPECT_EQ(updated.substr(updated.size() - 22 - c.comment.size(), 4), std::string("PK\x05\x06", 4));
    TReadBack u = ReadBack(updated);
    EXPECT_EQ(u.extracted, 4);
    EXPECT_TRUE(u.written[L"three.txt"] == plainText);
  }
}

// A damaged enciphered end record is reported as damage (25114), and never
// makes a wrong file: a damaged directory size leaves only the local
// headers to rescue whole entries, which a stub in front of them hides, so
// that nothing is written; a damaged directory offset is mended from where
// the directory really lies.
TEST(ArchiveEncrypted, DamagedEncipheredEndRecord) {
  const std::string data = RandomBytes(5000, 4);
  const std::vector<arctest::RawEntry> entries = {{.name = "a.bin", .data = data}, {.name = "b.txt", .data = "bee"}};
  struct Case {
    size_t at;  // the byte of the record flipped: every byte after it deciphers wrong as well
    bool stub;
    int extracted;
  } cases[] = {
      {4, false, 2}, {13, false, 2}, {17, false, 2},  // disk number, directory size, directory offset
      {4, true, 0},  {13, true, 0},  {17, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stub " << c.stub << " byte " << c.at);
    std::string zip = EncipherHeaders(arctest::BuildZip(entries, "", c.stub ? std::string(300, 'x') : ""), 0, true,
                                      TEndForm::enciphered22);
    zip[zip.size() - 22 + c.at] ^= 0x01;
    TReadBack r = ReadBack(zip);
    ASSERT_FALSE(r.codes.empty());
    EXPECT_TRUE(std::all_of(r.codes.begin(), r.codes.end(), [](int code) { return code == arc::kBadFileHeader; }));
    EXPECT_EQ(r.extracted, c.extracted);
    EXPECT_EQ(r.written.size(), static_cast<size_t>(c.extracted));
    if (c.extracted > 0) {
      EXPECT_TRUE(r.written[L"a.bin"] == data);
      EXPECT_EQ(r.written[L"b.txt"], "bee");
    }
  }
}

TEST(ArchiveEncrypted, PasswordTrialThroughTheExtractor) {
  arc::TMemFS fs;
  fs.AddFile(L"src/a.txt", "first secret");
  fs.AddFile(L"src/b.txt", "second secret");
  arc::TZip zip(&fs);
  zip.ArchiveFile = L"a.zip";
  zip.FileSpec = {L"src/*.txt"};
  zip.Password = L"right";
  ASSERT_EQ(zip.Compress(), 2);
  const std::string archive = fs.FileBytes(L"a.zip");
  const std::wstring wrong = Misfit(archive, "wrong"), alsoWrong = Misfit(archive, "also"),
                     guess = Misfit(archive, "guess");

  // Nobody to ask: 25270 for each entry, nothing written.
  TRun none = ExtractWith(fs, [](arc::TUnZip&) {});
  EXPECT_EQ(none.extracted, 0);
  EXPECT_EQ(none.failed, 2);
  EXPECT_EQ(Count(none.errors, arc::kEventNotAssigned), 2);
  EXPECT_TRUE(none.files.empty());

  // The second of the list fits, and stays the password for the next entry.
  TRun listed = ExtractWith(fs, [&](arc::TUnZip& u) {
    u.Password = wrong;
    u.Passwords = {alsoWrong, L"right"};
  });
  EXPECT_EQ(listed.extracted, 2);
  EXPECT_EQ(listed.password, L"right");
  EXPECT_EQ(fs.FileBytes(L"out/b.txt"), "second secret");
  for (const auto& f : listed.files) fs.DeleteFile(f);

  // Asked: a wrong answer is reported (the answer as extended text), the
  // right one goes to the front of Passwords and serves the second entry
  // without asking again.
  int asked = 0;
  TRun answered = ExtractWith(fs, [&](arc::TUnZip& u) {
    u.OnGetPassword = [&](const std::wstring&, std::wstring& pw, bool& again) {
      pw = ++asked == 1 ? guess : L"right";
      again = true;
    };
  });
  EXPECT_EQ(answered.extracted, 2);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(Count(answered.errors, arc::kInvalidPassword), 1);
  EXPECT_EQ(answered.errors[0].extended, guess);
  ASSERT_FALSE(answered.passwords.empty());
  EXPECT_EQ(answered.passwords.front(), L"right");
  for (const auto& f : answered.files) fs.DeleteFile(f);

  // Refusing to answer ends the trial of that entry with 26517 and the
  // text of 25443; nothing is written.
  TRun refused = ExtractWith(fs, [](arc::TUnZip& u) {
    u.OnGetPassword = [](const std::wstring&, std::wstring&, bool& again) { again = false; };
  });
  EXPECT_EQ(refused.extracted, 0);
  EXPECT_EQ(Count(refused.errors, arc::kInvalidPassword), 2);
  EXPECT_EQ(refused.errors[0].extended, arc::MessageText(arc::kUserCanceled));
  EXPECT_TRUE(refused.files.empty());
}

// One wrong password in 256 passes the one-byte header check: the entry
// then fails its CRC (or its deflate data), and nothing is written.
TEST(ArchiveEncrypted, WrongPasswordPassingTheCheckWritesNothing) {
  for (arc::TDeflateType level : {arc::dtDeflateS, arc::dtDeflateN}) {
    arc::TMemFS fs;
    fs.AddFile(L"src/a.txt", arctest::Pattern(5000, 9));
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"a.zip";
    zip.FileSpec = {L"src/a.txt"};
    zip.DeflateType = level;
    zip.Password = L"right";
    ASSERT_EQ(zip.Compress(), 1);
    const std::string bytes = fs.FileBytes(L"a.zip");
    const size_t data = 30 + Get16(bytes, 26) + Get16(bytes, 28);
    const uint32_t crc = Get32(bytes, 14);
    std::string wrong;
    for (int i = 0; i < 100000 && wrong.empty(); ++i) {
      arc::TZipCipher c;
      std::string candidate = "w";
      candidate += std::to_string(i);
      if (arc::ZipCheckEncryptionHeader(c, reinterpret_cast<const uint8_t*>(bytes.data() + data), 0, crc, 0, candidate))
        wrong = candidate;
    }
    ASSERT_FALSE(wrong.empty());
    TRun r = ExtractWith(fs, [&](arc::TUnZip& u) { u.Password = Utf8ToWide(wrong); });
    EXPECT_EQ(r.extracted, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(Count(r.errors, arc::kCrcError) + Count(r.errors, arc::kBadBlock), 1);
    EXPECT_TRUE(r.files.empty());
  }
}

#ifndef _WIN32
using arctest::Quote;
using arctest::Shell;

class ArchiveEncryptedInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = arctest::MakeTempDir("encrypted");
    ASSERT_FALSE(dir_.empty());
    Shell("mkdir -p " + Quote(dir_ + "/src/sub"));
    for (const auto& f : Files()) {
      std::ofstream(dir_ + "/" + WideToUtf8(f.name), std::ios::binary) << f.bytes;
    }
  }
  void TearDown() override { Shell("rm -rf " + Quote(dir_)); }
  static bool Have(const char* tool) {
    int st = 0;
    Shell(std::string("command -v ") + tool + " >/dev/null", &st);
    return st == 0;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(ArchiveEncryptedInterop, ForeignEncryptedArchivesExtractEqual) {
  if (!Have("zip") || !Have("7z")) GTEST_SKIP() << "zip or 7z not installed";
  const std::string d = Quote(dir_);
  struct Case {
    const char* name;
    std::string cmd;
  } cases[] = {
      {"zip stored", "cd " + d + "/src && zip -qr -0 -P 'pa ss' ../a.zip ."},
      {"zip deflated", "cd " + d + "/src && zip -qr -9 -P 'pa ss' ../a.zip ."},
      // Streamed: sizes follow the data, and the header check uses the time byte.
      {"zip streamed", "cd " + d + "/src && zip -qr -P 'pa ss' - . > ../a.zip"},
      {"7z ZipCrypto", "cd " + d + "/src && 7z a -bd -tzip -mem=ZipCrypto '-ppa ss' ../a.zip . > /dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shell("rm -rf " + Quote(dir_ + "/a.zip") + " " + Quote(dir_ + "/out"));
    int st = 0;
    Shell(c.cmd, &st);
    ASSERT_EQ(st, 0);
    arc::TUnZip unzip;
    unzip.ArchiveFile = Utf8ToWide(dir_ + "/a.zip");
    unzip.FileSpec = {L"*.*"};
    unzip.Password = L"pa ss";
    unzip.CreateStoredDirs = true;
    unzip.SetExtractDir(Utf8ToWide(dir_ + "/out"));
    unzip.ExtractFiles();
    EXPECT_TRUE(unzip.Errors().empty()) << (unzip.Errors().empty() ? 0 : unzip.Errors()[0].code);
    for (const auto& f : Files())
      EXPECT_TRUE(ReadFile(dir_ + "/out/" + WideToUtf8(f.name.substr(4))) == f.bytes) << WideToUtf8(f.name);
    // A wrong password writes nothing. (An empty entry has nothing to
    // check beyond the one header byte, and a wrong password that passes
    // it, once in 256, gives the right empty file.)
    Shell("rm -rf " + Quote(dir_ + "/out"));
    arc::TUnZip wrong;
    wrong.ArchiveFile = unzip.ArchiveFile;
    wrong.FileSpec = {L"*.*"};
    wrong.Password = L"pa sS";
    wrong.SetExtractDir(Utf8ToWide(dir_ + "/out"));
    EXPECT_LE(wrong.ExtractFiles(), 1);
    EXPECT_EQ(Shell("find " + Quote(dir_ + "/out") + " -type f -size +0 2>/dev/null"), "");
  }
}

TEST_F(ArchiveEncryptedInterop, OurEncryptedArchivesPassTheOtherTools) {
  if (!Have("unzip") || !Have("7z")) GTEST_SKIP() << "unzip or 7z not installed";
  for (arc::TDeflateType level : {arc::dtDeflateS, arc::dtDeflateX}) {
    SCOPED_TRACE(level);
    const std::string archive = dir_ + "/ours.zip";
    Shell("rm -f " + Quote(archive));
    arc::TZip zip;
    zip.ArchiveFile = Utf8ToWide(archive);
    zip.FileSpec = {Utf8ToWide(dir_ + "/src")};
    zip.RecurseDirs = true;
    zip.StoredDirNames = arc::sdRelative;
    zip.DeflateType = level;
    // Not ASCII: the other tools take the password's bytes as given, and
    // this one is written in the ANSI page.
    zip.Password = L"s3cr\u00e9t";
    ASSERT_EQ(zip.Compress(), static_cast<int>(Files().size()));
    const std::string z = Quote(archive);
    const std::string pw = "\"$(printf 's3cr\\351t')\"";
    int st = 0;
    Shell("unzip -tqq -P " + pw + " " + z + " 2>&1", &st);
    EXPECT_EQ(st, 0);
    Shell("7z t -bd -p" + pw + " " + z + " > /dev/null 2>&1", &st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(Shell("unzip -p -P " + pw + " " + z + " large.txt") == Files().back().bytes);
    Shell("unzip -tqq -P wrong " + z + " > /dev/null 2>&1", &st);
    EXPECT_NE(st, 0);
    Shell("7z t -bd -pwrong " + z + " > /dev/null 2>&1", &st);
    EXPECT_NE(st, 0);
  }
}

TEST_F(ArchiveEncryptedInterop, EncipheredHeadersHideTheNamesFromOtherTools) {
  if (!Have("unzip")) GTEST_SKIP() << "unzip not installed";
  const std::string archive = dir_ + "/hidden.zip";
  arc::TZip zip;
  zip.ArchiveFile = Utf8ToWide(archive);
  zip.FileSpec = {Utf8ToWide(dir_ + "/src")};
  zip.RecurseDirs = true;
  zip.StoredDirNames = arc::sdRelative;
  zip.Password = L"pw";
  zip.EncryptHeaders = true;
  ASSERT_EQ(zip.Compress(), static_cast<int>(Files().size()));
  const std::string listing = Shell("unzip -l " + Quote(archive) + " 2>&1");
  for (const char* name : {"large.txt", "above.bin", "empty.txt"}) EXPECT_EQ(listing.find(name), std::string::npos);
  arc::TUnZip unzip;
  unzip.ArchiveFile = Utf8ToWide(archive);
  unzip.FileSpec = {L"*.*"};
  unzip.Password = L"pw";
  unzip.CreateStoredDirs = true;
  unzip.SetExtractDir(Utf8ToWide(dir_ + "/out"));
  EXPECT_EQ(unzip.ExtractFiles(), static_cast<int>(Files().size()));
  for (const auto& f : Files())
    EXPECT_TRUE(ReadFile(dir_ + "/out/" + WideToUtf8(f.name.substr(4))) == f.bytes) << WideToUtf8(f.name);
}
#endif

}  // namespace
