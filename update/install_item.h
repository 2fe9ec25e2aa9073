#pragma once
// Installing one downloaded update item on the real system: the file steps
// of update/core/install_plan.h on disk, then what the item's type asks for.
#include <string>
#include <vector>

#include "update/core/install_plan.h"
#include "update/core/update_records.h"

namespace update {

// The install plan's file system: the disk, the digests, the ZIP library.
class Win32UpdateFs : public TUpdateFs {
 public:
  bool Exists(const std::wstring& path) override;
  TFileDigestFacts Digest(const std::wstring& path) override;
  bool Remove(const std::wstring& path) override;
  bool Rename(const std::wstring& from, const std::wstring& to) override;
  bool ListZip(const std::wstring& archive, std::vector<std::wstring>& names) override;
  bool ExtractZip(const std::wstring& archive, const std::wstring& folder) override;
  // A service or driver is created, a COM server registered (regsvr32, its
  // exit code awaited up to 30 s), and an item marked to run started. Any of
  // these that fails fails the item.
  bool CarryOutItemType(const tAG_UpdateData& item, std::wstring& why) override;
};

// Puts the verified download in place, then carries out its type's step.
bool InstallUpdateItem(tAG_UpdateData& item, std::wstring* why = nullptr);

// Creates a service (auto start, own process) or a kernel driver (demand
// start) named `name` with the binary path `commandLine`. True when it was
// created; false with the system's error code otherwise.
bool CreateServiceEntry(const std::wstring& name, const std::wstring& commandLine, const std::wstring& dependencies,
                        bool driver, unsigned long* error = nullptr);

}  // namespace update
