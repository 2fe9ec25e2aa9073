/*
 * Wraps the Windows calls the shell code needs: file sizes and version data, system folders, a
 * child process with captured output, shortcuts, the jump into the registry editor, Explorer and
 * services. The folder functions share one process-wide state that InitSpecialFolders fills once;
 * the functions that read it call InitSpecialFolders themselves, so callers need no set-up step.
 * Handles, COM references and the COM initialisation belong to small owner types, which lets the
 * functions return early without cleaning up by hand. Failed system calls show up as an empty
 * string, zero, false or a default result.
 */
#include "shell/win32/shell_helpers.h"

#include <objidl.h>
#include <mutex>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <vector>

#include "base/path_text.h"
#include "base/text.h"
#include "framework/handles.h"
#include "framework/shell_ui.h"
#include "framework/ui_job.h"
#include "shell/helpers/exe_path.h"
#include "shell/helpers/path_canon.h"
#include "shell/helpers/text_helpers.h"
#include "shell/win32/registry_editor.h"
using namespace base;

namespace shell {

TBusyState BusyState;

// Cleared has no parameter of its own: each call puts it back to 0.
void SetTaskState(int32_t taskIndex, int32_t itemIndex, uint8_t flags, int32_t subsystem, const std::wstring& note,
                  int32_t progress, int32_t progressMax, uint8_t option) {
  BusyState.TaskIndex = taskIndex;
  BusyState.ItemIndex = itemIndex;
  BusyState.Cleared = 0;
  BusyState.Flags = flags;
  BusyState.Subsystem = subsystem;
  BusyState.Note = note;
  BusyState.Progress = progress;
  BusyState.ProgressMax = progressMax;
  BusyState.Option = option;
}

namespace {

// Path text for the file API: the long-path form where the text is absolute.
std::wstring ApiPath(const std::wstring& path) {
  // An empty answer means that there is no long form for this text; the path then goes to the API
  // unchanged.
  std::wstring api = ApiPathOf(path);
  return api.empty() ? path : api;
}

// `fill` returns 0 on failure, the length without the NUL when the text fits, and the size needed
// when it does not. With the first buffer of 261, an answer of 300 leads to a buffer of 301, and
// the next call returns 299 and succeeds. The tries are limited because the needed size may change
// between calls.
template <typename Fill>
std::wstring GrowingBuffer(Fill fill) {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (int i = 0; i < 4; ++i) {
    UINT n = fill(buf.data(), static_cast<UINT>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
  return {};
}

// Owns one reference and releases it at the end of the scope. Copying is barred because two owners
// would release the same reference twice.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // For an empty pointer only: a reference already held would be overwritten without being
  // released.
  T** Put() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Initialises COM for a scope. Only a successful call may be balanced with CoUninitialize.
// S_FALSE, for a thread already initialised, counts as success and must be balanced too; a thread
// already in the other apartment model gives a failure, which must not be.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

// Service handles are null when invalid and need CloseServiceHandle, so the owner for ordinary
// kernel handles does not fit them.
struct ServiceHandleTraits {
  static SC_HANDLE Empty() noexcept { return nullptr; }
  static bool Valid(SC_HANDLE h) noexcept { return h != nullptr; }
  static void Close(SC_HANDLE h) noexcept { ::CloseServiceHandle(h); }
};
using ServiceHandle = fw::UniqueHandle<SC_HANDLE, ServiceHandleTraits>;

struct SpecialFolderState {
  TExePathEnv env;
  std::wstring systemFolder;
  std::wstring windowsFolder;
};

// Built on first use and empty until InitSpecialFolders has run; go through that function before
// reading it.
SpecialFolderState& Folders() {
  static SpecialFolderState state;
  return state;
}

// The root keeps its backslash because "C:" alone means the current directory of that drive.
std::wstring NoTrailingBackslash(std::wstring_view path) {
  return StripTrailingBackslashes(path, TRootBackslash::Keep);
}

}  // namespace

// 0 stands for an empty file as well as for a missing path, a directory or a failed query. The
// file is not opened, so one that another program holds exclusively still gives its size.
int64_t GetFileSize64(const std::wstring& path) {
  if (path.empty()) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(ApiPath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  // Widened before the shift, which would otherwise lose the high half: high 1 and low 0 give
  // 4294967296.
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// Follows the user's own date and time formats, so the text differs between machines and should
// not be parsed or sorted by. The fixed layouts step in only when formatting fails.
std::wstring NowFileStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[128] = {0}, time[128] = {0};
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128))
    wsprintfW(date, L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  if (!GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 128))
    wsprintfW(time, L"%02u-%02u-%02u", now.wHour, now.wMinute, now.wSecond);
  return MakeFileStamp(date, time);
}

std::wstring GetWindowsDir() {
  return GrowingBuffer([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); });
}

std::wstring GetSystemDir() {
  return GrowingBuffer([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); });
}

