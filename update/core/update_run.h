#pragma once
// The update run: the selected items of a finished check, one after another
// on the calling thread, each downloaded to its end before the next begins,
// then verified and put in place, and recorded in the local
// "UpdateInfo.ini".
//
// It runs on a job context: the cancel flag stops it between blocks of a
// download (the downloader sees it) and between items; the progress sink
// gets the bytes of the whole run; the pump, where one is set, runs after
// every block. Nothing waits on another thread, so a run makes progress
// whether or not any window pumps.
//
// What it writes, as the updater always has: after each installed item
// "Version" in the item's section; after the last item, and only when every
// selected item was installed, "UpdatedTime" and "TotalVersion" in
// "Common Version". A stopped run writes no more than the items done before
// the stop. A cancelled or failed item leaves the installed file as it was;
// its partial download stays beside it (P + ".hlf" and ".cfg") for a later
// resume, unless it failed its verification.
#include <cstdint>
#include <functional>
#include <string>

#include "base/job_context.h"
#include "update/core/install_plan.h"
#include "update/core/update_records.h"

namespace update {

// One item's download, synchronous, on the job's cancel.
class TItemDownloader {
 public:
  enum class TResult { Done, Failed, Cancelled };
  struct TOutcome {
    TResult result = TResult::Failed;
    std::wstring why;  // for Failed
  };
  // `total` is -1 while the size is unknown; `present` counts a resumed part.
  using ProgressFn = std::function<void(int64_t total, int64_t present)>;

  virtual ~TItemDownloader() = default;
  // Fetches `url` into `target` + ".hlf" (resuming the part that
  // `target` + ".cfg" vouches for) and leaves it there; `target` itself is
  // never touched. Calls `progress` after every block and stops with
  // Cancelled at the first block after the job's cancel.
  virtual TOutcome Download(base::TJobContext& job, const std::wstring& url, const std::wstring& target,
                            const ProgressFn& progress) = 0;
};

// The run's writes to the local "UpdateInfo.ini"; a failed write throws.
class TUpdateIniWriter {
 public:
  virtual ~TUpdateIniWriter() = default;
  virtual void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) = 0;
};

struct TUpdateRunSummary {
  int updated = 0;
  int failed = 0;  // selected items not installed
  bool stopped = false;
};

// Runs the record's items. State becomes Finished when every item was
// handled, Nothing when the run was stopped (the job's cancel, or State set
// to Nothing by another thread). An error outside an item (the closing
// lines of the INI file) leaves the run with State Nothing and propagates.
TUpdateRunSummary RunUpdate(base::TJobContext& job, TUpdateRecord& record, TUpdateIniWriter& local,
                            TItemDownloader& downloader, TUpdateFs& fs);

}  // namespace update
