#pragma once
// TAALabel: a windowless label whose caption the anti-aliased renderer
// draws (the coloured, shadowed and gradient titles of the windows). An
// opaque label renders into a cached bitmap on its colour or background
// picture; a transparent one blends straight over what lies beneath.
#include <windows.h>
#include <memory>
#include <string>

#include "framework/controls.h"
#include "framework/graphic.h"
#include "framework/std_controls.h"
#include "ui/aa_font.h"

namespace ui {

// TAlignment and TTextLayout are the framework's.
enum class TBackGroundMode { bmTiled, bmStretched, bmCenter, bmNormal };

class TAALabel;

class TAAFontEffect {
 public:
  explicit TAAFontEffect(TAALabel& label) : label_(label) {}

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TAAQuality Quality() const;
  void SetQuality(TAAQuality v);
  TBackGroundMode BackGroundMode() const { return backGroundMode_; }
  void SetBackGroundMode(TBackGroundMode v);
  // The background picture of an opaque label (OnChange of the picture
  // re-renders it).
  TPicture BackGround;
  // The renderer's effect object; its changes re-render the label.
  TAAEffect& FontEffect();
  void SetFontEffect(const TAAEffect& effect);
  void SetFontEffect(const TAAEffectValues& values);
  void Changed();

 private:
  TAALabel& label_;
  bool transparent_ = false;
  TTextLayout layout_ = TTextLayout::tlTop;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TBackGroundMode backGroundMode_ = TBackGroundMode::bmCenter;
};

class TAALabel : public TGraphicControl {
 public:
  explicit TAALabel(TComponent* owner = nullptr);
  ~TAALabel() override;
  const wchar_t* ClassName() const override { return L"TAALabel"; }

  TAAFontEffect Effect{*this};
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  int Border() const { return border_; }
  void SetBorder(int v);

  void SetCaption(const std::wstring& caption) override;
  void Paint(TCanvas& canvas) override;
  // Fits the size (AutoSize), renders the cache of an opaque label and
  // invalidates.
  void Changed();

  TAAFontEx& Renderer() { return renderer_; }

 protected:
  void FontChanged() override { Changed(); }

 private:
  friend class TAAFontEffect;
  // Renders onto `canvas` of the client size.
  void Render(TCanvas& canvas, bool opaque);
  void DrawBackground(TCanvas& canvas);

  TAAFontEx renderer_;
  std::unique_ptr<TBitmap> cache_;
  bool autoSize_ = true;
  int border_ = 0;
  bool painting_ = false;
  bool sizing_ = false;
};

}  // namespace ui
