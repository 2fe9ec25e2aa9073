#pragma once
// Ends the running programs whose executable is a given file, for the
// in-use warning's "Close Open files && Continue". Only processes whose
// image is that very file (same full long path, any letter case, 32- or
// 64-bit) are ended, each through the guard's door: a process the system
// cannot run without, and this process, are never ended but named with the
// reason; a process that cannot be opened is passed over; a document held
// open by a program ends nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace uninstall {

struct TEndedProcess {
  uint32_t Pid = 0;
  std::wstring Image;
};

// A process of the image that was not ended, and why (the door's refusal,
// or the system's answer).
struct TKeptProcess {
  uint32_t Pid = 0;
  std::wstring Image;
  std::wstring Why;
  bool Refused = false;  // the door's rule, not a failure
};

// The running processes whose executable is the file, ending none.
std::vector<TEndedProcess> FindProcessesByImage(const std::wstring& path);

std::vector<TEndedProcess> KillProcessesByImage(const std::wstring& path, std::vector<TKeptProcess>* kept = nullptr);

}  // namespace uninstall
