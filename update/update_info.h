#pragma once
// The update record of one check and the calls around it: start the check,
// compare what arrived with "UpdateInfo.ini" and the installed files, stop,
// free. The decisions themselves are portable (update/core).
//
// The outcome reaches NotifyWindow as WM_UPDATECHECKED (WParam the State,
// LParam the record) and OnStateChanged, both on the GUI thread. A reader
// tests ErrorCode before anything else: State 5 with ErrorCode 1024 means
// the check itself failed, never that the program is up to date.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/threads.h"
#include "shell/http/http_get.h"
#include "update/core/update_records.h"

constexpr int32_t kUpdateErrorOffline = 1024;

enum TUpdateState : uint8_t {
  kStateIdle = 0,
  kStateChecking = 1,
  kStateAvailable = 2,
  kStateUpdating = 3,
  kStateFinished = 4,
  kStateNothing = 5,  // nothing to update, stopped, or failed (see ErrorCode)
};

struct tAG_TotalUpdateInfo;
class TCheckToUpdate;

// The downloader's event handlers.
class EventControl {
 public:
  tAG_UpdateData* CurrentItem = nullptr;
  tAG_TotalUpdateInfo* Info = nullptr;
  std::wstring LocalIniPath;

  void InfoStringDone(THTTPGet& sender, const std::string& result);
  void InfoError(THTTPGet& sender);
  void ItemError(THTTPGet& sender);
  void ItemFileDone(THTTPGet& sender, const std::wstring& fileName, int64_t fileSize);
  void ItemProgress(THTTPGet& sender, int64_t totalSize, int64_t readed);
};

// An item the check will not offer, with the reason.
struct TRefusedItem {
  std::wstring Name;
  std::wstring Reason;
};

struct tAG_TotalUpdateInfo : TUpdateDescription {
  tAG_TotalUpdateInfo();
  ~tAG_TotalUpdateInfo();

  std::atomic<uint8_t> State{kStateIdle};
  HWND NotifyWindow = nullptr;
  std::atomic<int32_t> ErrorCode{0};
  // Why the check or the run failed, for a message.
  std::wstring ErrorText;
  // Items of the description refused for an unsafe place.
  std::vector<TRefusedItem> Refused;
  // The program folder (with its trailing backslash) and the site used when
  // the description names no base URL: the product profile's.
  std::wstring AppFolder;
  std::wstring UpdateSiteUrl;
  std::function<void(tAG_TotalUpdateInfo& info)> OnStateChanged;

  std::unique_ptr<THTTPGet> HttpGet;
  std::unique_ptr<EventControl> Events;
  std::unique_ptr<TCheckToUpdate> Runner;
  fw::LifeToken Life;
  // Set by the download events, waited on by the update run.
  fw::TEvent ItemEnded{false, false};
};

// The address of the remote description, as the product profile gives it.
extern std::wstring UpdateInfoAddress;

// Frees any record held, then makes a new one for `appFolder`.
void CreateUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& appFolder,
                      const std::wstring& updateSiteUrl, const std::wstring& updateInfoUrl);
// Starts the check and returns at once.
void StartUpdateCheck(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& localIniPath,
                      const std::wstring& address);
// State 5, the download aborted and the run joined. GUI thread.
bool StopUpdate(std::unique_ptr<tAG_TotalUpdateInfo>& info);
void FreeUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info);

// Tests every item against the local file and the installed files and keeps
// those that need updating; State 2 or 5.
void CompareWithLocalUpdateInfo(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath);

// Tells NotifyWindow and OnStateChanged the State. GUI thread.
void NotifyUpdateState(tAG_TotalUpdateInfo& info);
