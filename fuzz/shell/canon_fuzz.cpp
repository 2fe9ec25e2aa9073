// The canonical form: a root, no "." or ".." segments, no doubled or
// trailing separators, never above the input's drive root, stable when read
// literally, and one long-path prefix at most.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/shell/fuzz_text.h"
#include "shell/helpers/path_canon.h"
using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const wchar_t* kCwd[] = {L"", L"C:\\w\\x", L"\\\\srv\\sh\\d", L"D:\\"};
  std::wstring cwd = kCwd[data[0] & 3];
  std::wstring path = FuzzText(data + 1, size - 1);
  std::wstring r = CanonicalPath(path, cwd);
  if (r.empty()) return 0;
  size_t root = CanonicalRootLength(r);
  Check(root > 0);
  Check(r.size() == root || r.back() != L'\\');
  // A share root ("\\\\srv\\sh") is followed by its separator, a drive root
  // ("C:\\") holds it.
  for (size_t i = (root < r.size() && r[root] == L'\\') ? root + 1 : root; i < r.size();) {
    size_t j = r.find(L'\\', i);
    if (j == std::wstring::npos) j = r.size();
    std::wstring seg = r.substr(i, j - i);
    Check(!seg.empty() && seg != L"." && seg != L"..");
    Check(seg.find(L'/') == std::wstring::npos);
    i = j + 1;
  }
  if (path.size() >= 3 && ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') && path[1] == L':' &&
      (path[2] == L'\\' || path[2] == L'/'))
    Check(r.compare(0, 2, path.substr(0, 2)) == 0 && r[2] == L'\\');
  Check(CanonicalPath(AddLongPathPrefix(r)) == r);
  std::wstring api = ToApiPath(r);
  Check(api.rfind(L"\\\\?\\", 0) == 0 && api.find(L"\\\\?\\", 4) == std::wstring::npos);
  return 0;
}
