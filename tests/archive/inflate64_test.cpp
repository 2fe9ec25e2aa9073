// The 64 KiB-window decoder: the three places where it differs from plain
// deflate, the ways bad data must end, and one test per hazard of a decoder:
// sizes around its buffers, trailing bytes, input cut short (over-read) and
// the inputs that cost it most per byte.
#include "archive/inflate64.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include "base/stream.h"
#include "tests/archive/deflate64_streams.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arctest::BitWriter;

// A dynamic block header declaring 288 literal/length codes (literals 9 bits,
// 256..287 six bits) and 32 distance codes of 5 bits: the largest counts the
// 5-bit fields can express.
struct DynamicCodes {
  // Canonical codes: lengths 6 come first (symbols 256..287), then length 9.
  static uint32_t Lit(int sym) {
    return sym >= 256 ? static_cast<uint32_t>(sym - 256) : 256u + static_cast<uint32_t>(sym);
  }
  static int LitLen(int sym) { return sym >= 256 ? 6 : 9; }
  static void Header(BitWriter& w, bool last) {
    w.Bits(last ? 1 : 0, 1);
    w.Bits(2, 2);
    w.Bits(31, 5);  // HLIT: 288
    w.Bits(31, 5);  // HDIST: 32
    w.Bits(6, 4);   // HCLEN: 10 code-length codes (up to symbol 5 in the order)
    // Order 16 17 18 0 8 7 9 6 10 5: lengths 9 -> 1 bit, 6 -> 2, 5 -> 2.
    const int order[10] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5};
    for (int s : order) w.Bits(s == 9 ? 1 : (s == 6 || s == 5) ? 2 : 0, 3);
    // Code-length codes: 9 -> "0", 5 -> "10", 6 -> "11".
    for (int i = 0; i < 256; ++i) w.Code(0, 1);
    for (int i = 256; i < 288; ++i) w.Code(3, 2);
    for (int i = 0; i < 32; ++i) w.Code(2, 2);
  }
};

std::vector<uint8_t> Decode(const std::vector<uint8_t>& in, int& result, int64_t* consumed = nullptr) {
  std::vector<uint8_t> out;
  arc::TInflate64 d;
  d.output = [&](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  };
  result = d.Run(in.data(), in.size());
  if (consumed) *consumed = d.bytesConsumed;
  return out;
}

TEST(ArchiveInflate64, LongestMatchReachesTheWholeWindowBack) {
  BitWriter w;
  DynamicCodes::Header(w, true);
  for (int i = 0; i < 65536; ++i) {
    int sym = (i * 31 + i / 251) & 0xFF;
    w.Code(DynamicCodes::Lit(sym), DynamicCodes::LitLen(sym));
  }
  // Length code 285: base 3 plus 16 extra bits all set = 65,538.
  w.Code(DynamicCodes::Lit(285), 6);
  w.Bits(0xFFFF, 16);
  // Distance code 31: base 49,153 plus 14 extra bits all set = 65,536.
  w.Code(31, 5);
  w.Bits(0x3FFF, 14);
  w.Code(DynamicCodes::Lit(256), 6);
  int result = 1;
  int64_t consumed = 0;
  std::vector<uint8_t> in = w.Bytes();
  std::vector<uint8_t> out = Decode(in, result, &consumed);
  ASSERT_EQ(result, arc::kInflateOk);
  ASSERT_EQ(out.size(), 65536u + 65538u);
  for (size_t i = 65536; i < out.size(); ++i) ASSERT_EQ(out[i], out[i - 65536]) << i;
  EXPECT_EQ(consumed, static_cast<int64_t>(in.size()));
}

TEST(ArchiveInflate64, PlainDeflateStreamsWithoutLongMatchesDecodeAlike) {
  // Only length code 285 and distance codes 30/31 differ; words in random
  // order never repeat 258 bytes, so zlib's output is valid input here.
  std::string text;
  uint32_t x = 7;
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245u + 12345u;
    text += words[(x >> 16) % 8];
    text += (x >> 20) % 5 ? ' ' : '\n';
  }
  const std::string deflated = arctest::ZlibRawDeflate(text, 6);
  ASSERT_FALSE(testing::Test::HasFailure());
  std::vector<uint8_t> packed(deflated.begin(), deflated.end());
  int result = 1;
  std::vector<uint8_t> out = Decode(packed, result);
  EXPECT_EQ(result, arc::kInflateOk);
  EXPECT_EQ(out.size(), text.size());
  EXPECT_TRUE(std::string(out.begin(), out.end()) == text);
}

