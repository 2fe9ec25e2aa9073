#pragma once
// The tree's hint window: sized for a node's hint, a cell's full text over
// the cell (tooltip mode, in the cell's font) or a fixed text, painted
// into a buffer and faded or slid in.
#include <windows.h>
#include <memory>
#include <string>

#include "framework/hint_manager.h"
#include "framework/timer.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

// A string tree asks its owner for a node's hint text.
struct TGetHintEvent {
  PTreeNode node{};
  TColumnIndex column{};
  TTLTooltipLineBreakStyle lineBreakStyle = hlbDefault;
  std::wstring hintText{};
};

class TTreeListHintWindow : public THintWindow {
 public:
  TTreeListHintWindow();
  ~TTreeListHintWindow() override;
  RECT CalcHintRect(int MaxWidth, const std::wstring& Hint, void* Data) override;
  void ActivateHint(RECT Rect, const std::wstring& Hint, void* Data) override;
  // Typing and moving over a non-client area keep the hint.
  bool IsHintMsg(const MSG& Msg) override;
  void ReleaseHint() override;
  const TTLHintData& Data() const { return data_; }
  // The animation the last activation ran, and whether it is still running.
  THintAnimationType Animation() const { return animation_; }
  bool Animating() const { return animationTimer_.Enabled(); }

 protected:
  void Paint(HDC dc) override;

 private:
  void BuildBuffer();
  void AnimationStep();
  TTLHintData data_;
  int textHeight_ = 0;
  int width_ = 0, height_ = 0;
  fw::BitmapHandle background_, buffer_;
  THintAnimationType animation_ = hatNone;
  ULONGLONG animationStart_ = 0;
  int step_ = 0, steps_ = 0;
  uint32_t duration_ = 0;
  TTimer animationTimer_;
};

}  // namespace treeview
