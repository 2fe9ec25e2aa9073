// A COM server stand-in for the update tests: regsvr32 calls its
// DllRegisterServer, which records the DLL's file name under
// HKCU\Software\TwUpdateTests, and fails when that name holds "fail", so
// both outcomes of a registration can be installed.
#include <windows.h>
#include <string>

namespace {

HMODULE Self() {
  HMODULE self = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Self), &self);
  return self;
}

std::wstring SelfName() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(Self(), path, MAX_PATH);
  std::wstring p(path);
  return p.substr(p.find_last_of(L"\\/") + 1);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  const std::wstring name = SelfName();
  if (name.find(L"fail") != std::wstring::npos) return E_FAIL;
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TwUpdateTests", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  const DWORD one = 1;
  const LSTATUS r = ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return S_OK; }
