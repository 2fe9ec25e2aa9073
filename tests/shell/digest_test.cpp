#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "base/text.h"
#include "shell/digest/crc32.h"
#include "shell/digest/file_digest.h"
#include "shell/digest/md5.h"
#include "shell/digest/sha256.h"
#include "tests/shell/test_files.h"
using namespace base;
using namespace shell;

namespace {

// Bitwise CRC-32 straight from its definition, to check the table-driven one.
uint32_t ReferenceCrc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace

TEST(digest_Md5, Rfc1321Vectors) {
  const struct {
    const char* text;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(BufferMD5Hex(c.text, std::strlen(c.text)), c.md5) << c.text;
}

// The digest of `data` fed in pieces of `piece` bytes, as lower-case hex.
template <typename Context, size_t Size>
std::string PiecewiseHex(const std::string& data, size_t piece, void (*init)(Context&),
                         void (*update)(Context&, const void*, size_t), void (*final)(Context&, uint8_t*)) {
  Context ctx;
  init(ctx);
  for (size_t at = 0; at < data.size(); at += piece) update(ctx, data.data() + at, std::min(piece, data.size() - at));
  uint8_t digest[Size];
  final(ctx, digest);
  std::string hex;
  for (uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(digest_Md5AndSha256, PiecewiseUpdatesEqualOneShot) {
  // Pieces that straddle the 64-byte block and the 56-byte padding edge, for
  // both digests (their blocks and padding edges are the same).
  const std::string data = Pattern(1000, 7);
  const std::string md5 = BufferMD5Hex(data.data(), data.size());
  const std::string sha256 = BufferSHA256Hex(data.data(), data.size());
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u}) {
    EXPECT_EQ((PiecewiseHex<TMD5Context, 16>(data, piece, MD5Init, MD5Update, MD5Final)), md5) << "piece " << piece;
    EXPECT_EQ((PiecewiseHex<TSHA256Context, 32>(data, piece, SHA256Init, SHA256Update, SHA256Final)), sha256)
        << "piece " << piece;
  }
}

TEST(digest_Sha256, KnownAnswers) {
  const struct {
    std::string text;
    const char* sha256;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(BufferSHA256Hex(c.text.data(), c.text.size()), c.sha256) << c.text.size();
}

TEST(digest_Sha256, LengthsAroundThePaddingEdge) {
  // Byte i is (7i + 3) mod 256; 55 and 56 bytes end on either side of the
  // room the length needs in the last block, 119 and 120 one block later.
  const struct {
    size_t length;
    const char* sha256;
  } cases[] = {
      {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
      {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
  };
  for (const auto& c : cases) {
    std::string data(c.length, '\0');
    for (size_t i = 0; i < c.length; ++i) data[i] = static_cast<char>((i * 7 + 3) & 255);
    EXPECT_EQ(BufferSHA256Hex(data.data(), data.size()), c.sha256) << c.length;
  }
}

TEST(digest_Crc32, KnownValuesAndReference) {
  EXPECT_EQ(BufferCRC32("abc", 3), 0x352441C2u);
  EXPECT_EQ(BufferCRC32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(BufferCRC32("", 0), 0u);
  for (size_t size : {1u, 65519u, 65520u, 65521u, 200000u}) {
    std::string data = Pattern(size, static_cast<uint32_t>(size));
    EXPECT_EQ(BufferCRC32(data.data(), data.size()), ReferenceCrc(data)) << size;
    uint32_t split = UpdateCRC32(UpdateCRC32(0, data.data(), size / 3), data.data() + size / 3, size - size / 3);
    EXPECT_EQ(split, ReferenceCrc(data)) << size;
  }
}

TEST(digest_Files, SizesAroundBlockAndChunkEdgesMatchMemoryDigests) {
  TestFolder dir(L"digest");
  std::vector<size_t> sizes = {
      1, 55, 56, 63, 64, 65, kFileDigestBuffer - 1, kFileDigestBuffer, kFileDigestBuffer + 1, (1u << 20) + 3};
  std::mt19937 rng(42);
  while (sizes.size() < 200) sizes.push_back(rng() % 5000 + 1);
  std::map<std::wstring, std::string> expected;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string data = Pattern(sizes[i], static_cast<uint32_t>(i));
    std::wstring path = dir.Path(L"f" + std::to_wstring(i) + L".bin");
    WriteBytes(path, data);
    expected[path] = BufferMD5Hex(data.data(), data.size());
    ASSERT_EQ(FileMD5Hex(path), expected[path]) << sizes[i];
    ASSERT_EQ(FileCRC32(path), ReferenceCrc(data)) << sizes[i];
  }
#ifndef _WIN32
  // And against the system's own tool.
  std::string cmd = "cd '" + WideToUtf8(dir.Root()) + "' && md5sum f*.bin";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  size_t seen = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    std::string digest = text.substr(0, 32);
    std::string name = text.substr(34, text.find('\n') - 34);
    EXPECT_EQ(expected[dir.Path(Utf8ToWide(name))], digest) << name;
    ++seen;
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(seen, sizes.size());
#endif
}

TEST(digest_Files, MissingEmptyAndFolderGiveEmptyAndZero) {
  TestFolder dir(L"digestbad");
  WriteBytes(dir.Path(L"empty"), "");
  WriteBytes(dir.Path(L"one"), "a");
  for (std::wstring path : {dir.Path(L"missing"), dir.Path(L"empty"), dir.Root(), std::wstring()}) {
    EXPECT_EQ(FileMD5Hex(path), "") << WideToUtf8(path);
    EXPECT_EQ(FileCRC32(path), 0u) << WideToUtf8(path);
  }
  EXPECT_EQ(FileMD5Hex(dir.Path(L"one")), "0cc175b9c0f1b6a831c399e269772661");
}

namespace {

uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

// One buffer of the caller's serves a run of files of every size around its
// own; whatever the previous file left in it must not leak into the next.
TEST(digest_FileCrc, SizesAroundTheCallersBufferMatchZlib) {
  TestFolder dir(L"filecrc");
  const size_t small = 4096;
  const struct {
    size_t bufferSize;  // 0: handed over empty, the reader sizes it
    std::vector<size_t> sizes;
  } runs[] = {
      {0, {0, 1, kFileDigestBuffer - 1, kFileDigestBuffer, kFileDigestBuffer + 1, 5 * kFileDigestBuffer + 17, 0, 1}},
      {small, {0, 1, small - 1, small, small + 1, 3 * small, 40 * small + 5, 1}},
  };
  int n = 0;
  for (const auto& run : runs) {
    std::vector<uint8_t> buffer(run.bufferSize);
    for (size_t size : run.sizes) {
      const std::string data = Pattern(size, static_cast<uint32_t>(++n));
      const std::wstring path = dir.Path(L"c" + std::to_wstring(n) + L".bin");
      WriteBytes(path, data);
      const TFileCrc got = FileCRC32Of(path, buffer);
      ASSERT_TRUE(got.ok()) << size << " through a buffer of " << run.bufferSize;
      EXPECT_EQ(got.crc, ZlibCrc(data)) << size << " through a buffer of " << run.bufferSize;
      EXPECT_EQ(got.size, size);
      EXPECT_EQ(FileCRC32(path), ZlibCrc(data)) << size;
    }
    EXPECT_EQ(buffer.size(), run.bufferSize ? run.bufferSize : kFileDigestBuffer) << "the caller's buffer is kept";
  }
}

TEST(digest_FileCrc, FilesThatCannotBeReadAreErrorsNotZero) {
  TestFolder dir(L"filecrcbad");
  MakeDir(dir.Path(L"sub"));
  std::vector<uint8_t> buffer;
  const struct {
    std::wstring path;
    const char* what;
  } cases[] = {
      {dir.Path(L"missing.bin"), "missing"},
      {dir.Path(L"nofolder\\x.bin"), "in a missing folder"},
      {std::wstring(), "an empty path"},
      {dir.Path(L"sub"), "a folder"},
  };
  for (const auto& c : cases) {
    const TFileCrc got = FileCRC32Of(c.path, buffer);
    EXPECT_FALSE(got.ok()) << c.what;
    EXPECT_NE(got.status, TFileReadStatus::ReadFailed) << c.what;
  }
  EXPECT_EQ(FileCRC32Of(dir.Path(L"missing.bin"), buffer).status, TFileReadStatus::CannotOpen);
  EXPECT_NE(FileCRC32Of(dir.Path(L"missing.bin"), buffer).systemError, 0u);
  // The same buffer still reads a good file afterwards.
  WriteBytes(dir.Path(L"abc"), "abc");
  const TFileCrc abc = FileCRC32Of(dir.Path(L"abc"), buffer);
  EXPECT_TRUE(abc.ok());
  EXPECT_EQ(abc.crc, 0x352441C2u);
#ifdef __linux__
  // A regular file whose first read fails: the process's own memory at
  // address 0, which is never mapped.
  const TFileCrc mem = FileCRC32Of(L"/proc/self/mem", buffer);
  EXPECT_EQ(mem.status, TFileReadStatus::ReadFailed);
  EXPECT_NE(mem.systemError, 0u);
  EXPECT_EQ(mem.crc, 0u);
#endif
}

// A source that breaks off part way, and one that answers in short pieces.
TEST(digest_FileCrc, SourceReadsFailuresAndShortPieces) {
  const std::string data = Pattern(10000, 3);
  std::vector<uint8_t> buffer(1000);
  for (size_t failAt : {size_t(0), size_t(1000), size_t(2500)}) {
    size_t at = 0;
    const TFileCrc got = SourceCRC32(
        [&](uint8_t* p, size_t capacity) -> int64_t {
          if (at >= failAt) return -1;
          const size_t n = std::min({capacity, failAt - at, data.size() - at});
          std::memcpy(p, data.data() + at, n);
          at += n;
          return static_cast<int64_t>(n);
        },
        buffer);
    EXPECT_EQ(got.status, TFileReadStatus::ReadFailed) << failAt;
    EXPECT_EQ(got.crc, 0u) << failAt;
  }
  for (size_t piece : {size_t(1), size_t(7), size_t(999), size_t(1000)}) {
    size_t at = 0;
    const TFileCrc got = SourceCRC32(
        [&](uint8_t* p, size_t capacity) -> int64_t {
          const size_t n = std::min({capacity, piece, data.size() - at});
          std::memcpy(p, data.data() + at, n);
          at += n;
          return static_cast<int64_t>(n);
        },
        buffer);
    ASSERT_TRUE(got.ok()) << piece;
    EXPECT_EQ(got.crc, ZlibCrc(data)) << piece;
    EXPECT_EQ(got.size, data.size()) << piece;
  }
}
