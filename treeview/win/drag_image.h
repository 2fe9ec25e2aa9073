#pragma once
// The picture of the dragged rows that follows the cursor: the selected
// rows painted by the source tree, fading out from the middle, the tree's
// background see-through. It lives in a layered popup window that the
// mouse passes through, so nothing is drawn over other windows and nothing
// under it needs repairing when it moves.
#include <windows.h>
#include <memory>
#include <optional>

#include "framework/graphic.h"
#include "treeview/core/drag_image_math.h"

namespace treeview {

class TTLDragImage {
 public:
  TTLDragImage() = default;
  ~TTLDragImage();
  TTLDragImage(const TTLDragImage&) = delete;
  TTLDragImage& operator=(const TTLDragImage&) = delete;

  uint8_t Transparency = 128;
  // Per-pixel alpha: with a fade or a colour key the falloff applies.
  bool Fade = false;
  TDragImageRestriction Restriction = dmrNone;
  std::optional<uint32_t> ColorKey;  // 0x00BBGGRR

  // Takes a 32-bit picture, its top-left corner and the hot spot (screen
  // coordinates); the image stays hidden until Show.
  void Prepare(const TBitmap& Picture, POINT ImagePosition, POINT HotSpot);
  void Show();
  void Hide();
  // Follows the hot spot to P (screen); True when the image moved.
  bool MoveTo(POINT P, bool ForceRepaint = false);
  // Ends the drag's image: the window and the picture go.
  void EndDrag();
  bool Prepared() const { return prepared_; }
  bool Visible() const { return prepared_ && !hidden_; }
  // Where the image is on screen.
  RECT ScreenRect() const;
  HWND Window() const { return wnd_; }

 private:
  void Present();
  std::unique_ptr<TBitmap> picture_;
  HWND wnd_ = nullptr;
  POINT position_{};
  POINT lastPosition_{};
  bool prepared_ = false;
  bool hidden_ = true;
};

}  // namespace treeview
