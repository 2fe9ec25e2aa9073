#pragma once
// The service records of the service list, their start-type and account
// texts, and the executable a service's image path names. Portable: the
// Win32 side (win32/service_list.h) fills the records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One Win32 service.
struct tAG_ServData {
  std::wstring ServiceName;
  std::wstring DisplayName;
  std::wstring Description;
  std::wstring User;       // ServiceAccountText of "ObjectName"
  std::wstring ImagePath;  // as stored
  int32_t Type = 0;
  int32_t Start = 0;
  int32_t CurrentState = 0;  // SERVICE_STOPPED 1 ... SERVICE_PAUSED 7
};
// A fresh list per fill; the records stay where they are as long as the
// list is not changed, so a tree may hold their addresses.
using TServList = std::vector<tAG_ServData>;

constexpr int32_t kServiceStopped = 1;
constexpr int32_t kServiceRunning = 4;

// 0 "Boot" (a driver the boot loader starts), 1 "System", 2 "Auto", 3 "Manual", 4 "Disabled", else "(Unknown)".
std::wstring StartTypeText(int32_t start);
// The text of a service list's column: 0 display name, 1 service name,
// 2 description, 3 start type, 4 account.
std::wstring ServiceColumnText(const tAG_ServData& s, int column);

// The three built-in accounts by their short names (whatever the letter
// case of the stored name), any other account as stored.
std::wstring ServiceAccountText(std::wstring_view objectName);

// The image path as a Win32 path: the NT prefix "\??\" dropped, a leading
// "\SystemRoot\" or a path relative to the Windows folder ("System32\...",
// as drivers are registered) made absolute under `windowsFolder` (no
// trailing backslash). Arguments and quotes are left for the command-line
// path finder.
std::wstring ServiceImageToWin32Path(std::wstring_view imagePath, std::wstring_view windowsFolder);

}  // namespace shell
