#pragma once
// The update record of one check and the calls around it: start the check,
// compare what arrived with "UpdateInfo.ini" and the installed files, stop,
// free. The decisions themselves are portable (update/core).
//
// The outcome reaches NotifyWindow as WM_UPDATECHECKED (WParam the State's
// number, LParam the record) and OnStateChanged, both on the GUI thread. A
// reader tests CheckFailed() (ErrorCode 1024) before anything else: State
// Nothing with it means the check itself failed (no answer, an error
// answer, or an answer that is no update description), never that the
// program is up to date.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>

#include "framework/threads.h"
#include "update/core/update_records.h"
#include "update/http/http_get.h"

namespace update {

class TCheckToUpdate;
struct tAG_TotalUpdateInfo;

// The whole description fetch, redirects included, ends within this time.
constexpr uint32_t kDescriptionDeadlineMs = 60000;

// The handlers of the description's download.
class EventControl {
 public:
  tAG_TotalUpdateInfo* Info = nullptr;
  std::wstring LocalIniPath;

  void InfoStringDone(THTTPGet& sender, const std::string& result);
  void InfoError(THTTPGet& sender);
};

struct tAG_TotalUpdateInfo : TUpdateRecord {
  tAG_TotalUpdateInfo();
  ~tAG_TotalUpdateInfo();

  HWND NotifyWindow = nullptr;
  std::function<void(tAG_TotalUpdateInfo& info)> OnStateChanged;

  // The description's download (the items are fetched by the run itself).
  std::unique_ptr<THTTPGet> HttpGet;
  std::unique_ptr<EventControl> Events;
  std::unique_ptr<TCheckToUpdate> Runner;
  fw::LifeToken Life;
};

// The address of the remote description, as the product profile gives it.
extern std::wstring UpdateInfoAddress;

// Frees any record held, then makes a new one for `appFolder`.
void CreateUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& appFolder,
                      const std::wstring& updateSiteUrl, const std::wstring& updateInfoUrl);
// Starts the check and returns at once.
void StartUpdateCheck(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& localIniPath,
                      const std::wstring& address);
// State Nothing, the download aborted, and both the check's download and
// the run joined: when it returns no thread uses the record. GUI thread.
bool StopUpdate(std::unique_ptr<tAG_TotalUpdateInfo>& info);
// Stops (nobody is told any more: the record is going) and frees the
// record, however far the check or the run has come.
void FreeUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info);

// Tests every item against the local file (read once) and the installed
// files and keeps those that need updating; State Available or Nothing.
void CompareWithLocalUpdateInfo(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath);

// Tells NotifyWindow and OnStateChanged the State. GUI thread.
void NotifyUpdateState(tAG_TotalUpdateInfo& info);

// State Updating and the update run (check_to_update.h) started; returns at
// once. False when a run is going on already.
bool StartUpdateThread(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath);

}  // namespace update
