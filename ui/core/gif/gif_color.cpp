/*
 * Turns 24-bit pixels into palette indices, and reorders a GIF colour table by use. ReduceColors
 * picks or builds a palette, pairs it with a lookup whose indices match that palette's order, and
 * sends the pixels through a ditherer. The ditherer asks the lookup for an index and, in the
 * diffusion kinds, passes the colour error on to pixels still to come. It also owns the scan
 * position, and rows alternate in direction, so the caller reads Column() before each Dither and
 * calls NextLine after each row. SortColorMapByUse works apart from this, on the frames that share
 * one table.
 */
#include "ui/core/gif/gif_color.h"

#include <algorithm>
#include <numeric>

namespace ui {

// ---- lookups ----

TSlowColorLookup::TSlowColorLookup(TGifPalette palette)
    : TColorLookup(static_cast<int>(std::min<size_t>(palette.size(), 256))), palette_(std::move(palette)) {
  // The base class took its count from the palette before the move, cut at 256 as well, so count
  // and table agree and an index fits in a byte.
  if (palette_.size() > 256) palette_.resize(256);
}

int TSlowColorLookup::Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const {
  int best = 0;
  // Larger than the greatest possible distance, 3 x 255 x 255 = 195075, so the first entry is
  // accepted. The strict comparison below gives ties to the lowest index.
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const int dr = palette_[i].r - r, dg = palette_[i].g - g, db = palette_[i].b - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  // With an empty palette, chosen is left as it was and the result is 0.
  if (!palette_.empty()) chosen = palette_[static_cast<size_t>(best)];
  return best;
}

int TNetscapeColorLookup::Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const {
  // Channels snap to six levels 51 apart, going up from 3 below a level: 47 gives level 0 and 48
  // gives level 1. The index must match the order of Web216Palette: (255, 0, 100) has levels 5, 0,
  // 2 and gives 180 + 0 + 2 = 182.
  const int lr = (r + 3) / 51, lg = (g + 3) / 51, lb = (b + 3) / 51;
  chosen = {static_cast<uint8_t>(lr * 51), static_cast<uint8_t>(lg * 51), static_cast<uint8_t>(lb * 51)};
  return 36 * lr + 6 * lg + lb;
}

int TGrayScaleLookup::Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const {
  // The weights add up to 256, so white gives exactly 255 and the result stays within a byte. It
  // doubles as the index into the 256-level grey palette.
  const int l = (77 * r + 150 * g + 29 * b) >> 8;
  chosen = {static_cast<uint8_t>(l), static_cast<uint8_t>(l), static_cast<uint8_t>(l)};
  return l;
}

int TMonochromeLookup::Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const {
  // The limit is 127 x 256 + 1, so a grey of 127 turns black and one of 128 white.
  if (77 * r + 150 * g + 29 * b < 32513) {
    chosen = {0, 0, 0};
    return 0;
  }
  chosen = {255, 255, 255};
  return 1;
}

// ---- ditherers ----

int TDitherEngine::Dither(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) {
  // The plain engine maps each pixel by itself; it only has to move the column on.
  column_ += direction_;
  return lookup_.Lookup(r, g, b, chosen);
}

void TDitherEngine::NextLine() {
  direction_ = -direction_;
  // The next row starts at the edge where this one ended.
  column_ = direction_ > 0 ? 0 : width_ - 1;
}

TDiffusionDitherer::TDiffusionDitherer(const TColorLookup& lookup, int width, std::vector<TDitherTap> kernel,
                                       int divisor)
    : TDitherEngine(lookup, width), kernel_(std::move(kernel)), divisor_(divisor) {
  // The widest sideways reach sets the padding on both sides, and the deepest tap sets how many
  // rows of error are kept, the current one included. Taps past an edge then land in the padding
  // instead of outside the vectors.
  for (const TDitherTap& t : kernel_) {
    margin_ = std::max(margin_, std::abs(t.dx));
    rows_ = std::max(rows_, t.dy + 1);
  }
  for (auto& channel : error_)
    channel.assign(static_cast<size_t>(rows_), std::vector<int32_t>(static_cast<size_t>(width_ + 2 * margin_), 0));
}

int TDiffusionDitherer::Dither(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) {
  const size_t at = static_cast<size_t>(column_ + margin_);
  const uint8_t in[3] = {r, g, b};
  int adjusted[3];
  for (int c = 0; c < 3; ++c) {
    const int e = error_[c][0][at];
    // Stored errors are still multiplied by their weights and are divided only here: an error of
    // 10 through a weight of 7 is kept as 70 and adds (70 + 8) / 16 = 4. The clamp keeps the value
    // in range for the byte casts below.
    adjusted[c] = std::clamp(in[c] + (e + divisor_ / 2) / divisor_, 0, 255);
  }
  const int index = lookup_.Lookup(static_cast<uint8_t>(adjusted[0]), static_cast<uint8_t>(adjusted[1]),
                                   static_cast<uint8_t>(adjusted[2]), chosen);
  const int out[3] = {chosen.r, chosen.g, chosen.b};
  for (int c = 0; c < 3; ++c) {
    // Measured from the adjusted value, not the input, so error received from earlier pixels is
    // handed on too.
    const int diff = adjusted[c] - out[c];
    if (diff == 0) continue;
    // dx is mirrored on right-to-left rows, so that taps in the current row still fall on pixels
    // not yet visited.
    for (const TDitherTap& t : kernel_)
      error_[c][static_cast<size_t>(t.dy)][static_cast<size_t>(column_ + t.dx * direction_ + margin_)] +=
          diff * t.weight;
  }
  column_ += direction_;
  return index;
}

void TDiffusionDitherer::NextLine() {
  for (auto& channel : error_) {
    // The next row's errors move to index 0, and the used row is cleared and becomes the deepest
    // one. Without the clearing, old errors would return some rows later.
    std::rotate(channel.begin(), channel.begin() + 1, channel.end());
    std::fill(channel.back().begin(), channel.back().end(), 0);
  }
  TDitherEngine::NextLine();
}

// Each tap is dx, dy and weight. The weights add up to the divisor, here 7 + 3 + 5 + 1 = 16, so
// the whole error is passed on; the kernels below keep the same rule.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(const TColorLookup& lookup, int width)
    : TDiffusionDitherer(lookup, width, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}, 16) {}

