// The final paths of other programs' open files, as the system names them:
// whatever the text, its comparable form is stable, carries no long-path
// prefix or trailing separator past a drive root, and a target always
// meets a file that names it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/shell/fuzz_text.h"
#include "tools/remover/held_paths.h"

using namespace tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool folder = (data[0] & 1) != 0;
  const std::wstring text = FuzzText(data + 1, size - 1);
  const std::wstring key = HeldPathKey(text);
  if (key.empty()) return 0;
  Check(!key.starts_with(L"\\\\?\\") && !key.starts_with(L"\\??\\"));
  Check(key.back() != L'\\' || (key.size() == 3 && key[1] == L':'));
  Check(HeldPathKey(key) == key);
  THeldPathSet set;
  set.Add(text, L"", folder);
  Check(set.Match(text) == 0);
  Check(set.Match(L"\\\\?\\" + key) == 0 || key.starts_with(L"\\\\") || key.find(L':') != 1);
  return 0;
}
