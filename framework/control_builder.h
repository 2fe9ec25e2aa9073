#pragma once
// One control from one set of arguments: the creation arguments (owner,
// parent, bounds or alignment, caption) and what the windows give nearly
// every control right after (name, font, colour, cursor, enabled, visible,
// the label's text options, OnClick), so that a window's controls read as a
// list of rows beside its component list.
#include <functional>
#include <string>

#include "framework/controls.h"
#include "framework/std_controls.h"

namespace fw {

// What a control's font differs in; a field left as it is keeps the
// control's font (its parent's while ParentFont holds).
struct FontArgs {
  std::wstring name{};  // the face; empty: kept
  int height = 0;       // 0: kept
  int size = 0;         // in points, for a font given so; 0: kept
  TFontStyles style = 0;
  TColor color = clNone;  // clNone: kept
};

// A label's text options (TLabel only); set before its caption so that an
// auto-sized label measures the text as it shows.
struct LabelArgs {
  bool autoSize = true;
  bool wordWrap = false;
  bool transparent = false;   // the parent shows through
  bool showAccelChar = true;  // false: "&" shows as it is
  // Where the text stands in the label's bounds.
  TAlignment alignment = TAlignment::taLeftJustify;
  TTextLayout layout = TTextLayout::tlTop;
};

// What a window gives a control beside its creation arguments.
struct ControlOptions {
  std::wstring name{};
  FontArgs font{};
  TColor color = clNone;  // clNone: the control's default
  TCursor cursor = crDefault;
  bool enabled = true;
  bool visible = true;
  LabelArgs label{};
  std::function<void(TControl& sender)> onClick{};
};

// `base` at another place with another caption: the rows of a button bar or
// a column of labels that share everything else.
TControlArgs At(TControlArgs base, int left, int top, std::wstring caption = {});

// The creation arguments of a control with options of its own (a
// CreateArgs derived from TControlArgs), the common part given as one row.
template <class CreateArgs>
CreateArgs ArgsOf(const TControlArgs& common) {
  CreateArgs args;
  static_cast<TControlArgs&>(args) = common;
  return args;
}

// Gives an existing control its arguments and options: the parent first, as
// a control with a window then has it at once, and visibility last.
void Apply(TControl& control, const TControlArgs& args, const ControlOptions& options);

// A new control of type T (made by `new T(owner)`; no owner given: the
// parent owns it; width or height 0 keeps T's own default).
template <class T>
T* Make(const TControlArgs& args, const ControlOptions& options = {}) {
  T* control = new T(args.owner ? args.owner : args.parent);
  Apply(*control, args, options);
  return control;
}

}  // namespace fw
