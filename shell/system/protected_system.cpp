/*
 * Answers whether a process or service is one the system needs, from fixed name lists compared
 * without regard to case. For processes the id decides first, then the name, then the folder, and
 * missing folder information counts as protected. Services are judged by name alone.
 */
#include "shell/system/protected_system.h"

#include "base/path_text.h"
#include "base/text.h"
#include "shell/system/process_info.h"
using namespace base;

namespace shell {

const wchar_t* const kProtectedProcessText = L"the system cannot run without this process; it is never ended";
const wchar_t* const kProtectedServiceText =
    L"the system cannot run without this service; it is never stopped or deleted";

namespace {

template <size_t N>
bool InList(std::wstring_view name, const wchar_t* const (&list)[N]) {
  for (const wchar_t* entry : list)
    if (AsciiSameText(name, entry)) return true;
  return false;
}

}  // namespace

bool IsProtectedProcessName(std::wstring_view imageName) {
  static const wchar_t* const kNames[] = {L"smss.exe",     L"csrss.exe",    L"wininit.exe",
                                          L"winlogon.exe", L"services.exe", L"lsass.exe"};
  return InList(imageName, kNames);
}

bool IsProtectedProcess(uint32_t pid, std::wstring_view imageName, std::wstring_view imagePath,
                        std::wstring_view systemFolder) {
  if (IsSystemProcessId(pid)) return true;
  if (!IsProtectedProcessName(imageName)) return false;
  // Without both paths the location cannot be checked, so the name alone decides and the process
  // is refused.
  if (imagePath.empty() || systemFolder.empty()) return true;
  const std::wstring folder = StripTrailingBackslashes(systemFolder, TRootBackslash::Keep);
  // "\\?\" and NT forms of the same folder count as it.
  const std::wstring own = ScanFileDir(imagePath);
  // Matches the folder at the end of the path, so a prefix before it is accepted, but only if a
  // backslash precedes the match. The size test comes first because the unsigned subtraction would
  // otherwise wrap.
  return own.size() >= folder.size() && SameScanText(own.substr(own.size() - folder.size()), folder) &&
         (own.size() == folder.size() || own[own.size() - folder.size() - 1] == L'\\');
}

bool IsProtectedServiceName(std::wstring_view serviceName) {
  static const wchar_t* const kNames[] = {L"RpcSs", L"RpcEptMapper", L"DcomLaunch",           L"PlugPlay", L"EventLog",
                                          L"LSM",   L"Power",        L"BrokenInfrastructure", L"SamSs"};
  return InList(serviceName, kNames);
}

}  // namespace shell