TStuckiDitherer::TStuckiDitherer(const TColorLookup& lookup, int width)
    : TDiffusionDitherer(lookup, width,
                         {{1, 0, 8},
                          {2, 0, 4},
                          {-2, 1, 2},
                          {-1, 1, 4},
                          {0, 1, 8},
                          {1, 1, 4},
                          {2, 1, 2},
                          {-2, 2, 1},
                          {-1, 2, 2},
                          {0, 2, 4},
                          {1, 2, 2},
                          {2, 2, 1}},
                         42) {}

TSierraDitherer::TSierraDitherer(const TColorLookup& lookup, int width)
    : TDiffusionDitherer(lookup, width,
                         {{1, 0, 5},
                          {2, 0, 3},
                          {-2, 1, 2},
                          {-1, 1, 4},
                          {0, 1, 5},
                          {1, 1, 4},
                          {2, 1, 2},
                          {-1, 2, 2},
                          {0, 2, 3},
                          {1, 2, 2}},
                         32) {}

TJaJuNiDitherer::TJaJuNiDitherer(const TColorLookup& lookup, int width)
    : TDiffusionDitherer(lookup, width,
                         {{1, 0, 7},
                          {2, 0, 5},
                          {-2, 1, 3},
                          {-1, 1, 5},
                          {0, 1, 7},
                          {1, 1, 5},
                          {2, 1, 3},
                          {-2, 2, 1},
                          {-1, 2, 3},
                          {0, 2, 5},
                          {1, 2, 3},
                          {2, 2, 1}},
                         48) {}

// Reaches 3 columns sideways and 3 rows down, so it needs the widest padding and the most error
// rows of these kernels.
TSteveArcheDitherer::TSteveArcheDitherer(const TColorLookup& lookup, int width)
    : TDiffusionDitherer(lookup, width,
                         {{2, 0, 32},
                          {-3, 1, 12},
                          {-1, 1, 26},
                          {1, 1, 30},
                          {3, 1, 16},
                          {-2, 2, 12},
                          {0, 2, 26},
                          {2, 2, 12},
                          {-3, 3, 5},
                          {-1, 3, 12},
                          {1, 3, 12},
                          {3, 3, 5}},
                         200) {}

