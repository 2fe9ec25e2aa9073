#pragma once
// The Win32 services as the manager and the running-program picker list
// them, and the company that made the executable a service, driver or
// process runs. Reads only: the service manager is opened to enumerate, the
// service keys read-only.
#include <string>
#include <unordered_map>

#include "shell/system/device_data.h"
#include "shell/system/process_info.h"
#include "shell/system/serv_data.h"

namespace shell {

// Appends one record per Win32 service (every state): the names and state
// from the service manager, the rest from the service's key. A service
// whose key cannot be read is still listed, with empty texts and zero
// numbers. Errors end the listing quietly; the list keeps what it got.
void EnumServiceList(TServList& list);
void GetServiceList(TServList& list);

// The CompanyName of the version resource of the executable that a service
// image path or a command line names (NT prefixes, "\SystemRoot\", quotes
// and arguments understood); empty when there is none to read.
std::wstring ExecutableCompanyName(const std::wstring& imagePathOrCommand);

// The "Show All" filters of the manager's pages (see VisibleByCompany):
// a service by the executable of its image path; a device of the normal
// group always, a hidden one by the executable of its driver's service
// (its key read-only), and visible when it has no service key.
bool IsServiceShown(const tAG_ServData& service, bool showAll);
bool IsDeviceShown(const tAG_DeviceData& device, bool showAll);

// Which processes run an executable made by the system's maker: read once
// per process (by id and start time), as the process lists refresh every
// second or so.
class TProcessMakerCache {
 public:
  bool MadeBySystemMaker(const TProcessInfo& p);
  // Forgets the processes `list` no longer holds.
  void ForgetGone(TProcessList& list);

 private:
  struct Entry {
    int64_t createTime = 0;
    bool maker = false;
  };
  std::unordered_map<uint32_t, Entry> entries_;
};

}  // namespace shell
