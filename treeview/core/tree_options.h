#pragma once
// The option sets, enumerations and small records the tree control paints
// and lays out with. Bit numbers are those of the published sets, so a set
// stored as a number means the same on every side.
#include <cstdint>

#include "treeview/core/tree_types.h"

namespace treeview {

// A colour as the control stores it: 0x00BBGGRR, or 0xFF0000nn for the
// system colour nn (the framework's TColor has the same encoding).
using TTLColor = uint32_t;
namespace tlcolor {
constexpr TTLColor System(int index) { return 0xFF000000u | static_cast<uint32_t>(index & 0xFF); }
constexpr TTLColor WindowText = System(8);
constexpr TTLColor Window = System(5);
constexpr TTLColor Highlight = System(13);
constexpr TTLColor HighlightText = System(14);
constexpr TTLColor BtnFace = System(15);
constexpr TTLColor BtnShadow = System(16);
constexpr TTLColor BtnHighlight = System(20);
constexpr TTLColor White = 0xFFFFFF;
constexpr TTLColor Black = 0x000000;
}  // namespace tlcolor

// The whole paint option set (the model only knows toChildrenAbove).
enum TTLPaintOptionBits : uint32_t {
  toHideFocusRect = 1u << 0,
  toHideSelection = 1u << 1,
  toHotTrack = 1u << 2,
  toPopupMode = 1u << 3,
  toShowBackground = 1u << 4,
  toShowButtons = 1u << 5,
  toShowDropmark = 1u << 6,
  toShowHorzGridLines = 1u << 7,
  toShowRoot = 1u << 8,
  toShowTreeLines = 1u << 9,
  toShowVertGridLines = 1u << 10,
  toThemeAware = 1u << 11,
  toUseBlendedImages = 1u << 12,
  toGhostedIfUnfocused = 1u << 13,
  toFullVertGridLines = 1u << 14,
  toAlwaysHideSelection = 1u << 15,
  toUseBlendedSelection = 1u << 16,
  toStaticBackground = 1u << 17,
  // toChildrenAbove = 1u << 18 lives in tree_types.h
  toFixedIndent = 1u << 19,
  toUseExplorerTheme = 1u << 20,
  toHideTreeLinesIfThemed = 1u << 21,
};
static_assert(toChildrenAbove == 1u << 18);
// The stored default of a new tree's paint options (7008).
constexpr uint32_t DefaultPaintOptions =
    toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines | toThemeAware | toUseBlendedImages;
static_assert(DefaultPaintOptions == 7008);

enum TTLAnimationOption : uint32_t { toAnimatedToggle = 1u << 0, toAdvancedAnimatedToggle = 1u << 1 };

enum TTLStringOption : uint8_t {
  toSaveCaptions = 1u << 0,
  toShowStaticText = 1u << 1,
  toAutoAcceptEditChange = 1u << 2,
};
constexpr uint8_t DefaultStringOptions = toSaveCaptions | toAutoAcceptEditChange;

// The switches of one PaintTree pass.
using TTreePaintOptions = uint8_t;
enum TTreePaintOption : uint8_t {
  tpBackground = 1u << 0,
  tpColumnColor = 1u << 1,
  tpFocusRect = 1u << 2,
  tpSelection = 1u << 3,
  tpDropMark = 1u << 4,
  tpGridLines = 1u << 5,
  tpMainColumnOnly = 1u << 6,
  tpSelectedOnly = 1u << 7,
};
constexpr TTreePaintOptions ScreenPaintOptions = 63;
constexpr TTreePaintOptions PrintClientPaintOptions = 61;

enum TTLLineType : uint8_t {
  ltNone,
  ltBottomRight,
  ltTopDown,
  ltTopDownRight,
  ltRight,
  ltTopRight,
  ltLeft,
  ltLeftBottom,
};

enum TTLImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
enum TCellImageSlot : uint8_t { imsNormal, imsState, imsCheck, imsOverlay };
enum TVSTTextType : uint8_t { ttNormal, ttStatic };
enum TItemEraseAction : uint8_t { eaColor, eaDefault, eaNone };
enum TTLCellPaintMode : uint8_t { cpmPaint, cpmGetContentMargin };
enum TCellMarginKind : uint8_t { cmkAllSides, cmkTopLeft, cmkBottomRight };
enum TDropMode : uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TTLLineMode : uint8_t { lmNormal, lmBands };
enum TTLLineStyle : uint8_t { lsCustomStyle, lsDotted, lsSolid };
enum TTLButtonStyle : uint8_t { bsRectangle, bsTriangle };
enum TTLButtonFillMode : uint8_t { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum TTLNodeAlignment : uint8_t { naFromBottom, naFromTop, naProportional };
enum TTLDrawSelectionMode : uint8_t { smDottedRectangle, smBlendedRectangle };
enum TCheckImageKind : uint8_t {
  ckLightCheck,
  ckDarkCheck,
  ckLightTick,
  ckDarkTick,
  ckFlat,
  ckXP,
  ckCustom,
  ckSystem,
  ckSystemFlat,
  ckSystemDefault,
};
enum TTLAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTLBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

}  // namespace treeview
