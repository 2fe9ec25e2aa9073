// A class server for the threat cleaner's scenario: unregistering it leaves
// a mark beside the library ("<library>.unregistered"), so the scenario sees
// that the removal ran regsvr32 /u on exactly this file.
#include <windows.h>
#include <string>

namespace {

std::wstring OwnPath() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnPath), &self);
  wchar_t buf[MAX_PATH] = {0};
  GetModuleFileNameW(self, buf, MAX_PATH);
  return buf;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() { return S_OK; }

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  HANDLE h = CreateFileW((OwnPath() + L".unregistered").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return E_FAIL;
  CloseHandle(h);
  return S_OK;
}
