// svcprobe: answers from the shared services (digests, path text, and on
// Windows the registry, file walkers, process capture and services).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/text.h"
#include "shell/digest/file_digest.h"
#include "shell/helpers/exe_path.h"
#include "shell/helpers/path_canon.h"

#ifdef _WIN32
#include <windows.h>

#include "framework/ui_job.h"
#include "shell/files/file_helpers.h"
#include "shell/helpers/shell_helpers.h"
#include "shell/registry/registry.h"
#else
#include <sys/stat.h>
#endif

namespace {

const char kUsage[] =
    "usage: svcprobe [--view=32|64] COMMAND ...\n"
    "  md5|crc32 FILE...        digest per file\n"
    "  exepath TEXT             <0|1>\\t<first>\\t<last>\\t<path>\n"
#ifndef _WIN32
    "                           (drive X: is the host folder in SVCPROBE_DRIVE_X)\n"
#endif
    "  fullpath PATH            canonical path\n"
#ifdef _WIN32
    "  reg read KEY NAME        <type> <hex>\n"
    "  reg copy SRC NAME DST    copy a value, creating DST\n"
    "  reg keys|values KEY      one name per line\n"
    "  reg delete KEY           delete a key tree\n"
    "  files size DIR           total size in bytes\n"
    "  files deltree DIR        delete a folder tree\n"
    "  run CMD                  captured output\n"
    "  service start|stop|delete NAME\n"
#endif
    ;

int Usage() {
  ConsoleErr(std::string_view(kUsage));
  return kExitUsage;
}

std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

int Digests(bool md5, const std::vector<std::wstring>& files) {
  if (files.empty()) return Usage();
  size_t failed = 0;
  for (const auto& f : files) {
    std::string digest;
    if (md5) {
      digest = FileMD5Hex(f);
    } else {
      uint32_t crc = 0;
      if (FileCRC32Checked(f, crc)) digest = Hex8(crc);
    }
    if (digest.empty()) ++failed;
    ConsoleOut(digest + "  " + WideToUtf8(f) + "\n");
  }
  if (failed == 0) return kExitDone;
  return failed == files.size() ? kExitError : kExitPartial;
}

#ifndef _WIN32
TExePathEnv ProbeEnv(bool wow64) {
  // Natively a drive letter X stands for the host folder in SVCPROBE_DRIVE_X;
  // without it nothing exists on that drive.
  TExePathEnv env;
  for (wchar_t c = L'A'; c <= L'Z'; ++c) {
    std::string var = "SVCPROBE_DRIVE_";
    var.push_back(static_cast<char>(c));
    if (std::getenv(var.c_str())) {
      env.DriveLetters.push_back(c);
      env.DriveLetters.push_back(static_cast<wchar_t>(c + 32));
    }
  }
  env.SpecialFolders = {{L"%ProgramFiles%", L"C:\\Program Files"},
                        {L"%SystemRoot%", L"C:\\Windows"},
                        {L"%WinDir%", L"C:\\Windows"}};
  env.SpecialFolders32 = env.SpecialFolders;
  env.SpecialFolders32[0].second = L"C:\\Program Files (x86)";
  env.SystemFolder = L"C:\\Windows\\System32";
  env.SysWow64Folder = L"C:\\Windows\\SysWOW64";
  (void)wow64;
  env.Attributes = [](const std::wstring& path) -> uint32_t {
    if (path.size() < 2 || path[1] != L':') return kNoFileAttributes;
    std::string var = "SVCPROBE_DRIVE_";
    var.push_back(static_cast<char>(path[0] & ~0x20));
    const char* base = std::getenv(var.c_str());
    if (!base) return kNoFileAttributes;
    std::string host = base + WideToUtf8(path.substr(2));
    for (auto& c : host)
      if (c == '\\') c = '/';
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return kNoFileAttributes;
    return S_ISDIR(st.st_mode) ? kDirectoryAttribute : 0x20u;
  };
  return env;
}
#endif

int ExePath(const std::wstring& input, bool wow64) {
  std::wstring text = input;
  int first = 0, last = 0;
#ifdef _WIN32
  bool invalid = ExtractExePath(text, first, last, true, wow64);
#else
  bool invalid = ExtractExePathWith(ProbeEnv(wow64), text, first, last, true, wow64);
#endif
  std::wstring path;
  if (first >= 1 && last >= first && first <= static_cast<int>(text.size()))
    path = text.substr(first - 1, last - first + 1);
  ConsoleOut(std::string(invalid ? "1" : "0") + "\t" + std::to_string(first) + "\t" +
             std::to_string(last) + "\t" + WideToUtf8(path) + "\n");
  return kExitDone;
}

int FullPath(const std::wstring& path) {
  std::wstring cwd;
#ifdef _WIN32
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  cwd.resize(n);
  cwd.resize(GetCurrentDirectoryW(n, cwd.data()));
#endif
  std::wstring canonical = CanonicalPath(path, cwd);
  if (canonical.empty()) {
    ConsoleErr("svcprobe: no absolute form for " + WideToUtf8(path) + "\n");
    return kExitError;
  }
  ConsoleOut(WideToUtf8(canonical) + "\n");
  return kExitDone;
}

#ifdef _WIN32

bool SplitKey(const std::wstring& key, uint32_t& root, std::wstring& path) {
  size_t sep = key.find(L'\\');
  root = RootKeyFromName(key.substr(0, sep));
  path = sep == std::wstring::npos ? std::wstring() : key.substr(sep + 1);
  return root != 0;
}

int Registry(const std::vector<std::wstring>& a, TRegistry::View view) {
  if (a.size() < 2) return Usage();
  const std::wstring& cmd = a[0];
  uint32_t root = 0;
  std::wstring path;
  if (!SplitKey(a[1], root, path)) {
    ConsoleErr("svcprobe: unknown root key in " + WideToUtf8(a[1]) + "\n");
    return kExitUsage;
  }
  TRegistry reg(view);
  reg.SetRootKey(root);
  if (cmd == L"read" && a.size() == 3) {
    if (!reg.OpenKeyReadOnly(L"\\" + path)) return kExitError;
    int64_t size = reg.GetDataSize(a[2]);
    if (size < 0) return kExitError;
    std::vector<uint8_t> data(static_cast<size_t>(size) + 1);
    uint8_t kind = 0;
    int64_t got = reg.ReadRawData(a[2], data.data(), static_cast<uint32_t>(data.size()), kind);
    if (got < 0) return kExitError;
    std::string out = std::to_string(LastRawRegType()) + " ";
    static const char kHex[] = "0123456789abcdef";
    for (int64_t i = 0; i < got; ++i) {
      out.push_back(kHex[data[i] >> 4]);
      out.push_back(kHex[data[i] & 15]);
    }
    ConsoleOut(out + "\n");
    return kExitDone;
  }
  if (cmd == L"copy" && a.size() == 4) {
    uint32_t dstRoot = 0;
    std::wstring dstPath;
    if (!SplitKey(a[3], dstRoot, dstPath)) return kExitUsage;
    if (!reg.OpenKeyReadOnly(L"\\" + path)) return kExitError;
    int64_t size = reg.GetDataSize(a[2]);
    if (size < 0) return kExitError;
    std::vector<uint8_t> data(static_cast<size_t>(size) + 1);
    uint8_t kind = 0;
    int64_t got = reg.ReadRawData(a[2], data.data(), static_cast<uint32_t>(data.size()), kind);
    if (got < 0) return kExitError;
    HKEY key = nullptr;
    SetRegValueCreatingKeyW(dstRoot, dstPath, a[2], 0, key, static_cast<uint32_t>(got),
                            data.data(), DataKindToRegType(kind), view);
    CloseRegKey(key);
    return kExitDone;
  }
  if ((cmd == L"keys" || cmd == L"values") && a.size() == 2) {
    if (!reg.OpenKeyReadOnly(L"\\" + path)) return kExitError;
    std::vector<std::wstring> names;
    if (cmd == L"keys")
      reg.GetKeyNames(names);
    else
      reg.GetValueNames(names);
    for (const auto& n : names) ConsoleOut(WideToUtf8(n) + "\n");
    return kExitDone;
  }
  if (cmd == L"delete" && a.size() == 2) {
    if (path.empty()) return kExitRefused;
    return reg.DeleteKey(L"\\" + path) ? kExitDone : kExitError;
  }
  return Usage();
}

int Files(const std::vector<std::wstring>& a) {
  if (a.size() != 2) return Usage();
  if (a[0] == L"size") {
    fw::ThreadJob job;
    ConsoleOut(std::to_string(GetFolderSize(a[1], job, true)) + "\n");
    return kExitDone;
  }
  if (a[0] == L"deltree") {
    std::wstring canonical = IsAbsolutePathText(a[1]) ? CanonicalPath(a[1]) : std::wstring();
    if (canonical.empty() || IsRootPath(canonical)) {
      ConsoleErr("svcprobe: refused to delete " + WideToUtf8(a[1]) + "\n");
      return kExitRefused;
    }
    return DeleteFolderTree(a[1]) ? kExitDone : kExitPartial;
  }
  return Usage();
}

int Run(const std::wstring& cmd) {
  fw::ThreadJob job;
  DWORD pid = 0;
  std::string output;
  if (!RunAndCapture(cmd, job, pid, output) || pid == 0) return kExitError;
  ConsoleOutBytes(output.data(), output.size());
  return kExitDone;
}

int Service(const std::vector<std::wstring>& a) {
  if (a.size() != 2) return Usage();
  bool ok;
  if (a[0] == L"start")
    ok = StartServiceByName(a[1]);
  else if (a[0] == L"stop")
    ok = StopServiceByName(a[1]);
  else if (a[0] == L"delete")
    ok = DeleteServiceByName(a[1]);
  else
    return Usage();
  return ok ? kExitDone : kExitError;
}

#endif

int Body(const std::vector<std::wstring>& args) {
  std::vector<std::wstring> a = args;
  bool wow64 = false;
#ifdef _WIN32
  TRegistry::View view = TRegistry::View::Native;
#endif
  if (!a.empty() && a[0].rfind(L"--view=", 0) == 0) {
    if (a[0] == L"--view=32") {
      wow64 = true;
#ifdef _WIN32
      view = TRegistry::View::Reg32;
#endif
    } else if (a[0] == L"--view=64") {
#ifdef _WIN32
      view = TRegistry::View::Reg64;
#endif
    } else {
      return Usage();
    }
    a.erase(a.begin());
  }
  if (a.empty()) return Usage();
  std::wstring cmd = a[0];
  std::vector<std::wstring> rest(a.begin() + 1, a.end());
  if (cmd == L"md5" || cmd == L"crc32") return Digests(cmd == L"md5", rest);
  if (cmd == L"exepath" && rest.size() == 1) return ExePath(rest[0], wow64);
  if (cmd == L"fullpath" && rest.size() == 1) return FullPath(rest[0]);
#ifdef _WIN32
  if (cmd == L"reg") return Registry(rest, view);
  if (cmd == L"files") return Files(rest);
  if (cmd == L"run" && rest.size() == 1) return Run(rest[0]);
  if (cmd == L"service") return Service(rest);
#endif
  return Usage();
}

}  // namespace

TW_DRIVER_MAIN(Body)
