/*
 * Turns one row of arguments and options into calls on an existing control, in an order that
 * matters: label options, parent, bounds, looks, caption, and visibility last.
 */
#include "framework/control_builder.h"

#include <utility>

namespace fw {

TControlArgs At(TControlArgs base, int left, int top, std::wstring caption) {
  base.left = left;
  base.top = top;
  base.caption = std::move(caption);
  return base;
}

void Apply(TControl& control, const TControlArgs& a, const ControlOptions& o) {
  if (auto* label = dynamic_cast<TLabel*>(&control)) {
    const LabelArgs& l = o.label;
    label->SetAutoSize(l.autoSize);
    label->SetWordWrap(l.wordWrap);
    label->Transparent = l.transparent;
    label->ShowAccelChar = l.showAccelChar;
    label->Alignment = l.alignment;
    label->Layout = l.layout;
  }
  if (a.parent) control.SetParent(a.parent);
  // A width or height of 0 keeps the present one: width 0 on a control 75 wide leaves it at 75.
  control.SetBounds(a.left, a.top, a.width > 0 ? a.width : control.Width(), a.height > 0 ? a.height : control.Height());
  if (a.align != TAlign::alNone) control.SetAlign(a.align);
  if (!o.name.empty()) control.SetName(o.name);
  if (o.color != clNone) control.SetColor(o.color);
  if (!o.font.name.empty()) control.Font().SetName(o.font.name);
  if (o.font.height != 0) control.Font().SetHeight(o.font.height);
  if (o.font.size != 0) control.Font().SetSize(o.font.size);
  // As 0 means "kept", a style can be added here but bold cannot be taken away.
  if (o.font.style != 0) control.Font().SetStyle(o.font.style);
  if (o.font.color != clNone) control.Font().SetColor(o.font.color);
  if (o.cursor != crDefault) control.Cursor = o.cursor;
  if (!a.caption.empty()) control.SetCaption(a.caption);
  // Works one way: `enabled` true leaves a control that is already disabled as it is.
  if (!o.enabled) control.SetEnabled(false);
  if (o.onClick) control.OnClick = o.onClick;
  if (!o.visible) control.SetVisible(false);
}

}  // namespace fw
