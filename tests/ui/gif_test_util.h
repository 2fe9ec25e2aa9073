#pragma once
// Helpers of the GIF tests: byte-level builders for crafted files, loading
// with the warnings kept, and (natively) giflib and the command-line tools
// as second opinions.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/gif/gif_image.h"

namespace giftest {

using Bytes = std::vector<uint8_t>;

// Little builders for GIF streams byte by byte.
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes U16(int v);
// "GIF89a", the screen descriptor and a global table of 2^bits grey entries
// (no table for bits 0).
Bytes Header(int width, int height, int tableBits, const char* signature = "GIF89a");
// An image descriptor (no local table unless `localBits`).
Bytes Descriptor(int left, int top, int width, int height, bool interlaced = false, int localBits = 0);
// Codes packed least significant bit first, each with its own width, cut
// into sub-blocks, with the code size byte in front and a terminator after.
Bytes CodeData(int minCodeSize, const std::vector<std::pair<int, int>>& codesAndWidths, bool terminator = true);
// A graphic control extension.
Bytes Gce(int disposal, int delay, bool transparent, int transparentIndex);
Bytes Netscape(int loops);

struct Loaded {
  std::wstring error;  // empty when the load succeeded
  std::vector<std::wstring> warnings;
};
Loaded Load(ui::TGifImage& image, const Bytes& bytes);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
// A fresh folder under the system's temporary folder, removed when the test
// process ends.
std::string ScratchDir(const std::string& name);
// Runs a shell command; returns its exit status, stdout in `out`.
int Shell(const std::string& command, std::string* out = nullptr);
bool HaveTool(const std::string& name);
std::string Hex(const Bytes& b);
// A frame's pixel indices, row by row (also of a uniform frame).
Bytes Pixels(const ui::TGifSubImage& frame);

#ifndef _WIN32
// The frames of a GIF as giflib reads them.
struct GiflibFrame {
  int left, top, width, height;
  Bytes indices;
};
// false when giflib refuses the file.
bool GiflibDecode(const Bytes& file, std::vector<GiflibFrame>& frames);
// A single-frame GIF written by giflib (its own LZW encoder).
Bytes GiflibEncode(int width, int height, int bits, const Bytes& indices, bool interlaced);
#endif

}  // namespace giftest
