#pragma once
// The decisions behind the tree's hints that need no window: when a cell's
// text is cut off (so a tooltip shows it whole), when a wrapped text fits
// its row, where the tooltip window goes around the text, which animation
// a hint gets, and the blend of a fade step.
#include <cstdint>

#include "treeview/core/paint_logic.h"

namespace treeview {

enum TTLHintMode : uint8_t { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum THintAnimationType : uint8_t { hatNone, hatFade, hatSlide, hatSystemDefault };
enum TTLTooltipLineBreakStyle : uint8_t { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };

// A single-line cell text at R (client coordinates, unclipped, content
// margin MarginX / MarginY) in a column from ColumnLeft to ColumnRight: is
// any of it hidden, past the column or the client area?
bool CellTextCutOff(const TTLRect& R, int MarginX, int MarginY, int ColumnLeft, int ColumnRight, int ClientWidth,
                    int ClientHeight);

// A wrapped text measured at Measured (client coordinates, its frame
// included) is fully visible in a row NodeHeight high and a column
// ColumnWidth wide: no tooltip.
bool WrappedTextFits(const TTLRect& Measured, int NodeHeight, int ColumnWidth, int ClientWidth, int ClientHeight);

// The tooltip window over a text rectangle: one pixel of frame on every
// side, relative to the text's top-left corner.
TTLRect TooltipFrame(const TTLRect& Text);

// hatSystemDefault resolved by the system's tooltip settings; a fade needs
// the processor's MMX, else it slides.
THintAnimationType EffectiveHintAnimation(THintAnimationType Requested, bool TooltipAnimation, bool TooltipFade,
                                          bool HasMMX);

// Animation progress: how many of Steps steps are done after Elapsed of
// Duration milliseconds (Steps once the time is up).
int AnimationStepAt(uint64_t Elapsed, uint64_t Duration, int Steps);

// The constant alpha of fade step Step (0..255): 0..256, 256 fully opaque.
int FadeAlpha(int Step);

}  // namespace treeview
