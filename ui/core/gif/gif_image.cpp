/*
 * Holds a GIF picture in memory and moves it to and from a stream. The image reads the header and
 * global colour table, then creates frames that read their own extensions, descriptor, local table
 * and pixels; saving runs in the same order. Frames point back to their image for the global
 * table, the screen size, warnings and the load-time pixel budget. A frame's pixels are kept
 * either as a full raster or, when the data gave none, as one row standing for all rows. Changes
 * to a local colour table drop its frame's cache.
 */
#include "ui/core/gif/gif_image.h"

#include <algorithm>
#include <cstring>

#include "ui/core/gif/gif_encoder.h"
#include "ui/core/gif/gif_lzw_decoder.h"
using namespace base;

namespace ui {

using namespace gif_text;

namespace {

// A count of zero or less reads nothing and succeeds, which lets empty tables through. A short
// read throws, so the code after a call can rely on a full buffer.
void ReadExact(TStream& stream, void* buffer, int64_t count) {
  if (count <= 0) return;
  if (stream.Read(buffer, count) != count) throw EGifError(kPrematureEnd);
}

uint8_t ReadByte(TStream& stream) {
  uint8_t b = 0;
  ReadExact(stream, &b, 1);
  return b;
}

// GIF numbers are little-endian: the bytes 0x2C 0x01 give 300.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteByte(TStream& stream, uint8_t b) { stream.WriteBuffer(&b, 1); }

// A frame or screen of this size may be allocated.
void CheckPixels(int64_t width, int64_t height) {
  // The parameters are 64-bit, so the product of two int sizes cannot overflow before it is
  // compared. A size exactly at the cap passes.
  if (width * height > kGifMaxPixels) throw EGifError(kSizeLimit);
}

// The extension registries, searched from the most recent entry backwards.
using ExtensionFactory = std::unique_ptr<TGifExtension> (*)(TGifSubImage*);
// Wraps each constructor in a plain function of one signature, so that the tables below can hold
// pointers to them as constants.
template <typename T>
std::unique_ptr<TGifExtension> Make(TGifSubImage* owner) {
  return std::make_unique<T>(owner);
}
struct LabelEntry {
  uint8_t label;
  ExtensionFactory factory;
};
// The identifier is compared with memcmp over 11 bytes, so a new entry needs exactly that many
// characters; the terminating zero plays no part.
struct AppEntry {
  const char* identifier;  // 11 bytes
  ExtensionFactory factory;
};
constexpr LabelEntry kLabelRegistry[] = {
    {0x01, &Make<TGifTextExtension>},
    {0xF9, &Make<TGifGraphicControlExtension>},
    {0xFE, &Make<TGifCommentExtension>},
    {0xFF, &Make<TGifApplicationExtension>},
};
// Both identifiers share one class. Its constructor sets the first one, but loading overwrites it
// with the bytes read, so a picture that used the second keeps it when saved.
constexpr AppEntry kAppRegistry[] = {
    {"NETSCAPE2.0", &Make<TGifAppExtNSLoop>},
    {"ANIMEXTS1.0", &Make<TGifAppExtNSLoop>},
};

// Finds the class for the extension whose label byte is next in the stream
// and puts the stream back onto that byte.
ExtensionFactory FindExtension(TStream& stream) {
  const int64_t at = stream.Position();
  const uint8_t label = ReadByte(stream);
  ExtensionFactory found = nullptr;
  for (auto it = std::rbegin(kLabelRegistry); it != std::rend(kLabelRegistry); ++it)
    if (it->label == label) {
      found = it->factory;
      break;
    }
  if (!found) throw EGifError(kUnknownExtension);
  // Application extensions are chosen by identifier, so the size byte and the name are read ahead
  // here. An unregistered name goes to the class that keeps raw blocks. Any other size, or a name
  // cut short, keeps the base class from the label table, whose loading throws.
  if (label == 0xFF) {
    uint8_t size = 0;
    if (stream.Read(&size, 1) == 1) {
      uint8_t id[11];
      if (size == 11 && stream.Read(id, 11) == 11) {
        found = &Make<TGifUnknownAppExtension>;
        for (auto it = std::rbegin(kAppRegistry); it != std::rend(kAppRegistry); ++it)
          if (std::memcmp(it->identifier, id, 11) == 0) {
            found = it->factory;
            break;
          }
      } else if (size == 10 && stream.Read(id, 10) == 10) {
        found = &Make<TGifUnknownAppExtension>;
      }
    }
  }
  // The read-ahead is undone. Callers step back one byte more, onto the '!', because an
  // extension's LoadFromStream reads the introducer and the label itself.
  stream.Seek(at, SeekOrigin::Begin);
  return found;
}

}  // namespace

// ---- TGifColorMap ----

void TGifColorMap::Clear() {
  entries_.clear();
  count_ = 0;
  capacity_ = 0;
  sorted_ = false;
  Changed();
}

void TGifColorMap::Grow(int needed) {
  if (needed <= capacity_) return;
  // Capacity goes to 16, then in steps of 32 up to 256: 17 colours give (17 + 31) / 32 * 32 = 32,
  // and 33 give 64. The byte vector always spans the capacity, with zeros in the unused entries.
  const int cap = needed <= 16 ? 16 : std::min(256, (needed + 31) / 32 * 32);
  entries_.resize(static_cast<size_t>(cap) * 3, 0);
  capacity_ = cap;
}

int TGifColorMap::Add(TGifColor color) {
  if (count_ >= 256) throw EGifError(kColorTableOverflow);
  Grow(count_ + 1);
  uint8_t* p = &entries_[static_cast<size_t>(count_) * 3];
  p[0] = GifRed(color);
  p[1] = GifGreen(color);
  p[2] = GifBlue(color);
  ++count_;
  // The new colour is appended whatever its importance, so the table can no longer claim to be
  // sorted.
  sorted_ = false;
  Changed();
  return count_ - 1;
}

// A full table still succeeds when the colour is already there; only a 257th distinct colour
// throws.
int TGifColorMap::AddUnique(TGifColor color) {
  const int i = IndexOf(color);
  return i >= 0 ? i : Add(color);
}

void TGifColorMap::Delete(int index) {
  if (index < 0 || index >= count_) throw EGifError(kInvalidColorIndex);
  entries_.erase(entries_.begin() + index * 3, entries_.begin() + index * 3 + 3);
  // Three zero bytes replace the erased ones, so the vector keeps matching capacity_. Later
  // colours move down by one index, and pixels that refer to them are not adjusted here.
  entries_.insert(entries_.end(), 3, 0);
  --count_;
  Changed();
}

// Reading is more lenient than writing: a bad index warns and yields entry 0, where SetColor
// throws. An empty table has no entry to fall back on and throws.
TGifColor TGifColorMap::Color(int index) const {
  if (count_ == 0) throw EGifError(kColorTableEmpty);
  if (index < 0 || index >= count_) {
    if (warning) warning(1, kInvalidColorIndex);
    index = 0;
  }
  const uint8_t* p = &entries_[static_cast<size_t>(index) * 3];
  return GifRgb(p[0], p[1], p[2]);
}

void TGifColorMap::SetColor(int index, TGifColor color) {
  if (index < 0 || index >= count_) throw EGifError(kInvalidColorIndex);
  uint8_t* p = &entries_[static_cast<size_t>(index) * 3];
  p[0] = GifRed(color);
  p[1] = GifGreen(color);
  p[2] = GifBlue(color);
  Changed();
}

int TGifColorMap::IndexOf(TGifColor color) const {
  auto match = [&](int i) {
    const uint8_t* p = &entries_[static_cast<size_t>(i) * 3];
    return p[0] == GifRed(color) && p[1] == GifGreen(color) && p[2] == GifBlue(color);
  };
  // A sorted table has its important colours first, so the search starts there; otherwise it
  // starts at the latest additions. With duplicate colours this decides the answer: the lowest
  // index when sorted, the highest when not.
  if (sorted_) {
    for (int i = 0; i < count_; ++i)
      if (match(i)) return i;
  } else {
    for (int i = count_ - 1; i >= 0; --i)
      if (match(i)) return i;
  }
  return -1;
}

// The smallest width whose power of two holds the count: 1 or 2 colours need 1 bit, 5 need 3, 256
// need 8. An empty table gives 0, which callers must handle before subtracting 1.
int TGifColorMap::BitsPerPixel() const {
  if (count_ == 0) return 0;
  int b = 1;
  while ((1 << b) < count_) ++b;
  return b;
}

void TGifColorMap::Assign(const TGifColorMap& other) {
  entries_ = other.entries_;
  count_ = other.count_;
  capacity_ = other.capacity_;
  sorted_ = other.sorted_;
  Changed();
}

void TGifColorMap::LoadFromStream(TStream& stream, int count) {
  count = std::clamp(count, 0, 256);
  // The bytes go to a temporary first, so a stream that ends early throws before the present table
  // is touched.
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 3);
  ReadExact(stream, bytes.data(), static_cast<int64_t>(bytes.size()));
  entries_.clear();
  // Forgetting the capacity makes Grow build the storage anew with zeroed spare entries.
  capacity_ = 0;
  Grow(count);
  std::copy(bytes.begin(), bytes.end(), entries_.begin());
  count_ = count;
  sorted_ = false;
  Changed();
}

