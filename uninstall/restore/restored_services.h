#pragma once
// The services a restored registry export brings back. The export holds a
// removed service's key, but the service manager learns of a service only
// through its own call (or, at the next start of the system, from the
// keys): a restored key alone leaves the service unknown until then. So
// each service whose key the export wrote, and which the manager does not
// know, is registered again from its key (name, display name, image path,
// start type, type, error control, account, group, dependencies), and its
// key is then put back exactly as the export left it. A service that cannot
// be registered is named as one that returns after a restart. Portable,
// over RegistryStore and a service-manager seam.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/registry/registry_store.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

struct TServiceConfig {
  std::wstring Name;
  std::wstring DisplayName;
  std::wstring ImagePath;
  std::wstring ObjectName;  // the account; empty for the default
  std::wstring Group;
  std::vector<std::wstring> Dependencies;
  uint32_t Type = 0;
  uint32_t Start = 0;
  uint32_t ErrorControl = 1;
};

class TServiceManager {
 public:
  virtual ~TServiceManager() = default;
  virtual bool Known(const std::wstring& name) = 0;
  // Registers the service (which writes its key); false with `error` set
  // when the manager refuses.
  virtual bool Create(const TServiceConfig& config, std::wstring& error) = 0;
};

// The names of the services whose own key the .reg text holds
// ("HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>"), in file
// order.
std::vector<std::wstring> ServicesInRegText(std::string_view fileBytes);

// The service's settings as its key holds them; false when the key is
// missing or lacks its type, start type or image path.
bool ReadServiceConfig(shell::RegistryStore& registry, const std::wstring& name, TServiceConfig& config);

struct TServicesBack {
  std::vector<std::wstring> Registered;
  // Each with why it could not be registered now.
  std::vector<TRemovalKept> AfterRestart;
  // Registered, but what the manager wrote into the key could not all be
  // undone.
  std::vector<TRemovalKept> KeyChanged;
};

// Registers every named service the manager does not know and whose key is
// there; a service already known, or without a key, is left alone.
TServicesBack RegisterRestoredServices(shell::RegistryStore& registry, TServiceManager& manager,
                                       const std::vector<std::wstring>& names);

}  // namespace uninstall
