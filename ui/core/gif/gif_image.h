#pragma once
// The GIF picture as data: logical screen, colour tables, frames with their
// extension blocks and pixel indices, and the tolerant reader and the writer
// of the GIF 87a/89a stream. Portable: drawing and the painter threads are
// the Win32 side's (ui/gif/), which keeps its per-frame bitmaps in the slot
// each frame offers (TGifFrameCache).
//
// The reader takes bytes from outside, so every size it allocates is capped
// (kGifMaxPixels) and every table access is bounded; damage that the
// format's readers have always tolerated (truncated data, stray blocks, a
// missing trailer) loads with warnings and keeps the frames read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "framework/portable/bmp_codec.h"
#include "ui/core/gif/gif_errors.h"

namespace ui {

// A logical screen or frame above this many pixels is refused before any
// allocation, and so is a file whose frames' pixel buffers would add up to
// more.
constexpr int64_t kGifMaxPixels = int64_t{64} << 20;

// A colour value 0x00BBGGRR (red in the low byte).
using TGifColor = uint32_t;
constexpr TGifColor GifRgb(uint8_t r, uint8_t g, uint8_t b) {
  return TGifColor{r} | (TGifColor{g} << 8) | (TGifColor{b} << 16);
}
constexpr uint8_t GifRed(TGifColor c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GifGreen(TGifColor c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GifBlue(TGifColor c) { return static_cast<uint8_t>(c >> 16); }

class TGifImage;
class TGifSubImage;

// Receives warnings of reading and of model operations (severity, text).
using TGifWarningSink = std::function<void(int severity, const std::wstring& text)>;

enum class TGifProgressStage : uint8_t { psStarting, psRunning, psEnding };
// Long operations (loading, saving, copying, converting, optimising,
// rendering) report their stage, a percentage, a redraw hint and what they
// do. A listener may throw to abort the operation.
using TGifProgressEvent =
    std::function<void(TGifProgressStage stage, int percent, bool redraw, const std::wstring& message)>;

class TGifColorMap {
 public:
  TGifColorMap() = default;
  TGifColorMap(const TGifColorMap& other) { Assign(other); }
  TGifColorMap& operator=(const TGifColorMap& other) {
    Assign(other);
    return *this;
  }

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value) { sorted_ = value; }
  void Clear();
  // Throws "Color table overflow" at 256 entries; returns the new index.
  int Add(TGifColor color);
  int AddUnique(TGifColor color);
  void Delete(int index);
  // A bad index warns "Invalid color index" and answers entry 0; an empty
  // table throws "Color table is empty".
  TGifColor Color(int index) const;
  void SetColor(int index, TGifColor color);
  // Exact match, -1 when absent.
  int IndexOf(TGifColor color) const;
  int BitsPerPixel() const;
  // The red, green, blue triples of the entries.
  const uint8_t* Data() const { return entries_.data(); }
  void Assign(const TGifColorMap& other);
  // Reads `count` triples (at most 256).
  void LoadFromStream(base::TStream& stream, int count);
  // The entries padded with black up to 2^BitsPerPixel.
  void SaveToStream(base::TStream& stream) const;
  // Reorders the entries: entry i becomes old entry order[i]; entries past
  // order.size() are dropped.
  void Reorder(const std::vector<int>& order);

  TGifWarningSink warning;
  std::function<void()> OnChanged;

 private:
  void Grow(int needed);
  void Changed() {
    if (OnChanged) OnChanged();
  }
  std::vector<uint8_t> entries_;
  int count_ = 0;
  int capacity_ = 0;
  bool sorted_ = false;
};

// One block of an extension's data: what followed a size byte.
using TGifBlock = std::vector<uint8_t>;

class TGifExtension {
 public:
  explicit TGifExtension(TGifSubImage* owner) : owner_(owner) {}
  virtual ~TGifExtension() = default;
  TGifExtension(const TGifExtension&) = delete;
  TGifExtension& operator=(const TGifExtension&) = delete;

  virtual uint8_t Label() const = 0;
  int Version() const { return 2; }
  // Reads from the introducer byte on.
  void LoadFromStream(base::TStream& stream);
  // Writes from the introducer byte on.
  void SaveToStream(base::TStream& stream) const;
  TGifSubImage* Owner() const { return owner_; }

 protected:
  virtual void LoadBody(base::TStream& stream) = 0;
  virtual void SaveBody(base::TStream& stream) const = 0;
  void Warning(const std::wstring& text) const;

 private:
  TGifSubImage* owner_;
};

class TGifGraphicControlExtension : public TGifExtension {
 public:
  explicit TGifGraphicControlExtension(TGifSubImage* owner);
  ~TGifGraphicControlExtension() override;
  uint8_t Label() const override { return 0xF9; }

  bool Transparent() const { return (packed_ & 1) != 0; }
  void SetTransparent(bool value);
  uint8_t TransparentColorIndex() const { return transparentIndex_; }
  void SetTransparentColorIndex(int index);
  uint16_t Delay() const { return delay_; }
  void SetDelay(uint16_t value) { delay_ = value; }
  bool UserInput() const { return (packed_ & 2) != 0; }
  void SetUserInput(bool value) { packed_ = static_cast<uint8_t>(value ? packed_ | 2 : packed_ & ~2); }
  int Disposal() const { return (packed_ >> 2) & 7; }
  void SetDisposal(int method) { packed_ = static_cast<uint8_t>((packed_ & ~0x1C) | ((method & 7) << 2)); }

 protected:
  void LoadBody(base::TStream& stream) override;
  void SaveBody(base::TStream& stream) const override;

 private:
  uint8_t packed_ = 0;
  uint16_t delay_ = 0;
  uint8_t transparentIndex_ = 0;
};

// Text lines stored one per data sub-block (comment and plain text).
struct TGifLines {
  std::vector<std::string> lines;
  void Load(base::TStream& stream);
  void Save(base::TStream& stream) const;
};

class TGifTextExtension : public TGifExtension {
 public:
  using TGifExtension::TGifExtension;
  uint8_t Label() const override { return 0x01; }
  // The 13-byte record after the label: block size 12, grid left, top,
  // width, height, cell width, cell height, foreground, background.
  uint8_t record[13] = {12};
  TGifLines text;

 protected:
  void LoadBody(base::TStream& stream) override;
  void SaveBody(base::TStream& stream) const override;
};

class TGifCommentExtension : public TGifExtension {
 public:
  using TGifExtension::TGifExtension;
  uint8_t Label() const override { return 0xFE; }
  TGifLines comment;

 protected:
  void LoadBody(base::TStream& stream) override;
  void SaveBody(base::TStream& stream) const override;
};

class TGifApplicationExtension : public TGifExtension {
 public:
  using TGifExtension::TGifExtension;
  uint8_t Label() const override { return 0xFF; }
  // 8 bytes application identifier, 3 bytes authentication code.
  uint8_t identifier[11] = {};

 protected:
  void LoadBody(base::TStream& stream) override;
  void SaveBody(base::TStream& stream) const override;
  // The data after the identifier. This class has no reader of its own: a
  // block it cannot place fails the load instead of guessing.
  virtual void LoadData(base::TStream& stream);
  virtual void SaveData(base::TStream& stream) const;
};

class TGifUnknownAppExtension : public TGifApplicationExtension {
 public:
  using TGifApplicationExtension::TGifApplicationExtension;
  std::vector<TGifBlock> blocks;

 protected:
  void LoadData(base::TStream& stream) override;
  void SaveData(base::TStream& stream) const override;
};

class TGifAppExtNSLoop : public TGifApplicationExtension {
 public:
  explicit TGifAppExtNSLoop(TGifSubImage* owner);
  uint16_t loops = 0;
  uint32_t bufferSize = 0;

 protected:
  void LoadData(base::TStream& stream) override;
  void SaveData(base::TStream& stream) const override;
};

// Whatever a drawing side keeps per frame (its bitmap, mask, palette);
// dropped whenever the frame's pixels or bounds change.
class TGifFrameCache {
 public:
  virtual ~TGifFrameCache() = default;
};

class TGifSubImage {
 public:
  explicit TGifSubImage(TGifImage* image);
  ~TGifSubImage();
  TGifSubImage(const TGifSubImage&) = delete;
  TGifSubImage& operator=(const TGifSubImage&) = delete;

  TGifImage* Image() const { return image_; }
  void Clear();
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream, int imageBitsPerPixel, bool runLength) const;
  // A copy of another frame (of this or another picture).
  void Assign(const TGifSubImage& source);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bounds changes reallocate the pixels when the size changes and enlarge
  // the logical screen (with warnings) when the frame does not fit.
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  bool Interlaced() const { return (packed_ & 0x40) != 0; }
  void SetInterlaced(bool v) { packed_ = static_cast<uint8_t>(v ? packed_ | 0x40 : packed_ & ~0x40); }
  uint8_t Packed() const { return packed_; }
  bool Empty() const { return (pixels_.empty() && fillRow_.empty()) || width_ == 0 || height_ == 0; }

  // A frame whose image data decoded no pixel holds no buffer of its own:
  // every pixel is its fill index (the transparent index, or 0), and each
  // of its rows reads as one row kept for all of them. Anything that writes
  // to its pixels (the non-const Data, Scanline and SetPixel) gives it a
  // buffer first.
  bool Uniform() const { return !fillRow_.empty(); }
  // The pixels the frame's own buffer holds: width x height, or 0 for an
  // empty or uniform frame.
  size_t PixelCount() const { return pixels_.size(); }
  uint8_t* Data();
  // The frame's own buffer; null for a uniform frame, whose rows are read
  // through Scanline.
  const uint8_t* Data() const { return pixels_.data(); }
  void AllocatePixels();
  // Allocates when missing; throws "Image is empty" for a zero size.
  void RequirePixels();
  // Throw "Invalid pixel coordinates" outside the frame.
  uint8_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint8_t index);
  uint8_t* Scanline(int y);
  const uint8_t* Scanline(int y) const;
  // Whether any pixel holds `index`, and whether every pixel does.
  bool HasIndex(uint8_t index) const;
  bool AllIndex(uint8_t index) const;
  // Every pixel index i becomes map[i] (256 entries); a uniform frame stays
  // without a buffer.
  void RemapPixels(const uint8_t* map);

