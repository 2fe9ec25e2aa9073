#pragma once
// The built-in list of programs known to be hard to remove: one text a row,
// "<display name>(For 32bit)|<tag>", the tag a short identifier of the
// program (some tags are shared, one is an installer product code).

namespace base {
class TStringList;
}

namespace uninstall {

constexpr int kSpecialUninstallRows = 141;

// Clears `list` and adds the rows in table order, each without an object.
void FillSpecialUninstallList(base::TStringList& list);

}  // namespace uninstall
