/*
 * Asks the Windows service manager whether a service exists, and creates one from a config. Each
 * call opens its own manager handle with just the right it needs, so the methods share no state.
 */
#include "uninstall/restore/win32/service_manager_win32.h"

#include <windows.h>

#include "base/exception.h"
#include "framework/handles.h"
using namespace base;
using namespace shell;

namespace uninstall {

bool TServiceManagerWin32::Known(const std::wstring& name) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  // Any failure to open reads as unknown; the caller then tries Create, which reports the system's
  // reason.
  if (!manager) return false;
  fw::ServiceHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
  return static_cast<bool>(service);
}

bool TServiceManagerWin32::Create(const TServiceConfig& config, std::wstring& error) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    error = SystemErrorText(::GetLastError());
    return false;
  }
  // The dependencies as the call takes them: each name NUL-ended, an empty
  // one last.
  std::wstring dependencies;
  // A and B become `A\0B\0\0`. The NUL is added as a character, since the literal L"\0" would
  // append nothing.
  for (const auto& d : config.Dependencies) dependencies += d + L'\0';
  dependencies += L'\0';
  // CreateServiceW takes null as not given, such as LocalSystem for the account. The pointers
  // refer to config's own strings, which outlive the call.
  auto optional = [](const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); };
  fw::ServiceHandle service(::CreateServiceW(
      manager.Get(), config.Name.c_str(), optional(config.DisplayName), SERVICE_QUERY_STATUS, config.Type, config.Start,
      config.ErrorControl, config.ImagePath.c_str(), optional(config.Group), nullptr,
      config.Dependencies.empty() ? nullptr : dependencies.c_str(), optional(config.ObjectName), nullptr));
  if (!service) {
    error = SystemErrorText(::GetLastError());
    return false;
  }
  return true;
}

}  // namespace uninstall
