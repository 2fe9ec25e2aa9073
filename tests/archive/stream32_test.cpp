// The archive library's stream family and the temporary archive streams.
#include "archive/stream32.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

#include "archive/crc.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/temp_stream.h"
#include "archive/unzip.h"
#include "archive/zip_cipher.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace arc {
namespace {

using Bytes = std::vector<uint8_t>;

// Compressible, deterministic text-like bytes.
Bytes SampleData(size_t size, uint32_t seed = 1) {
  static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta ", "eta, ", "theta "};
  Bytes out;
  out.reserve(size);
  // A linear congruential generator drives the choice, so size and seed fix the bytes and a test
  // may call this again instead of keeping a copy. The low bits of such a generator are weak, so
  // the upper ones are used.
  uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    // True for one value in sixteen of the top four bits. The single odd bytes keep the matches
    // from becoming too regular.
    if ((x >> 28) == 0) {
      out.push_back(static_cast<uint8_t>(x >> 16));  // a little noise
      continue;
    }
    // The size is checked per character, so the last word is cut and the result has exactly the
    // length asked for.
    for (const char* w = words[(x >> 16) & 7]; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
  }
  return out;
}

// Raw deflate by zlib alone, in one call.
Bytes ZlibDeflate(const Bytes& in, int level) {
  const std::string out =
      arctest::ZlibRawDeflate(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()), level);
  return Bytes(out.begin(), out.end());
}

Bytes ZlibInflate(const Bytes& in, size_t expected) {
  z_stream s{};
  // Negative window bits mean raw deflate, without zlib's header and checksum, as zip entries hold
  // it.
  EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
  // The 16 spare bytes give room for data that is longer than expected. It then shows as a wrong
  // size in the comparison and not as an inflate that ran out of space.
  Bytes out(expected + 16);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  // The input and the output space are both complete, so a single call has to reach the end of the
  // deflate data.
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

// This is the finished CRC. The store stream and StreamCRC32 give the running register before its
// last inversion, so tests XOR those with 0xFFFFFFFF before they compare.
uint32_t ZlibCrc(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

Bytes Contents(TMemoryStream32& m) { return Bytes(m.Memory(), m.Memory() + m.Size()); }

Bytes Concat(std::initializer_list<const Bytes*> parts) {
  size_t size = 0;
  for (const Bytes* p : parts) size += p->size();
  Bytes out(size);
  size_t at = 0;
  for (const Bytes* p : parts) {
    // An empty vector may give a null pointer, which memcpy must not get even for a length of 0.
    if (!p->empty()) std::memcpy(out.data() + at, p->data(), p->size());
    at += p->size();
  }
  return out;
}

// Equality of byte blocks that names the first difference instead of
// printing both blocks.
::testing::AssertionResult SameBytes(const Bytes& a, const Bytes& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // When one block is the beginning of the other, the position named is the length of the shorter
  // one.
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
}

// Leaves the stream at position 0, ready for reading, and drops what it held, so one stream can
// serve several cases.
void Fill(TMemoryStream32& m, const Bytes& b) {
  m.Clear();
  if (!b.empty()) m.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  m.SetPosition(0);
}

// Writes `data` into `target` in pieces of `chunk` bytes.
void WriteInPieces(TStream& target, const Bytes& data, size_t chunk) {
  for (size_t at = 0; at < data.size(); at += chunk) {
    // The last piece takes the rest: 700000 bytes in pieces of 4093 make 171 full ones and one of
    // 97.
    const size_t n = std::min(chunk, data.size() - at);
    ASSERT_EQ(target.Write(data.data() + at, static_cast<int64_t>(n)), static_cast<int64_t>(n));
  }
}

Bytes CompressWithStream(const Bytes& data, TDeflateType level, size_t chunk) {
  TMemoryStream32 target;
  {
    TCompressStream z(target, level);
    WriteInPieces(z, data, chunk);
    // Finish writes out what deflate still holds back, so the target is complete before it is read
    // below.
    z.Finish();
  }
  return Contents(target);
}

// ---- checksums ----

TEST(ArchiveStream32, StoreAndCrcStreamsAgreeWithZlibCrc32) {
  struct Case {
    Bytes data;
    uint32_t expected;  // 0 = take zlib's
  };
  const Case cases[] = {
      {Bytes(), 0},
      {Bytes{'a', 'b', 'c'}, 0x352441C2u},
      {SampleData(1), 0},
      {SampleData(102400 * 2 + 17, 5), 0},  // several storing blocks
      {SampleData(131072 * 3 + 1, 6), 0},   // several copy blocks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    // The empty and the one-byte case use zlib's value; for abc the CRC is fixed, which also
    // catches an error shared with zlib's side of the test.
    const uint32_t want = c.expected ? c.expected : ZlibCrc(c.data);

    TMemoryStream32 source, target;
    Fill(source, c.data);
    int64_t left = static_cast<int64_t>(c.data.size());
    TStreamWorkInfo info;
    // The stream counts down through this pointer, so the counter has to live as long as the
    // stream.
    info.BytesLeft = &left;
    TStoreStream store(target, info, 32);
    EXPECT_EQ(store.StoreFile(source), static_cast<int64_t>(c.data.size()));
    EXPECT_EQ(store.Crc ^ 0xFFFFFFFFu, want);
    EXPECT_TRUE(SameBytes(Contents(target), c.data));
    EXPECT_EQ(left, 0);

    source.SetPosition(123);  // a CRC pass starts at the beginning whatever the position
    EXPECT_EQ(StreamCRC32(source, TStreamWorkInfo(), nullptr, nullptr, 0) ^ 0xFFFFFFFFu, want);
    // The pass also leaves the source at its start, ready for the real pass over the same bytes.
    EXPECT_EQ(source.Position(), 0);
  }
}

TEST(ArchiveStream32, Crc16WidthGivesTheArcChecksum) {
  const Bytes abc{'a', 'b', 'c'};
  TMemoryStream32 source, target;
  Fill(source, abc);
  TStoreStream store(target, TStreamWorkInfo(), 16);
  store.StoreFile(source);
  // The 16-bit checksum has no final inversion, so the register is compared as it stands, unlike
  // the 32-bit one.
  EXPECT_EQ(store.Crc, 0x9738u);
  // Storing has read the source to its end, so it is rewound for the second calculation.
  source.SetPosition(0);
  TCalcStreamCRC calc(source, nullptr, nullptr, TStreamWorkInfo(), 16, 0);
  EXPECT_EQ(calc.CrcValue, 0x9738u);
  EXPECT_THROW(TStoreStream(target, TStreamWorkInfo(), 8), EStreamError);
}

// A checksum pre-pass must not count down the pass's remaining bytes or
// report progress: the real pass does both over the same bytes.
TEST(ArchiveStream32, CrcPrePassLeavesProgressAlone) {
  TMemoryStream32 source;
  Fill(source, SampleData(300000));
  int64_t left = 300000;
  int fired = 0;
  // Both ways of reporting progress, the source's own handler and the callback passed to the call,
  // add to one counter that must stay at 0.
  source.ActiveProgress = [&](TStream32&) { ++fired; };
  TStreamWorkInfo info;
  info.BytesLeft = &left;
  const uint32_t reg = StreamCRC32(
      source, info, nullptr, [&](TStream32&) { ++fired; }, 0);
  EXPECT_EQ(reg ^ 0xFFFFFFFFu, ZlibCrc(SampleData(300000)));
  EXPECT_EQ(left, 300000);
  EXPECT_EQ(fired, 0);
}

// ---- compressing ----

TEST(ArchiveStream32, CompressedBytesEqualZlibAtEveryLevel) {
  const std::pair<TDeflateType, int> levels[] = {{dtDeflateS, 0}, {dtDeflateF, 1}, {dtDeflateN, 6}, {dtDeflateX, 9}};
  const Bytes inputs[] = {SampleData(1000), SampleData(700000, 3)};
  for (const auto& [type, level] : levels) {
    // DeflateLevel may answer -1, zlib's name for its default level. That level is 6, so the two
    // are treated as equal.
    EXPECT_EQ(DeflateLevel(type) == -1 ? 6 : DeflateLevel(type), level);
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::to_string(level) + " / " + std::to_string(in.size()));
      const Bytes want = ZlibDeflate(in, level);
      // Above level 0, neither the way the input arrives nor the size of the
      // output buffer may change a byte. Level 0's stored blocks follow both.
      for (size_t chunk : {size_t{1000000}, size_t{4093}}) {
        // The larger chunk hands over each input in one write; with 4093 bytes the writes fall out
        // of step with any buffer that is a power of two.
        const Bytes got = CompressWithStream(in, type, chunk);
        if (type != dtDeflateS) {
          EXPECT_TRUE(SameBytes(got, want));
        } else {
          // Stored blocks may be divided differently from zlib's, so level 0 is judged by the data
          // that comes back.
          EXPECT_TRUE(SameBytes(ZlibInflate(got, in.size()), in));
        }
      }
    }
  }
}

