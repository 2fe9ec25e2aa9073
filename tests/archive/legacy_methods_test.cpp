// The old methods: shrink, reduce and implode decode what the test encoders
// (written from the published format) make, the real archives of other
// tools extract equal, and bad data ends with a clear code, never with
// more output than the entry declares.
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/explode.h"
#include "archive/legacy_bits.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"
#include "archive/unzip.h"
#include "base/text.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/legacy_encoders.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

std::string Random(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// Text-like data with long repeats, and a stretch of the marker byte 144.
std::string Mixed(size_t n) {
  std::string s = arctest::Pattern(n, 17);
  for (size_t i = n / 3; i < n / 3 + 300 && i < n; ++i) s[i] = '\x90';
  for (size_t i = n / 2; i < n / 2 + 2000 && i < n; ++i) s[i] = 'a';
  return s;
}

struct TDecoded {
  int result = 0;
  std::string out;
};

TDecoded Decode(int method, uint16_t flags, const std::string& packed, int64_t unpacked) {
  TDecoded d;
  auto sink = [&](const uint8_t* p, size_t n) {
    d.out.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
  if (method == 1) {
    arc::TUnshrink u;
    u.output = sink;
    d.result = u.Run(p, packed.size(), unpacked);
  } else if (method >= 2 && method <= 5) {
    arc::TUnreduce u;
    u.output = sink;
    d.result = u.Run(p, packed.size(), unpacked, method - 1);
  } else {
    arc::TExplode e;
    e.output = sink;
    d.result = e.Run(p, packed.size(), unpacked, flags);
  }
  return d;
}

std::string Encode(int method, uint16_t flags, const std::string& data, int clearEvery = 0) {
  if (method == 1) return arctest::Shrink(data, clearEvery);
  if (method <= 5) return arctest::Reduce(data, method - 1);
  return arctest::Implode(data, flags);
}

TEST(ArchiveLegacyMethods, EncodedDataDecodesBack) {
  struct Kind {
    int method;
    uint16_t flags;
    int clearEvery;
    const char* what;
  };
  const Kind kinds[] = {
      {1, 0, 0, "shrink, clears when full"},
      {1, 0, 700, "shrink, frequent partial clears"},
      {1, 0, 3, "shrink, a partial clear every few codes"},
      {2, 0, 0, "reduce factor 1"},
      {3, 0, 0, "reduce factor 2"},
      {4, 0, 0, "reduce factor 3"},
      {5, 0, 0, "reduce factor 4"},
      {6, 0x00, 0, "implode 4K, 2 trees"},
      {6, 0x02, 0, "implode 8K, 2 trees"},
      {6, 0x04, 0, "implode 4K, 3 trees"},
      {6, 0x06, 0, "implode 8K, 3 trees"},
  };
  // Around the 32 KiB input and output blocks, and long enough for the
  // shrink table to fill and clear.
  const std::vector<std::string> inputs = {
      "x", "abababababababab", Mixed(32767), Mixed(32769), Random(40000, 3), std::string(70000, '\0'), Mixed(150000)};
  for (const auto& k : kinds) {
    for (const auto& data : inputs) {
      // The test encoder looks at its whole table for each clear, which
      // clearing every few codes makes slow: the short inputs here, a
      // longer one below.
      if (k.clearEvery > 0 && k.clearEvery < 10 && data.size() > 100) continue;
      SCOPED_TRACE(testing::Message() << k.what << ", " << data.size() << " bytes");
      const std::string packed = Encode(k.method, k.flags, data, k.clearEvery);
      const TDecoded d = Decode(k.method, k.flags, packed, static_cast<int64_t>(data.size()));
      EXPECT_EQ(d.result, 0);
      EXPECT_TRUE(d.out == data);
      // A byte more than the stream needs, the declared size the data's.
      EXPECT_EQ(Decode(k.method, k.flags, packed + '\x5A', static_cast<int64_t>(data.size())).result, arc::kBadBlock);
      // A declared size half the data's: output stops there, and the data
      // left over are damage, as for deflate. (In the short inputs the last
      // code or match spans the cut and uses the data up: output clipped.)
      if (data.size() > 100) {
        const TDecoded cut = Decode(k.method, k.flags, packed, static_cast<int64_t>(data.size() / 2));
        EXPECT_EQ(cut.result, arc::kBadBlock);
        EXPECT_TRUE(cut.out == data.substr(0, data.size() / 2));
      }
    }
  }
  // Clears after nearly every code: parents left childless by one clear
  // are freed by the next, and new strings take the smallest freed codes.
  for (int every : {1, 3}) {
    SCOPED_TRACE(every);
    const std::string data = Mixed(2500);
    const TDecoded d = Decode(1, 0, arctest::Shrink(data, every), static_cast<int64_t>(data.size()));
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.out == data);
  }
}

// Hand-made streams for what the encoders never do.
TEST(ArchiveLegacyMethods, PublishedCornerCases) {
  // Reduce: the marker followed by 0 is the byte 144 itself (empty
  // follower sets, so every byte is 8 literal bits after 256 6-bit counts).
  {
    std::string bits(256 * 6 / 8, '\0');
    bits += '\x90';
    bits += '\0';
    const TDecoded d = Decode(2, 0, bits, 1);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.out, "\x90");
  }
  // Shrink: partial clears back to back. The first frees the leaves "ba"
  // and "abc" and leaves "ab" childless; the second frees "ab" too, so "d"
  // after them takes code 257 and 257 then reads "cd"; the third changes
  // nothing.
  {
    arctest::TBitWriter w;
    for (int code : std::initializer_list<int>{'a', 'b', 257, 'c', 256, 2, 256, 2, 256, 2, 'd', 257})
      w.Put(static_cast<uint32_t>(code), 9);
    const TDecoded d = Decode(1, 0, w.Bytes(), 8);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.out, "ababcdcd");
  }
  // Implode: a first match reaching before the output's start gives zeros.
  {
    const std::string data = std::string(20, '\0') + "tail";
    const TDecoded d = Decode(6, 0x02, arctest::Implode(data, 0x02), static_cast<int64_t>(data.size()));
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.out == data);
  }
}

