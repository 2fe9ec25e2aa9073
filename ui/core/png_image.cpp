// PNG reading and writing.
//
// A file is the 8-byte signature and a run of chunks (length, name, data,
// CRC-32 over name and data). The header fixes size, colour type and bit
// depth; the IDAT chunks together hold one zlib stream of scan lines, each
// a filter byte and the filtered bytes of one row (of the whole image, or
// of each of the seven Adam7 passes, which leave out rows and columns and
// carry nothing at all when empty). Filters predict a byte from the one to
// its left (a), above (b) and above-left (c); unfiltering adds the
// prediction back, left to right, so every row needs only the row above.
//
// Everything the file says about sizes is checked before it is trusted: the
// picture's size before any pixel memory is made, every chunk length against
// the bytes that are really there, every CRC before the chunk is used, and
// the image data ending early is an error, never a picture with zero rows.
#include "ui/core/png_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace ui {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Where a pass of an image starts and how far apart its pixels lie. An
// interlaced image is sent in the seven Adam7 passes, each a smaller image of
// every dx-th pixel of every dy-th row from (x0, y0); a plain one in a single
// pass over every pixel.
struct PngPass {
  // Origin and step in pixels of the full image: pixel i of a pass row lands at x0 + i * dx, and
  // the pass's rows are y0, y0 + dy and so on.
  int x0, y0, dx, dy;
  int width = 0, height = 0;  // its pixels per row and rows; 0 when it has none
};
constexpr PngPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The plain image counts as one pass, so the decoder, the size estimate and the encoder can share
// one loop over passes.
int PassCount(bool interlaced) { return interlaced ? 7 : 1; }

// Pass `p` of a `width`×`height` image. A pass whose origin lies outside a
// small image holds no pixels, and its rows are not in the data at all.
PngPass PassGeometry(int p, bool interlaced, int width, int height) {
  PngPass pass = interlaced ? kAdam7[p] : PngPass{0, 0, 1, 1};
  // Width and height stay 0 together, which is why callers test the width alone. At width 4 the
  // second pass (x0 = 4) is empty; at width 5 it has (5 - 4 + 7) / 8 = 1 pixel per row.
  if (pass.x0 >= width || pass.y0 >= height) return pass;
  pass.width = (width - pass.x0 + pass.dx - 1) / pass.dx;
  pass.height = (height - pass.y0 + pass.dy - 1) / pass.dy;
  return pass;
}

// Reads a big-endian number byte by byte, so neither the alignment of p nor the machine's byte
// order matters. The caller must have checked that four bytes are there.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

uint32_t Crc(const uint8_t* nameAndData, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; chunk lengths stay below 2^31.
  return static_cast<uint32_t>(crc32(crc, nameAndData, static_cast<uInt>(n)));
}

// The pairs of colour type and depth that PNG allows. StoreRow and FetchRow rely on this: depths
// below 8 occur only with one sample per pixel, so their bit unpacking never meets several
// channels.
bool ValidTypeDepth(int type, int depth) {
  switch (type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return false;
  }
}