TEST(ArchiveStream32, EmptyInputDeflatesToTheTwoByteEndBlock) {
  TMemoryStream32 source, target;
  // Starts at a value that is wrong for empty input, so the 0 expected below must have been
  // written by the call.
  uint32_t crc = 1;
  EXPECT_TRUE(DeflateStream(source, target, TStreamWorkInfo(), -15, nullptr, dtDeflateN, crc));
  // A last block with the fixed code tables and nothing but its end mark takes 3 + 7 bits, which
  // fill up to two bytes.
  EXPECT_TRUE(SameBytes(Contents(target), (Bytes{0x03, 0x00})));
  EXPECT_EQ(crc, 0u);
}

TEST(ArchiveStream32, DeflateStreamGivesCrcCountsDownAndEndsBehindTheData) {
  const Bytes in = SampleData(500000, 9);
  TMemoryStream32 source, target;
  Fill(source, in);
  source.SetPosition(4711);  // the whole source is taken from its start
  const Bytes header{'H', 'D', 'R'};
  // Three bytes are already in the target. The deflate data must follow them, and the comparison
  // below skips them.
  target.WriteBuffer(header.data(), 3);
  int64_t left = static_cast<int64_t>(in.size());
  int progress = 0;
  TStreamWorkInfo info;
  info.BytesLeft = &left;
  uint32_t crc = 0;
  ASSERT_TRUE(DeflateStream(
      source, target, info, -15, [&](TStream32&) { ++progress; }, dtDeflateN, crc));
  // DeflateStream hands back the finished CRC, so there is no XOR here as there is with a store
  // stream's register.
  EXPECT_EQ(crc, ZlibCrc(in));
  EXPECT_EQ(left, 0);
  EXPECT_GT(progress, 0);
  const Bytes all = Contents(target);
  // The target is left behind the last byte written, where the next entry can begin.
  EXPECT_EQ(target.Position(), static_cast<int64_t>(all.size()));
  EXPECT_TRUE(SameBytes(Bytes(all.begin() + 3, all.end()), ZlibDeflate(in, 6)));
}

TEST(ArchiveStream32, CompressStreamAnswersOnlyThePositionQuery) {
  TMemoryStream32 target;
  TCompressStream z(target, dtDeflateF);
  const Bytes in = SampleData(5000);
  z.WriteBuffer(in.data(), 5000);
  // The position counts the plain bytes taken in, not the compressed bytes that have reached the
  // target. A seek that would really move is answered with -1.
  EXPECT_EQ(z.Seek(0, SeekOrigin::Current), 5000);
  EXPECT_EQ(z.Seek(1, SeekOrigin::Current), -1);
  EXPECT_EQ(z.Seek(0, SeekOrigin::Begin), -1);
  EXPECT_EQ(z.Seek(0, SeekOrigin::End), -1);
  uint8_t b;
  EXPECT_EQ(z.Read(&b, 1), -1);
}

// The compressing stream writes only at its own place in the target, even
// when the owner moved the target in between (to patch a header, say).
TEST(ArchiveStream32, CompressStreamWritesWhereItLeftOff) {
  const Bytes in = SampleData(400000, 4);
  TMemoryStream32 target;
  {
    TCompressStream z(target, dtDeflateX);
    z.WriteBuffer(in.data(), 200000);
    // Moves the target away between two writes. If the stream wrote at the target's current place,
    // the second half would land on top of the first.
    target.SetPosition(0);
    z.WriteBuffer(in.data() + 200000, 200000);
    target.Seek(0, SeekOrigin::End);
    // Leaves the target five bytes before its end, so the final output made by the destructor has
    // to find its own place again.
    target.Seek(-5, SeekOrigin::Current);
  }  // the destructor finishes the data
  EXPECT_TRUE(SameBytes(Contents(target), ZlibDeflate(in, 9)));
}

// ---- the cipher switch ----

TEST(ArchiveStream32, EncipheringWithoutTheKeysIsAClearError) {
  TMemoryStream32 source, target;
  Fill(source, SampleData(1000));
  TStreamWorkInfo info;
  info.Encrypt = true;
  // True only when the error is an EArchive with this code that names Keys. A call that raises
  // nothing gives false, and an exception of another type leaves the lambda and fails the test.
  auto refused = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EArchive& e) {
      return e.Code() == kPropertyNotAssigned && e.Detail() == L"Keys";
    }
    return false;
  };
  uint32_t crc = 7;
  EXPECT_TRUE(refused([&] { DeflateStream(source, target, info, -15, nullptr, dtDeflateN, crc); }));
  EXPECT_TRUE(refused([&] { TStoreStream store(target, info, 32); }));
  EXPECT_TRUE(refused([&] { TCalcStreamCRC calc(source, nullptr, nullptr, info, 32, 0); }));
  EXPECT_TRUE(refused([&] {
    TDecompressStream d(source);
    d.SetWorkInfo(info);
  }));
  // Turning the store stream's output switch on by hand needs the keys too.
  EXPECT_TRUE(refused([&] {
    // The work record is plain, so creating the stream is in order and the switch set afterwards
    // has to be caught in later use.
    TStoreStream store(target, TStreamWorkInfo{}, 32);
    store.EncryptOutput = true;
    store.WriteBuffer("abc", 3);
  }));
  // The refusal comes before the first output: the target is empty and the CRC variable keeps the
  // 7 it started with.
  EXPECT_EQ(target.Size(), 0);
  EXPECT_EQ(crc, 7u);
}

// One enciphered entry as the streams make it: the encryption header, then
// the data through the compressing or storing stream with the pass's keys.
struct TSealed {
  Bytes header;  // 12 bytes
  Bytes data;    // enciphered
  uint32_t crc = 0;
};

// A work record that enciphers or deciphers with `keys`.
TStreamWorkInfo WithKeys(TZipCipher& keys) {
  // The record holds a pointer, so the cipher must outlive the streams that use it. Its state
  // moves on with the bytes that pass through, which is why a new pass begins with fresh keys.
  TStreamWorkInfo info;
  info.Encrypt = true;
  info.Keys = &keys;
  return info;
}

// Reads at most `limit` bytes, `readSize` at a time, until the deflate data
// ends or a read gives nothing.
Bytes ReadInflated(TDecompressStream& d, size_t limit, int64_t readSize) {
  Bytes out(limit);
  int64_t got = 0;
  while (!d.EndOfData && got < static_cast<int64_t>(out.size())) {
    // The request is cut to the space left in the buffer. A negative result is reported and ends
    // the loop, so damaged data cannot keep it running.
    const int64_t n = d.Read(out.data() + got, std::min<int64_t>(readSize, static_cast<int64_t>(out.size()) - got));
    EXPECT_GE(n, 0);
    if (n <= 0) break;
    got += n;
  }
  out.resize(static_cast<size_t>(got));
  return out;
}

