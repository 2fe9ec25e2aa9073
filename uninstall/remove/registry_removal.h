#pragma once
// The registry part of a removal: the planned lines are exported first when
// a backup is asked, and deleted only when that export succeeded. A line
// counts as removed only when it is verifiably gone afterwards. Portable,
// over a RegistryStore.
#include <functional>
#include <vector>

#include "shell/registry/registry_store.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

struct TRegistryRemoval {
  int Removed = 0;
  std::vector<TRemovalKept> Kept;
  bool ExportFailed = false;
};

// `exportLines` writes the backup; empty when none is asked. When it fails,
// nothing is deleted and every line is reported kept.
TRegistryRemoval RemoveRegistryLines(shell::RegistryStore& registry, const std::vector<TRemovalRegLine>& lines,
                                     const std::function<bool(const std::vector<TRemovalRegLine>&)>& exportLines);

}  // namespace uninstall
