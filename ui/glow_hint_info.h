#pragma once
// TGlowHintInfo: the extended tool tip a glow button stores (title, notes,
// picture, help flag). Stored only; nothing shows it.
#include <string>

#include "base/string_list.h"
#include "ui/gdip_picture.h"

namespace ui {

class TGlowHintInfo {
 public:
  TGDIPPicture Picture;
  bool ShowHelp = false;
  base::TStringList Notes;
  std::wstring Title;
  std::wstring WideTitle;
  std::wstring WideNotes;

  void Assign(const TGlowHintInfo& source);
  void SetPicture(const TGDIPPicture& picture) { Picture.Assign(picture); }
  void SetNotes(const base::TStringList& notes);
};

}  // namespace ui