// Makes one enciphered entry in the order the format demands: CRC of the plain data, encryption
// header, then the data under the same keys. The header moves the keys on, so they must pass from
// it to the data without a reset.
TSealed SealWithStreams(const Bytes& plain, bool deflate, TDeflateType level, const std::string& password) {
  TSealed out;
  TMemoryStream32 source, target;
  Fill(source, plain);
  // The CRC first: the encryption header carries it.
  out.crc = StreamCRC32(source, TStreamWorkInfo{}, nullptr, nullptr, 0) ^ 0xFFFFFFFFu;
  TZipCipher keys;
  out.header.resize(kZipEncryptionHeaderSize);
  EXPECT_TRUE(ZipMakeEncryptionHeader(keys, password, out.crc, out.header.data()));
  TStreamWorkInfo info = WithKeys(keys);
  info.Crc = out.crc;
  if (deflate) {
    // An arbitrary mark. With encryption on, the CRC is already known from the pass before, and
    // DeflateStream must not write to this variable.
    uint32_t crc = 0x5EED;
    EXPECT_TRUE(DeflateStream(source, target, info, -15, nullptr, level, crc));
    EXPECT_EQ(crc, 0x5EEDu) << "the pre-pass's CRC stands";
  } else {
    TStoreStream store(target, info, 32);
    // Written from a copy, which must come back plain.
    Bytes copy = plain;
    WriteInPieces(store, copy, 40000);
    // Enciphering changes bytes in place, so the stream has to work on its own copy and not in the
    // buffer the caller lent it.
    EXPECT_TRUE(copy == plain) << "the caller's buffer was changed";
    // The register shows the value that came in with the work record, which means nothing was
    // added to it while storing.
    EXPECT_EQ(store.Crc, out.crc) << "the register is left alone";
  }
  out.data = Contents(target);
  return out;
}

Bytes RandomData(size_t size, uint32_t seed) {
  Bytes b(size);
  for (auto& c : b) {
    // The top byte of each step is used, as the low bits of such a generator repeat quickly. The
    // result gives deflate nothing to shorten.
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}

// Every size around the working buffer and its multiples, compressible and
// random, stored and deflated: the bytes are exactly those of the plain
// data (or zlib's deflate of it) under the cipher, the decompressing stream
// reads them back in any read size, and the library's extractor opens the
// entry.
TEST(ArchiveStream32, EncipheredStreamsRoundTripAtEveryBufferEdge) {
  const int64_t b = kTransformBufferSize;
  const std::string password = "pass word";
  // The sizes stand one below, at and one above the buffer, just past two buffers and just past a
  // storing block, where a wrong loop bound would lose or repeat bytes.
  for (int64_t size : {int64_t{1}, b - 1, b, b + 1, 2 * b + 1, kStoreChunk + 1, int64_t{400000}}) {
    for (bool random : {false, true}) {
      const Bytes plain = random ? RandomData(static_cast<size_t>(size), static_cast<uint32_t>(size))
                                 : SampleData(static_cast<size_t>(size), static_cast<uint32_t>(size));
      for (bool deflate : {false, true}) {
        SCOPED_TRACE(testing::Message() << size << (random ? " random" : " text")
                                        << (deflate ? " deflated" : " stored"));
        const TSealed sealed = SealWithStreams(plain, deflate, dtDeflateN, password);
        const Bytes expected = deflate ? ZlibDeflate(plain, Z_DEFAULT_COMPRESSION) : plain;
        TZipCipher keys;
        // Checks the password and takes the keys through the header, so they are ready for the
        // first data byte when Decrypt is called.
        ASSERT_TRUE(ZipCheckEncryptionHeader(keys, sealed.header.data(), 0, sealed.crc, 0, password));
        Bytes opened = sealed.data;
        keys.Decrypt(opened.data(), opened.size());
        ASSERT_TRUE(SameBytes(opened, expected));
        // Very short data can come out of the cipher unchanged by chance, about once in 256 times
        // for a single byte, so the difference is asked for from 16 bytes on.
        if (size >= 16) {
          EXPECT_NE(sealed.data, expected);
        }

        if (deflate) {
          for (int64_t readSize : {int64_t{4096}, int64_t{32768}, b + 7}) {
            SCOPED_TRACE(readSize);
            TMemoryStream32 source;
            Fill(source, sealed.data);
            // Reading moves the keys on, so each read size needs a cipher that starts from the
            // header again.
            TZipCipher readKeys;
            ASSERT_TRUE(ZipCheckEncryptionHeader(readKeys, sealed.header.data(), 0, sealed.crc, 0, password));
            TDecompressStream d(source);
            d.SetWorkInfo(WithKeys(readKeys));
            // Room for one byte more than the plain data: a stream that gives too much then shows
            // as a difference in size.
            const Bytes out = ReadInflated(d, plain.size() + 1, readSize);
            EXPECT_TRUE(d.EndOfData);
            EXPECT_TRUE(SameBytes(out, plain));
          }
        }

        arctest::RawEntry e;
        e.name = "f.bin";
        // Bit 0 of the flags marks an enciphered entry; method 8 is deflate and 0 is stored.
        e.flags = 1;
        e.method = deflate ? 8 : 0;
        // The encryption header counts as part of the entry's data, so the two are joined before
        // the archive is built.
        e.data = std::string(sealed.header.begin(), sealed.header.end()) +
                 std::string(sealed.data.begin(), sealed.data.end());
        // The builder gets enciphered bytes, while the entry's headers must tell the CRC and size
        // of the plain data. Both are therefore set by hand.
        e.useCrcOverride = true;
        e.crcOverride = sealed.crc;
        e.usizeOverride = static_cast<uint32_t>(plain.size());
        TMemFS fs;
        fs.AddFile(L"a.zip", arctest::BuildZip({e}));
        TUnZip unzip(&fs);
        unzip.ArchiveFile = L"a.zip";
        unzip.FileSpec = {L"*.*"};
        unzip.Password = L"pass word";
        unzip.SetExtractDir(L"out");
        EXPECT_EQ(unzip.ExtractFiles(), 1);
        EXPECT_TRUE(unzip.Errors().empty());
        const std::string back = fs.FileBytes(L"out/f.bin");
        EXPECT_TRUE(SameBytes(Bytes(back.begin(), back.end()), plain));
      }
    }
  }
}

// The decompressing stream reads ahead; what it did not use goes back to
// the source, and the keys come back with it, so whatever follows under the
// same key stream still deciphers. A restart goes back to the keys the
// entry began with.
TEST(ArchiveStream32, EncipheredInflateGivesBackUnusedInputAndItsKeys) {
  const std::string password = "pw";
  const Bytes plain = SampleData(300000, 4);
  const Bytes trailer{'P', 'K', 7, 8, 'T', 'R', 'A', 'I', 'L', 'E', 'R'};
  const TSealed sealed = SealWithStreams(plain, true, dtDeflateX, password);
  // The trailer enciphered by the key stream that continues after the data.
  TZipCipher writer;
  ASSERT_TRUE(ZipCheckEncryptionHeader(writer, sealed.header.data(), 0, sealed.crc, 0, password));
  Bytes scratch = sealed.data;
  // The cipher's keys depend on the plain bytes that went through it. Deciphering a copy of the
  // data brings them to the state behind the last data byte, where the trailer's encryption has to
  // begin.
  writer.Decrypt(scratch.data(), scratch.size());
  Bytes sealedTrailer = trailer;
  writer.Encrypt(sealedTrailer.data(), sealedTrailer.size());
  const Bytes file = Concat({&sealed.data, &sealedTrailer});

  for (int64_t readSize : {int64_t{1000}, int64_t{65536}, int64_t{1} << 20}) {
    SCOPED_TRACE(readSize);
    TMemoryStream32 source;
    Fill(source, file);
    TZipCipher keys;
    ASSERT_TRUE(ZipCheckEncryptionHeader(keys, sealed.header.data(), 0, sealed.crc, 0, password));
    {
      TDecompressStream d(source);
      d.SetWorkInfo(WithKeys(keys));
      Bytes head(5000);
      // Reads a little first, so that the source and the keys have both moved when the seek to 0
      // asks for a restart. If only one of them went back, the data below would come out wrong.
      d.ReadBuffer(head.data(), 5000);
      EXPECT_EQ(d.Seek(0, SeekOrigin::Begin), 0);
      EXPECT_TRUE(SameBytes(ReadInflated(d, plain.size(), readSize), plain));
    }
    // Checked after the stream is gone: the input it read ahead has been given back, and the
    // source stands at the trailer.
    EXPECT_EQ(source.Position(), static_cast<int64_t>(sealed.data.size()));
    Bytes rest(trailer.size());
    source.ReadBuffer(rest.data(), static_cast<int64_t>(rest.size()));
    // The same cipher object goes on with the trailer. This works only if the keys were set back
    // by exactly as many bytes as the source.
    keys.Decrypt(rest.data(), rest.size());
    EXPECT_EQ(rest, trailer);
  }
}

// ---- decompressing ----

TEST(ArchiveStream32, RoundTripInAnyReadSize) {
  const Bytes in = SampleData(600000, 11);
  for (TDeflateType level : {dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX}) {
    const Bytes packed = CompressWithStream(in, level, 65536);
    EXPECT_TRUE(SameBytes(ZlibInflate(packed, in.size()), in));
    for (int64_t readSize : {int64_t{1}, int64_t{4097}, int64_t{32768}, int64_t{1} << 20}) {
      if (readSize == 1 && level != dtDeflateF) continue;  // one byte at a time once is enough
      SCOPED_TRACE(std::to_string(level) + " / " + std::to_string(readSize));
      TMemoryStream32 source;
      Fill(source, packed);
      TDecompressStream d(source);
      Bytes out;
      Bytes block(static_cast<size_t>(readSize));
      for (;;) {
        const int64_t n = d.Read(block.data(), readSize);
        ASSERT_GE(n, 0);
        out.insert(out.end(), block.begin(), block.begin() + n);
        // A read shorter than asked means the data has ended. With blocks of 32768, the 600000
        // bytes come as 18 full reads and one of 10176.
        if (n < readSize) break;
      }
      EXPECT_TRUE(d.EndOfData);
      EXPECT_TRUE(SameBytes(out, in));
      // Counts what was handed out and so agrees with the plain size whatever the read size was.
      EXPECT_EQ(d.TotalOut(), static_cast<int64_t>(in.size()));
    }
  }
}

// An entry's data sits between a header and whatever follows it; the
// decompressing stream reads ahead, and must give back what it did not use.
TEST(ArchiveStream32, SourceEndsRightBehindTheDeflateData) {
  const Bytes in = SampleData(50000, 2);
  const Bytes packed = ZlibDeflate(in, 9);
  const Bytes header(100, 'h');
  const Bytes trailer{'P', 'K', 7, 8, 'T', 'R', 'A', 'I', 'L'};
  const Bytes file = Concat({&header, &packed, &trailer});

  for (int64_t readSize : {int64_t{1000}, int64_t{32768}, int64_t{200000}}) {
    SCOPED_TRACE(readSize);
    TMemoryStream32 source;
    Fill(source, file);
    // The stream must begin at the source's current position, behind the 100 header bytes, and not
    // at the start of the file.
    source.SetPosition(100);
    // Ten bytes of room beyond the data let a read ask for more than there is, even near the end.
    Bytes out(in.size() + 10);
    int refills = 0;
    {
      TDecompressStream d(source);
      d.ActiveProgress = [&](TStream32& sender) {
        EXPECT_EQ(&sender, &d);
        ++refills;
      };
      int64_t got = 0;
      while (!d.EndOfData) {
        const int64_t n = d.Read(out.data() + got, std::min<int64_t>(readSize, static_cast<int64_t>(out.size()) - got));
        ASSERT_GE(n, 0);
        got += n;
        if (n == 0) break;
      }
      // The real count, not the count asked for, when the data ends early.
      EXPECT_EQ(got, static_cast<int64_t>(in.size()));
      EXPECT_TRUE(d.EndOfData);
      uint8_t more[16];
      // Reading on after the end gives 0 and is not an error.
      EXPECT_EQ(d.Read(more, sizeof more), 0);
    }
    out.resize(in.size());
    EXPECT_TRUE(SameBytes(out, in));
    EXPECT_GE(refills, 1);
    // The stream has been destroyed by now. The position must be that of the trailer's first byte,
    // however far the stream had read ahead.
    EXPECT_EQ(source.Position(), static_cast<int64_t>(header.size() + packed.size()));
    uint8_t sig[9];
    source.ReadBuffer(sig, 9);
    EXPECT_EQ(Bytes(sig, sig + 9), trailer);
  }
}

TEST(ArchiveStream32, CorruptOrTruncatedDataGivesANegativeRead) {
  const Bytes good = ZlibDeflate(SampleData(20000, 7), 6);
  Bytes flipped = good;
  // Changes a byte at 10, 107, 204 and so on, so that the damage is spread through the data and
  // not confined to one place.
  for (size_t i = 10; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"reserved block type", Bytes{0x07, 0x00, 0x00}},
      {"stored length check fails", Bytes{0x01, 0x05, 0x00, 0x05, 0x00, 'a'}},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"empty source", Bytes()},
      {"flipped bits", flipped},
      {"distance too far back", Bytes{0x03, 0x02, 0x00, 0x00}},  // fixed block, copy before the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream32 source;
    Fill(source, c.data);
    TDecompressStream d(source);
    Bytes out(32768);
    int64_t n = 0, total = 0;
    // Reads on while blocks come back full, and at most 100 times, so that damaged data which
    // never ends cannot hang the test.
    for (int i = 0; i < 100 && (n = d.Read(out.data(), 32768)) == 32768; ++i) total += n;
    // A read that meets the damage reports the failure even if part of the block was decoded. The
    // truncated case holds less than one block of output, so its very first read must be negative.
    EXPECT_LT(n, 0) << "after " << total << " bytes";
    EXPECT_FALSE(d.EndOfData);
    // The error is kept: a later read gives the same negative value and does not start decoding
    // again in the middle of the data.
    EXPECT_EQ(d.Read(out.data(), 10), n) << "the failure stays";
    EXPECT_THROW(d.ReadBuffer(out.data(), 10), EStreamError);
  }
}