  TGifColorMap& ColorMap() { return localMap_; }
  const TGifColorMap& ColorMap() const { return localMap_; }
  // The local table when it has entries, else the global one when it has
  // entries, else the (empty) local one.
  const TGifColorMap& ActiveColorMap() const;
  TGifColorMap& ActiveColorMap();
  // The colour of a pixel index through the active table; an index past the
  // table (or an empty table) reads as entry 0 (black when there is none).
  TGifColor IndexColor(uint8_t index) const;
  int BitsPerPixel() const { return localMap_.BitsPerPixel(); }
  int Version() const;

  bool Transparent() const { return transparent_; }
  void SetTransparentFlag(bool v) { transparent_ = v; }
  // The frame's transparent colour index (0 when it has none).
  uint8_t TransparentIndex() const;
  TGifGraphicControlExtension* GraphicControlExtension() const { return gce_; }
  void SetGraphicControlExtension(TGifGraphicControlExtension* e) { gce_ = e; }
  // The disposal method of the graphic control extension (0 without one).
  int Disposal() const { return gce_ ? gce_->Disposal() : 0; }
  uint16_t Delay() const { return gce_ ? gce_->Delay() : 0; }

  std::vector<std::unique_ptr<TGifExtension>>& Extensions() { return extensions_; }
  const std::vector<std::unique_ptr<TGifExtension>>& Extensions() const { return extensions_; }
  // Adds an extension the frame then owns; returns it.
  template <typename T>
  T* AddExtension() {
    auto e = std::make_unique<T>(this);
    T* raw = e.get();
    extensions_.push_back(std::move(e));
    return raw;
  }
  void DeleteExtension(TGifExtension* e);

