#include "update/install_item.h"

#include <windows.h>

#include "archive/unzip.h"
#include "archive/zip_view.h"
#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/ui_job.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/scope_win32.h"
#include "shell/digest/file_digest.h"
#include "shell/helpers/path_canon.h"
#include "shell/zip_wrappers.h"
using namespace base;
using namespace shell;

namespace update {

namespace {

constexpr DWORD kRegisterWaitMs = 30000;

// Starts a command line; with `waitMs` waits for its end and gives its exit
// code.
bool RunCommand(std::wstring commandLine, DWORD waitMs, DWORD* exitCode, std::wstring& why) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    why = L"cannot start " + commandLine + L" (error " + std::to_wstring(::GetLastError()) + L")";
    return false;
  }
  fw::Handle process(pi.hProcess), thread(pi.hThread);
  if (!exitCode) return true;
  if (::WaitForSingleObject(process.Get(), waitMs) != WAIT_OBJECT_0) {
    why = commandLine + L" did not end in time";
    return false;
  }
  ::GetExitCodeProcess(process.Get(), exitCode);
  return true;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace

Win32UpdateFs::Win32UpdateFs(const std::wstring& programFolder) {
  // The program folder is a scope the rule judges: by its final path, with
  // no link on its way, and none of the folders never touched or never
  // taken whole (this program's own folder is the one an update acts in).
  const guard::TScopeVerdict v =
      guard::JudgeScopeFolder(programFolder, guard::TScopeKind::Plain, guard::SystemFoldersDenyList());
  if (v.Usable())
    root_ = v.Folder;
  else
    refusal_ =
        L"the program folder " + programFolder + L" is not used: " + (v.Missing ? L"it is not there" : v.Refusal);
}

guard::TFileDoor& Win32UpdateFs::Door() {
  if (!door_)
    door_.emplace(guard::TDoorRules{
        .DenyList = &guard::SystemFoldersDenyList(), .AllowedRoot = root_, .RefuseLinkOnTheWay = true});
  return *door_;
}

std::wstring Win32UpdateFs::PlaceRefusal(const std::wstring& path) {
  if (!refusal_.empty()) return refusal_;
  return guard::PlaceWithinRefusal(path, root_);
}

bool Win32UpdateFs::Exists(const std::wstring& path) { return fw::FileExists(path); }

TFileDigestFacts Win32UpdateFs::Digest(const std::wstring& path) {
  TFileDigestFacts f;
  uint64_t size = 0;
  if (!fw::FileExists(path) || !fw::GetFileSize64(path, size)) return f;
  f.size = static_cast<int64_t>(size);
  std::vector<uint8_t> buffer;
  const TFileCrc read = FileCRC32Of(path, buffer);
  if (!read.ok()) return f;
  f.crc = read.crc;
  f.md5 = read.size == 0 ? kEmptyFileMD5 : FileMD5Hex(path);
  f.readable = !f.md5.empty();
  return f;
}

// The installed files, their old copies and the downloads are deleted and
// moved through the door, inside the program folder with no link on the
// way (a refused program folder acts on nothing).
bool Win32UpdateFs::Remove(const std::wstring& path) { return !root_.empty() && Door().Delete(path).Gone(); }

bool Win32UpdateFs::Rename(const std::wstring& from, const std::wstring& to) {
  return !root_.empty() && Door().Move(from, to).Done();
}

bool Win32UpdateFs::ListZip(const std::wstring& archive, std::vector<std::wstring>& names) {
  names.clear();
  arc::TZipView view;
  // Bound to the thread it runs on: the update thread's job never pumps,
  // one on the GUI thread keeps its windows answering.
  fw::BindJobToThread(view.Job());
  view.ArchiveFile = archive;
  view.OnRead = [](const arc::TZipEntry&, int) {};
  view.OnReadFile = [&](const std::wstring& name) { names.push_back(name); };
  bool damaged = false;
  view.OnCorruptZipHeader = [&](arc::THeaderTypeState, bool& cancel) {
    damaged = true;
    cancel = true;
  };
  try {
    return view.ReadDirectory() && !damaged;
  } catch (...) {
    return false;
  }
}

bool Win32UpdateFs::ExtractZip(const std::wstring& archive, const std::wstring& folder) {
  arc::TUnZip unzip;
  fw::BindJobToThread(unzip.Job());
  return ExtractFilesFromZip(unzip, archive, folder, L"*.*");
}

bool CreateServiceEntry(const std::wstring& name, const std::wstring& commandLine, const std::wstring& dependencies,
                        bool driver, unsigned long* error) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    if (error) *error = ::GetLastError();
    return false;
  }
  // The dependency list is a double-NUL-terminated multi-string.
  std::wstring deps = dependencies;
  deps.push_back(L'\0');
  fw::ServiceHandle service(
      ::CreateServiceW(manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                       driver ? SERVICE_KERNEL_DRIVER : (SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS),
                       driver ? SERVICE_DEMAND_START : SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(),
                       nullptr, nullptr, driver || dependencies.empty() ? nullptr : deps.c_str(), nullptr, nullptr));
  if (!service) {
    if (error) *error = ::GetLastError();
    return false;
  }
  if (error) *error = 0;
  return true;
}

bool Win32UpdateFs::CarryOutItemType(const tAG_UpdateData& item, std::wstring& why) {
  const std::wstring p = item.LocalPath;
  const std::wstring command = Quoted(p) + (item.CommandLine.empty() ? L"" : L" " + item.CommandLine);
  if ((item.ItemType == kServiceType || item.ItemType == kDriverType) && !item.ExtInfo.empty()) {
    unsigned long error = 0;
    // A service that exists already keeps running from the replaced file.
    if (!CreateServiceEntry(item.ExtInfo, command, L"", item.ItemType == kDriverType, &error) &&
        error != ERROR_SERVICE_EXISTS) {
      why = L"the service '" + item.ExtInfo + L"' could not be created (error " + std::to_wstring(error) + L")";
      return false;
    }
  } else if (item.ItemType == kDllObjType) {
    DWORD code = 1;
    if (!RunCommand(L"regsvr32 /s " + Quoted(p), kRegisterWaitMs, &code, why)) return false;
    if (code != 0) {
      why = L"regsvr32 ended with exit code " + std::to_wstring(code);
      return false;
    }
  }
  if (item.NeedExecute) {
    if (!RunCommand(command, 0, nullptr, why)) return false;
  }
  return true;
}

bool InstallUpdateItem(tAG_UpdateData& item, const std::wstring& programFolder, std::wstring* why) {
  Win32UpdateFs fs(programFolder);
  const TInstallOutcome placed = InstallItem(fs, item);
  if (!placed.ok && why) *why = placed.why;
  return placed.ok;
}

}  // namespace update
