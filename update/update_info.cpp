#include "update/update_info.h"

#include "base/text.h"
#include "framework/files.h"
#include "framework/ini_file.h"
#include "framework/messages.h"
#include "shell/digest/file_digest.h"
#include "shell/win32/shell_helpers.h"
#include "update/check_to_update.h"
#include "update/core/update_check.h"

std::wstring UpdateInfoAddress;

tAG_TotalUpdateInfo::tAG_TotalUpdateInfo() = default;

tAG_TotalUpdateInfo::~tAG_TotalUpdateInfo() {
  // The run and the download refer to the record: they go first.
  Runner.reset();
  HttpGet.reset();
}

namespace {

TLocalItemFacts GatherFacts(const tAG_UpdateData& item, const std::wstring& name, const TIniFile& local,
                            std::vector<uint8_t>& buffer) {
  TLocalItemFacts f;
  f.iniVersion = local.ReadString(name, L"Version", L"");
  f.iniItemPath = local.ReadString(name, L"ItemPath", L"");
  if (item.ItemType > kDriverType || item.LocalPath.empty()) return f;
  f.exists = fw::FileExists(item.LocalPath);
  if (!f.exists) return f;
  if (f.iniVersion.empty()) {
    TFileInfo vi;
    if (ReadVersionInfo(item.LocalPath, vi)) f.fileVersion = vi.FileVersion;
  }
  const TFileCrc read = FileCRC32Of(item.LocalPath, buffer);
  f.readable = read.ok();
  if (!f.readable) return f;
  f.crc = read.crc;
  f.md5 = read.size == 0 ? kEmptyFileMD5 : FileMD5Hex(item.LocalPath);
  return f;
}

}  // namespace

void NotifyUpdateState(tAG_TotalUpdateInfo& info) {
  if (info.NotifyWindow)
    ::SendMessageW(info.NotifyWindow, WM_UPDATECHECKED, info.State.load(), reinterpret_cast<LPARAM>(&info));
  if (info.OnStateChanged) info.OnStateChanged(info);
}

void CompareWithLocalUpdateInfo(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath) {
  TIniFile local(localIniPath);
  PrepareBaseUrls(info, info.UpdateSiteUrl);
  info.Refused.clear();
  // Every item is tested, whatever the local TotalVersion says: a release
  // number is no proof that each file arrived intact.
  std::vector<uint8_t> buffer;  // one for every item's file
  for (size_t i = info.UpdateItems.size(); i-- > 0;) {
    TUpdateItemEntry& e = info.UpdateItems[i];
    tAG_UpdateData& item = *e.Data;
    auto strip = [](std::wstring& s) {
      while (!s.empty() && (s.front() == L'/' || s.front() == L'\\')) s.erase(0, 1);
      while (!s.empty() && (s.back() == L'/' || s.back() == L'\\')) s.pop_back();
    };
    strip(item.ItemPath);
    bool placed = BuildItemLocalPath(item, e.Name, info.AppFolder);
    if (!placed) {
      info.Refused.insert(info.Refused.begin(), {e.Name, item.Refused});
      info.UpdateItems.erase(info.UpdateItems.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    TLocalItemFacts facts = GatherFacts(item, e.Name, local, buffer);
    item.LocalVer = LocalItemVersion(facts);
    if (!ItemNeedsUpdate(item, facts)) info.UpdateItems.erase(info.UpdateItems.begin() + static_cast<ptrdiff_t>(i));
  }
  info.State = info.UpdateItems.empty() ? kStateNothing : kStateAvailable;
}

void EventControl::InfoStringDone(THTTPGet&, const std::string& result) {
  if (!Info || Info->State == kStateNothing) return;
  ParseUpdateInfoBytes(*Info, result);
  CompareWithLocalUpdateInfo(*Info, LocalIniPath);
  NotifyUpdateState(*Info);
}

void EventControl::InfoError(THTTPGet& sender) {
  if (!Info) return;
  Info->ErrorCode = kUpdateErrorOffline;
  Info->ErrorText = sender.ErrorText();
  Info->State = kStateNothing;
  NotifyUpdateState(*Info);
}

void EventControl::ItemError(THTTPGet& sender) {
  if (!CurrentItem) return;
  CurrentItem->Error = sender.ErrorText();
  CurrentItem->Status = kStatusDownloadError;
  if (Info) Info->ItemEnded.SetEvent();
}

void EventControl::ItemFileDone(THTTPGet&, const std::wstring&, int64_t) {
  if (!CurrentItem) return;
  CurrentItem->Status = kStatusDownloaded;
  if (Info) Info->ItemEnded.SetEvent();
}

void EventControl::ItemProgress(THTTPGet&, int64_t totalSize, int64_t readed) {
  if (!CurrentItem) return;
  if (totalSize >= 0) CurrentItem->ItemSize = totalSize;
  CurrentItem->Received = readed;
}

void CreateUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& appFolder,
                      const std::wstring& updateSiteUrl, const std::wstring& updateInfoUrl) {
  FreeUpdateInfo(info);
  info = std::make_unique<tAG_TotalUpdateInfo>();
  info->AppFolder = appFolder;
  if (!info->AppFolder.empty() && info->AppFolder.back() != L'\\') info->AppFolder += L'\\';
  info->UpdateSiteUrl = updateSiteUrl;
  info->HttpGet = std::make_unique<THTTPGet>();
  info->Events = std::make_unique<EventControl>();
  UpdateInfoAddress = updateInfoUrl;
}

void StartUpdateCheck(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& localIniPath,
                      const std::wstring& address) {
  if (!info) return;
  tAG_TotalUpdateInfo& r = *info;
  r.ErrorCode = 0;
  r.ErrorText.clear();
  r.Clear();
  r.Refused.clear();
  if (!r.HttpGet) r.HttpGet = std::make_unique<THTTPGet>();
  if (!r.Events) r.Events = std::make_unique<EventControl>();
  THTTPGet& get = *r.HttpGet;
  EventControl& ev = *r.Events;
  ev.LocalIniPath = localIniPath;
  ev.Info = &r;
  get.UseCache = false;
  get.URL = address;
  get.WaitThread = false;
  get.OnDoneString = [&ev](THTTPGet& s, const std::string& text) { ev.InfoStringDone(s, text); };
  get.OnError = [&ev](THTTPGet& s) { ev.InfoError(s); };
  get.OnProgress = nullptr;
  get.OnDoneFile = nullptr;
  r.State = kStateChecking;
  get.GetString();
}

bool StopUpdate(std::unique_ptr<tAG_TotalUpdateInfo>& info) {
  if (!info) return true;
  info->State = kStateNothing;
  if (info->Runner) {
    info->Runner->Terminate();
    info->ItemEnded.SetEvent();
  }
  if (info->HttpGet) {
    info->HttpGet->Abort();
    info->HttpGet->WaitFor();
  }
  if (info->Runner) info->Runner->WaitFor();
  return true;
}

void FreeUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info) {
  if (!info) return;
  StopUpdate(info);
  info.reset();
}
