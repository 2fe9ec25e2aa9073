#include "guard/process_door.h"

#include <algorithm>
#include <optional>

#include "base/path_text.h"
#include "base/text.h"
#include "guard/final_path_judge.h"
#include "shell/system/process_info.h"
#include "shell/system/protected_system.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

constexpr uint32_t kKernelDriver = 0x1;
constexpr uint32_t kFileSystemDriver = 0x2;
constexpr uint32_t kBootStart = 0;
constexpr uint32_t kSystemStart = 1;

bool StartsWithText(std::wstring_view text, std::wstring_view head) {
  return text.size() >= head.size() && AsciiSameText(text.substr(0, head.size()), head);
}

// Drops "." segments and folds ".." ones into their folder, as the system
// does with a full path before it opens it: "C:\x\..\Windows" is the
// Windows folder; so is "C:\Windows.", the system dropping a name's
// trailing dots and blanks.
std::wstring WithoutDotSegments(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring head;
  size_t from = 0;
  if (path.size() >= 2 && path[1] == L':') {
    head = path.substr(0, 2);
    from = 2;
  }
  std::wstring part;
  auto flush = [&] {
    if (part == L".") {
    } else if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty()) {
      std::wstring name = part;
      while (name.size() > 1 && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
      parts.push_back(name);
    }
    part.clear();
  };
  for (size_t i = from; i < path.size(); ++i) {
    if (path[i] == L'\\') {
      flush();
    } else {
      part += path[i];
    }
  }
  flush();
  std::wstring out = head;
  for (const std::wstring& p : parts) out += L"\\" + p;
  return out;
}

}  // namespace

std::wstring ProcessSubject(const TProcessFacts& process) {
  const std::wstring pid = L"pid " + std::to_wstring(process.Pid);
  return process.ImageName.empty() ? pid : process.ImageName + L" (" + pid + L")";
}

