/*
 * Runs the writing and checksumming of decoded blocks, and the reading of packed ones, beside the
 * decoding thread. For output the decoder calls Begin, then Write or pairs of Room and Commit,
 * then Finish; committed blocks share one queue, where each job's count of finished front blocks
 * is also the index of its next one. For input it calls Begin, Next until no bytes come, then End.
 * Each class guards its shared state with one mutex, let go during the slow work.
 */
#include "archive/extract_threads.h"

#include <algorithm>
#include <cstring>

#include "archive/crc.h"
using namespace base;

namespace arc {

// Run leaves only on an empty queue, so blocks still queued are worked off first and their stream
// must live until then.
TBackgroundWriter::~TBackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  writer_.join();
  summer_.join();
}

void TBackgroundWriter::Begin(TStream* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  out_ = out;
  reg_ = 0xFFFFFFFFu;
  failed_ = false;
  outOfSpace_ = false;
}

bool TBackgroundWriter::OutOfSpace() {
  std::lock_guard<std::mutex> lock(mutex_);
  return outOfSpace_;
}

bool TBackgroundWriter::Write(const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t room = 0;
    uint8_t* dst = Room(room);
    if (!dst) return false;
    size_t k = std::min(n, room);
    std::memcpy(dst, p, k);
    if (!Commit(k)) return false;
    p += k;
    n -= k;
  }
  return true;
}

uint8_t* TBackgroundWriter::Room(size_t& size) {
  size = 0;
  if (!current_.data) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Help lets go of the lock while it works, so the depth is tested again after each block.
    while (!failed_ && queue_.size() >= kWriteQueueDepth)
      if (!Help(lock)) changed_.wait(lock);
    if (failed_) return nullptr;
    if (!spare_.empty()) {
      current_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!current_.data) current_.data = std::make_unique<uint8_t[]>(kOutBlock);
  size = kOutBlock;
  return current_.data.get();
}

bool TBackgroundWriter::Commit(size_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    current_.size = n;
    queue_.push_back(std::move(current_));
    // With nothing to write the block counts as written at once.
    if (!out_) ++written_;
  }
  current_ = Block();
  changed_.notify_all();
  return true;
}

bool TBackgroundWriter::Finish(uint32_t& reg) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A failed file drains too, since its blocks are skipped but still counted; the register may
  // then lack some of the data.
  while (!queue_.empty())
    if (!Help(lock)) changed_.wait(lock);
  reg = reg_;
  return !failed_;
}

bool TBackgroundWriter::WorkOne(std::unique_lock<std::mutex>& lock, Job job) {
  // As a reference, `done` follows what the other job does while the lock is off: with written_ at
  // 2, the summer finishing block 0 pops it and lowers written_ to 1, and the increment below
  // gives 2, right for the shorter queue.
  size_t& done = job == kSum ? summed_ : written_;
  if (held_[job] || done >= queue_.size()) return false;
  held_[job] = true;
  // Elements of a deque stay where they are while others come and go at
  // its ends; this one leaves only after both jobs counted it.
  const Block& block = queue_[done];
  const bool skip = failed_;
  TStream* out = out_;
  lock.unlock();
  bool ok = true;
  bool full = false;
  if (!skip && job == kSum) {
    // Only the holder of the job touches the register.
    reg_ = Crc32Update(reg_, block.data.get(), block.size);
  } else if (!skip && out) {
    // An exception let out here would leave the job held for good, and on a helper thread would
    // end the process.
    try {
      out->WriteBuffer(block.data.get(), static_cast<int64_t>(block.size));
    } catch (const std::exception&) {
      ok = false;
      full = fs_.LastWriteOutOfSpace();  // asked on the thread that wrote
    }
  }
  lock.lock();
  held_[job] = false;
  ++done;
  if (!ok) failed_ = true;
  if (full) outOfSpace_ = true;
  while (!queue_.empty() && written_ > 0 && summed_ > 0) {
    spare_.push_back(std::move(queue_.front()));
    queue_.pop_front();
    --written_;
    --summed_;
  }
  changed_.notify_all();
  return true;
}

void TBackgroundWriter::Run(Job job) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (WorkOne(lock, job)) continue;
    if (closing_ && queue_.empty()) return;
    changed_.wait(lock);
  }
}

TReadAhead::~TReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TReadAhead::Begin(TStream& in, int64_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_ = &in;
    left_ = count;
    failed_ = false;
  }
  changed_.notify_all();
}

bool TReadAhead::Next(const uint8_t*& p, size_t& n) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_.data) free_.push_back(std::move(held_));
  changed_.notify_all();
  changed_.wait(lock, [this] { return failed_ || !ready_.empty() || (left_ == 0 && !reading_); });
  p = nullptr;
  n = 0;
  // Looked at before failed_, so blocks read ahead of a failure are still handed out.
  if (!ready_.empty()) {
    held_ = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    p = held_.data.get();
    n = held_.size;
    return true;
  }
  return !failed_;
}

void TReadAhead::End() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Cleared before the wait, so the thread starts no further read and puts one under way among the
  // free blocks.
  in_ = nullptr;
  changed_.wait(lock, [this] { return !reading_; });
  for (auto& b : ready_) free_.push_back(std::move(b));
  ready_.clear();
  if (held_.data) free_.push_back(std::move(held_));
}

void TReadAhead::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || (in_ && !failed_ && left_ > 0 && ready_.size() < 2); });
    if (closing_) return;
    Block b;
    if (!free_.empty()) {
      b = std::move(free_.back());
      free_.pop_back();
    } else {
      b.data.reset(new uint8_t[kInBlock]);
    }
    TStream* in = in_;
    const int64_t want = std::min<int64_t>(left_, static_cast<int64_t>(kInBlock));
    reading_ = true;
    lock.unlock();
    int64_t got = -1;
    try {
      got = in->Read(b.data.get(), want);
    } catch (const std::exception&) {
      got = -1;
    }
    lock.lock();
    reading_ = false;
    // Zero bytes while some are still wanted means the stream ended early, which counts as a
    // failure; a short read is kept and the rest asked for next time.
    if (got <= 0) {
      failed_ = true;
      free_.push_back(std::move(b));
    } else {
      b.size = static_cast<size_t>(got);
      left_ -= got;
      if (in_ == in)
        ready_.push_back(std::move(b));
      else
        free_.push_back(std::move(b));  // the entry ended meanwhile
    }
    changed_.notify_all();
  }
}

}  // namespace arc