// The file format knows only table sizes that are powers of two, so the rest is padded with black:
// 5 colours take 3 bits and are written as 8 entries, 3 << 3 = 24 bytes.
void TGifColorMap::SaveToStream(TStream& stream) const {
  if (count_ == 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(3) << BitsPerPixel(), 0);
  std::copy(entries_.begin(), entries_.begin() + count_ * 3, bytes.begin());
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// order[i] is the old index of the colour that moves to place i, and must be a valid entry. The
// copy is needed because a source may already have been overwritten. An order shorter than the
// table drops the remaining colours; pixels must be remapped separately.
void TGifColorMap::Reorder(const std::vector<int>& order) {
  std::vector<uint8_t> old = entries_;
  const int n = std::min<int>(static_cast<int>(order.size()), count_);
  for (int i = 0; i < n; ++i)
    std::memcpy(&entries_[static_cast<size_t>(i) * 3], &old[static_cast<size_t>(order[static_cast<size_t>(i)]) * 3], 3);
  for (int i = n; i < count_; ++i) std::memset(&entries_[static_cast<size_t>(i) * 3], 0, 3);
  count_ = n;
  Changed();
}

// ---- extensions ----

void TGifExtension::Warning(const std::wstring& text) const {
  if (owner_) owner_->Warning(text);
}

void TGifExtension::LoadFromStream(TStream& stream) {
  uint8_t head[2];
  ReadExact(stream, head, 2);
  if (head[0] != '!') throw EGifError(kInvalidIntroducer);
  if (head[1] != Label()) throw EGifError(kExtensionMismatch);
  LoadBody(stream);
}

void TGifExtension::SaveToStream(TStream& stream) const {
  const uint8_t head[2] = {'!', Label()};
  stream.WriteBuffer(head, 2);
  SaveBody(stream);
}

// The first graphic control extension created for a frame becomes the one the frame follows. Later
// ones do not displace it.
TGifGraphicControlExtension::TGifGraphicControlExtension(TGifSubImage* owner) : TGifExtension(owner) {
  if (owner && !owner->GraphicControlExtension()) owner->SetGraphicControlExtension(this);
}

TGifGraphicControlExtension::~TGifGraphicControlExtension() {
  // Only the extension the frame follows may undo the frame's state; destroying a spare one
  // changes nothing. A frame being cleared resets its pointer first, so this is skipped.
  if (Owner() && Owner()->GraphicControlExtension() == this) {
    if (Transparent()) Owner()->SetTransparentFlag(false);
    Owner()->SetGraphicControlExtension(nullptr);
  }
}

void TGifGraphicControlExtension::SetTransparent(bool value) {
  // Bit 0 of the packed byte is the transparency flag. The frame keeps its own copy, which must
  // follow the active extension.
  packed_ = static_cast<uint8_t>(value ? packed_ | 1 : packed_ & ~1);
  if (Owner() && Owner()->GraphicControlExtension() == this) Owner()->SetTransparentFlag(value);
}

// The index is checked against the colours present now, so the table should be filled first: with
// 4 colours, index 4 warns and becomes 0. With no colours at all the index is just limited to
// 0-255.
void TGifGraphicControlExtension::SetTransparentColorIndex(int index) {
  if (Owner()) {
    const int count = Owner()->ActiveColorMap().Count();
    if (count > 0 && index >= count) {
      Warning(kInvalidColorIndex);
      index = 0;
    }
  }
  transparentIndex_ = static_cast<uint8_t>(std::clamp(index, 0, 255));
}

void TGifGraphicControlExtension::LoadBody(TStream& stream) {
  uint8_t b[6];
  // The size byte, flags, two delay bytes, colour index and terminator are read in one go. If they
  // are cut short the fields keep their values and loading goes on with a warning.
  if (stream.Read(b, 6) != 6) {
    Warning(kPrematureEnd);
    return;
  }
  packed_ = b[1];
  delay_ = U16(b + 2);
  transparentIndex_ = b[4];
  if (Transparent() && Owner() && Owner()->GraphicControlExtension() == this) Owner()->SetTransparentFlag(true);
}

void TGifGraphicControlExtension::SaveBody(TStream& stream) const {
  uint8_t b[6] = {4, packed_, 0, 0, transparentIndex_, 0};
  PutU16(b + 2, delay_);
  stream.WriteBuffer(b, 6);
}

void TGifLines::Load(TStream& stream) {
  lines.clear();
  for (;;) {
    uint8_t size = 0;
    // The end of the stream counts as the terminator here, but a block that ends before its
    // announced size throws.
    if (stream.Read(&size, 1) != 1 || size == 0) return;
    char buf[256];
    ReadExact(stream, buf, size);
    // Text stops at the first zero byte within a block; the rest of that block is not kept.
    lines.emplace_back(buf, strnlen(buf, size));
  }
}

// A line over 255 bytes is split, so 300 bytes become blocks of 255 and 45 and load back as two
// lines. An empty line writes nothing, since a zero size would end the list. The caller writes the
// terminator.
void TGifLines::Save(TStream& stream) const {
  for (const std::string& line : lines) {
    size_t at = 0;
    while (at < line.size()) {
      const size_t n = std::min<size_t>(255, line.size() - at);
      WriteByte(stream, static_cast<uint8_t>(n));
      stream.WriteBuffer(line.data() + at, static_cast<int64_t>(n));
      at += n;
    }
  }
}

void TGifTextExtension::LoadBody(TStream& stream) {
  // The size byte and the 12 bytes it announces are kept raw and written back unchanged.
  ReadExact(stream, record, 13);
  text.Load(stream);
}

void TGifTextExtension::SaveBody(TStream& stream) const {
  stream.WriteBuffer(record, 13);
  text.Save(stream);
  WriteByte(stream, 0);
}

void TGifCommentExtension::LoadBody(TStream& stream) { comment.Load(stream); }

void TGifCommentExtension::SaveBody(TStream& stream) const {
  comment.Save(stream);
  WriteByte(stream, 0);
}

void TGifApplicationExtension::LoadBody(TStream& stream) {
  const uint8_t size = ReadByte(stream);
  if (size == 10) {
    std::memset(identifier, 0, sizeof identifier);
  } else if (size < 10) {
    throw EGifError(kAppExtSize);
  }
  ReadExact(stream, identifier, 11);
  // Puts the stream just behind the announced block: a size of 13 skips two bytes, a size of 10
  // gives one back.
  stream.Seek(static_cast<int64_t>(size) - 11, SeekOrigin::Current);
  LoadData(stream);
}

void TGifApplicationExtension::SaveBody(TStream& stream) const {
  WriteByte(stream, 11);
  stream.WriteBuffer(identifier, 11);
  SaveData(stream);
}

void TGifApplicationExtension::LoadData(TStream&) { throw EGifError(kAppExtSize); }

void TGifApplicationExtension::SaveData(TStream& stream) const { WriteByte(stream, 0); }

void TGifUnknownAppExtension::LoadData(TStream& stream) {
  blocks.clear();
  for (;;) {
    uint8_t size = 0;
    if (stream.Read(&size, 1) != 1 || size == 0) return;
    TGifBlock block(size);
    ReadExact(stream, block.data(), size);
    blocks.push_back(std::move(block));
  }
}

void TGifUnknownAppExtension::SaveData(TStream& stream) const {
  for (const TGifBlock& b : blocks) {
    // An empty block would be written as a zero size, which readers take for the end of the list.
    if (b.empty()) continue;
    WriteByte(stream, static_cast<uint8_t>(std::min<size_t>(b.size(), 255)));
    stream.WriteBuffer(b.data(), static_cast<int64_t>(std::min<size_t>(b.size(), 255)));
  }
  WriteByte(stream, 0);
}

TGifAppExtNSLoop::TGifAppExtNSLoop(TGifSubImage* owner) : TGifApplicationExtension(owner) {
  std::memcpy(identifier, "NETSCAPE2.0", 11);
}

// Each sub-block starts with an id whose low three bits tell its kind: 1 carries the loop count, 2
// the buffer size. Other kinds are skipped whole.
void TGifAppExtNSLoop::LoadData(TStream& stream) {
  for (;;) {
    const uint8_t size = ReadByte(stream);
    if (size == 0) return;
    const uint8_t id = ReadByte(stream);
    // Counts the bytes taken from the block, id included. A loop block of size 3 ends with used at
    // 3 and a seek of 0; longer blocks have their extra bytes skipped.
    int used = 1;
    if ((id & 7) == 1) {
      if (size < 3) throw EGifError(kInvalidData);
      uint8_t b[2];
      ReadExact(stream, b, 2);
      loops = U16(b);
      used += 2;
    } else if ((id & 7) == 2) {
      if (size < 5) throw EGifError(kInvalidData);
      uint8_t b[4];
      ReadExact(stream, b, 4);
      // The top byte is widened before the shift, because shifting it as an int could reach the
      // sign bit.
      bufferSize = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) | (uint32_t{b[3]} << 24);
      used += 4;
    }
    stream.Seek(size - used, SeekOrigin::Current);
  }
}

