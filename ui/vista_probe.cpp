/*
 * Tells Vista from older systems by whether GetLocaleInfoEx could be bound, not by a version
 * number.
 */
#include "ui/vista_probe.h"

#include "framework/late_bound.h"

namespace ui {

bool IsVistaOrLater() { return fw::LateBound().GetLocaleInfoEx != nullptr; }

}  // namespace ui
