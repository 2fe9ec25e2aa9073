#pragma once
// The registry's vocabulary, one place for everything that names a part of
// it: the predefined roots as their 32-bit numbers, the value types by
// number, a value as type and bytes together, and "ROOT\path" key text.
// Portable, so the .reg text, the in-memory registry, the Win32 classes and
// every console driver read and write key names alike.
//
// Roots are stored as numbers: on 64-bit Windows the HKEY of a root is the
// sign-extended number, so the handle is made only at the API call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

constexpr uint32_t kRegRootClassesRoot = 0x80000000u;
constexpr uint32_t kRegRootCurrentUser = 0x80000001u;
constexpr uint32_t kRegRootLocalMachine = 0x80000002u;
constexpr uint32_t kRegRootUsers = 0x80000003u;
constexpr uint32_t kRegRootPerformanceData = 0x80000004u;
constexpr uint32_t kRegRootCurrentConfig = 0x80000005u;
constexpr uint32_t kRegRootDynData = 0x80000006u;

// Value types by number (REG_NONE .. REG_QWORD).
constexpr uint32_t kRegTypeNone = 0;
constexpr uint32_t kRegTypeSz = 1;
constexpr uint32_t kRegTypeExpandSz = 2;
constexpr uint32_t kRegTypeBinary = 3;
constexpr uint32_t kRegTypeDword = 4;
constexpr uint32_t kRegTypeDwordBigEndian = 5;
constexpr uint32_t kRegTypeLink = 6;
constexpr uint32_t kRegTypeMultiSz = 7;
constexpr uint32_t kRegTypeResourceList = 8;
constexpr uint32_t kRegTypeFullResourceDescriptor = 9;
constexpr uint32_t kRegTypeResourceRequirementsList = 10;
constexpr uint32_t kRegTypeQword = 11;

// How deep a registry walk goes at most. Windows nests keys no more than
// 512 levels deep; Wine sets no limit, and trees some thousands deep are
// real there. A walk that would go deeper still is no longer in a tree (a
// link back to an ancestor, a name that opened its parent again): it stops.
constexpr size_t kRegMaxKeyDepth = 4096;

// Whether a key or value name holds a NUL. The registry keeps such names
// and enumeration gives them whole; every call that takes a name must take
// it counted, and a text format that ends a name at a NUL (.reg text)
// cannot carry it.
inline bool RegNameHoldsNul(std::wstring_view name) { return name.find(L'\0') != std::wstring_view::npos; }

inline bool IsRegStringType(uint32_t type) {
  return type == kRegTypeSz || type == kRegTypeExpandSz || type == kRegTypeMultiSz;
}

// A value as the registry holds it: its type travels with its bytes, so a
// value of any type read and written back keeps that type.
struct RegValue {
  uint32_t type = kRegTypeNone;
  std::string data;  // raw bytes; UTF-16LE for the string types
};

// Which spellings of a root a reader takes. The .reg text knows only the
// long names; command lines also take HKCR, HKCU, HKLM, HKU and HKCC.
enum class RegRootNames { Long, LongOrShort };

// The root of a name, ignoring case; 0 when the name is none. The long
// names are the seven of HKEY_CLASSES_ROOT .. HKEY_DYN_DATA.
uint32_t RegRootFromName(std::wstring_view name, RegRootNames accept = RegRootNames::LongOrShort);
// "HKEY_CURRENT_USER" for a root; empty for a number that is no root.
std::wstring RegRootName(uint32_t root);

// "ROOT\path\to\key" -> root and "path\to\key" without leading or trailing
// backslashes ("" for the root itself). False, with root 0, when the text
// does not start with a root name.
bool SplitRegKeyText(std::wstring_view text, uint32_t& root, std::wstring& path,
                     RegRootNames accept = RegRootNames::LongOrShort);
// Key paths split at backslashes only ('/' is part of a name) and have no
// root of their own to keep, unlike file paths (base/path_text.h). The
// path without backslashes at either end ("\\Software\\X\\" gives
// "Software\\X"); its parent and last name, split at its last backslash
// ("a\\b\\c" gives "a\\b" and "c", "c" gives "" and "c"): views into `path`.
std::wstring_view RegKeyTrimmed(std::wstring_view path);
std::wstring_view RegKeyParent(std::wstring_view path);
std::wstring_view RegKeyLastName(std::wstring_view path);

// The long form of a key: "HKEY_CURRENT_USER\path" ("HKEY_CURRENT_USER" alone
// for an empty path).
std::wstring RegKeyText(uint32_t root, std::wstring_view path);

// The names the design gives for the root lookups: long or short name ->
// root number (0 when unknown), root number -> long name.
inline uint32_t RootKeyFromName(std::wstring_view name) { return RegRootFromName(name); }
inline std::wstring RootKeyName(uint32_t root) { return RegRootName(root); }

}  // namespace base
