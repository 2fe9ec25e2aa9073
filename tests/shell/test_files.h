#pragma once
// A scratch folder per test under the system's temp folder (inside the
// sandbox's build tree under wine-ctest), removed afterwards, and small file
// writers that work on both builds.
#include <string>

class TestFolder {
 public:
  explicit TestFolder(const std::wstring& tag);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::wstring& Root() const { return root_; }
  // Root + separator + relative.
  std::wstring Path(const std::wstring& relative) const;

 private:
  std::wstring root_;
};

void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
void MakeDir(const std::wstring& path);
