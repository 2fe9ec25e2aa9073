#pragma once
// TPngPicture: a PNG in the framework's picture system ("png", "Portable
// Network Graphics"), drawn with no, single-colour or per-pixel
// transparency from the decoded bitmap layout of ui_core.
#include <windows.h>
#include <memory>

#include "framework/graphic.h"
#include "ui/core/png_image.h"

namespace ui {

class TPngPicture : public TGraphic {
 public:
  TPngPicture() = default;

  int Width() const override { return image_.Width(); }
  int Height() const override { return image_.Height(); }
  bool Empty() const override { return image_.Empty(); }
  // A PNG cannot be resized: throws the resize error, nothing changes.
  void SetSize(int width, int height) override;

  void Draw(TCanvas& canvas, const RECT& r) const override;
  // A failed load throws the reader's error (EPngError) and leaves the
  // picture empty.
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  // From another PNG picture (its chunks) or a bitmap (a new colour image,
  // with alpha for a 32-bit one).
  void Assign(const TGraphic& source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TPngPicture>(); }
  const wchar_t* ClassName() const override { return L"TPngPicture"; }

  const PngImage& Image() const { return image_; }
  PngTransparency TransparencyMode() const { return image_.TransparencyMode(); }
  COLORREF TransparentColor() const { return image_.TransparentColor(); }
  // Throws the header error on an empty picture.
  const PngImage& Header() const;
  // Copies the picture to a 32-bit bitmap (alpha kept where there is some).
  void AssignTo(TBitmap& bitmap) const;

  PngSaveOptions saveOptions;

 private:
  void Loaded();
  PngImage image_;
  // Colour and alpha of every pixel (blue, green, red, alpha; rows top
  // first), for the transparent modes.
  std::vector<uint8_t> bgra_;
};

// Registers "png" with the picture system (idempotent).
void RegisterPngPicture();

// The PNG linked into the running executable as RCDATA `name`; null when
// the executable has none or it cannot be read (callers then paint plain
// colours).
std::unique_ptr<TPngPicture> LoadLinkedPng(const wchar_t* name);

}  // namespace ui