void TGifAppExtNSLoop::SaveData(TStream& stream) const {
  uint8_t b[4] = {3, 1, 0, 0};
  PutU16(b + 2, loops);
  stream.WriteBuffer(b, 4);
  // The loop block is written each time, the buffer block only when a size was set, so a loaded
  // value of 0 is not written back.
  if (bufferSize != 0) {
    const uint8_t c[6] = {5,
                          2,
                          static_cast<uint8_t>(bufferSize),
                          static_cast<uint8_t>(bufferSize >> 8),
                          static_cast<uint8_t>(bufferSize >> 16),
                          static_cast<uint8_t>(bufferSize >> 24)};
    stream.WriteBuffer(c, 6);
  }
  WriteByte(stream, 0);
}

// ---- TGifSubImage ----

TGifSubImage::TGifSubImage(TGifImage* image) : image_(image) {
  // Both callbacks capture this frame's address, so a frame must stay where it was made. The image
  // holds its frames through pointers for that reason to work out.
  localMap_.warning = [this](int, const std::wstring& text) { Warning(text); };
  localMap_.OnChanged = [this] { DropCache(); };
}

TGifSubImage::~TGifSubImage() {
  // The graphic control extension must not touch a half-destroyed frame.
  gce_ = nullptr;
  extensions_.clear();
}