// Samples per pixel in the file. A palette image has one, the index, and so falls under the
// default with plain grey.
int Channels(int type) {
  switch (type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Picks whichever of a, b and c lies nearest to a + b - c, without forming that sum: the distances
// reduce to |b - c|, |a - c| and |a + b - 2c|. For a = 10, b = 20, c = 12 they are 8, 2 and 6, so
// b wins. Ties go to a, then b; the order is part of the format, and changing it would corrupt
// decoded rows.
inline uint8_t Paeth(int a, int b, int c) {
  int p = b - c;
  int q = a - c;
  int pa = p < 0 ? -p : p;
  int pb = q < 0 ? -q : q;
  int pc = (p + q) < 0 ? -(p + q) : (p + q);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the filter of one row in place; `prev` is the unfiltered row
// above (zeros for a pass's first row).
void Unfilter(int filter, uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp) {
  switch (filter) {
    case 0: break;
    case 1:
      // Starts at bpp because the first pixel has no left neighbour and its prediction is 0. The
      // loop must run upwards, as each byte adds one already restored.
      for (size_t i = bpp; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < bpp && i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + (prev[i] >> 1));
      // The sum is taken as int before halving, so it does not wrap: 200 and 100 give 150. Only
      // the final addition is cut back to a byte.
      for (size_t i = bpp; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + ((cur[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      // With a and c both 0 the Paeth prediction comes out as b, so the first pixel needs just the
      // byte above.
      for (size_t i = 0; i < bpp && i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
      if (bpp == 3 || bpp == 4) {
        // Carrying a, b, c in registers per channel is what keeps this loop
        // near the speed of the inflate feeding it.
        for (size_t ch = 0; ch < bpp; ++ch) {
          int a = cur[ch];
          int c = prev[ch];
          for (size_t i = ch + bpp; i < n; i += bpp) {
            int b = prev[i];
            // Here a becomes the restored byte, the left neighbour of the next step, and c takes
            // over the present b, so neither has to be read from memory again.
            a = static_cast<uint8_t>(cur[i] + Paeth(a, b, c));
            cur[i] = static_cast<uint8_t>(a);
            c = b;
          }
        }
      } else {
        for (size_t i = bpp; i < n; ++i)
          cur[i] = static_cast<uint8_t>(cur[i] + Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
      }
      break;
    default: break;
  }
}

// The forward direction of Unfilter. It predicts from the unfiltered bytes in cur, so out must be
// a separate buffer: writing into cur would spoil the left neighbours still to be read.
void Filter(int filter, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    int a = i >= bpp ? cur[i - bpp] : 0;
    int b = prev[i];
    int c = i >= bpp ? prev[i - bpp] : 0;
    int pred = 0;
    switch (filter) {
      case 1: pred = a; break;
      case 2: pred = b; break;
      case 3: pred = (a + b) >> 1; break;
      case 4: pred = Paeth(a, b, c); break;
      default: pred = 0; break;
    }
    out[i] = static_cast<uint8_t>(cur[i] - pred);
  }
}

// Rounds up to whole bytes, since a row starts on a byte boundary: 9 pixels of 1 bit take (9 + 7)
// / 8 = 2 bytes. The filter byte is not included.
size_t RowBytes(int64_t pixels, int bitsPerPixel) { return static_cast<size_t>((pixels * bitsPerPixel + 7) / 8); }

}  // namespace

// Prefers zlib's own message, which may be null or empty, and otherwise names the code. The result
// ends up after the label in the ZLIBError text.
std::string PngZlibMessage(int code, const char* msg) {
  if (msg && *msg) return msg;
  switch (code) {
    case Z_DATA_ERROR: return "invalid data";
    case Z_MEM_ERROR: return "out of memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_STREAM_ERROR: return "stream error";
    default: return "error " + std::to_string(code);
  }
}

// Walks the chunks of a file held in memory. Every length is checked
// against what is left before the chunk is touched.
class PngImage::Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }
  size_t Remaining() const { return size_ - pos_; }

  // The next chunk's name, data and stored CRC; pos moves past it.
  void Next() {
    // Length and name need 8 bytes. pos_ never passes size_, so the subtraction cannot wrap, and a
    // file that stops without an IEND chunk ends up here.
    if (size_ - pos_ < 8) throw EPngError(PngError::UnexpectedEnd);
    uint32_t len = Be32(data_ + pos_);
    // The cap is the format's limit of 2^31 - 1 and also keeps the + 4 for the CRC from wrapping
    // where size_t has 32 bits. Nothing is stored until the whole chunk is known to be present.
    if (len > 0x7FFFFFFFu || size_ - pos_ - 8 < size_t{len} + 4) throw EPngError(PngError::UnexpectedEnd);
    start_ = data_ + pos_ + 4;
    name_.assign(reinterpret_cast<const char*>(start_), 4);
    length_ = len;
    // Twelve is the length, name and CRC fields together. An IHDR chunk of 13 data bytes moves
    // pos_ from 8 to 33.
    pos_ += 12 + size_t{len};
  }

  // Kept apart from Next so that Load can report a wrong first chunk or a malformed name before a
  // bad checksum. Needs a preceding Next, which sets start_; the CRC covers the name and the data
  // but not the length.
  void CheckCrc() const {
    if (Crc(start_, 4 + size_t{length_}) != Be32(start_ + 4 + length_)) throw EPngError(PngError::CrcError);
  }

  const std::string& Name() const { return name_; }
  const uint8_t* Data() const { return start_ + 4; }
  uint32_t Length() const { return length_; }

 private:
  const uint8_t* data_;
  size_t size_;
  // The walk begins behind the signature, so the caller must have checked that the file has at
  // least 8 bytes, as Load does.
  size_t pos_ = 8;
  const uint8_t* start_ = nullptr;
  std::string name_;
  uint32_t length_ = 0;
};

// Assigning a fresh object resets the fields together, so a newly added member with an initialiser
// needs no line here.
void PngImage::Clear() { *this = PngImage(); }

PngImage PngImage::Decode(const uint8_t* data, size_t size, const PngLoadOptions& options) {
  PngImage image;
  image.Load(data, size, options);
  return image;
}

// Replaces whatever the image held. Chunks are read in file order: the header first, then whatever
// shapes the decoding, then the image data, up to IEND. If anything throws, the image is left
// empty and the exception goes on to the caller.
void PngImage::Load(const uint8_t* data, size_t size, const PngLoadOptions& options) {
  Clear();
  try {
    // The size test comes first so that memcmp never reads beyond a short buffer.
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) ThrowPng(PngError::InvalidFileHeader);
    Reader reader(data, size);
    bool first = true;
    bool imageDone = false;
    for (;;) {
      reader.Next();
      const std::string& name = reader.Name();
      if (first && name != "IHDR") ThrowPng(PngError::IHDRNotFirst);
      if (!IsLetter(name[0]) || !IsLetter(name[1]) || !IsLetter(name[2]) || !IsLetter(name[3]))
        ThrowPng(PngError::UnknownCriticalChunk);
      reader.CheckCrc();
      const uint8_t* d = reader.Data();
      size_t n = reader.Length();
      if (name == "IDAT") {
        // Only the first run of image data counts; later runs are skipped.
        if (imageDone) continue;
        // Moves the reader on itself, through as many consecutive IDAT chunks as the rows need, so
        // the loop resumes after the last one used.
        DecodeImageData(reader, options);
        imageDone = true;
        // A place marker without data. It records where the image data stood among the other
        // chunks; Save compresses the bitmap anew at that point.
        chunks_.push_back({"IDAT", {}});
        continue;
      }
      if (name == "IHDR") {
        // The first chunk is known to be IHDR by now, so this catches a second one, which would
        // change the geometry under buffers already made.
        if (!first) ThrowPng(PngError::DamagedHeader);
        ParseHeader(d, n);
        first = false;
      } else if (name == "IEND") {
        chunks_.push_back({name, {}});
        // Bytes after IEND are not looked at.
        break;
      } else if (name == "PLTE") {
        // Once the rows are decoded the colour table has been gamma-corrected and the mask built,
        // so a late palette is kept as a chunk but no longer applied. The same goes for tRNS and
        // gAMA below.
        if (!imageDone) ParsePalette(d, n);
      } else if (name == "tRNS") {
        if (!imageDone) ParseTransparency(d, n);
      } else if (name == "gAMA") {
        if (!imageDone) ParseGamma(d, n);
      } else if (name == "tIME") {
        ParseTime(d, n);
      } else if (name == "cHRM" || name == "tEXt" || name == "zTXt") {
        // Kept as they are.
      } else if (name[0] >= 'A' && name[0] <= 'Z') {
        ThrowPng(PngError::UnknownCriticalChunk);
      }
      // Copies the data, so the image does not depend on the caller's buffer after loading.
      chunks_.push_back({name, std::vector<uint8_t>(d, d + n)});
    }
    if (!imageDone) ThrowPng(PngError::NoImageData);
  } catch (...) {
    // Without this a failure halfway would leave a header and a partly filled bitmap that looks
    // like a loaded picture. The bare throw keeps the exception's class.
    Clear();
    throw;
  }
}

void PngImage::ParseHeader(const uint8_t* d, size_t n) {
  if (n < 13) ThrowPng(PngError::DamagedHeader);
  // Taken as 64-bit so that a value from 2^31 up stays positive and is caught by the limit below.
  // Each side is tested before the product, which therefore cannot overflow.
  int64_t w = Be32(d);
  int64_t h = Be32(d + 4);
  if (w == 0 || h == 0 || w > kPngMaxSide || h > kPngMaxSide || w * h > kPngMaxPixels) ThrowPng(PngError::SizeExceeds);
  int depth = d[8], type = d[9];
  if (d[10] != 0) ThrowPng(PngError::UnknownCompression);
  if (d[12] > 1) ThrowPng(PngError::UnknownInterlace);
  if (d[11] != 0 || !ValidTypeDepth(type, depth)) ThrowPng(PngError::DamagedHeader);
  // No member is written until every check has passed; the buffer sizes worked out later rest on
  // these values.
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  bitDepth_ = depth;
  colorType_ = type;
  interlace_ = d[12];
  // Colour is held as 24 bits and grey or palette as an index of at most 8; alpha and the low
  // halves of 16-bit samples live in arrays of their own. A 16-bit RGBA pixel thus has 3 bytes
  // here, 1 in alpha_ and 4 in low_.
  if (type == 2 || type == 6) {
    bitsPerPixel_ = 24;
  } else if (depth == 16) {
    bitsPerPixel_ = 8;
  } else {
    // Two-bit samples are widened to four bits in the bitmap, so StoreRow cannot copy such rows
    // and FetchRow has to narrow them again.
    bitsPerPixel_ = depth == 2 ? 4 : depth;
  }
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // = 3 remainder aside would be too few, so rounding up gives 4 words, 16 bytes.
  stride_ = ((static_cast<size_t>(bitsPerPixel_) * static_cast<size_t>(width_) + 31) / 32) * 4;
  lowPerPixel_ = depth == 16 ? Channels(type) : 0;
  // Opaque until a tRNS chunk says otherwise, which also covers the entries such a chunk leaves
  // out.
  paletteAlpha_.fill(255);
}

void PngImage::ParsePalette(const uint8_t* d, size_t n) {
  if (n == 0 || n % 3 != 0 || n > 768) ThrowPng(PngError::InvalidPalette);
  // A suggested palette of a colour or grey image does not change how it
  // decodes.
  if (colorType_ != 3) return;
  // An index has bitDepth_ bits, so a 2-bit image may define at most 4 colours.
  if (n / 3 > (size_t{1} << bitDepth_)) ThrowPng(PngError::InvalidPalette);
  // Transparency belongs to the entries of the palette before it, so a further palette after tRNS
  // is refused.
  if (hasTrns_) ThrowPng(PngError::InvalidPalette);
  colorTable_.fill(0);
  for (size_t i = 0; i < n / 3; ++i) {
    // The file stores red, green, blue; the table stores blue, green, red and a zero byte, four
    // bytes to an entry. Everything that reads colorTable_ depends on this order.
    colorTable_[i * 4 + 0] = d[i * 3 + 2];
    colorTable_[i * 4 + 1] = d[i * 3 + 1];
    colorTable_[i * 4 + 2] = d[i * 3 + 0];
  }
  colorCount_ = static_cast<int>(n / 3);
  hasPalette_ = true;
}

void PngImage::ParseTransparency(const uint8_t* d, size_t n) {
  switch (colorType_) {
    case 0:
      if (n != 2) ThrowPng(PngError::InvalidPalette);
      // The key is kept at the file's own depth, not scaled to 8 bits, because StoreRow compares
      // it with raw samples.
      trnsGrey_ = Be16(d);
      break;
    case 2:
      if (n != 6) ThrowPng(PngError::InvalidPalette);
      trnsRgb_[0] = Be16(d);
      trnsRgb_[1] = Be16(d + 2);
      trnsRgb_[2] = Be16(d + 4);
      break;
    case 3:
      // The palette must come first, as the alpha values are matched to its entries by position.
      // Fewer values than colours is allowed, and the remaining entries stay opaque.
      if (!hasPalette_ || n > 256 || n > static_cast<size_t>(colorCount_)) ThrowPng(PngError::InvalidPalette);
      paletteAlpha_.fill(255);
      std::copy(d, d + n, paletteAlpha_.begin());
      paletteAlphaCount_ = static_cast<int>(n);
      break;
    // Types 4 and 6 carry alpha in every pixel, so a tRNS chunk is an error there.
    default: ThrowPng(PngError::InvalidPalette);
  }
  hasTrns_ = true;
}

void PngImage::ParseGamma(const uint8_t* d, size_t n) {
  if (n < 4) return;
  uint32_t g = Be32(d);
  // An unusable gamma is ignored rather than treated as an error. gamma_ stays 0, which
  // DecodeImageData takes as no correction.
  if (g == 0 || g > 0x7FFFFFFFu) return;
  gamma_ = static_cast<int>(g);
}

void PngImage::ParseTime(const uint8_t* d, size_t n) {
  if (n < 7) return;
  // Seven bytes: a two-byte year, then month, day, hour, minute and second. The values are stored
  // without a range check.
  time_ = {Be16(d), d[2], d[3], d[4], d[5], d[6]};
  hasTime_ = true;
}

int PngImage::SampleBits() const { return bitDepth_ * Channels(colorType_); }

// The bitmap is stored bottom row first: with a height of 3, row 0 starts at 2 * stride_. alpha_,
// mask_ and low_ run from the top instead, so their offsets must not be derived from this.
uint8_t* PngImage::ScanLine(int y) { return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_; }
const uint8_t* PngImage::ScanLine(int y) const {
  return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_;
}

// Works in a fixed order: final colour tables, a size check, buffers, then inflating, unfiltering
// and storing row by row. Header, palette and transparency must have been parsed before, because
// their results decide which buffers exist.
void PngImage::DecodeImageData(Reader& reader, const PngLoadOptions& options) {
  if (colorType_ == 3 && !hasPalette_) ThrowPng(PngError::InvalidPalette);
  for (int i = 0; i < 256; ++i) gammaTable_[i] = static_cast<uint8_t>(i);
  // The gamma field is scaled by 100000, and 45455 makes the exponent practically 1, so the table
  // can stay the identity. For 100000 the exponent is 1 / 2.2, which turns a sample of 128 into
  // 186.
  if (!options.rawSamples && gamma_ != 0 && gamma_ != 45455) {
    double exponent = 1.0 / (gamma_ / 100000.0 * 2.2);
    for (int i = 0; i < 256; ++i)
      gammaTable_[i] = static_cast<uint8_t>(std::lround(std::pow(i / 255.0, exponent) * 255.0));
  }
  if (colorType_ == 3) {
    // Corrects the palette once, here, so the pixels can stay plain indices. It uses the number of
    // colours in the file and so has to run before colorCount_ is widened below.
    for (int i = 0; i < colorCount_; ++i)
      for (int c = 0; c < 3; ++c) colorTable_[i * 4 + c] = gammaTable_[colorTable_[i * 4 + c]];
  } else if (colorType_ == 0 || colorType_ == 4) {
    int levels = bitDepth_ >= 8 ? 256 : (1 << bitDepth_);
    for (int i = 0; i < levels; ++i) {
      // Spreads the grey levels evenly over 0 to 255; at 2 bits the four indices become 0, 85, 170
      // and 255 before gamma.
      uint8_t v = gammaTable_[static_cast<uint8_t>(i * 255 / (levels - 1))];
      colorTable_[i * 4] = colorTable_[i * 4 + 1] = colorTable_[i * 4 + 2] = v;
    }
  }
  // From here on the count describes the bitmap's whole table, 16 entries for a 2-bit image, and
  // no longer the file's palette.
  if (bitsPerPixel_ <= 8) colorCount_ = 1 << bitsPerPixel_;

  size_t pixelCount = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  // Deflate expands at most about 1032 times: a file too short to hold the
  // image's rows ends before them, and finding that out needs no memory for
  // a picture it cannot contain.
  {
    int64_t rawBytes = 0;
    for (int p = 0; p < PassCount(interlace_); ++p) {
      const PngPass pass = PassGeometry(p, interlace_, width_, height_);
      if (pass.width == 0) continue;
      // The 1 is the filter byte in front of every row. The sum has to follow the same passes and
      // row lengths as the decoding loop, or sound files would be refused.
      rawBytes += pass.height * (1 + static_cast<int64_t>(RowBytes(pass.width, SampleBits())));
    }
    // Remaining() begins after the current chunk, so that chunk's own length is added. The 1024 is
    // slack for very small images.
    if (static_cast<int64_t>(reader.Remaining() + reader.Length()) * 1032 + 1024 < rawBytes)
      ThrowPng(PngError::UnexpectedEnd);
  }
  // The zeros matter: StoreRow ORs samples of fewer than 8 bits into place.
  pixels_.assign(stride_ * static_cast<size_t>(height_), 0);
  if (colorType_ == 4 || colorType_ == 6) alpha_.assign(pixelCount, 0);
  if (lowPerPixel_) low_.assign(pixelCount * static_cast<size_t>(lowPerPixel_), 0);
  bool bitTransparency = false;
  if (colorType_ == 3 && hasTrns_) {
    int nonOpaque = 0, zero = 0;
    for (int i = 0; i < 256; ++i) {
      nonOpaque += paletteAlpha_[i] != 255;
      zero += paletteAlpha_[i] == 0;
    }
    // A palette with exactly one entry that is not opaque, and that one fully clear, can be
    // expressed as a mask. Alphas of 0 and 128, say, need the per-entry values instead.
    bitTransparency = nonOpaque == 1 && zero == 1;
  }
  // Starts opaque; StoreRow sets 0 wherever a pixel matches the transparent colour. Whether mask_
  // is empty is itself used later to tell the two kinds of transparency apart.
  if ((hasTrns_ && (colorType_ == 0 || colorType_ == 2)) || bitTransparency) mask_.assign(pixelCount, 255);

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) ThrowPng(PngError::OutMemory);
  struct Closer {
    z_stream* s;
    // Most failures below leave by exception, and this destructor releases the zlib state on those
    // paths too.
    ~Closer() { inflateEnd(s); }
  } closer{&zs};
  zs.next_in = const_cast<Bytef*>(reader.Data());
  zs.avail_in = reader.Length();

  int bits = SampleBits();
  // Filters work on whole bytes, so pixels smaller than a byte use the byte before as their left
  // neighbour.
  size_t bpp = static_cast<size_t>(std::max(1, bits / 8));
  size_t maxRow = RowBytes(width_, bits);
  // Two rows, each with room for its filter byte, sized for the full width. Rows of a pass are
  // never wider, so the same buffers serve them all.
  std::vector<uint8_t> rows(2 * (maxRow + 1), 0);
  uint8_t* cur = rows.data();
  uint8_t* prev = rows.data() + maxRow + 1;

  // Fills out with exactly n bytes or throws. Input left over in the chunk stays in zs for the
  // next row, because rows and chunks do not line up.
  auto inflateRow = [&](uint8_t* out, size_t n) {
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(n);
    while (zs.avail_out > 0) {
      if (zs.avail_in == 0) {
        // This chunk is used up; the data goes on in the next one, which
        // must be image data too.
        if (reader.AtEnd()) ThrowPng(PngError::UnexpectedEnd);
        reader.Next();
        if (reader.Name() != "IDAT") ThrowPng(PngError::MissingMultipleIDAT);
        reader.CheckCrc();
        zs.next_in = const_cast<Bytef*>(reader.Data());
        zs.avail_in = reader.Length();
        // Goes back to the test, since an IDAT chunk may be empty and the next one is then needed
        // as well.
        continue;
      }
      int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        // The zlib stream closed before the row was full. Ending exactly with the row is fine, and
        // a further row would then fail here or at the chunk check.
        if (zs.avail_out > 0) ThrowPng(PngError::MissingMultipleIDAT);
        break;
      }
      if (rc == Z_BUF_ERROR) continue;
      if (rc != Z_OK) ThrowPngZlib(PngZlibMessage(rc, zs.msg));
    }
  };

  for (int p = 0; p < PassCount(interlace_); ++p) {
    const PngPass pass = PassGeometry(p, interlace_, width_, height_);
    if (pass.width == 0) continue;
    size_t n = RowBytes(pass.width, bits);
    // A pass has no row above its first one, and the buffer may still hold the last row of the
    // previous pass.
    std::fill(prev, prev + n + 1, 0);
    for (int y = pass.y0; y < height_; y += pass.dy) {
      inflateRow(cur, n + 1);
      // Must precede Unfilter, which silently leaves a row alone when it does not know the filter.
      if (cur[0] > 4) ThrowPngZlib("invalid filter type " + std::to_string(cur[0]));
      Unfilter(cur[0], cur + 1, prev + 1, n, bpp);
      StoreRow(cur + 1, y, pass.x0, pass.dx, pass.width);
      // The restored row becomes the row above for the next turn, without copying.
      std::swap(cur, prev);
    }
  }
}

// Puts one unfiltered row (of the image or of a pass) into the bitmap.
void PngImage::StoreRow(const uint8_t* raw, int y, int x0, int dx, int count) {
  uint8_t* dst = ScanLine(y);
  size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width_);
  const uint8_t* g = gammaTable_.data();
  // A null pointer stands for an array this image does not have, so the loops below can test it
  // per pixel.
  uint8_t* m = mask_.empty() ? nullptr : mask_.data() + rowStart;
  uint8_t* a = alpha_.empty() ? nullptr : alpha_.data() + rowStart;
  uint8_t* lo = low_.empty() ? nullptr : low_.data() + rowStart * static_cast<size_t>(lowPerPixel_);
  int lp = lowPerPixel_;
  switch (colorType_) {
    case 2:
    case 6: {
      int ch = colorType_ == 2 ? 3 : 4;
      if (bitDepth_ == 8) {
        for (int i = 0; i < count; ++i) {
          const uint8_t* s = raw + static_cast<size_t>(i) * ch;
          int x = x0 + i * dx;
          uint8_t* d = dst + static_cast<size_t>(x) * 3;
          // Red, green, blue in the file become blue, green, red in the bitmap. Gamma applies to
          // the colours but not to alpha.
          d[0] = g[s[2]];
          d[1] = g[s[1]];
          d[2] = g[s[0]];
          if (a) a[x] = s[3];
          // Compares the samples as they stand in the file, before gamma, because two different
          // samples may map to the same corrected value.
          if (m && s[0] == trnsRgb_[0] && s[1] == trnsRgb_[1] && s[2] == trnsRgb_[2]) m[x] = 0;
        }
      } else {
        for (int i = 0; i < count; ++i) {
          const uint8_t* s = raw + static_cast<size_t>(i) * ch * 2;
          int x = x0 + i * dx;
          uint8_t* d = dst + static_cast<size_t>(x) * 3;
          // The high bytes go through gamma into the bitmap, while the low bytes are kept
          // unchanged in low_, in file order, for FetchRow.
          d[0] = g[s[4]];
          d[1] = g[s[2]];
          d[2] = g[s[0]];
          uint8_t* l = lo + static_cast<size_t>(x) * lp;
          l[0] = s[1];
          l[1] = s[3];
          l[2] = s[5];
          if (a) {
            a[x] = s[6];
            l[3] = s[7];
          }
          // All 16 bits must match, so colours that differ only in the low byte stay visible.
          if (m && Be16(s) == trnsRgb_[0] && Be16(s + 2) == trnsRgb_[1] && Be16(s + 4) == trnsRgb_[2]) m[x] = 0;
        }
      }
      return;
    }
    case 4:
      for (int i = 0; i < count; ++i) {
        int x = x0 + i * dx;
        if (bitDepth_ == 8) {
          // Stored without gamma, unlike the colour formats: the byte is an index, and the table
          // behind it is already corrected.
          dst[x] = raw[i * 2];
          a[x] = raw[i * 2 + 1];
        } else {
          const uint8_t* s = raw + static_cast<size_t>(i) * 4;
          dst[x] = s[0];
          a[x] = s[2];
          lo[static_cast<size_t>(x) * 2] = s[1];
          lo[static_cast<size_t>(x) * 2 + 1] = s[3];
        }
      }
      return;
    default: break;
  }
  // Grey and palette: the bitmap holds the sample as a colour-table index.
  if (bitDepth_ == 16) {
    for (int i = 0; i < count; ++i) {
      int x = x0 + i * dx;
      dst[x] = raw[i * 2];
      lo[x] = raw[i * 2 + 1];
      if (m && Be16(raw + i * 2) == trnsGrey_) m[x] = 0;
    }
    return;
  }
  // A step of 1 occurs in a plain image and in the last Adam7 pass, both starting at x = 0, so the
  // packed bytes match the bitmap's. Two-bit rows differ, as the bitmap gives them four bits a
  // pixel.
  bool fastCopy = dx == 1 && bitDepth_ != 2;
  if (fastCopy) {
    std::memcpy(dst, raw, RowBytes(count, bitDepth_));
    if (!m) return;
  }
  int depth = bitDepth_;
  int mask = (1 << depth) - 1;
  // No sample is negative, so -1 matches nothing.
  int keyIndex = -1;
  if (m) {
    if (colorType_ == 0) {
      keyIndex = trnsGrey_;
    } else {
      // A mask on a palette image exists only when a single entry has alpha 0, so this search has
      // one answer.
      for (int i = 0; i < 256; ++i)
        if (paletteAlpha_[i] == 0) keyIndex = i;
    }
  }
  for (int i = 0; i < count; ++i) {
    int bit = i * depth;
    // Samples are packed from the high end of each byte. At depth 2, pixel 5 starts at bit 10, so
    // raw[1] is shifted right by 8 - 2 - 2 = 4 and masked with 3.
    int v = (raw[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
    int x = x0 + i * dx;
    // Comes before the fastCopy test: a copied row has its pixels already but still needs its
    // mask.
    if (m && v == keyIndex) m[x] = 0;
    if (fastCopy) continue;
    switch (bitsPerPixel_) {
      case 1: dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (v << (7 - (x & 7)))); break;
      case 4: dst[x >> 1] = static_cast<uint8_t>(dst[x >> 1] | (v << ((x & 1) ? 0 : 4))); break;
      default: dst[x] = static_cast<uint8_t>(v); break;
    }
  }
}

// Changes only how a later Save lays out the rows. The bitmap is always held as whole rows, so
// nothing has to be converted.
void PngImage::SetInterlaceMethod(int method) {
  if (method != 0 && method != 1) ThrowPng(PngError::UnknownInterlace);
  interlace_ = method;
}

namespace {
// Reads one index from a bitmap row, leftmost pixel in the highest bits. It follows the bitmap's
// depth, not the file's, so a 2-bit image is read as 4-bit here.
int IndexAt(const uint8_t* row, int bitsPerPixel, int x) {
  switch (bitsPerPixel) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
  }
}
}  // namespace

PngTransparency PngImage::TransparencyMode() const {
  if (Empty()) return PngTransparency::None;
  if (colorType_ == 4 || colorType_ == 6) return PngTransparency::PerPixel;
  if (!hasTrns_) return PngTransparency::None;
  // DecodeImageData makes a mask for a palette only when one clear entry is all there is; without
  // one the alpha differs by entry.
  if (colorType_ == 3) return mask_.empty() ? PngTransparency::PerPixel : PngTransparency::SingleColor;
  return PngTransparency::SingleColor;
}

// Gives red in the lowest byte, then green, then blue, gamma included, as PixelColor does. The 0
// returned when there is no such colour equals black, so TransparencyMode has to be asked first.
uint32_t PngImage::TransparentColor() const {
  if (!hasTrns_) return 0;
  auto entry = [&](int i) {
    return uint32_t{colorTable_[i * 4 + 2]} | (uint32_t{colorTable_[i * 4 + 1]} << 8) |
           (uint32_t{colorTable_[i * 4]} << 16);
  };
  switch (colorType_) {
    case 0: {
      // A 16-bit key is reduced to its high byte, matching how the bitmap holds such samples.
      int index = bitDepth_ == 16 ? (trnsGrey_ >> 8) : (trnsGrey_ & ((1 << std::min(bitDepth_, 8)) - 1));
      return entry(index);
    }
    case 2: {
      auto c = [&](int i) -> uint32_t {
        return gammaTable_[bitDepth_ == 16 ? (trnsRgb_[i] >> 8) : (trnsRgb_[i] & 0xFF)];
      };
      return c(0) | (c(1) << 8) | (c(2) << 16);
    }
    case 3:
      // The see-through entry, or failing one with alpha 0 the first entry
      // that is not opaque.
      for (int i = 0; i < 256; ++i)
        if (paletteAlpha_[i] == 0) return entry(i);
      for (int i = 0; i < 256; ++i)
        if (paletteAlpha_[i] != 255) return entry(i);
      return 0;
    default: return 0;
  }
}

uint32_t PngImage::PixelColor(int x, int y) const {
  if (Empty()) ThrowPng(PngError::HeaderNotPresent);
  // Outside the picture the answer is 0, the same value as black, whereas an empty image throws.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = ScanLine(y);
  if (bitsPerPixel_ == 24) {
    const uint8_t* p = row + static_cast<size_t>(x) * 3;
    return uint32_t{p[2]} | (uint32_t{p[1]} << 8) | (uint32_t{p[0]} << 16);
  }
  int i = IndexAt(row, bitsPerPixel_, x);
  return uint32_t{colorTable_[i * 4 + 2]} | (uint32_t{colorTable_[i * 4 + 1]} << 8) |
         (uint32_t{colorTable_[i * 4]} << 16);
}

// Takes a colour laid out as PixelColor returns it. Alpha and mask are not touched, so a
// see-through pixel stays see-through after it is painted.
void PngImage::SetPixelColor(int x, int y, uint32_t color) {
  if (Empty()) ThrowPng(PngError::HeaderNotPresent);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* row = ScanLine(y);
  uint8_t r = color & 0xFF, gr = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (bitsPerPixel_ == 24) {
    uint8_t* p = row + static_cast<size_t>(x) * 3;
    p[0] = b;
    p[1] = gr;
    p[2] = r;
    return;
  }
  // Palette formats take the nearest colour the table has.
  int limit = colorType_ == 3 ? std::min(colorCount_, 1 << bitDepth_) : (bitDepth_ >= 8 ? 256 : 1 << bitDepth_);
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < limit; ++i) {
    long dr = colorTable_[i * 4 + 2] - r, dg = colorTable_[i * 4 + 1] - gr, db = colorTable_[i * 4] - b;
    long dist = dr * dr + dg * dg + db * db;
    // Strictly smaller, so of equally near entries the one with the lowest index is taken. The -1
    // start lets the first entry in.
    if (bestDist < 0 || dist < bestDist) {
      bestDist = dist;
      best = i;
    }
  }
  switch (bitsPerPixel_) {
    // Clears the pixel's bits before setting them, so its neighbours in the same byte survive.
    case 1: row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << (7 - (x & 7)))) | (best << (7 - (x & 7)))); break;
    case 4: {
      int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | (best << shift));
      break;
    }
    default: row[x] = static_cast<uint8_t>(best); break;
  }
}

