#pragma once
// The glow buttons of the uninstall windows, made in a unit of their own:
// the toolkit's button layouts and the tree-list header's column layouts
// are unscoped enumerations with the same names, so no unit can include
// both the button and the tree control.
#include <functional>

#include "framework/controls.h"

// A push button (a TGlowButton) made from `args`; `onClick` runs on a click.
TWinControl* CreateGlowButton(const TControlArgs& args, std::function<void()> onClick);