void TGifSubImage::Warning(const std::wstring& text) const {
  if (image_) image_->Warning(text);
}

void TGifSubImage::Clear() {
  // Must come before the extensions are destroyed: the active one would otherwise call back into
  // the frame to clear its flag and pointer.
  gce_ = nullptr;
  extensions_.clear();
  localMap_.Clear();
  pixels_.clear();
  pixels_.shrink_to_fit();
  fillRow_.clear();
  fillRow_.shrink_to_fit();
  cache_.reset();
  width_ = height_ = 0;
  transparent_ = false;
}

// The old buffers are released before the new one is requested, so both never exist together. The
// new raster is filled with index 0; an empty size leaves no pixels.
void TGifSubImage::AllocatePixels() {
  pixels_.clear();
  pixels_.shrink_to_fit();
  fillRow_.clear();
  fillRow_.shrink_to_fit();
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (n) pixels_.assign(n, 0);
}

void TGifSubImage::RequirePixels() {
  if (!pixels_.empty() || Uniform()) return;
  if (width_ == 0 || height_ == 0) throw EGifError(kImageEmpty);
  AllocatePixels();
}

// Turns the one-row form into a full raster, which must happen before a single pixel can differ.
// Afterwards fillRow_ is empty, so the two forms never hold pixels together.
void TGifSubImage::Materialize() {
  if (!Uniform()) return;
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), fillRow_[0]);
  fillRow_.clear();
  fillRow_.shrink_to_fit();
}

uint8_t* TGifSubImage::Data() {
  Materialize();
  return pixels_.data();
}

uint8_t TGifSubImage::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || Empty()) throw EGifError(kInvalidPixel);
  if (Uniform()) return fillRow_[0];
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void TGifSubImage::SetPixel(int x, int y, uint8_t index) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || Empty()) throw EGifError(kInvalidPixel);
  Materialize();
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = index;
  cache_.reset();
}

