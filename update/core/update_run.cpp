#include "update/core/update_run.h"

#include <unordered_map>

#include "base/date_time.h"
#include "base/exception.h"
#include "base/number.h"
#include "update/core/update_check.h"
using namespace base;

namespace update {

namespace {

// The size of the whole run for the progress sink: known once every
// selected item's size is (declared by the description, or given by the
// server as its download starts).
class RunSize {
 public:
  explicit RunSize(const TUpdateRecord& record) {
    for (const auto& e : record.UpdateItems)
      if (!e.Data->Unselected) Set(e.Data.get(), e.Data->DeclaredSize);
  }
  void Set(const tAG_UpdateData* item, int64_t size) {
    auto [at, added] = sizes_.try_emplace(item, size);
    if (!added) {
      Forget(at->second);
      at->second = size;
    }
    Count(size);
  }
  int64_t Total() const { return unknown_ ? TJobContext::kUnknownTotal : known_; }

 private:
  void Count(int64_t size) { size < 0 ? ++unknown_ : known_ += size; }
  void Forget(int64_t size) { size < 0 ? --unknown_ : known_ -= size; }
  std::unordered_map<const tAG_UpdateData*, int64_t> sizes_;
  int64_t known_ = 0;
  int64_t unknown_ = 0;
};

}  // namespace

TUpdateRunSummary RunUpdate(TJobContext& job, TUpdateRecord& record, TUpdateIniWriter& local,
                            TItemDownloader& downloader, TUpdateFs& fs) {
  TUpdateRunSummary summary;
  auto stopping = [&] { return job.Cancelled() || record.State == TUpdateState::Nothing; };
  auto stop = [&] {
    record.CurrentItem = nullptr;
    record.State = TUpdateState::Nothing;
    summary.stopped = true;
    return summary;
  };
  RunSize size(record);
  int64_t doneBefore = 0;
  for (TUpdateItemEntry& e : record.UpdateItems) {
    tAG_UpdateData& item = *e.Data;
    if (item.Unselected) continue;
    if (stopping()) return stop();
    const std::wstring url = BuildItemDownloadUrl(record, item, e.Name);
    if (url.empty() || item.LocalPath.empty()) {
      ++summary.failed;
      continue;
    }
    // Nothing is fetched for a place a link leads elsewhere: its part file
    // would be written there.
    if (std::wstring refusal = fs.PlaceRefusal(item.LocalPath); !refusal.empty()) {
      item.Error = std::move(refusal);
      item.Status = TUpdateItemStatus::UpdateFailed;
      ++summary.failed;
      continue;
    }
    record.CurrentItem = &item;
    try {
      item.Received = 0;
      item.Error.clear();
      item.Status = TUpdateItemStatus::Downloading;
      const TItemDownloader::TOutcome got =
          downloader.Download(job, url, item.LocalPath, [&](int64_t total, int64_t present) {
            if (total >= 0 && total != item.ItemSize) {
              item.ItemSize = total;
              size.Set(&item, total);
            }
            item.Received = present;
            job.Progress(doneBefore + present, size.Total());
            job.Pump();
            // A stop through the record reaches the download as the job's
            // cancel does.
            if (record.State == TUpdateState::Nothing) job.Cancel();
          });
      if (got.result == TItemDownloader::TResult::Cancelled || stopping()) {
        // The part stays for a later resume; the installed file is untouched.
        item.Error = L"stopped";
        item.Status = TUpdateItemStatus::DownloadError;
        return stop();
      }
      if (got.result == TItemDownloader::TResult::Failed) {
        item.Error = got.why;
        item.Status = TUpdateItemStatus::DownloadError;
      } else {
        item.Status = TUpdateItemStatus::Downloaded;
        item.Status = TUpdateItemStatus::Updating;
        const TInstallOutcome placed = InstallItem(fs, item);
        if (placed.ok) {
          item.Status = TUpdateItemStatus::Updated;
          local.WriteString(e.Name, L"Version", item.Version);
        } else {
          item.Error = placed.why;
          item.Status = TUpdateItemStatus::UpdateFailed;
        }
      }
    } catch (const Exception& ex) {
      // One item's fault (a full disk, a file that cannot be written) must
      // not end the run.
      if (item.Status != TUpdateItemStatus::Updated) {
        item.Error = ex.Message();
        item.Status = TUpdateItemStatus::UpdateFailed;
      }
    } catch (...) {
      if (item.Status != TUpdateItemStatus::Updated) {
        item.Error = L"unexpected failure";
        item.Status = TUpdateItemStatus::UpdateFailed;
      }
    }
    if (item.Status == TUpdateItemStatus::Updated)
      ++summary.updated;
    else
      ++summary.failed;
    doneBefore += item.Received;
  }
  record.CurrentItem = nullptr;
  try {
    // A release counts as installed only when every chosen item arrived:
    // the next check must still offer what failed.
    if (summary.failed == 0) {
      local.WriteString(L"Common Version", L"UpdatedTime", FloatToStr(Now()));
      local.WriteString(L"Common Version", L"TotalVersion", record.TotalVersion);
    }
  } catch (...) {
    record.State = TUpdateState::Nothing;
    throw;
  }
  record.State = TUpdateState::Finished;
  return summary;
}

}  // namespace update
