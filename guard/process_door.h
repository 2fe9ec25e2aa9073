#pragma once
// The guarded door for what ends or closes something outside a file: a
// process ended, a handle closed inside another process, a service stopped
// or deleted. Every tool that does one of these asks here first, so one
// rule decides for the manager, the force delete, the in-use warning and
// the complete uninstall alike:
// - a process the system cannot run without (IsProtectedProcess: the
//   system's ids, the session, logon and security processes), and this
//   program itself, are never ended and no handle inside them is closed;
// - a service of a protected name, every boot- and system-start driver and
//   every service whose program lies below the Windows folder is never
//   stopped or deleted.
// This half decides on facts the caller gathered (portable, testable on any
// host); win32/process_door_win32.h gathers them on the real system and
// acts. Every act reports in TDoorResult (guard/door_result.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guard/door_result.h"

namespace guard {

enum class TProcessAct { End, CloseHandle };
enum class TServiceAct { Stop, Delete };

// A running process as the door judges it.
struct TProcessFacts {
  uint32_t Pid = 0;
  std::wstring ImageName;  // "app.exe"; empty when unknown
  std::wstring ImagePath;  // its program file, full; empty when it cannot be read
  // Where that file was found to lie (its final path, a drive alias
  // resolved): a process started through a link or a drive mapped onto the
  // system folder is the system's all the same.
  std::vector<std::wstring> ResolvedImages;
};

// The running system as the door judges against it.
struct TDoorSystem {
  uint32_t OwnPid = 0;
  std::wstring SystemFolder;   // "C:\Windows\system32"
  std::wstring WindowsFolder;  // "C:\Windows"
};

// "csrss.exe (pid 412)"; "pid 412" when the name is unknown.
std::wstring ProcessSubject(const TProcessFacts& process);

// Why the act on the process is refused; empty when the door lets it pass.
std::wstring ProcessRefusal(const TProcessFacts& process, TProcessAct act, const TDoorSystem& system);

// A service as the door judges it, from its configuration.
struct TServiceFacts {
  std::wstring Name;
  bool Exists = true;       // false: the service manager knows no such service
  bool ConfigRead = false;  // false: type, start and program unknown
  uint32_t Type = 0;        // SERVICE_KERNEL_DRIVER 1, SERVICE_FILE_SYSTEM_DRIVER 2, own/shared process 0x10/0x20 ...
  uint32_t StartType = 0;   // SERVICE_BOOT_START 0, SERVICE_SYSTEM_START 1, AUTO 2, DEMAND 3, DISABLED 4
  std::wstring BinaryPath;  // the command line the service manager keeps
  // Where the program of BinaryPath was found to lie on disk (its full and
  // final paths), beside the text itself; a link or alias into the Windows
  // folder shows here.
  std::vector<std::wstring> ResolvedImages;
};

// The program file a service's command line names, with the forms the
// service manager understands made full: "\SystemRoot\", "%SystemRoot%",
// "%windir%", "\??\" and a path relative to the Windows folder
// ("System32\drivers\x.sys"); an empty line of a driver is
// "System32\drivers\NAME.sys". Quoted or not; arguments after an unquoted
// program are kept (a prefix test does not need them cut). Empty when the
// line names nothing.
std::wstring ServiceImageFile(std::wstring_view binaryPath, std::wstring_view serviceName, uint32_t type,
                              std::wstring_view windowsFolder);

// Why the act on the service is refused; empty when the door lets it pass.
std::wstring ServiceRefusal(const TServiceFacts& service, TServiceAct act, const TDoorSystem& system);

}  // namespace guard