// Implode trees with codes of every length up to 16 (deeper than the test
// encoder's): every literal, distance and length code decodes, and input
// cut at any byte yields exactly the literals and matches that ended before
// the cut, then the bad-data code.
TEST(ArchiveLegacyMethods, ExplodeDeepTreesAndEveryCut) {
  // Complete sets: one code of each length 1..k, the rest at 15 and 16.
  auto deep = [](int size, int k, int at15) {
    std::vector<int> len;
    for (int l = 1; l <= k; ++l) len.push_back(l);
    len.insert(len.end(), static_cast<size_t>(at15), 15);
    len.resize(static_cast<size_t>(size), 16);
    // Spread the short codes over the symbols.
    std::rotate(len.begin(), len.begin() + size / 3, len.end());
    return len;
  };
  const std::vector<int> litLen = deep(256, 8, 8), lenLen = deep(64, 10, 10), distLen = deep(64, 10, 10);
  auto canonical = [](const std::vector<int>& len) {
    std::vector<uint32_t> code(len.size());
    uint32_t next[18] = {}, c = 0;
    int count[18] = {};
    for (int l : len) ++count[l];
    for (int l = 1; l <= 16; ++l) next[l] = c = (c + static_cast<uint32_t>(count[l - 1])) << 1;
    for (size_t s = 0; s < len.size(); ++s) code[s] = next[len[s]]++;
    return code;
  };
  for (uint16_t flags : {0x00, 0x02, 0x04, 0x06}) {
    SCOPED_TRACE(flags);
    const bool literalTree = (flags & 0x04) != 0;
    const int lowBits = (flags & 0x02) ? 7 : 6, minMatch = literalTree ? 3 : 2;
    std::string packed;
    size_t bitCount = 0;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i, ++bitCount) {
        if (bitCount % 8 == 0) packed += '\0';
        if ((v >> i) & 1u) packed.back() = static_cast<char>(packed.back() | (1 << (bitCount % 8)));
      }
    };
    auto putTree = [&](const std::vector<int>& len) {
      std::vector<int> runs;
      for (size_t i = 0; i < len.size();) {
        size_t n = 1;
        while (i + n < len.size() && len[i + n] == len[i] && n < 16) ++n;
        runs.push_back(static_cast<int>(((n - 1) << 4) | static_cast<size_t>(len[i] - 1)));
        i += n;
      }
      put(static_cast<uint32_t>(runs.size() - 1), 8);
      for (int r : runs) put(static_cast<uint32_t>(r), 8);
    };
    auto putCode = [&](const std::vector<int>& len, const std::vector<uint32_t>& code, int s) {
      for (int b = len[static_cast<size_t>(s)] - 1; b >= 0; --b)
        put(((code[static_cast<size_t>(s)] >> b) & 1u) ^ 1u, 1);
    };
    if (literalTree) putTree(litLen);
    putTree(lenLen);
    putTree(distLen);
    const auto litCode = canonical(litLen), lenCode = canonical(lenLen), distCode = canonical(distLen);
    // What the stream decodes to, and after each item the output size and
    // the bit where the item ends.
    std::string expected;
    std::vector<std::pair<size_t, size_t>> ends;
    for (int s = 0; s < 256; ++s) {
      const int b = (s * 97 + 13) & 255;
      put(1, 1);
      if (literalTree)
        putCode(litLen, litCode, b);
      else
        put(static_cast<uint32_t>(b), 8);
      expected += static_cast<char>(b);
      ends.emplace_back(expected.size(), bitCount);
    }
    for (int k = 0; k < 64; ++k) {
      const int high = (k * 37) & 63, code = (k * 29 + 5) & 63, extra = code == 63 ? 200 : 0;
      const uint32_t low = static_cast<uint32_t>(k * 11) & ((1u << lowBits) - 1);
      put(0, 1);
      put(low, lowBits);
      putCode(distLen, distCode, high);
      putCode(lenLen, lenCode, code);
      if (code == 63) put(static_cast<uint32_t>(extra), 8);
      const size_t distance = (static_cast<size_t>(high) << lowBits) + low + 1;
      for (int n = 0; n < code + minMatch + extra; ++n) {
        const size_t at = expected.size();
        expected += at >= distance ? expected[at - distance] : '\0';
      }
      ends.emplace_back(expected.size(), bitCount);
    }
    const TDecoded whole = Decode(6, flags, packed, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(whole.result, 0);
    EXPECT_TRUE(whole.out == expected);
    for (size_t cut = 0; cut < packed.size(); ++cut) {
      size_t complete = 0;
      for (const auto& e : ends)
        if (e.second <= cut * 8) complete = e.first;
      const TDecoded d = Decode(6, flags, packed.substr(0, cut), static_cast<int64_t>(expected.size()));
      ASSERT_EQ(d.result, arc::kBadBlock) << "cut at " << cut;
      ASSERT_TRUE(d.out == expected.substr(0, complete)) << "cut at " << cut << ": " << d.out.size() << " bytes";
    }
  }
}