// Returns rows from the top, four bytes a pixel without padding. An empty image gives an empty
// vector.
std::vector<uint8_t> PngImage::ToRgba() const {
  std::vector<uint8_t> out(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
  uint8_t* o = out.data();
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = ScanLine(y);
    size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x, o += 4) {
      uint8_t alpha = 255;
      if (bitsPerPixel_ == 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * 3;
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      } else {
        int i = IndexAt(row, bitsPerPixel_, x);
        o[0] = colorTable_[i * 4 + 2];
        o[1] = colorTable_[i * 4 + 1];
        o[2] = colorTable_[i * 4];
        if (colorType_ == 3) alpha = paletteAlpha_[i];
      }
      // An alpha array or a mask, where present, overrides the palette's alpha taken above.
      if (!alpha_.empty()) alpha = alpha_[rowStart + x];
      if (!mask_.empty()) alpha = mask_[rowStart + x];
      o[3] = alpha;
      // Fully clear pixels lose their colour, so hidden values do not reach the caller.
      if (alpha == 0) o[0] = o[1] = o[2] = 0;
    }
  }
  return out;
}

std::vector<PngText> PngImage::Texts() const {
  std::vector<PngText> texts;
  for (const PngChunk& c : chunks_) {
    if (c.name != "tEXt" && c.name != "zTXt") continue;
    auto nul = std::find(c.data.begin(), c.data.end(), uint8_t{0});
    // The zero byte separates keyword and text; a chunk without it is left out instead of failing
    // the whole call.
    if (nul == c.data.end()) continue;
    PngText t;
    t.keyword.assign(c.data.begin(), nul);
    if (c.name == "tEXt") {
      t.text.assign(nul + 1, c.data.end());
    } else {
      t.compressed = true;
      // The byte after the separator is the compression method, and 0 is the one defined.
      if (c.data.end() - nul < 2 || nul[1] != 0) continue;
      const uint8_t* in = &*(nul + 2);
      size_t inLen = static_cast<size_t>(c.data.end() - (nul + 2));
      z_stream zs{};
      if (inflateInit(&zs) != Z_OK) continue;
      zs.next_in = const_cast<Bytef*>(in);
      zs.avail_in = static_cast<uInt>(inLen);
      // One byte more than allowed, so a text that is too long shows itself by filling it, while
      // the memory used stays bounded.
      std::string out(kPngMaxTextBytes + 1, '\0');
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      // The whole input and output are offered at once, so anything other than Z_STREAM_END means
      // the text is damaged, cut short or too long, and it is skipped.
      int rc = inflate(&zs, Z_FINISH);
      size_t produced = out.size() - zs.avail_out;
      inflateEnd(&zs);
      if (rc != Z_STREAM_END || produced > kPngMaxTextBytes) continue;
      out.resize(produced);
      t.text = std::move(out);
    }
    texts.push_back(std::move(t));
  }
  return texts;
}

