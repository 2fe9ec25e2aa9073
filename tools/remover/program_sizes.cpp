/*
 * Keeps one atomic size per path, so that one thread can measure the folders in order while
 * another reads the results without a lock.
 */
#include "tools/remover/program_sizes.h"
using namespace base;

namespace tools {

void TProgramSizes::Reset(std::vector<std::wstring> paths) {
  paths_ = std::move(paths);
  // An array rather than a vector, because atomics can be neither copied nor moved.
  sizes_ = std::make_unique<std::atomic<int64_t>[]>(paths_.size());
  for (size_t i = 0; i < paths_.size(); ++i) sizes_[i].store(-1, std::memory_order_relaxed);
}

int64_t TProgramSizes::Size(size_t index) const {
  return index < paths_.size() ? sizes_[index].load(std::memory_order_acquire) : -1;
}

void TProgramSizes::MeasureAll(TJobContext& job, const Measure& measure) {
  for (size_t i = 0; i < paths_.size() && !job.Cancelled(); ++i) {
    const int64_t size = measure(paths_[i], job);
    if (job.Cancelled()) break;
    // A negative result is stored as 0, since -1 would read as not yet measured.
    sizes_[i].store(size < 0 ? 0 : size, std::memory_order_release);
    job.Progress(static_cast<int64_t>(i) + 1, static_cast<int64_t>(paths_.size()));
  }
}

}  // namespace tools
