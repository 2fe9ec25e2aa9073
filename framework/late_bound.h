#pragma once
// The one table of functions found at run time instead of through the
// import table: those that only some systems export, or export only by
// ordinal, or that only Wine has. The framework and the code above it add
// their entries here rather than calling GetProcAddress, so what a system
// may lack is visible in one place and each caller only tests its entry
// for null.
#include <windows.h>

// SetupAPI's records, declared by <setupapi.h> for those that use them.
struct _SP_DEVINFO_DATA;
struct _SP_CLASSINSTALL_HEADER;
struct _SP_CLASSIMAGELIST_DATA;
// The native calls' records, declared by <winternl.h>.
struct _UNICODE_STRING;
struct _OBJECT_ATTRIBUTES;
// The shell's file operation, declared by <shellapi.h>.
struct _SHFILEOPSTRUCTW;

namespace fw {

// A visual-styles theme handle as uxtheme hands it out.
using ThemeHandle = HANDLE;

struct LateBoundFunctions {
  // shell32 #727: older systems export it by ordinal only. Null: no extra
  // large system image list.
  HRESULT(WINAPI* SHGetImageList)(int list, REFIID iid, void** object) = nullptr;
  // Wine's kernel32 only: the Unix path of a Windows path, UTF-8, in memory
  // of the process heap (HeapFree). Null: not running under Wine.
  char*(CDECL* wine_get_unix_file_name)(LPCWSTR path) = nullptr;

  // uxtheme (visual styles). The module is loaded on first use and kept for
  // the process; every entry is null where it is missing, and callers then
  // draw their classic look.
  BOOL(WINAPI* IsThemeActive)() = nullptr;
  BOOL(WINAPI* IsAppThemed)() = nullptr;
  ThemeHandle(WINAPI* OpenThemeData)(HWND wnd, LPCWSTR classList) = nullptr;
  HRESULT(WINAPI* CloseThemeData)(ThemeHandle theme) = nullptr;
  HRESULT(WINAPI* DrawThemeBackground)
  (ThemeHandle theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) = nullptr;
  // size: 0 minimum, 1 true, 2 drawn size; out is a SIZE.
  HRESULT(WINAPI* GetThemePartSize)
  (ThemeHandle theme, HDC dc, int part, int state, const RECT* rect, int size, SIZE* out) = nullptr;
  HRESULT(WINAPI* SetWindowTheme)(HWND wnd, LPCWSTR subAppName, LPCWSTR subIdList) = nullptr;

  // ntdll of Wine only. Null: not running under Wine (UnderWine()).
  const char*(CDECL* wine_get_version)() = nullptr;

  // kernel32 of Windows 8, and of Windows 7 with its loader update.
  BOOL(WINAPI* SetDefaultDllDirectories)(DWORD flags) = nullptr;
  // kernel32 of Vista and later. Null: an older system.
  int(WINAPI* GetLocaleInfoEx)(LPCWSTR locale, DWORD type, LPWSTR data, int size) = nullptr;

