#pragma once
// The folder a next-start delete puts its item into before it names it to
// the system. The system deletes at its next start by name, with its own
// rights and following links: a name in a folder anyone else may change
// would let them point that delete at another file (the folder swapped for
// a link to the Windows folder meanwhile). So the item is renamed by its
// handle into a folder of this program on its own volume, which only the
// system and administrators may open, and only that name is handed on.
#include <windows.h>
#include <string>

namespace guard {

// A fresh folder at the root of the volume `finalPath` lies on (a
// canonical final path), made with a protected DACL that grants the
// system and administrators alone, under a random name of this program's:
// made, never found, so nothing another user made or holds open can be
// taken for it. "" with `why` when the path lies on a share, the volume
// keeps no permissions, or the folder cannot be made there.
std::wstring MakeNextStartFolder(const std::wstring& finalPath, std::wstring& why);

// Gives the object open on `handle` the next-start folder's protected
// DACL, so what was moved there can no more be changed (made a link) by
// whoever owned it; false when the system refuses.
bool ProtectForNextStart(HANDLE handle);

}  // namespace guard
