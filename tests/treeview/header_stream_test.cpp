// The header's binary layout: golden bytes, round trips, old versions and
// bad input, which leaves the live header as it was.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/stream.h"
#include "treeview/core/header_model.h"
using namespace base;
using namespace treeview;

namespace {

class Host : public THeaderHost {};

// Little-endian bytes written independently of the header's writer.
struct Bytes {
  std::vector<uint8_t> b;
  // Takes 64 bits so that both -1 and values such as 0xFF000005 can be passed; the cast keeps the
  // low 32 bits, written lowest byte first.
  Bytes& I(int64_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return *this;
  }
  // Writes no length; the caller puts the character count in front with I.
  Bytes& Utf16(const char* ascii) {
    for (const char* p = ascii; *p; ++p) {
      b.push_back(static_cast<uint8_t>(*p));
      b.push_back(0);
    }
    return *this;
  }
  Bytes& Raw(const char* s) {
    for (const char* p = s; *p; ++p) b.push_back(static_cast<uint8_t>(*p));
    return *this;
  }
};

std::vector<uint8_t> Save(const TTLHeader& h) {
  TMemoryStream s;
  h.SaveToStream(s);
  return s.Bytes();
}

// Writing leaves the position at the end, so the stream is rewound before loading. Empty input
// skips the write and loads from an empty stream.
void Load(TTLHeader& h, const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.Seek(0, SeekOrigin::Begin);
  h.LoadFromStream(s);
}

// Two columns, the second shown first, and every header field off its default.
void Populate(TTLHeader& h) {
  auto& cols = h.Columns();
  TTreeListColumn* a = cols.Add();
  a->SetText(L"Name");
  a->SetWidth(250);
  TTreeListColumn* b = cols.Add();
  b->SetText(L"Size");
  b->Hint = L"bytes";
  // Raised before the width, since 15000 lies above the default maximum of 10000.
  b->SetMaxWidth(20000);
  b->SetWidth(15000);
  b->SetAlignment(taRightJustify);
  b->SetCaptionAlignment(taCenter);
  b->Tag = 7;
  // Moves the second column to the front, which makes the position map {1, 0}.
  b->SetPosition(0);
  h.SetHeight(21);
  h.SetOptions(1546);
  h.SetStyle(hsXPStyle);
  h.SetBackground(0x00FFFFFF);
  h.SetSortColumn(1);
  h.SetSortDirection(sdDescending);
  h.Font.Name = L"Tahoma \u00e9";
  h.SetConstraintPercent(1, 40);
}

TEST(HeaderStream, GoldenBytesOfOneColumn) {
  Host host;
  TTLHeader h(host);
  h.Columns().Add()->SetText(L"A");
  Bytes g;
  // Marker -1, then version 6, then the column count. Oldest streams start with the count itself,
  // and a count is not negative, so the first integer tells them apart.
  g.I(-1).I(6).I(1);
  g.I(1).Utf16("A").I(0);                                 // text, hint
  g.I(50).I(10).I(10000).I(0).I(-1).I(0).I(4).I(4).I(0);  // Width..BiDiMode
  g.I(2303).I(0).I(0).I(0xFF000005);                      // Options, Tag, Alignment, Color
  g.I(0);                                                 // position map
  g.I(50);                                                // NewColumnWidth
  g.I(0).I(0xFF00000F).I(17).I(522).I(0);                 // AutoSizeIndex, Background, Height, Options, Style
  // The font name has one byte per character after its length, unlike the column texts, which use
  // two.
  g.I(0xFF000008).I(-11).I(6).Raw("Tahoma").I(0).I(0);
  g.I(0).I(-1).I(0);  // MainColumn, SortColumn, SortDirection
  g.I(0).I(10000).I(10).I(17).I(0).I(0).I(0).I(0);
  EXPECT_EQ(Save(h), g.b);
}

TEST(HeaderStream, LoadOfSaveGivesTheSameHeader) {
  Host host;
  TTLHeader h(host);
  Populate(h);
  const auto saved = Save(h);
  TTLHeader copy(host);
  Load(copy, saved);
  // Comparing the saved bytes covers every stored field; the checks below point at particular ones
  // when something differs.
  EXPECT_EQ(Save(copy), saved);
  EXPECT_TRUE(copy.Columns().SameAs(h.Columns()));
  EXPECT_EQ(copy.Columns()[1]->Width(), 15000);  // beyond the default MaxWidth
  EXPECT_EQ(copy.Columns().PositionMap(), (std::vector<TColumnIndex>{1, 0}));
  EXPECT_EQ(copy.Font.Name, L"Tahoma \u00e9");
  EXPECT_EQ(copy.SortColumn(), 1);
  EXPECT_EQ(copy.Height(), 21);
}

// Compared with the golden layout, the column record ends after its options, there is no
// NewColumnWidth, and the stream ends after the font.
TEST(HeaderStream, OldestLayoutWithoutMarker) {
  Bytes g;
  g.I(1);  // count: no marker, version -1
  g.I(1).Utf16("X").I(0).I(80).I(10).I(10000).I(0).I(-1).I(0).I(4).I(4).I(0);
  g.I(0x7F);  // old options: bits 4-6 move up
  g.I(0);     // map
  g.I(0).I(0xFF00000F).I(20).I(0x400).I(0).I(0).I(-12).I(5).Raw("Arial").I(0).I(0);
  Host host;
  TTLHeader h(host);
  Load(h, g.b);
  ASSERT_EQ(h.Columns().GetCount(), 1);
  EXPECT_EQ(h.Columns()[0]->Text(), L"X");
  EXPECT_EQ(h.Columns()[0]->Width(), 80);
  // 0x7F splits into 0x0F, which stays, and 0x70, which shifts up to 0xE0; bit 4 ends up clear.
  EXPECT_EQ(h.Columns()[0]->Options(), 0x0F | 0xE0);
  EXPECT_EQ(h.Height(), 20);
  EXPECT_EQ(h.Font.Name, L"Arial");
}

// Version 3 keeps the low 16 bits and version 2 the low 8. Before that, bits from 4 up also move
// one place: 0xFF gives 0x0F | 0xE0 = 0xEF.
TEST(HeaderStream, ConvertStoredColumnOptionsByVersion) {
  EXPECT_EQ(ConvertStoredColumnOptions(0x12345, 3), 0x2345);
  EXPECT_EQ(ConvertStoredColumnOptions(0x1234, 2), 0x34);
  EXPECT_EQ(ConvertStoredColumnOptions(0xFF, 1), 0xEF);
  EXPECT_EQ(ConvertStoredColumnOptions(0x10, -1), 0x20);
}

TEST(HeaderStream, BadInputFailsAndLeavesTheHeader) {
  Host host;
  TTLHeader source(host);
  Populate(source);
  const auto good = Save(source);
  // Returns a copy of the good stream with one little-endian integer replaced, so each case has a
  // single fault.
  auto patched = [&](size_t offset, int32_t value) {
    auto b = good;
    for (int k = 0; k < 4; ++k)
      b[offset + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
    return b;
  };
  // Offsets: 8 column count, 12 first text length; the map follows the two
  // records.
  const size_t firstRecord = 12;
  // A text takes 4 bytes of length plus 2 per character, so this is 12 + 68 = 80.
  const size_t secondRecord = firstRecord + 4 + 8 + 4 + 13 * 4;  // "Name", empty hint, 13 fields
  // One field more than the first record, hence 80 + 82 = 162. The map there is {1, 0}, and
  // writing 0 over its first entry makes it {0, 0}.
  const size_t mapAt = secondRecord + 4 + 8 + 4 + 10 + 14 * 4;   // "Size", "bytes", 14 fields
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"version 7", patched(4, 7)},
      {"count 2^31", patched(8, INT32_MIN)},
      {"count past the end", patched(8, 100000)},
      {"text length past the end", patched(firstRecord, 1 << 20)},
      {"negative text length", patched(firstRecord, -2)},
      {"map repeats a column", patched(mapAt, 0)},
      {"map names a missing column", patched(mapAt, 5)},
  };
  // Each proper prefix must fail, even one that lacks only the last byte.
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back(
        {"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});

  TTLHeader live(host);
  live.Columns().Add()->SetText(L"kept");
  live.SetHeight(30);
  // The live header differs from the stream in its columns and height, so a load that changed it
  // before failing would show in the bytes.
  const auto before = Save(live);
  for (const auto& [name, bytes] : cases) {
    EXPECT_THROW(Load(live, bytes), ETreeListError) << name;
    EXPECT_EQ(Save(live), before) << name;
  }
  // The sound stream still loads after all that.
  Load(live, good);
  EXPECT_EQ(Save(live), good);
}
}  // namespace
