#pragma once
// What every tree of the process shares: the check image sets (25 images of
// 16 x 16 in the fixed layout, drawn here rather than loaded), the two
// system-drawn sets, and the header-split cursors installed as screen
// cursors 63 and 62. Made on first use, freed at process end.
#include <windows.h>
#include <commctrl.h>

#include "treeview/core/tree_options.h"

constexpr int crTLHeaderSplit = 63;
constexpr int crTLVertSplit = 62;

// The set of a kind; null for ckCustom and ckSystemDefault.
HIMAGELIST TreeCheckImageSet(TCheckImageKind Kind);
// Installs the cursors once.
void InitializeTreeUnit();
