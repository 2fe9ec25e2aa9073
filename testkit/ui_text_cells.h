#pragma once
// The one-line texts of the UI toolkit's controls for the form audit
// (testkit/form_audit.h), laid out as each control draws them: a flat
// button's caption (beside its box in the check and radio looks), a glow
// button's caption when it does not wrap, an anti-aliased label's caption,
// and each tab of a skinned page control beside its icon; with the tree
// lists' rule (testkit/tree_text_cells.h). For tests that link the toolkit.
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

#include "testkit/form_audit.h"
#include "testkit/tree_text_cells.h"
#include "ui/aa_label.h"
#include "ui/flat_button.h"
#include "ui/glow_button.h"
#include "ui/skinned_page_control.h"

namespace testkit {

inline bool UiTextCells(TControl& c, std::vector<TextCell>& cells) {
  if (auto* b = dynamic_cast<ui::TMyFlatButton*>(&c)) {
    int indent = 0;
    if (b->ShowEffectMode == ui::TShowEffectMode::smCheckBox) indent = 18;
    if (b->ShowEffectMode == ui::TShowEffectMode::smRadioCheck) indent = 22;
    cells.push_back({b->Caption(), b->EffectiveFont().Handle(), b->Width() - indent});
    return true;
  }
  if (auto* g = dynamic_cast<ui::TCustomGlowButton*>(&c)) {
    if (!g->ShowCaption || g->Caption().empty()) return true;
    // The content's own measure (caption, picture, margins; wrapped lines
    // stacked when it wraps) must fit the face either way.
    const ui::GlowSize content = g->MeasureContent();
    TextCell wide{g->Caption(), nullptr, g->Width()};
    wide.need = content.width;
    cells.push_back(wide);
    TextCell tall{g->Caption(), nullptr, g->Height(), L"the height of"};
    tall.need = content.height;
    cells.push_back(tall);
    return true;
  }
  if (auto* l = dynamic_cast<ui::TAALabel*>(&c)) {
    if (l->Caption().empty()) return true;
    TextCell cell{l->Caption(), nullptr, l->Width() - 2 * l->Border()};
    cell.need = l->Renderer().TextWidth(l->Caption());
    cells.push_back(cell);
    return true;
  }
  if (auto* pages = dynamic_cast<ui::TSkinnedPageControl*>(&c)) {
    for (int i = 0; i < pages->PageCount(); ++i) {
      if (!pages->TabVisible(i)) continue;
      // A tab past the control's right edge is cut there; the icon takes
      // 21 pixels and the text keeps 5 from either edge.
      const RECT r = pages->TabRect(i);
      const int image = pages->TabImageIndex(i);
      const bool icon = pages->Images && image >= 0 && image < pages->Images->Count();
      const int shown = static_cast<int>(std::min<LONG>(r.right, pages->Width()) - r.left);
      cells.push_back({pages->TabCaption(i), pages->EffectiveFont().Handle(), shown - (icon ? 21 : 0) - 10,
                       L"tab " + std::to_wstring(i)});
    }
    return true;
  }
  return false;
}

// The audit's options for a form built of the toolkit's controls.
inline AuditOptions UiAuditOptions() {
  AuditOptions options;
  options.textProbes.push_back(UiTextCells);
  options.textProbes.push_back(TreeTextCells);
  return options;
}

}  // namespace testkit