std::wstring GetTempDir() {
  // GetTempPathW takes the size first and the buffer second, the reverse of the two directory
  // calls above.
  std::wstring dir = GrowingBuffer([](wchar_t* b, UINT n) { return static_cast<UINT>(GetTempPathW(n, b)); });
  return StripTrailingBackslashes(dir, TRootBackslash::Drop);
}

// Returns false, with `info` untouched, when the file or its version block cannot be read. After
// that the result is true even if single strings are absent; those come back empty.
bool ReadVersionInfo(const std::wstring& path, TFileInfo& info, const std::wstring& extraName) {
  if (GetFileAttributesW(ApiPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
  // Results point into `block` and live only as long as it does. An empty value counts as missing.
  auto query = [&](const std::wstring& sub, void** out, UINT* len) {
    return VerQueryValueW(block.data(), sub.c_str(), out, len) && *out && *len;
  };
  void* p = nullptr;
  UINT len = 0;
  std::wstring base = L"\\StringFileInfo\\";
  // The translation value is an array of 4-byte pairs, language then code page; only the first
  // pair is used.
  if (query(L"\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
    const WORD* pair = static_cast<const WORD*>(p);
    wchar_t code[16];
    // The string table is named by these two numbers in hex: language 0x0409 with code page 0x04B0
    // gives "040904B0", the same name that serves as the fallback below.
    wsprintfW(code, L"%04X%04X", pair[0], pair[1]);
    base += code;
  } else {
    base += L"040904B0";
  }
  base += L"\\";
  // For strings the length counts characters and may take in the NUL and padding after it, so the
  // copy is cut at the first NUL.
  auto str = [&](const wchar_t* name) -> std::wstring {
    void* v = nullptr;
    UINT n = 0;
    if (!query(base + name, &v, &n)) return {};
    std::wstring s(static_cast<const wchar_t*>(v), n);
    auto z = s.find(L'\0');
    return z == std::wstring::npos ? s : s.substr(0, z);
  };
  info.CompanyName = str(L"CompanyName");
  info.FileDescription = str(L"FileDescription");
  info.FileVersion = str(L"FileVersion");
  info.InternalName = str(L"InternalName");
  info.LegalCopyright = str(L"LegalCopyright");
  info.LegalTrademarks = str(L"LegalTrademarks");
  info.OriginalFileName = str(L"OriginalFilename");
  info.ProductName = str(L"ProductName");
  info.ProductVersion = str(L"ProductVersion");
  // The root value is binary, so here `len` counts bytes; without a full record FixedInfo keeps
  // what it had.
  if (query(L"\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO))
    info.FixedInfo = *static_cast<const VS_FIXEDFILEINFO*>(p);
  if (!extraName.empty()) info.ExtraValue = str(extraName.c_str());
  return true;
}

// True means that the child was started, whatever its exit code and even if the job was cancelled.
// Cancelling only stops the reading: the child is not ended here, and `pid` tells the caller which
// process it is. New output is appended to `output`, while the progress counts only the bytes of
// this run.
bool RunAndCapture(const std::wstring& commandLine, TJobContext& job, DWORD& pid, std::string& output) {
  pid = 0;
  if (commandLine.empty() || commandLine.size() > 32767) return false;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readRaw = nullptr, writeRaw = nullptr;
  if (!CreatePipe(&readRaw, &writeRaw, &sa, 0)) return false;
  fw::Handle readEnd(readRaw), writeEnd(writeRaw);
  // Only the write end goes to the child; an inherited read end would keep
  // the pipe open after the child ends.
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
  // A child that reads its standard input gets end of file at once instead of waiting for input
  // that never comes.
  fw::Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = nul.Get();
  si.hStdOutput = writeEnd.Get();
  si.hStdError = writeEnd.Get();
  // CreateProcessW may write into the command line, so it gets a writable copy with its own NUL.
  std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
  cmd.push_back(0);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  fw::Handle process(pi.hProcess), thread(pi.hThread);
  pid = pi.dwProcessId;
  // Has to be closed here once the child holds its copy: with a write end open in this process the
  // pipe would never report its end.
  writeEnd.Reset();
  nul.Reset();

  std::vector<char> buf(65536);
  int64_t captured = 0;
  // Peeks before reading because ReadFile blocks on an empty pipe, and the loop below could then
  // neither notice a cancel nor pump messages.
  auto readAvailable = [&]() -> int {  // -1 pipe closed or failed, else bytes read
    DWORD avail = 0;
    if (!PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &avail, nullptr)) return -1;
    if (avail == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(readEnd.Get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) return -1;
    output.append(buf.data(), got);
    captured += got;
    job.Progress(captured);
    return static_cast<int>(got);
  };
  while (!job.Cancelled()) {
    int got = readAvailable();
    if (got < 0) break;
    // Reads again at once while data flows; the 1 ms sleep is only for an empty pipe, so a child
    // that writes a lot is not slowed down.
    if (got > 0) continue;
    // A timeout of 0 only tests the process. The test is needed beside the pipe's end, because a
    // process started by the child may have inherited the write end and keep the pipe open.
    if (WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) {
      // What the child wrote just before it ended may still be in the pipe.
      while (!job.Cancelled() && readAvailable() > 0) {
      }
      break;
    }
    job.Pump();
    job.Sleep(1);
  }
  return true;
}

void InitSpecialFolders() {
  static std::once_flag once;
  // Threads arriving together wait here until one of them has filled the state, so none sees it
  // half filled.
  std::call_once(once, [] {
    auto& st = Folders();
    std::wstring drives = GetDriveStrings();
    // The text holds three characters a drive. For "C:\D:\", of length 6, `i` takes the values 0
    // and 3 and stops at 6.
    for (size_t i = 0; i + 2 < drives.size() + 1; i += 3) {
      wchar_t c = drives[i];
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
      if (c < L'A' || c > L'Z') continue;
      // Both cases are stored, so drives C and D give "CcDd" and a lookup need not fold case.
      st.env.DriveLetters.push_back(c);
      st.env.DriveLetters.push_back(static_cast<wchar_t>(c + 32));
    }
    auto folder = [](int csidl) { return NoTrailingBackslash(GetSpecialFolder(csidl)); };
    std::wstring windows = folder(CSIDL_WINDOWS), appData = folder(CSIDL_APPDATA), profile = folder(CSIDL_PROFILE),
                 programs = folder(CSIDL_PROGRAM_FILES), programsX86 = folder(CSIDL_PROGRAM_FILESX86),
                 common = folder(CSIDL_PROGRAM_FILES_COMMON), commonX86 = folder(CSIDL_PROGRAM_FILES_COMMONX86);
    // Where the system reports no separate x86 folder, the plain one stands in, so the 32-bit
    // entries are not left empty.
    if (programsX86.empty()) programsX86 = programs;
    if (commonX86.empty()) commonX86 = common;
    st.env.SpecialFolders = {{L"%SystemRoot%", windows},       {L"%APPDATA%", appData},
                             {L"%USERPROFILE%", profile},      {L"%ProgramFiles%", programs},
                             {L"%WinDir%", windows},           {L"%ProgramFiles(x86)%", programsX86},
                             {L"%CommonProgramFiles%", common}};
    // The 32-bit table differs only at index 3, %ProgramFiles%, and index 6, %CommonProgramFiles%.
    // These positions depend on the order of the list above; change them together.
    st.env.SpecialFolders32 = st.env.SpecialFolders;
    st.env.SpecialFolders32[3].second = programsX86;
    st.env.SpecialFolders32[6].second = commonX86;
    st.systemFolder = folder(CSIDL_SYSTEM);
    if (st.systemFolder.empty()) st.systemFolder = NoTrailingBackslash(GetSystemDir());
    st.windowsFolder = windows.empty() ? NoTrailingBackslash(GetWindowsDir()) : windows;
    st.env.SystemFolder = st.systemFolder;
    st.env.SysWow64Folder = folder(CSIDL_SYSTEMX86);
    // A missing path gives INVALID_FILE_ATTRIBUTES, 0xFFFFFFFF, passed on as it is.
    st.env.Attributes = [](const std::wstring& p) -> uint32_t { return GetFileAttributesW(ApiPath(p).c_str()); };
  });
}

// The reference stays valid for the life of the process, as the state is static and not written
// again after the first fill.
const std::wstring& SystemFolder() {
  InitSpecialFolders();
  return Folders().systemFolder;
}

const std::wstring& WindowsFolder() {
  InitSpecialFolders();
  return Folders().windowsFolder;
}

bool ExtractExePath(std::wstring& text, int& first, int& last, bool allowSecondDrive, bool wow64) {
  InitSpecialFolders();
  return ExtractExePathWith(Folders().env, text, first, last, allowSecondDrive, wow64);
}

const TExePathEnv& ExePathEnvironment() {
  InitSpecialFolders();
  return Folders().env;
}

// The system separates the roots with NULs and ends the list with one more. Dropping them leaves
// text such as "C:\D:\", which InitSpecialFolders walks in steps of three. Empty on failure.
std::wstring GetDriveStrings() {
  std::vector<wchar_t> buf(512);
  DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(buf.size()), buf.data());
  // An answer larger than the buffer is the size needed, and nothing usable has been written yet.
  if (n > buf.size()) {
    buf.resize(n + 1);
    n = GetLogicalDriveStringsW(static_cast<DWORD>(buf.size()), buf.data());
  }
  std::wstring out;
  for (DWORD i = 0; i < n && i < buf.size(); ++i)
    if (buf[i]) out.push_back(buf[i]);
  return out;
}

std::wstring GetSpecialFolder(int csidl) {
  // The call takes no buffer length and may write up to MAX_PATH characters, so this size must not
  // shrink.
  wchar_t buf[MAX_PATH + 1] = {0};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

// The index refers to the system image list. 0 is returned on failure but is a valid index too, so
// callers cannot tell the two apart.
int GetFileIconIndex(const std::wstring& path) {
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_TYPENAME)) return 0;
  return info.iIcon;
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title) {
  ComScope com;
  BROWSEINFOW bi{};
  bi.hwndOwner = owner;
  bi.lpszTitle = title.c_str();
  // Limits the choice to file system folders, since a virtual folder has no path to return.
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return {};
  std::vector<wchar_t> buf(32768);
  std::wstring result;
  if (SHGetPathFromIDListEx(pidl, buf.data(), static_cast<DWORD>(buf.size()), GPFIDL_DEFAULT)) result = buf.data();
  // The shell allocated the list and the caller must free it, whether or not it could be turned
  // into a path. A cancelled dialog gives none and has returned already.
  CoTaskMemFree(pidl);
  return result;
}

// A target that is empty or contains "//" is a Url. A target on a removable, network, CD or RAM
// drive stays Unusable though its path is filled in. Others are a Folder, a File or, when not
// found, Unusable. If COM or loading the link fails, a default result comes back.
TShortcutTarget ResolveShortcut(const std::wstring& linkPath, DWORD resolveFlags) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // before CoUninitialize.
  ComScope com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.Put()))))
    return {};
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Put())))) return {};
  if (FAILED(file->Load(linkPath.c_str(), STGM_READ))) return {};
  // No UI and no update: resolving must neither block on a search dialog
  // nor rewrite the user's shortcut.
  link->Resolve(nullptr, (resolveFlags & 0xFFFFu) | (1000u << 16));
  std::vector<wchar_t> buf(32768);
  // A link without a file path is handled as an empty target and so ends up as Url below.
  if (FAILED(link->GetPath(buf.data(), static_cast<int>(buf.size()), nullptr, SLGP_UNCPRIORITY))) buf[0] = 0;
  TShortcutTarget result{buf.data(), TShortcutKind::Unusable};
  std::wstring& target = result.Path;
  if (target.empty() || target.find(L"//") != std::wstring::npos) {
    result.Kind = TShortcutKind::Url;
    return result;
  }
  if (target.size() >= 2 && target[1] == L':') {
    // "E:\Tools\a.exe" gives the root "E:\". The drive type is checked before the attributes, so
    // the target on such a drive is not looked up, which could wait on a network or an empty
    // drive.
    std::wstring root = target.substr(0, 2) + L"\\";
    UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM || type == DRIVE_RAMDISK) return result;
  }
  DWORD attrs = GetFileAttributesW(ApiPath(target).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    result.Kind = TShortcutKind::Unusable;
  } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    result.Kind = TShortcutKind::Folder;
    target = StripTrailingBackslashes(target, TRootBackslash::Keep);
  } else {
    result.Kind = TShortcutKind::File;
  }
  return result;
}

