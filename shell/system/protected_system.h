#pragma once
// The processes and services the system cannot run without, by name. The
// process door (guard/process_door.h) asks here for every caller that ends
// a process or stops a service, and the manager's service page offers no
// stop or delete of such a service, so one list decides. Portable.
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// The session, logon and security processes by image name ("smss.exe",
// "csrss.exe", "wininit.exe", "winlogon.exe", "services.exe",
// "lsass.exe"), in any letter case.
bool IsProtectedProcessName(std::wstring_view imageName);

// Whether ending the process is refused: the system's ids (0 to 9), and a
// process of a protected name whose executable lies in `systemFolder` or
// cannot be told (a system process often cannot be opened to ask). A
// program that only bears such a name elsewhere is no system process.
bool IsProtectedProcess(uint32_t pid, std::wstring_view imageName, std::wstring_view imagePath,
                        std::wstring_view systemFolder);

// RpcSs, RpcEptMapper, DcomLaunch, PlugPlay, EventLog, LSM, Power,
// BrokenInfrastructure and SamSs by service key name, in any letter case:
// never stopped or deleted (starting one is harmless).
bool IsProtectedServiceName(std::wstring_view serviceName);

// The texts sysmgr-cli gives for a refusal.
extern const wchar_t* const kProtectedProcessText;
extern const wchar_t* const kProtectedServiceText;

}  // namespace shell
