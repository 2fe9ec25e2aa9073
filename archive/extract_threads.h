#pragma once
// The extraction pass's helper threads: a writer that writes and checksums
// an entry's decoded blocks beside the decoding, and a reader that fetches
// its compressed data a block or two ahead. Each is kept for a whole pass
// and serves one entry at a time.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/fs.h"
#include "base/stream.h"

namespace arc {

// Every hand-over between threads costs a wake-up, and the end of a file
// waits for the blocks still queued: measured, this size balances the two.
constexpr size_t kInBlock = 1 << 18;
constexpr size_t kOutBlock = 1 << 18;
constexpr size_t kWriteQueueDepth = 8;

// Where an entry's decoded bytes go. A sink that has room of its own lets
// the decoder fill it in place, saving a copy of every byte.
class TEntrySink {
 public:
  virtual ~TEntrySink() = default;
  virtual bool Write(const uint8_t* p, size_t n) = 0;
  // Room for the next bytes; nullptr when the sink has none (or failed).
  virtual uint8_t* Room(size_t& size) {
    size = 0;
    return nullptr;
  }
  // Hands over the first `n` bytes of the room.
  virtual bool Commit(size_t n) {
    (void)n;
    return false;
  }
  // A sink that checksums what it takes gives the register in Finish.
  virtual bool Checksums() const { return false; }
  // Waits until everything handed over is written; true when all of it was.
  virtual bool Finish(uint32_t& reg) {
    (void)reg;
    return true;
  }
};

// Writes files in threads of their own, kept for the whole pass: one writes
// the blocks, one checksums them, so neither the system's time for writing
// nor the checksum adds to the decoding. Each of the two jobs is held by one
// party at a time and goes through the blocks in order; the decoding thread
// takes up a job itself instead of waiting idle (a full queue, the end of a
// file), so a busy machine that leaves the helpers no time costs no more
// than doing everything in one thread. A block goes back to the spares once
// both jobs are through with it. The first failed write of a file stops that
// file: every later Write, Commit and Finish for it report the failure.
class TBackgroundWriter final : public TEntrySink {
 public:
  explicit TBackgroundWriter(TArchiveFS& fs)
      : fs_(fs), writer_([this] { Run(kWrite); }), summer_([this] { Run(kSum); }) {}
  ~TBackgroundWriter() override;
  TBackgroundWriter(const TBackgroundWriter&) = delete;
  TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

  // The next file (nullptr: only checksummed); the previous one must have
  // been finished.
  void Begin(base::TStream* out);

  // Whether the file's failed write found the disk full.
  bool OutOfSpace();

  bool Write(const uint8_t* p, size_t n) override;

  uint8_t* Room(size_t& size) override;

  bool Commit(size_t n) override;

  bool Checksums() const override { return true; }

  bool Finish(uint32_t& reg) override;

 private:
  enum Job { kWrite, kSum };
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
  };

  bool Help(std::unique_lock<std::mutex>& lock) { return WorkOne(lock, kWrite) || WorkOne(lock, kSum); }

  // Does the job's next block when nobody holds the job; called and
  // returning with the lock held. False when there was nothing to take.
  bool WorkOne(std::unique_lock<std::mutex>& lock, Job job);

  void Run(Job job);

  TArchiveFS& fs_;
  base::TStream* out_ = nullptr;
  bool outOfSpace_ = false;
  Block current_;  // the decoding thread's, between Room and Commit
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queue_;          // committed, not yet both written and summed
  size_t written_ = 0, summed_ = 0;  // blocks at the queue's front each job is through with
  bool held_[2] = {false, false};
  std::vector<Block> spare_;
  bool failed_ = false, closing_ = false;
  uint32_t reg_ = 0xFFFFFFFFu;
  std::thread writer_, summer_;  // last: start once the members above exist
};

// Reads an entry's compressed data in a thread of its own, a block or two
// ahead of the decoding, so copying it out of the system's cache does not
// add to the decoding either. Kept for the whole pass.
class TReadAhead {
 public:
  TReadAhead() : thread_([this] { Run(); }) {}
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // Starts on `count` bytes of `in` from where it stands; the previous
  // entry must have been ended.
  void Begin(base::TStream& in, int64_t count);

  // The next block, valid until the next call; `n` is 0 at the end of the
  // data. False when reading failed.
  bool Next(const uint8_t*& p, size_t& n);

  // Returns once the thread no longer touches the entry's stream.
  void End();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
  };

  void Run();

  base::TStream* in_ = nullptr;
  int64_t left_ = 0;
  Block held_;  // the decoding thread's, until its next call
  std::deque<Block> ready_;
  std::vector<Block> free_;
  bool reading_ = false, failed_ = false, closing_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace arc
