#include "ui/core/jpeg_segments.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
using namespace base;
using namespace ui;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A segment: marker, length (its own two bytes included), then `body`.
Bytes Segment(uint8_t marker, Bytes body, int length = -1) {
  const size_t n = length >= 0 ? static_cast<size_t>(length) : body.size() + 2;
  // Pushed byte by byte: inserting a range after a braced list trips GCC 12's
  // -Warray-bounds at -O3.
  Bytes out;
  for (uint8_t b : {uint8_t{0xFF}, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}) out.push_back(b);
  for (uint8_t b : body) out.push_back(b);
  return out;
}

const Bytes kSoi{0xFF, 0xD8}, kEoi{0xFF, 0xD9};
const Bytes kApp0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes kSos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
// Compressed data with a stuffed 0xFF, a restart marker and a stray 0xFF
// pair that a naive walk would take for markers.
const Bytes kScanData{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD7, 0x78};

struct Case {
  const char* what;
  Bytes data;
  const wchar_t* problem;  // a part of the message, or nullptr when sound
};

TEST(JpegSegments, SoundFilesPassBrokenSegmentsAreNamed) {
  const Case cases[] = {
      {"whole file", Cat({kSoi, kApp0, kSos, kScanData, kEoi}), nullptr},
      {"fill bytes before markers", Cat({kSoi, {0xFF, 0xFF}, kApp0, kSos, kScanData, {0xFF, 0xFF}, kEoi}), nullptr},
      {"two scans with a table between them (progressive)",
       Cat({kSoi, kApp0, kSos, kScanData, Segment(0xC4, {0, 1, 2, 3}), kSos, kScanData, kEoi}), nullptr},
      {"cut short inside the compressed data", Cat({kSoi, kApp0, kSos, {0x12, 0xFF, 0x00}}), nullptr},
      {"cut short inside a length", Cat({kSoi, {0xFF, 0xE0, 0x00}}), nullptr},
      {"no end-of-image marker after a table", Cat({kSoi, kApp0}), nullptr},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G'}, L"no start-of-image marker"},
      {"empty", Bytes{}, L"no start-of-image marker"},
      {"a segment claiming far more than the file", Cat({kSoi, Segment(0xE0, {'n', 'o', 't'}, 0x6E6F)}),
       L"a segment at offset 2 claims 28271 bytes, the file holds 5 more"},
      {"a segment one byte too long", Cat({kSoi, Segment(0xE0, {1, 2, 3}, 6)}),
       L"claims 6 bytes, the file holds 5 more"},
      {"a length below its own two bytes", Cat({kSoi, Segment(0xDB, {}, 1), kEoi}),
       L"a segment length of 1 at offset 2"},
      {"a table after the first scan running past the end",
       Cat({kSoi, kApp0, kSos, kScanData, Segment(0xC4, {0, 1}, 0x4000)}), L"claims 16384 bytes"},
  };
  for (const Case& c : cases) {
    const std::wstring problem = JpegSegmentProblem(c.data.data(), c.data.size());
    if (!c.problem) {
      EXPECT_EQ(problem, L"") << c.what;
    } else {
      EXPECT_NE(problem.find(c.problem), std::wstring::npos) << c.what << ": " << WideToUtf8(problem);
    }
  }
}

}  // namespace
