#pragma once
// The guarded door for what ends or closes something outside a file: a
// process ended, a handle closed inside another process, a service stopped
// or deleted. Every tool that does one of these asks here first, so one
// rule decides for the manager, the force delete, the in-use warning and
// the complete uninstall alike:
// - a process the system cannot run without is never ended and no handle
//   inside it is closed: the system's ids and its session, logon and
//   security processes (IsProtectedProcess), one the system marks
//   critical, and one that runs a service the door never stops (below);
//   nor is this program itself;
// - the system's shell (the desktop and the taskbar) is never ended;
// - a service of a protected name, every boot- and system-start driver and
//   every service whose program lies below the Windows folder is never
//   stopped or deleted.
// A process is judged by what it is, not by the name it bears: a
// svchost.exe is whatever services run in it.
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
// A mark the system keeps, as read: Unknown where it could not be read.
enum class TMark { No, Yes, Unknown };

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

// A running process as the door judges it.
struct TProcessFacts {
  uint32_t Pid = 0;
  std::wstring ImageName;  // "app.exe"; empty when unknown
  std::wstring ImagePath;  // its program file, full; empty when it cannot be read
  // Where that file was found to lie (its final path, a drive alias
  // resolved): a process started through a link or a drive mapped onto the
  // system folder is the system's all the same.
  std::vector<std::wstring> ResolvedImages;
  // Whether a handle to the process could be had. Without one nothing is
  // acted on, and what only a handle tells (the critical mark) is unknown:
  // the rules that need no handle still refuse, so that a protected
  // process is named as refused rather than missing.
  bool Opened = true;
  // The system's critical mark: ending such a process stops the system
  // at once. No also where the system keeps no such mark at all.
  TMark Critical = TMark::No;
  // The services the service manager lists as running in this process
  // (their configuration as ServiceFactsOf reads it); ServicesRead false
  // when that list could not be had.
  std::vector<TServiceFacts> HostedServices;
  bool ServicesRead = true;
};

// The running system as the door judges against it.
struct TDoorSystem {
  uint32_t OwnPid = 0;
  std::wstring SystemFolder;   // "C:\Windows\system32"
  std::wstring WindowsFolder;  // "C:\Windows"
  // This computer's own names, beside "localhost" and its loopback
  // addresses: a share path through one of them leads to this computer.
  std::vector<std::wstring> ComputerNames;
  // The system's shell: the process of the shell window (0 when there is
  // none), and the program files the Shell values name, each as the system
  // finds it (ShellProgramFiles) and where it really lies.
  uint32_t ShellPid = 0;
  std::vector<std::wstring> ShellPrograms;
};

// "csrss.exe (pid 412)"; "pid 412" when the name is unknown.
std::wstring ProcessSubject(const TProcessFacts& process);

// Why the act on the process is refused; empty when the door lets it pass.
std::wstring ProcessRefusal(const TProcessFacts& process, TProcessAct act, const TDoorSystem& system);

// The program file a service's command line names, with the forms the
// service manager understands made full: "\SystemRoot\", "%SystemRoot%",
// "%windir%", "\??\" and a path relative to the Windows folder
// ("System32\drivers\x.sys"); an empty line of a driver is
// "System32\drivers\NAME.sys". Quoted or not; arguments after an unquoted
// program are kept (a prefix test does not need them cut). Empty when the
// line names nothing.
std::wstring ServiceImageFile(std::wstring_view binaryPath, std::wstring_view serviceName, uint32_t type,
                              std::wstring_view windowsFolder);

// The program files a Shell value ("explorer.exe", a full path, quoted or
// with arguments) names, as the system looks for it: a bare name in the
// system folder and then in the Windows folder, a name without an
// extension as ".exe". Empty when the value names nothing.
std::vector<std::wstring> ShellProgramFiles(std::wstring_view value, std::wstring_view windowsFolder,
                                            std::wstring_view systemFolder);

// Why the act on the service is refused; empty when the door lets it pass.
// Its program is judged where the path leads: a drive's or the Windows
// folder's administrative share on this computer ("\\localhost\C$\",
// "\\127.0.0.1\ADMIN$\") as the local folder, a folder's stream name
// ("C:\Windows::$INDEX_ALLOCATION") as the folder; a path whose place
// cannot be told (another share, a device or volume name) is refused.
std::wstring ServiceRefusal(const TServiceFacts& service, TServiceAct act, const TDoorSystem& system);

}  // namespace guard
