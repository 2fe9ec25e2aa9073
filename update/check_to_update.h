#pragma once
// The update run: downloads the selected items one after another, installs
// each verified download, records it in "UpdateInfo.ini", and tells the
// window when all is done. The GUI thread must keep pumping meanwhile: the
// download's events reach this thread only through it.
#include <string>

#include "framework/threads.h"

struct tAG_TotalUpdateInfo;

class TCheckToUpdate : public fw::TThread {
 public:
  TCheckToUpdate(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath);

 protected:
  void Execute() override;

 private:
  tAG_TotalUpdateInfo& info_;
  std::wstring localIniPath_;
};

// State 3 and the run started; returns at once. False when a run is going
// on already or the record has nothing offered.
bool StartUpdateThread(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath);
