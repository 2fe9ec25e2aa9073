/*
 * Holds coverage as one byte per pixel and reshapes it in place. DownSample sizes the buffer and
 * fills it from a larger drawing, and the effects then work on what it holds, reaching rows
 * through ScanLine. Outline and Blur read from a copy because they need unchanged neighbours,
 * while Spray and the mirrors move pixels within the buffer itself. Apart from the mask,
 * AAGradualLine computes the colours along a gradient, and TAAEffectValues keeps the effect
 * settings in range and carries them to and from an ini section.
 */
#include "ui/core/aa_mask.h"

#include <algorithm>
#include <cstdlib>
using namespace base;

namespace ui {

uint8_t* TAAMask::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EInvalidLine();
  // Rows are stored bottom up: with height 10, row 0 starts at 9 * stride_ and row 9 at the start
  // of the buffer.
  return buffer_.data() + static_cast<size_t>(height_ - row - 1) * static_cast<size_t>(stride_);
}

const uint8_t* TAAMask::ScanLine(int row) const { return const_cast<TAAMask*>(this)->ScanLine(row); }

void TAAMask::DownSample(int width, int height, const std::function<uint8_t(int, int)>& s) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Rows are padded to a multiple of 4 bytes, so width 5 gives a stride of 8. The padding is zero
  // and is not part of the picture.
  stride_ = (width_ + 3) / 4 * 4;
  buffer_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height_), 0);
  const int scale = Scale();
  for (int r = 0; r < height_; ++r) {
    uint8_t* out = ScanLine(r);
    const int y = r * scale;
    for (int c = 0; c < width_; ++c) {
      const int x = c * scale;
      int v = 0;
      switch (quality_) {
        case aqHigh: {
          int sum = 0;
          for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) sum += s(x + i, y + j);
          v = sum >> 4;
          break;
        }
        // Each half is cut to a whole number before adding: nine samples of 255 give 7 * 255 + 2 *
        // 127 = 2039, and so 254.
        case aqNormal:
          // The top-right and bottom-left samples weigh a half, so the nine
          // weights add up to 8.
          v = (s(x, y) + s(x + 1, y) + s(x + 2, y) / 2 + s(x, y + 1) + s(x + 1, y + 1) + s(x + 2, y + 1) +
               s(x, y + 2) / 2 + s(x + 1, y + 2) + s(x + 2, y + 2)) >>
              3;
          break;
        case aqLow: v = (s(x, y) + s(x + 1, y) + s(x, y + 1) + s(x + 1, y + 1)) >> 2; break;
        case aqNone: v = s(x, y); break;
      }
      out[c] = static_cast<uint8_t>(std::min(255, v));
    }
  }
}

void TAAMask::Outline() {
  // A pixel needs a neighbour on every side, so a smaller mask stays as it is, and so does the
  // outermost ring of a larger one.
  if (width_ < 3 || height_ < 3) return;
  const TAAMask src = *this;
  auto p = [&](int r, int c) { return static_cast<int>(src.ScanLine(r)[c]); };
  for (int r = 1; r < height_ - 1; ++r) {
    uint8_t* out = ScanLine(r);
    for (int c = 1; c < width_ - 1; ++c) {
      // Sums the differences across four opposite pairs, so even areas become 0 whatever their
      // coverage. On a sharp vertical edge from 0 to 255 three pairs differ, which gives 765 / 4 =
      // 191.
      const int v = std::abs(p(r + 1, c + 1) - p(r - 1, c - 1)) + std::abs(p(r + 1, c) - p(r - 1, c)) +
                    std::abs(p(r, c + 1) - p(r, c - 1)) + std::abs(p(r + 1, c - 1) - p(r - 1, c + 1));
      out[c] = static_cast<uint8_t>(v < 1024 ? v / 4 : 255);
    }
  }
}

namespace {

// The five neighbour offsets of index i in 0..n-1, held inside.
void Offsets(int i, int n, int out[5]) {
  // At the edges the border pixel is repeated, so Blur always has 25 samples. With n = 10, index 0
  // gives 0, 0, 0, 1, 2 and index 9 gives -2, -1, 0, 0, 0.
  for (int k = 0; k < 5; ++k) out[k] = std::clamp(i + k - 2, 0, std::max(0, n - 1)) - i;
}

}  // namespace

