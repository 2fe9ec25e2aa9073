/*
 * Gives a test a folder of its own and the file and link operations to fill, read and clear it.
 * The constructor makes the folder and the destructor hands it to RemoveTree, whose result it
 * drops, so a file still held open can leave the folder behind unnoticed. Links are tried through
 * Windows first and Wine's Unix programs second; such a program reports nothing back, so its
 * callers watch the path itself for the result.
 */
#include "testkit/scratch_dir.h"

#include <windows.h>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/late_bound.h"

namespace testkit {

// Process id, counter and tick count keep processes, and threads of one process, apart.
// CreateDirectoryW fails on a name already taken, so a folder left by an earlier run is not
// reused: the next attempt takes a new count.
ScratchDir::ScratchDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate =
        base::JoinPath(temp, L"tw-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) +
                                 L"-" + std::to_wstring(::GetTickCount()));
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("could not create a scratch folder");
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::wstring ScratchDir::operator/(std::wstring_view relative) const { return base::JoinPath(path_, relative); }

void WriteFileBytes(const std::wstring& path, std::string_view bytes) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) throw std::runtime_error("cannot create test file");
  DWORD written = 0;
  // A size past 32 bits is cut by the cast and caught by the comparison: 2^32 + 3 bytes would
  // write 3, which is not the size.
  if (!::WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    throw std::runtime_error("cannot write test file");
  }
}

std::string ReadFileBytes(const std::wstring& path) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) throw std::runtime_error("cannot open test file");
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (::ReadFile(f.Get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring UnixName(const std::wstring& path) {
  auto toUnix = fw::LateBound().wine_get_unix_file_name;
  if (!toUnix) return {};
  char* name = toUnix(path.c_str());
  if (!name) return {};
  std::wstring out;
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  // The count takes in the closing NUL: "ab" gives 3, and pop_back leaves 2. A count of 1 is an
  // empty name and 0 a failed conversion; both return an empty string.
  if (n > 1) {
    out.resize(static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, name, -1, out.data(), n);
    out.pop_back();
  }
  ::HeapFree(::GetProcessHeap(), 0, name);
  return out;
}

// Takes the line by value because CreateProcessW may write into the buffer it is given.
bool RunUnix(std::wstring commandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  fw::Handle process(pi.hProcess), thread(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, 10000);
  return true;
}

namespace {

bool IsLink(const std::wstring& path) {
  const DWORD a = fw::GetAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes a link the system will not remove as a link (a Unix folder link
// under Wine) with the Unix rm, which unlinks a link and never its target.
// Folder links only: rm without -r cannot remove a folder, so even a name
// that led to the target could not take it.
void RemoveLinkForCleanup(const std::wstring& path) {
  if (fw::RemoveFile(path) || !IsLink(path)) return;
  if (!(fw::GetAttributes(path) & FILE_ATTRIBUTE_DIRECTORY)) return;
  const std::wstring unixPath = UnixName(path);
  if (unixPath.empty()) return;
  RunUnix(L"\\\\?\\unix\\bin\\rm -f \"" + unixPath + L"\"");
  // rm may still be running when RunUnix returns, so the link is watched for up to 100 times 20
  // ms, two seconds.
  for (int i = 0; i < 100 && IsLink(path); ++i) ::Sleep(20);
}

}  // namespace

bool MakeLink(const std::wstring& link, const std::wstring& target) {
  // The target must be there already: its attributes decide whether a folder link or a file link
  // is asked for.
  const DWORD targetAttrs = fw::GetAttributes(target);
  if (targetAttrs == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD flags = ((targetAttrs & FILE_ATTRIBUTE_DIRECTORY) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */;
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && IsLink(link)) return true;
  const std::wstring parent = base::ExtractFileDir(link);
  if (parent.empty()) return false;
  // The link does not exist yet, so its parent is translated and the link's own name is appended
  // to that.
  const std::wstring unixTarget = UnixName(target), unixParent = UnixName(parent);
  if (unixTarget.empty() || unixParent.empty()) return false;
  std::wstring cmd =
      L"\\\\?\\unix\\bin\\ln -s \"" + unixTarget + L"\" \"" + unixParent + L"/" + base::ExtractFileName(link) + L"\"";
  if (!RunUnix(cmd)) return false;
  for (int i = 0; i < 200 && !IsLink(link); ++i) ::Sleep(50);
  return IsLink(link);
}

bool RemoveTree(const std::wstring& path) {
  if (path.empty()) return false;
  // A link is removed as a link: listing it would empty its target, and
  // setting its attributes may set the target's.
  const DWORD attrs = fw::GetAttributes(path);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveLinkForCleanup(path);
    return !fw::PathExists(path);
  }
  std::vector<fw::DirEntry> entries;
  fw::ListFolder(path, entries);
  for (const auto& e : entries) {
    const std::wstring child = base::JoinPath(path, e.name);
    // Asked before IsDirectory, because a folder link can carry both attributes and must not be
    // listed.
    if (e.IsReparsePoint()) {
      RemoveLinkForCleanup(child);
    } else if (e.IsDirectory()) {
      RemoveTree(child);
    } else {
      fw::SetAttributes(child, FILE_ATTRIBUTE_NORMAL);
      fw::RemoveFile(child);
    }
  }
  fw::SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  fw::RemoveEmptyDir(path);
  return !fw::PathExists(path);
}

}  // namespace testkit