TEST(ArchiveStream32, DecompressSeeksSkipForwardAndRestartAtTheEntry) {
  const Bytes in = SampleData(100000, 8);
  const Bytes prefix(37, 'x');
  const Bytes packed = ZlibDeflate(in, 1);
  const Bytes file = Concat({&prefix, &packed});
  TMemoryStream32 source;
  Fill(source, file);
  source.SetPosition(37);
  TDecompressStream d(source);
  uint8_t b[10];
  // Going forward means inflating and dropping the bytes in between, so the next read gives the
  // plain data from offset 10000.
  EXPECT_EQ(d.Seek(10000, SeekOrigin::Current), 10000);
  d.ReadBuffer(b, 10);
  EXPECT_EQ(Bytes(b, b + 10), Bytes(in.begin() + 10000, in.begin() + 10010));
  // An absolute offset works too while it lies ahead: the stream stands at 10010, so about 40000
  // bytes are skipped.
  EXPECT_EQ(d.Seek(50001, SeekOrigin::Begin), 50001);
  d.ReadBuffer(b, 10);
  EXPECT_EQ(Bytes(b, b + 10), Bytes(in.begin() + 50001, in.begin() + 50011));
  // Backwards and from the end: nothing moves.
  EXPECT_EQ(d.Seek(5, SeekOrigin::Begin), 50011);
  // The answer is the unchanged position, 50001 plus the 10 bytes just read, so a caller sees from
  // the result that the seek did not happen.
  EXPECT_EQ(d.Seek(-3, SeekOrigin::Current), 50011);
  EXPECT_EQ(d.Seek(0, SeekOrigin::End), 50011);
  // Offset 0 from the start goes back to the entry's first byte, not the file's.
  source.SetPosition(0);
  // The stream remembers offset 37, where it was created, and does not rely on the source's
  // position, which was moved to 0 above.
  EXPECT_EQ(d.Seek(0, SeekOrigin::Begin), 0);
  d.ReadBuffer(b, 10);
  EXPECT_EQ(Bytes(b, b + 10), Bytes(in.begin(), in.begin() + 10));
  // Skipping past the end stops at the end.
  EXPECT_EQ(d.Seek(1 << 30, SeekOrigin::Current), static_cast<int64_t>(in.size()));
  EXPECT_TRUE(d.EndOfData);
  EXPECT_EQ(d.Write(b, 1), -1);
}

// ---- copying ----

TEST(ArchiveStream32, CopyFromCopiesTheWholeSourceOrExactlyTheCount) {
  const Bytes in = SampleData(300000, 12);
  TMemoryStream32 source, target;
  Fill(source, in);
  source.SetPosition(1234);
  // A count of 0 means the whole source from its beginning, so the position of 1234 set above is
  // ignored.
  EXPECT_EQ(target.CopyFrom(source, 0), static_cast<int64_t>(in.size()));
  EXPECT_TRUE(SameBytes(Contents(target), in));

  TMemoryStream32 part;
  source.SetPosition(1000);
  // With a count, the copy starts at the current position: bytes 1000 up to 141000, which crosses
  // a copy block of 131072.
  EXPECT_EQ(part.CopyFrom(source, 140000), 140000);
  EXPECT_TRUE(SameBytes(Contents(part), Bytes(in.begin() + 1000, in.begin() + 141000)));

  source.SetPosition(in.size() - 10);
  // Ten bytes are left and eleven are asked for. A source that is too short raises an error, and
  // so does a negative count.
  EXPECT_THROW(part.CopyFrom(source, 11), EStreamError);
  EXPECT_THROW(part.CopyFrom(source, -1), EStreamError);
}