TBurkesDitherer::TBurkesDitherer(const TColorLookup& lookup, int width)
    : TDiffusionDitherer(lookup, width, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}},
                         32) {}

std::unique_ptr<TDitherEngine> MakeDitherer(TGifDitherKind kind, const TColorLookup& lookup, int width) {
  switch (kind) {
    case TGifDitherKind::dkNearest: return std::make_unique<TDitherEngine>(lookup, width);
    case TGifDitherKind::dkFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(lookup, width);
    case TGifDitherKind::dkStucki: return std::make_unique<TStuckiDitherer>(lookup, width);
    case TGifDitherKind::dkSierra: return std::make_unique<TSierraDitherer>(lookup, width);
    case TGifDitherKind::dkJarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(lookup, width);
    case TGifDitherKind::dkStevensonArce: return std::make_unique<TSteveArcheDitherer>(lookup, width);
    case TGifDitherKind::dkBurkes: return std::make_unique<TBurkesDitherer>(lookup, width);
  }
  // Reached only by a value outside the enum; ReduceColors checks for the null and fails.
  return nullptr;
}

// ---- octree ----

struct TColorQuantizer::Node {
  bool leaf = false;
  uint32_t count = 0;
  // Channel sums of the colours gathered in a leaf. They have 64 bits because 255 a pixel would
  // overflow 32 bits after about 16.8 million pixels.
  uint64_t r = 0, g = 0, b = 0;
  std::unique_ptr<Node> child[8];
};

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : root_(std::make_unique<Node>()), maxColors_(std::max(maxColors, 1)), colorBits_(std::clamp(colorBits, 1, 8)) {
  // The lists hold plain pointers to inner nodes by level, while the tree owns the nodes. A node
  // must therefore leave its list before it is destroyed.
  reducible_[0].push_back(root_.get());
}

TColorQuantizer::~TColorQuantizer() = default;

