#pragma once
// The main window's picture store: 26 slots, one per file of a skin folder
// (mainwnd/layout/skin_table.h), bitmaps for the ".bmp" names and PNG
// pictures for the others. A slot is made on the first load and keeps its
// picture until a later load brings a good file of that name: a missing,
// truncated or mistyped file, or one of an absurd size, leaves the slot as
// it was. An empty or missing picture draws nothing and measures 0.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "framework/graphic.h"
#include "mainwnd/layout/skin_table.h"

namespace mainwnd {

class TSkinImages {
 public:
  // The slot's picture, or null for a name that is none of the 26 and for
  // a slot not made yet.
  TGraphic* Find(std::wstring_view name) const;
  TGraphic* Slot(int slot) const;
  // Loads each of the 26 files found in `folder` (with or without its
  // trailing backslash) into its slot. Returns how many were loaded.
  int Load(const std::wstring& folder);
  void Free();

  int Width(std::wstring_view name) const;
  int Height(std::wstring_view name) const;
  // Draws the picture at its own size; nothing for an empty one.
  void Draw(TCanvas& canvas, std::wstring_view name, int x, int y) const;

  // The largest picture a skin file may hold, each way.
  static constexpr int kMaxSide = 4096;

 private:
  std::array<std::unique_ptr<TGraphic>, kSkinImageCount> slots_;
};

// The process-wide store of the main window.
TSkinImages& SkinImages();
TGraphic* FindSkinImage(std::wstring_view name);
int LoadSkinImages(const std::wstring& folder);
void FreeSkinImages();

}  // namespace mainwnd