void TAAMask::Blur(int amount) {
  amount = std::clamp(amount, 0, 100);
  if (amount == 0 || width_ == 0 || height_ == 0) return;
  const int k = static_cast<int>(RoundHalfEven(int64_t{amount} * 255, 100));
  const TAAMask src = *this;
  int dy[5], dx[5];
  for (int r = 0; r < height_; ++r) {
    Offsets(r, height_, dy);
    uint8_t* out = ScanLine(r);
    for (int c = 0; c < width_; ++c) {
      Offsets(c, width_, dx);
      int sum = 0;
      for (int j = 0; j < 5; ++j) {
        const uint8_t* row = src.ScanLine(r + dy[j]);
        for (int i = 0; i < 5; ++i) sum += row[c + dx[i]];
      }
      const int avg = static_cast<int>(RoundHalfEven(sum, 25));
      // Shifting by 8 divides by 256, so k = 255 would fall just short of the average; full
      // strength therefore writes it directly. At amount 50, k is 128, and a pixel of 0 with an
      // average of 200 becomes 100.
      if (k == 255)
        out[c] = static_cast<uint8_t>(avg);
      else
        out[c] = static_cast<uint8_t>(out[c] + (((avg - out[c]) * k) >> 8));
    }
  }
}

void TAAMask::Spray(int amount, const AARandom& random) {
  amount = std::max(0, amount);
  if (amount == 0 || width_ == 0 || height_ == 0) return;
  // Holds the generator's answer inside 0 to n - 1 and does not call it for n of 0 or less, which
  // happens below when d is 0.
  auto rnd = [&](int n) { return n <= 0 ? 0 : std::clamp(random(n), 0, n - 1); };
  for (int r = 0; r < height_; ++r) {
    for (int c = 0; c < width_; ++c) {
      const int d = rnd(amount + 1);
      // The shift runs from -(d - 1) to d, so d = 3 gives -2 to 3 and d = 0 leaves the pixel
      // alone. Positions outside the mask are pulled back to its edge.
      const int sc = std::clamp(c + d - rnd(2 * d), 0, width_ - 1);
      const int sr = std::clamp(r + d - rnd(2 * d), 0, height_ - 1);
      // Works in place, so a pixel may pick up a value that was already moved.
      ScanLine(r)[c] = ScanLine(sr)[sc];
    }
  }
}

void TAAMask::HorzMirror() {
  // Only width_ bytes are reversed; including the padding would shift the picture sideways.
  for (int r = 0; r < height_; ++r) std::reverse(ScanLine(r), ScanLine(r) + width_);
}

void TAAMask::VertMirror() {
  // Stops at half the height, since going on would swap the rows back. The middle row of an odd
  // height stays put.
  for (int r = 0; r < height_ / 2; ++r) std::swap_ranges(ScanLine(r), ScanLine(r) + stride_, ScanLine(height_ - 1 - r));
}

std::vector<TColorRef> AAGradualLine(TGradualStyle style, TColorRef start, TColorRef end, int width, int height) {
  const bool horizontal = AAGradualHorizontal(style);
  const int length = std::max(0, horizontal ? width : height);
  const bool centre = style == gsCenterToLR || style == gsCenterToTB;
  // A centre style computes half the line, rounded up, and mirrors it: length 5 computes 3
  // entries, and the middle one is shared. Its edges take the end colour.
  const int n = centre ? (length + 1) / 2 : length;
  const bool startFirst = style == gsLeftToRight || style == gsTopToBottom;
  const TColorRef first = startFirst ? start : end, last = startFirst ? end : start;
  std::vector<TColorRef> line(static_cast<size_t>(length), first);
  for (int i = 0; i < n; ++i) {
    // Dividing by n means the last colour is approached but not reached: 0 to 200 over 4 steps
    // gives 0, 50, 100, 150. A length of 0 never gets here, so n is not zero.
    auto ch = [&](int a, int b) { return a + i * (b - a) / n; };
    line[static_cast<size_t>(i)] =
        MakeColor(ch(RedOf(first), RedOf(last)), ch(GreenOf(first), GreenOf(last)), ch(BlueOf(first), BlueOf(last)));
  }
  // The centre styles run from the edges towards the middle on both sides.
  if (centre)
    for (int i = 0; i < n; ++i) line[static_cast<size_t>(length - 1 - i)] = line[static_cast<size_t>(i)];
  return line;
}

