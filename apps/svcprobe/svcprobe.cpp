// svcprobe: answers from the shared services (digests, path text, and on
// Windows the registry, file walkers, process capture and services).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/exception.h"
#include "base/text.h"
#include "shell/digest/file_digest.h"
#include "shell/digest/md5.h"
#include "shell/helpers/exe_path.h"
#include "shell/helpers/path_canon.h"

#ifdef _WIN32
#include <windows.h>

#include "framework/ui_job.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/process_door_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/registry.h"
#include "shell/win32/shell_helpers.h"
#else
#include <sys/stat.h>
#endif
using namespace base;
using namespace shell;

namespace {

// The text is put together by the same _WIN32 switch that Body uses, so each build lists the
// commands it accepts.
const DriverInfo kDriver{"svcprobe",
                         "usage: svcprobe [--view=32|64] COMMAND ...\n"
                         "  md5|crc32 FILE...        digest per file: <digest>  <file>\n"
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
                         "  run CMD                  captured output, as UTF-8\n"
                         "  service start|stop|delete NAME\n"
                         "KEY is ROOT\\path; ROOT is a long root name or HKCR, HKCU, HKLM, HKU, HKCC.\n"
#endif
};

// Pads with zeros to eight digits: 0x1a2b gives "00001a2b". The buffer has room for these and the
// closing zero.
std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Why a file gives no digest: missing, a folder, or unreadable.
std::string WhyNoDigest(const std::wstring& file) {
  // Asked only after a digest has failed, to turn that into a reason. The error_code form is used
  // so that a bad path gives a text instead of an exception.
  std::error_code ec;
  auto status = std::filesystem::status(std::filesystem::path(file), ec);
  if (!std::filesystem::exists(status)) return "no such file";
  if (std::filesystem::is_directory(status)) return "it is a folder";
  return "the file cannot be read";
}

bool IsEmptyFile(const std::wstring& file) {
  std::error_code ec;
  std::filesystem::path p(file);
  // When file_size fails it returns the largest value rather than 0, and ec is tested as well, so
  // a file whose size cannot be read does not pass as empty.
  return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) == 0 && !ec;
}

// Handles each file on its own: a failure is counted and reported and the loop goes on. With three
// files, no failure gives exit code 0, one gives partly done, and three give an error.
int Digests(bool md5, const std::vector<std::wstring>& files) {
  if (files.empty()) return UsageError(kDriver, md5 ? "md5 needs a FILE" : "crc32 needs a FILE");
  size_t failed = 0;
  // Kept outside the loop so that the same buffer serves every file.
  std::vector<uint8_t> buffer;
  for (const auto& f : files) {
    std::string digest;
    if (md5) {
      digest = FileMD5Hex(f);
      // The library gives no MD5 for an empty file; the digest of zero
      // bytes is what a user asking about one expects.
      if (digest.empty() && IsEmptyFile(f)) {
        // Gives the call a real address to go with the length 0, instead of a null pointer.
        const char none = 0;
        digest = BufferMD5Hex(&none, 0);
      }
    } else {
      const TFileCrc crc = FileCRC32Of(f, buffer);
      // The ok flag decides, not the value, since 0 is a possible CRC and is printed as
      // "00000000". An empty digest is what marks a failure below.
      if (crc.ok()) digest = Hex8(crc.crc);
    }
    if (digest.empty()) {
      ++failed;
      ReportError(kDriver, std::string(md5 ? "md5 of " : "crc32 of ") + WideToUtf8(f), WhyNoDigest(f));
      continue;
    }
    ConsoleOut(digest + "  " + WideToUtf8(f) + "\n");
  }
  if (failed == 0) return kExitDone;
  return failed == files.size() ? kExitError : kExitPartial;
}