  // Crops the frame to the rectangle of its non-transparent pixels.
  void Crop();

  // The drawing side's per-frame data.
  TGifFrameCache* Cache() const { return cache_.get(); }
  void SetCache(std::unique_ptr<TGifFrameCache> c) { cache_ = std::move(c); }
  void DropCache() { cache_.reset(); }

  void Warning(const std::wstring& text) const;

 private:
  void SetPixelsFromStream(base::TStream& stream);
  // Gives a uniform frame a buffer of its own.
  void Materialize();
  TGifImage* image_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  uint8_t packed_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> fillRow_;  // a uniform frame's one row
  TGifColorMap localMap_;
  std::vector<std::unique_ptr<TGifExtension>> extensions_;
  bool transparent_ = false;
  TGifGraphicControlExtension* gce_ = nullptr;
  std::unique_ptr<TGifFrameCache> cache_;
};

enum class TGifCompression : uint8_t { ckLZW = 0, ckRunLength = 1 };

// TGifTidyOptions bits.
enum : uint8_t {
  toCropBorders = 1,
  toMergeFrames = 2,
  toCleanUp = 4,
  toSortColorTables = 8,
  toReduceColors = 16,
};

class TGifImage {
 public:
  TGifImage();
  ~TGifImage();
  TGifImage(const TGifImage&) = delete;
  TGifImage& operator=(const TGifImage&) = delete;

