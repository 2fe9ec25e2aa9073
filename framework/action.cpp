/*
 * Keeps an action and the controls linked to it in step. Each setter stores a changed value and
 * then passes it on through Notify, while SetAction enters a link in the action's list and hands
 * over the current values. Both ends hold plain pointers to each other, so the destructor of
 * either one clears the other's.
 */
#include "framework/action.h"

#include <algorithm>

#include "framework/controls.h"

TAction::~TAction() {
  // The links outlive a freed action: they are told that it went.
  for (TActionLink* link : std::vector<TActionLink*>(links_)) link->action_ = nullptr;
}

template <class Change>
void TAction::Notify(const Change& change) {
  // The loop walks a copy because a change may link or unlink controls, which alters links_.
  for (TActionLink* link : std::vector<TActionLink*>(links_)) change(*link);
}

void TAction::SetCaption(const std::wstring& value) {
  if (value == caption_) return;
  caption_ = value;
  Notify([&](TActionLink& l) { l.client_.SetCaption(caption_); });
}

void TAction::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Notify([&](TActionLink& l) { l.client_.SetEnabled(enabled_); });
}

void TAction::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Notify([&](TActionLink& l) { l.client_.SetVisible(visible_); });
}

void TAction::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  // Equal values returned above, so the old state is the opposite of the new one.
  Notify([&](TActionLink& l) { l.CheckedChanged(!value, value); });
}

void TAction::SetGroupIndex(int value) {
  if (value == groupIndex_) return;
  const int was = groupIndex_;
  groupIndex_ = value;
  Notify([&](TActionLink& l) { l.GroupIndexChanged(was, value); });
}

void TAction::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  Notify([](TActionLink& l) { l.ImageIndexChanged(); });
}

bool TAction::Execute() {
  if (!enabled_) return false;
  // The handler sees the flipped state; without a handler Checked still flips, yet the result is
  // false.
  if (AutoCheck) SetChecked(!checked_);
  if (!OnExecute) return false;
  OnExecute(*this);
  return true;
}

TActionLink::~TActionLink() { SetAction(nullptr); }

void TActionLink::SetAction(TAction* action, bool checkDefaults) {
  if (action == action_) return;
  if (action_) {
    auto& links = action_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  action_ = action;
  if (!action_) return;
  action_->links_.push_back(this);
  ActionChange(checkDefaults);
}

void TActionLink::ActionChange(bool checkDefaults) {
  if (!action_) return;
  // With checkDefaults a client keeps its own caption, and one already disabled or hidden stays
  // so.
  if (!checkDefaults || client_.Caption().empty()) client_.SetCaption(action_->Caption());
  if (!checkDefaults || client_.Enabled()) client_.SetEnabled(action_->Enabled());
  if (!checkDefaults || client_.Visible()) client_.SetVisible(action_->Visible());
}
