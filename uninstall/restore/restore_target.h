#pragma once
// Where a backup may be put back: the one check every restore makes of the
// path a backup names, whether an index line of a folder set or an entry of
// an archive set names it. The backup is input like any other file: a path
// in it could lead onto a device, into another namespace or over what the
// complete uninstall never takes away, so only a path the removal could
// have backed up is accepted. Portable.
#include <string>
#include <string_view>

#include "guard/protected_targets.h"

namespace uninstall {

// Why a backup may not go back to `written`, the path its set names; empty
// when it may, and then `target` is where it goes (the canonical form).
// Accepted: a full drive path ("C:\...") or a share path
// ("\\server\share\..."), as the removal writes them: no "\\?\" or "\\.\"
// device form (whatever it leads to), no ".", ".." or empty component, no
// "/", no character a name cannot hold; neither a drive root nor a target
// the deny list refuses (system and profile folders and what holds them,
// the uninstaller's folder, a system share, a drive's administrative share
// naming one of them); and nothing that is, holds or lies in the backup
// tree `backupRoot` (empty: none).
std::wstring RestoreTargetRefusal(std::wstring_view written, const guard::TProtectedTargets& protect,
                                  std::wstring_view backupRoot, std::wstring& target);

// The path an archive entry of a compressed set names ("C:/Program
// Files/x" is "C:\Program Files\x", a folder entry's "/" dropped); empty
// with `why` set when the entry names none: it is no "X:/..." name, or it
// holds a wildcard, which no file's name holds, so the set is damaged.
std::wstring ArchiveEntryPath(std::wstring_view entry, std::wstring& why);

}  // namespace uninstall
