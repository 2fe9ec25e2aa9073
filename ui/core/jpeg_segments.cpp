#include "ui/core/jpeg_segments.h"

namespace ui {

namespace {

constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

// Markers that stand alone, without a length: the restart markers and TEM.
bool StandsAlone(uint8_t marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

std::wstring At(size_t offset) { return L" at offset " + std::to_wstring(offset); }

}  // namespace

std::wstring JpegSegmentProblem(const uint8_t* data, size_t size) {
  if (size < 2 || data[0] != 0xFF || data[1] != kStartOfImage) return L"no start-of-image marker";
  size_t pos = 2;
  while (pos < size) {
    // Bytes between segments are skipped as decoders skip them, up to the
    // next marker; any number of 0xFF fill bytes may precede a marker.
    if (data[pos] != 0xFF) {
      ++pos;
      continue;
    }
    while (pos < size && data[pos] == 0xFF) ++pos;
    if (pos >= size) break;
    const size_t markerAt = pos - 1;
    const uint8_t marker = data[pos++];
    if (marker == 0x00 || StandsAlone(marker) || marker == kStartOfImage) continue;
    if (marker == kEndOfImage) return std::wstring();
    if (pos + 2 > size) break;  // cut short in the length: the decoder says so
    const size_t length = size_t{data[pos]} << 8 | data[pos + 1];
    if (length < 2) return L"a segment length of " + std::to_wstring(length) + At(markerAt);
    if (length > size - pos)
      return L"a segment" + At(markerAt) + L" claims " + std::to_wstring(length) + L" bytes, the file holds " +
             std::to_wstring(size - pos) + L" more";
    pos += length;
    if (marker != kStartOfScan) continue;
    // The compressed data of a scan: 0xFF is followed by 0x00 (a stuffed
    // byte) or a restart marker inside it; any other marker ends it.
    while (pos + 1 < size &&
           !(data[pos] == 0xFF && data[pos + 1] != 0x00 && data[pos + 1] != 0xFF && !StandsAlone(data[pos + 1])))
      ++pos;
    if (pos + 1 >= size) break;
  }
  return std::wstring();
}

}  // namespace ui
