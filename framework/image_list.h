#pragma once
// Image lists: our own (destroyed with the object) and the shell's system
// lists, which are shared by every process user and never destroyed.
#include <windows.h>
#include <commctrl.h>

#include "framework/gdi_handles.h"
#include "framework/graphic.h"

class TImageList {
 public:
  // An empty list of our own, 32-bit with masks.
  explicit TImageList(int width = 16, int height = 16);
  TImageList(TImageList&& other) noexcept;
  TImageList& operator=(TImageList&& other) noexcept;
  ~TImageList();

  // The shell's list of file icons: small (16), large (32) or extra large
  // (48, looked up at run time; falls back to the large list when the
  // shell has none).
  enum class SystemSize { Small, Large, ExtraLarge };
  static TImageList System(SystemSize size);
  // A list another object owns (such as a device class image list): drawn
  // from, never changed or destroyed through this object.
  static TImageList Borrowed(HIMAGELIST list) { return TImageList(list, true); }

  HIMAGELIST Handle() const { return list_; }
  bool Shared() const { return shared_; }
  int Width() const;
  int Height() const;
  int Count() const { return list_ ? ImageList_GetImageCount(list_) : 0; }

  // Each returns the new image's index, or -1. A shared list is not
  // changed (-1).
  int AddIcon(HICON icon);
  // Pixels of `mask` colour become transparent.
  int AddMasked(const TBitmap& bitmap, TColor mask);
  bool Delete(int index);
  void Clear();

  // Disabled images are drawn blended with the face colour.
  void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;

 private:
  TImageList(HIMAGELIST shared, bool) : list_(shared), shared_(true) {}
  void Free();
  HIMAGELIST list_ = nullptr;
  bool shared_ = false;
};
