#pragma once
// Ends the running programs whose executable is a given file, for the
// in-use warning's "Close Open files && Continue". Only processes whose
// image is that very file (same full long path, any letter case, 32- or
// 64-bit) are ended; a process that cannot be opened is passed over, this
// process never ended; a document held open by a program ends nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace uninstall {

struct TEndedProcess {
  uint32_t Pid = 0;
  std::wstring Image;
};

std::vector<TEndedProcess> KillProcessesByImage(const std::wstring& path);

}  // namespace uninstall