TEST(ArchiveLegacyMethods, BadDataEndsWithACode) {
  const std::string good = Mixed(5000);
  const std::string shrunk = arctest::Shrink(good, 300), reduced = arctest::Reduce(good, 2),
                    imploded = arctest::Implode(good, 0x06);
  // Nine-bit codes from a list of values, least significant bit first.
  auto codes9 = [](std::initializer_list<int> values) {
    std::string out;
    uint32_t acc = 0;
    int n = 0;
    for (int v : values) {
      acc |= static_cast<uint32_t>(v) << n;
      n += 9;
      while (n >= 8) {
        out += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        n -= 8;
      }
    }
    if (n) out += static_cast<char>(acc);
    return out;
  };
  std::string widen;
  {
    // Five widenings: codes of 14 bits.
    std::vector<int> v = {'a'};
    std::string bits;
    uint64_t acc = 'a';
    int n = 9, size = 9;
    for (int k = 0; k < 5; ++k) {
      acc |= uint64_t{256} << n;
      n += size;
      acc |= uint64_t{1} << n;
      n += size;
      ++size;
      while (n >= 8) {
        bits += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        n -= 8;
      }
    }
    bits += static_cast<char>(acc);
    bits += std::string(8, '\x55');
    widen = bits;
  }
  std::string reduceCount63(1, '\x3F');  // the first follower count (for 255) is 63
  reduceCount63 += std::string(100, '\0');
  // Explode trees whose counts add to 255 literal codes: one run of 16 codes
  // short of the 256.
  std::string tree255;
  tree255 += static_cast<char>(14);                                 // 15 runs
  for (int r = 0; r < 15; ++r) tree255 += static_cast<char>(0xF7);  // 16 codes of length 8
  tree255 += std::string(50, '\0');
  std::string overfull;  // 64 codes of length 1
  overfull += static_cast<char>(3);
  for (int r = 0; r < 4; ++r) overfull += static_cast<char>(0xF0);
  overfull += std::string(50, '\0');
  struct Case {
    const char* what;
    int method;
    uint16_t flags;
    std::string packed;
    int64_t unpacked;
  };
  const Case cases[] = {
      {"unshrink without a first code", 1, 0, "", 10},
      {"unshrink control code 3", 1, 0, codes9({'a', 256, 3, 'b'}), 10},
      {"unshrink control code 0", 1, 0, codes9({'a', 256, 0, 'b'}), 10},
      {"unshrink codes of 14 bits", 1, 0, widen, 100},
      {"unshrink cut short", 1, 0, shrunk.substr(0, shrunk.size() / 2), 5000},
      {"unshrink first code not a byte", 1, 0, codes9({300, 'b'}), 10},
      {"unreduce follower count 63", 3, 0, reduceCount63, 100},
      {"unreduce cut in the follower sets", 3, 0, reduced.substr(0, 40), 5000},
      {"unreduce cut short", 3, 0, reduced.substr(0, reduced.size() / 2), 5000},
      {"explode literal tree of 255 codes", 6, 0x04, tree255, 100},
      {"explode over-subscribed tree", 6, 0x00, overfull, 100},
      {"explode cut in a tree", 6, 0x06, imploded.substr(0, 30), 5000},
      {"explode cut short", 6, 0x06, imploded.substr(0, imploded.size() / 2), 5000},
      {"explode of nothing", 6, 0x00, "", 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDecoded d = Decode(c.method, c.flags, c.packed, c.unpacked);
    EXPECT_EQ(d.result, arc::kBadBlock);
    EXPECT_LE(static_cast<int64_t>(d.out.size()), c.unpacked);
  }
  // Garbage never produces more than the declared size.
  const std::string junk = Random(20000, 99);
  for (int method : {1, 2, 5, 6}) {
    const TDecoded d = Decode(method, 0x06, junk, 1000);
    EXPECT_LE(d.out.size(), 1000u);
  }
}

// Through the extractor: entries of every old method restore their files;
// one that is damaged leaves nothing behind.
TEST(ArchiveLegacyMethods, ExtractorRestoresEveryMethod) {
  const std::string data = Mixed(50000);
  std::vector<arctest::RawEntry> entries;
  struct M {
    uint16_t method, flags;
  };
  for (M m : {M{1, 0}, M{2, 0}, M{3, 0}, M{4, 0}, M{5, 0}, M{6, 0x02}, M{6, 0x04}}) {
    arctest::RawEntry e;
    e.name = "m";
    e.name += std::to_string(m.method);
    e.name += '-';
    e.name += std::to_string(m.flags);
    e.name += ".bin";
    e.method = m.method;
    e.flags = m.flags;
    e.data = Encode(m.method, m.flags, data, 500);
    e.useCrcOverride = true;
    e.crcOverride = arc::Crc32(data.data(), data.size());
    e.usizeOverride = static_cast<uint32_t>(data.size());
    entries.push_back(e);
  }
  arctest::RawEntry broken = entries.back();
  broken.name = "broken.bin";
  broken.data = broken.data.substr(0, broken.data.size() / 2);
  entries.push_back(broken);
  arc::TMemFS fs;
  fs.AddFile(L"a.zip", arctest::BuildZip(entries));
  arc::TUnZip unzip(&fs);
  unzip.ArchiveFile = L"a.zip";
  unzip.FileSpec = {L"*.*"};
  unzip.SetExtractDir(L"out");
  EXPECT_EQ(unzip.ExtractFiles(), static_cast<int>(entries.size()) - 1);
  EXPECT_EQ(unzip.FailedCount(), 1);
  EXPECT_EQ(unzip.RefusedCount(), 0);
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    EXPECT_TRUE(fs.FileBytes(L"out/" + Utf8ToWide(entries[i].name)) == data) << entries[i].name;
  EXPECT_EQ(fs.FilesIn(L"out").size(), entries.size() - 1);
}

#ifndef _WIN32
// The real archives of other tools (shared samples): each entry equals what
// unzip extracts.
TEST(ArchiveLegacyMethods, SharedSamplesExtractAsUnzipDoes) {
  // Beside the checkout, or beside the folder of worktrees.
  std::string samples;
  for (const char* up : {"/../shared/fixtures/archives", "/../../shared/fixtures/archives"}) {
    const std::string candidate = std::string(TW_SOURCE_DIR) + up;
    if (std::ifstream(candidate + "/SHRUNK.ZIP")) {
      samples = candidate;
      break;
    }
  }
  if (samples.empty()) GTEST_SKIP() << "the shared samples are not beside the checkout (../shared/fixtures/archives)";
  int st = 0;
  arctest::Shell("command -v unzip > /dev/null", &st);
  if (st != 0) GTEST_SKIP() << "unzip not installed";
  const std::string dir = arctest::MakeTempDir("legacy");
  for (const char* name : {"SHRUNK.ZIP", "imploding-4Kdict-2trees.zip", "imploding-8Kdict-3trees.zip"}) {
    SCOPED_TRACE(name);
    const std::string archive = samples + "/" + name;
    arc::TUnZip unzip;
    unzip.ArchiveFile = Utf8ToWide(archive);
    unzip.FileSpec = {L"*.*"};
    unzip.CreateStoredDirs = true;
    unzip.SetExtractDir(Utf8ToWide(dir + "/ours-" + name));
    EXPECT_GT(unzip.ExtractFiles(), 0);
    EXPECT_TRUE(unzip.Errors().empty());
    arctest::Shell("unzip -qq " + arctest::Quote(archive) + " -d " + arctest::Quote(dir + "/theirs-" + name));
    arctest::Shell("diff -r " + arctest::Quote(dir + "/ours-" + name) + " " + arctest::Quote(dir + "/theirs-" + name),
                   &st);
    EXPECT_EQ(st, 0);
  }
  arctest::Shell("rm -rf " + arctest::Quote(dir));
}
#endif

}  // namespace