TEST(ArchiveStream32, CancelStopsACopyAndTheResultIsWhatWasCopied) {
  const Bytes in = SampleData(131072 * 5 + 99, 13);
  TMemoryStream32 source;
  Fill(source, in);
  for (int cancelAt : {0, 1, 3}) {
    SCOPED_TRACE(cancelAt);
    TMemoryStream32 target;
    TJobContext job;
    if (cancelAt == 0) job.Cancel();
    int pumps = 0;
    target.Job = &job;
    // The pump runs before a block is copied. A cancel at the third call therefore leaves two
    // blocks, 262144 bytes, and one at the first call leaves none.
    job.SetPump([&] {
      if (++pumps == cancelAt) job.Cancel();  // the user pressed Cancel between blocks
    });
    // The result is the count really copied and a cancel raises nothing, so a caller has to
    // compare it with the size it expected.
    const int64_t copied = target.CopyFrom(source, 0);
    const int64_t expected = cancelAt == 0 ? 0 : int64_t{131072} * (cancelAt - 1);
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(target.Size(), expected);
    EXPECT_TRUE(SameBytes(Contents(target), Bytes(in.begin(), in.begin() + expected)));
  }
}

// A compressing pass that is cancelled stops consuming input and says so.
TEST(ArchiveStream32, CancelledDeflateReportsFalse) {
  const Bytes in = SampleData(1 << 20, 14);
  TMemoryStream32 source, target;
  Fill(source, in);
  TJobContext job;
  int64_t left = static_cast<int64_t>(in.size());
  TStreamWorkInfo info;
  info.Job = &job;
  info.BytesLeft = &left;
  int pumps = 0;
  // The cancel comes at the second pump, after one block has been counted: 1048576 - 131072 leaves
  // 917504 bytes.
  job.SetPump([&] {
    if (++pumps == 2) job.Cancel();
  });
  uint32_t crc = 0;
  EXPECT_FALSE(DeflateStream(source, target, info, -15, nullptr, dtDeflateN, crc));
  EXPECT_EQ(left, static_cast<int64_t>(in.size()) - 131072);
}

TEST(ArchiveStream32, StoreFromStopsAtASourceThatRanDry) {
  const Bytes in = SampleData(250000, 15);
  TMemoryStream32 source, target;
  Fill(source, in);
  TStoreStream store(target, TStreamWorkInfo(), 32);
  int progress = 0;
  store.SourceProgress = [&](TStream32& sender) {
    EXPECT_EQ(&sender, &source);
    ++progress;
  };
  source.SetPosition(0);
  // With the source named here, the progress handler gets the source as its sender and not the
  // store stream.
  store.SourceRef = &source;
  // The file is shorter than the entry was sized for: no stale bytes follow it.
  EXPECT_EQ(store.StoreFrom(source, 400000), 250000);
  EXPECT_TRUE(SameBytes(Contents(target), in));
  // 250000 bytes in storing blocks of 102400 make two full ones and one of 45200, so there are
  // three reports.
  EXPECT_EQ(progress, 3);
  EXPECT_EQ(store.Crc ^ 0xFFFFFFFFu, ZlibCrc(in));
  // The position query is answered with 0 even though 250000 bytes were stored, unlike the
  // compressing stream, which gives its count.
  EXPECT_EQ(store.Seek(0, SeekOrigin::Current), 0);
  EXPECT_EQ(store.Seek(1, SeekOrigin::Begin), -1);
}

// ---- memory streams ----

TEST(ArchiveStream32, MemoryStreamEdges) {
  TMemoryStream32 m;
  const Bytes abc{'a', 'b', 'c'};
  uint8_t buf[8] = {0};

  // Before the start: allowed as a position, but nothing moves.
  EXPECT_EQ(m.Seek(-5, SeekOrigin::Begin), -5);
  EXPECT_EQ(m.Write(abc.data(), 3), 0);
  EXPECT_EQ(m.Read(buf, 3), 0);
  EXPECT_EQ(m.Size(), 0);
  // An end at 0 writes nothing.
  EXPECT_EQ(m.Seek(-3, SeekOrigin::Begin), -3);
  // Three bytes from position -3 would end exactly at 0, so no byte of them lies inside the
  // stream.
  EXPECT_EQ(m.Write(abc.data(), 3), 0);
  m.SetPosition(0);
  EXPECT_EQ(m.Write(abc.data(), -1), 0);
  EXPECT_EQ(m.Write(abc.data(), 0), 0);
  // None of the calls above may have allocated memory.
  EXPECT_EQ(m.Capacity(), 0);

  // Writing beyond the end leaves zeros in the gap.
  m.SetPosition(5);
  EXPECT_EQ(m.Write(abc.data(), 3), 3);
  EXPECT_TRUE(SameBytes(Contents(m), (Bytes{0, 0, 0, 0, 0, 'a', 'b', 'c'})));
  // Capacity is a multiple of 8192: the 8 bytes take one granule, and the 20000 bytes further down
  // take three.
  EXPECT_EQ(m.Capacity(), 8192);

  // Shrinking moves a position beyond the new end to the end; a position
  // inside stays.
  m.SetPosition(7);
  m.SetSize(6);
  EXPECT_EQ(m.Position(), 6);
  m.SetPosition(2);
  m.SetSize(4);
  EXPECT_EQ(m.Position(), 2);
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_EQ(m.Read(buf, 8), 0);
  // Growing shows zeros.
  m.SetSize(20000);
  EXPECT_EQ(m.Capacity(), 3 * 8192);
  // The shrinking above cut off the letters at offsets 5 to 7. They must not come back, so growing
  // has to clear the bytes it opens up.
  EXPECT_TRUE(SameBytes(Contents(m), Bytes(20000, 0)));

  // 64-bit positions: no wrap at 2 or 4 GiB.
  const int64_t far = (int64_t{5} << 30) + 3;
  EXPECT_EQ(m.Seek(far, SeekOrigin::Begin), far);
  // The offset is added to the current position, which gives more than 10 GiB. Moving there
  // allocates nothing, and a read finds no data.
  EXPECT_EQ(m.Seek(far, SeekOrigin::Current), 2 * far);
  EXPECT_EQ(m.Read(buf, 1), 0);

  // A size no heap can give: the stream error, and the stream as it was.
  try {
    // Rounded up to a multiple of 8192, this size would leave the range of int64_t. It has to end
    // in the stream error and not wrap round to a small allocation.
    m.SetSize(std::numeric_limits<int64_t>::max() - 10);
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), L"Out of memory while expanding memory stream");
  }
  EXPECT_EQ(m.Size(), 20000);
  EXPECT_EQ(m.Capacity(), 3 * 8192);

  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Capacity(), 0);
  EXPECT_EQ(m.Memory(), nullptr);
  EXPECT_EQ(m.Position(), 0);
}

TEST(ArchiveStream32, MemoryStreamGrowsInGranules) {
  TMemoryStream32 m;
  std::vector<int64_t> steps;
  int64_t last = 0;
  // One byte past three granules, so that the last write is the one that opens the fourth.
  for (int i = 0; i < 3 * 8192 + 1; ++i) {
    const uint8_t b = static_cast<uint8_t>(i);
    ASSERT_EQ(m.Write(&b, 1), 1);
    if (m.Capacity() != last) steps.push_back(last = m.Capacity());
  }
  // The buffer grows by one granule at a time and does not double.
  EXPECT_EQ(steps, (std::vector<int64_t>{8192, 16384, 24576, 32768}));
  // Growing may move the block, so the bytes written before each step are checked at the end.
  for (int i = 0; i < 3 * 8192 + 1; ++i) ASSERT_EQ(m.Memory()[i], static_cast<uint8_t>(i));
}

// ---- file streams over the archive file system ----

