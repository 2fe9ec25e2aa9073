#pragma once
// Every name of a file: a file with hard links is one file under several
// names, and what is written through one name is read through them all.
// The door asks where the other names lie before it acts on one; an
// overwrite (the shredder) asks the same.
#include <cstdint>
#include <string>
#include <vector>

namespace guard {

// The names of the file at `path` (canonical drive paths, itself among
// them), in `names`. False, with `names` empty, when the system cannot list
// them: Wine has no such listing, and a name that cannot be opened has
// none to give.
bool ListFileNames(const std::wstring& path, std::vector<std::wstring>& names);

}  // namespace guard
