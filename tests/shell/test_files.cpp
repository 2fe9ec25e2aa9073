#include "tests/shell/test_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/text.h"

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

TestFolder::TestFolder(const std::wstring& tag) {
  static std::atomic<int> counter{0};
#ifdef _WIN32
  unsigned long pid = GetCurrentProcessId();
#else
  unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  fs::path p = fs::temp_directory_path() /
               ToFs(L"tw-shell-" + tag + L"-" + std::to_wstring(pid) + L"-" +
                    std::to_wstring(counter++));
  fs::remove_all(p);
  fs::create_directories(p);
  root_ = FromFs(p);
#ifdef _WIN32
  for (auto& c : root_)
    if (c == L'/') c = L'\\';
#endif
}

TestFolder::~TestFolder() {
  std::error_code ec;
#ifdef _WIN32
  // Clear read-only marks the tests leave behind.
  for (auto it = fs::recursive_directory_iterator(ToFs(root_), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink())
      SetFileAttributesW((L"\\\\?\\" + it->path().wstring()).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
#endif
  fs::remove_all(ToFs(root_), ec);
}

std::wstring TestFolder::Path(const std::wstring& relative) const {
#ifdef _WIN32
  return root_ + L"\\" + relative;
#else
  return root_ + L"/" + relative;
#endif
}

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

void MakeDir(const std::wstring& path) {
#ifdef _WIN32
  std::wstring api = path.rfind(L"\\\\", 0) == 0 ? path : L"\\\\?\\" + path;
  if (!CreateDirectoryW(api.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot create folder " + WideToUtf8(path));
#else
  fs::create_directories(ToFs(path));
#endif
}