void TColorQuantizer::AddColor(uint8_t r, uint8_t g, uint8_t b) {
  Node* node = root_.get();
  for (int level = 0; !node->leaf; ++level) {
    const int bit = 7 - level;
    // Each level uses the next lower bit of the three channels, red weighing 4, green 2 and blue
    // 1. For (200, 100, 50) the top bits 1, 0, 0 choose child 4, and the next bits 1, 1, 0 choose
    // child 6.
    const int i = (((r >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((b >> bit) & 1);
    if (!node->child[i]) {
      node->child[i] = std::make_unique<Node>();
      Node* made = node->child[i].get();
      // Nodes at depth colorBits_ are leaves, so with at most 8 bits the shift above does not go
      // below bit 0.
      if (level + 1 == colorBits_) {
        made->leaf = true;
        ++leaves_;
      } else {
        // New nodes go to the front, so Reduce folds the latest one of a level first.
        reducible_[static_cast<size_t>(level + 1)].insert(reducible_[static_cast<size_t>(level + 1)].begin(), made);
      }
    }
    node = node->child[i].get();
  }
  ++node->count;
  node->r += r;
  node->g += g;
  node->b += b;
  // One fold may not be enough: a node with a single child becomes a leaf without lowering the
  // count.
  while (leaves_ > maxColors_ && Reduce()) {
  }
}

bool TColorQuantizer::Reduce() {
  // Starts from the deepest level that still has inner nodes. The children of a node found there
  // are all leaves and in no list, so deleting them leaves no stale pointer behind.
  int level = colorBits_ - 1;
  while (level > 0 && reducible_[static_cast<size_t>(level)].empty()) --level;
  auto& list = reducible_[static_cast<size_t>(level)];
  // With everything folded into the root there is nothing left to reduce.
  if (list.empty()) return false;
  Node* node = list.front();
  list.erase(list.begin());
  int children = 0;
  for (auto& c : node->child) {
    if (!c) continue;
    node->count += c->count;
    node->r += c->r;
    node->g += c->g;
    node->b += c->b;
    ++children;
    c.reset();
  }
  node->leaf = true;
  // The children vanish and the node becomes one leaf: folding three children lowers the count by
  // 2.
  leaves_ += 1 - children;
  return true;
}

TGifPalette TColorQuantizer::Palette() const {
  TGifPalette out;
  auto walk = [&](auto&& self, const Node* n) -> void {
    if (n->leaf) {
      if (n->count)
        out.push_back({static_cast<uint8_t>(n->r / n->count), static_cast<uint8_t>(n->g / n->count),
                       static_cast<uint8_t>(n->b / n->count)});
      else
        out.push_back({0, 0, 0});
      return;
    }
    for (const auto& c : n->child)
      if (c) self(self, c.get());
  };
  // Leaves come out in child order, each as the truncated average of its colours. If no colour was
  // added, the root is not a leaf and has no children, so the palette is empty.
  walk(walk, root_.get());
  return out;
}

// ---- palettes ----

TGifPalette Web216Palette() {
  TGifPalette p;
  // Red must be the outermost loop and blue the innermost, as TNetscapeColorLookup computes 36 r +
  // 6 g + b.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)});
  return p;
}

TGifPalette GrayPalette(int levels) {
  if (levels == 4) return {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
  if (levels == 2) return {{0, 0, 0}, {255, 255, 255}};
  // Any level count other than 4 or 2 gets the full ramp, where each index equals its grey level.
  TGifPalette p;
  for (int i = 0; i < 256; ++i)
    p.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  return p;
}

TGifPalette System20Palette() {
  // The order matters: quantising with system colours puts the first ten at the start of the table
  // and the last ten at its end.
  return {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
          {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
          {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
          {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
}

// ---- reduction ----

bool ReduceColors(const uint8_t* rgb, int width, int height, TGifReductionMethod method, TGifDitherKind dither,
                  int reductionBits, const TGifPalette& given, std::vector<uint8_t>& indices, TGifPalette& palette) {
  indices.clear();
  palette.clear();
  // The product is taken in 64 bits so that large sizes cannot overflow before the limit is
  // checked. Both outputs are already cleared, so a failed call leaves them empty.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kGifMaxPixels) return false;
  reductionBits = std::clamp(reductionBits, 1, 8);
  std::unique_ptr<TColorLookup> lookup;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (method) {
    case TGifReductionMethod::crSystem20:
    case TGifReductionMethod::crHalftone256:  // no halftone palette off screen: the system colours stand in
      palette = System20Palette();
      break;
    case TGifReductionMethod::crSystemGray4: palette = GrayPalette(4); break;
    case TGifReductionMethod::crMonochrome:
      palette = GrayPalette(2);
      lookup = std::make_unique<TMonochromeLookup>();
      break;
    case TGifReductionMethod::crGrayScale256:
      palette = GrayPalette(256);
      lookup = std::make_unique<TGrayScaleLookup>();
      break;
    case TGifReductionMethod::crWeb216:
      palette = Web216Palette();
      lookup = std::make_unique<TNetscapeColorLookup>();
      break;
    case TGifReductionMethod::crQuantize:
    case TGifReductionMethod::crQuantizeWithSystem: {
      const bool system = method == TGifReductionMethod::crQuantizeWithSystem;
      // 236 leaves room for the 20 system colours in a table of 256; otherwise 5 reduction bits,
      // for example, allow 32 colours.
      TColorQuantizer q(system ? 236 : 1 << reductionBits, 8);
      for (size_t i = 0; i < n; ++i) q.AddColor(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
      palette = q.Palette();
      if (system) {
        const TGifPalette sys = System20Palette();
        // Pads with black when fewer colours were found, so the last ten system colours still
        // start at index 246.
        palette.resize(236);
        TGifPalette full(sys.begin(), sys.begin() + 10);
        full.insert(full.end(), palette.begin(), palette.end());
        full.insert(full.end(), sys.end() - 10, sys.end());
        palette = std::move(full);
      }
      break;
    }
    case TGifReductionMethod::crGivenPalette: palette = given; break;
    default: return false;
  }
  // A given palette can be empty or too long; indices are bytes, so 256 entries is the limit.
  if (palette.empty() || palette.size() > 256) {
    palette.clear();
    return false;
  }
  // Palettes without a lookup of their own are searched for the nearest entry.
  if (!lookup) lookup = std::make_unique<TSlowColorLookup>(palette);
  std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(dither, *lookup, width);
  if (!ditherer) {
    palette.clear();
    return false;
  }
  indices.assign(n, 0);
  TGifRgb chosen;
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width; ++i) {
      // Taken before Dither, which moves the column on. The position comes from the ditherer and
      // not from i, because on a reversed row i counts up while the column goes down.
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(ditherer->Column());
      indices[at] = static_cast<uint8_t>(ditherer->Dither(rgb[at * 3], rgb[at * 3 + 1], rgb[at * 3 + 2], chosen));
    }
    ditherer->NextLine();
  }
  return true;
}

// ---- sort by use ----

bool SortColorMapByUse(TGifImage& image, TGifColorMap& map) {
  if (map.Count() <= 1) return false;
  const bool global = &map == &image.GlobalColorMap();
  if (global && image.Count() == 0) return false;
  std::vector<TGifSubImage*> frames;
  for (int i = 0; i < image.Count(); ++i) {
    TGifSubImage& f = image.Frame(i);
    // Tables are told apart by address, not by content; frames that use another table must keep
    // their indices.
    if (&f.ActiveColorMap() == &map) frames.push_back(&f);
  }
  // Set here as well because a table already in order returns early below.
  map.SetSorted(true);
  const int count = map.Count();
  std::vector<uint64_t> uses(static_cast<size_t>(count), 0);
  std::vector<bool> needed(static_cast<size_t>(count), false);
  for (TGifSubImage* f : frames) {
    if (f->Uniform()) {
      const uint8_t v = f->Pixel(0, 0);
      // One pixel stands for the whole uniform frame, so it counts with the frame's area.
      if (v < count) uses[v] += static_cast<uint64_t>(f->Width()) * static_cast<uint64_t>(f->Height());
    } else {
      const uint8_t* p = f->Data();
      for (size_t i = 0; i < f->PixelCount(); ++i)
        if (p[i] < count) ++uses[p[i]];
    }
    // A transparent index keeps its entry even when no pixel shows it, or
    // it would point past the table after the unused entries are dropped.
    if (f->Transparent() && f->TransparentIndex() < count) needed[f->TransparentIndex()] = true;
  }
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // Stable, so equally used entries keep their order and a sorted table shows no change. Uses of
  // 5, 9, 0, 9 give the order 1, 3, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return uses[static_cast<size_t>(a)] > uses[static_cast<size_t>(b)]; });
  bool changed = false;
  for (int i = 0; i < count; ++i) changed |= order[static_cast<size_t>(i)] != i;
  // A table already in order is left whole, including unused entries at its end.
  if (!changed) return true;
  // Ends one past the last entry that is used or needed. In the example above entry 2 is unused
  // and falls away, leaving 3 entries, unless it is a transparent index.
  size_t keep = 0;
  for (int i = 0; i < count; ++i)
    if (uses[static_cast<size_t>(order[static_cast<size_t>(i)])] ||
        needed[static_cast<size_t>(order[static_cast<size_t>(i)])])
      keep = static_cast<size_t>(i) + 1;
  // At least one entry stays even when no index counted as used.
  order.resize(std::max<size_t>(keep, 1));
  std::vector<uint8_t> remap(256, 0);
  // Inverts the order, from old index to new: the order 1, 3, 0 sends 1 to 0, 3 to 1 and 0 to 2.
  for (size_t i = 0; i < order.size(); ++i) remap[static_cast<size_t>(order[i])] = static_cast<uint8_t>(i);
  // Indices past the table read as entry 0, and go on doing so.
  for (int i = count; i < 256; ++i) remap[static_cast<size_t>(i)] = remap[0];
  for (TGifSubImage* f : frames) {
    // Pixels and transparent index must go through the same table, or a different colour would
    // turn transparent.
    f->RemapPixels(remap.data());
    if (f->Transparent() && f->GraphicControlExtension())
      f->GraphicControlExtension()->SetTransparentColorIndex(remap[f->TransparentIndex()]);
  }
  map.Reorder(order);
  map.SetSorted(true);
  return true;
}

}  // namespace ui
