#pragma once
// Small images drawn again and again over the same pixels: a check box on
// every row of a plain list, the same expand button on every parent. An
// image list's own draw costs a few hundred microseconds on some systems,
// copying a 16 x 16 block a few. A draw in which every pixel depends only on
// the pixel beneath it (masked or alpha-blended images, colour-keyed
// bitmaps; not the dithered blends) gives the same pixels over the same
// background wherever it lands, so the memo keeps what each draw made of
// the block under it and puts that back when it meets the same block again.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <vector>

namespace treeview {

class TGlyphMemo {
 public:
  // What is drawn: the source (an image list or a bitmap), the image in it
  // and whatever else changes its pixels (a foreground colour, a style).
  struct TKey {
    uintptr_t Source = 0;
    int Index = 0;
    uint64_t Extra = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TKey&) const = default;
  };

  TGlyphMemo() = default;
  ~TGlyphMemo();
  TGlyphMemo(const TGlyphMemo&) = delete;
  TGlyphMemo& operator=(const TGlyphMemo&) = delete;

  // Draws Key's image with its top-left at (X, Y) of DC (logical units),
  // through DC's clip region. Paint draws the image at the point it is
  // handed on the DC it is handed: a scratch block holding the pixels found
  // under the image, or DC itself when its coordinates are not plain
  // pixels of a 32-bit bitmap (mirrored, scaled, another depth).
  void Draw(HDC DC, int X, int Y, const TKey& Key, const std::function<void(HDC, int, int)>& Paint);
  // Forgets every result: the images themselves may change between passes.
  void Clear() { entries_.clear(); }

 private:
  struct TEntry {
    TKey Key;
    std::vector<uint32_t> Before, After;
  };
  bool EnsureScratch(int Width, int Height);
  void ReadBlock(int Width, int Height, std::vector<uint32_t>& Out) const;
  void WriteBlock(int Width, int Height, const std::vector<uint32_t>& In);

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<TEntry> entries_;
  std::vector<uint32_t> before_;
};

}  // namespace treeview