void JumpToRegistryKey(const std::wstring& keyPath, const std::wstring& valueName) {
  // A first start shows the editor's tree after a second or more here, and
  // longer on a busy machine: waited for, not for ever.
  constexpr DWORD kEditorWaitMs = 15000;
  try {
    const TRegistryEditorWindows editor = OpenRegistryEditor(kEditorWaitMs);
    if (!editor.Editor) return;
    ::ShowWindow(editor.Editor, SW_HIDE);
    if (!editor.Tree) {
      ::ShowWindow(editor.Editor, SW_SHOW);
      return;
    }
    ::SetForegroundWindow(editor.Tree);
    {
      // The inner scope frees the tree's buffer in the editor's process before the list gets its
      // own. The tree comes first because the list shows the values of the key selected there.
      TEditorTreeWin32 tree(editor.Tree);
      WalkToRegistryKey(tree, keyPath);
    }
    HWND focus = editor.Tree;
    // A name made of a single NUL character means that no value is to be selected. An empty name
    // cannot say this, because it is the name of a key's default value.
    if (!(valueName.size() == 1 && valueName[0] == 0) && editor.List) {
      ::Sleep(50);
      TEditorListWin32 list(editor.List);
      SelectRegistryValue(list, valueName);
      focus = editor.List;
    }
    ::SetForegroundWindow(focus);
    ::ShowWindow(editor.Editor, ::IsIconic(editor.Editor) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(editor.Editor);
  } catch (...) {
  }
}

// The user's registration goes before the machine's. An entry counts only if it names an existing
// file; otherwise the next is tried, and at last explorer.exe in the Windows folder.
std::wstring ExplorerProgram() {
  static const wchar_t* const kAppPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\explorer.exe";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    std::vector<wchar_t> buf(32768);
    // Set anew for each root, because the call overwrites it with the size of the data.
    DWORD bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    // A REG_EXPAND_SZ is given expanded, as a REG_SZ.
    if (::RegGetValueW(root, kAppPath, nullptr, RRF_RT_REG_SZ, nullptr, buf.data(), &bytes) != ERROR_SUCCESS) continue;
    std::wstring program = Trim(std::wstring(buf.data()));
    // A registered path may be quoted, and the file API would take the quotes as part of the name.
    if (program.size() >= 2 && program.front() == L'"' && program.back() == L'"')
      program = program.substr(1, program.size() - 2);
    const DWORD attrs = ::GetFileAttributesW(ApiPath(program).c_str());
    if (!program.empty() && attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return program;
  }
  return WindowsFolder() + L"\\explorer.exe";
}

bool SelectInExplorer(const std::wstring& path) {
  // The quotes keep a path with spaces or commas together as one argument.
  return fw::ShellOpen(ExplorerProgram(), L"/select,\"" + path + L"\"", L"open", L"", SW_SHOWNORMAL);
}

namespace {

// The manager's handle goes to the caller, who holds it along with the service's. Full access
// normally needs administrator rights; without them the result is empty.
ServiceHandle OpenServiceAll(const std::wstring& name, ServiceHandle& manager) {
  manager.Reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return ServiceHandle();
  return ServiceHandle(OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
}

}  // namespace

// True says that the start request was accepted, not that the service is running yet. A service
// that already runs makes StartServiceW fail and so gives false.
bool StartServiceByName(const std::wstring& name) {
  ServiceHandle manager;
  ServiceHandle service = OpenServiceAll(name, manager);
  if (!service) return false;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.Get(), &status)) return false;
  if (!StartServiceW(service.Get(), 0, nullptr)) return false;
  // The outcome of the continue request is not looked at and does not change the result.
  ControlService(service.Get(), SERVICE_CONTROL_CONTINUE, &status);
  return true;
}

}  // namespace shell