#ifndef _WIN32
TExePathEnv ProbeEnv() {
  // Natively a drive letter X stands for the host folder in SVCPROBE_DRIVE_X;
  // without it nothing exists on that drive.
  TExePathEnv env;
  // A drive exists only if its variable is set, with the letter in upper case: SVCPROBE_DRIVE_C
  // for C.
  for (wchar_t c = L'A'; c <= L'Z'; ++c) {
    std::string var = "SVCPROBE_DRIVE_";
    var.push_back(static_cast<char>(c));
    if (std::getenv(var.c_str())) {
      env.DriveLetters.push_back(c);
      // Adding 32 gives the lower-case letter, C (67) to c (99), so that a path may use either.
      env.DriveLetters.push_back(static_cast<wchar_t>(c + 32));
    }
  }
  env.SpecialFolders = {
      {L"%ProgramFiles%", L"C:\\Program Files"}, {L"%SystemRoot%", L"C:\\Windows"}, {L"%WinDir%", L"C:\\Windows"}};
  env.SpecialFolders32 = env.SpecialFolders;
  // Index 0 is %ProgramFiles%, so the order of the list above matters: another entry put first
  // would be overwritten here instead.
  env.SpecialFolders32[0].second = L"C:\\Program Files (x86)";
  env.SystemFolder = L"C:\\Windows\\System32";
  env.SysWow64Folder = L"C:\\Windows\\SysWOW64";
  env.Attributes = [](const std::wstring& path) -> uint32_t {
    // Only a path that starts with a drive letter and a colon can be mapped; a relative or share
    // path counts as missing.
    if (path.size() < 2 || path[1] != L':') return kNoFileAttributes;
    std::string var = "SVCPROBE_DRIVE_";
    // Clearing this bit turns a lower-case letter into upper case, c (0x63) to C (0x43), to match
    // the names of the variables.
    var.push_back(static_cast<char>(path[0] & ~0x20));
    const char* base = std::getenv(var.c_str());
    if (!base) return kNoFileAttributes;
    // Drops the drive and puts the host folder in its place: with SVCPROBE_DRIVE_C set to /tmp/c,
    // C:\Dir\a.exe becomes /tmp/c/Dir/a.exe once the backslashes are turned.
    std::string host = base + WideToUtf8(path.substr(2));
    for (auto& c : host)
      if (c == '\\') c = '/';
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return kNoFileAttributes;
    // Only folder or not is told apart; whatever else stat finds gets the same value.
    return S_ISDIR(st.st_mode) ? kAttrDirectory : 0x20u;
  };
  return env;
}
#endif

// Prints the extractor's answer as one line of four fields parted by tabs. The exit code is 0 even
// when the text is found invalid, because that is an answer and not an error.
int ExePath(const std::wstring& input, bool wow64) {
  std::wstring text = input;
  int first = 0, last = 0;
#ifdef _WIN32
  bool invalid = ExtractExePath(text, first, last, true, wow64);
#else
  bool invalid = ExtractExePathWith(ProbeEnv(), text, first, last, true, wow64);
#endif
  std::wstring path;
  // The positions are 1-based and inclusive: first 2 and last 5 take four characters from index 1.
  // Positions that do not fit, such as 0 and 0, leave the path empty. The cut is made from the
  // copy handed to the extractor, not from the input.
  if (first >= 1 && last >= first && first <= static_cast<int>(text.size()))
    path = text.substr(first - 1, last - first + 1);
  ConsoleOut(std::string(invalid ? "1" : "0") + "\t" + std::to_string(first) + "\t" + std::to_string(last) + "\t" +
             WideToUtf8(path) + "\n");
  return kExitDone;
}

int FullPath(const std::wstring& path) {
  std::wstring cwd;
#ifdef _WIN32
  // Asked for the size first, the call counts the closing zero; the second call returns the length
  // without it. For C:\Temp that is 8 and then 7, so the second resize drops the zero from the
  // string.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  cwd.resize(n);
  cwd.resize(GetCurrentDirectoryW(n, cwd.data()));
#endif
  // Outside Windows cwd is still empty here, so a relative path has no current folder to build on.
  std::wstring canonical = CanonicalPath(path, cwd);
  if (canonical.empty())
    return ReportError(kDriver, "fullpath of " + WideToUtf8(path), "the path has no absolute form");
  ConsoleOut(WideToUtf8(canonical) + "\n");
  return kExitDone;
}

#ifdef _WIN32

std::wstring ErrorText(long code) { return SystemErrorText(static_cast<unsigned long>(code)); }

