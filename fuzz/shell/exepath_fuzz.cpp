// ExtractExePath on arbitrary command lines over a small fake disk: positions
// stay inside the (edited) text and nothing reads out of bounds.
// NamesMissingPath on the same texts: a list that holds a folder which is
// there is never missing, whatever the other parts say.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "base/text.h"
#include "fuzz/shell/fuzz_text.h"
#include "shell/helpers/exe_path.h"
using namespace base;
using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4000) return 0;
  static const TExePathEnv env = [] {
    TExePathEnv e;
    e.DriveLetters = L"CcDd";
    e.SpecialFolders = {{L"%ProgramFiles%", L"C:\\P"}, {L"%SystemRoot%", L"C:\\W"}};
    e.SpecialFolders32 = {{L"%ProgramFiles%", L"C:\\X"}, {L"%SystemRoot%", L"C:\\W"}};
    e.SystemFolder = L"C:\\W\\S";
    e.SysWow64Folder = L"C:\\W\\T";
    e.Attributes = [](const std::wstring& p) -> uint32_t {
      static const std::set<std::wstring> dirs = {L"C:", L"C:\\P", L"C:\\W", L"C:\\W\\S", L"C:\\W\\T", L"C:\\X", L"D:"};
      static const std::set<std::wstring> files = {L"C:\\P\\A.EXE", L"C:\\W\\T\\B.DLL", L"C:\\X\\C.EXE",
                                                   L"D:\\..\\A.EXE"};
      std::wstring u = AsciiUpper(p);
      if (dirs.count(u)) return kAttrDirectory;
      if (files.count(u)) return 0x20;
      return kNoFileAttributes;
    };
    return e;
  }();
  std::wstring text = FuzzText(data + 1, size - 1);
  const bool wow64 = data[0] & 2;
  NamesMissingPath(env, text, wow64);
  if (NamesMissingPath(env, text + L";C:\\P;", wow64) || NamesMissingPath(env, L" C:\\W ;" + text, wow64)) std::abort();
  int first = -1, last = -1;
  ExtractExePathWith(env, text, first, last, data[0] & 1, data[0] & 2);
  int n = static_cast<int>(text.size());
  if (first < 0 || first > n + 1 || last > n) std::abort();
  return 0;
}
