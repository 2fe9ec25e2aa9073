/*
 * The first call creates the session; later calls reuse it, so a failed start is not retried.
 */
#include "ui/gdiplus_start.h"

#include "framework/gdiplus.h"

namespace ui {

bool EnsureGdiplus() {
  static fw::GdiplusSession* session = new fw::GdiplusSession();
  return session->Ok();
}

}  // namespace ui
