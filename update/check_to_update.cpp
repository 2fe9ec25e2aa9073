#include "update/check_to_update.h"

#include "base/date_time.h"
#include "base/number.h"
#include "framework/ini_file.h"
#include "update/core/update_check.h"
#include "update/install_item.h"
#include "update/update_info.h"

TCheckToUpdate::TCheckToUpdate(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath)
    : fw::TThread(true), info_(info), localIniPath_(localIniPath) {}

namespace {

bool Stopping(tAG_TotalUpdateInfo& info, fw::TThread& self) {
  return self.Terminated() || info.State == kStateNothing;
}

}  // namespace

void TCheckToUpdate::Execute() {
  tAG_TotalUpdateInfo& info = info_;
  TIniFile local(localIniPath_);
  THTTPGet& get = *info.HttpGet;
  EventControl& ev = *info.Events;
  bool allUpdated = true;
  // The handlers are set once for the whole run: the GUI thread may still be
  // returning from one of them when this thread goes on to the next item.
  // They reach the item through ev.CurrentItem.
  get.UseCache = false;
  get.WaitThread = false;
  get.RenameWhenDone = false;
  get.OnDoneString = nullptr;
  get.OnDoneFile = [&ev](THTTPGet& s, const std::wstring& f, int64_t n) { ev.ItemFileDone(s, f, n); };
  get.OnError = [&ev](THTTPGet& s) { ev.ItemError(s); };
  get.OnProgress = [&ev](THTTPGet& s, int64_t t, int64_t r) { ev.ItemProgress(s, t, r); };
  for (TUpdateItemEntry& e : info.UpdateItems) {
    tAG_UpdateData& item = *e.Data;
    if (item.Unselected) continue;
    const std::wstring url = BuildItemDownloadUrl(info, item, e.Name);
    if (url.empty() || item.LocalPath.empty()) {
      allUpdated = false;
      continue;
    }
    try {
      ev.CurrentItem = &item;
      ev.Info = &info;
      info.ItemEnded.ResetEvent();
      get.URL = url;
      get.FileName = item.LocalPath;
      item.Received = 0;
      item.Error.clear();
      item.Status = kStatusDownloading;
      get.GetFile();
      while (item.Status == kStatusDownloading && !Stopping(info, *this)) info.ItemEnded.WaitFor(50);
      if (Stopping(info, *this)) {
        info.State = kStateNothing;
        return;
      }
      if (item.Status == kStatusDownloaded) {
        item.Status = kStatusUpdating;
        std::wstring why;
        if (InstallUpdateItem(item, &why)) {
          item.Status = kStatusUpdated;
          local.WriteString(e.Name, L"Version", item.Version);
        } else {
          item.Error = why;
          item.Status = kStatusUpdateFailed;
        }
      }
    } catch (...) {
      // One item's fault (a full disk, a bad archive) must not end the run.
      if (item.Status != kStatusUpdated) {
        item.Error = L"unexpected failure";
        item.Status = kStatusUpdateFailed;
      }
    }
    if (item.Status != kStatusUpdated) allUpdated = false;
  }
  info.State = kStateFinished;
  // A release counts as installed only when every chosen item arrived: the
  // next check must still offer what failed.
  if (allUpdated) {
    local.WriteString(L"Common Version", L"UpdatedTime", FloatToStr(Now()));
    local.WriteString(L"Common Version", L"TotalVersion", info.TotalVersion);
  }
  tAG_TotalUpdateInfo* target = &info;
  Synchronize([target] { NotifyUpdateState(*target); }, info.Life.Target());
}

bool StartUpdateThread(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath) {
  if (info.Runner && !info.Runner->Finished()) return false;
  if (info.Runner) info.Runner->WaitFor();
  info.Runner.reset();
  info.State = kStateUpdating;
  info.Runner = std::make_unique<TCheckToUpdate>(info, localIniPath);
  info.Runner->Start();
  return true;
}