namespace {

bool IsLocalHost(std::wstring_view host, const TDoorSystem& system) {
  if (AsciiSameText(host, L"localhost") || AsciiSameText(host, L"localhost.") || host == L"::1" ||
      host == L"0:0:0:0:0:0:0:1" || AsciiSameText(host, L"--1.ipv6-literal.net") || StartsWithText(host, L"127."))
    return true;
  for (const std::wstring& name : system.ComputerNames)
    if (!name.empty() && SameScanText(host, name)) return true;
  return false;
}

bool IsDriveForm(std::wstring_view path) {
  return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && path[2] == L'\\';
}

// The drive path a program's path leads to, for comparing with the Windows
// folder: the object and long prefixes before a drive dropped, a drive's
// or the Windows folder's administrative share on this computer made the
// local folder, a path rooted on no drive put on the Windows folder's
// drive, and each name's stream cut off (a folder opened as
// "windows::$INDEX_ALLOCATION" or "windows:$I30:$INDEX_ALLOCATION" is the
// folder itself). nullopt when the place cannot be told: a share that may
// be any folder, a device, a volume, a path relative to a drive's current
// folder, or (for a driver, whose path is the kernel's) a rooted path of
// the kernel's names. Dots are left for the caller to fold.
std::optional<std::wstring> PlaceOf(std::wstring_view text, const TDoorSystem& system, bool driver) {
  std::wstring path(text);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  for (std::wstring_view head :
       {std::wstring_view(L"\\??\\"), std::wstring_view(L"\\DosDevices\\"), std::wstring_view(L"\\GLOBAL??\\")})
    if (StartsWithText(path, head)) {
      path.erase(0, head.size());
      if (!IsDriveForm(path)) return std::nullopt;
      break;
    }
  if (StartsWithText(path, L"\\\\?\\UNC\\")) {
    path.erase(2, 6);
  } else if (StartsWithText(path, L"\\\\?\\") || StartsWithText(path, L"\\\\.\\")) {
    path.erase(0, 4);
    if (!IsDriveForm(path)) return std::nullopt;
  }
  const std::wstring windows = StripTrailingBackslashes(system.WindowsFolder, TRootBackslash::Keep);
  if (StartsWithText(path, L"\\\\")) {
    const size_t hostEnd = path.find(L'\\', 2);
    const size_t shareEnd = hostEnd == std::wstring::npos ? hostEnd : path.find(L'\\', hostEnd + 1);
    if (shareEnd == std::wstring::npos) return std::nullopt;
    const std::wstring_view host = std::wstring_view(path).substr(2, hostEnd - 2);
    const std::wstring_view share = std::wstring_view(path).substr(hostEnd + 1, shareEnd - hostEnd - 1);
    if (!IsLocalHost(host, system)) return std::nullopt;
    const std::wstring rest = path.substr(shareEnd);
    if (AsciiSameText(share, L"ADMIN$")) {
      if (windows.empty()) return std::nullopt;
      path = windows + rest;
    } else if (share.size() == 2 && share[1] == L'$' && IsDriveForm(std::wstring(1, share[0]) + L":\\")) {
      path = std::wstring(1, share[0]) + L":" + rest;
    } else {
      return std::nullopt;
    }
  } else if (!path.empty() && path[0] == L'\\') {
    // A device or boot partition's name, which a program's path (and the
    // system's own reading of it) may carry beside the drive it names.
    const bool kernelName = StartsWithText(path, L"\\Device\\") || StartsWithText(path, L"\\ArcName\\") ||
                            StartsWithText(path, L"\\GLOBALROOT\\");
    if (driver || kernelName || windows.size() < 2 || windows[1] != L':') return std::nullopt;
    path = windows.substr(0, 2) + path;
  }
  if (!IsDriveForm(path)) return std::nullopt;
  std::wstring out = path.substr(0, 2);
  for (size_t at = 2; at < path.size();) {
    const size_t end = std::min(path.find(L'\\', at + 1), path.size());
    std::wstring_view name = std::wstring_view(path).substr(at, end - at);  // with its leading separator
    // A name of dots alone before its stream is no way up: it stays a name.
    const size_t colon = name.find(L':');
    if (colon != std::wstring_view::npos &&
        name.substr(1, colon - 1).find_first_not_of(L". ") != std::wstring_view::npos)
      name = name.substr(0, colon);
    out += name;
    at = end;
  }
  return out;
}

// Whether a process's program lies below the Windows folder, or cannot be
// told not to (its place unknown: fail closed).
bool InWindowsFolder(std::wstring_view path, const TDoorSystem& system) {
  const std::wstring windows = StripTrailingBackslashes(system.WindowsFolder, TRootBackslash::Keep);
  const std::optional<std::wstring> place = PlaceOf(path, system, false);
  return !place || windows.empty() || PathHasPrefix(WithoutDotSegments(*place), windows);
}

std::wstring Ended(TProcessAct act) {
  return act == TProcessAct::End ? L"it is never ended" : L"no handle inside it is closed";
}

}  // namespace

