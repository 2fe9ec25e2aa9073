/*
 * Loads the skin pictures from a folder into fixed slots and draws or measures them by name. A
 * file passes a size limit and a header check before it is decoded, and its picture replaces the
 * one in the slot only when all of that succeeds. The free functions at the end work on one shared
 * store.
 */
#include "mainwnd/skin_images.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "base/stream.h"
#include "framework/files.h"
#include "ui/png_picture.h"
using namespace base;
using namespace ui;

namespace mainwnd {

namespace {

constexpr int64_t kMaxFileBytes = 32 * 1024 * 1024;

// The top byte is widened before the shift: as a plain int, a byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t U32le(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint32_t U32be(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The size a BMP or PNG header claims, checked before any decoding so that
// a damaged or hostile header cannot make the decoder take gigabytes.
bool SizeIsSane(const std::vector<uint8_t>& b, bool bitmap) {
  int64_t w = 0, h = 0;
  if (bitmap) {
    // 26 bytes reach to the end of the height field, which takes up offsets 22 to 25.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t header = U32le(&b[14]);
    // The 12-byte core header stores unsigned 16-bit sides: the bytes 0x80 0x02 give a width of
    // 640.
    if (header == 12) {
      w = b[18] | (b[19] << 8);
      h = b[20] | (b[21] << 8);
    } else {
      w = static_cast<int32_t>(U32le(&b[18]));
      h = static_cast<int32_t>(U32le(&b[22]));
      // A negative height marks a bitmap stored top row first, so -480 counts as 480. In 64 bits
      // even the lowest 32-bit value can be negated.
      if (h < 0) h = -h;
    }
  } else {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature, the first chunk's length and type, and the width and height at
    // offsets 16 and 20.
    if (b.size() < 24 || !std::equal(kSignature, kSignature + 8, b.begin())) return false;
    w = U32be(&b[16]);
    h = U32be(&b[20]);
  }
  return w > 0 && h > 0 && w <= TSkinImages::kMaxSide && h <= TSkinImages::kMaxSide;
}

std::unique_ptr<TGraphic> NewPicture(int slot) {
  if (SkinImageIsBitmap(slot)) return std::make_unique<TBitmap>();
  return std::make_unique<TPngPicture>();
}

// The picture of a good file, or null.
std::unique_ptr<TGraphic> LoadPicture(const std::wstring& path, int slot) {
  try {
    if (!fw::FileExists(path)) return nullptr;
    TMemoryStream bytes;
    {
      TFileStream file(path, TFileStream::Mode::OpenRead);
      // Checked on the file before its bytes are copied into memory.
      if (file.Size() > kMaxFileBytes) return nullptr;
      bytes.LoadFromStream(file);
    }
    if (!SizeIsSane(bytes.Bytes(), SkinImageIsBitmap(slot))) return nullptr;
    bytes.Seek(0, SeekOrigin::Begin);
    auto picture = NewPicture(slot);
    picture->LoadFromStream(bytes);
    if (picture->Empty()) return nullptr;
    return picture;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// The store keeps ownership: the pointer is dead once Free runs or a later Load replaces the
// picture.
TGraphic* TSkinImages::Find(std::wstring_view name) const { return Slot(SkinImageSlot(name)); }

TGraphic* TSkinImages::Slot(int slot) const {
  if (slot < 0 || slot >= kSkinImageCount) return nullptr;
  return slots_[static_cast<size_t>(slot)].get();
}

int TSkinImages::Load(const std::wstring& folder) {
  std::wstring prefix = folder;
  if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
  RegisterPngPicture();
  int loaded = 0;
  for (int i = 0; i < kSkinImageCount; ++i) {
    auto& slot = slots_[static_cast<size_t>(i)];
    // The slot is made even if its file turns out to be bad, so after a load Find gives an empty
    // picture instead of null.
    if (!slot) slot = NewPicture(i);
    if (auto picture = LoadPicture(prefix + SkinImageNames()[static_cast<size_t>(i)], i)) {
      slot = std::move(picture);
      ++loaded;
    }
  }
  return loaded;
}

void TSkinImages::Free() {
  for (auto& slot : slots_) slot.reset();
}

int TSkinImages::Width(std::wstring_view name) const {
  const TGraphic* g = Find(name);
  return g && !g->Empty() ? g->Width() : 0;
}

int TSkinImages::Height(std::wstring_view name) const {
  const TGraphic* g = Find(name);
  return g && !g->Empty() ? g->Height() : 0;
}

void TSkinImages::Draw(TCanvas& canvas, std::wstring_view name, int x, int y) const {
  const TGraphic* g = Find(name);
  if (!g || g->Empty()) return;
  g->Draw(canvas, RECT{x, y, x + g->Width(), y + g->Height()});
}

TSkinImages& SkinImages() {
  static TSkinImages store;
  return store;
}

TGraphic* FindSkinImage(std::wstring_view name) { return SkinImages().Find(name); }
int LoadSkinImages(const std::wstring& folder) { return SkinImages().Load(folder); }
void FreeSkinImages() { SkinImages().Free(); }

}  // namespace mainwnd
