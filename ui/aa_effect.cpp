/*
 * Setters bring a value into range, store it in the TAAEffectValues that all these objects share,
 * and report only if the stored value changed. A report climbs from the shadow, gradient or
 * texture through TAAEffect to the owner, and stops at the first step while that sub-object is
 * off. The sub-objects' own Assign copies without reporting; the TAAEffect methods that call it
 * report once afterwards.
 */
#include "ui/aa_effect.h"

#include <algorithm>
using namespace base;

namespace ui {

namespace {

// Stores `value` into `field`; true when that changed anything.
template <class T>
bool Put(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

void TNotifyClass::Changed() {
  if (onChange_) onChange_(*this);
}

void TEnabledClass::SetEnabled(bool value) {
  if (value == Enabled()) return;
  StoreEnabled(value);
  // Calls the base directly: after switching off, the override would find the object disabled and
  // swallow the report.
  TNotifyClass::Changed();
}

void TEnabledClass::Changed() {
  if (Enabled()) TNotifyClass::Changed();
}

void TAAShadow::SetBlur(int value) {
  // Clamped before the comparison, so setting 150 when 100 is stored reports nothing.
  if (Put(v_.shadowBlur, std::clamp(value, 0, 100))) Changed();
}
void TAAShadow::SetAlpha(int value) {
  if (Put(v_.shadowAlpha, std::clamp(value, 0, 100))) Changed();
}
void TAAShadow::SetColor(TColorRef value) {
  // The top byte is dropped, so two values differing only there count as the same colour.
  if (Put(v_.shadowColor, value & 0xFFFFFFu)) Changed();
}
void TAAShadow::SetOffsetX(int value) {
  if (Put(v_.shadowOffsetX, std::clamp(value, -20, 20))) Changed();
}
void TAAShadow::SetOffsetY(int value) {
  if (Put(v_.shadowOffsetY, std::clamp(value, -20, 20))) Changed();
}
void TAAShadow::Assign(const TAAShadow& source) {
  if (&source == this) return;
  v_.shadow = source.v_.shadow;
  v_.shadowBlur = source.v_.shadowBlur;
  v_.shadowAlpha = source.v_.shadowAlpha;
  v_.shadowColor = source.v_.shadowColor;
  v_.shadowOffsetX = source.v_.shadowOffsetX;
  v_.shadowOffsetY = source.v_.shadowOffsetY;
}

void TAAGradual::SetStyle(TGradualStyle value) {
  // A style outside the enum's range becomes the first one, not the nearest.
  if (value < gsLeftToRight || value > gsCenterToTB) value = gsLeftToRight;
  if (Put(v_.gradualStyle, value)) Changed();
}
void TAAGradual::SetStartColor(TColorRef value) {
  if (Put(v_.gradualStart, value & 0xFFFFFFu)) Changed();
}
void TAAGradual::SetEndColor(TColorRef value) {
  if (Put(v_.gradualEnd, value & 0xFFFFFFu)) Changed();
}
void TAAGradual::Assign(const TAAGradual& source) {
  if (&source == this) return;
  v_.gradual = source.v_.gradual;
  v_.gradualStyle = source.v_.gradualStyle;
  v_.gradualStart = source.v_.gradualStart;
  v_.gradualEnd = source.v_.gradualEnd;
}

TAATexture::TAATexture(TAAEffectValues& values, TPicture& picture, TChangeProc onChange)
    : TEnabledClass(std::move(onChange)), v_(values), picture_(picture) {
  // Goes through the enabled check, so a new picture is reported only while the texture is on.
  picture_.OnChange = [this] { Changed(); };
}
// The picture belongs to the renderer and may live on; its handler must not keep pointing at this
// object.
TAATexture::~TAATexture() { picture_.OnChange = nullptr; }

void TAATexture::SetMode(TTextureMode value) {
  if (value < tmTiled || value > tmNormal) value = tmTiled;
  if (Put(v_.textureMode, value)) Changed();
}
void TAATexture::Assign(const TAATexture& source) {
  if (&source == this) return;
  v_.texture = source.v_.texture;
  v_.textureMode = source.v_.textureMode;
  // The copy reports through the picture; the caller reports once more.
  auto keep = std::move(picture_.OnChange);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly to keep the
  // copy silent.
  picture_.OnChange = nullptr;
  picture_.Assign(source.picture_);
  picture_.OnChange = std::move(keep);
}

// The sub-objects' sender is dropped here: the owner sees this effect as the sender, whichever
// part changed.
TAAEffect::TAAEffect(TAAEffectValues& values, TPicture& texturePicture, TChangeProc onChange)
    : TNotifyClass(std::move(onChange)),
      v_(values),
      shadow_(values, [this](TNotifyClass&) { SubChanged(); }),
      gradual_(values, [this](TNotifyClass&) { SubChanged(); }),
      texture_(values, texturePicture, [this](TNotifyClass&) { SubChanged(); }) {}

template <class T>
void TAAEffect::Store(T& field, T value) {
  if (Put(field, value)) Changed();
}

void TAAEffect::SetShadow(const TAAShadow& value) {
  // Reports even when the settings are equal or the shadow is off, unlike the single setters.
  shadow_.Assign(value);
  Changed();
}
void TAAEffect::SetGradual(const TAAGradual& value) {
  gradual_.Assign(value);
  Changed();
}
void TAAEffect::SetTexture(const TAATexture& value) {
  texture_.Assign(value);
  Changed();
}

void TAAEffect::SetAlpha(int value) { Store(v_.alpha, std::clamp(value, 0, 100)); }
void TAAEffect::SetBlur(int value) { Store(v_.blur, std::clamp(value, 0, 100)); }
// Held at the limit rather than wrapped: 450 becomes 360, not 90.
void TAAEffect::SetAngle(int value) { Store(v_.angle, std::clamp(value, -360, 360)); }
void TAAEffect::SetNoise(int value) { Store(v_.noise, std::clamp(value, 0, 255)); }
void TAAEffect::SetSpray(int value) { Store(v_.spray, std::clamp(value, 0, 100)); }
void TAAEffect::SetOutline(bool value) { Store(v_.outline, value); }
void TAAEffect::SetHorzMirror(bool value) { Store(v_.horzMirror, value); }
void TAAEffect::SetVertMirror(bool value) { Store(v_.vertMirror, value); }

void TAAEffect::SetValues(const TAAEffectValues& values) {
  v_ = values;
  v_.Clamp();
  Changed();
}

void TAAEffect::Assign(const TAAEffect& source) {
  if (&source == this) return;
  v_ = source.v_;
  // The values copied above already cover all three sub-objects, which are views of them; only the
  // texture's picture is stored elsewhere and needs its own copy.
  texture_.Assign(source.texture_);
  Changed();
}

void TAAEffect::LoadFromIni(const TIniText& ini, std::wstring_view section) {
  v_.LoadFromIni(ini, section);
  // The text may hold any number, so the ranges are enforced after reading.
  v_.Clamp();
  Changed();
}

void TAAEffect::SaveToIni(TIniText& ini, std::wstring_view section) const { v_.SaveToIni(ini, section); }

}  // namespace ui
