/*
 * Builds GIF streams from small byte vectors, loads them through TGifImage, and decodes or encodes
 * GIFs with giflib as a second opinion. A caller joins the builders' blocks with Cat in stream
 * order: header, then per frame an optional control extension, a descriptor and code data, then a
 * ';' it adds itself. Files for command-line tools go into a scratch folder, which is recorded in
 * one process-wide list and removed at exit. The giflib callbacks work on memory, finding their
 * buffer through UserData.
 */
#include "tests/ui/gif_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef _WIN32
#include <gif_lib.h>
#endif
using namespace base;
using namespace ui;

namespace giftest {

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Low byte first, as GIF stores its numbers: 300 becomes 2C 01. Bits above the sixteenth are
// dropped.
Bytes U16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

Bytes Header(int width, int height, int tableBits, const char* signature) {
  Bytes b(signature, signature + 6);
  b = Cat({b, U16(width), U16(height)});
  // The size field holds the exponent minus one: tableBits 2 gives 0xF1, a table flag, colour
  // resolution 7 and size 1, meaning 4 entries.
  b.push_back(static_cast<uint8_t>(tableBits ? 0x80 | 0x70 | (tableBits - 1) : 0));
  b.push_back(0);
  b.push_back(0);
  if (tableBits) {
    const int n = 1 << tableBits;
    for (int i = 0; i < n; ++i) {
      // Spreads the greys evenly from 0 to 255: 4 entries become 0, 85, 170, 255. One table bit
      // gives n = 2, so the divisor is at least 1.
      const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
      b.insert(b.end(), {v, v, v});
    }
  }
  return b;
}

Bytes Descriptor(int left, int top, int width, int height, bool interlaced, int localBits) {
  Bytes b = Cat({{','}, U16(left), U16(top), U16(width), U16(height)});
  // An interlaced frame with 3 local bits gives 0xC2: 0x80 for the table, 0x40 for interlacing, 2
  // for 8 entries.
  b.push_back(static_cast<uint8_t>((interlaced ? 0x40 : 0) | (localBits ? 0x80 | (localBits - 1) : 0)));
  if (localBits) {
    const int n = 1 << localBits;
    // The red value wraps in a byte: entry 7 would be 280 and is stored as 24.
    for (int i = 0; i < n; ++i) b.insert(b.end(), {static_cast<uint8_t>(i * 40), 0, static_cast<uint8_t>(255 - i)});
  }
  return b;
}

Bytes CodeData(int minCodeSize, const std::vector<std::pair<int, int>>& codes, bool terminator) {
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    // A new code goes above the bits still waiting. Codes 4, 0, 5 of 3 bits each add up to 0x144:
    // byte 0x44 leaves at once, and the last bit follows as 0x01. Fewer than 8 bits wait between
    // codes, so a 12-bit code fits easily.
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) data.push_back(static_cast<uint8_t>(acc));
  Bytes out{static_cast<uint8_t>(minCodeSize)};
  // A sub-block's length is one byte, so 300 bytes become blocks of 255 and 45. Without any codes
  // no sub-block is written.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

// Disposal starts at bit 2 and the transparency flag is bit 0: disposal 2 with transparency gives
// 0x09. The index is written even when the flag is off.
Bytes Gce(int disposal, int delay, bool transparent, int transparentIndex) {
  return Cat({{0x21, 0xF9, 4, static_cast<uint8_t>((disposal << 2) | (transparent ? 1 : 0))},
              U16(delay),
              {static_cast<uint8_t>(transparentIndex), 0}});
}

Bytes Netscape(int loops) {
  Bytes b = {0x21, 0xFF, 11};
  const char* id = "NETSCAPE2.0";
  b.insert(b.end(), id, id + 11);
  // A sub-block of 3 bytes, the id 1 and the loop count, then the terminator.
  return Cat({b, {3, 1}, U16(loops), {0}});
}

Loaded Load(TGifImage& image, const Bytes& bytes) {
  Loaded r;
  TMemoryStream ms(bytes);
  try {
    image.LoadFromStream(ms);
  } catch (const Exception& e) {
    r.error = e.Message();
  }
  // Read after the catch, so a failed load also returns whatever warnings the image holds by then.
  r.warnings = image.Warnings();
  return r;
}

// A file that cannot be opened gives an empty result, just like an empty file.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream closes on return, so a command started afterwards sees the whole file.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// The scratch folders a test process made, removed as it ends.
struct TScratchFolders {
  std::vector<std::filesystem::path> made;
  ~TScratchFolders() {
    // With an error code remove_all reports a failure there instead of throwing, which in a
    // destructor would end the process.
    std::error_code ec;
    for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
  }
};
TScratchFolders& ScratchFolders() {
  static TScratchFolders folders;
  return folders;
}
}  // namespace