// Opens KEY read-only as the current key of `reg`; false after saying why.
bool OpenForReading(TRegistry& reg, const std::wstring& keyText, const std::string& what) {
  // The key text is split into a root and a path before anything is opened. Each way out with
  // false has already reported its reason, so callers only return an exit code.
  uint32_t root = 0;
  std::wstring path;
  if (!SplitRegKeyText(keyText, root, path)) {
    ReportError(kDriver, what, "the key does not start with a root name (HKCU, HKEY_CURRENT_USER, ...)");
    return false;
  }
  reg.SetRootKey(root);
  if (reg.OpenKeyReadOnly(L"\\" + path)) return true;
  ReportError(kDriver, what, "cannot open the key: " + WideToUtf8(ErrorText(reg.LastError())));
  return false;
}

// The one read of a value that `reg read` prints and `reg copy` copies.
bool ReadWholeValue(TRegistry::View view, const std::wstring& keyText, const std::wstring& name,
                    const std::string& what, RegValue& value) {
  // The key is open only during this call; what the caller keeps is the copy in `value`. As in
  // OpenForReading, false means that the reason has been reported.
  TRegistry reg(view);
  if (!OpenForReading(reg, keyText, what)) return false;
  if (reg.ReadValue(name, value)) return true;
  ReportError(kDriver, what, "cannot read the value: " + WideToUtf8(ErrorText(reg.LastError())));
  return false;
}

// Each branch tests the command and its exact number of arguments together. A known command with
// the wrong number falls through to the end, where it gets a usage error instead of being called
// unknown.
int Registry(const std::vector<std::wstring>& a, TRegistry::View view) {
  if (a.empty()) return UsageError(kDriver, "reg needs a command: read, copy, keys, values or delete");
  const std::wstring& cmd = a[0];
  // Guarded because it is worked out before any count is checked, and "reg read" alone has no
  // a[1].
  const std::string subject = a.size() > 1 ? WideToUtf8(a[1]) : std::string();
  if (cmd == L"read" && a.size() == 3) {
    RegValue value;
    if (!ReadWholeValue(view, a[1], a[2], "reading " + subject + " " + WideToUtf8(a[2]), value)) return kExitError;
    // The type is in decimal and the data has two hex digits a byte: type 4 with the bytes 01 00
    // 00 00 prints "4 01000000". Data of no bytes leaves just the type and a space.
    std::string out = std::to_string(value.type) + " ";
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : value.data) {
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    ConsoleOut(out + "\n");
    return kExitDone;
  }
  if (cmd == L"copy" && a.size() == 4) {
    const std::string what = "copying " + subject + " " + WideToUtf8(a[2]) + " to " + WideToUtf8(a[3]);
    uint32_t dstRoot = 0;
    std::wstring dstPath;
    // The target is checked before the source is read, so a mistyped target stops the copy before
    // any key is opened.
    if (!SplitRegKeyText(a[3], dstRoot, dstPath))
      return ReportError(kDriver, what, "the target key does not start with a root name");
    RegValue value;
    if (!ReadWholeValue(view, a[1], a[2], what, value)) return kExitError;
    fw::RegKey key;
    try {
      // The value keeps its name, type and raw bytes, and the same view is used for reading and
      // writing, so a copy cannot cross from one view to the other.
      SetRegValueCreatingKeyW(dstRoot, dstPath, a[2], 0, key, static_cast<uint32_t>(value.data.size()),
                              value.data.data(), value.type, view);
    } catch (const ERegistryException& e) {
      return ReportError(kDriver, Utf8ToWide(what), e.Message());
    }
    return kExitDone;
  }
  if ((cmd == L"keys" || cmd == L"values") && a.size() == 2) {
    TRegistry reg(view);
    // Opened before the names are gathered, since both listing calls work on the current key of
    // reg.
    if (!OpenForReading(reg, a[1], "listing " + subject)) return kExitError;
    std::vector<std::wstring> names;
    if (cmd == L"keys")
      reg.GetKeyNames(names);
    else
      reg.GetValueNames(names);
    for (const auto& n : names) ConsoleOut(WideToUtf8(n) + "\n");
    return kExitDone;
  }
  if (cmd == L"delete" && a.size() == 2) {
    const std::string what = "deleting " + subject;
    uint32_t root = 0;
    std::wstring path;
    if (!SplitRegKeyText(a[1], root, path))
      return ReportError(kDriver, what, "the key does not start with a root name");
    // An empty path means the key text was a root name alone, which is refused before the door is
    // asked.
    if (path.empty()) return ReportError(kDriver, what, "a whole root is never deleted", kExitRefused);
    // Through the registry door: a missing key is an error here, the caller
    // asked for one that is there.
    const guard::TDoorResult r = guard::TRegistryDoor(view).DeleteKey(root, path);
    // Three endings are kept apart: done gives 0, a refusal by the door gives 3 with its reason,
    // and the rest is an error, where a key that was not found gets a text of its own.
    if (r.Done()) return kExitDone;
    if (r.Refused()) return ReportError(kDriver, Utf8ToWide(what), r.Why, kExitRefused);
    return ReportError(kDriver, Utf8ToWide(what),
                       r.Outcome == guard::TDoorOutcome::NotFound ? std::wstring(L"no such key") : r.Why);
  }
  if (cmd == L"read" || cmd == L"copy" || cmd == L"keys" || cmd == L"values" || cmd == L"delete")
    return UsageError(kDriver, "wrong number of arguments for reg " + WideToUtf8(cmd));
  return UnknownCommand(kDriver, L"reg " + cmd);
}

