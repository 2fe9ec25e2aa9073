#pragma once
// Whether the system is Vista or later: kernel32 exports GetLocaleInfoEx.
// The glow button takes "Segoe UI" for its caption there, else "Tahoma".

namespace ui {

bool IsVistaOrLater();

}  // namespace ui
