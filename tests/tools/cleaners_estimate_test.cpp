// The registry scanner's estimate store: the value's bytes, what a damaged
// value and damaged lines do, and the trip through a registry.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/digest/crc32.h"
#include "shell/registry/mem_registry.h"
#include "tools/cleaners/progress_estimate.h"
using namespace base;
using namespace shell;
using namespace tools;

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string Le32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Signature, length, body and CRC as given (body without the NUL unless the
// caller puts it there): lets a test build values the encoder never makes.
std::string Sealed(const std::string& body) {
  std::string v = std::string("$#@3") + Le32(static_cast<uint32_t>(8 + body.size() + 4)) + body;
  return v + Le32(BufferCRC32(v.data(), v.size()));
}

TEST(CleanerEstimate, EncodesTheKnownValues) {
  EXPECT_EQ(Hex(EncodeProgressEstimate(kEstimateSignature, {})), "242340330d000000007f669870");
  int32_t shared = 392;
  EXPECT_EQ(Hex(EncodeProgressEstimate(kEstimateSignature, {{L"Shared Dll's", &shared}})),
            "242340331d00000053686172656420446c6c27733d3339320089f97fb7");
  // Lines joined by CR LF, none after the last; a negative count is 0.
  int32_t a = 7, b = -3;
  std::vector<std::wstring> lines;
  ASSERT_TRUE(DecodeProgressEstimate(kEstimateSignature, kRegTypeBinary,
                                     EncodeProgressEstimate(kEstimateSignature, {{L"A", &a}, {L"B b", &b}}), lines));
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"A=7", L"B b=0"}));
  ASSERT_TRUE(DecodeProgressEstimate(kEstimateSignature, kRegTypeBinary, EncodeProgressEstimate(kEstimateSignature, {}),
                                     lines));
  EXPECT_TRUE(lines.empty());
}

TEST(CleanerEstimate, ADamagedValueIsRefusedWhole) {
  int32_t shared = 392;
  const std::string good = EncodeProgressEstimate(kEstimateSignature, {{L"Shared Dll's", &shared}});
  auto flipped = [&](size_t at) {
    std::string v = good;
    v[at] = static_cast<char>(v[at] ^ 0x01);
    return v;
  };
  std::string longer = good;
  longer.insert(longer.size() - 4, 1, 'x');
  const struct {
    const char* what;
    uint32_t type;
    std::string bytes;
  } cases[] = {
      {"REG_SZ with the right bytes", kRegTypeSz, good},
      {"8 bytes", kRegTypeBinary, good.substr(0, 8)},
      {"12 bytes", kRegTypeBinary, good.substr(0, 12)},
      {"wrong signature", kRegTypeBinary, flipped(1)},
      {"length one short", kRegTypeBinary,
       good.substr(0, 4) + Le32(static_cast<uint32_t>(good.size() - 1)) + good.substr(8)},
      {"length one long", kRegTypeBinary,
       good.substr(0, 4) + Le32(static_cast<uint32_t>(good.size() + 1)) + good.substr(8)},
      {"a byte more than the length says", kRegTypeBinary, longer},
      {"one flipped CRC byte", kRegTypeBinary, flipped(good.size() - 1)},
      {"one flipped text byte", kRegTypeBinary, flipped(10)},
      // Intact signature, length and CRC, but the text runs into the CRC.
      {"no NUL after the text", kRegTypeBinary, Sealed("Shared Dll's=392")},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_FALSE(DecodeProgressEstimate(kEstimateSignature, c.type, c.bytes, lines)) << c.what;
    EXPECT_TRUE(lines.empty()) << c.what;
  }
  std::vector<std::wstring> lines;
  EXPECT_TRUE(DecodeProgressEstimate(kEstimateSignature, kRegTypeBinary, Sealed(std::string("a=1\0", 4)), lines));
  EXPECT_EQ(lines, std::vector<std::wstring>{L"a=1"});
}

TEST(CleanerEstimate, EachLineAppliesToItsNamedRecordOnly) {
  struct Row {
    const wchar_t* name;
    int32_t before;
    int32_t after;
  };
  const std::vector<std::wstring> lines = {
      L"shared DLL'S=392",                 // letter case does not matter
      L"Twice=5",          L"Twice=6",     // the first line wins
      L"FirstBad=abc",     L"FirstBad=9",  // also when it is no number
      L"Empty=",           L"Letters=12ab", L"Negative=-4", L"Huge=99999999999", L"Hex=$10", L"noequals",
  };
  Row rows[] = {
      {L"Shared Dll's", 1, 392}, {L"Twice", 1, 5}, {L"FirstBad", 1, 1}, {L"Empty", 1, 1},  {L"Letters", 1, 1},
      {L"Negative", 1, 0},       {L"Huge", 1, 1},  {L"Hex", 1, 16},     {L"Absent", 3, 3}, {L"noequals", 1, 1},
  };
  std::vector<int32_t> counts;
  for (const Row& r : rows) counts.push_back(r.before);
  std::vector<TEstimateRecord> records;
  for (size_t i = 0; i < std::size(rows); ++i) records.push_back({rows[i].name, &counts[i]});
  ApplyEstimateLines(lines, records);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(counts[i], rows[i].after) << WideToUtf8(rows[i].name);
}

TEST(CleanerEstimate, SavedValueReadsBackAndAppliesThroughTheRegistry) {
  MemRegistry reg;
  const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Tarnwell\\EstimateProgress";
  int32_t a = 11, b = 22;
  ASSERT_TRUE(SaveProgressEstimate(reg, key, kEstimateValueName, kEstimateSignature, {{L"A", &a}, {L"B", &b}}));
  const MemRegistry::Value* v =
      reg.FindValue(kRegRootCurrentUser, L"Software\\Tarnwell\\EstimateProgress", kEstimateValueName);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, kRegTypeBinary);
  int32_t x = 0, y = 0, z = 5;
  EXPECT_TRUE(
      ApplyProgressEstimate(reg, key, kEstimateValueName, kEstimateSignature, {{L"b", &y}, {L"a", &x}, {L"C", &z}}));
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 22);
  EXPECT_EQ(z, 5);

  // A missing key or value loads nothing and changes nothing.
  std::vector<std::wstring> lines{L"stale"};
  EXPECT_FALSE(
      LoadProgressEstimate(reg, L"HKEY_CURRENT_USER\\Software\\Other", kEstimateValueName, kEstimateSignature, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(ApplyProgressEstimate(reg, key, L"OtherValue", kEstimateSignature, {{L"A", &z}}));
  EXPECT_EQ(z, 5);
  // A key that cannot be made is no exception: the save says false.
  EXPECT_FALSE(SaveProgressEstimate(reg, L"HKEY_NOWHERE\\x", kEstimateValueName, kEstimateSignature, {}));
}

}  // namespace