// ---- writing ----

PngImage PngImage::FromBgra(int width, int height, const uint8_t* bgra, bool hasAlpha) {
  if (width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide ||
      int64_t{width} * height > kPngMaxPixels)
    ThrowPng(PngError::SizeExceeds);
  PngImage img;
  uint8_t header[13] = {};
  auto put = [&](int at, uint32_t v) {
    header[at] = static_cast<uint8_t>(v >> 24);
    header[at + 1] = static_cast<uint8_t>(v >> 16);
    header[at + 2] = static_cast<uint8_t>(v >> 8);
    header[at + 3] = static_cast<uint8_t>(v);
  };
  put(0, static_cast<uint32_t>(width));
  put(4, static_cast<uint32_t>(height));
  header[8] = 8;
  header[9] = hasAlpha ? 6 : 2;
  // Goes through the same parser as a file, so stride, depth and the other derived fields are set
  // in one place.
  img.ParseHeader(header, 13);
  // DecodeImageData does not run for an image made this way, so the neutral table is filled in
  // here.
  for (int i = 0; i < 256; ++i) img.gammaTable_[i] = static_cast<uint8_t>(i);
  img.pixels_.assign(img.stride_ * static_cast<size_t>(height), 0);
  if (hasAlpha) img.alpha_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // The source runs from the top with no padding, four bytes a pixel even without alpha; the
    // fourth byte is then ignored.
    const uint8_t* s = bgra + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    uint8_t* d = img.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      d[x * 3] = s[x * 4];
      d[x * 3 + 1] = s[x * 4 + 1];
      d[x * 3 + 2] = s[x * 4 + 2];
      if (hasAlpha) img.alpha_[static_cast<size_t>(y) * width + x] = s[x * 4 + 3];
    }
  }
  // This list decides what Save writes and in which order. The empty IDAT entry marks where the
  // compressed rows go.
  img.chunks_ = {{"IHDR", std::vector<uint8_t>(header, header + 13)}, {"IDAT", {}}, {"IEND", {}}};
  return img;
}