std::wstring ProcessRefusal(const TProcessFacts& process, TProcessAct act, const TDoorSystem& system) {
  const bool end = act == TProcessAct::End;
  if (process.Pid == system.OwnPid)
    return end ? L"this process is not ended from itself" : L"no handle of this program itself is closed from outside";
  if (IsSystemProcessId(process.Pid))
    return end ? L"processes 0 to 9 belong to the system and are never ended"
               : L"processes 0 to 9 belong to the system; no handle inside them is closed";
  // Fail closed: a protected name whose program cannot be read counts as
  // the system's (IsProtectedProcess), and so does one whose system folder
  // is unknown.
  bool protect = IsProtectedProcess(process.Pid, process.ImageName, process.ImagePath, system.SystemFolder);
  for (const std::wstring& image : process.ResolvedImages)
    protect = protect || IsProtectedProcess(process.Pid, process.ImageName, image, system.SystemFolder);
  if (protect)
    return end ? std::wstring(kProtectedProcessText)
               : L"the system cannot run without this process; no handle inside it is closed";
  if (process.Critical == TMark::Yes)
    return L"the system marks this process critical: the system stops when it ends; " + Ended(act);
  // Whatever its name: a svchost.exe, or a program of any name, that runs
  // a service the door never stops is that service's as much.
  for (const TServiceFacts& service : process.HostedServices)
    if (!ServiceRefusal(service, TServiceAct::Stop, system).empty())
      return L"it runs the service " + service.Name + L", which is never stopped; " + Ended(act);
  // Ending the shell takes the desktop and the taskbar with it; a handle
  // inside it (a folder window's, a preview's) is a plain holder's.
  std::vector<std::wstring> images{process.ImagePath};
  images.insert(images.end(), process.ResolvedImages.begin(), process.ResolvedImages.end());
  if (end) {
    bool shell = system.ShellPid != 0 && process.Pid == system.ShellPid;
    for (const std::wstring& image : images)
      for (const std::wstring& program : system.ShellPrograms)
        shell = shell || (!image.empty() && SameScanText(WithoutLongPrefix(image), WithoutLongPrefix(program)));
    if (shell) return L"it is the system's shell (the desktop and the taskbar); it is never ended";
  }
  // What could not be read refuses only a program of the Windows folder
  // (or of a place unknown): the system's own processes lie there, and an
  // ordinary program's unread mark must not stop a plain job.
  const bool unread = process.Opened && (process.Critical == TMark::Unknown || !process.ServicesRead);
  if (unread) {
    bool windows = false;
    for (const std::wstring& image : images) windows = windows || (!image.empty() && InWindowsFolder(image, system));
    if (windows || process.ImagePath.empty())
      return std::wstring(process.Critical == TMark::Unknown ? L"whether the system marks it critical"
                                                             : L"which services it runs") +
             L" cannot be read, and " +
             (windows ? L"its program lies in the Windows folder; " : L"neither can its program; ") + Ended(act);
  }
  return {};
}