int Files(const std::vector<std::wstring>& a) {
  // A wrong word and a wrong count share this test, and the word is judged first: "files foo" is
  // an unknown command, while "files" or "files size" alone gets the usage.
  if (a.size() != 2 || (a[0] != L"size" && a[0] != L"deltree")) {
    if (!a.empty() && a[0] != L"size" && a[0] != L"deltree") return UnknownCommand(kDriver, L"files " + a[0]);
    return UsageError(kDriver, "files needs size or deltree and a DIR");
  }
  // Read once for both commands, which use it differently: size needs a folder that exists, while
  // deltree refuses only what is certainly a file.
  const DWORD attributes = GetFileAttributesW(a[1].c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (a[0] == L"size") {
    if (!isFolder)
      return ReportError(kDriver, "size of " + WideToUtf8(a[1]),
                         attributes == INVALID_FILE_ATTRIBUTES ? "no such folder" : "it is not a folder");
    fw::ThreadJob job;
    ConsoleOut(std::to_string(GetFolderSize(a[1], job, true)) + "\n");
    return kExitDone;
  }
  const std::string what = "deleting " + WideToUtf8(a[1]);
  // Canonicalised without a current folder and only if absolute, so a relative DIR is refused and
  // not resolved against wherever the program was started.
  std::wstring canonical = IsAbsolutePathText(a[1]) ? CanonicalPath(a[1]) : std::wstring();
  if (canonical.empty()) return ReportError(kDriver, what, "the path is not absolute", kExitRefused);
  // Made on the canonical text, because the typed spelling need not look like a root.
  if (IsCanonicalRoot(canonical))
    return ReportError(kDriver, what, "a drive or share root is never deleted", kExitRefused);
  // A path without attributes is let through, so a missing folder is not refused here but left to
  // DeleteFolderTree to answer for.
  if (attributes != INVALID_FILE_ATTRIBUTES && !isFolder)
    return ReportError(kDriver, what, "it is a file, not a folder", kExitRefused);
  if (guard::DeleteFolderTree(a[1])) return kExitDone;
  return ReportError(kDriver, what, "some files could not be deleted (in use or read-only)", kExitPartial);
}

// The console code page the child wrote in, as the console would show it.
unsigned ChildCodePage() {
  // The call gives 0 when there is no console to ask, and then the system's OEM code page is used
  // instead.
  UINT cp = GetConsoleOutputCP();
  return cp != 0 ? cp : GetOEMCP();
}

// Runs the command to its end and prints what was captured in one piece. The exit code says only
// whether the program could be run; the child's own exit code is not passed on.
int Run(const std::wstring& cmd) {
  fw::ThreadJob job;
  DWORD pid = 0;
  std::string output;
  // Cleared so that an error code left by an earlier call is not reported as the reason for this
  // failure.
  SetLastError(0);
  // A process id of 0 counts as a failed start even when the call itself reports success.
  if (!RunAndCapture(cmd, job, pid, output) || pid == 0) {
    DWORD err = GetLastError();
    return ReportError(kDriver, L"running " + cmd,
                       err ? SystemErrorText(err) : std::wstring(L"the program did not start"));
  }
  std::wstring text = CodePageToWide(output, ChildCodePage());
  std::wstring lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a carriage return only when a line feed follows: "a\r\nb" becomes "a\nb", while a lone
    // one, also at the very end, is kept.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    lf.push_back(text[i]);
  }
  ConsoleOut(lf);
  return kExitDone;
}