// The process id keeps test processes running side by side out of each other's folders.
std::string ScratchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("gif_tests_" +
                                                       std::to_string(
#ifdef _WIN32
                                                           0
#else
                                                           ::getpid()
#endif
                                                           ) +
                                                       "_" + name);
  // Clears what an earlier process with the same id left. A second call with the same name in one
  // process empties the folder too.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ScratchFolders().made.push_back(dir);
  return dir.string();
}

int Shell(const std::string& command, std::string* out) {
#ifdef _WIN32
  // The command-line oracles run natively only.
  (void)command;
  (void)out;
  // The same value as a failed start, so HaveTool answers false here.
  return -1;
#else
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // The output is read to its end first, so the command cannot block on a full pipe while pclose
  // waits for it.
  const int status = pclose(p);
  if (out) *out = std::move(text);
  // The wait status is unpacked into the exit code; a command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool HaveTool(const std::string& name) { return Shell("command -v " + name + " >/dev/null 2>&1") == 0; }

Bytes Pixels(const TGifSubImage& frame) {
  Bytes out;
  if (frame.Empty()) return out;
  for (int y = 0; y < frame.Height(); ++y) {
    const uint8_t* row = frame.Scanline(y);
    out.insert(out.end(), row, row + frame.Width());
  }
  return out;
}

std::string Hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

#ifndef _WIN32
namespace {
// Borrows the bytes, which must outlive the decoder. `pos` stays within their size, so the
// subtraction in ReadFn cannot wrap.
struct Reader {
  const Bytes* bytes;
  size_t pos = 0;
};
int ReadFn(GifFileType* gif, GifByteType* buf, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // Near the end fewer than n bytes are handed over, and the short count tells giflib that the
  // data ran out.
  const size_t k = std::min<size_t>(static_cast<size_t>(n), r->bytes->size() - r->pos);
  std::copy_n(r->bytes->data() + r->pos, k, buf);
  r->pos += k;
  return static_cast<int>(k);
}
int WriteFn(GifFileType* gif, const GifByteType* buf, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), buf, buf + n);
  return n;
}
}  // namespace

bool GiflibDecode(const Bytes& file, std::vector<GiflibFrame>& frames) {
  Reader r{&file};
  int err = 0;
  // Opening already reads the signature through ReadFn, so the reader must be ready. On a refusal
  // here `frames` keeps its old content; after a failed slurp it is empty.
  GifFileType* gif = DGifOpen(&r, ReadFn, &err);
  if (!gif) return false;
  const bool ok = DGifSlurp(gif) == GIF_OK;
  frames.clear();
  if (ok)
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& s = gif->SavedImages[i];
      GiflibFrame f{s.ImageDesc.Left, s.ImageDesc.Top, s.ImageDesc.Width, s.ImageDesc.Height, {}};
      // Copied because DGifCloseFile frees the raster.
      f.indices.assign(s.RasterBits, s.RasterBits + static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
      frames.push_back(std::move(f));
    }
  DGifCloseFile(gif, &err);
  return ok;
}

Bytes GiflibEncode(int width, int height, int bits, const Bytes& indices, bool interlaced) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteFn, &err);
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  for (int i = 0; i < (1 << bits); ++i)
    map->Colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i * 7), static_cast<GifByteType>(255 - i)};
  EGifPutScreenDesc(gif, width, height, bits, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  // giflib writes rows in the order it gets them, so the four interlace passes are made here. For
  // height 10 the rows go 0 8, 4, 2 6, 1 3 5 7 9.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  auto put = [&](int y) {
    EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width)),
                width);
  };
  if (interlaced) {
    for (int p = 0; p < 4; ++p)
      for (int y = kStart[p]; y < height; y += kStep[p]) put(y);
  } else {
    for (int y = 0; y < height; ++y) put(y);
  }
  // Closing writes the trailer through WriteFn, so `out` is complete only now. The screen
  // descriptor took its own copy of the map, so ours is freed separately.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}
#endif

}  // namespace giftest