  // ntdll: the native system information (processes, processor count).
  LONG(NTAPI* NtQuerySystemInformation)(int infoClass, void* buffer, ULONG size, ULONG* returned) = nullptr;
  // ntdll: an object's name (class 1), for names the Win32 call of Wine 8
  // cannot give.
  LONG(NTAPI* NtQueryObject)(HANDLE handle, int infoClass, void* buffer, ULONG size, ULONG* returned) = nullptr;
  // ntdll: what the system keeps of a process (the guard reads its
  // critical mark, class 29).
  LONG(NTAPI* NtQueryInformationProcess)
  (HANDLE process, int infoClass, void* buffer, ULONG size, ULONG* returned) = nullptr;
  // ntdll's registry calls, for what the Win32 calls cannot name: names
  // holding a NUL (counted strings), a key opened as the link it is, the
  // registry's own name of an open key (class 3), a delete by handle.
  LONG(NTAPI* NtOpenKey)(HANDLE* key, ACCESS_MASK access, _OBJECT_ATTRIBUTES* attributes) = nullptr;
  LONG(NTAPI* NtCreateKey)
  (HANDLE* key, ACCESS_MASK access, _OBJECT_ATTRIBUTES* attributes, ULONG titleIndex, _UNICODE_STRING* keyClass,
   ULONG options, ULONG* disposition) = nullptr;
  LONG(NTAPI* NtQueryValueKey)
  (HANDLE key, _UNICODE_STRING* name, int infoClass, void* buffer, ULONG size, ULONG* returned) = nullptr;
  LONG(NTAPI* NtSetValueKey)
  (HANDLE key, _UNICODE_STRING* name, ULONG titleIndex, ULONG type, void* data, ULONG size) = nullptr;
  LONG(NTAPI* NtQueryKey)(HANDLE key, int infoClass, void* buffer, ULONG size, ULONG* returned) = nullptr;
  LONG(NTAPI* NtDeleteKey)(HANDLE key) = nullptr;
  LONG(NTAPI* NtDeleteValueKey)(HANDLE key, _UNICODE_STRING* name) = nullptr;
  // The Win32 error of a native status.
  ULONG(NTAPI* RtlNtStatusToDosError)(LONG status) = nullptr;
  // ntdll: a file's information set; a rename into a folder given by its
  // handle (class 10 with a root folder), which kernel32's call of Wine 8
  // loses on the way.
  LONG(NTAPI* NtSetInformationFile)(HANDLE handle, void* status, void* buffer, ULONG size, int infoClass) = nullptr;
};

// Looked up once, on first use, from any thread.
const LateBoundFunctions& LateBound();

// Whether this process runs under Wine, whose answers differ from the
// system's in places (volume serials that follow the drive a file was
// reached through, a handle table that must not be read whole).
bool UnderWine();

// The shell's file operation, for the recycle bin: shell32 is loaded from
// System32 on first use (so programs that never recycle never load it)
// and kept for the process. Null where it is missing.
struct LateBoundShellFunctions {
  int(WINAPI* SHFileOperationW)(_SHFILEOPSTRUCTW* operation) = nullptr;
};
const LateBoundShellFunctions& LateBoundShell();

// SetupAPI and the Configuration Manager, for the device manager only: loaded
// from System32 on first use (so other programs never load them) and kept
// for the process.
struct LateBoundDeviceFunctions {
  // True only when every entry below was found (CM_MapCrToWin32Err may
  // be missing).
  bool Complete = false;
  void*(WINAPI* SetupDiGetClassDevsW)(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) = nullptr;
  BOOL(WINAPI* SetupDiDestroyDeviceInfoList)(void* set) = nullptr;
  BOOL(WINAPI* SetupDiEnumDeviceInfo)(void* set, DWORD index, _SP_DEVINFO_DATA* data) = nullptr;
  BOOL(WINAPI* SetupDiGetDeviceRegistryPropertyW)
  (void* set, _SP_DEVINFO_DATA* data, DWORD property, DWORD* type, BYTE* buffer, DWORD size, DWORD* required) = nullptr;
  HKEY(WINAPI* SetupDiOpenClassRegKey)(const GUID* classGuid, REGSAM access) = nullptr;
  BOOL(WINAPI* SetupDiGetClassImageList)(_SP_CLASSIMAGELIST_DATA* data) = nullptr;
  BOOL(WINAPI* SetupDiDestroyClassImageList)(_SP_CLASSIMAGELIST_DATA* data) = nullptr;
  BOOL(WINAPI* SetupDiGetClassImageIndex)
  (_SP_CLASSIMAGELIST_DATA* data, const GUID* classGuid, int* imageIndex) = nullptr;
  BOOL(WINAPI* SetupDiSetClassInstallParamsW)
  (void* set, _SP_DEVINFO_DATA* data, _SP_CLASSINSTALL_HEADER* params, DWORD size) = nullptr;
  BOOL(WINAPI* SetupDiCallClassInstaller)(UINT function, void* set, _SP_DEVINFO_DATA* data) = nullptr;
  DWORD(WINAPI* CM_Get_DevNode_Status)(ULONG* status, ULONG* problem, DWORD devInst, ULONG flags) = nullptr;
  // vetoType: a PNP_VETO_TYPE.
  DWORD(WINAPI* CM_Request_Device_EjectW)
  (DWORD devInst, int* vetoType, LPWSTR vetoName, ULONG nameLength, ULONG flags) = nullptr;
  // What a device class is called ("Human Interface Devices"); null where
  // missing, which leaves the classes without a description.
  BOOL(WINAPI* SetupDiGetClassDescriptionW)(const GUID* classGuid, LPWSTR text, DWORD size, DWORD* required) = nullptr;
  // cfgmgr32 of Windows 8 and later. Null: the device layer maps the
  // common result codes itself.
  DWORD(WINAPI* CM_MapCrToWin32Err)(DWORD code, DWORD defaultError) = nullptr;
};

const LateBoundDeviceFunctions& LateBoundDevices();

// The system accessibility library (oleacc), loaded from System32 on the
// first call and kept for the process. Complete is false where it is
// missing; interface pointers are IUnknown-based, passed as void*.
struct LateBoundAccessibilityFunctions {
  bool Complete = false;
  LRESULT(WINAPI* LresultFromObject)(REFIID iid, WPARAM wp, void* object) = nullptr;
  HRESULT(WINAPI* ObjectFromLresult)(LRESULT result, REFIID iid, WPARAM wp, void** object) = nullptr;
  HRESULT(WINAPI* AccessibleObjectFromWindow)(HWND wnd, DWORD objectId, REFIID iid, void** object) = nullptr;
  HRESULT(WINAPI* CreateStdAccessibleObject)(HWND wnd, LONG objectId, REFIID iid, void** object) = nullptr;
  HRESULT(WINAPI* CreateStdAccessibleProxyA)
  (HWND wnd, LPCSTR className, LONG objectId, REFIID iid, void** object) = nullptr;
};
const LateBoundAccessibilityFunctions& LateBoundAccessibility();

// DLLs loaded by name are then looked for only in the program's folder,
// System32 and folders added on purpose, never in the current folder or on
// PATH. Called first thing by the entry points; false where the system
// cannot restrict the search.
bool UseSafeDllSearch();

}  // namespace fw
