/*
 * Runs the shell helpers against the live system and checks what they leave behind: captured
 * output of child processes, a service taken from creation to deletion, shortcuts, file sizes, and
 * version and folder lookups. Tests that write files do so in a TestFolder, and the service test
 * registers an executable expected beside the test program. Waiting is done by polling the state
 * up to a deadline, because a service changes state in its own time.
 */
#include "shell/win32/shell_helpers.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>

#include "base/text.h"
#include "framework/handles.h"
#include "guard/win32/process_door_win32.h"
#include "shell/win32/file_helpers.h"
#include "tests/shell/test_files.h"
#include "tests/shell/win32/win_fixtures.h"
using namespace base;
using namespace shell;

namespace {

// Cuts the running program's path at its last backslash, so C:\t\tests.exe gives C:\t. There is no
// trailing separator; callers add their own.
std::wstring ModuleFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring path(buf, n);
  return path.substr(0, path.rfind(L'\\'));
}

// Drops carriage returns so that the expected text need not match the line ends cmd.exe writes.
std::string StripCr(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out.push_back(c);
  return out;
}

// Sets the target through IShellLinkW and saves through the same object's IPersistFile. The result
// is true only if Save succeeds, and both interfaces are released before COM is shut down.
bool MakeShortcut(const std::wstring& lnk, const std::wstring& target) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      ok = SUCCEEDED(file->Save(lnk.c_str(), TRUE));
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return ok;
}

}  // namespace

TEST(shellhelpers_RunAndCapture, CapturesLargeOutputWhole) {
  TestFolder dir(L"capture");
  std::string text;
  for (int i = 0; text.size() < 200 * 1024; ++i) text += "line " + std::to_string(i) + " of the output\r\n";
  WriteBytes(dir.Path(L"big.txt"), text);
  TJobContext job;
  int64_t reported = 0;
  job.SetProgressSink([&](int64_t done, int64_t) { reported = done; });
  DWORD pid = 0;
  // Text already in the string shows that captured output is appended, not put in its place.
  std::string out = "before:";
  ASSERT_TRUE(RunAndCapture(L"cmd.exe /c type \"" + dir.Path(L"big.txt") + L"\"", job, pid, out));
  EXPECT_NE(pid, 0u);
  EXPECT_EQ(StripCr(out), "before:" + StripCr(text));
  // The 7 is the length of "before:". The last progress report must equal the captured bytes
  // alone, counted with their carriage returns.
  EXPECT_EQ(reported, static_cast<int64_t>(out.size() - 7));
}

TEST(shellhelpers_RunAndCapture, LongCommandsUncutAndOversizeRefused) {
  // Different first and last letters make a cut at either end show up in the comparison.
  std::string arg(5000, 'x');
  arg[0] = 'A';
  arg.back() = 'Z';
  TJobContext job;
  DWORD pid = 0;
  std::string out;
  ASSERT_TRUE(RunAndCapture(L"cmd.exe /c echo " + Utf8ToWide(arg), job, pid, out));
  EXPECT_EQ(StripCr(out), arg + "\n");

  out = "kept";
  // CreateProcessW takes at most 32767 characters, so 33000 cannot start. The refusal must set pid
  // to 0 and leave the output string alone.
  EXPECT_FALSE(RunAndCapture(L"cmd.exe /c echo " + std::wstring(33000, L'y'), job, pid, out));
  EXPECT_EQ(pid, 0u);
  EXPECT_EQ(out, "kept");

  // With the job already cancelled the process starts and nothing is read.
  job.Cancel();
  out.clear();
  EXPECT_TRUE(RunAndCapture(L"cmd.exe /c echo hidden", job, pid, out));
  EXPECT_NE(pid, 0u);
  EXPECT_EQ(out, "");
}

TEST(shellhelpers_Services, StartStopDeleteOurTestService) {
  // The process id keeps the service names of parallel test runs apart.
  const std::wstring name = L"TwShellTestSvc" + std::to_wstring(GetCurrentProcessId());
  const std::wstring exe = ModuleFolder() + L"\\shell_test_service.exe";
  ASSERT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES);
  // sc.exe wants the space after "binPath=" and "start=". A demand start leaves the service
  // stopped until the test starts it.
  ASSERT_EQ(RunWait(L"sc.exe create " + name + L" binPath= \"" + exe + L"\" start= demand"), 0);
  EXPECT_TRUE(StartServiceByName(name));
  // The state straight from the service manager: spawning sc.exe for every
  // look takes long enough under a loaded Wine to run out a count of tries.
  auto state = [&]() -> DWORD {
    // Both handles close on every return. One left open would keep the service registered after
    // its deletion, and the query further down would still find it.
    fw::ServiceHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    fw::ServiceHandle svc(scm ? ::OpenServiceW(scm.Get(), name.c_str(), SERVICE_QUERY_STATUS) : nullptr);
    SERVICE_STATUS st{};
    // 0 is no service state, so it marks a service that could not be opened or queried.
    return svc && ::QueryServiceStatus(svc.Get(), &st) ? st.dwCurrentState : 0;
  };
  auto reaches = [&](DWORD wanted) {
    const ULONGLONG deadline = ::GetTickCount64() + 20000;
    while (state() != wanted && ::GetTickCount64() < deadline) Sleep(20);
    // Asks once more after the loop, so a change right at the deadline still counts.
    return state() == wanted;
  };
  EXPECT_TRUE(reaches(SERVICE_RUNNING)) << state();
  EXPECT_TRUE(guard::StopServiceByName(name));
  EXPECT_TRUE(reaches(SERVICE_STOPPED)) << state();
  EXPECT_TRUE(guard::DeleteServiceByName(name));
  // sc.exe fails for a name that is gone; starting or deleting it again must then fail too.
  EXPECT_NE(RunWait(L"sc.exe query " + name), 0);
  EXPECT_FALSE(StartServiceByName(name));
  EXPECT_FALSE(guard::DeleteServiceByName(name));
}

