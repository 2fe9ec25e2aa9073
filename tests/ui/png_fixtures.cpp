/*
 * Builds PNG files from a list of chunks and takes them apart again, so that a test can swap, add
 * or damage one chunk and leave the rest valid. Build writes the signature and has AppendChunk add
 * the length and CRC to each chunk, so edited data gets a fitting CRC unless a bad one is asked
 * for. Pixel data goes from PlainRows through Deflate into an IDAT chunk, which SmallImage does
 * for a whole picture. Rechunk goes the other way first, splitting a finished file and building it
 * anew.
 */
#include "tests/ui/png_fixtures.h"

#include <stdexcept>
#include <zlib.h>

namespace pngtest {

namespace {
void Be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
}  // namespace

std::vector<uint8_t> Signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

// The CRC covers name and data but not the length, so the start is noted after the length is
// written. badCrc flips the lowest bit, which makes the stored value differ from the right one in
// every case.
void AppendChunk(std::vector<uint8_t>& file, const Chunk& chunk) {
  Be32(file, static_cast<uint32_t>(chunk.data.size()));
  size_t start = file.size();
  file.insert(file.end(), chunk.name.begin(), chunk.name.end());
  file.insert(file.end(), chunk.data.begin(), chunk.data.end());
  uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start)));
  Be32(file, chunk.badCrc ? crc ^ 1u : crc);
}

std::vector<uint8_t> Build(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> file = Signature();
  for (const Chunk& c : chunks) AppendChunk(file, c);
  return file;
}

std::vector<Chunk> Split(const std::vector<uint8_t>& file) {
  std::vector<Chunk> chunks;
  // Skips the signature without looking at it. CRCs are not checked either.
  size_t pos = 8;
  // 12 bytes is the smallest chunk: length, name and CRC with no data. A shorter rest ends the
  // loop without an error.
  while (pos + 12 <= file.size()) {
    uint32_t len =
        (uint32_t{file[pos]} << 24) | (uint32_t{file[pos + 1]} << 16) | (uint32_t{file[pos + 2]} << 8) | file[pos + 3];
    if (pos + 12 + len > file.size()) throw std::runtime_error("truncated chunk");
    Chunk c;
    c.name.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    c.data.assign(file.begin() + static_cast<ptrdiff_t>(pos + 8), file.begin() + static_cast<ptrdiff_t>(pos + 8 + len));
    chunks.push_back(std::move(c));
    pos += 12 + len;
  }
  return chunks;
}

// The parameters are not in file order: the file stores compression, filter, then interlace, while
// interlace comes first here because tests set it most readily by position.
std::vector<uint8_t> Header(uint32_t w, uint32_t h, int depth, int type, int interlace, int compression, int filter) {
  std::vector<uint8_t> d;
  Be32(d, w);
  Be32(d, h);
  d.push_back(static_cast<uint8_t>(depth));
  d.push_back(static_cast<uint8_t>(type));
  d.push_back(static_cast<uint8_t>(compression));
  d.push_back(static_cast<uint8_t>(filter));
  d.push_back(static_cast<uint8_t>(interlace));
  return d;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  // compressBound gives the worst case for this input; compress then sets the real size, to which
  // the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
    throw std::runtime_error("compress");
  out.resize(size);
  return out;
}

std::vector<uint8_t> PlainRows(uint32_t w, uint32_t h, int bitsPerPixel, uint8_t fill) {
  size_t row = (static_cast<size_t>(w) * bitsPerPixel + 7) / 8;
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), row, fill);
  }
  return raw;
}

std::vector<Chunk> SmallImage(uint32_t w, uint32_t h, int depth, int type) {
  int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  std::vector<Chunk> chunks{{"IHDR", Header(w, h, depth, type)}};
  // Two entries, red and green. The IDAT is filled with bytes of 1, so at depth 8 each pixel is
  // green.
  if (type == 3) chunks.push_back({"PLTE", {255, 0, 0, 0, 255, 0}});
  chunks.push_back({"IDAT", Deflate(PlainRows(w, h, depth * channels, 1))});
  chunks.push_back({"IEND", {}});
  return chunks;
}

std::vector<uint8_t> Rechunk(const std::vector<uint8_t>& file, size_t size) {
  std::vector<Chunk> in = Split(file);
  std::vector<Chunk> out;
  std::vector<uint8_t> data;
  size_t at = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].name != "IDAT") {
      if (!data.empty()) {
        // Data gathered from one run of IDATs is written out when another chunk follows, so
        // separate runs stay separate. Five bytes at size 2 become chunks of 2, 2 and 1. The size
        // must not be 0, or the loop would never end.
        for (size_t k = 0; k < data.size(); k += size)
          out.push_back(
              {"IDAT", std::vector<uint8_t>(data.begin() + static_cast<ptrdiff_t>(k),
                                            data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), k + size)))});
        data.clear();
      }
      out.push_back(in[i]);
      continue;
    }
    data.insert(data.end(), in[i].data.begin(), in[i].data.end());
    (void)at;
  }
  return Build(out);
}

}  // namespace pngtest
