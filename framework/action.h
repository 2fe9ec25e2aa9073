#pragma once
// TAction: one command shared by the controls that show it. A control
// linked to an action takes its caption, enabled and visible state from it
// and runs it when clicked; a control that has more to follow (a checked
// state, a group, an image) does so in its own link class.
#include <functional>
#include <string>
#include <vector>

#include "framework/portable/component.h"

class TActionLink;
class TControl;
class TImageList;

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TAction() override;
  TAction(const TAction&) = delete;
  TAction& operator=(const TAction&) = delete;

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  // The images of the list the action belongs to (null: none).
  const TImageList* Images = nullptr;
  // Executing toggles Checked first.
  bool AutoCheck = false;

  std::function<void(TAction& sender)> OnExecute;
  // Runs the action when it is enabled; false when there was nothing to run.
  bool Execute();

 private:
  friend class TActionLink;
  template <class Change>
  void Notify(const Change& change);

  std::wstring caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  int groupIndex_ = 0;
  int imageIndex_ = -1;
  std::vector<TActionLink*> links_;
};

// The tie of one control to an action. The base applies caption, enabled
// and visible; the hooks for the rest do nothing here.
class TActionLink {
 public:
  explicit TActionLink(TControl& client) : client_(client) {}
  virtual ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  TAction* Action() const { return action_; }
  // Links to `action` (null: unlinks) and applies what it holds;
  // `checkDefaults` is true when the client's own settings came first (as
  // from stored window data) and should be kept where the client has some.
  void SetAction(TAction* action, bool checkDefaults = false);
  bool Execute() { return action_ && action_->Execute(); }

  // Each is called after the action's value changed, with the value before.
  virtual void CheckedChanged(bool /*was*/, bool /*now*/) {}
  virtual void GroupIndexChanged(int /*was*/, int /*now*/) {}
  virtual void ImageIndexChanged() {}
  // Applies the whole action to the client.
  virtual void ActionChange(bool checkDefaults);

 protected:
  TControl& client_;

 private:
  friend class TAction;
  TAction* action_ = nullptr;
};
