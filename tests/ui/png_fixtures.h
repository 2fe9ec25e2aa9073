#pragma once
// PNG files made at test time: chunk-level building and rewriting, so that a
// fixture shows one fault and nothing else.
#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

struct Chunk {
  std::string name;
  std::vector<uint8_t> data;
  // Written as given instead of the computed CRC.
  bool badCrc = false;
};

std::vector<uint8_t> Signature();
// Length, name, data and CRC.
void AppendChunk(std::vector<uint8_t>& file, const Chunk& chunk);
std::vector<uint8_t> Build(const std::vector<Chunk>& chunks);
// The chunks of a well-formed file (throws std::runtime_error otherwise).
std::vector<Chunk> Split(const std::vector<uint8_t>& file);
std::vector<uint8_t> Header(uint32_t w, uint32_t h, int depth, int type, int interlace = 0, int compression = 0,
                            int filter = 0);
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw);
// The raw scan-line bytes (filter byte 0 each row) of a non-interlaced image.
std::vector<uint8_t> PlainRows(uint32_t w, uint32_t h, int bitsPerPixel, uint8_t fill);
// A small well-formed image: IHDR, IDAT, IEND.
std::vector<Chunk> SmallImage(uint32_t w, uint32_t h, int depth, int type);
// The same image with its IDAT data cut into chunks of `size` bytes.
std::vector<uint8_t> Rechunk(const std::vector<uint8_t>& file, size_t size);

}  // namespace pngtest
