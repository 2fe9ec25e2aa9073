/*
 * Copies the caller's plain control arguments into a glow button's own and wraps its click
 * handler, so an empty handler does nothing.
 */
#include "uninstall/forms/glow_buttons.h"

#include "ui/glow_button.h"

TWinControl* CreateGlowButton(const TControlArgs& args, std::function<void()> onClick) {
  TGlowButton::CreateArgs glow;
  static_cast<TControlArgs&>(glow) = args;
  TGlowButton* button = TGlowButton::Create(glow);
  button->OnClick = [onClick = std::move(onClick)](TControl&) {
    if (onClick) onClick();
  };
  return button;
}