uint8_t* TGifSubImage::Scanline(int y) {
  if (y < 0 || y >= height_ || Empty()) throw EGifError(kInvalidPixel);
  Materialize();
  // The cache is dropped when the pointer is handed out, not when it is written through, so fetch
  // the row again for later changes.
  cache_.reset();
  return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

// In the one-row form each y returns the same memory. Ask for every row separately rather than
// stepping by the width.
const uint8_t* TGifSubImage::Scanline(int y) const {
  if (y < 0 || y >= height_ || Empty()) throw EGifError(kInvalidPixel);
  if (Uniform()) return fillRow_.data();
  return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

bool TGifSubImage::HasIndex(uint8_t index) const {
  if (Uniform()) return fillRow_[0] == index;
  return std::find(pixels_.begin(), pixels_.end(), index) != pixels_.end();
}

// The map needs an entry for each index in use, 256 to cover any frame. Both forms are passed
// through it, so a one-row frame stays one.
void TGifSubImage::RemapPixels(const uint8_t* map) {
  for (uint8_t& v : pixels_) v = map[v];
  for (uint8_t& v : fillRow_) v = map[v];
  cache_.reset();
}

// True for a frame without pixels, where HasIndex is false.
bool TGifSubImage::AllIndex(uint8_t index) const {
  if (Uniform()) return fillRow_[0] == index;
  return std::all_of(pixels_.begin(), pixels_.end(), [index](uint8_t v) { return v == index; });
}

void TGifSubImage::SetBounds(int left, int top, int width, int height) {
  left = std::clamp(left, 0, 65535);
  top = std::clamp(top, 0, 65535);
  width = std::clamp(width, 0, 65535);
  height = std::clamp(height, 0, 65535);
  // Both the frame and the enlarged screen are checked before anything is stored, so a refused
  // size leaves the old bounds in place.
  CheckPixels(width, height);
  if (image_) {
    CheckPixels(std::max(image_->Width(), left + width), std::max(image_->Height(), top + height));
  }
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // A new size discards the pixels and starts from index 0; a mere move keeps them.
  if (resized) {
    cache_.reset();
    AllocatePixels();
  }
  if (!image_) return;
  bool warned = false;
  if (left + width > image_->Width()) {
    // A screen without a width takes the frame's without a word. Otherwise growth is reported: a
    // screen of 100 with left 90 and width 20 becomes 110 and gives two warnings.
    if (image_->Width() > 0) {
      Warning(kWidthTooSmall);
      warned = true;
    }
    image_->GrowScreen(left + width, image_->Height());
  }
  if (top + height > image_->Height()) {
    if (image_->Height() > 0) {
      Warning(kHeightTooSmall);
      warned = true;
    }
    image_->GrowScreen(image_->Width(), top + height);
  }
  if (warned) Warning(kExceedsScreen);
}

// The local table wins, then the global one. With neither, the empty local table is returned, so
// callers must check Count before reading a colour.
const TGifColorMap& TGifSubImage::ActiveColorMap() const {
  if (localMap_.Count() > 0) return localMap_;
  if (image_ && image_->GlobalColorMap().Count() > 0) return image_->GlobalColorMap();
  return localMap_;
}

TGifColorMap& TGifSubImage::ActiveColorMap() {
  if (localMap_.Count() > 0) return localMap_;
  if (image_ && image_->GlobalColorMap().Count() > 0) return image_->GlobalColorMap();
  return localMap_;
}

// Works like the table's Color but without its warning or exception: an index out of range takes
// entry 0, and no table gives 0.
TGifColor TGifSubImage::IndexColor(uint8_t index) const {
  const TGifColorMap& map = ActiveColorMap();
  if (map.Count() == 0) return 0;
  const uint8_t* p = map.Data() + (index < map.Count() ? index : 0) * 3;
  return GifRgb(p[0], p[1], p[2]);
}

uint8_t TGifSubImage::TransparentIndex() const { return gce_ ? gce_->TransparentColorIndex() : 0; }

// 1 leads to a "GIF87a" header and 2 to "GIF89a", which extensions and the sorted flag of a local
// table require.
int TGifSubImage::Version() const { return localMap_.Sorted() || !extensions_.empty() ? 2 : 1; }

void TGifSubImage::DeleteExtension(TGifExtension* e) {
  auto it = std::find_if(extensions_.begin(), extensions_.end(), [e](const auto& p) { return p.get() == e; });
  if (it == extensions_.end()) return;
  // The object leaves the list before it is destroyed, because its destructor may call back into
  // this frame.
  std::unique_ptr<TGifExtension> gone = std::move(*it);
  extensions_.erase(it);
  gone.reset();
  // If the active control extension was the one removed, its destructor has cleared gce_, and the
  // next one in the list takes over with its transparency.
  if (!gce_)
    for (auto& x : extensions_)
      if (auto* g = dynamic_cast<TGifGraphicControlExtension*>(x.get())) {
        gce_ = g;
        transparent_ = g->Transparent();
        break;
      }
}

void TGifSubImage::Assign(const TGifSubImage& source) {
  Clear();
  left_ = source.left_;
  top_ = source.top_;
  width_ = source.width_;
  height_ = source.height_;
  packed_ = source.packed_;
  pixels_ = source.pixels_;
  fillRow_ = source.fillRow_;
  localMap_.Assign(source.localMap_);
  // Extensions travel through their stream form, so every kind copies.
  TMemoryStream ms;
  for (const auto& e : source.extensions_) e->SaveToStream(ms);
  ms.SetPosition(0);
  while (ms.Position() < ms.Size()) {
    ExtensionFactory make = nullptr;
    // Steps over the '!', since FindExtension expects the label next; the seek below returns to it
    // for the extension's own loading.
    ms.Seek(1, SeekOrigin::Current);
    make = FindExtension(ms);
    ms.Seek(-1, SeekOrigin::Current);
    std::unique_ptr<TGifExtension> e = make(this);
    e->LoadFromStream(ms);
    extensions_.push_back(std::move(e));
  }
  // Set last, because loading the extensions may have changed the flag on the way.
  transparent_ = source.transparent_;
}

// Gathers extensions until an image separator or trailer appears, then reads at most one image.
// Extensions followed by no image leave a frame without pixels, which is still a valid entry.
void TGifSubImage::LoadFromStream(TStream& stream) {
  Clear();
  for (;;) {
    uint8_t b = 0;
    if (stream.Read(&b, 1) != 1) break;
    if (b == ',' || b == ';') {
      stream.Seek(-1, SeekOrigin::Current);
      break;
    }
    if (b != '!') {
      Warning(kInvalidIntroducer);
      stream.Seek(-1, SeekOrigin::Current);
      break;
    }
    const ExtensionFactory make = FindExtension(stream);
    stream.Seek(-1, SeekOrigin::Current);
    std::unique_ptr<TGifExtension> e = make(this);
    e->LoadFromStream(stream);
    extensions_.push_back(std::move(e));
  }

  uint8_t next = 0;
  if (stream.Read(&next, 1) != 1) return;
  stream.Seek(-1, SeekOrigin::Current);
  // Only an image separator starts an image; anything else is left for the
  // frame list to judge.
  if (next != ',') return;

  uint8_t d[10];
  ReadExact(stream, d, 10);
  int left = U16(d + 1), top = U16(d + 3), width = U16(d + 5), height = U16(d + 7);
  packed_ = d[9];
  // A zero size is taken to mean the whole screen, with a warning.
  if (width == 0 || height == 0) {
    width = image_ ? image_->Width() : 0;
    height = image_ ? image_->Height() : 0;
    Warning(kExceedsScreen);
  }
  CheckPixels(width, height);
  if (image_) CheckPixels(std::max(image_->Width(), left + width), std::max(image_->Height(), top + height));
  // The bounds without allocating: the decoder allocates once it knows the
  // fill value.
  width_ = 0;
  height_ = 0;
  left_ = left;
  top_ = top;
  {
    // Enlarges the screen with the warnings of a bounds change.
    const int w = width, h = height;
    width_ = w;
    height_ = h;
    if (image_) {
      bool warned = false;
      if (left + w > image_->Width()) {
        if (image_->Width() > 0) {
          Warning(kWidthTooSmall);
          warned = true;
        }
        image_->GrowScreen(left + w, image_->Height());
      }
      if (top + h > image_->Height()) {
        if (image_->Height() > 0) {
          Warning(kHeightTooSmall);
          warned = true;
        }
        image_->GrowScreen(image_->Width(), top + h);
      }
      if (warned) Warning(kExceedsScreen);
    }
  }
  // The low three bits give the table size: 0 means 2 colours, 7 means 256. The table lies between
  // the descriptor and the pixel data, so it has to be read here.
  if (packed_ & 0x80) localMap_.LoadFromStream(stream, 2 << (packed_ & 7));
  SetPixelsFromStream(stream);
}

void TGifSubImage::SetPixelsFromStream(TStream& stream) {
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (n == 0) {
    // Nothing to hold; the data still have to be consumed.
    uint8_t codeSize = 0;
    if (stream.Read(&codeSize, 1) == 1) SkipGifSubBlocks(stream);
    return;
  }
  // Pixels the data do not reach stay see-through in a transparent frame. This relies on the
  // extensions having been loaded before the image.
  const uint8_t fill = transparent_ ? TransparentIndex() : 0;
  // The buffer is made, and counted against the picture's cap, only once
  // the data give a pixel: frames without data cost a row, however large.
  auto buffer = [&]() -> uint8_t* {
    // The claim comes before the allocation, so a picture over its budget fails without taking the
    // memory.
    if (image_) image_->ClaimLoadPixels(static_cast<int64_t>(n));
    pixels_.assign(n, fill);
    return pixels_.data();
  };
  if (!DecodeGifPixels(stream, width_, height_, Interlaced(), buffer, [this](const wchar_t* text) { Warning(text); }))
    fillRow_.assign(static_cast<size_t>(width_), fill);
}

void TGifSubImage::SaveToStream(TStream& stream, int imageBitsPerPixel, bool runLength) const {
  for (const auto& e : extensions_) e->SaveToStream(stream);
  if (Empty()) return;
  uint8_t packed = packed_;
  const bool local = localMap_.Count() > 0;
  if (local) {
    // The low bits hold the table's bit width less one: 5 colours need 3 bits, stored as 2, which
    // a reader turns into 2 << 2 = 8 entries, just what the table writes.
    packed = static_cast<uint8_t>(0x80 | (localMap_.Sorted() ? 0x20 : 0) | ((localMap_.BitsPerPixel() - 1) & 7));
  } else {
    // Without a local table the bits for its presence, order and size are cleared, while the
    // interlace bit 0x40 is kept.
    packed = static_cast<uint8_t>(packed & 0x58);
  }
  uint8_t d[10] = {','};
  PutU16(d + 1, left_);
  PutU16(d + 3, top_);
  PutU16(d + 5, width_);
  PutU16(d + 7, height_);
  d[9] = packed;
  stream.WriteBuffer(d, 10);
  if (local) localMap_.SaveToStream(stream);
  int bits = 0;
  int maxColor = 0;
  if (local) {
    bits = localMap_.BitsPerPixel();
    maxColor = localMap_.Count();
  } else if (imageBitsPerPixel > 0) {
    // The global table as written: padded to a power of two.
    bits = imageBitsPerPixel;
    maxColor = 1 << bits;
  } else {
    // With no table to check against, any byte value may be written.
    bits = 8;
    maxColor = 256;
  }
  // Must agree with the descriptor already written: with a local table the interlace bit was left
  // out there, so the rows go out in plain order.
  const bool interlaced = !local && (packed & 0x40) != 0;
  std::vector<uint8_t> filled;
  const uint8_t* px = pixels_.data();
  // The encoder wants a full raster, so the single row is expanded into a temporary and the frame
  // itself stays compact.
  if (Uniform()) {
    filled.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), fillRow_[0]);
    px = filled.data();
  }
  EncodeGifPixels(stream, px, width_, height_, interlaced, bits, maxColor, runLength);
}

