#pragma once
// Who holds the files the in-use warning lists, and "Close Open files &&
// Continue" freeing them: each holder's handles to the files closed, or,
// where that fails or the holder runs a file as its program, the holder
// ended, every act through the guard's door, so a process the system needs
// and this program itself are never touched and stay named as the reason
// a file was kept.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uninstall {

struct TInUseHolder {
  size_t File = 0;  // the index of the listed file it holds
  uint32_t Pid = 0;
  std::wstring Image;              // "app.exe"; empty when unknown
  bool AsProgram = false;          // runs the file as its program or a library: no handle to close
  std::vector<uintptr_t> Handles;  // its handles to the file
};

// The force delete's holder search (the system's open handles and the
// programs' loaded images), which the forcible remover provides: the
// program sets it at its start. Unset, only the programs running a listed
// file as their program file are found.
using TInUseHolderSearch = std::function<std::vector<TInUseHolder>(const std::vector<std::wstring>& paths)>;
void SetInUseHolderSearch(TInUseHolderSearch search);
std::vector<TInUseHolder> FindInUseHolders(const std::vector<std::wstring>& paths);

// "holder.exe (pid 12); other.exe (pid 40)": the holders of file `file`.
std::wstring InUseHolderNames(const std::vector<TInUseHolder>& holders, size_t file);

// What became of one holder.
struct TInUseRelease {
  TInUseHolder Holder;
  bool Freed = false;  // its handles closed, or the program ended
  bool Ended = false;
  std::wstring Why;    // why it still holds the file: the door's refusal or the system's answer
};
// Frees each holder: its handles closed; where a close fails, or it runs
// the file as its program, the program ended.
std::vector<TInUseRelease> ReleaseInUseHolders(const std::vector<TInUseHolder>& holders);

}  // namespace uninstall