TEST(ArchiveInflate64, BadDataEndsWithACode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int want;
  };
  BitWriter farBack;  // fixed block whose first code is a match: nothing to copy from
  farBack.Bits(1, 1);
  farBack.Bits(1, 2);
  farBack.Code(1, 7);  // length code 257 (length 3)
  farBack.Code(0, 5);  // distance 1
  farBack.Code(0, 7);  // end of block
  BitWriter badType;
  badType.Bits(1, 1);
  badType.Bits(3, 2);
  BitWriter fixedDist30;  // distance code 30 does not exist in fixed blocks
  fixedDist30.Bits(1, 1);
  fixedDist30.Bits(1, 2);
  fixedDist30.Code(0x30 + 'a', 8);
  fixedDist30.Code(1, 7);
  fixedDist30.Code(30, 5);
  fixedDist30.Code(0, 7);
  const Case cases[] = {
      {"stored block with a wrong NLEN", {0x01, 0x05, 0x00, 0xFA, 0xFE, 'h', 'e', 'l', 'l', 'o'}, arc::kInflateBadData},
      {"distance before the first byte", farBack.Bytes(), arc::kInflateBadData},
      {"block type 3", badType.Bytes(), arc::kInflateBadData},
      {"fixed block with distance code 30", fixedDist30.Bytes(), arc::kInflateBadData},
      {"stored block cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e'}, arc::kInflateInputExhausted},
      {"empty input", {}, arc::kInflateInputExhausted},
      {"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, arc::kInflateInputExhausted},
  };
  for (const auto& c : cases) {
    int result = 0;
    Decode(c.data, result);
    EXPECT_EQ(result, c.want) << c.what;
  }
}

TEST(ArchiveInflate64, IncompleteLiteralCodeIsRefusedIncompleteDistanceCodeIsNot) {
  // Literal/length set: only 'A' (1 bit) and end of block (1 bit): complete.
  // Distances: one code of length 2 (incomplete) - accepted.
  auto block = [](bool completeLiterals) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(0, 5);   // 257 literal/length codes
    w.Bits(0, 5);   // 1 distance code
    w.Bits(14, 4);  // 18 code-length codes (up to symbol 1 in the order)
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    // Code-length code: 0 -> "0" (1 bit), 1 -> "10", 2 -> "11".
    for (int s : order) w.Bits(s == 0 ? 1 : (s == 1 || s == 2) ? 2 : 0, 3);
    for (int sym = 0; sym < 257; ++sym) {
      int len = sym == 'A' ? 1 : sym == 256 ? (completeLiterals ? 1 : 2) : 0;
      if (len == 0)
        w.Code(0, 1);
      else if (len == 1)
        w.Code(2, 2);
      else
        w.Code(3, 2);
    }
    w.Code(3, 2);  // the distance code: length 2
    // Data: 'A' = code 0, end of block = code 1 (both one bit) when complete.
    w.Code(0, completeLiterals ? 1 : 1);
    w.Code(completeLiterals ? 1 : 2, completeLiterals ? 1 : 2);
    return w.Bytes();
  };
  int result = 1;
  std::vector<uint8_t> out = Decode(block(true), result);
  EXPECT_EQ(result, arc::kInflateOk);
  EXPECT_EQ(std::string(out.begin(), out.end()), "A");
  Decode(block(false), result);
  EXPECT_EQ(result, arc::kInflateBadData);
}

struct Decoded {
  int result = 1;
  std::string out;
  std::vector<size_t> calls;  // the size of each output call
  int64_t consumed = -1, produced = -1;
};

Decoded DecodeAll(const std::vector<uint8_t>& in, TStream* source = nullptr, int64_t packed = 0) {
  Decoded d;
  arc::TInflate64 dec;
  dec.output = [&](const uint8_t* p, size_t n) {
    d.out.append(reinterpret_cast<const char*>(p), n);
    d.calls.push_back(n);
    return true;
  };
  d.result = source ? dec.Run(*source, packed) : dec.Run(in.data(), in.size());
  d.consumed = dec.bytesConsumed;
  d.produced = dec.bytesProduced;
  return d;
}

