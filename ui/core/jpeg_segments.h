#pragma once
// A walk over a JPEG file's marker segments that decodes nothing: whether
// every segment the file declares lies inside it. A decoder handed a segment
// that claims more bytes than the file holds may read past its buffer (Wine's
// GDI+ does, and the process dies), so such files are refused before they
// reach one. A file cut short inside its compressed data is left to the
// decoder, which reports it. Portable.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ui {

// Empty when the segments are sound; otherwise what is wrong and where.
std::wstring JpegSegmentProblem(const uint8_t* data, size_t size);

}  // namespace ui