// Built from the members instead of the stored IHDR chunk, so a change made by SetInterlaceMethod
// reaches the file.
std::vector<uint8_t> PngImage::HeaderBytes() const {
  std::vector<uint8_t> h;
  PutBe32(h, static_cast<uint32_t>(width_));
  PutBe32(h, static_cast<uint32_t>(height_));
  h.push_back(static_cast<uint8_t>(bitDepth_));
  h.push_back(static_cast<uint8_t>(colorType_));
  // Compression method and filter method, the two bytes ParseHeader requires to be 0.
  h.push_back(0);
  h.push_back(0);
  h.push_back(static_cast<uint8_t>(interlace_));
  return h;
}

// The inverse of StoreRow: one row of the file's samples from the bitmap.
void PngImage::FetchRow(uint8_t* raw, int y, int x0, int dx, int count) const {
  const uint8_t* src = ScanLine(y);
  size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width_);
  const uint8_t* a = alpha_.empty() ? nullptr : alpha_.data() + rowStart;
  const uint8_t* lo = low_.empty() ? nullptr : low_.data() + rowStart * static_cast<size_t>(lowPerPixel_);
  int ch = Channels(colorType_);
  int bytesPerSample = bitDepth_ == 16 ? 2 : 1;
  if (bitDepth_ >= 8) {
    for (int i = 0; i < count; ++i) {
      int x = x0 + i * dx;
      uint8_t samples[4];
      if (bitsPerPixel_ == 24) {
        const uint8_t* p = src + static_cast<size_t>(x) * 3;
        samples[0] = p[2];
        samples[1] = p[1];
        samples[2] = p[0];
      } else {
        samples[0] = src[x];
      }
      // Alpha is the last sample of a pixel: index 3 with colour, 1 with grey.
      if (a) samples[ch - 1] = a[x];
      uint8_t* o = raw + static_cast<size_t>(i) * ch * bytesPerSample;
      for (int c = 0; c < ch; ++c) {
        if (bytesPerSample == 2) {
          o[c * 2] = samples[c];
          // Puts the kept low byte back behind its high byte, so 16-bit samples regain their full
          // precision.
          o[c * 2 + 1] = lo[static_cast<size_t>(x) * lowPerPixel_ + c];
        } else {
          o[c] = samples[c];
        }
      }
    }
    return;
  }
  // The loop below ORs its samples in, and the buffer still holds an earlier row.
  std::memset(raw, 0, RowBytes(count, bitDepth_));
  for (int i = 0; i < count; ++i) {
    int v = IndexAt(src, bitsPerPixel_, x0 + i * dx) & ((1 << bitDepth_) - 1);
    int bit = i * bitDepth_;
    raw[bit >> 3] = static_cast<uint8_t>(raw[bit >> 3] | (v << (8 - bitDepth_ - (bit & 7))));
  }
}

