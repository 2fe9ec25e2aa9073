#pragma once
// A click posted at the middle of a control, for tests that drive a window
// by messages (testkit::PostClick): a control with a window of its own gets
// it at the middle of its client area; a windowless one on its parent's
// window, at its place there.
#include <windows.h>

#include "framework/controls.h"
#include "testkit/gui_driver.h"

namespace testkit {

inline void PostClickAt(TControl& control) {
  if (auto* windowed = dynamic_cast<TWinControl*>(&control)) {
    RECT r{};
    ::GetClientRect(windowed->Handle(), &r);
    PostClick(windowed->Handle(), r.right / 2, r.bottom / 2);
    return;
  }
  PostClick(control.Parent()->Handle(), control.Left() + control.Width() / 2, control.Top() + control.Height() / 2);
}

}  // namespace testkit
