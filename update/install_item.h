#pragma once
// Installing one downloaded update item on the real system: the file steps
// of update/core/install_plan.h on disk, then what the item's type asks for.
#include <optional>
#include <string>
#include <vector>

#include "guard/win32/door_win32.h"
#include "update/core/install_plan.h"
#include "update/core/update_records.h"

namespace update {

// The install plan's file system: the disk, the digests, the ZIP library.
// The program folder is taken by its final path, and only when no link or
// drive alias lies on its way; every place an item writes lies below it
// with none between (PlaceRefusal), and its deletes and renames go through
// the guarded door with that folder as the allowed root.
class Win32UpdateFs : public TUpdateFs {
 public:
  explicit Win32UpdateFs(const std::wstring& programFolder);
  // The program folder's final path; "" when it was refused.
  const std::wstring& Root() const { return root_; }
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
  std::wstring PlaceRefusal(const std::wstring& path) override;

 private:
  guard::TFileDoor& Door();
  std::wstring root_;
  std::wstring refusal_;  // why the program folder is not used
  std::optional<guard::TFileDoor> door_;
};

// Puts the verified download in place inside `programFolder`, then carries
// out its type's step.
bool InstallUpdateItem(tAG_UpdateData& item, const std::wstring& programFolder, std::wstring* why = nullptr);

// Creates a service (auto start, own process) or a kernel driver (demand
// start) named `name` with the binary path `commandLine`. True when it was
// created; false with the system's error code otherwise.
bool CreateServiceEntry(const std::wstring& name, const std::wstring& commandLine, const std::wstring& dependencies,
                        bool driver, unsigned long* error = nullptr);

}  // namespace update
