// Optimising a picture: fewer pixels (cropped transparent borders),
// fewer colours changes (pixels that repeat the frame below become
// transparent), fewer blocks (extensions nobody reads). Every step keeps
// what the animation shows: frames whose disposal clears their rectangle
// keep their rectangle, and a transparent index is never borrowed where the
// frame's own pixels use it as a colour.
#include <algorithm>
#include <bit>

#include "ui/core/gif/gif_color.h"
#include "ui/core/gif/gif_image.h"

namespace ui {

namespace {

struct Rect {
  int left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

Rect Bounds(const TGifSubImage& f) { return {f.Left(), f.Top(), f.Left() + f.Width(), f.Top() + f.Height()}; }

// Rectangles that don't meet give an inverted result, which Empty() reports: columns 0 to 10 and
// 20 to 30 give left 20, right 10.
Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool UsesIndex(const TGifSubImage& f, uint8_t index) { return f.HasIndex(index); }

}  // namespace

// Compares with one earlier frame only, not with the picture built up so far, so a pixel where
// `previous` is transparent is left alone: what shows through there isn't known here. Disposal 2
// or 3 rules `previous` out, because its pixels are gone from the screen when the later frame is
// drawn.
void TGifImage::MergeFrame(int index, int previous) {
  TGifSubImage& f = Frame(index);
  const TGifSubImage& p = Frame(previous);
  if (f.Empty() || p.Empty()) return;
  if (p.Disposal() == 2 || p.Disposal() == 3) return;
  const Rect r = Intersect(Bounds(f), Bounds(p));
  if (r.Empty()) return;
  const bool sameTable = &f.ActiveColorMap() == &p.ActiveColorMap();
  int transparentIndex = f.Transparent() ? f.TransparentIndex() : -1;
  bool changed = false;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint8_t fi = f.Pixel(x - f.Left(), y - f.Top());
      const uint8_t pi = p.Pixel(x - p.Left(), y - p.Top());
      if (fi == transparentIndex) continue;
      if (p.Transparent() && pi == p.TransparentIndex()) continue;
      const bool same = (sameTable && fi == pi) || f.IndexColor(fi) == p.IndexColor(pi);
      if (!same) continue;
      // Put off until the first matching pixel, so a frame without a match gains neither a table
      // entry nor an extension. No pixel has been rewritten yet, so giving up on a full table
      // leaves the frame as it was.
      if (transparentIndex < 0) {
        // The frame needs a transparent index first.
        TGifColorMap& map = f.ColorMap().Count() > 0 ? f.ColorMap() : GlobalColorMap();
        if (map.Count() >= 256) return;
        if (&map == &GlobalColorMap()) {
          for (int i = 0; i < Count() && transparentIndex < 0; ++i) {
            const TGifSubImage& o = Frame(i);
            if (i != index && o.Transparent() && o.ColorMap().Count() == 0 && !UsesIndex(f, o.TransparentIndex()))
              transparentIndex = o.TransparentIndex();
          }
        }
        if (transparentIndex < 0) transparentIndex = map.Add(GifRgb(0, 0, 0));
        TGifGraphicControlExtension* gce = f.GraphicControlExtension();
        if (!gce) gce = f.AddExtension<TGifGraphicControlExtension>();
        gce->SetTransparentColorIndex(transparentIndex);
        gce->SetTransparent(true);
      }
      f.SetPixel(x - f.Left(), y - f.Top(), static_cast<uint8_t>(transparentIndex));
      changed = true;
    }
  if (changed) {
    f.DropCache();
    Changed();
  }
}

void TGifImage::Optimize(uint8_t options, bool reduceGiven) {
  if (Empty()) return;
  if ((options & toReduceColors) && !(options & toCleanUp) && reduceGiven) throw EGifError(gif_text::kInvalidReduction);
  Progress(TGifProgressStage::psStarting, 0, false, gif_text::kOptimizing);
  try {
    OptimizeSteps(options);
  } catch (...) {
    EndProgressQuietly(gif_text::kOptimizing);
    throw;
  }
  Progress(TGifProgressStage::psEnding, 100, false, gif_text::kOptimizing);
  Changed();
}

// The order of the steps matters. The first clean-up pass relaxes disposals, which lets MergeFrame
// accept more frames; merging makes pixels transparent, which cropping can then use; the last pass
// judges the extensions as merging and cropping left them.
void TGifImage::OptimizeSteps(uint8_t options) {
  // toCleanUp counts twice because it runs in two places: together with toMergeFrames that makes 2
  // + 1 = 3 steps, reported as 33, 66 and 100.
  const int steps =
      std::popcount(static_cast<unsigned>(options & (toSortColorTables | toCleanUp | toMergeFrames | toCropBorders))) +
      ((options & toCleanUp) ? 1 : 0);
  int done = 0;
  auto stepDone = [&] {
    ++done;
    Progress(TGifProgressStage::psRunning, steps ? done * 100 / steps : 100, false, gif_text::kOptimizing);
  };

  if (options & toSortColorTables) {
    if (GlobalColorMap().Count() > 0) SortColorMapByUse(*this, GlobalColorMap());
    for (int i = 0; i < Count(); ++i)
      if (Frame(i).ColorMap().Count() > 0) SortColorMapByUse(*this, Frame(i).ColorMap());
    stepDone();
  }

  if (options & toCleanUp) {
    for (int i = 0; i < Count(); ++i) {
      TGifSubImage& f = Frame(i);
      if (f.Transparent() && f.GraphicControlExtension() && !UsesIndex(f, f.TransparentIndex()))
        f.GraphicControlExtension()->SetTransparent(false);
    }
    // Needs the loop above to have finished for all frames: a next frame whose unused transparency
    // was just switched off now counts as opaque, and only an opaque one can cover this frame.
    for (int i = 0; i + 1 < Count(); ++i) {
      TGifSubImage& f = Frame(i);
      const TGifSubImage& next = Frame(i + 1);
      TGifGraphicControlExtension* gce = f.GraphicControlExtension();
      if (!gce || (gce->Disposal() != 2 && gce->Disposal() != 3) || next.Transparent() || next.Empty()) continue;
      // Disposing of a frame the next one covers whole changes nothing on
      // screen (the next frame must cover this one, not lie inside it).
      if (Intersect(Bounds(f), Bounds(next)) == Bounds(f)) gce->SetDisposal(0);
    }
    stepDone();
  }

  if (options & toMergeFrames) {
    // Runs from the last frame down so that the earlier frame is still unmerged when compared. If
    // a pixel is the same in frames 0, 1 and 2, frame 2 matches 1, then 1 matches 0; going up,
    // frame 1 would already be transparent there and frame 2 would keep its pixel.
    for (int i = Count() - 1; i >= 1; --i) {
      // A frame with disposal 3 gives back what was there before it, so the frame to compare with
      // lies further down.
      int p = i - 1;
      while (p > 0 && Frame(p).GraphicControlExtension() && Frame(p).Disposal() == 3) --p;
      MergeFrame(i, p);
    }
    stepDone();
  }

  if (options & toCropBorders) {
    // Downwards, so that deleting frame i moves only frames already handled.
    for (int i = Count() - 1; i >= 0; --i) {
      TGifSubImage& f = Frame(i);
      // A frame that clears its rectangle afterwards keeps the rectangle.
      if (f.Empty() || !f.Transparent() || f.Disposal() == 2) continue;
      const uint8_t t = f.TransparentIndex();
      const bool allTransparent = f.AllIndex(t);
      if (allTransparent) {
        if (i == 0) continue;  // the first frame starts every pass
        // Read before DeleteFrame, after which `f` must not be used.
        const uint16_t delay = f.Delay();
        DeleteFrame(i);
        TGifSubImage& prev = Frame(i - 1);
        // The deleted frame's time passes to the one before it, held to 16 bits: 65000 + 1000
        // stops at 65535.
        if (delay) {
          TGifGraphicControlExtension* gce = prev.GraphicControlExtension();
          if (!gce) gce = prev.AddExtension<TGifGraphicControlExtension>();
          gce->SetDelay(static_cast<uint16_t>(std::min(65535, gce->Delay() + delay)));
        }
        continue;
      }
      f.Crop();
    }
    stepDone();
  }

  if (options & toCleanUp) {
    for (int i = Count() - 1; i >= 0; --i) {
      TGifSubImage& f = Frame(i);
      std::vector<TGifExtension*> drop;
      for (auto& e : f.Extensions()) {
        TGifExtension* x = e.get();
        // The loop extension survives only on frame 0 of an animation. Frame 0 is reached last, so
        // Count() already reflects the deletions: if frame 1 of two went, the loop goes too.
        if (dynamic_cast<TGifCommentExtension*>(x) || dynamic_cast<TGifTextExtension*>(x) ||
            dynamic_cast<TGifUnknownAppExtension*>(x))
          drop.push_back(x);
        else if (dynamic_cast<TGifAppExtNSLoop*>(x) && !(i == 0 && Count() > 1))
          drop.push_back(x);
      }
      for (TGifExtension* x : drop) f.DeleteExtension(x);
      // To stay, it must say something: transparency, user input or, with more than one frame, a
      // delay or a disposal of 2 or more.
      TGifGraphicControlExtension* gce = f.GraphicControlExtension();
      if (gce && !gce->Transparent() && !gce->UserInput() &&
          ((gce->Delay() == 0 && gce->Disposal() < 2) || Count() == 1))
        f.DeleteExtension(gce);
      if (f.Empty() && f.Extensions().empty()) DeleteFrame(i);
    }
    stepDone();
  }
}

}  // namespace ui
