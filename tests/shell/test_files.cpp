/*
 * Gives tests a private scratch folder and small helpers to write, read and create things in it,
 * with paths as wide strings on both platforms. The Windows branches put "\\?\" before ordinary
 * paths so that long ones work; the others convert to UTF-8 for std::filesystem. A folder lives as
 * long as its TestFolder object, and the writing and reading helpers throw on failure, so a broken
 * setup stops the test.
 */
#include "tests/shell/test_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "framework/files.h"
#else
#include <unistd.h>
#endif

#include "base/text.h"
using namespace base;

namespace fs = std::filesystem;

namespace {

fs::path ToFs(const std::wstring& p) {
#ifdef _WIN32
  return fs::path(p);
#else
  return fs::path(WideToUtf8(p));
#endif
}

std::wstring FromFs(const fs::path& p) {
#ifdef _WIN32
  return p.wstring();
#else
  return Utf8ToWide(p.string());
#endif
}

}  // namespace

#ifdef _WIN32
namespace {
// Removes a tree through "\\?\" paths (std::filesystem stops at 260
// characters); links are removed as links or left, never entered, their
// attributes and targets untouched.
void RemoveTreeWin(const std::wstring& path) {
  // A path that already starts with two backslashes is kept, so the recursive calls below don't
  // add the prefix twice.
  std::wstring api = path.rfind(L"\\\\", 0) == 0 ? path : L"\\\\?\\" + path;
  DWORD attrs = GetFileAttributesW(api.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    fw::RemoveFile(api);
    return;
  }
  // Windows refuses to delete a read-only file, so the attribute goes first.
  SetFileAttributesW(api.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(api.c_str());
    return;
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((api + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      // Following "." or ".." would walk this folder again, or climb out of it.
      if (name != L"." && name != L"..") RemoveTreeWin(api + L"\\" + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Succeeds only on an empty folder, hence after the children are gone and the search handle is
  // closed.
  RemoveDirectoryW(api.c_str());
}
}  // namespace
#endif

// The process id keeps concurrent test programs apart and the counter keeps folders within one
// program apart: tag "walk" in process 4120 gives tw-shell-walk-4120-0 first. A process id can
// return, so leftovers under the same name are removed before the folder is made.
TestFolder::TestFolder(const std::wstring& tag) {
  static std::atomic<int> counter{0};
#ifdef _WIN32
  unsigned long pid = GetCurrentProcessId();
#else
  unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  std::error_code ec;
  fs::path p = fs::temp_directory_path() /
               ToFs(L"tw-shell-" + tag + L"-" + std::to_wstring(pid) + L"-" + std::to_wstring(counter++));
#ifdef _WIN32
  RemoveTreeWin(FromFs(p));
#else
  fs::remove_all(p, ec);
#endif
  fs::create_directories(p);
  root_ = FromFs(p);
#ifdef _WIN32
  // Under the "\\?\" prefix Windows takes a path literally, and a '/' would not act as a
  // separator.
  for (auto& c : root_)
    if (c == L'/') c = L'\\';
#endif
}

TestFolder::~TestFolder() {
#ifdef _WIN32
  RemoveTreeWin(root_);
#else
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(ToFs(root_), ec);
#endif
}

std::wstring TestFolder::Path(const std::wstring& relative) const {
#ifdef _WIN32
  return root_ + L"\\" + relative;
#else
  return root_ + L"/" + relative;
#endif
}

// Replaces an existing file. Empty input skips the write on Windows, and the count 0 then equals
// the size 0.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
#ifdef _WIN32
  std::wstring api = path.rfind(L"\\\\", 0) == 0 ? path : L"\\\\?\\" + path;
  HANDLE h = CreateFileW(api.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + WideToUtf8(path));
  DWORD written = 0;
  BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + WideToUtf8(path));
#else
  std::ofstream out(ToFs(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + WideToUtf8(path));
#endif
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(ToFs(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + WideToUtf8(path));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The Windows branch makes just the last level, so parents must be made first; the other makes
// missing parents too. An existing folder is no error.
void MakeDir(const std::wstring& path) {
#ifdef _WIN32
  std::wstring api = path.rfind(L"\\\\", 0) == 0 ? path : L"\\\\?\\" + path;
  if (!CreateDirectoryW(api.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot create folder " + WideToUtf8(path));
#else
  fs::create_directories(ToFs(path));
#endif
}
