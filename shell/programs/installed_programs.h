#pragma once
// The list of installed programs: the Uninstall entries of both registry
// views and of the current user, merged with the Windows Installer
// registrations (products, patches, features) into one record per program.
// Portable: the registry is a RegistryStore in the 64-bit view, the file
// system a TProgramFs. Registry data is untrusted: strings are bounded by the
// bytes read and cut at the first NUL; numbers are read from 4-byte
// REG_DWORD values only.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/job_context.h"
#include "shell/programs/program_fs.h"
#include "shell/programs/uninst_data.h"
#include "shell/registry/registry_store.h"

namespace shell {

struct TProgramSources {
  shell::RegistryStore& Registry;
  TProgramFs& Fs;
  // The job LoadInstalledPrograms runs on: it pumps and reports progress
  // once per entry and stops when cancelled. None: no pump, no cancel.
  base::TJobContext* Job = nullptr;
};

// The three places Uninstall entries are read from, in reading order.
struct TUninstallSource {
  uint32_t Root;
  const wchar_t* Path;
};
extern const TUninstallSource kUninstallSources[3];

// A cancelled load leaves `list` as it was and returns false.
bool LoadInstalledPrograms(const TProgramSources& src, TUnInstList& list);
void BuildInstalledProgramList(const TProgramSources& src, TUnInstList& list, bool mergePatches);
void CollectUninstallEntries(const TProgramSources& src, TUnInstList& list);
void CollectInstallerProducts(const TProgramSources& src, TUnInstList& list, bool mergePatches);
void LoadInstallerEntries(const TProgramSources& src, TUnInstList& list, bool mergePatches);
void ReadUninstallValues(const TProgramSources& src, uint32_t root, const std::wstring& keyPath, tAG_UnInstData& record,
                         bool overwrite);

// A 32-character packed code to its braced GUID text; any other length gives
// a text of one NUL character.
std::wstring PackedCodeToGuid(std::wstring_view packedCode);
// True for the "ParentKeyName" values that mark a Windows update.
bool IsSystemUpdateParent(std::wstring_view parentKeyName);
// Mode 0: icon source; mode 2: install folder; other modes: `path` unchanged.
std::wstring ResolveEntryPath(TProgramFs& fs, int mode, const std::wstring& path, const std::wstring& uninstallString,
                              bool wow64 = false);
// True when the record's first location is in the 32-bit view.
bool IsWow64Record(const tAG_UnInstData& record);

// Bounded decoders of raw value data: text from REG_SZ or REG_EXPAND_SZ only,
// up to the first NUL; a number from a 4-byte REG_DWORD only. False (and
// nothing taken) for any other type or size.
bool RegDataText(uint32_t type, const std::string& data, std::wstring& text);
bool RegDataDword(uint32_t type, const std::string& data, int32_t& value);

}  // namespace shell