  void Clear();
  // A failed load throws EGifError (or EStreamError), leaves the stream
  // where the load began and keeps the frames read so far.
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;
  // Copies header, global table and frames.
  void Assign(const TGifImage& source);

  int Width() const { return screenWidth_; }
  int Height() const { return screenHeight_; }
  // Throw "Image width/height too small for contained frames" when a frame
  // would stick out.
  void SetWidth(int w);
  void SetHeight(int h);
  // Enlarges the logical screen for a frame (the caller has warned); the
  // result is capped.
  void GrowScreen(int width, int height);
  uint8_t BackgroundIndex() const { return backgroundIndex_; }
  void SetBackgroundIndex(uint8_t i) { backgroundIndex_ = i; }
  uint8_t AspectRatio() const { return aspect_; }
  uint8_t HeaderPacked() const { return headerPacked_; }
  TGifColor BackgroundColor() const;

  TGifColorMap& GlobalColorMap() { return globalMap_; }
  const TGifColorMap& GlobalColorMap() const { return globalMap_; }

  int Count() const { return static_cast<int>(frames_.size()); }
  TGifSubImage& Frame(int i) { return *frames_.at(static_cast<size_t>(i)); }
  const TGifSubImage& Frame(int i) const { return *frames_.at(static_cast<size_t>(i)); }
  bool Empty() const { return frames_.empty(); }
  // Appends a new empty frame; returns it.
  TGifSubImage& AddFrame();
  // Appends a copy of `source`; returns its index.
  int Add(const TGifSubImage& source);
  void DeleteFrame(int i);
  // Number of frames that carry an image.
  int ImageCount() const;

  int Version() const;
  int ColorResolution() const;
  int BitsPerPixel() const;

  TGifCompression compression = TGifCompression::ckLZW;

  // Warnings of reading and of model operations; also kept in Warnings().
  TGifWarningSink OnGifWarning;
  void Warning(const std::wstring& text);
  const std::vector<std::wstring>& Warnings() const { return warnings_; }

  TGifProgressEvent OnProgress;
  void Progress(TGifProgressStage stage, int percent, bool redraw, const std::wstring& message) const {
    if (OnProgress) OnProgress(stage, percent, redraw, message);
  }

  // Called when the picture's content or palette changed (the drawing side
  // drops what it made of it).
  std::function<void()> OnChanged;
  void Changed() {
    if (OnChanged) OnChanged();
  }

  // Optimises with the options above (Tidy option bits); `reduceGiven`
  // stands for a request of the given-palette reduction method, which the
  // clean-up step refuses.
  void Optimize(uint8_t options, bool reduceGiven = false);
  // Merges frame `index` with the earlier frame `previous`.
  void MergeFrame(int index, int previous);

 private:
  friend class TGifSubImage;
  // Counts a frame's pixel buffer against the load's cap; throws "Image
  // exceeds the size limit" past it.
  void ClaimLoadPixels(int64_t pixels);
  void LoadHeader(base::TStream& stream);
  void SaveHeader(base::TStream& stream, int version) const;
  void OptimizeSteps(uint8_t options);
  void ComputeHeaderPacked();
  // Reports the end of an operation that fails; never throws.
  void EndProgressQuietly(const wchar_t* message) const;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  uint8_t headerPacked_ = 0;
  uint8_t backgroundIndex_ = 0;
  uint8_t aspect_ = 0;
  TGifColorMap globalMap_;
  std::vector<std::unique_ptr<TGifSubImage>> frames_;
  std::vector<std::wstring> warnings_;
  int64_t loadPixels_ = 0;  // pixel buffers the current load has made
};

}  // namespace ui
