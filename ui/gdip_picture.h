#pragma once
// TGDIPPicture: the bytes of one image file kept exactly as loaded and
// drawn through GDI+, so buttons show PNG, GIF and JPEG glyphs with their
// alpha; BMP data is drawn by the framework, unscaled, with its bottom-left
// colour see-through. Not registered with TPicture: controls own it as a
// property and windows fill it from their resources.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphic.h"

namespace ui {

class TGDIPPicture : public TGraphic {
 public:
  TGDIPPicture() = default;

  // The size as last measured (0 until measured or drawn once).
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const override { return empty_; }
  // The size comes from the image: setting it does nothing.
  void SetSize(int, int) override {}

  // Nothing for an empty picture. Throws EInvalidGraphic("Could not
  // allocate memory for image") when no memory is left for the copy GDI+
  // reads; data GDI+ cannot decode draws nothing.
  void Draw(TCanvas& canvas, const RECT& r) const override;
  // Takes the stream's whole content, measures it and fires OnChange.
  // Data GDI+ cannot decode leaves the picture empty (the bytes are kept).
  void LoadFromStream(base::TStream& stream) override;
  // The whole file; OnClear fires before the measuring and OnChange after
  // it. A missing or unreadable file leaves the picture empty, never throws.
  void LoadFromFile(const std::wstring& path);
  void SaveToStream(base::TStream& stream) const override;

  // From stored window data: the payload whole, not measured, no event.
  void ReadData(base::TStream& stream);
  void WriteData(base::TStream& stream) const { SaveToStream(stream); }

  // Another TGDIPPicture's bytes, a bitmap or a picture container's graphic
  // saved as an image file; then measured. Any other class only makes the
  // picture empty and keeps its bytes.
  void Assign(const TGraphic& source) override;
  void Assign(const TPicture& source);
  // Assigning nothing: the bytes go, OnChange then OnClear fire.
  void Clear();

  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TGDIPPicture>(); }
  const wchar_t* ClassName() const override { return L"TGDIPPicture"; }

  const std::vector<uint8_t>& Data() const { return data_; }
  // Measures the image now; false when there is nothing to measure or GDI+
  // cannot read it.
  bool MeasureImage() const;

  std::function<void(TGDIPPicture& sender)> OnClear;

 private:
  void TakeGraphic(const TGraphic& graphic);

  std::vector<uint8_t> data_;
  bool empty_ = true;
  mutable int width_ = 0;
  mutable int height_ = 0;
};

}  // namespace ui
