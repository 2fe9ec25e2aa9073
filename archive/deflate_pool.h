#pragma once
// Deflating on every core. A compressor pass hands over its new entries as
// pieces, in the order the archive will hold them, and takes them back in
// that order; worker threads read and deflate the pieces in between.
//
// A file of up to kPieceSize bytes is one piece, read whole and deflated in
// one go. A larger file is cut into pieces of kPieceSize bytes, each
// deflated on its own with the 32 KiB before it as its dictionary and ended
// on a byte boundary (a sync flush), the last one finished: the pieces laid
// end to end are one valid deflate stream, and the CRC-32 of the file is
// combined from theirs. The bytes depend only on the data, the level and
// the piece size, never on the number of workers or on which worker took
// which piece, so an archive is the same whatever the thread count.
//
// Memory: a piece holds at most kPieceSize + 32 KiB of input while it runs
// and at most its deflate bound (a little over kPieceSize) of output until
// it is taken; the pass keeps at most kPiecesPerWorker pieces per worker
// under way, so the whole stays below about 10 MiB per worker (and one
// deflate state each, under 300 KiB).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/stream.h"

namespace arc {

constexpr int64_t kPieceSize = 1 << 20;
constexpr int64_t kDictionarySize = 32 << 10;
constexpr int kPiecesPerWorker = 4;

// One piece of an entry: what to do, then what came of it.
struct TDeflatePiece {
  std::wstring path;
  // A whole file (fileSize < 0): its size is taken when it is opened, and a
  // file that has grown past kPieceSize by then is a read error. Otherwise
  // `length` bytes at `offset` of a file that must still be `fileSize`
  // bytes long.
  int64_t fileSize = -1;
  int64_t offset = 0;
  int64_t length = 0;
  bool last = true;    // the piece that ends the entry's deflate stream
  bool store = false;  // only read and checksummed
  int level = 6;

  int error = 0;  // 0, or the message code (kOpenError, kReadError, kWriteError)
  uint32_t crc = 0;
  int64_t read = 0;     // bytes of the file the piece holds
  bool stored = false;  // `data` holds the file's bytes as they are
  std::vector<uint8_t> data;
};

class TDeflatePool {
 public:
  using TOpen = std::function<std::unique_ptr<base::TStream>(const std::wstring& path)>;

  // Up to `workers` threads beside the caller's, started as pieces come
  // while none is idle (0: the caller does every piece when it waits for
  // it). `open` is called from those threads.
  TDeflatePool(int workers, TOpen open);
  // Stops the workers: pieces not begun are dropped, those under way end.
  ~TDeflatePool();
  TDeflatePool(const TDeflatePool&) = delete;
  TDeflatePool& operator=(const TDeflatePool&) = delete;

  int Workers() const { return workers_; }
  struct Job;
  std::shared_ptr<Job> Submit(TDeflatePiece piece);
  // The piece once done; one that no worker has begun is done here and now.
  TDeflatePiece& Wait(const std::shared_ptr<Job>& job);

  // Reads and deflates a piece on the calling thread with `state`, the
  // thread's own deflate state (created on first use).
  struct TState;
  static void Run(TDeflatePiece& piece, std::unique_ptr<TState>& state, const TOpen& open);

 private:
  void Work();

  TOpen open_;
  std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stop_ = false;
  int workers_ = 0;
  int idle_ = 0;
  std::vector<std::thread> threads_;
  std::unique_ptr<TState> own_;  // the caller's deflate state
};

// The number of workers a pass uses by default: one per core.
int DefaultCompressThreads();

}  // namespace arc
