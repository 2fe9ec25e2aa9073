#pragma once
// Starting the live-update program, and the update check's stand-in: the
// record the check reports in WM_UPDATECHECKED, and the interface the main
// window starts the check through.
#include <windows.h>

#include <cstdint>
#include <string>

// What the main window reads of the update check's record: its first byte
// is the state (2 updates available, 4 finished, 5 nothing to do or failed).
struct tAG_TotalUpdateInfo {
  uint8_t State = 0;
  HWND NotifyWindow = nullptr;
};

// The start-up update check. The window hands it its record and local
// description file; the check reports through WM_UPDATECHECKED to the
// record's notify window.
class UpdateCheck {
 public:
  virtual ~UpdateCheck() = default;
  virtual void StartUpdateCheck(tAG_TotalUpdateInfo& info, const std::wstring& localDescription) = 0;
  // Stops the check without waiting for it.
  virtual void FreeUpdateInfo(tAG_TotalUpdateInfo& info) = 0;
};

// The check until the live update's own arrives: it does nothing, so the
// label keeps "Checking for updates...".
class IdleUpdateCheck : public UpdateCheck {
 public:
  void StartUpdateCheck(tAG_TotalUpdateInfo&, const std::wstring&) override {}
  void FreeUpdateInfo(tAG_TotalUpdateInfo&) override {}
};

// Opens `folder` + `exeName` with `folder` as its working folder and the
// parameters " /ProgramName=" + key. The program is looked for in the
// program's own folder only: a bare name would be searched for in the
// current folder first, which after a start at logon is the system folder,
// and could start a planted file. False when the shell could not start it.
bool LaunchUpdater(const std::wstring& productKey, const std::wstring& exeName, const std::wstring& folder);
