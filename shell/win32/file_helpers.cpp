/*
 * Walks folders and asks about single files through Win32 calls, keeping nothing between calls. A
 * walk turns the caller's folder text into its canonical form once, hands the long-path form of
 * that to a fw::DirIterator, and treats a folder with no canonical form as empty. The two walks
 * that can go deeper use a stack of their own instead of recursion. Walks that take a job stop as
 * soon as its Step returns false, and what they have gathered by then stays with the caller.
 */
#include "shell/win32/file_helpers.h"

#include <windows.h>
#include <memory>
#include <shellapi.h>

#include "base/path_text.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/ui_job.h"
#include "shell/files/unique_name.h"
#include "shell/helpers/path_canon.h"
using namespace base;

namespace shell {

namespace {

// The first call returns the size with the closing NUL, the second the length without it, so the
// final resize drops the NUL: "C:\App" gives 7, then 6.
std::wstring CurrentDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  n = GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return dir;
}

// Canonical form of a caller's folder text ("" when it has none). Text
// that already is canonical (what a walk or CanonicalPath gives) stays as
// it is: canonicalising it again would cut a last name's trailing blanks
// and dots, and a walk of "C:\App " would list the folder "C:\App" beside it.
std::wstring Canonical(const std::wstring& path) {
  const std::wstring api = ApiPathOf(path);
  if (!api.empty()) return CanonicalPath(api);
  return CanonicalPath(path, CurrentDir());
}

std::wstring Api(const std::wstring& canonical) { return AddLongPathPrefix(canonical); }

}  // namespace

uint64_t GetFileTimeLocal(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  fw::FindHandle find(FindFirstFileW(path.c_str(), &data));
  FILETIME local{};
  if (find) {
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  } else {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    FileTimeToLocalFileTime(&now, &local);
  }
  return fw::FileTimeToU64(local);
}

// Looks at direct entries only and stops at the first folder. A junction is a directory entry too,
// so it counts as a subfolder here although the walks do not enter it.
bool HasNoSubFolders(const std::wstring& folder) {
  std::wstring root = Canonical(folder);
  if (root.empty()) return true;
  fw::DirIterator it(Api(root));
  while (it.Next())
    if (it.Entry().IsDirectory()) return false;
  return true;
}

int64_t GetFolderSize(const std::wstring& folder, TJobContext& job, bool recursive) {
  if (folder.empty() || job.Cancelled()) return 0;
  std::wstring root = Canonical(folder);
  if (root.empty()) return 0;
  int64_t total = 0;
  // Holds paths already in API form. Subfolders come from EntryPath in that form and are not
  // canonicalised again, which keeps a name with trailing blanks intact.
  std::vector<std::wstring> pending{Api(root)};
  while (!pending.empty()) {
    std::wstring dir = std::move(pending.back());
    pending.pop_back();
    fw::DirIterator it(dir);
    while (it.Next()) {
      const fw::DirEntry& e = it.Entry();
      if (!e.IsDirectory())
        total += static_cast<int64_t>(e.size);
      else if (recursive && !e.IsReparsePoint())
        pending.push_back(it.EntryPath());
      // The entry is added before the step, so a cancelled sum includes the entry at which the
      // walk stopped.
      if (!job.Step(total)) return total;
    }
  }
  return total;
}