int Service(const std::vector<std::wstring>& a) {
  if (a.size() != 2) {
    if (!a.empty() && a[0] != L"start" && a[0] != L"stop" && a[0] != L"delete")
      return UnknownCommand(kDriver, L"service " + a[0]);
    return UsageError(kDriver, "service needs start, stop or delete and a NAME");
  }
  // The three functions share one signature, so the choice is made once and the call and its error
  // handling below are written once.
  bool (*action)(const std::wstring&) = nullptr;
  if (a[0] == L"start")
    action = StartServiceByName;
  else if (a[0] == L"stop")
    action = guard::StopServiceByName;
  else if (a[0] == L"delete")
    action = guard::DeleteServiceByName;
  else
    return UnknownCommand(kDriver, L"service " + a[0]);
  // As in Run, a code of 0 after the failure then means that no cause was given, and the general
  // text is used.
  SetLastError(0);
  if (action(a[1])) return kExitDone;
  DWORD err = GetLastError();
  return ReportError(kDriver, L"service " + a[0] + L" " + a[1],
                     err ? SystemErrorText(err) : std::wstring(L"the service manager refused"));
}

#endif

// Takes the optional view first, then the command. Arguments are counted here for commands that
// take exactly one; the others check their own.
int Body(const std::vector<std::wstring>& args) {
  std::vector<std::wstring> a = args;
  bool wow64 = false;
#ifdef _WIN32
  TRegistry::View view = TRegistry::View::Native;
#endif
  // Only the first argument is looked at, so --view must stand before the command; after it, it is
  // an ordinary argument.
  if (!a.empty() && a[0].rfind(L"--", 0) == 0) {
    if (a[0] == L"--view=32") {
      // One option feeds two settings: the flag that exepath gets and, on Windows, the registry
      // view. --view=64 leaves the flag as it is, since false already stands for the 64-bit case.
      wow64 = true;
#ifdef _WIN32
      view = TRegistry::View::Reg32;
#endif
    } else if (a[0] == L"--view=64") {
#ifdef _WIN32
      view = TRegistry::View::Reg64;
#endif
    } else {
      return UnknownCommand(kDriver, a[0]);
    }
    // Removes the option, so that the command is at index 0 with or without it.
    a.erase(a.begin());
  }
  if (a.empty()) return UsageError(kDriver, "no command given");
  std::wstring cmd = a[0];
  std::vector<std::wstring> rest(a.begin() + 1, a.end());
  if (cmd == L"md5" || cmd == L"crc32") return Digests(cmd == L"md5", rest);
  if (cmd == L"exepath" || cmd == L"fullpath") {
    if (rest.size() != 1) return UsageError(kDriver, WideToUtf8(cmd) + " takes one argument");
    return cmd == L"exepath" ? ExePath(rest[0], wow64) : FullPath(rest[0]);
  }
#ifdef _WIN32
  if (cmd == L"reg") return Registry(rest, view);
  if (cmd == L"files") return Files(rest);
  if (cmd == L"run") {
    if (rest.size() != 1) return UsageError(kDriver, "run takes one command line");
    return Run(rest[0]);
  }
  if (cmd == L"service") return Service(rest);
#endif
  // Outside Windows reg, files, run and service end up here too, as their branches are not built.
  return UnknownCommand(kDriver, cmd);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Body)
