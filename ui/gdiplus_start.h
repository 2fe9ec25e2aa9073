#pragma once
// GDI+ for the toolkit's pictures and texts: started on first use and kept
// for the rest of the process, because pictures and windows that draw with
// it can live until static destruction.

namespace ui {

// False when GDI+ could not be started (drawing then falls back to GDI or
// does nothing, as each caller says).
bool EnsureGdiplus();

}  // namespace ui