// Cuts away transparent borders. A frame that is transparent throughout loses its pixels and size
// but keeps its extensions, so its delay survives. Nothing happens when the frame is not
// transparent.
void TGifSubImage::Crop() {
  if (!transparent_ || Empty()) return;
  const uint8_t t = TransparentIndex();
  if (Uniform()) {
    // All or nothing: a frame of one colour is either all transparent or
    // has no transparent border.
    if (fillRow_[0] == t) {
      fillRow_.clear();
      width_ = height_ = 0;
      cache_.reset();
    }
    return;
  }
  // The bounds start inside out, so the first visible pixel sets all four, and x1 still at -1
  // means none was found.
  int x0 = width_, x1 = -1, y0 = height_, y1 = -1;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x)
      if (row[x] != t) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  }
  if (x1 < 0) {
    pixels_.clear();
    width_ = height_ = 0;
    cache_.reset();
    return;
  }
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w == width_ && h == height_) return;
  std::vector<uint8_t> cut(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(&cut[static_cast<size_t>(y) * static_cast<size_t>(w)],
                &pixels_[static_cast<size_t>(y + y0) * static_cast<size_t>(width_) + static_cast<size_t>(x0)],
                static_cast<size_t>(w));
  pixels_ = std::move(cut);
  // The offset moves with the cut, so the picture stays in place: left 10 with three columns
  // removed becomes 13. The width is updated only now because the copy above still steps by the
  // old one.
  left_ += x0;
  top_ += y0;
  width_ = w;
  height_ = h;
  cache_.reset();
}

