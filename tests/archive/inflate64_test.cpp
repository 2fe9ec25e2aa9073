// The 64 KiB-window decoder: the three places where it differs from plain
// deflate, and the ways bad data must end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "archive/inflate64.h"
#include "tests/archive/zip_builder.h"

namespace {

class BitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  void Bit(uint32_t b) {
    if (n_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (b << (n_ % 8)));
    ++n_;
  }
  std::vector<uint8_t> bytes_;
  size_t n_ = 0;
};

// A dynamic block header declaring 288 literal/length codes (literals 9 bits,
// 256..287 six bits) and 32 distance codes of 5 bits: the largest counts the
// 5-bit fields can express.
struct DynamicCodes {
  // Canonical codes: lengths 6 come first (symbols 256..287), then length 9.
  static uint32_t Lit(int sym) { return sym >= 256 ? static_cast<uint32_t>(sym - 256) : 256u + static_cast<uint32_t>(sym); }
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
    w.Bits(0, 5);  // 257 literal/length codes
    w.Bits(0, 5);  // 1 distance code
    w.Bits(14, 4);  // 18 code-length codes (up to symbol 1 in the order)
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    // Code-length code: 0 -> "0" (1 bit), 1 -> "10", 2 -> "11".
    for (int s : order) w.Bits(s == 0 ? 1 : (s == 1 || s == 2) ? 2 : 0, 3);
    for (int sym = 0; sym < 257; ++sym) {
      int len = sym == 'A' ? 1 : sym == 256 ? (completeLiterals ? 1 : 2) : 0;
      if (len == 0) w.Code(0, 1);
      else if (len == 1) w.Code(2, 2);
      else w.Code(3, 2);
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

}  // namespace
