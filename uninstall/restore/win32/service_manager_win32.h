#pragma once
// The service manager of the real system, for the services a restore
// brings back (uninstall/restore/restored_services.h).
#include <string>

#include "uninstall/restore/restored_services.h"

namespace uninstall {

class TServiceManagerWin32 : public TServiceManager {
 public:
  bool Known(const std::wstring& name) override;
  bool Create(const TServiceConfig& config, std::wstring& error) override;
};

}  // namespace uninstall
