#pragma once
// The registry finders of the leftover scan: each looks for registry data
// that mentions one of the program's related names, in both registry views,
// and appends what it found. Registry data is untrusted: texts are read from
// string values only and bounded by their bytes; class names, TypeLib
// identifiers and program names are checked before they become key paths;
// no protected key (protected_targets.h) is ever returned. The finders only
// read. Portable, over a RegistryStore in the 64-bit view (the 32-bit view
// through its explicit Wow6432Node paths).
#include <string>
#include <utility>
#include <vector>

#include "base/job_context.h"
#include "guard/related_name_matcher.h"
#include "shell/programs/program_fs.h"
#include "shell/programs/uninst_data.h"
#include "shell/registry/registry_store.h"
#include "uninstall/findings/reg_data.h"

namespace uninstall {

struct TFinderContext {
  shell::RegistryStore& Registry;
  const guard::RelatedNameMatcher& Names;
  TRegDataList& Items;
  // Checked between keys: a cancelled job ends the finder early.
  base::TJobContext* Job = nullptr;
  // "%SystemRoot%" and the like with their folders: an image path that
  // begins with one is compared expanded.
  const std::vector<std::pair<std::wstring, std::wstring>>* PercentNames = nullptr;
};

void FindServices(TFinderContext& c);
void FindFileTypes(TFinderContext& c);
void FindComClasses(TFinderContext& c);
void FindHelpAndDllEntries(TFinderContext& c);
void FindAppPaths(TFinderContext& c);
void FindRunEntries(TFinderContext& c);
void FindSoftwareEntry(TFinderContext& c, const std::wstring& programName);

// The seven in their order.
void RunRegistryFinders(TFinderContext& c, const std::wstring& programName);

// The installed program whose uninstall command mentions a related name:
// one "Uninstall Entry" item holding the locations of every record that
// matches (a program registered in both views), its related text the first
// match's command. Returns the number of items added (0 or 1); `first`
// gets a copy of the first matching record and its list text.
int FindUninstallEntry(shell::RegistryStore& registry, shell::TProgramFs& fs, const guard::RelatedNameMatcher& names,
                       TRegDataList& items, shell::tAG_UnInstData* first = nullptr, std::wstring* firstKey = nullptr,
                       base::TJobContext* job = nullptr);

}  // namespace uninstall
