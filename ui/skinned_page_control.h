#pragma once
// TSkinnedPageControl: pages under a band of tabs painted in the programs'
// colours (a blue frame, gradient rows, the active tab open towards its
// page). A press on a tab shows its page; a disabled page's tab is grey and
// cannot be chosen; a hidden page's tab takes no room and cannot be chosen.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/image_list.h"
#include "framework/std_controls.h"

namespace ui {

class TSkinnedPageControl : public TWinControl {
 public:
  explicit TSkinnedPageControl(TComponent* owner = nullptr);
  const wchar_t* ClassName() const override { return L"TSkinnedPageControl"; }

  static constexpr int kTabHeight = 22;

  // A new page (owned by the control) with its tab.
  TPanel& AddPage(const std::wstring& caption, int imageIndex = -1);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TPanel& Pages(int index) const { return *pages_.at(static_cast<size_t>(index)).panel; }
  int ActivePageIndex() const { return active_; }
  // Out of range or a disabled page is ignored.
  void SetActivePageIndex(int index);
  void SetPageEnabled(int index, bool enabled);
  void SetTabVisible(int index, bool visible);
  bool TabVisible(int index) const { return pages_.at(static_cast<size_t>(index)).visible; }
  const std::wstring& TabCaption(int index) const { return pages_.at(static_cast<size_t>(index)).caption; }
  int TabImageIndex(int index) const { return pages_.at(static_cast<size_t>(index)).imageIndex; }
  const TImageList* Images = nullptr;

  // The tab's rectangle in client coordinates.
  RECT TabRect(int index);
  std::function<void(TSkinnedPageControl& sender)> OnChange;

  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseEvent& e) override;

 protected:
  void Resized() override;

 private:
  struct Page {
    TPanel* panel = nullptr;
    std::wstring caption;
    int imageIndex = -1;
    bool enabled = true;
    bool visible = true;
  };
  void DrawSkinnedTab(TCanvas& canvas, int index, bool active, const RECT& r);
  void PlacePages();

  std::vector<Page> pages_;
  int active_ = -1;
};

}  // namespace ui