void TAAEffectValues::Clamp() {
  alpha = std::clamp(alpha, 0, 100);
  blur = std::clamp(blur, 0, 100);
  angle = std::clamp(angle, -360, 360);
  noise = std::clamp(noise, 0, 255);
  spray = std::clamp(spray, 0, 100);
  shadowBlur = std::clamp(shadowBlur, 0, 100);
  shadowAlpha = std::clamp(shadowAlpha, 0, 100);
  shadowOffsetX = std::clamp(shadowOffsetX, -20, 20);
  shadowOffsetY = std::clamp(shadowOffsetY, -20, 20);
  // Keeps the 24 colour bits and drops the top byte.
  shadowColor &= 0xFFFFFF;
  gradualStart &= 0xFFFFFF;
  gradualEnd &= 0xFFFFFF;
  if (gradualStyle < gsLeftToRight || gradualStyle > gsCenterToTB) gradualStyle = gsLeftToRight;
  if (textureMode < tmTiled || textureMode > tmNormal) textureMode = tmTiled;
}

void TAAEffectValues::LoadFromIni(const TIniText& ini, std::wstring_view s) {
  // The current value serves as the default, so a missing key leaves its field as it was.
  alpha = ini.ReadInteger(s, L"Alpha", alpha);
  blur = ini.ReadInteger(s, L"Blur", blur);
  noise = ini.ReadInteger(s, L"Noise", noise);
  spray = ini.ReadInteger(s, L"Spray", spray);
  angle = ini.ReadInteger(s, L"Angle", angle);
  outline = ini.ReadBool(s, L"Outline", outline);
  horzMirror = ini.ReadBool(s, L"HorzMirror", horzMirror);
  vertMirror = ini.ReadBool(s, L"VertMirror", vertMirror);
  shadow = ini.ReadBool(s, L"Shadow", shadow);
  shadowAlpha = ini.ReadInteger(s, L"ShadowAlpha", shadowAlpha);
  shadowBlur = ini.ReadInteger(s, L"ShadowBlur", shadowBlur);
  shadowColor = static_cast<TColorRef>(ini.ReadInteger(s, L"ShadowColor", static_cast<int32_t>(shadowColor)));
  shadowOffsetX = ini.ReadInteger(s, L"ShadowOffsetX", shadowOffsetX);
  shadowOffsetY = ini.ReadInteger(s, L"ShadowOffsetY", shadowOffsetY);
  gradual = ini.ReadBool(s, L"Gradual", gradual);
  gradualStart = static_cast<TColorRef>(ini.ReadInteger(s, L"GradualStartColor", static_cast<int32_t>(gradualStart)));
  gradualEnd = static_cast<TColorRef>(ini.ReadInteger(s, L"GradualEndColor", static_cast<int32_t>(gradualEnd)));
  const int style = ini.ReadInteger(s, L"GradualStyle", gradualStyle);
  // Checked as a plain number before the cast, so a stored 7 becomes 0 and never turns into an
  // invalid enum value.
  gradualStyle = static_cast<TGradualStyle>(style < 0 || style > 5 ? 0 : style);
  texture = ini.ReadBool(s, L"Texture", texture);
  const int mode = ini.ReadInteger(s, L"TextureMode", textureMode);
  textureMode = static_cast<TTextureMode>(mode < 0 || mode > 3 ? 0 : mode);
  Clamp();
}

void TAAEffectValues::SaveToIni(TIniText& ini, std::wstring_view s) const {
  // The key names must match those in LoadFromIni, or a saved setting would not be read back.
  // Values are written as they are, without Clamp.
  ini.WriteInteger(s, L"Alpha", alpha);
  ini.WriteInteger(s, L"Blur", blur);
  ini.WriteInteger(s, L"Noise", noise);
  ini.WriteInteger(s, L"Spray", spray);
  ini.WriteInteger(s, L"Angle", angle);
  ini.WriteBool(s, L"Outline", outline);
  ini.WriteBool(s, L"HorzMirror", horzMirror);
  ini.WriteBool(s, L"VertMirror", vertMirror);
  ini.WriteBool(s, L"Shadow", shadow);
  ini.WriteInteger(s, L"ShadowAlpha", shadowAlpha);
  ini.WriteInteger(s, L"ShadowBlur", shadowBlur);
  ini.WriteInteger(s, L"ShadowColor", shadowColor);
  ini.WriteInteger(s, L"ShadowOffsetX", shadowOffsetX);
  ini.WriteInteger(s, L"ShadowOffsetY", shadowOffsetY);
  ini.WriteBool(s, L"Gradual", gradual);
  ini.WriteInteger(s, L"GradualStartColor", gradualStart);
  ini.WriteInteger(s, L"GradualEndColor", gradualEnd);
  ini.WriteInteger(s, L"GradualStyle", gradualStyle);
  ini.WriteBool(s, L"Texture", texture);
  ini.WriteInteger(s, L"TextureMode", textureMode);
}

}  // namespace ui