TEST(ArchiveStream32, FileStreamOpensWithoutRaisingAndCreatesOnlyWhenComplete) {
  TMemFS fs;
  fs.AddFolder(L"d");
  {
    TFileStream32 missing(fs, L"d/missing.bin", 0);
    // A failed open is told by Valid alone. Reads and writes on such a stream give 0, so callers
    // must ask before they rely on it.
    EXPECT_FALSE(missing.Valid());
    uint8_t b;
    EXPECT_EQ(missing.Read(&b, 1), 0);
    EXPECT_EQ(missing.Write(&b, 1), 0);
  }
  const Bytes data = SampleData(3000);
  {
    TFileStream32 out(fs, L"d/new.bin", kModeCreate);
    ASSERT_TRUE(out.Valid());
    out.WriteBuffer(data.data(), 3000);
    EXPECT_FALSE(fs.HasFile(L"d/new.bin"));  // not under its name until closed
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(fs.FileBytes(L"d/new.bin"), std::string(data.begin(), data.end()));
  // Closing gave the temporary file its final name, so the folder holds one file and no remainder.
  EXPECT_EQ(fs.FilesIn(L"d").size(), 1u);

  // Reading counts down the pass's bytes by what was read.
  TFileStream32 in(fs, L"d/new.bin", 32);
  ASSERT_TRUE(in.Valid());
  int64_t left = 3000;
  int fired = 0;
  in.BytesLeft = &left;
  in.OnReadProgress = [&](TStream32&) { ++fired; };
  Bytes back(5000);
  // The caller asks for 5000 bytes and gets the 3000 there are. The counter goes down by what was
  // read, so it ends at 0 and not at -2000.
  EXPECT_EQ(in.Read(back.data(), 5000), 3000);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(in.Read(back.data(), 5000), 0);
  EXPECT_EQ(fired, 1);
}

TEST(ArchiveStream32, FailedWriteOrExceptionNeverLeavesHalfAFile) {
  TMemFS fs;
  fs.AddFile(L"d/keep.bin", "old contents");
  const Bytes data = SampleData(3000);
  {
    // failWriteAt is a number in the file system's running count of writes, so the second write
    // from here on is the one that fails; 0 turns the failure off.
    fs.failWriteAt = fs.writeCalls + 2;
    TFileStream32 out(fs, L"d/keep.bin", kModeCreate);
    EXPECT_EQ(out.Write(data.data(), 1000), 1000);
    EXPECT_EQ(out.Write(data.data(), 1000), 0);
    EXPECT_TRUE(out.WriteFailed());
    // After a failed write, Close refuses to put the new file in the old one's place.
    EXPECT_FALSE(out.Close());
  }
  EXPECT_EQ(fs.FileBytes(L"d/keep.bin"), "old contents");
  EXPECT_EQ(fs.FilesIn(L"d").size(), 1u);
  fs.failWriteAt = 0;
  try {
    TFileStream32 out(fs, L"d/keep.bin", kModeCreate);
    out.WriteBuffer(data.data(), 3000);
    // The exception destroys the stream without a call to Close. The complete 3000 bytes must
    // still be dropped, as the pass they belong to did not finish.
    throw std::runtime_error("pass failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(fs.FileBytes(L"d/keep.bin"), "old contents");
  EXPECT_EQ(fs.FilesIn(L"d").size(), 1u);
}

// ---- temporary archive streams ----

struct MoveLog {
  // Holds the order of the move events and the error codes. The handlers keep a pointer to this
  // log and may run in the stream's destructor, so the log has to be declared before the stream.
  std::vector<std::string> events;
  std::vector<int> errors;
  void Bind(TTempFileStream& t) {
    t.OnMoveBegin = [this](TStream32&, const std::wstring&, bool&, const std::wstring&) { events.push_back("begin"); };
    t.OnMoveEnd = [this](TStream32&) { events.push_back("end"); };
    t.OnError = [this](const std::wstring&, const std::wstring&, int code) { errors.push_back(code); };
  }
  void Bind(TTempMemStream& t) {
    t.OnMoveBegin = [this](TStream32&, const std::wstring&, bool&, const std::wstring& name) {
      // A memory archive has no file of its own, so its move reports this fixed name.
      EXPECT_EQ(name, L"NoName");
      events.push_back("begin");
    };
    t.OnMoveEnd = [this](TStream32&) { events.push_back("end"); };
    t.OnError = [this](const std::wstring&, const std::wstring&, int code) { errors.push_back(code); };
  }
};

const std::string kOldArchive = "PK\x05\x06 the old archive, byte for byte";

TEST(ArchiveTempStream, SuccessReplacesTheArchiveFromItsOwnFolder) {
  TMemFS fs;
  fs.AddFile(L"backup/a.zip", kOldArchive);
  const Bytes data = SampleData(250000, 21);
  MoveLog log;
  TJobContext job;
  std::wstring tempName;
  {
    TTempFileStream t(fs, kTempMode, L"backup/a.zip", L"backup");
    ASSERT_TRUE(t.Valid());
    EXPECT_TRUE(t.IsTemp);
    // The temporary file lies in the folder of the archive, so a rename is enough to put it in
    // place.
    EXPECT_EQ(fs.FolderOf(t.FileName()), L"backup/");
    // Kept here because the stream, and its name with it, is gone when the folder is checked.
    tempName = t.FileName();
    t.Job = &job;
    log.Bind(t);
    TMemoryStream32 source;
    Fill(source, data);
    EXPECT_EQ(t.CopyFrom(source, 0), static_cast<int64_t>(data.size()));
    EXPECT_TRUE(log.events.empty());
  }  // the destructor replaces
  // Nobody called Finish: the destructor did the replacing, with both events and in this order.
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "end"}));
  EXPECT_TRUE(log.errors.empty());
  EXPECT_EQ(fs.FileBytes(L"backup/a.zip"), std::string(data.begin(), data.end()));
  EXPECT_FALSE(fs.HasFile(tempName));
  EXPECT_EQ(fs.FilesIn(L"backup").size(), 1u);
}

