/*
 * Keeps a label's size, its cached picture and the screen in step with its settings. Changes to
 * the caption, the font or an effect end in TAALabel::Changed, which measures the text if the
 * label sizes itself, renders an opaque label into cache_ and invalidates. Paint then copies the
 * cache, or runs Render straight on the target if the label is transparent. Measuring and drawing
 * share one renderer, which is given a canvas before each use and loses it afterwards.
 */
#include "ui/aa_label.h"

#include <algorithm>

namespace ui {

void TAAFontEffect::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Changed();
}
void TAAFontEffect::SetLayout(TTextLayout v) {
  if (v == layout_) return;
  layout_ = v;
  Changed();
}
void TAAFontEffect::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Changed();
}
TAAQuality TAAFontEffect::Quality() const { return label_.renderer_.Quality(); }
void TAAFontEffect::SetQuality(TAAQuality v) {
  if (v == Quality()) return;
  label_.renderer_.SetQuality(v);
  Changed();
}
void TAAFontEffect::SetBackGroundMode(TBackGroundMode v) {
  if (v == backGroundMode_) return;
  backGroundMode_ = v;
  Changed();
}
TAAEffect& TAAFontEffect::FontEffect() { return label_.renderer_.FontEffect; }
// No call to Changed here: that is left to the handler the label's constructor sets on the
// renderer's FontEffect.
void TAAFontEffect::SetFontEffect(const TAAEffect& effect) { label_.renderer_.FontEffect.Assign(effect); }
void TAAFontEffect::SetFontEffect(const TAAEffectValues& values) { label_.renderer_.FontEffect.SetValues(values); }
void TAAFontEffect::Changed() { label_.Changed(); }

TAALabel::TAALabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 46, 12);
  Effect.BackGround.OnChange = [this] { Changed(); };
  renderer_.FontEffect.SetOnChange([this](TNotifyClass&) { Changed(); });
}

TAALabel::~TAALabel() = default;

void TAALabel::SetAutoSize(bool v) {
  autoSize_ = v;
  Changed();
}

void TAALabel::SetBorder(int v) {
  border_ = std::max(0, v);
  Changed();
}

void TAALabel::SetCaption(const std::wstring& caption) {
  // The base class must store the text first, since Changed measures and draws what Caption()
  // returns.
  TGraphicControl::SetCaption(caption);
  Changed();
}

void TAALabel::Changed() {
  // If SetBounds below leads back here, the flag stops a second round of measuring inside the
  // first.
  if (sizing_) return;
  if (autoSize_) {
    // Measured with the label's font on a scratch canvas: the size must be
    // right before the first paint.
    TBitmap scratch(1, 1);
    scratch.Canvas().Font().Assign(EffectiveFont());
    renderer_.SetCanvas(&scratch.Canvas());
    const SIZE s = renderer_.TextExtent(Caption());
    // The scratch bitmap dies at the end of this block, so the renderer must let go of its canvas.
    renderer_.SetCanvas(nullptr);
    int w = Width(), h = Height();
    const TAlign a = Align();
    // Only the dimension the alignment leaves free follows the text. Text of 40 x 12 with a border
    // of 2 wants 44 x 16, but under alTop only the 16 is applied and the width stays.
    if (a == TAlign::alNone || a == TAlign::alLeft || a == TAlign::alRight) w = s.cx + 2 * border_;
    if (a == TAlign::alNone || a == TAlign::alTop || a == TAlign::alBottom) h = s.cy + 2 * border_;
    if (w != Width() || h != Height()) {
      sizing_ = true;
      SetBounds(Left(), Top(), w, h);
      sizing_ = false;
    }
  }
  if (!Effect.Transparent()) {
    if (!cache_) cache_ = std::make_unique<TBitmap>();
    cache_->SetSize(std::max(1, Width()), std::max(1, Height()));
    Render(cache_->Canvas(), true);
  } else {
    cache_.reset();
  }
  Invalidate();
}

void TAALabel::DrawBackground(TCanvas& canvas) {
  const int w = Width(), h = Height();
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(RECT{0, 0, w, h});
  const TGraphic* g = Effect.BackGround.Graphic();
  if (!g || g->Empty()) return;
  const int pw = g->Width(), ph = g->Height();
  switch (Effect.BackGroundMode()) {
    case TBackGroundMode::bmTiled:
      // The steps are at least 1, or a picture with a zero side would loop for ever.
      for (int y = 0; y < h; y += std::max(1, ph))
        for (int x = 0; x < w; x += std::max(1, pw)) g->Draw(canvas, RECT{x, y, x + pw, y + ph});
      break;
    case TBackGroundMode::bmStretched:
      if (dynamic_cast<const TIcon*>(g)) {
        // An icon is put on the label's colour at its own size first.
        TBitmap b(pw, ph);
        b.Canvas().Brush().SetColor(Color());
        b.Canvas().FillRect(RECT{0, 0, pw, ph});
        g->Draw(b.Canvas(), RECT{0, 0, pw, ph});
        b.Draw(canvas, RECT{0, 0, w, h});
      } else {
        g->Draw(canvas, RECT{0, 0, w, h});
      }
      break;
    case TBackGroundMode::bmCenter: {
      const int x = (w - pw) / 2, y = (h - ph) / 2;
      g->Draw(canvas, RECT{x, y, x + pw, y + ph});
      break;
    }
    case TBackGroundMode::bmNormal: g->Draw(canvas, RECT{0, 0, pw, ph}); break;
  }
}

void TAALabel::Render(TCanvas& canvas, bool opaque) {
  canvas.Font().Assign(EffectiveFont());
  renderer_.SetCanvas(&canvas);
  const std::wstring& text = Caption();
  const SIZE s = renderer_.TextExtent(text);
  const int cw = Width(), ch = Height();
  int x = border_, y = border_;
  switch (Effect.Alignment()) {
    case TAlignment::taLeftJustify: x = border_; break;
    // With width 100, border 2 and text 40 wide, x is 58. Centring leaves the border out and gives
    // 30.
    case TAlignment::taRightJustify: x = cw - border_ - s.cx; break;
    case TAlignment::taCenter: x = (cw - s.cx) / 2; break;
  }
  switch (Effect.Layout()) {
    case TTextLayout::tlTop: y = border_; break;
    case TTextLayout::tlCenter: y = (ch - s.cy) / 2; break;
    case TTextLayout::tlBottom: y = ch - border_ - s.cy; break;
  }
  if (opaque) {
    DrawBackground(canvas);
  } else {
    canvas.Brush().SetColor(Color());
  }
  // Must come after DrawBackground, which sets the brush solid: with a solid brush the blend would
  // fill the ground over the picture.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  renderer_.TextOut(x, y, text);
  renderer_.SetCanvas(nullptr);
}

void TAALabel::Paint(TCanvas& canvas) {
  if (painting_) return;
  painting_ = true;
  // Clears the flag on the early return and on an exception too; otherwise the label would never
  // paint again.
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{painting_};
  if (Effect.Transparent()) {
    Render(canvas, false);
    return;
  }
  // Catches a size that changed without the cache being rendered for it.
  if (!cache_ || cache_->Width() != std::max(1, Width()) || cache_->Height() != std::max(1, Height())) {
    if (!cache_) cache_ = std::make_unique<TBitmap>();
    cache_->SetSize(std::max(1, Width()), std::max(1, Height()));
    Render(cache_->Canvas(), true);
  }
  ::BitBlt(canvas.Handle(), 0, 0, Width(), Height(), cache_->Canvas().Handle(), 0, 0, SRCCOPY);
}

}  // namespace ui
