/*
 * Copies a hint member by member; copying a hint onto itself returns early, because SetNotes
 * empties the target list before it reads the source.
 */
#include "ui/glow_hint_info.h"
using namespace base;

namespace ui {

void TGlowHintInfo::Assign(const TGlowHintInfo& source) {
  if (&source == this) return;
  Title = source.Title;
  SetNotes(source.Notes);
  ShowHelp = source.ShowHelp;
  Picture.Assign(source.Picture);
  WideTitle = source.WideTitle;
  WideNotes = source.WideNotes;
}

void TGlowHintInfo::SetNotes(const TStringList& notes) {
  Notes.Clear();
  for (int i = 0; i < notes.Count(); ++i) Notes.Add(notes[i]);
}

}  // namespace ui
