#pragma once
// TJpegPicture: JPEG files in the picture system ("jpg", "jpeg"), decoded by
// the platform's GDI+ into a bitmap; the file's bytes are kept for saving.
#include <windows.h>
#include <memory>
#include <vector>

#include "framework/graphic.h"

namespace ui {

class TJpegPicture : public TGraphic {
 public:
  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }
  bool Empty() const override { return bitmap_.Empty(); }
  // The pixels come from the file: resizing is refused (EInvalidGraphic).
  void SetSize(int width, int height) override;
  void Draw(TCanvas& canvas, const RECT& r) const override;
  // A failed load throws EInvalidGraphic naming the GDI+ status and leaves
  // the picture empty.
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const TGraphic& source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TJpegPicture>(); }
  const wchar_t* ClassName() const override { return L"TJpegPicture"; }
  const TBitmap& Bitmap() const { return bitmap_; }

 private:
  TBitmap bitmap_;
  std::vector<uint8_t> bytes_;
};

// Decodes any picture GDI+ reads into 32-bit BGRA rows (top first). Throws
// EInvalidGraphic with the GDI+ status on failure.
RasterImage DecodeWithGdiplus(const uint8_t* data, size_t size);

// Registers "jpg" and "jpeg" with the picture system.
void RegisterJpegPicture();

}  // namespace ui
