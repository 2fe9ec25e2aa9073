#pragma once
// The sizes of the programs in the mover's left list, measured by the
// program-size thread while the window paints from them. Each size is
// written once, whole (a 64-bit atomic), and stays -1 until then; a
// measurement the stop flag cut short is never stored, so a row shows
// "Reading Size..." rather than the part that was counted. The window
// stops the thread and waits for it before it calls Reset for a new fill.
// Portable.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/job_context.h"

namespace tools {

class TProgramSizes {
 public:
  // Measures one folder on the job; the job's cancel stops it.
  using Measure = std::function<int64_t(const std::wstring& folder, base::TJobContext& job)>;

  // ProgramPaths for a new fill; every size -1.
  void Reset(std::vector<std::wstring> paths);
  size_t Count() const { return paths_.size(); }
  const std::wstring& Path(size_t index) const { return paths_.at(index); }
  // -1 until measured; -1 also for an index past the end.
  int64_t Size(size_t index) const;

  // The thread's work: each path in order until the job is cancelled.
  void MeasureAll(base::TJobContext& job, const Measure& measure);

 private:
  std::vector<std::wstring> paths_;
  std::unique_ptr<std::atomic<int64_t>[]> sizes_;
};

}  // namespace tools