TEST(shellhelpers_Shortcut, ResolvesWithoutChangingTheLink) {
  TestFolder dir(L"lnk");
  std::wstring target = dir.Path(L"target.exe");
  WriteBytes(target, "MZ");
  std::wstring lnk = dir.Path(L"app.lnk");
  ASSERT_TRUE(MakeShortcut(lnk, target));
  // The link's bytes are kept to prove that resolving never rewrites the file, neither with the
  // target present nor after its deletion.
  std::string before = ReadBytes(lnk);
  TShortcutTarget resolved = ResolveShortcut(lnk);
  EXPECT_EQ(resolved.Path, target);
  EXPECT_EQ(resolved.Kind, TShortcutKind::File);
  EXPECT_EQ(ReadBytes(lnk), before);

  std::wstring folderLnk = dir.Path(L"folder.lnk");
  ASSERT_TRUE(MakeShortcut(folderLnk, dir.Root()));
  resolved = ResolveShortcut(folderLnk);
  EXPECT_EQ(resolved.Path, dir.Root());
  EXPECT_EQ(resolved.Kind, TShortcutKind::Folder);

  DeleteFileW(target.c_str());
  EXPECT_EQ(ResolveShortcut(lnk).Kind, TShortcutKind::Unusable);
  EXPECT_EQ(ReadBytes(lnk), before);
  resolved = ResolveShortcut(dir.Path(L"missing.lnk"));
  EXPECT_EQ(resolved.Path, L"");
  EXPECT_EQ(resolved.Kind, TShortcutKind::Unusable);
}

TEST(shellhelpers_Files, SizeStampFoldersMoveAndCommandLines) {
  TestFolder dir(L"misc2");
  WriteBytes(dir.Path(L"abc.bin"), std::string(100, 'a'));
  EXPECT_EQ(GetFileSize64(dir.Path(L"abc.bin")), 100);
  // Wildcards are plain characters: no file has that name.
  EXPECT_EQ(GetFileSize64(dir.Path(L"ab?.bin")), 0);
  EXPECT_EQ(GetFileSize64(dir.Path(L"*")), 0);
  EXPECT_EQ(GetFileSize64(L""), 0);
  EXPECT_EQ(GetFileSize64(dir.Root()), 0);

  std::wstring stamp = NowFileStamp();
  // None of the characters Windows forbids in file names may appear in the stamp.
  EXPECT_EQ(stamp.find_first_of(L"\\/:*?\"<>|"), std::wstring::npos) << WideToUtf8(stamp);
  EXPECT_GE(stamp.size(), 10u);
  EXPECT_FALSE(GetTempDir().empty());
  EXPECT_NE(GetTempDir().back(), L'\\');
  EXPECT_FALSE(GetWindowsDir().empty());
  EXPECT_FALSE(SystemFolder().empty());
  EXPECT_TRUE(IsBusyStateIdle());

  // The system's own command processor, found through a special folder name.
  std::wstring text = L"%SystemRoot%\\system32\\cmd.exe /c exit";
  int first = 0, last = 0;
  EXPECT_FALSE(ExtractExePath(text, first, last, false));
  // The positions count from 1 and include both ends, and text now holds the expanded path. With
  // Windows in C:\Windows the path has 27 characters: first 1 and last 27 give substr(0, 27).
  EXPECT_EQ(AsciiLower(text.substr(first - 1, last - first + 1)), AsciiLower(WindowsFolder() + L"\\system32\\cmd.exe"));
  text = L"C:\\no\\such\\program.exe /x";
  // The result is true for a program that does not exist, and false for cmd.exe above.
  EXPECT_TRUE(ExtractExePath(text, first, last, false));
}

TEST(shellhelpers_System, VersionInfoDrivesAndFolders) {
  TFileInfo info;
  ASSERT_TRUE(ReadVersionInfo(GetSystemDir() + L"\\kernel32.dll", info, L"FileDescription"));
  EXPECT_EQ(info.FixedInfo.dwSignature, 0xFEEF04BDu);
  EXPECT_FALSE(info.FileVersion.empty());
  // Asking for FileDescription as the extra string lets it be checked against the field read
  // anyway.
  EXPECT_EQ(info.ExtraValue, info.FileDescription);
  TFileInfo none;
  EXPECT_FALSE(ReadVersionInfo(GetSystemDir() + L"\\no_such_file.dll", none));
  EXPECT_TRUE(none.FileVersion.empty());

  std::wstring drives = GetDriveStrings();
  EXPECT_NE(AsciiUpper(drives).find(L"C:\\"), std::wstring::npos) << WideToUtf8(drives);
  // Windows lists drives with NULs between them; the helper's string must hold none.
  EXPECT_EQ(drives.find(L'\0'), std::wstring::npos);
  EXPECT_EQ(AsciiLower(GetSpecialFolder(CSIDL_WINDOWS)), AsciiLower(WindowsFolder()));
  EXPECT_EQ(GetSpecialFolder(-12345), L"");
}
