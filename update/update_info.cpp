/*
 * Owns the life of the update record: making it, checking for updates, starting and stopping a
 * run, and freeing it. A check downloads the description as a string; EventControl parses it,
 * compares it with the installed files and announces the new state by window message and callback.
 * A failure takes the same road through FailCheck. The workers hold references into the record, so
 * they must have ended before it is freed.
 */
#include "update/update_info.h"

#include "base/stream.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/messages.h"
#include "shell/digest/file_digest.h"
#include "shell/win32/shell_helpers.h"
#include "update/check_to_update.h"
#include "update/core/update_check.h"
using namespace base;
using namespace shell;

namespace update {

std::wstring UpdateInfoAddress;

tAG_TotalUpdateInfo::tAG_TotalUpdateInfo() = default;

tAG_TotalUpdateInfo::~tAG_TotalUpdateInfo() {
  // The run and the download refer to the record: they go first.
  Runner.reset();
  HttpGet.reset();
}

namespace {

// The installed side on disk: the local "UpdateInfo.ini" read once, and
// each item's file with its version resource and digests.
class Win32LocalState : public TLocalUpdateState {
 public:
  explicit Win32LocalState(const std::wstring& localIniPath) {
    // With no file ini_ stays empty, and the items are judged by their files.
    if (!fw::FileExists(localIniPath)) return;
    try {
      TMemoryStream m;
      m.LoadFromFile(localIniPath);
      ini_ = TLocalUpdateIni(
          DecodeText(std::string_view(reinterpret_cast<const char*>(m.Bytes().data()), m.Bytes().size())));
    } catch (const Exception&) {
      // An unreadable file reads as a missing one: every item is tested by
      // its file alone.
    }
  }

  TLocalItemFacts Facts(const tAG_UpdateData& item, const std::wstring& name) override {
    TLocalItemFacts f;
    f.iniVersion = ini_.Value(name, L"Version");
    f.iniItemPath = ini_.Value(name, L"ItemPath");
    // Types above kDriverType, and items without a local path, are described by the ini values
    // alone.
    if (item.ItemType > kDriverType || item.LocalPath.empty()) return f;
    f.exists = fw::FileExists(item.LocalPath);
    if (!f.exists) return f;
    // The file's version resource is read only when the ini names no version for the item.
    if (f.iniVersion.empty()) {
      TFileInfo vi;
      if (ReadVersionInfo(item.LocalPath, vi)) f.fileVersion = vi.FileVersion;
    }
    const TFileCrc read = FileCRC32Of(item.LocalPath, buffer_);
    f.readable = read.ok();
    // A file that exists but cannot be read is reported as such, without digests.
    if (!f.readable) return f;
    f.crc = read.crc;
    // An empty file takes the known digest of no data instead of a second read.
    f.md5 = read.size == 0 ? kEmptyFileMD5 : FileMD5Hex(item.LocalPath);
    return f;
  }

 private:
  TLocalUpdateIni ini_;
  std::vector<uint8_t> buffer_;  // one for every item's file
};

void FailCheck(tAG_TotalUpdateInfo& info, const std::wstring& why) {
  // Cleared before the error is filled in, and announced last, so that listeners find the whole
  // result.
  info.Clear();
  info.ErrorCode = kUpdateErrorOffline;
  info.ErrorText = why;
  info.State = TUpdateState::Nothing;
  NotifyUpdateState(info);
}

}  // namespace

void NotifyUpdateState(tAG_TotalUpdateInfo& info) {
  // SendMessageW returns only after the window has handled the message, so the record must stay
  // alive until then.
  if (info.NotifyWindow)
    ::SendMessageW(info.NotifyWindow, WM_UPDATECHECKED, static_cast<WPARAM>(info.State.load()),
                   reinterpret_cast<LPARAM>(&info));
  if (info.OnStateChanged) info.OnStateChanged(info);
}

void CompareWithLocalUpdateInfo(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath) {
  Win32LocalState local(localIniPath);
  CompareWithLocal(info, local);
}

void EventControl::InfoStringDone(THTTPGet&, const std::string& result) {
  // A stop sets the state to Nothing, so an answer that still arrives is dropped here.
  if (!Info || Info->State == TUpdateState::Nothing) return;
  if (!ParseUpdateInfoBytes(*Info, result)) return FailCheck(*Info, L"the answer is no update description");
  CompareWithLocalUpdateInfo(*Info, LocalIniPath);
  NotifyUpdateState(*Info);
}

void EventControl::InfoError(THTTPGet& sender) {
  if (!Info) return;
  FailCheck(*Info, sender.ErrorText());
}

void CreateUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info, const std::wstring& appFolder,
                      const std::wstring& updateSiteUrl, const std::wstring& updateInfoUrl) {
  // Ends and frees an earlier record first, which can wait for its workers.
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
  get.DeadlineMs = kDescriptionDeadlineMs;
  // The callbacks keep a reference to the EventControl, so it must outlive the download; the
  // record's destructor resets HttpGet first.
  get.OnDoneString = [&ev](THTTPGet& s, const std::string& text) { ev.InfoStringDone(s, text); };
  get.OnError = [&ev](THTTPGet& s) { ev.InfoError(s); };
  get.OnProgress = nullptr;
  get.OnDoneFile = nullptr;
  // Set before the request goes out, because InfoStringDone ignores an answer while the state is
  // Nothing.
  r.State = TUpdateState::Checking;
  get.GetString();
}

bool StartUpdateThread(tAG_TotalUpdateInfo& info, const std::wstring& localIniPath) {
  // One run at a time: false means the present one goes on untouched. A finished runner is waited
  // for and released before the next is made.
  if (info.Runner && !info.Runner->Finished()) return false;
  if (info.Runner) info.Runner->WaitFor();
  info.Runner.reset();
  // Set before the thread starts, so the caller sees Updating as soon as this returns.
  info.State = TUpdateState::Updating;
  tAG_TotalUpdateInfo* target = &info;
  info.Runner = std::make_unique<TCheckToUpdate>(
      info, localIniPath, [target] { NotifyUpdateState(*target); }, info.Life.Target());
  info.Runner->Start();
  return true;
}

bool StopUpdate(std::unique_ptr<tAG_TotalUpdateInfo>& info) {
  if (!info) return true;
  // Both workers are asked to stop before either is waited for, so they wind down side by side.
  // The calls block until both have ended.
  info->State = TUpdateState::Nothing;
  if (info->Runner) info->Runner->Stop();
  if (info->HttpGet) {
    info->HttpGet->Abort();
    info->HttpGet->WaitFor();
  }
  if (info->Runner) info->Runner->WaitFor();
  return true;
}

void FreeUpdateInfo(std::unique_ptr<tAG_TotalUpdateInfo>& info) {
  if (!info) return;
  // The window that made the record is going: an aborted check must not
  // call it back on its way out.
  info->NotifyWindow = nullptr;
  info->OnStateChanged = nullptr;
  // Without Info both event handlers return at once, so a late answer cannot reach the record
  // during the wait below.
  if (info->Events) info->Events->Info = nullptr;
  StopUpdate(info);
  info.reset();
}

}  // namespace update
