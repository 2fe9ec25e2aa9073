#pragma once
// A fresh folder for one test's files, removed with everything in it at the end.
#include <atomic>
#include <filesystem>
#include <string>

#include "base/text.h"

// The std::filesystem path of a wide path (see TempFolder::File).
inline std::filesystem::path FsPath(const std::wstring& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  return std::filesystem::path(base::WideToUtf8(path));
#endif
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      path_ = base / ("tw_base_" + std::to_string(Tick()) + "_" + std::to_string(counter++) + "_" + std::to_string(i));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Wide path of a file in the folder, with the platform's separator.
  // Natively the wide text goes through UTF-8 by hand: the C locale of the
  // tests cannot convert non-ASCII names through std::filesystem.
  std::wstring File(const std::wstring& name) const {
#ifdef _WIN32
    return path_.wstring() + kSep + name;
#else
    return base::Utf8ToWide(path_.string()) + kSep + name;
#endif
  }

#ifdef _WIN32
  static constexpr wchar_t kSep = L'\\';
#else
  static constexpr wchar_t kSep = L'/';
#endif

 private:
  static long long Tick() {
    return static_cast<long long>(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
  }
  std::filesystem::path path_;
};
