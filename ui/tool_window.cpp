/*
 * Sets up a tool window; the class name, moved into className_ first, doubles as its starting
 * caption.
 */
#include "ui/tool_window.h"

namespace ui {

TToolWindow::TToolWindow(std::wstring className) : className_(std::move(className)) {
  SetCaption(className_);
  SetClientSize(420, 300);
  Position = TPosition::poScreenCenter;
}

}  // namespace ui