TEST(ArchiveTempStream, CancelNothingToDoOrAFailingPassLeaveTheArchiveByteIdentical) {
  // The ways to end without a new archive: cancelled before the end, nothing to do, an exception
  // in the pass, cancelled by the move handler, and a move that returns false or raises.
  enum How { kCancel, kOpenModeZero, kException, kCancelInMoveBegin, kMoveFails, kMoveRaises };
  for (How how : {kCancel, kOpenModeZero, kException, kCancelInMoveBegin, kMoveFails, kMoveRaises}) {
    SCOPED_TRACE(how);
    TMemFS fs;
    fs.AddFile(L"backup/a.zip", kOldArchive);
    MoveLog log;
    TJobContext job;
    bool moveCalled = false;
    try {
      TTempFileStream t(fs, kTempMode, L"backup/a.zip", L"backup");
      ASSERT_TRUE(t.Valid());
      t.Job = &job;
      log.Bind(t);
      const Bytes data = SampleData(1000, 22);
      t.WriteBuffer(data.data(), 1000);
      if (how == kCancel) job.Cancel();
      // An open mode set to 0 tells the stream that there is nothing to keep, and Finish discards
      // the temporary file.
      if (how == kOpenModeZero) t.OpenMode = 0;
      if (how == kException) throw std::runtime_error("pass failed");
      if (how == kCancelInMoveBegin)
        t.OnMoveBegin = [&](TStream32&, const std::wstring&, bool& c, const std::wstring&) {
          // This handler takes the place of the one from Bind, so it has to log the event itself
          // for the comparison below.
          log.events.push_back("begin");
          c = true;
        };
      // Stands in for the move itself. Returning false makes Finish answer Failed, and an
      // exception passes through Finish to the caller.
      t.OnMoveFile = [&](TStream32&, const std::wstring&, bool, const std::wstring&) -> bool {
        moveCalled = true;
        if (how == kMoveRaises) throw EStreamError(L"cannot move");
        return how != kMoveFails;
      };
      if (how == kMoveRaises) {
        EXPECT_THROW(t.Finish(), EStreamError);
      } else if (how != kException) {
        const TTempOutcome outcome = t.Finish();
        EXPECT_EQ(outcome, how == kMoveFails ? TTempOutcome::Failed : TTempOutcome::Discarded);
      }
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(fs.FileBytes(L"backup/a.zip"), kOldArchive);
    EXPECT_EQ(fs.FilesIn(L"backup").size(), 1u) << "the temporary file stays behind";
    // Once the move has begun, the end event follows even if the move is cancelled, fails or
    // raises, so a caller can pair the two.
    const bool moveEvents = how == kCancelInMoveBegin || how == kMoveFails || how == kMoveRaises;
    const std::vector<std::string> expectedEvents =
        moveEvents ? std::vector<std::string>{"begin", "end"} : std::vector<std::string>{};
    EXPECT_EQ(log.events, expectedEvents);
    EXPECT_EQ(moveCalled, how == kMoveFails || how == kMoveRaises);
    // A move that returns false is reported as a write error. One that raises is not reported a
    // second time, since the exception already tells it.
    EXPECT_EQ(log.errors, how == kMoveFails ? std::vector<int>{kWriteError} : std::vector<int>{});
    // The handler's cancel is the owner's: the job that ran the pass sees it.
    EXPECT_EQ(job.Cancelled(), how == kCancel || how == kCancelInMoveBegin);
  }
}

TEST(ArchiveTempStream, DiskFullAtAnyWriteKeepsTheOldArchiveAndReports25160) {
  const Bytes data = SampleData(100000 * 4 + 5, 23);
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    TMemFS fs;
    fs.AddFile(L"backup/a.zip", kOldArchive);
    MoveLog log;
    // Each k from 1 to 5 makes another write of the same copy fail, from the first to the last.
    fs.failWriteAt = fs.writeCalls + k;
    {
      TTempFileStream t(fs, kTempMode, L"backup/a.zip", L"backup");
      log.Bind(t);
      TMemoryStream32 source;
      Fill(source, data);
      EXPECT_THROW(t.CopyFrom(source, 0), EStreamError);
      // The copy has already raised, but the error handler still has to be told; the check below
      // wants exactly one report from Finish and the destructor together.
      EXPECT_EQ(t.Finish(), TTempOutcome::Failed);
    }
    EXPECT_EQ(log.errors, std::vector<int>{kDiskFull});
    // The disk filled up before the move, so neither of its events may appear.
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(fs.FileBytes(L"backup/a.zip"), kOldArchive);
    EXPECT_EQ(fs.FilesIn(L"backup").size(), 1u);
  }
  // A budget that runs out like a real disk, with the stream left to its destructor.
  TMemFS fs;
  fs.AddFile(L"backup/a.zip", kOldArchive);
  fs.diskBudget = 150000;
  MoveLog log;
  {
    TTempFileStream t(fs, kTempMode, L"backup/a.zip", L"backup");
    log.Bind(t);
    TMemoryStream32 source;
    Fill(source, data);
    EXPECT_THROW(t.CopyFrom(source, 0), EStreamError);
  }
  // Here Finish is not called, and the destructor has to make the report and remove the temporary
  // file.
  EXPECT_EQ(log.errors, std::vector<int>{kDiskFull});
  EXPECT_EQ(fs.FileBytes(L"backup/a.zip"), kOldArchive);
  EXPECT_EQ(fs.FilesIn(L"backup").size(), 1u);

  // A write failing for another reason is not called a full disk.
  TMemFS other;
  other.AddFile(L"backup/a.zip", kOldArchive);
  other.failedWriteIsDiskFull = false;
  other.failWriteAt = other.writeCalls + 2;
  MoveLog otherLog;
  {
    TTempFileStream t(other, kTempMode, L"backup/a.zip", L"backup");
    otherLog.Bind(t);
    TMemoryStream32 source;
    Fill(source, data);
    EXPECT_THROW(t.CopyFrom(source, 0), EStreamError);
  }
  EXPECT_EQ(otherLog.errors, std::vector<int>{kWriteError});
  EXPECT_EQ(other.FileBytes(L"backup/a.zip"), kOldArchive);
}

#ifndef _WIN32
// The platform's answer after a real write to a full device.
TEST(ArchiveTempStream, PlatformTellsAFullDisk) {
  // On Linux this device accepts an open but refuses data with the error for a full disk, so the
  // case needs no disk to be filled.
  TFileStream full(L"/dev/full", TFileStream::Mode::OpenReadWrite);
  const char block[4096] = {};
  EXPECT_LT(full.Write(block, sizeof block), static_cast<int64_t>(sizeof block));
  // The question is about the latest write, so it has to come directly after the failed one.
  EXPECT_TRUE(DefaultFS().LastWriteOutOfSpace());
}
#endif

// How a compressor pass uses the family: a header, deflated data, the header
// patched afterwards, a stored entry behind it, all into the temporary
// archive; a full disk anywhere in it keeps the old archive.
TEST(ArchiveTempStream, EntriesDeflatedAndStoredIntoTheTemporaryArchive) {
  const Bytes first = SampleData(400000, 41), second = SampleData(150000, 42);
  const Bytes firstPacked = ZlibDeflate(first, 9);
  // One pass over a given file system. The errors go into the caller's vector because the stream
  // may report from its destructor, while an exception is already leaving this lambda.
  auto runPass = [&](TMemFS& fs, std::vector<int>& errors) {
    fs.AddFile(L"src/first.txt", std::string(first.begin(), first.end()));
    fs.AddFile(L"src/second.txt", std::string(second.begin(), second.end()));
    TTempFileStream t(fs, kTempMode, L"backup/a.zip", L"backup");
    t.OnError = [&](const std::wstring&, const std::wstring&, int code) { errors.push_back(code); };
    const uint8_t blank[8] = {0};
    t.WriteBuffer(blank, 8);  // sizes patched in later
    TFileStream32 in1(fs, L"src/first.txt", 0);
    uint32_t crc = 0;
    EXPECT_TRUE(DeflateStream(in1, t, TStreamWorkInfo(), -15, nullptr, dtDeflateX, crc));
    EXPECT_EQ(crc, ZlibCrc(first));
    const int64_t end = t.Position();
    t.SetPosition(0);
    // The packed size is the end position less the 8 header bytes. Both numbers are written in the
    // machine's byte order, as the comparison below reads them.
    const uint32_t sizes[2] = {static_cast<uint32_t>(end - 8), crc};
    t.WriteBuffer(sizes, 8);
    // Back to the end before the next entry, which would otherwise be stored over the deflated
    // data just behind the header.
    t.SetPosition(end);
    TFileStream32 in2(fs, L"src/second.txt", 0);
    TStoreStream store(t, TStreamWorkInfo(), 32);
    EXPECT_EQ(store.StoreFile(in2), static_cast<int64_t>(second.size()));
    EXPECT_EQ(store.Crc ^ 0xFFFFFFFFu, ZlibCrc(second));
    return t.Finish();
  };

  TMemFS fs;
  fs.AddFile(L"backup/a.zip", kOldArchive);
  std::vector<int> errors;
  ASSERT_EQ(runPass(fs, errors), TTempOutcome::Replaced);
  EXPECT_TRUE(errors.empty());
  const std::string archive = fs.FileBytes(L"backup/a.zip");
  const uint32_t sizes[2] = {static_cast<uint32_t>(firstPacked.size()), ZlibCrc(first)};
  // Header, deflated first entry and stored second entry, with no byte more: patching the header
  // must not have changed the length.
  ASSERT_EQ(archive.size(), 8 + firstPacked.size() + second.size());
  EXPECT_EQ(std::memcmp(archive.data(), sizes, 8), 0);
  EXPECT_TRUE(SameBytes(Bytes(archive.begin() + 8, archive.begin() + 8 + firstPacked.size()), firstPacked));
  EXPECT_TRUE(SameBytes(Bytes(archive.end() - second.size(), archive.end()), second));
  const int writes = fs.writeCalls;

  // A clean pass has told how many writes there are, so each of them fails once here: header,
  // deflate output, patch and stored data alike.
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE(k);
    TMemFS full;
    full.AddFile(L"backup/a.zip", kOldArchive);
    full.failWriteAt = k;
    std::vector<int> fullErrors;
    EXPECT_THROW(runPass(full, fullErrors), EStreamError);
    EXPECT_EQ(fullErrors, std::vector<int>{kDiskFull});
    EXPECT_EQ(full.FileBytes(L"backup/a.zip"), kOldArchive);
    EXPECT_EQ(full.FilesIn(L"backup").size(), 1u);
  }
}

