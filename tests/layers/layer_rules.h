#pragma once
// The layer and platform-split rule of docs/ARCHITECTURE.md, checked against a
// source tree: every quoted include, every Win32 system header, and the
// targets the CMake files declare. The rule's data is the document's own
// tables, so the document and the check cannot drift apart.
#include <filesystem>
#include <string>
#include <vector>

namespace layers {

// Rule names, stable because the list of known violations refers to them.
inline constexpr const char* kRuleDoc = "doc";                     // the tables themselves
inline constexpr const char* kRuleUnplaced = "unplaced";           // code in a folder no row places
inline constexpr const char* kRuleUnresolved = "unresolved";       // quoted include that names no file
inline constexpr const char* kRuleLayer = "layer";                 // include of a higher layer
inline constexpr const char* kRuleSide = "side";                   // portable file includes a Win32 folder
inline constexpr const char* kRuleWin32Header = "win32-header";    // portable file includes <windows.h> & co
inline constexpr const char* kRuleOptional = "cmake-optional";     // include(... OPTIONAL)
inline constexpr const char* kRuleWin32Only = "cmake-win32-only";  // Win32 target not WIN32_ONLY
inline constexpr const char* kRuleMixed = "cmake-mixed";           // library with sources of both sides
inline constexpr const char* kRulePlatformSources = "cmake-platform-sources";  // sources picked by platform
inline constexpr const char* kRuleLinksWin32 = "cmake-links-win32";            // portable library links Win32 target
inline constexpr const char* kRuleLinksUp = "cmake-links-up";                  // target links a higher layer
inline constexpr const char* kRuleUngated = "cmake-ungated";  // Win32 part of a two-platform program outside if(WIN32)
inline constexpr const char* kRuleAreaCycle = "area-cycle";   // areas that include each other
inline constexpr const char* kRuleForeignWindow = "foreign-window";  // a window includes another area's window
inline constexpr const char* kRuleAreaApart = "area-apart";          // an area includes or links one the doc
                                                                     // keeps it apart from
inline constexpr const char* kRuleProcessDoor = "process-door";      // ends a process, closes a handle inside one,
                                                                     // stops or deletes a service outside the guard
inline constexpr const char* kRuleDoor = "door";                     // a destructive file call outside the guarded door
inline constexpr const char* kRuleRegDoor = "reg-door";              // a registry delete outside the registry door
inline constexpr const char* kRuleDenyRecipe = "deny-recipe";        // a deny list made outside the guard's recipe
inline constexpr const char* kRulePathText = "path-text";            // a path split or trimmed by hand outside base

struct Violation {
  std::string rule;
  std::string file;  // relative to the tree's root, '/' separated
  int line = 0;
  std::string subject;  // what was included or linked, as the key of a known violation
  std::string message;  // for a reader

  // "rule file subject": the same fault keeps its key when lines move.
  std::string Key() const;
  // "file:line: rule: message"
  std::string ToString() const;
};

struct Options {
  // Folders (relative to the root) that are not part of the tree: build
  // trees, the checker's own planted fixtures. Folders whose name starts
  // with '.' are always left out.
  std::vector<std::string> skip;
  // The document that holds the tables, relative to the root.
  std::string doc = "docs/ARCHITECTURE.md";
  // Folders (relative to the root, with a trailing '/') whose code deletes,
  // moves and renames files only through the guarded door in guard/: a
  // direct call there (DeleteFileW, RemoveDirectoryW, MoveFileExW,
  // SetFileInformationByHandle, the shell's SHFileOperationW, the
  // framework's fw::RemoveFile and its kin) is a fault. A folder joins once its callers go through the door.
  std::vector<std::string> doorFolders = {"mainwnd/",       "shell/",         "tools/cleaners/",
                                          "tools/hexfell/", "tools/remover/", "tools/startup/",
                                          "tools/system/",  "uninstall/",     "update/"};
  // Folders inside the door folders whose calls are left outside the door:
  // the download stream drops and renames only its own part file and
  // resume note, a stream's temporary files.
  std::vector<std::string> doorExempt = {"update/http/"};
  // Folders (relative to the root, with a trailing '/') whose code deletes
  // registry keys and values only through the registry door in guard/
  // (guard/win32/reg_door_win32.h): a call of the system's deletes there
  // (RegDeleteKey*, RegDeleteValue*, RegDeleteTree*, RegDeleteKeyValue*,
  // SHDeleteKey*, SHDeleteValue*, SHDeleteEmptyKey*, SHRegDelete*, ntdll's
  // NtDeleteKey and NtDeleteValueKey, by call or by name) is a fault.
  std::vector<std::string> regDoorFolders = {"mainwnd/", "shell/", "tools/", "uninstall/", "update/"};
  // Files (relative to the root; folders with a trailing '/') that may split
  // a path at its separators (`rfind(L'\\')`, `find_last_of(L"\\/")`) or trim
  // its trailing ones in a loop by hand: the homes of path text (base's
  // path_text.cpp for file paths, reg_vocabulary.cpp for registry keys), and
  // the text of paths of other kinds: an archive's names ('/' inside it, its
  // file system's own separator outside), the framework's long paths (whose
  // last name may hold a stream's ':'), an update description's relative
  // places (either slash, trimmed at both ends) and the tests' own fixtures.
  // Anywhere else such code is a fault: the caller asks base.
  std::vector<std::string> pathTextOwn = {"base/path_text.cpp",
                                          "base/reg_vocabulary.cpp",
                                          "archive/",
                                          "apps/arc/",
                                          "framework/files.cpp",
                                          "tests/",
                                          "update/core/update_check.cpp"};
};

// Everything the tree breaks, in file order.
std::vector<Violation> CheckTree(const std::filesystem::path& root, const Options& options);

struct KnownViolation {
  std::string key;  // "rule file subject"
  int line = 0;     // in the list
};

// Lines "rule file subject"; '#' starts a comment, blank lines are skipped.
std::vector<KnownViolation> ReadKnownViolations(const std::filesystem::path& file);

// What is left once the known violations are taken out, plus one entry for
// each known violation that no longer occurs (the list must name only real
// faults, so a mended one has to leave it).
std::vector<Violation> WithoutKnown(const std::vector<Violation>& found, const std::vector<KnownViolation>& known,
                                    const std::string& listName);

}  // namespace layers
