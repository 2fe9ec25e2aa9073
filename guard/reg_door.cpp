#include "guard/reg_door.h"

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/protected_targets.h"
using namespace base;

namespace guard {

namespace {

size_t NameCount(std::wstring_view path) {
  if (path.empty()) return 0;
  size_t n = 1;
  for (wchar_t c : path) n += c == L'\\';
  return n;
}

bool StartsWithText(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
}

constexpr wchar_t kRefusedKey[] =
    L"it is a registry root, a key directly under a hive's root or a key the system shares: never deleted";
constexpr wchar_t kRefusedValues[] = L"it is a value of a registry root or of a hive's root: never deleted";

}  // namespace

std::wstring_view RegDoorTrimmed(std::wstring_view path) { return RegKeyTrimmed(path); }

std::wstring RegDoorRefusal(uint32_t root, std::wstring_view path, TRegDoorAct act) {
  path = RegDoorTrimmed(path);
  const bool known = root == kRegRootClassesRoot || root == kRegRootCurrentUser || root == kRegRootLocalMachine ||
                     root == kRegRootUsers || root == kRegRootCurrentConfig;
  if (!known) return L"it is no registry root a key can be deleted below";
  const size_t names = NameCount(path);
  if (act == TRegDoorAct::DeleteValue) {
    // The machine's keys of the first level and the users' are hives.
    const size_t hiveDepth = root == kRegRootLocalMachine || root == kRegRootUsers ? 1 : 0;
    return names <= hiveDepth ? kRefusedValues : L"";
  }
  if (IsProtectedKey(root, path)) return kRefusedKey;
  if (root == kRegRootUsers) {
    // HKU\<user> is a hive, and HKU\<user>\<key> is that user's
    // HKEY_CURRENT_USER\<key>.
    if (names < 3) return kRefusedKey;
    const size_t slash = path.find(L'\\');
    const std::wstring_view user = path.substr(0, slash);
    const bool classes = user.size() > 8 && AsciiSameText(user.substr(user.size() - 8), L"_Classes");
    return RegDoorRefusal(classes ? kRegRootClassesRoot : kRegRootCurrentUser, path.substr(slash + 1), act);
  }
  return L"";
}

std::wstring RegDoorKernelRefusal(std::wstring_view kernelName, TRegDoorAct act) {
  constexpr std::wstring_view kMachine = L"\\REGISTRY\\MACHINE";
  constexpr std::wstring_view kUser = L"\\REGISTRY\\USER";
  auto below = [&](std::wstring_view prefix, std::wstring_view& rest) {
    if (!StartsWithText(kernelName, prefix)) return false;
    rest = kernelName.substr(prefix.size());
    return rest.empty() || rest.front() == L'\\';
  };
  std::wstring_view rest;
  if (below(kMachine, rest)) return RegDoorRefusal(kRegRootLocalMachine, rest, act);
  if (below(kUser, rest)) return RegDoorRefusal(kRegRootUsers, rest, act);
  return L"the registry's own name of the key cannot be read or is of no known form";
}

std::wstring RegDoorSubject(uint32_t root, std::wstring_view path) { return RegKeyText(root, RegDoorTrimmed(path)); }

std::wstring RegDoorSubject(uint32_t root, std::wstring_view path, std::wstring_view value) {
  return RegDoorSubject(root, path) + L", value " + (value.empty() ? std::wstring(L"(Default)") : std::wstring(value));
}

}  // namespace guard
