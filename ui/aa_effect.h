#pragma once
// The renderer's effect settings as objects that report their changes: a
// shadow, gradient or texture setting tells its effect, the effect tells
// its owner (the label re-renders). A shadow, gradient or texture that is
// switched off keeps its settings without reporting them, so a label does
// not repaint for a change that cannot show; switching it on or off always
// reports. The objects are views over the renderer's TAAEffectValues and
// texture picture, which the renderer draws from.
#include <functional>
#include <string_view>

#include "framework/graphic.h"
#include "ui/core/aa_mask.h"

namespace ui {

class TNotifyClass {
 public:
  using TChangeProc = std::function<void(TNotifyClass& sender)>;
  explicit TNotifyClass(TChangeProc onChange = {}) : onChange_(std::move(onChange)) {}
  virtual ~TNotifyClass() = default;
  TNotifyClass(const TNotifyClass&) = delete;
  TNotifyClass& operator=(const TNotifyClass&) = delete;

  void SetOnChange(TChangeProc onChange) { onChange_ = std::move(onChange); }

 protected:
  // Reports to the change procedure with this object as the sender.
  virtual void Changed();

 private:
  TChangeProc onChange_;
};

class TEnabledClass : public TNotifyClass {
 public:
  using TNotifyClass::TNotifyClass;
  virtual bool Enabled() const = 0;
  void SetEnabled(bool value);

 protected:
  // Passed on only while enabled.
  void Changed() override;
  virtual void StoreEnabled(bool value) = 0;
};

class TAAShadow : public TEnabledClass {
 public:
  explicit TAAShadow(TAAEffectValues& values, TChangeProc onChange = {})
      : TEnabledClass(std::move(onChange)), v_(values) {}
  bool Enabled() const override { return v_.shadow; }
  int Blur() const { return v_.shadowBlur; }
  void SetBlur(int value);  // 0..100
  int Alpha() const { return v_.shadowAlpha; }
  void SetAlpha(int value);  // 0..100
  TColorRef Color() const { return v_.shadowColor; }
  void SetColor(TColorRef value);
  int OffsetX() const { return v_.shadowOffsetX; }
  void SetOffsetX(int value);  // -20..20
  int OffsetY() const { return v_.shadowOffsetY; }
  void SetOffsetY(int value);  // -20..20
  void Assign(const TAAShadow& source);

 protected:
  void StoreEnabled(bool value) override { v_.shadow = value; }

 private:
  TAAEffectValues& v_;
};

class TAAGradual : public TEnabledClass {
 public:
  explicit TAAGradual(TAAEffectValues& values, TChangeProc onChange = {})
      : TEnabledClass(std::move(onChange)), v_(values) {}
  bool Enabled() const override { return v_.gradual; }
  TGradualStyle Style() const { return v_.gradualStyle; }
  void SetStyle(TGradualStyle value);
  TColorRef StartColor() const { return v_.gradualStart; }
  void SetStartColor(TColorRef value);
  TColorRef EndColor() const { return v_.gradualEnd; }
  void SetEndColor(TColorRef value);
  void Assign(const TAAGradual& source);

 protected:
  void StoreEnabled(bool value) override { v_.gradual = value; }

 private:
  TAAEffectValues& v_;
};

class TAATexture : public TEnabledClass {
 public:
  // `picture` is the renderer's; its changes report like any setting.
  TAATexture(TAAEffectValues& values, TPicture& picture, TChangeProc onChange = {});
  ~TAATexture() override;
  bool Enabled() const override { return v_.texture; }
  TTextureMode Mode() const { return v_.textureMode; }
  void SetMode(TTextureMode value);
  TPicture& Picture() { return picture_; }
  void Assign(const TAATexture& source);

 protected:
  void StoreEnabled(bool value) override { v_.texture = value; }

 private:
  TAAEffectValues& v_;
  TPicture& picture_;
};

class TAAEffect : public TNotifyClass {
 public:
  TAAEffect(TAAEffectValues& values, TPicture& texturePicture, TChangeProc onChange = {});

  TAAShadow& Shadow() { return shadow_; }
  TAAGradual& Gradual() { return gradual_; }
  TAATexture& Texture() { return texture_; }
  // Copy the given object's settings and report.
  void SetShadow(const TAAShadow& value);
  void SetGradual(const TAAGradual& value);
  void SetTexture(const TAATexture& value);

  int Alpha() const { return v_.alpha; }
  void SetAlpha(int value);  // 0..100
  int Blur() const { return v_.blur; }
  void SetBlur(int value);  // 0..100
  int Angle() const { return v_.angle; }
  void SetAngle(int value);  // -360..360
  int Noise() const { return v_.noise; }
  void SetNoise(int value);  // 0..255
  int Spray() const { return v_.spray; }
  void SetSpray(int value);  // 0..100
  bool Outline() const { return v_.outline; }
  void SetOutline(bool value);
  bool HorzMirror() const { return v_.horzMirror; }
  void SetHorzMirror(bool value);
  bool VertMirror() const { return v_.vertMirror; }
  void SetVertMirror(bool value);

  const TAAEffectValues& Values() const { return v_; }
  // Every setting at once (held in range), reported once.
  void SetValues(const TAAEffectValues& values);
  // All values and the three sub-objects (the texture's picture too).
  void Assign(const TAAEffect& source);
  // Missing keys keep their values; a read reports once.
  void LoadFromIni(const base::TIniText& ini, std::wstring_view section);
  void SaveToIni(base::TIniText& ini, std::wstring_view section) const;

 private:
  // A sub-object's report goes on to the owner as this effect's.
  void SubChanged() { Changed(); }
  template <class T>
  void Store(T& field, T value);

  TAAEffectValues& v_;
  TAAShadow shadow_;
  TAAGradual gradual_;
  TAATexture texture_;
};

}  // namespace ui
