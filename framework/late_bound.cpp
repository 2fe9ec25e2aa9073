/*
 * Resolves system functions by name or ordinal at run time and hands them out as tables of
 * function pointers. An accessor fills its table inside a function-local static, so the lookup
 * runs once on the first call, concurrent first callers wait for it, and later calls return the
 * same constant table. Modules used by few callers have tables of their own, so their DLLs load
 * only when that accessor is called. An entry that could not be found stays null, and callers test
 * it, or the table's Complete flag, before calling.
 */
#include "framework/late_bound.h"

namespace fw {

namespace {

// shell32, kernel32 and ntdll are in every process of ours (the framework
// imports shell32), so they are looked up, never loaded or freed here.
template <typename Fn>
void Find(Fn& slot, const wchar_t* module, const char* name) {
  // The module handle is borrowed: this call adds no reference. A module that is not loaded and a
  // missing export both end as a null slot.
  HMODULE m = ::GetModuleHandleW(module);
  // The cast checks nothing, so the pointer type declared in the table must match the export's
  // parameters and calling convention.
  slot = m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

// Loads a DLL from the system folder only (one beside the program or in the
// current folder is never taken), once, never freed: the entries must stay
// valid for the process.
bool LoadFromSystemFolder(const wchar_t* module) {
  // The returned handle is dropped on purpose: the reference it stands for keeps the module
  // loaded.
  return ::LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr;
}

// Looks up the entries of one module in turn and tells whether all were found.
class ModuleEntries {
 public:
  // Keeps the pointer, not a copy, so the name must outlive this object; the callers pass
  // literals.
  explicit ModuleEntries(const wchar_t* module) : module_(module) {}
  template <typename Fn>
  ModuleEntries& operator()(Fn& slot, const char* name) {
    Find(slot, module_, name);
    // One miss makes the result false for good, yet later entries are still looked up and filled.
    allFound_ = allFound_ && slot != nullptr;
    return *this;
  }
  bool AllFound() const { return allFound_; }

 private:
  const wchar_t* module_;
  bool allFound_ = true;
};

LateBoundFunctions LookUp() {
  LateBoundFunctions f;
  // The ordinal travels in the low word of the name pointer, which GetProcAddress takes as a
  // number instead of reading a string.
  Find(f.SHGetImageList, L"shell32.dll", MAKEINTRESOURCEA(727));
  Find(f.wine_get_unix_file_name, L"kernel32.dll", "wine_get_unix_file_name");
  // Not imported by anything of ours, so it is loaded here.
  if (LoadFromSystemFolder(L"uxtheme.dll")) {
    Find(f.IsThemeActive, L"uxtheme.dll", "IsThemeActive");
    Find(f.IsAppThemed, L"uxtheme.dll", "IsAppThemed");
    Find(f.OpenThemeData, L"uxtheme.dll", "OpenThemeData");
    Find(f.CloseThemeData, L"uxtheme.dll", "CloseThemeData");
    Find(f.DrawThemeBackground, L"uxtheme.dll", "DrawThemeBackground");
    Find(f.GetThemePartSize, L"uxtheme.dll", "GetThemePartSize");
    Find(f.SetWindowTheme, L"uxtheme.dll", "SetWindowTheme");
  }
  Find(f.wine_get_version, L"ntdll.dll", "wine_get_version");
  Find(f.SetDefaultDllDirectories, L"kernel32.dll", "SetDefaultDllDirectories");
  Find(f.GetLocaleInfoEx, L"kernel32.dll", "GetLocaleInfoEx");
  Find(f.NtQuerySystemInformation, L"ntdll.dll", "NtQuerySystemInformation");
  Find(f.NtQueryObject, L"ntdll.dll", "NtQueryObject");
  Find(f.NtQueryInformationProcess, L"ntdll.dll", "NtQueryInformationProcess");
  Find(f.NtOpenKey, L"ntdll.dll", "NtOpenKey");
  Find(f.NtCreateKey, L"ntdll.dll", "NtCreateKey");
  Find(f.NtQueryValueKey, L"ntdll.dll", "NtQueryValueKey");
  Find(f.NtSetValueKey, L"ntdll.dll", "NtSetValueKey");
  Find(f.NtQueryKey, L"ntdll.dll", "NtQueryKey");
  Find(f.NtDeleteKey, L"ntdll.dll", "NtDeleteKey");
  Find(f.NtDeleteValueKey, L"ntdll.dll", "NtDeleteValueKey");
  Find(f.RtlNtStatusToDosError, L"ntdll.dll", "RtlNtStatusToDosError");
  Find(f.NtSetInformationFile, L"ntdll.dll", "NtSetInformationFile");
  return f;
}

LateBoundDeviceFunctions LookUpDevices() {
  LateBoundDeviceFunctions f;
  if (LoadFromSystemFolder(L"setupapi.dll")) {
    ModuleEntries find(L"setupapi.dll");
    find(f.SetupDiGetClassDevsW, "SetupDiGetClassDevsW");
    find(f.SetupDiDestroyDeviceInfoList, "SetupDiDestroyDeviceInfoList");
    find(f.SetupDiEnumDeviceInfo, "SetupDiEnumDeviceInfo");
    find(f.SetupDiGetDeviceRegistryPropertyW, "SetupDiGetDeviceRegistryPropertyW");
    find(f.SetupDiOpenClassRegKey, "SetupDiOpenClassRegKey");
    find(f.SetupDiGetClassImageList, "SetupDiGetClassImageList");
    find(f.SetupDiDestroyClassImageList, "SetupDiDestroyClassImageList");
    find(f.SetupDiGetClassImageIndex, "SetupDiGetClassImageIndex");
    find(f.SetupDiSetClassInstallParamsW, "SetupDiSetClassInstallParamsW");
    find(f.SetupDiCallClassInstaller, "SetupDiCallClassInstaller");
    find(f.CM_Get_DevNode_Status, "CM_Get_DevNode_Status");
    find(f.CM_Request_Device_EjectW, "CM_Request_Device_EjectW");
    // Read before the description entry is looked up, so a system lacking that one still counts as
    // complete. Without setupapi the flag keeps its initial false.
    f.Complete = find.AllFound();
    Find(f.SetupDiGetClassDescriptionW, L"setupapi.dll", "SetupDiGetClassDescriptionW");
  }
  // Stands outside the setupapi block, so it is filled or left null independently of it.
  if (LoadFromSystemFolder(L"cfgmgr32.dll")) Find(f.CM_MapCrToWin32Err, L"cfgmgr32.dll", "CM_MapCrToWin32Err");
  return f;
}

}  // namespace

const LateBoundAccessibilityFunctions& LateBoundAccessibility() {
  static const LateBoundAccessibilityFunctions table = [] {
    LateBoundAccessibilityFunctions f;
    if (LoadFromSystemFolder(L"oleacc.dll")) {
      ModuleEntries find(L"oleacc.dll");
      find(f.LresultFromObject, "LresultFromObject");
      find(f.ObjectFromLresult, "ObjectFromLresult");
      find(f.AccessibleObjectFromWindow, "AccessibleObjectFromWindow");
      find(f.CreateStdAccessibleObject, "CreateStdAccessibleObject");
      find(f.CreateStdAccessibleProxyA, "CreateStdAccessibleProxyA");
      f.Complete = find.AllFound();
    }
    return f;
  }();
  return table;
}

const LateBoundDeviceFunctions& LateBoundDevices() {
  static const LateBoundDeviceFunctions table = LookUpDevices();
  return table;
}

const LateBoundFunctions& LateBound() {
  static const LateBoundFunctions table = LookUp();
  return table;
}

// The first call fills the whole main table, which also loads uxtheme.
bool UnderWine() { return LateBound().wine_get_version != nullptr; }

const LateBoundShellFunctions& LateBoundShell() {
  static const LateBoundShellFunctions table = [] {
    LateBoundShellFunctions f;
    // If shell32 is already in the process, the load only adds a reference.
    if (LoadFromSystemFolder(L"shell32.dll")) Find(f.SHFileOperationW, L"shell32.dll", "SHFileOperationW");
    return f;
  }();
  return table;
}

bool UseSafeDllSearch() {
  const auto set = LateBound().SetDefaultDllDirectories;
  // A null entry ends the test before the call, so an older system gives false just as a failed
  // call does.
  return set != nullptr && set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
}

}  // namespace fw
