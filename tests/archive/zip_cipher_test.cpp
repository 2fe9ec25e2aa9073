// The traditional cipher: its key schedule and header check, and, natively,
// entries that Info-ZIP and 7-Zip encrypt read back here, and entries
// encrypted here that they read.
#include "archive/zip_cipher.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <zlib.h>

#include "archive/crc.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/zip_builder.h"

namespace {

// Exercises the cipher from its bare key state up to whole archives. The first tests work on
// cipher objects and byte buffers alone, and the password trial is driven through its callbacks.
// Outside Windows, a fixture with a temporary folder deciphers archives made by zip and 7z, then
// hands archives built with BuildZip to unzip and 7z. A cipher object's keys move on with the
// bytes it processes, so the 12-byte header must be made or checked first and the same object then
// carries on with the entry's data; going back over the bytes takes a freshly keyed object.
TEST(ArchiveZipCipher, EmptyPasswordLeavesTheInitialKeys) {
  arc::TZipCipher c("x");
  // Keyed with "x" first, so that Init has to replace the old keys rather than mix into them. An
  // empty password has no bytes to mix in, which leaves the three starting constants.
  c.Init("");
  EXPECT_EQ(c.Key0(), 0x12345678u);
  EXPECT_EQ(c.Key1(), 0x23456789u);
  EXPECT_EQ(c.Key2(), 0x34567890u);
  const arc::TZipCipher h = arc::ZipHeaderKeyState();
  // Each expected key is the AND of two starting constants; this one is 0x12345678 & 0x34567890 =
  // 0x10145010.
  EXPECT_EQ(h.Key0(), 0x12345678u & 0x34567890u);
  EXPECT_EQ(h.Key1(), 0x12345678u & 0x23456789u);
  EXPECT_EQ(h.Key2(), 0x34567890u & 0x23456789u);
}

TEST(ArchiveZipCipher, EncryptThenDecryptRestoresTheBytesAndChangesThem) {
  const std::string plain = arctest::Pattern(5000, 3);
  std::string buf = plain;
  arc::TZipCipher enc("secret");
  enc.Encrypt(buf.data(), buf.size());
  // Without this check a cipher that changes nothing would pass the round trip.
  EXPECT_NE(buf, plain);
  // Decryption needs a second object: the keys in enc have already moved on by 5000 bytes.
  arc::TZipCipher dec("secret");
  dec.Decrypt(buf.data(), buf.size());
  EXPECT_EQ(buf, plain);
  // A different password gives different bytes.
  std::string other = plain;
  // Both copies start from the same plain text and the passwords differ in the case of one letter,
  // so a difference in the output must come from the keys.
  arc::TZipCipher("secreT").Encrypt(other.data(), other.size());
  std::string again = plain;
  arc::TZipCipher("secret").Encrypt(again.data(), again.size());
  EXPECT_NE(other, again);
}

TEST(ArchiveZipCipher, HeaderCheckTable) {
  // Fixed bytes make the header the same on each run, so whether a wrong password passes the
  // one-byte check does not vary either.
  const uint8_t random[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const uint32_t crc = 0xA1B2C3D4u;
  struct Case {
    const char* check;
    uint32_t crc;
    // Bit 0 marks encryption; 9 adds bit 3 (8), which says that CRC and sizes follow the data. The
    // check byte then comes from bits 8 to 15 of dosDateTime: 0x0000A100 gives A1 and fits,
    // 0x00001100 gives 11 and does not.
    uint16_t flags;
    uint32_t dosDateTime;
    bool fits;
  };
  const Case cases[] = {
      {"pw", crc, 1, 0, true},
      {"pw", crc ^ 0x01000000u, 1, 0, false},  // top byte differs
      {"pw", crc ^ 0x00FF00FFu, 1, 0, true},   // only the top byte decides
      {"Pw", crc, 1, 0, false},                // wrong password (this one misses the byte)
      {"", crc, 1, 0, false},                  // empty never fits
      // With the sizes after the data the time word's high byte decides;
      // the header built for `crc` carries A1 there.
      {"pw", 0, 9, 0x0000A100u, true},
      {"pw", crc, 9, 0x00001100u, false},
      {"pw", crc, 9, 0xA1000000u, false},  // the date's bytes are not the time's
  };
  for (const auto& c : cases) {
    arc::TZipCipher w;
    uint8_t header[12];
    // The header is made with "pw" and the same crc for each row; the columns vary what the
    // checking side believes.
    ASSERT_TRUE(arc::ZipMakeEncryptionHeader(w, "pw", crc, header, random));
    arc::TZipCipher r;
    uint8_t plain[12];
    EXPECT_EQ(arc::ZipCheckEncryptionHeader(r, header, c.flags, c.crc, c.dosDateTime, c.check, plain), c.fits)
        << c.check << " " << std::hex << c.crc << " flags " << c.flags;
    if (c.fits) {
      EXPECT_EQ(0, std::memcmp(plain, random, 10));
      // The last two header bytes are the upper half of the crc, low byte first: 0xA1B2C3D4 >> 16
      // is 0xA1B2, so B2 and then A1.
      EXPECT_EQ(plain[10], 0xB2);
      EXPECT_EQ(plain[11], 0xA1);
      // Both sides stand at the first data byte.
      EXPECT_EQ(r.Key0(), w.Key0());
      EXPECT_EQ(r.Key1(), w.Key1());
      EXPECT_EQ(r.Key2(), w.Key2());
    }
  }
}

TEST(ArchiveZipCipher, HeadersUseFreshRandomBytes) {
  arc::TZipCipher c;
  uint8_t a[12], b[12];
  // With the last argument left out the function draws its own random bytes. Password and crc are
  // the same in both calls, and ten bytes agreeing by chance is a 1 in 2^80 event.
  ASSERT_TRUE(arc::ZipMakeEncryptionHeader(c, "pw", 0x12345678u, a));
  ASSERT_TRUE(arc::ZipMakeEncryptionHeader(c, "pw", 0x12345678u, b));
  EXPECT_NE(0, std::memcmp(a, b, 10));
}

TEST(ArchiveZipCipher, PasswordForms) {
  struct Case {
    std::wstring text;
    std::vector<std::string> forms;
  };
  // The order of the forms is part of the result. For ASCII text both encodings give the same
  // bytes and one form remains; empty text gives one empty form, not an empty list.
  const Case cases[] = {
      {L"abc", {"abc"}},
      {L"\u00e9t\u00e9", {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"}},  // Latin: the ANSI byte, then UTF-8
      {L"\u20ac", {"\x80", "\xe2\x82\xac"}},                   // the euro sign sits at 0x80 in the ANSI page
      {L"\u0436", {"\xd0\xb6"}},                               // not in the ANSI page: UTF-8 only
      {L"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(arc::ZipPasswordForms(c.text), c.forms);
}

// The trial over one header made with "right": which candidates it tries,
// what it reports, and where it leaves Password and Passwords.
TEST(ArchiveZipCipher, PasswordTrial) {
  const uint32_t crc = 0x8D00FFEEu;
  const uint8_t random[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  uint8_t header[12];
  arc::TZipCipher w;
  // Pick random bytes for which none of the wrong candidates below passes
  // the one-byte check by chance, so the table is exact.
  ASSERT_TRUE(arc::ZipMakeEncryptionHeader(w, "right", crc, header, random));
  for (const char* wrong : {"a", "b", "c", "d", "no"}) {
    arc::TZipCipher t;
    // Asserted before the table runs, so a chance match after a change to the header bytes shows
    // up here and not as a puzzling failure in a row.
    ASSERT_FALSE(arc::ZipCheckEncryptionHeader(t, header, 1, crc, 0, wrong)) << wrong;
  }
  struct Case {
    const char* what;
    std::wstring password;
    std::vector<std::wstring> passwords;
    // Whether OnGetPassword is assigned at all; without it the trial ends after the passwords it
    // was given.
    bool handler;
    std::vector<std::wstring> answers;  // L"" with tryAgain cleared: L"<stop>"
    bool fits;
    std::wstring finalPassword;
    std::vector<std::wstring> finalPasswords;
    std::vector<int> errors;
    int asked;
  };
  // Password is tried first, then Passwords in order, then up to three questions. An answer that
  // does not fit, or a stop, adds one 26517; passwords given up front add none when a handler
  // exists. An answer that fits becomes Password and goes to the front of Passwords, so {a} turns
  // into {right, a}.
  const Case cases[] = {
      {"Password fits", L"right", {}, false, {}, true, L"right", {}, {}, 0},
      {"second of the list", L"", {L"a", L"right"}, false, {}, true, L"right", {L"a", L"right"}, {}, 0},
      {"none, no handler", L"a", {L"b"}, false, {}, false, L"a", {L"b"}, {25270}, 0},
      {"three wrong answers", L"", {}, true, {L"a", L"b", L"c", L"d"}, false, L"", {}, {26517, 26517, 26517}, 3},
      {"right on the second", L"", {L"a"}, true, {L"b", L"right"}, true, L"right", {L"right", L"a"}, {26517}, 2},
      {"user stops", L"", {}, true, {L"<stop>"}, false, L"", {}, {26517}, 1},
  };
  for (const auto& c : cases) {
    arc::TZipPasswordTrial trial;
    trial.Password = c.password;
    trial.Passwords = c.passwords;
    std::vector<int> errors;
    int asked = 0;
    trial.OnError = [&](const std::wstring& name, const std::wstring&, int code) {
      EXPECT_EQ(name, L"dir/f.txt");
      errors.push_back(code);
    };
    if (c.handler)
      trial.OnGetPassword = [&](const std::wstring& name, std::wstring& pw, bool& again) {
        EXPECT_EQ(name, L"dir/f.txt");
        // The counter also picks the answer. The row with three wrong answers lists a fourth, so
        // one question too many shows up as a wrong count.
        const std::wstring a = c.answers[static_cast<size_t>(asked++)];
        if (a == L"<stop>")
          again = false;
        else
          pw = a;
      };
    arc::TZipCipher r;
    EXPECT_EQ(trial.Try(header, 1, crc, 0, L"dir/f.txt", r), c.fits) << c.what;
    EXPECT_EQ(trial.Password, c.finalPassword) << c.what;
    EXPECT_EQ(trial.Passwords, c.finalPasswords) << c.what;
    EXPECT_EQ(errors, c.errors) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    if (c.fits) {
      // After a fit the caller's cipher must stand where the writer's stood behind the header,
      // ready for the data. Key2 is fed by the other two keys, so it stands for the whole state.
      EXPECT_EQ(r.Key2(), w.Key2()) << c.what;
    }
  }
  // A cancelled pass asks nobody.
  arc::TZipPasswordTrial trial;
  int asked = 0;
  trial.OnGetPassword = [&](const std::wstring&, std::wstring&, bool&) { ++asked; };
  // No password is given, so asking would be the next step; the counter staying at 0 shows that
  // cancellation is looked at before the question.
  trial.Cancelled = [] { return true; };
  arc::TZipCipher r;
  EXPECT_FALSE(trial.Try(header, 1, crc, 0, L"f", r));
  EXPECT_EQ(asked, 0);
}

#ifndef _WIN32
using arctest::Quote;
using arctest::Shell;

// Reads in binary mode. A file that cannot be opened gives an empty string, which
// DecryptFirstEntry reports as "<not a zip>".
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The casts to uint8_t keep a byte such as 0xE9 from being sign-extended into the upper bits. The
// caller makes sure that at + 1 lies inside the string.
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
// The upper half is widened before the shift, since shifting it as an int could overflow. The
// bytes D4 C3 B2 A1 give 0xC3D4 | 0xA1B2 << 16 = 0xA1B2C3D4.
uint32_t Le32(const std::string& s, size_t at) { return Le16(s, at) | static_cast<uint32_t>(Le16(s, at + 2)) << 16; }

// Inflates a stream without header or trailer, hence the negative window bits, in pieces of 64 KB
// until zlib reports the end or an error. Truncated input ends the loop too, because zlib then
// returns an error for making no progress.
std::string RawInflate(const std::string& in) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {};
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Appended before rc is tested, because the last piece arrives together with Z_STREAM_END.
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string("<inflate failed>");
}

// Reads the first entry of a one-entry archive by its local header and the
// central directory's sizes (streamed archives leave the local ones zero),
// deciphers it with `password` and inflates it when deflated.
std::string DecryptFirstEntry(const std::string& zip, const std::string& password, bool* headerFits) {
  *headerFits = false;
  // Searched from the end, since the encrypted data in front could hold the same four bytes by
  // chance.
  const size_t cd = zip.rfind(std::string("PK\1\2", 4));
  if (zip.compare(0, 4, "PK\3\4") != 0 || cd == std::string::npos) return "<not a zip>";
  const uint16_t flags = Le16(zip, 6), method = Le16(zip, 8);
  const uint32_t dosDateTime = Le32(zip, 10);
  const uint32_t crc = Le32(zip, cd + 16), csize = Le32(zip, cd + 20);
  // The fixed part of a local header is 30 bytes, followed by name and extra field: "data.bin"
  // without an extra field puts the data at 30 + 8 + 0 = 38.
  const size_t data = 30 + Le16(zip, 26) + Le16(zip, 28);
  // An encrypted entry holds at least its 12-byte header; a smaller csize would make csize - 12
  // below wrap around.
  if (!(flags & arc::kZipFlagEncrypted) || csize < 12 || data + csize > zip.size()) return "<bad entry>";
  arc::TZipCipher c;
  *headerFits = arc::ZipCheckEncryptionHeader(c, reinterpret_cast<const uint8_t*>(zip.data() + data), flags, crc,
                                              dosDateTime, password);
  if (!*headerFits) return {};
  // The compressed size counts the encryption header, so the real data is 12 bytes shorter. The
  // check has left c at the first of these bytes, and it must not be keyed again.
  std::string body = zip.substr(data + 12, csize - 12);
  c.Decrypt(body.data(), body.size());
  std::string out = method == 8 ? RawInflate(body) : body;
  // The CRC is that of the plain data and settles what the one-byte check leaves open.
  if (arc::Crc32(out.data(), out.size()) != crc) return "<crc mismatch>";
  return out;
}

// Gives each interop test a temporary folder with data.bin in it. The same 200000 bytes stay in
// plain_ for comparison.
class ArchiveZipCipherInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = arctest::MakeTempDir("cipher");
    ASSERT_FALSE(dir_.empty());
    plain_ = arctest::Pattern(200000, 11);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a tool reads it.
    std::ofstream(dir_ + "/data.bin", std::ios::binary) << plain_;
  }
  void TearDown() override { Shell("rm -rf " + Quote(dir_)); }
  bool Have(const char* tool) {
    int st = 0;
    Shell(std::string("command -v ") + tool + " >/dev/null", &st);
    return st == 0;
  }
  std::string dir_, plain_;
};

TEST_F(ArchiveZipCipherInterop, ForeignEncryptedEntriesDecipher) {
  if (!Have("zip") || !Have("7z")) GTEST_SKIP() << "zip or 7z not installed";
  const std::string d = Quote(dir_);
  struct Case {
    const char* name;
    std::string cmd;
  } cases[] = {
      {"zip stored", "cd " + d + " && zip -q -0 -P 'pa ss' a.zip data.bin"},
      {"zip deflated", "cd " + d + " && zip -q -9 -P 'pa ss' a.zip data.bin"},
      // Streamed: sizes after the data, the header check uses the time byte.
      {"zip streamed", "cd " + d + " && zip -q -P 'pa ss' - data.bin < /dev/null > a.zip"},
      {"7z ZipCrypto", "cd " + d + " && 7z a -bd -tzip -mem=ZipCrypto '-ppa ss' a.zip data.bin > /dev/null"},
  };
  for (const auto& c : cases) {
    // Both tools update an archive that already exists, so one left by the previous row would mix
    // into this row's result.
    Shell("rm -f " + Quote(dir_ + "/a.zip"));
    int st = 0;
    Shell(c.cmd, &st);
    ASSERT_EQ(st, 0) << c.name;
    const std::string zip = ReadFile(dir_ + "/a.zip");
    bool fits = false;
    // Compared inside EXPECT_TRUE, which keeps 200000 bytes out of a failure message.
    EXPECT_TRUE(DecryptFirstEntry(zip, "pa ss", &fits) == plain_) << c.name;
    EXPECT_TRUE(fits) << c.name;
    // A wrong password fails the one-byte check or, 1 time in 256, the CRC.
    const std::string wrong = DecryptFirstEntry(zip, "pa sS", &fits);
    EXPECT_TRUE(!fits || wrong == "<crc mismatch>" || wrong == "<inflate failed>") << c.name;
  }
}

TEST_F(ArchiveZipCipherInterop, EntriesEncryptedHerePassTheirTests) {
  if (!Have("unzip") || !Have("7z")) GTEST_SKIP() << "unzip or 7z not installed";
  const uint32_t crc = arc::Crc32(plain_.data(), plain_.size());
  std::vector<arctest::RawEntry> entries;
  for (uint16_t method : {uint16_t(0), uint16_t(8)}) {
    // Deflate runs before encryption: the reader deciphers first and inflates afterwards.
    std::string body = method == 8 ? arctest::ZlibRawDeflate(plain_, 6) : plain_;
    arc::TZipCipher c;
    uint8_t header[12];
    ASSERT_TRUE(arc::ZipMakeEncryptionHeader(c, "s3cr\xe9t", crc, header));
    // The same object continues from the header's last byte; a new one would start at the wrong
    // keys.
    c.Encrypt(body.data(), body.size());
    arctest::RawEntry e;
    e.name = method == 8 ? "deflated.bin" : "stored.bin";
    e.method = method;
    e.flags = arc::kZipFlagEncrypted;
    // BuildZip takes the compressed size from data, so the header has to be part of it: 200012
    // bytes for the stored entry.
    e.data = std::string(reinterpret_cast<char*>(header), 12) + body;
    // Without the overrides BuildZip would write the CRC and length of the encrypted bytes, where
    // readers expect those of the plain data.
    e.useCrcOverride = true;
    e.crcOverride = crc;
    e.usizeOverride = static_cast<uint32_t>(plain_.size());
    entries.push_back(e);
  }
  std::ofstream(dir_ + "/ours.zip", std::ios::binary) << arctest::BuildZip(entries);
  const std::string z = Quote(dir_ + "/ours.zip");
  int st = 0;
  // Octal 351 is 0xE9, so printf hands the tool the same password bytes the header was made with,
  // whatever the encoding of this source.
  Shell("unzip -tqq -P \"$(printf 's3cr\\351t')\" " + z + " 2>&1", &st);
  EXPECT_EQ(st, 0);
  Shell("7z t -bd \"-p$(printf 's3cr\\351t')\" " + z + " > /dev/null 2>&1", &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(Shell("unzip -p -P \"$(printf 's3cr\\351t')\" " + z + " stored.bin"), plain_);
  EXPECT_EQ(Shell("unzip -p -P \"$(printf 's3cr\\351t')\" " + z + " deflated.bin"), plain_);
  // A wrong password must fail, or the passes above would not show that the entries are encrypted.
  Shell("unzip -tqq -P wrong " + z + " > /dev/null 2>&1", &st);
  EXPECT_NE(st, 0);
  Shell("7z t -bd -pwrong " + z + " > /dev/null 2>&1", &st);
  EXPECT_NE(st, 0);
}
#endif

}  // namespace
