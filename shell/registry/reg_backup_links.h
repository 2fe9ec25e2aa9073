#pragma once
// Whether a registry line can be backed up as .reg text. .reg text cannot
// say that a key is a symbolic link: exported through one, a key would be
// written with the values and subkeys of the key the link names, under its
// own name, and a restore would make them a key of their own there. A line
// that meets a link is therefore not backed up; where its backup was asked,
// it is not deleted either. Portable, over a RegistryStore.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/registry/registry_store.h"

namespace shell {

// Opens the key `path` below `root` names as a backup reads it: no link on
// the way but the few the system keeps (RegistryStore::OpenKeyNoLinks),
// and the key itself no link at all, not even one of those (read through
// it, the backup would hold what it names under its name): kRegThroughLink
// then, and nothing opened.
long OpenRegBackupKey(RegistryStore& store, uint32_t root, std::wstring_view path, RegStoreKeyPtr& key);

// Why the line (the key `path` below `root` with all its subkeys, or with
// `wholeKey` false one value of it) cannot be backed up as .reg text: the
// key is a registry link or lies behind one, or a key below it is one;
// the reason names that link and where it leads.
// Empty when it can, and when the key is not there (nothing to lose) or
// cannot be read (the export says so).
std::wstring RegBackupLinkRefusal(RegistryStore& store, uint32_t root, std::wstring_view path, bool wholeKey);

}  // namespace shell