std::vector<uint8_t> PngImage::EncodeImageData(const PngSaveOptions& options) const {
  z_stream zs{};
  if (deflateInit(&zs, std::clamp(options.compressionLevel, 0, 9)) != Z_OK) ThrowPng(PngError::OutMemory);
  struct Closer {
    z_stream* s;
    ~Closer() { deflateEnd(s); }
  } closer{&zs};
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(65536);
  // Feeds n bytes to deflate and gathers whatever comes out. zlib may hold output back, so the
  // final Z_FINISH call is needed to complete the stream.
  auto pump = [&](const uint8_t* data, size_t n, int flush) {
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = buffer.data();
      zs.avail_out = static_cast<uInt>(buffer.size());
      int rc = deflate(&zs, flush);
      // Z_BUF_ERROR is not a failure here: it says that an extra turn, made because the buffer
      // came back exactly full, found nothing more to do.
      if (rc == Z_STREAM_ERROR) ThrowPngZlib(PngZlibMessage(rc, zs.msg));
      out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
    } while (zs.avail_out == 0 || zs.avail_in > 0);
  };
  // One bit for each of the five filters. An empty choice falls back to pfSub, since every row has
  // to be written with some filter.
  unsigned filters = options.filters & 31u;
  if (filters == 0) filters = pfSub;
  int bits = SampleBits();
  size_t bpp = static_cast<size_t>(std::max(1, bits / 8));
  size_t maxRow = RowBytes(width_, bits);
  std::vector<uint8_t> cur(maxRow), prev(maxRow), best(maxRow + 1), trial(maxRow);
  for (int p = 0; p < PassCount(interlace_); ++p) {
    const PngPass pass = PassGeometry(p, interlace_, width_, height_);
    if (pass.width == 0) continue;
    size_t n = RowBytes(pass.width, bits);
    // Must match the decoder, which also takes the row above a pass's first one as zeros.
    std::fill(prev.begin(), prev.end(), 0);
    for (int y = pass.y0; y < height_; y += pass.dy) {
      FetchRow(cur.data(), y, pass.x0, pass.dx, pass.width);
      long bestScore = -1;
      for (int f = 0; f < 5; ++f) {
        if (!(filters & (1u << f))) continue;
        Filter(f, cur.data(), prev.data(), n, bpp, trial.data());
        // A row whose bytes repeat compresses best: count the bytes equal
        // to one of the two before them.
        long score = 0;
        if (filters != (1u << f)) {
          // For the bytes 0, 0, 5, 0 the score is 2: the second equals its neighbour and the
          // fourth equals the byte two back. With a single filter allowed there is nothing to
          // compare, and the count is skipped.
          for (size_t i = 1; i < n; ++i) score += trial[i] == trial[i - 1] || (i >= 2 && trial[i] == trial[i - 2]);
        }
        // Starting from -1 lets even a score of 0 be taken, so best is filled for every row. On a
        // tie the lower filter number stays.
        if (score > bestScore) {
          bestScore = score;
          best[0] = static_cast<uint8_t>(f);
          std::copy(trial.begin(), trial.begin() + static_cast<ptrdiff_t>(n), best.begin() + 1);
        }
      }
      pump(best.data(), n + 1, Z_NO_FLUSH);
      // What is kept is the unfiltered row, because the filters predict from original bytes and
      // not from filtered ones.
      std::swap(cur, prev);
    }
  }
  pump(nullptr, 0, Z_FINISH);
  return out;
}