// kText: words, runs of a short period, and runs of random bytes repeated
// later from up to 64 KiB back (so the encoder finds them there: copies
// longer than 258 bytes, from beyond 32 KiB and from exactly 64 KiB).
// kWords: words only, in which zlib finds no copy of 258 bytes (code 285,
// which means another length here). kRandom: random bytes.
enum class Kind { kText, kWords, kRandom };
std::string TestData(Kind kind, size_t size) {
  std::string s;
  uint32_t x = 99;
  auto rnd = [&x] { return x = x * 1664525u + 1013904223u; };
  const char* words[] = {"window", "length", "distance", "block", "code", "literal", "stored", "fixed"};
  std::vector<std::pair<size_t, size_t>> runs;  // start, length
  while (s.size() < size) {
    const uint32_t r = rnd() >> 8;
    if (kind == Kind::kRandom) {
      s += static_cast<char>(r >> 16);
    } else if (kind == Kind::kWords) {
      s += words[r % 8];
      s += r % 5 ? ' ' : '\n';
    } else if (r % 8 == 0) {
      runs.emplace_back(s.size(), 300 + r % 700);
      for (size_t i = 0; i < runs.back().second; ++i) s += static_cast<char>(rnd() >> 24);
    } else if (r % 8 == 1 && !runs.empty()) {
      // The run that holds the byte 64 KiB back, or else any within reach.
      const size_t at = s.size() >= 65536 ? s.size() - 65536 : 0;
      auto run = std::find_if(runs.begin(), runs.end(),
                              [&](const auto& g) { return at >= g.first && at + 64 < g.first + g.second; });
      size_t from = 0, n = 0;
      if (run != runs.end()) {
        from = at;
        n = run->first + run->second - at;
      } else {
        const auto& g = runs[rnd() % runs.size()];
        if (s.size() - g.first > 65536) continue;
        from = g.first;
        n = g.second;
      }
      for (size_t i = 0; i < n; ++i) s += s[from + i];
    } else if (r % 8 == 2) {
      // A short period repeated: copies that overlap what they write.
      const size_t period = 1 + r % 20, n = 20 + (r >> 5) % 600;
      for (size_t i = 0; i < period; ++i) s += static_cast<char>(rnd() >> 24);
      for (size_t i = period; i < n; ++i) s += s[s.size() - period];
    } else {
      s += words[r % 8];
      s += ' ';
    }
  }
  s.resize(size);
  return s;
}

TEST(ArchiveInflate64, SizesAroundEveryBufferDecodeToWhatWasEncoded) {
  // The decoder reads its input in 32 KiB chunks, eight bytes at a time into
  // its bit buffer, and writes 64 KiB windows.
  const std::string text = TestData(Kind::kText, 140000), noise = TestData(Kind::kRandom, 140000);
  struct Case {
    bool text;
    size_t size;
    const char* blocks;  // stored only, when "s"; block kinds in turn otherwise
  };
  std::vector<Case> cases;
  for (size_t size : {0, 1, 7, 8, 9, 32767, 32768, 32769, 65535, 65536, 65537, 131071, 131072, 131073})
    for (bool isText : {true, false})
      for (const char* blocks : {"f", "w", "s", "fsw"}) cases.push_back({isText, size, blocks});
  // Stored streams of 32 KiB and 64 KiB and one byte either side: the data
  // is that less one block header.
  for (size_t streamSize : {32767, 32768, 32769, 65535, 65536, 65537}) cases.push_back({false, streamSize - 5, "s"});

  for (const Case& c : cases) {
    const std::string data = (c.text ? text : noise).substr(0, c.size);
    // Blocks of 1,000 symbols: many block ends, some across the buffers' edges.
    const bool storedOnly = std::string(c.blocks) == "s";
    const std::vector<uint8_t> in = storedOnly ? arctest::StoredEncode(data) : arctest::Encode(data, c.blocks, 1000);
    const std::string what = std::string(c.text ? "text " : "random ") + c.blocks + " " + std::to_string(c.size) +
                             " bytes, " + std::to_string(in.size()) + " packed";
    TMemoryStream source(in);
    for (bool fromStream : {false, true}) {
      source.Seek(0, SeekOrigin::Begin);
      const Decoded d = fromStream ? DecodeAll(in, &source, static_cast<int64_t>(in.size())) : DecodeAll(in);
      ASSERT_EQ(d.result, arc::kInflateOk) << what << (fromStream ? " (stream)" : "");
      EXPECT_TRUE(d.out == data) << what;
      EXPECT_EQ(d.consumed, static_cast<int64_t>(in.size())) << what;
      EXPECT_EQ(d.produced, static_cast<int64_t>(data.size())) << what;
      for (size_t i = 0; i + 1 < d.calls.size(); ++i) EXPECT_EQ(d.calls[i], 65536u) << what;
    }
  }
}

