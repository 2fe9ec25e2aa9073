#pragma once
// The startup and threat cleaner on the real system: the startup entries of
// the startup folders and Run-type keys, the scheduled task files, the
// browser add-ons and the further self-loading components, and the
// removals. Lists open every key read-only (a standard user still sees the
// machine's entries); only a removal asks for write access. Each machine
// key is read in the 64-bit view and then as its explicit Wow6432Node path,
// so an entry keeps the key it was found under. Win32 only.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/startup/startup_entries.h"

namespace tools {

// Empties `list` and appends the entries of every source in order, then
// their version information.
void CollectStartupEntries(std::vector<StartUpData>& list);
void EnumStartupFolder(const std::wstring& folder, int code, std::vector<StartUpData>& list);
void EnumRunKey(uint32_t root, const std::wstring& keyPath, int code, std::vector<StartUpData>& list);
// The command of a shortcut file ("target args" or "\"target\""); a
// shortcut that cannot be loaded gives its own path.
std::wstring ResolveShortcutCommand(const std::wstring& path);
void FillStartupVersionInfo(std::vector<StartUpData>& list);
// The files of the Windows folder's Tasks folder ending in ".job".
std::vector<std::wstring> CollectTaskFiles();

void CollectExplorerBars(std::vector<tAG_IeExtBarData>& list);
void CollectToolbars(std::vector<tAG_IeExtBarData>& list);
void CollectMenuExtensions(std::vector<tAG_IeExtBarData>& list);
void CollectBrowserHelperObjects(std::vector<tAG_IeExtBarData>& list);

void CollectShellExtensions(std::vector<tAG_ExpObjData>& list);
void CollectImageHijacks(std::vector<tAG_ExpObjData>& list);
void CollectDelayLoadObjects(std::vector<tAG_ExpObjData>& list);
void CollectAutorunFiles(std::vector<tAG_ExpObjData>& list);
void CollectNetShares(std::vector<tAG_ExpObjData>& list);

void CollectThreatPage(int page, TThreatScan& scan);

// The unregistration rule for the entry at `group`, `index` of `page` of
// `scan`, whose add-on and component pages are both read (pages 1 and 2).
TServerRule ServerRuleFor(const TThreatScan& scan, int page, int group, size_t index);

// RunStartupRemovalPlan on the real system. Unregistration runs only for an
// existing server file whose final path lies outside the system's folders,
// by the full path of the view's regsvr32.
bool RunRemovalPlan(const TStartupRemovalPlan& plan, std::wstring& reason);

}  // namespace tools