void EnumFilesRecursive(const std::wstring& folder, std::vector<TFileListEntry>& list, TJobContext& job,
                        TFileWalkMode mode, bool recursive) {
  if (folder.empty() || job.Cancelled()) return;
  std::wstring root = Canonical(folder);
  if (root.empty()) return;
  struct Frame {
    std::unique_ptr<fw::DirIterator> it;
    std::wstring path;  // canonical, for the list
    size_t line;        // index that gets the entry count, or npos
    int64_t count = 0;
  };
  const size_t none = static_cast<size_t>(-1);
  std::vector<Frame> stack;
  // The root's count goes to the line that was last on entry: with 3 lines in the list that is
  // index 2, with an empty list there is none.
  stack.push_back({std::make_unique<fw::DirIterator>(Api(root)), root, list.empty() ? none : list.size() - 1});
  const bool folders = mode != TFileWalkMode::FilesOnly;
  const bool files = mode != TFileWalkMode::FoldersOnly;
  auto finish = [&](Frame& f) {
    if (folders && f.line != none && f.line < list.size()) list[f.line].Value = f.count;
  };
  bool going = true;
  int64_t visited = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    // After a cancel each remaining frame still passes through here, so the open folders get the
    // counts reached so far while the stack unwinds.
    if (!going || !top.it->Next()) {
      finish(top);
      stack.pop_back();
      continue;
    }
    const fw::DirEntry& e = top.it->Entry();
    // Counts direct entries of both kinds, whatever the mode lists: a folder with 2 files and 1
    // subfolder gets 3 even when only folders are listed.
    ++top.count;
    std::wstring path = JoinPath(top.path, e.name);
    if (e.IsDirectory()) {
      if (folders) list.push_back({path, 0});
      if (recursive && !e.IsReparsePoint()) {
        size_t line = folders ? list.size() - 1 : none;
        std::wstring api = top.it->EntryPath();
        // Stepping before the push means a folder at which the job is cancelled keeps its line
        // with the value 0.
        going = job.Step(++visited);
        // The push may move the frames in memory, so `top` and `e` must not be used after it; path
        // and API path were copied out before.
        if (going) stack.push_back({std::make_unique<fw::DirIterator>(api), path, line});
        continue;
      }
    } else if (files) {
      list.push_back({path, static_cast<int64_t>(e.size)});
    }
    going = job.Step(++visited);
  }
}

// Examines the direct entries of the folder only. With both flags set, byExtension wins; with
// neither, an empty text matches the first entry of an allowed kind.
void FindFileInTree(const std::wstring& folder, const std::wstring& text, TJobContext& job, std::wstring& result,
                    bool byExtension, bool byName, bool includeFolders) {
  if (job.Cancelled()) return;
  std::wstring root = Canonical(folder);
  if (root.empty()) return;
  std::wstring wanted = AsciiUpper(text);
  fw::DirIterator it(Api(root));
  int64_t examined = 0;
  while (it.Next()) {
    const fw::DirEntry& e = it.Entry();
    std::wstring name = AsciiUpper(e.name);
    bool match;
    if (byExtension) {
      // The extension runs from the last dot: "a.tar.gz" gives ".GZ", so a text without its dot
      // never matches.
      size_t dot = name.rfind(L'.');
      match = dot != std::wstring::npos && name.substr(dot) == wanted;
    } else if (byName) {
      match = name == wanted;
    } else {
      match = name.find(wanted) != std::wstring::npos;
    }
    if (match && (!e.IsDirectory() || includeFolders)) {
      result = JoinPath(root, e.name);
      return;
    }
    if (!job.Step(++examined)) return;
  }
}

// A name is taken when its attributes can be read, whether it belongs to a file or a folder.
std::wstring MakeUniqueName(const std::wstring& folder, const std::wstring& baseName, const std::wstring& separator) {
  return MakeUniqueNameWith(folder, baseName, separator, [](const std::wstring& p) {
    std::wstring api = ApiPathOf(p);
    return GetFileAttributesW((api.empty() ? p : api).c_str()) != INVALID_FILE_ATTRIBUTES;
  });
}

bool IsFileInUse(const std::wstring& path) {
  std::wstring api = ApiPathOf(path);
  if (api.empty()) api = path;
  DWORD attrs = GetFileAttributesW(api.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  bool changed = false;
  if (attrs & blocking) {
    // Other bits survive: read-only plus archive (0x21) becomes 0x20. Read-only alone leaves 0,
    // and "no attributes" has to be passed as FILE_ATTRIBUTE_NORMAL.
    DWORD plain = attrs & ~blocking;
    changed = SetFileAttributesW(api.c_str(), plain ? plain : FILE_ATTRIBUTE_NORMAL) != 0;
  }
  fw::Handle h(CreateFileW(api.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
  // Any failed open counts here, not just a sharing violation. The answer is taken before Reset,
  // which empties the handle.
  bool inUse = !h;
  h.Reset();
  if (changed) SetFileAttributesW(api.c_str(), attrs);
  return inUse;
}

bool IsFileInUseNoWrite(const std::wstring& path) {
  std::wstring api = ApiPathOf(path);
  if (api.empty()) api = path;
  fw::Handle h(CreateFileW(api.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h) return false;
  // Read before another Win32 call can replace the error of the failed open.
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace shell
