// The registry door's decision, fed with key paths as a caller names them:
// no text crashes it; what it lets a key delete through has two names at
// least (three below the users' root) and no empty, "." or ".." one; the
// machine's keys are judged alike whether named from their root or by the
// registry's own name, whatever the case of that name; and the key a name
// above an allowed one, at the hive's first level, is always refused. The
// text split at its first '|' is also a link's registry name and its
// target: a link taken for the system's own is of the registry's own form
// at both ends, judged alike whatever the case, and never leads to itself
// or below itself.
#include <cstdint>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/shell/fuzz_text.h"
#include "guard/reg_door.h"
#include "shell/registry/reg_system_links.h"
using namespace base;
using namespace guard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4000) return 0;
  static const uint32_t kRoots[] = {0,
                                    kRegRootClassesRoot,
                                    kRegRootCurrentUser,
                                    kRegRootLocalMachine,
                                    kRegRootUsers,
                                    kRegRootPerformanceData,
                                    kRegRootCurrentConfig,
                                    kRegRootDynData};
  const uint32_t root = kRoots[data[0] % 8];
  std::wstring path = FuzzText(data + 1, size - 1);
  // A name holding a NUL is a name like any other.
  for (wchar_t& c : path)
    if (c == 0x7F) c = L'\0';
  const TRegDoorAct act = (data[0] & 0x80) ? TRegDoorAct::DeleteValue : TRegDoorAct::DeleteKey;

  const std::wstring why = RegDoorRefusal(root, path, act);
  const std::wstring_view trimmed = RegDoorTrimmed(path);
  if (act == TRegDoorAct::DeleteKey && why.empty()) {
    const std::vector<std::wstring_view> names = SplitAtBackslashes(trimmed);
    Check(names.size() >= (root == kRegRootUsers ? 3u : 2u));
    for (std::wstring_view n : names) Check(!n.empty() && n != L"." && n != L"..");
    // The hive's first level above it is never deleted.
    Check(!RegDoorRefusal(root, names[0], act).empty());
  }
  if (act == TRegDoorAct::DeleteValue && why.empty()) Check(!trimmed.empty());
  if (root == kRegRootLocalMachine) {
    const std::wstring kernel = L"\\REGISTRY\\MACHINE\\" + std::wstring(trimmed);
    Check(RegDoorKernelRefusal(kernel, act).empty() == why.empty());
    Check(RegDoorKernelRefusal(L"\\Registry\\Machine\\" + std::wstring(trimmed), act).empty() == why.empty());
  }
  // Any text as the registry's own name: an answer, never a crash; a name
  // of no known form is refused.
  const std::wstring any = RegDoorKernelRefusal(path, act);
  // (The registry's own names are read whatever their case.)
  const std::wstring_view prefix = std::wstring_view(path).substr(0, 10);
  if (!AsciiSameText(prefix, L"\\REGISTRY\\")) Check(!any.empty());
  (void)RegDoorSubject(root, path, path);

  const size_t tab = path.find(L'|');
  const std::wstring link = path.substr(0, tab);
  const std::wstring target = tab == std::wstring::npos ? std::wstring() : path.substr(tab + 1);
  const uint32_t current = data[0] % 4;
  if (shell::IsSystemRegLink(link, target, current)) {
    uint32_t r = 0;
    std::wstring p;
    Check(shell::RegKernelNamePlace(link, r, p) && shell::RegKernelNamePlace(target, r, p));
    Check(shell::IsSystemRegLink(AsciiUpper(link), AsciiLower(target), current));
    const std::wstring up = AsciiUpper(target);
    const std::wstring self = AsciiUpper(link);
    Check(up.rfind(self, 0) != 0 || (up.size() > self.size() && up[self.size()] != L'\\'));
  }
  (void)shell::RegKernelNameText(path);
  return 0;
}
