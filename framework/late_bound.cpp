#include "framework/late_bound.h"

namespace fw {

namespace {

// shell32 and kernel32 are in every process of ours (the framework imports
// shell32), so they are looked up, never loaded or freed here.
template <typename Fn>
void Find(Fn& slot, const wchar_t* module, const char* name) {
  HMODULE m = ::GetModuleHandleW(module);
  slot = m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

LateBoundFunctions LookUp() {
  LateBoundFunctions f;
  Find(f.SHGetImageList, L"shell32.dll", MAKEINTRESOURCEA(727));
  Find(f.wine_get_unix_file_name, L"kernel32.dll", "wine_get_unix_file_name");
  // Not imported by anything of ours, so it is loaded here, once, and never
  // freed: the entries must stay valid for the process.
  if (::LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    Find(f.IsThemeActive, L"uxtheme.dll", "IsThemeActive");
    Find(f.IsAppThemed, L"uxtheme.dll", "IsAppThemed");
    Find(f.OpenThemeData, L"uxtheme.dll", "OpenThemeData");
    Find(f.CloseThemeData, L"uxtheme.dll", "CloseThemeData");
    Find(f.DrawThemeBackground, L"uxtheme.dll", "DrawThemeBackground");
    Find(f.GetThemePartSize, L"uxtheme.dll", "GetThemePartSize");
    Find(f.SetWindowTheme, L"uxtheme.dll", "SetWindowTheme");
  }
  Find(f.SetDefaultDllDirectories, L"kernel32.dll", "SetDefaultDllDirectories");
  Find(f.NtQuerySystemInformation, L"ntdll.dll", "NtQuerySystemInformation");
  return f;
}

LateBoundDeviceFunctions LookUpDevices() {
  LateBoundDeviceFunctions f;
  // By full System32 path: a setupapi.dll in the program's or the current
  // folder is never taken. Loaded once, never freed (the entries stay valid).
  if (::LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    const wchar_t* m = L"setupapi.dll";
    Find(f.SetupDiGetClassDevsW, m, "SetupDiGetClassDevsW");
    Find(f.SetupDiDestroyDeviceInfoList, m, "SetupDiDestroyDeviceInfoList");
    Find(f.SetupDiEnumDeviceInfo, m, "SetupDiEnumDeviceInfo");
    Find(f.SetupDiGetDeviceRegistryPropertyW, m, "SetupDiGetDeviceRegistryPropertyW");
    Find(f.SetupDiOpenClassRegKey, m, "SetupDiOpenClassRegKey");
    Find(f.SetupDiGetClassImageList, m, "SetupDiGetClassImageList");
    Find(f.SetupDiDestroyClassImageList, m, "SetupDiDestroyClassImageList");
    Find(f.SetupDiGetClassImageIndex, m, "SetupDiGetClassImageIndex");
    Find(f.SetupDiSetClassInstallParamsW, m, "SetupDiSetClassInstallParamsW");
    Find(f.SetupDiCallClassInstaller, m, "SetupDiCallClassInstaller");
    Find(f.CM_Get_DevNode_Status, m, "CM_Get_DevNode_Status");
    Find(f.CM_Request_Device_EjectW, m, "CM_Request_Device_EjectW");
    f.Complete = f.SetupDiGetClassDevsW && f.SetupDiDestroyDeviceInfoList && f.SetupDiEnumDeviceInfo &&
                 f.SetupDiGetDeviceRegistryPropertyW && f.SetupDiOpenClassRegKey && f.SetupDiGetClassImageList &&
                 f.SetupDiDestroyClassImageList && f.SetupDiGetClassImageIndex && f.SetupDiSetClassInstallParamsW &&
                 f.SetupDiCallClassInstaller && f.CM_Get_DevNode_Status && f.CM_Request_Device_EjectW;
  }
  if (::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    Find(f.CM_MapCrToWin32Err, L"cfgmgr32.dll", "CM_MapCrToWin32Err");
  return f;
}

}  // namespace

const LateBoundAccessibilityFunctions& LateBoundAccessibility() {
  static const LateBoundAccessibilityFunctions table = [] {
    LateBoundAccessibilityFunctions f;
    if (::LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      const wchar_t* m = L"oleacc.dll";
      Find(f.LresultFromObject, m, "LresultFromObject");
      Find(f.ObjectFromLresult, m, "ObjectFromLresult");
      Find(f.AccessibleObjectFromWindow, m, "AccessibleObjectFromWindow");
      Find(f.CreateStdAccessibleObject, m, "CreateStdAccessibleObject");
      Find(f.CreateStdAccessibleProxyA, m, "CreateStdAccessibleProxyA");
      f.Complete = f.LresultFromObject && f.ObjectFromLresult && f.AccessibleObjectFromWindow &&
                   f.CreateStdAccessibleObject && f.CreateStdAccessibleProxyA;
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

bool UseSafeDllSearch() {
  const auto set = LateBound().SetDefaultDllDirectories;
  return set != nullptr && set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
}

}  // namespace fw