// Writes the signature and then the chunks in their stored order. Header and image data are made
// afresh from the members, while the others are copied out as they were read.
std::vector<uint8_t> PngImage::Save(const PngSaveOptions& options) const {
  if (Empty()) ThrowPng(PngError::HeaderNotPresent);
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  auto writeChunk = [&](const char* name, const uint8_t* data, size_t n) {
    PutBe32(file, static_cast<uint32_t>(n));
    // An offset rather than a pointer, because the inserts below may move the vector's memory. The
    // CRC starts at the name, behind the length.
    size_t start = file.size();
    file.insert(file.end(), name, name + 4);
    file.insert(file.end(), data, data + n);
    PutBe32(file, Crc(file.data() + start, n + 4));
  };
  // Small limits are raised to 65535, which also rules out a step of 0 in the loop below; the
  // upper bound is the format's largest chunk length.
  uint32_t maxIdat = std::max<uint32_t>(options.maxIdatSize, 65535);
  maxIdat = std::min<uint32_t>(maxIdat, 0x7FFFFFFF);
  for (const PngChunk& c : chunks_) {
    if (c.name == "IHDR") {
      std::vector<uint8_t> h = HeaderBytes();
      writeChunk("IHDR", h.data(), h.size());
    } else if (c.name == "IDAT") {
      std::vector<uint8_t> data = EncodeImageData(options);
      // Splits the one zlib stream at arbitrary points, which the format permits. With a limit of
      // 65535, 150000 bytes become chunks of 65535, 65535 and 18930.
      for (size_t at = 0; at < data.size(); at += maxIdat)
        writeChunk("IDAT", data.data() + at, std::min<size_t>(maxIdat, data.size() - at));
    } else {
      writeChunk(c.name.c_str(), c.data.data(), c.data.size());
    }
  }
  return file;
}

}  // namespace ui