// ---- TGifImage ----

TGifImage::TGifImage() {
  globalMap_.warning = [this](int, const std::wstring& text) { Warning(text); };
  globalMap_.OnChanged = [this] { Changed(); };
}

// Frames point back to this image, so they are destroyed while its other members still exist.
TGifImage::~TGifImage() { frames_.clear(); }

void TGifImage::Warning(const std::wstring& text) {
  warnings_.push_back(text);
  if (OnGifWarning) OnGifWarning(1, text);
}

void TGifImage::Clear() {
  frames_.clear();
  loadPixels_ = 0;
  globalMap_.Clear();
  screenWidth_ = screenHeight_ = 0;
  backgroundIndex_ = 0;
  aspect_ = 0;
  warnings_.clear();
  ComputeHeaderPacked();
  Changed();
}

void TGifImage::ClaimLoadPixels(int64_t pixels) {
  // The budget covers the frames of one load together, and Clear resets it. Subtracting from the
  // cap avoids an overflow that adding first could cause.
  if (pixels > kGifMaxPixels - loadPixels_) throw EGifError(kSizeLimit);
  loadPixels_ += pixels;
}

void TGifImage::GrowScreen(int width, int height) {
  // The limit is the largest frame offset plus the largest frame size, 65535 + 65535. Despite the
  // name a smaller size is accepted too, which SetWidth and SetHeight use after checking the
  // frames.
  width = std::clamp(width, 0, 131070);
  height = std::clamp(height, 0, 131070);
  CheckPixels(width, height);
  if (width != screenWidth_ || height != screenHeight_) {
    screenWidth_ = width;
    screenHeight_ = height;
    Changed();
  }
}

void TGifImage::SetWidth(int w) {
  for (const auto& f : frames_)
    if (w < f->Left() + f->Width()) throw EGifError(kWidthTooSmall);
  if (w != screenWidth_) GrowScreen(w, screenHeight_);
}

void TGifImage::SetHeight(int h) {
  for (const auto& f : frames_)
    if (h < f->Top() + f->Height()) throw EGifError(kHeightTooSmall);
  if (h != screenHeight_) GrowScreen(screenWidth_, h);
}

TGifColor TGifImage::BackgroundColor() const {
  if (globalMap_.Count() == 0) return 0;
  // The index is tested here so that a stale background index falls back to entry 0 without a
  // warning from Color.
  return globalMap_.Color(backgroundIndex_ < globalMap_.Count() ? backgroundIndex_ : 0);
}

TGifSubImage& TGifImage::AddFrame() {
  frames_.push_back(std::make_unique<TGifSubImage>(this));
  return *frames_.back();
}

int TGifImage::Add(const TGifSubImage& source) {
  auto f = std::make_unique<TGifSubImage>(this);
  // The copy is completed before it joins the list, so a failure leaves the picture as it was.
  f->Assign(source);
  frames_.push_back(std::move(f));
  Changed();
  return Count() - 1;
}

// The index must name an existing frame; it is used without a check.
void TGifImage::DeleteFrame(int i) {
  frames_.erase(frames_.begin() + i);
  Changed();
}

int TGifImage::ImageCount() const {
  return static_cast<int>(std::count_if(frames_.begin(), frames_.end(), [](const auto& f) { return !f->Empty(); }));
}

// 0 means there are no frames, and saving refuses that. The search ends at 2, the highest value a
// frame reports.
int TGifImage::Version() const {
  int v = 0;
  for (const auto& f : frames_) {
    v = std::max(v, f->Version());
    if (v == 2) break;
  }
  return v;
}

int TGifImage::ColorResolution() const {
  int r = globalMap_.BitsPerPixel();
  for (const auto& f : frames_) r = std::max(r, f->BitsPerPixel());
  return r;
}

int TGifImage::BitsPerPixel() const { return ColorResolution(); }

void TGifImage::ComputeHeaderPacked() {
  const int bpp = globalMap_.BitsPerPixel();
  const int res = ColorResolution();
  // Bit 7 marks a global table, bits 4-6 hold the colour resolution less one, bit 3 the sorted
  // flag, bits 0-2 the table's width less one. 16 unsorted global colours and no deeper frame give
  // 0x80 | 0x30 | 0x03 = 0xB3. Taking at least 1 keeps an empty table from giving -1.
  headerPacked_ = static_cast<uint8_t>((globalMap_.Count() > 0 ? 0x80 : 0) | (globalMap_.Sorted() ? 0x08 : 0) |
                                       (((std::max(res, 1) - 1) & 7) << 4) | ((std::max(bpp, 1) - 1) & 7));
}

void TGifImage::Assign(const TGifImage& source) {
  Clear();
  screenWidth_ = source.screenWidth_;
  screenHeight_ = source.screenHeight_;
  headerPacked_ = source.headerPacked_;
  backgroundIndex_ = source.backgroundIndex_;
  aspect_ = source.aspect_;
  globalMap_.Assign(source.globalMap_);
  const size_t total = source.frames_.size();
  for (const auto& f : source.frames_) {
    auto copy = std::make_unique<TGifSubImage>(this);
    copy->Assign(*f);
    frames_.push_back(std::move(copy));
    Progress(TGifProgressStage::psRunning, static_cast<int>(frames_.size() * 100 / total), false, kCopying);
  }
  Changed();
}