TEST(ArchiveInflate64, TrailingBytesAreNotCountedAsConsumed) {
  // The caller compares the bytes used with the entry's compressed size: the
  // decoder must name exactly where the deflate data ended, whether the last
  // block ends on a byte boundary or inside a byte.
  const std::string text = TestData(Kind::kText, 5000);
  const std::string zlibMade = arctest::ZlibRawDeflate(TestData(Kind::kWords, 5000), 9);
  const std::vector<std::vector<uint8_t>> streams = {arctest::Encode(text, "f"),
                                                     arctest::Encode(text, "w"),
                                                     arctest::Encode(text, "fs", 4999),
                                                     arctest::StoredEncode(text),
                                                     std::vector<uint8_t>(zlibMade.begin(), zlibMade.end()),
                                                     arctest::EmptyFixedBlocks(1).stream};
  for (const auto& stream : streams) {
    std::vector<uint8_t> in = stream;
    for (uint8_t b : {0xFF, 0x00, 0x5A, 0x03}) in.push_back(b);
    TMemoryStream source(in);
    for (bool fromStream : {false, true}) {
      const Decoded d = fromStream ? DecodeAll(in, &source, static_cast<int64_t>(in.size())) : DecodeAll(in);
      EXPECT_EQ(d.result, arc::kInflateOk);
      EXPECT_EQ(d.consumed, static_cast<int64_t>(stream.size())) << stream.size() << (fromStream ? " (stream)" : "");
    }
  }
}

TEST(ArchiveInflate64, StreamCutAnywhereFailsWithoutReadingPastItsEnd) {
  // Every proper prefix of a stream must fail, and the decoder must not read
  // beyond the prefix it was given (in memory the sanitizer watches; from a
  // stream, where the source's position stops).
  const std::string text = TestData(Kind::kText, 700);
  const std::string zlibMade = arctest::ZlibRawDeflate(TestData(Kind::kWords, 700), 9);
  const std::vector<std::vector<uint8_t>> streams = {arctest::Encode(text, "fws", 40), arctest::StoredEncode(text, 100),
                                                     std::vector<uint8_t>(zlibMade.begin(), zlibMade.end())};
  for (const auto& stream : streams) {
    ASSERT_EQ(DecodeAll(stream).result, arc::kInflateOk);
    TMemoryStream source(stream);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      const std::vector<uint8_t> prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      const Decoded d = DecodeAll(prefix);
      EXPECT_NE(d.result, arc::kInflateOk) << cut << " of " << stream.size();
      EXPECT_LE(d.consumed, static_cast<int64_t>(cut));
      source.Seek(0, SeekOrigin::Begin);
      const Decoded s = DecodeAll(prefix, &source, static_cast<int64_t>(cut));
      EXPECT_EQ(s.result, d.result) << cut;
      EXPECT_LE(source.Seek(0, SeekOrigin::Current), static_cast<int64_t>(cut));
    }
  }
}

TEST(ArchiveInflate64, SlowestInputsDecodeToTheirOutput) {
  // The inputs that cost most per byte: block headers without data (a
  // decoder that builds tables of 2^15 entries per block spends minutes on
  // these sizes, past this test's time limit), 15-bit codes and copies. How
  // their time per byte compares with ordinary text is measured by
  // archive_bench (Inflate64_*).
  const arctest::SlowInput cases[] = {
      arctest::EmptyFixedBlocks(1 << 20),    arctest::EmptyDynamicBlocks(1 << 20), arctest::LongestCodeBlocks(1 << 20),
      arctest::LongestCodeSymbols(1 << 20),  arctest::Copies258Fixed(1 << 17),     arctest::Copies258Dynamic(1 << 16),
      arctest::Copies258Dynamic(1 << 16, 3), arctest::LongestCopies(1 << 10),
  };
  for (const auto& c : cases) {
    std::string expected;  // the pattern from any phase, for a whole window
    while (!c.pattern.empty() && expected.size() < 65536 + c.pattern.size()) expected += c.pattern;
    arc::TInflate64 dec;
    uint64_t at = 0, wrong = 0;
    dec.output = [&](const uint8_t* p, size_t n) {
      wrong += n > 65536 || c.pattern.empty() || std::memcmp(p, expected.data() + at % c.pattern.size(), n) != 0;
      at += n;
      return true;
    };
    EXPECT_EQ(dec.Run(c.stream.data(), c.stream.size()), arc::kInflateOk) << c.name;
    EXPECT_EQ(dec.bytesConsumed, static_cast<int64_t>(c.stream.size())) << c.name;
    EXPECT_EQ(at, c.outputSize) << c.name;
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

TEST(ArchiveInflate64, CancelAndARefusedOutputStopTheDecoding) {
  const std::string text = TestData(Kind::kText, 300000);
  const std::vector<uint8_t> in = arctest::Encode(text, "w");
  for (bool refuse : {false, true}) {
    arc::TInflate64 dec;
    TJobContext job;
    int calls = 0;
    dec.job = &job;
    dec.output = [&](const uint8_t*, size_t) {
      ++calls;
      if (!refuse) job.Cancel();
      return !refuse;
    };
    EXPECT_EQ(dec.Run(in.data(), in.size()), refuse ? arc::kInflateWriteFailed : arc::kInflateCancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_GE(dec.bytesProduced, 65536);
    EXPECT_LT(dec.bytesProduced, 65536 + 65538);
  }
}

}  // namespace
