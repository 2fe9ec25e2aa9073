/*
 * Paints the backgrounds of the button's image styles from fixed colour tables indexed by look.
 * The glassy and rounded styles compute a small bitmap pixel by pixel on first use, keep it for
 * the process and stretch it to the button's size. The two banded styles draw row by row straight
 * onto the canvas and keep nothing. The table order must match the TFlatLook values, and the
 * bitmap caches take no lock, so painting belongs on one thread.
 */
#include "ui/flat_button_looks.h"

#include <algorithm>
#include <array>
#include <memory>

#include "ui/core/colour.h"

namespace ui {

// Rows run from top to bottom. As in any COLORREF, blue is the high byte and red the low one, the
// reverse of web notation.
const COLORREF kVistaLeft[3][20] = {
    {0xFAFAFA, 0xF9F9F9, 0xF8F8F7, 0xF7F7F6, 0xF6F5F5, 0xF5F4F4, 0xF4F3F2, 0xF3F2F1, 0xF2F1F0, 0xF1F0EF,
     0xF1EEED, 0xF0EDEC, 0xEFECEB, 0xEEEBEA, 0xEDEAE8, 0xECE9E7, 0xEBE7E6, 0xEAE6E5, 0xE9E5E3, 0xE8E4E2},
    {0xFDF9F2, 0xFDF8F0, 0xFCF6ED, 0xFCF5EB, 0xFBF4E8, 0xFBF3E6, 0xFAF1E3, 0xFAF0E1, 0xFAEFDF, 0xF9EEDC,
     0xF9ECDA, 0xF8EBD7, 0xF8EAD5, 0xF8E9D3, 0xF7E7D0, 0xF7E6CE, 0xF6E5CB, 0xF6E4C9, 0xF5E2C6, 0xF5E1C4},
    {0xFAF0E2, 0xF9EEDE, 0xF9ECDA, 0xF8EBD6, 0xF7E9D2, 0xF7E7CF, 0xF6E5CB, 0xF6E3C7, 0xF5E2C3, 0xF4E0BF,
     0xF4DEBB, 0xF3DCB7, 0xF2DBB3, 0xF2D9AF, 0xF1D7AB, 0xF1D5A8, 0xF0D3A4, 0xEFD2A0, 0xEFD09C, 0xEECE98},
};

const COLORREF kVistaRight[3][20] = {
    {0xFFFFFF, 0xFEFEFE, 0xFEFDFD, 0xFDFCFC, 0xFCFBFB, 0xFBFBFA, 0xFBFAF9, 0xFAF9F8, 0xF9F8F7, 0xF8F7F6,
     0xF8F6F5, 0xF7F5F4, 0xF6F4F3, 0xF5F3F2, 0xF5F2F1, 0xF4F2F0, 0xF3F1EF, 0xF2F0EE, 0xF2EFED, 0xF1EEEC},
    {0xFFFDFA, 0xFFFCF8, 0xFEFBF6, 0xFEFAF4, 0xFEF9F2, 0xFEF8F1, 0xFDF7EF, 0xFDF6ED, 0xFDF5EB, 0xFDF4E9,
     0xFCF4E7, 0xFCF3E5, 0xFCF2E3, 0xFCF1E1, 0xFBF0DF, 0xFBEFDE, 0xFBEEDC, 0xFBEDDA, 0xFAECD8, 0xFAEBD6},
    {0xFDF6EC, 0xFDF5E9, 0xFCF3E6, 0xFCF2E3, 0xFBF1E0, 0xFBEFDD, 0xFAEEDA, 0xFAECD7, 0xF9EBD4, 0xF9EAD1,
     0xF8E8CF, 0xF8E7CC, 0xF7E6C9, 0xF7E4C6, 0xF6E3C3, 0xF6E1C0, 0xF5E0BD, 0xF5DFBA, 0xF4DDB7, 0xF4DCB4},
};

const COLORREF kZunColors[3][5] = {
    {0xFBFBFB, 0xEDEDED, 0xDCDCDC, 0xEAEAEA, 0xA0A0A0},
    {0xFFF6EA, 0xFBE4C8, 0xF5CF9E, 0xFAE1BE, 0xC08850},
    {0xF2DDC4, 0xE8C8A0, 0xDDB07A, 0xE9C79C, 0x905828},
};

const COLORREF kAppleRows[3][20] = {
    {0xFDFBFA, 0xFBF9F7, 0xFAF6F5, 0xF8F4F2, 0xF6F2EF, 0xF4F0ED, 0xF3EDEA, 0xF1EBE8, 0xEFE9E5, 0xEDE7E2,
     0xECE4E0, 0xEAE2DD, 0xE8E0DA, 0xE6DED8, 0xE5DBD5, 0xE3D9D3, 0xE1D7D0, 0xDFD5CD, 0xDED2CB, 0xDCD0C8},
    {0xFFF7F0, 0xFEF4EB, 0xFDF1E7, 0xFCEEE2, 0xFBEBDD, 0xFAE8D8, 0xF9E5D4, 0xF8E2CF, 0xF7DFCA, 0xF6DCC5,
     0xF4D9C1, 0xF3D6BC, 0xF2D3B7, 0xF1D0B2, 0xF0CDAE, 0xEFCAA9, 0xEEC7A4, 0xEDC49F, 0xECC19B, 0xEBBE96},
    {0xEBD7C8, 0xEAD4C4, 0xE9D1C0, 0xE8CEBB, 0xE7CBB7, 0xE6C9B3, 0xE5C6AF, 0xE4C3AB, 0xE3C0A6, 0xE2BDA2,
     0xE0BA9E, 0xDFB79A, 0xDEB495, 0xDDB191, 0xDCAE8D, 0xDBAC89, 0xDAA985, 0xD9A680, 0xD8A37C, 0xD7A078},
};

const COLORREF kSkeyExRows[3][24] = {
    {0xFFFDFC, 0xFEFCFA, 0xFEFBF9, 0xFEFAF7, 0xFDF9F6, 0xFCF8F4, 0xFCF6F2, 0xFCF5F1,
     0xFBF4EF, 0xFAF3EE, 0xFAF2EC, 0xF6E8DD, 0xF7E9DF, 0xF7EBE1, 0xF8ECE3, 0xF8EDE5,
     0xF9EFE7, 0xFAF0E8, 0xFAF1EA, 0xFBF3EC, 0xFBF4EE, 0xFCF5F0, 0xFCF7F2, 0xFDF8F4},
    {0xFFFBF6, 0xFFFAF4, 0xFFF9F1, 0xFEF8EF, 0xFEF7EC, 0xFEF6EA, 0xFEF4E8, 0xFEF3E5,
     0xFDF2E3, 0xFDF1E0, 0xFDF0DE, 0xF9E2C4, 0xF9E4C7, 0xFAE5CA, 0xFAE7CD, 0xFBE8D0,
     0xFBEAD3, 0xFCECD6, 0xFCEDD9, 0xFCEFDC, 0xFDF0DF, 0xFDF2E2, 0xFEF3E5, 0xFEF5E8},
    {0xF8E8D6, 0xF7E7D4, 0xF7E5D1, 0xF6E4CF, 0xF6E2CC, 0xF5E1CA, 0xF4E0C8, 0xF4DEC5,
     0xF3DDC3, 0xF3DBC0, 0xF2DABE, 0xEAC6A0, 0xEBC8A4, 0xECCBA8, 0xEDCEAB, 0xEED0AF,
     0xEFD2B3, 0xF0D5B6, 0xF2D8BA, 0xF3DABE, 0xF4DCC2, 0xF5DFC6, 0xF6E2C9, 0xF7E4CD},
};

const COLORREF kBlueColors[3][4] = {
    {0xFCE8D2, 0xF2C897, 0xE0A060, 0xEEBE84},
    {0xFFF2E2, 0xF8D8AE, 0xEEB478, 0xF8D09C},
    {0xE8C496, 0xDCA868, 0xC07830, 0xD89850},
};

namespace {

// The odd width leaves a single middle column, 37, around which VistaImage mirrors the two halves.
constexpr int kVistaW = 75, kVistaH = 20;

// LineTo leaves out the end point, so callers pass a coordinate one past the last pixel they want
// painted.
void Line(TCanvas& canvas, COLORREF c, int x1, int y1, int x2, int y2) {
  canvas.Pen().SetColor(c);
  canvas.MoveTo(x1, y1);
  canvas.LineTo(x2, y2);
}

void Row(TCanvas& canvas, COLORREF c, int y, int w) { Line(canvas, c, 0, y, w, y); }

// Pixels of a 24-bit bitmap are three bytes in the order blue, green, red. Nothing checks the
// range, so x and y must lie inside the image.
void Put(TBitmap& image, int x, int y, COLORREF c) {
  uint8_t* px = image.ScanLine(y) + x * 3;
  px[0] = static_cast<uint8_t>(BlueOf(c));
  px[1] = static_cast<uint8_t>(GreenOf(c));
  px[2] = static_cast<uint8_t>(RedOf(c));
}

// Builds a look's image once per process from a pixel rule.
template <class Pixel>
const TBitmap& Cached(std::array<std::unique_ptr<TBitmap>, 3>& images, TFlatLook look, int w, int h, Pixel pixel) {
  // The array belongs to the calling image function, so each style has its own three slots. Once a
  // slot is filled, w, h and the pixel rule are no longer used for that look.
  auto& image = images[static_cast<int>(look)];
  if (!image) {
    image = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(*image, x, y, pixel(x, y));
  }
  return *image;
}

void RoundOutline(TCanvas& canvas, COLORREF c, int left, int top, int right, int bottom, int radius) {
  // A clear brush keeps RoundRect from filling over the image already drawn inside. The solid
  // style is put back for the next fill.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.Pen().SetColor(c);
  canvas.RoundRect(left, top, right, bottom, radius, radius);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

}  // namespace

const TBitmap& VistaImage(TFlatLook look) {
  static std::array<std::unique_ptr<TBitmap>, 3> images;
  // Left edge to middle, then back: column x and column 74 - x match.
  constexpr int half = kVistaW / 2;
  const int i = static_cast<int>(look);
  return Cached(images, look, kVistaW, kVistaH, [&](int x, int y) {
    // Columns 10 and 64 both give t = 10 of 37. The edges give 0, the left table's colour, and the
    // middle column gives 37, the right table's.
    const int t = x <= half ? x : kVistaW - 1 - x;
    return GradientColor(kVistaLeft[i][y], kVistaRight[i][y], t, half);
  });
}

const TBitmap& SkeyExImage(TFlatLook look) {
  static std::array<std::unique_ptr<TBitmap>, 3> images;
  const int i = static_cast<int>(look);
  return Cached(images, look, 78, 24, [&](int x, int y) {
    // The distance to the nearer end: columns 0 and 77 give 0 and are darkened by 12, columns 2
    // and 75 give 2 and are darkened by 4.
    const int edge = std::min(x, 77 - x);
    const COLORREF c = kSkeyExRows[i][y];
    return edge < 3 ? BrightnessColor(c, -4 * (3 - edge)) : c;
  });
}

const TBitmap& BlueImage(TFlatLook look) {
  static std::array<std::unique_ptr<TBitmap>, 3> images;
  const COLORREF(&set)[4] = kBlueColors[static_cast<int>(look)];
  return Cached(images, look, 75, 24, [&](int, int y) {
    // Each half counts 0 to 11, so it reaches its second colour on its last row. Row 12 starts
    // afresh from the third colour, which leaves a hard edge across the middle.
    return y < 12 ? GradientColor(set[0], set[1], y, 11) : GradientColor(set[2], set[3], y - 12, 11);
  });
}

void PaintVistaLook(TCanvas& canvas, int w, int h, TFlatLook look) {
  if (w <= 0 || h <= 0) return;
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(0xFFFFFF);
  canvas.FillRect({0, 0, w, h});
  // The size test keeps the target from being empty or inverted: at w = 2 it would run from 1 to
  // 1.
  if (w > 2 && h > 4) canvas.StretchDraw({1, 2, w - 1, h - 2}, VistaImage(look));
  Line(canvas, 0xFFFFFF, 1, 1, w - 1, 1);
  Line(canvas, 0xC0C0C0, 1, h - 2, w - 1, h - 2);
  // Outline with its four corner pixels left out.
  Line(canvas, 0x808080, 1, 0, w - 1, 0);
  // Starts and ends allow for the pixel LineTo omits: the right side covers rows 1 to h - 2, and
  // the bottom covers columns w - 2 down to 1.
  Line(canvas, 0x808080, w - 1, 1, w - 1, h - 1);
  Line(canvas, 0x808080, w - 2, h - 1, 0, h - 1);
  Line(canvas, 0x808080, 0, h - 2, 0, 0);
  // Inner sides: light over the upper half, silver over the lower.
  const int mid = h / 2;
  // The columns just inside the outline. The upper line stops before mid and the lower one starts
  // on it, so they meet without a gap.
  for (int x : {1, w - 2}) {
    Line(canvas, 0xF0F0F0, x, 2, x, mid);
    Line(canvas, 0xC0C0C0, x, mid, x, h - 2);
  }
}

void PaintZunLook(TCanvas& canvas, int w, int h, TFlatLook look) {
  if (w <= 0 || h <= 0) return;
  const COLORREF(&set)[5] = kZunColors[static_cast<int>(look)];
  const int mid = h / 2;
  auto band = [&](COLORREF from, COLORREF to, int top, int bottom) {
    const int n = bottom - top;
    // Dividing by n - 1 lets the last row reach `to`; the minimum of 1 serves a band of a single
    // row. For h = 25 the bands have 12 and 13 rows.
    for (int y = top; y < bottom; ++y) Row(canvas, GradientColor(from, to, y - top, std::max(n - 1, 1)), y, w);
  };
  band(set[0], set[1], 0, mid);
  band(set[2], set[3], mid, h);
  // The edge lines come last because they replace the first and last band rows.
  Row(canvas, set[4], 0, w);
  Row(canvas, set[4], h - 1, w);
}

void PaintAppleLook(TCanvas& canvas, int w, int h, const COLORREF (&rows)[20]) {
  if (w <= 0 || h <= 0) return;
  // A button lower than 20 rows keeps the ends of the list and loses its
  // middle; a taller one repeats the eleventh colour.
  const int upper = std::min(10, h / 2);
  // At h = 12 both parts have 6 rows, taken from entries 0-5 and 14-19. At h = 30 there are 10
  // upper and 9 lower rows, with 11 rows of entry 10 between. At h = 20 each entry appears once.
  const int lower = std::min(9, h - upper);
  for (int y = 0; y < h; ++y) {
    COLORREF c = rows[10];
    if (y < upper)
      c = rows[y];
    else if (y >= h - lower)
      c = rows[20 - (h - y)];
    Row(canvas, c, y, w);
  }
}

void PaintSkeyExLook(TCanvas& canvas, int w, int h, TFlatLook look, COLORREF brush, int radius) {
  if (w <= 0 || h <= 0) return;
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(brush);
  canvas.FillRect({0, 0, w, h});
  // The inset of 2 leaves a ring of the brush colour around the image. The outline is drawn
  // afterwards, since the square image would otherwise cover its rounded corners.
  if (w > 4 && h > 4) canvas.StretchDraw({2, 2, w - 2, h - 2}, SkeyExImage(look));
  RoundOutline(canvas, 0xFEFCF7, 1, 1, w - 1, h - 1, radius);
}

void PaintBlueLook(TCanvas& canvas, int w, int h, TFlatLook look, COLORREF brush, int radius) {
  if (w <= 0 || h <= 0) return;
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(brush);
  canvas.FillRect({0, 0, w, h});
  // Here the image is inset by 1 and the outline runs along the button's outer edge, so there is
  // no ring as in PaintSkeyExLook.
  if (w > 2 && h > 2) canvas.StretchDraw({1, 1, w - 1, h - 1}, BlueImage(look));
  RoundOutline(canvas, 0x800000, 0, 0, w, h, radius);
}

}  // namespace ui