void TGifImage::LoadHeader(TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t sig[6];
  ReadExact(stream, sig, 6);
  // Setting bit 0x20 folds capitals to small letters, so "GIF" and "gif" both match. The three
  // version characters are not examined.
  auto isGif = [&] { return (sig[0] | 0x20) == 'g' && (sig[1] | 0x20) == 'i' && (sig[2] | 0x20) == 'f'; };
  if (!isGif()) {
    // Some files carry a 4-byte prefix before the signature.
    stream.Seek(start + 4, SeekOrigin::Begin);
    if (stream.Read(sig, 6) != 6 || !isGif()) throw EGifError(kInvalidSignature);
  }
  uint8_t lsd[7];
  ReadExact(stream, lsd, 7);
  const int w = U16(lsd), h = U16(lsd + 2);
  CheckPixels(w, h);
  screenWidth_ = w;
  screenHeight_ = h;
  headerPacked_ = lsd[4];
  backgroundIndex_ = lsd[5];
  aspect_ = lsd[6];
  if (headerPacked_ & 0x80) {
    globalMap_.LoadFromStream(stream, 2 << (headerPacked_ & 7));
    globalMap_.SetSorted((headerPacked_ & 0x08) != 0);
  } else {
    globalMap_.Clear();
  }
}

void TGifImage::LoadFromStream(TStream& stream) {
  Progress(TGifProgressStage::psStarting, 0, false, kLoading);
  const int64_t start = stream.Position();
  // At least 1, because the progress percentage divides by it.
  const int64_t size = std::max<int64_t>(stream.Size(), 1);
  Clear();
  try {
    LoadHeader(stream);
    for (;;) {
      uint8_t b = 0;
      bool atEnd = false;
      // Stray zero bytes between blocks are skipped without a warning.
      do {
        if (stream.Read(&b, 1) != 1) {
          atEnd = true;
          break;
        }
      } while (b == 0);
      if (atEnd) break;
      if (b == ';') {
        stream.Seek(-1, SeekOrigin::Current);
        break;
      }
      if (b != '!' && b != ',') {
        Warning(kUnknownBlock);
        stream.Seek(-2, SeekOrigin::Current);
        break;
      }
      stream.Seek(-1, SeekOrigin::Current);
      auto frame = std::make_unique<TGifSubImage>(this);
      const int64_t before = stream.Position();
      frame->LoadFromStream(stream);
      frames_.push_back(std::move(frame));
      Progress(TGifProgressStage::psRunning,
               static_cast<int>(std::clamp<int64_t>(stream.Position() * 100 / size, 0, 100)), false, kLoading);
      // A frame that consumed nothing (a stray byte where an image should
      // start) would loop for ever.
      if (stream.Position() == before) {
        frames_.pop_back();
        Warning(kUnknownBlock);
        break;
      }
    }
    uint8_t t = 0;
    // A missing trailer at the end of the stream is accepted silently; only a different byte
    // warns.
    if (stream.Read(&t, 1) == 1 && t != ';') Warning(kInvalidTrailer);
  } catch (const EStreamError&) {
    // On any failure the stream goes back to where loading began and the progress is closed.
    // Low-level stream errors are reported as a premature end, other exceptions pass unchanged.
    stream.Seek(start, SeekOrigin::Begin);
    EndProgressQuietly(kLoading);
    throw EGifError(kPrematureEnd);
  } catch (...) {
    stream.Seek(start, SeekOrigin::Begin);
    EndProgressQuietly(kLoading);
    throw;
  }
  Progress(TGifProgressStage::psEnding, 100, false, kLoading);
  Changed();
}

void TGifImage::EndProgressQuietly(const wchar_t* message) const {
  // The error in flight is the one the caller should see.
  try {
    Progress(TGifProgressStage::psEnding, 0, false, message);
  } catch (...) {
  }
}

void TGifImage::SaveHeader(TStream& stream, int version) const {
  stream.WriteBuffer(version == 1 ? "GIF87a" : "GIF89a", 6);
  const int bpp = globalMap_.BitsPerPixel();
  const int res = ColorResolution();
  // Worked out afresh rather than taken from headerPacked_, since tables and frames may have
  // changed after that was stored.
  const uint8_t packed = static_cast<uint8_t>((globalMap_.Count() > 0 ? 0x80 : 0) | (globalMap_.Sorted() ? 0x08 : 0) |
                                              (((std::max(res, 1) - 1) & 7) << 4) | ((std::max(bpp, 1) - 1) & 7));
  uint8_t lsd[7];
  PutU16(lsd, screenWidth_);
  PutU16(lsd + 2, screenHeight_);
  lsd[4] = packed;
  lsd[5] = backgroundIndex_;
  lsd[6] = aspect_;
  stream.WriteBuffer(lsd, 7);
  if (packed & 0x80) globalMap_.SaveToStream(stream);
}

void TGifImage::SaveToStream(TStream& stream) const {
  Progress(TGifProgressStage::psStarting, 0, false, kSaving);
  try {
    const int version = Version();
    // Checked before the first byte is written, so a picture without frames leaves the stream
    // untouched.
    if (version == 0) throw EGifError(kUnsupportedVersion);
    SaveHeader(stream, version);
    size_t done = 0;
    for (const auto& f : frames_) {
      // Frames without a local table are encoded with the global table's bit width, the same one
      // the header has just announced.
      f->SaveToStream(stream, globalMap_.BitsPerPixel(), compression == TGifCompression::ckRunLength);
      ++done;
      Progress(TGifProgressStage::psRunning, static_cast<int>(done * 100 / frames_.size()), false, kSaving);
    }
    // The trailer ';', at which the loader stops.
    WriteByte(stream, 0x3B);
  } catch (...) {
    EndProgressQuietly(kSaving);
    throw;
  }
  Progress(TGifProgressStage::psEnding, 100, false, kSaving);
}

}  // namespace ui
