#pragma once
// What a shortcut (.lnk) points at, as the shell's resolver reports it and
// the scanners' file-system seams hand it on.
#include <string>

namespace shell {

enum class TShortcutKind : int {
  Unusable = -1,  // unreadable, missing, or on a removable, remote, CD or RAM drive
  File = 0,
  Folder = 1,
  Url = 2,  // an empty target or an internet address
};

struct TShortcutTarget {
  // The target's path as the shortcut gives it (also for an unusable one,
  // when the shortcut could be read); empty when there is none.
  std::wstring Path;
  TShortcutKind Kind = TShortcutKind::Unusable;
};

}  // namespace shell
