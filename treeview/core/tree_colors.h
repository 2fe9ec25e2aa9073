#pragma once
// The fifteen colours a tree paints with beyond its own Color and font, and
// the scroll-bar settings. The tree learns of a change through OnChange
// (index of the colour), so it can rebuild its line brush or repaint.
#include <array>
#include <cstdint>
#include <functional>

#include "treeview/core/tree_options.h"

namespace treeview {

class TTLColors {
 public:
  enum Index : int {
    DisabledColor = 0,
    DropMarkColor = 1,
    DropTargetColor = 2,
    FocusedSelectionColor = 3,
    GridLineColor = 4,
    TreeLineColor = 5,
    UnfocusedSelectionColor = 6,
    BorderColor = 7,
    HotColor = 8,
    FocusedSelectionBorderColor = 9,
    UnfocusedSelectionBorderColor = 10,
    DropTargetBorderColor = 11,
    SelectionRectangleBlendColor = 12,
    SelectionRectangleBorderColor = 13,
    HeaderHotColor = 14,
    Count = 15,
  };
  static constexpr std::array<TTLColor, Count> Defaults = {
      tlcolor::BtnShadow, tlcolor::Highlight, tlcolor::Highlight, tlcolor::Highlight,  tlcolor::BtnFace,
      tlcolor::BtnShadow, tlcolor::BtnFace,   tlcolor::BtnFace,   tlcolor::WindowText, tlcolor::Highlight,
      tlcolor::BtnFace,   tlcolor::Highlight, tlcolor::Highlight, tlcolor::Highlight,  tlcolor::BtnShadow};

  TTLColor GetColor(int i) const { return values_.at(static_cast<size_t>(i)); }
  // An unchanged value does nothing; otherwise stored and OnChange(i).
  void SetColor(int i, TTLColor value) {
    if (values_.at(static_cast<size_t>(i)) == value) return;
    values_[static_cast<size_t>(i)] = value;
    if (OnChange) OnChange(i);
  }
  // Copies all fifteen at once; OnChange(-1) afterwards.
  void Assign(const TTLColors& source) {
    values_ = source.values_;
    if (OnChange) OnChange(-1);
  }
  std::function<void(int index)> OnChange;

 private:
  std::array<TTLColor, Count> values_ = Defaults;
};

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TScrollBarStyle : uint8_t { sbmRegular, sbmFlat, sbm3D };

struct TScrollBarOptions {
  bool AlwaysVisible = false;
  uint16_t HorizontalIncrement = 20;  // 1..10000
  uint16_t VerticalIncrement = 20;
  TScrollBarStyle ScrollBarStyle() const { return sbmRegular; }
  // Only the regular style exists; any other raises the assertion and keeps
  // the style.
  void SetScrollBarStyle(TScrollBarStyle value);
};

}  // namespace treeview
