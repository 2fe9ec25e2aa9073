#include "guard/process_door.h"

#include "base/text.h"
#include "base/path_text.h"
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

std::wstring WithoutTrailingSeparators(std::wstring_view folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.remove_suffix(1);
  return std::wstring(folder);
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
  const std::wstring windows = WithoutTrailingSeparators(windowsFolder);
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
  for (std::wstring_view root : {std::wstring_view(L"\\SystemRoot\\"), std::wstring_view(L"%SystemRoot%\\"),
                                 std::wstring_view(L"%windir%\\")})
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
  const std::wstring windows = WithoutTrailingSeparators(system.WindowsFolder);
  if (windows.empty()) return L"the Windows folder cannot be told; " + never;
  const std::wstring image = ServiceImageFile(service.BinaryPath, service.Name, service.Type, windows);
  if (image.empty()) return L"its program cannot be told; " + never;
  // The line as it stands is judged too: dots folded in arguments that
  // were not cut off must not lead the test out of the Windows folder.
  std::vector<std::wstring> images{image, ImageText(service.BinaryPath, service.Name, service.Type, windows, false)};
  images.insert(images.end(), service.ResolvedImages.begin(), service.ResolvedImages.end());
  for (const std::wstring& path : images) {
    std::wstring_view judged = path;
    if (StartsWithText(judged, L"\\\\?\\") && !StartsWithText(judged, L"\\\\?\\UNC\\")) judged.remove_prefix(4);
    if (PathHasPrefix(judged, windows))
      return L"its program " + image + L" lies in the Windows folder " + windows + L"; " + never;
  }
  return {};
}

}  // namespace guard
