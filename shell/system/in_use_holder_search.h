#pragma once
// The record of a program holding a file, and the hook through which the
// force delete lends its holder search to the complete uninstall's in-use
// warning: the tools set it at the program's start, the uninstall engine
// asks it, and neither includes the other. Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell {

struct TInUseHolder {
  size_t File = 0;  // the index of the listed file it holds
  uint32_t Pid = 0;
  std::wstring Image;              // "app.exe"; empty when unknown
  bool AsProgram = false;          // runs the file as its program or a library: no handle to close
  std::vector<uintptr_t> Handles;  // its handles to the file
};

// The force delete's holder search (the system's open handles and the
// programs' loaded images), which the forcible remover provides: the
// program sets it at its start. Unset (empty), the in-use warning finds
// only the programs running a listed file as their program file.
using TInUseHolderSearch = std::function<std::vector<TInUseHolder>(const std::vector<std::wstring>& paths)>;
void SetInUseHolderSearch(TInUseHolderSearch search);
const TInUseHolderSearch& InUseHolderSearch();

}  // namespace shell