namespace {

// An unquoted line's program ends at its first ".exe", ".sys", ".dll" or
// ".com" that a blank or the end follows; without one the whole line stays.
size_t ProgramEnd(std::wstring_view line) {
  for (size_t dot = line.find(L'.'); dot != std::wstring_view::npos; dot = line.find(L'.', dot + 1)) {
    if (dot + 4 > line.size()) break;
    const std::wstring_view ext = line.substr(dot, 4);
    const bool known = AsciiSameText(ext, L".exe") || AsciiSameText(ext, L".sys") || AsciiSameText(ext, L".dll") ||
                       AsciiSameText(ext, L".com");
    if (known && (dot + 4 == line.size() || line[dot + 4] == L' ' || line[dot + 4] == L'\t')) return dot + 4;
  }
  return line.size();
}

std::wstring ImageText(std::wstring_view binaryPath, std::wstring_view serviceName, uint32_t type,
                       std::wstring_view windowsFolder, bool fold) {
  std::wstring_view line = binaryPath;
  while (!line.empty() && (line.front() == L' ' || line.front() == L'\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == L' ' || line.back() == L'\t')) line.remove_suffix(1);
  const std::wstring windows = StripTrailingBackslashes(windowsFolder, TRootBackslash::Keep);
  const bool driver = (type & (kKernelDriver | kFileSystemDriver)) != 0;
  if (line.empty())
    return driver && !serviceName.empty() ? windows + L"\\System32\\drivers\\" + std::wstring(serviceName) + L".sys"
                                          : std::wstring();
  std::wstring file;
  if (line.front() == L'"') {
    line.remove_prefix(1);
    const size_t close = line.find(L'"');
    file = std::wstring(close == std::wstring_view::npos ? line : line.substr(0, close));
  } else {
    file = std::wstring(fold ? line.substr(0, ProgramEnd(line)) : line);
  }
  for (wchar_t& c : file)
    if (c == L'/') c = L'\\';
  const auto folded = [fold](const std::wstring& path) { return fold ? WithoutDotSegments(path) : path; };
  if (StartsWithText(file, L"\\??\\")) file.erase(0, 4);
  if (StartsWithText(file, L"\\\\?\\") && !StartsWithText(file, L"\\\\?\\UNC\\")) file.erase(0, 4);
  for (std::wstring_view root :
       {std::wstring_view(L"\\SystemRoot\\"), std::wstring_view(L"%SystemRoot%\\"), std::wstring_view(L"%windir%\\")})
    if (StartsWithText(file, root)) return folded(windows + L"\\" + file.substr(root.size()));
  // Neither a drive, a share nor a rooted path: the service manager reads it
  // from the Windows folder ("System32\drivers\x.sys").
  const bool drive = file.size() >= 2 && file[1] == L':';
  if (!drive && !StartsWithText(file, L"\\")) return folded(windows + L"\\" + file);
  return drive ? folded(file) : file;
}

}  // namespace

std::wstring ServiceImageFile(std::wstring_view binaryPath, std::wstring_view serviceName, uint32_t type,
                              std::wstring_view windowsFolder) {
  return ImageText(binaryPath, serviceName, type, windowsFolder, true);
}

std::wstring ServiceRefusal(const TServiceFacts& service, TServiceAct act, const TDoorSystem& system) {
  const std::wstring never = act == TServiceAct::Stop ? L"it is never stopped" : L"it is never deleted";
  if (IsProtectedServiceName(service.Name)) return kProtectedServiceText;
  if (!service.ConfigRead)
    return L"its configuration cannot be read, so nothing tells that the system does not need it; " + never;
  if (service.StartType == kBootStart || service.StartType == kSystemStart)
    return std::wstring(L"a driver the system loads at its ") +
           (service.StartType == kBootStart ? L"boot (boot start)" : L"start (system start)") + L"; " + never;
  const std::wstring windows = StripTrailingBackslashes(system.WindowsFolder, TRootBackslash::Keep);
  if (windows.empty()) return L"the Windows folder cannot be told; " + never;
  const std::wstring image = ServiceImageFile(service.BinaryPath, service.Name, service.Type, windows);
  if (image.empty()) return L"its program cannot be told; " + never;
  // The line as it stands is judged too: dots folded in arguments that
  // were not cut off must not lead the test out of the Windows folder.
  struct TJudged {
    std::wstring Path;
    bool Fold;
  };
  std::vector<TJudged> images{{image, true},
                              {ImageText(service.BinaryPath, service.Name, service.Type, windows, false), false}};
  for (const std::wstring& resolved : service.ResolvedImages) images.push_back({resolved, true});
  const bool driver = (service.Type & (kKernelDriver | kFileSystemDriver)) != 0;
  for (const TJudged& judged : images) {
    const std::optional<std::wstring> place = PlaceOf(judged.Path, system, driver);
    if (!place) return L"where its program " + judged.Path + L" lies cannot be told; " + never;
    if (PathHasPrefix(judged.Fold ? WithoutDotSegments(*place) : *place, windows))
      return L"its program " + image + L" lies in the Windows folder " + windows + L"; " + never;
  }
  return {};
}

std::vector<std::wstring> ShellProgramFiles(std::wstring_view value, std::wstring_view windowsFolder,
                                            std::wstring_view systemFolder) {
  std::wstring_view line = value;
  while (!line.empty() && (line.front() == L' ' || line.front() == L'\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == L' ' || line.back() == L'\t')) line.remove_suffix(1);
  if (!line.empty() && line.front() == L'"') {
    line.remove_prefix(1);
    line = line.substr(0, line.find(L'"'));
  } else {
    line = line.substr(0, ProgramEnd(line));
  }
  std::wstring file(line);
  for (wchar_t& c : file)
    if (c == L'/') c = L'\\';
  if (file.empty()) return {};
  const bool bare = file.find(L'\\') == std::wstring::npos;
  if (ExtractFileName(file).find(L'.') == std::wstring::npos) file += L".exe";
  const std::wstring windows = StripTrailingBackslashes(windowsFolder, TRootBackslash::Keep);
  const std::wstring system = StripTrailingBackslashes(systemFolder, TRootBackslash::Keep);
  const bool drive = file.size() >= 2 && file[1] == L':';
  if (drive || StartsWithText(file, L"\\")) return {drive ? WithoutDotSegments(file) : file};
  std::vector<std::wstring> out;
  if (bare && !system.empty()) out.push_back(system + L"\\" + file);
  if (!windows.empty()) out.push_back(WithoutDotSegments(windows + L"\\" + file));
  return out;
}

}  // namespace guard
