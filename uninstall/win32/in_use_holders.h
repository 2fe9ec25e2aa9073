#pragma once
// Who holds the files the in-use warning lists, and "Close Open files &&
// Continue" freeing them: each holder's handles to the files closed, or,
// where that fails or the holder runs a file as its program, the holder
// ended, every act through the guard's door, so a process the system needs
// and this program itself are never touched and stay named as the reason
// a file was kept.
#include <string>
#include <vector>

#include "shell/system/in_use_holder_search.h"

namespace uninstall {

// The holders of the listed files: through the search the forcible remover
// lends (shell::SetInUseHolderSearch); unset, only the programs running a
// listed file as their program file.
std::vector<shell::TInUseHolder> FindInUseHolders(const std::vector<std::wstring>& paths);

// "holder.exe (pid 12); other.exe (pid 40)": the holders of file `file`.
std::wstring InUseHolderNames(const std::vector<shell::TInUseHolder>& holders, size_t file);

// What became of one holder.
struct TInUseRelease {
  shell::TInUseHolder Holder;
  bool Freed = false;  // its handles closed, or the program ended
  bool Ended = false;
  std::wstring Why;  // why it still holds the file: the door's refusal or the system's answer
};
// Frees each holder: its handles closed; where a close fails, or it runs
// the file as its program, the program ended.
std::vector<TInUseRelease> ReleaseInUseHolders(const std::vector<shell::TInUseHolder>& holders);

}  // namespace uninstall
