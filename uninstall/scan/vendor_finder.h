#pragma once
// Where most programs keep their own settings: below the vendor's key,
// "Software\<vendor>\<program>" of the user and of the machine (both
// views), and in the vendor's folder of the user's and all users'
// application data ("<AppData>\<vendor>\<program>"). The vendor is the
// Uninstall entry's publisher, and the folder an install location lies in
// below a program folder ("Program Files\Orlandine\Tasks 3": vendor
// "Orlandine", program "Tasks 3"). Only a subkey or subfolder of the
// vendor's is offered, never the vendor's key or folder itself: one whose
// name holds one of the program's names by the related-name rule (on a
// boundary, a blank or comma after it allowed), and no other installed
// program's name. Portable, over the registry seam and the guard's
// file-system seam.
#include <string>
#include <string_view>
#include <vector>

#include "base/job_context.h"
#include "guard/scan_fs.h"
#include "shell/programs/program_fs.h"
#include "shell/programs/uninst_data.h"
#include "shell/registry/registry_store.h"
#include "uninstall/scan/registry_finders.h"

namespace uninstall {

struct TProgramIdentity {
  std::vector<std::wstring> Vendors;
  // The program's names: what it was called, its Uninstall entry's display
  // name (also without the vendor before it), its folder below the vendor's.
  std::vector<std::wstring> Names;
  // The names of every other installed program.
  std::vector<std::wstring> OtherNames;
};

// From the program's own Uninstall records, the other installed programs,
// the name the program was asked for by, the folders it occupies and the
// program folders ("C:\Program Files", "C:\Program Files (x86)").
TProgramIdentity MakeProgramIdentity(const std::vector<const shell::tAG_UnInstData*>& own,
                                     const std::vector<const shell::tAG_UnInstData*>& others,
                                     const std::wstring& programName, const std::vector<std::wstring>& targetFolders,
                                     const std::vector<std::wstring>& programRoots);

// The same, the installed programs read through the registry seam: those
// whose uninstall command mentions a related name are the program's own.
TProgramIdentity CollectProgramIdentity(shell::RegistryStore& registry, shell::TProgramFs& programFs,
                                        const guard::RelatedNameMatcher& names, const std::wstring& programName,
                                        const std::vector<std::wstring>& targetFolders,
                                        const std::vector<std::wstring>& programRoots, base::TJobContext* job);

// Whether a key or folder of this name below a vendor's is the program's.
bool IsProgramsOwnName(const TProgramIdentity& id, std::wstring_view name);

// "Software Entry" key items for the vendor's subkeys that are the
// program's, in HKCU\Software, HKLM\SOFTWARE and HKLM\SOFTWARE\Wow6432Node;
// a key already listed, a link and a protected key are left out.
void FindVendorKeys(TFinderContext& c, const TProgramIdentity& id);

// The folders "<data folder>\<vendor>\<name>" that are the program's, in
// the order of `dataFolders` and the vendors; neither the vendor's folder
// nor the program's may be a link (a link is listed, never walked).
std::vector<std::wstring> FindVendorFolders(guard::TScanFs& fs, const TProgramIdentity& id,
                                            const std::vector<std::wstring>& dataFolders, base::TJobContext& job);

}  // namespace uninstall