// The same steps on the platform's own file system: flushed, closed and
// renamed over the archive, or removed without a trace.
TEST(ArchiveTempStream, RealFileSystemReplacesOrLeavesNoTrace) {
  namespace fsys = std::filesystem;
  // The clock reading in the name keeps a run from meeting the folder of an earlier one.
  const fsys::path dir = fsys::temp_directory_path() /
                         ("tempstream-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fsys::create_directories(dir);
  const fsys::path archive = dir / "backup.zip";
  auto readAll = [](const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  { std::ofstream(archive, std::ios::binary) << kOldArchive; }
  TArchiveFS& fs = DefaultFS();
  const Bytes data = SampleData(300000, 31);
  // The cancelled round comes first, while the archive still holds the old bytes; the second round
  // replaces them.
  for (bool cancelIt : {true, false}) {
    SCOPED_TRACE(cancelIt);
    TJobContext job;
    TTempFileStream t(fs, kTempMode, archive.wstring(), dir.wstring());
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(fsys::path(t.FileName()).parent_path(), dir);
    t.Job = &job;
    TMemoryStream32 source;
    Fill(source, data);
    EXPECT_EQ(t.CopyFrom(source, 0), static_cast<int64_t>(data.size()));
    // All data is written by now. A cancel that arrives this late still has to make Finish discard
    // it.
    if (cancelIt) job.Cancel();
    EXPECT_EQ(t.Finish(), cancelIt ? TTempOutcome::Discarded : TTempOutcome::Replaced);
    EXPECT_EQ(readAll(archive), cancelIt ? kOldArchive : std::string(data.begin(), data.end()));
    // One entry in the folder, the archive, shows that the temporary file was renamed or removed.
    EXPECT_EQ(std::distance(fsys::directory_iterator(dir), fsys::directory_iterator()), 1);
  }
  fsys::remove_all(dir);
}

TEST(ArchiveTempStream, OpeningFailuresDoNotRaise) {
  TMemFS fs;
  TTempFileStream noFolder(fs, kTempMode, L"/nowhere/a.zip", L"/nowhere");
  EXPECT_FALSE(noFolder.Valid());
  // A stream that could not open answers Finish with Failed, so a caller who did not ask Valid
  // still learns of it without an exception.
  EXPECT_EQ(noFolder.Finish(), TTempOutcome::Failed);
  fs.AddFile(L"a.zip", kOldArchive);
  // Without the temporary mode the archive itself is opened. Finish then just closes it and
  // nothing is replaced.
  TTempFileStream existing(fs, 0, L"a.zip", L"");
  ASSERT_TRUE(existing.Valid());
  EXPECT_FALSE(existing.IsTemp);
  EXPECT_EQ(existing.FileName(), L"a.zip");
  std::string head(2, '\0');
  existing.ReadBuffer(head.data(), 2);
  EXPECT_EQ(head, "PK");
  EXPECT_EQ(existing.Finish(), TTempOutcome::Closed);
  EXPECT_EQ(fs.FileBytes(L"a.zip"), kOldArchive);
}

TEST(ArchiveTempStream, SameDriveLetter) {
  EXPECT_TRUE(SameDriveLetter(L"c:\\Temp", L"C:\\x\\a.zip"));
  // The letters are compared without regard to case. Paths without a drive letter, such as a share
  // or /tmp, give false even when they have the same root.
  EXPECT_FALSE(SameDriveLetter(L"D:\\Temp", L"C:\\a.zip"));
  EXPECT_FALSE(SameDriveLetter(L"\\\\server\\share", L"C:\\a.zip"));
  EXPECT_FALSE(SameDriveLetter(L"/tmp", L"/tmp/a.zip"));
}

TEST(ArchiveTempStream, MemoryArchiveReplacesOrLeavesTheOldOne) {
  const Bytes data = SampleData(300000, 24);
  {  // success
    TMemFS fs;
    fs.AddFile(L"b/a.zip", kOldArchive);
    MoveLog log;
    {
      TTempMemStream t(fs, kTempMode, L"b/a.zip");
      EXPECT_EQ(t.FileName, L"NoName");
      log.Bind(t);
      TMemoryStream32 source;
      Fill(source, data);
      // The bytes stay in memory until the stream ends; its destructor then saves them as the
      // archive.
      EXPECT_EQ(t.CopyFrom(source, 0), static_cast<int64_t>(data.size()));
    }
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(fs.FileBytes(L"b/a.zip"), std::string(data.begin(), data.end()));
    EXPECT_EQ(fs.FilesIn(L"b").size(), 1u);
  }
  for (int k : {0, 1, 2}) {  // 0: cancelled, else disk full at the k-th write of the save
    SCOPED_TRACE(k);
    TMemFS fs;
    fs.AddFile(L"b/a.zip", kOldArchive);
    MoveLog log;
    TJobContext job;
    {
      TTempMemStream t(fs, kTempMode, L"b/a.zip");
      t.Job = &job;
      log.Bind(t);
      const Bytes big = SampleData((size_t{1} << 20) * 2 + 7, 25);
      t.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
      if (k == 0) job.Cancel();
      // Set after the data went into memory, so the failing write belongs to the save; 0 leaves
      // the file system working.
      fs.failWriteAt = k ? fs.writeCalls + k : 0;
      EXPECT_EQ(t.Finish(), k == 0 ? TTempOutcome::Discarded : TTempOutcome::Failed);
      // Finish empties the memory whether the archive was discarded or could not be saved.
      EXPECT_EQ(t.Size(), 0);
    }
    EXPECT_EQ(log.errors, k == 0 ? std::vector<int>{} : std::vector<int>{kDiskFull});
    // The disk is first touched in the move, so a full disk shows up between begin and end. With a
    // temporary file it shows up earlier, during the copy, without these events.
    const std::vector<std::string> expectedEvents =
        k == 0 ? std::vector<std::string>{} : std::vector<std::string>{"begin", "end"};
    EXPECT_EQ(log.events, expectedEvents);
    EXPECT_EQ(fs.FileBytes(L"b/a.zip"), kOldArchive);
    EXPECT_EQ(fs.FilesIn(L"b").size(), 1u);
  }
  // Cancelled while the block is being written out: progress was shown,
  // the half-written file is gone and the old archive stands.
  TMemFS fs;
  fs.AddFile(L"b/a.zip", kOldArchive);
  TJobContext job;
  std::vector<int64_t> done;
  {
    TTempMemStream t(fs, kTempMode, L"b/a.zip");
    t.Job = &job;
    t.OnSaveProgress = [&](int64_t d, int64_t size) {
      EXPECT_EQ(size, int64_t{1} << 20);
      done.push_back(d);
      // Cancels at the second report of the save. With blocks of 256 KiB, two of the four are out
      // by then, which gives the reports 262144 and 524288.
      if (done.size() == 2) job.Cancel();
    };
    const Bytes big = SampleData(size_t{1} << 20, 26);
    t.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
    EXPECT_EQ(t.Finish(), TTempOutcome::Discarded);
  }
  EXPECT_EQ(done, (std::vector<int64_t>{1 << 18, 1 << 19}));
  EXPECT_EQ(fs.FileBytes(L"b/a.zip"), kOldArchive);
  EXPECT_EQ(fs.FilesIn(L"b").size(), 1u);
}

TEST(ArchiveTempStream, ReadProgressCountsDownWhileBytesAreLeft) {
  TMemFS fs;
  fs.AddFolder(L"b");
  TTempFileStream t(fs, kTempMode, L"b/a.zip", L"b");
  const Bytes data = SampleData(1000);
  t.WriteBuffer(data.data(), 1000);
  t.SetPosition(0);
  // Fewer bytes are announced than the stream holds. The counter goes from 600 to 100 and then to
  // -400, as each read takes off all it read, and both reads report.
  int64_t left = 600;
  int fired = 0;
  t.BytesLeft = &left;
  t.OnReadProgress = [&](TStream32&) { ++fired; };
  Bytes buf(500);
  EXPECT_EQ(t.Read(buf.data(), 500), 500);
  EXPECT_EQ(t.Read(buf.data(), 500), 500);
  // Two reads have used up the 1000 bytes, so this one gives 0 and neither the counter nor the
  // reports change.
  EXPECT_EQ(t.Read(buf.data(), 500), 0);  // counter spent: no further counting
  EXPECT_EQ(left, -400);
  EXPECT_EQ(fired, 2);
  // Drops the temporary file by hand, and the folder is empty while the stream object still
  // exists.
  t.Discard();
  EXPECT_TRUE(fs.FilesIn(L"b").empty());
}

}  // namespace
}  // namespace arc
