/*
 * Compresses pieces on worker threads and on the thread that waits for them. Submit queues a job,
 * Work takes jobs from the front, and Wait hands the piece back, running it itself when it is
 * still queued. Both routes end in Run, which turns exceptions into error codes inside the piece.
 * The mutex guards the queue, the idle count and the job states, while the piece is worked on
 * without the lock by the thread that marked its job Running.
 */
#include "archive/deflate_pool.h"

#include <algorithm>
#include <new>
#include <zlib.h>

#include "archive/crc.h"
#include "archive/messages.h"
using namespace base;

namespace arc {

struct TDeflatePool::TState {
  z_stream z{};
  int level = 0;
  bool open = false;
  ~TState() {
    if (open) deflateEnd(&z);
  }
  // Setting a deflate state up costs far more than deflating a small file,
  // so each thread keeps one and resets it per piece.
  z_stream* At(int wanted) {
    // A reset keeps the level and the allocated memory, so it serves only for an unchanged level;
    // another level needs a new init.
    if (open && level == wanted) return deflateReset(&z) == Z_OK ? &z : nullptr;
    if (open) deflateEnd(&z);
    open = false;
    z = z_stream{};
    // Window bits of -15 give raw deflate with a 32 KiB window and no zlib header or trailer.
    // `open` is set only after success, so deflateEnd is not called on a state that failed to
    // start.
    if (deflateInit2(&z, wanted, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    open = true;
    level = wanted;
    return &z;
  }
};

struct TDeflatePool::Job {
  explicit Job(TDeflatePiece p) : piece(std::move(p)) {}
  TDeflatePiece piece;
  enum { Queued, Running, Done } state = Queued;
};

namespace {

bool ReadFull(TStream& s, uint8_t* p, int64_t n) {
  int64_t got = 0;
  while (got < n) {
    const int64_t r = s.Read(p + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// Deflates `n` bytes at `p` into `out`, after `dict` bytes of dictionary
// just before them, and ends with `flush`.
bool Deflate(z_stream* z, const uint8_t* p, int64_t n, int64_t dict, int flush, std::vector<uint8_t>& out) {
  if (dict > 0 && deflateSetDictionary(z, p - dict, static_cast<uInt>(dict)) != Z_OK) return false;
  out.resize(deflateBound(z, static_cast<uLong>(n)) + 64);
  z->next_in = const_cast<Bytef*>(p);
  z->avail_in = static_cast<uInt>(n);
  size_t used = 0;
  while (true) {
    z->next_out = out.data() + used;
    z->avail_out = static_cast<uInt>(out.size() - used);
    const int r = deflate(z, flush);
    used = out.size() - z->avail_out;
    if (flush == Z_FINISH && r == Z_STREAM_END) break;
    // A sync flush is complete only when output space is left over. With avail_out at 0 more bytes
    // may be pending, so the buffer doubles and deflate runs again.
    if (flush != Z_FINISH && r == Z_OK && z->avail_in == 0 && z->avail_out > 0) break;
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
    if (z->avail_out == 0) out.resize(out.size() * 2);
  }
  out.resize(used);
  return true;
}

void RunPiece(TDeflatePiece& p, std::unique_ptr<TDeflatePool::TState>& state, const TDeflatePool::TOpen& open) {
  std::unique_ptr<TStream> src = open(p.path);
  if (!src) {
    p.error = kOpenError;
    return;
  }
  std::vector<uint8_t> in;
  int64_t dict = 0;
  if (p.fileSize < 0) {
    const int64_t size = src->Size();
    if (size < 0 || size > kPieceSize) {
      p.error = kReadError;
      return;
    }
    p.offset = 0;
    p.length = size;
    in.resize(static_cast<size_t>(size));
    if (!ReadFull(*src, in.data(), size)) {
      p.error = kReadError;
      return;
    }
  } else {
    // The file must be as long as when it was cut into pieces: the pieces
    // of a file that changed meanwhile would not make up one file.
    if (src->Size() != p.fileSize) {
      p.error = kReadError;
      return;
    }
    // The piece at offset 0 has no dictionary. The one at 1048576 is read from 1015808, so `in`
    // holds 32 KiB of dictionary and then the piece.
    dict = std::min(p.offset, kDictionarySize);
    in.resize(static_cast<size_t>(dict + p.length));
    src->Seek(p.offset - dict, SeekOrigin::Begin);
    if (!ReadFull(*src, in.data(), dict + p.length)) {
      p.error = kReadError;
      return;
    }
  }
  src.reset();
  // Skipping the dictionary keeps it out of the CRC, which must cover the piece's own bytes alone
  // to be combined with the others.
  const uint8_t* bytes = in.data() + dict;
  p.read = p.length;
  p.crc = Crc32(bytes, static_cast<size_t>(p.length));
  if (p.store) {
    p.data = std::move(in);
    p.stored = true;
    return;
  }
  if (!state) state = std::make_unique<TDeflatePool::TState>();
  z_stream* z = state->At(p.level);
  if (!z || !Deflate(z, bytes, p.length, dict, p.last ? Z_FINISH : Z_SYNC_FLUSH, p.data)) {
    p.error = kWriteError;
    p.data = {};
    return;
  }
  // A whole file that deflate does not shrink is stored instead.
  if (p.fileSize < 0 && p.data.size() > static_cast<size_t>(p.length)) {
    p.data = std::move(in);
    p.stored = true;
  }
}

}  // namespace

void TDeflatePool::Run(TDeflatePiece& piece, std::unique_ptr<TState>& state, const TOpen& open) {
  try {
    RunPiece(piece, state, open);
  } catch (const std::bad_alloc&) {
    piece.error = kWriteError;
    piece.data = {};
  } catch (const std::exception&) {
    piece.error = kReadError;
    piece.data = {};
  }
}

TDeflatePool::TDeflatePool(int workers, TOpen open) : open_(std::move(open)), workers_(std::max(0, workers)) {}

TDeflatePool::~TDeflatePool() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::shared_ptr<TDeflatePool::Job> TDeflatePool::Submit(TDeflatePiece piece) {
  auto job = std::make_shared<Job>(std::move(piece));
  if (workers_ == 0) return job;
  {
    std::lock_guard<std::mutex> lock(m_);
    queue_.push_back(job);
    // A pass of a few small files starts no more threads than it needs.
    if (idle_ < static_cast<int>(queue_.size()) && static_cast<int>(threads_.size()) < workers_) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::exception&) {
        workers_ = static_cast<int>(threads_.size());  // the caller does what they leave
      }
    }
  }
  wake_.notify_one();
  return job;
}

TDeflatePiece& TDeflatePool::Wait(const std::shared_ptr<Job>& job) {
  std::unique_lock<std::mutex> lock(m_);
  if (job->state == Job::Queued) {
    auto it = std::find(queue_.begin(), queue_.end(), job);
    // Removal and the change to Running happen under one lock, so no worker can take the same job.
    // With no workers the job was never queued and there is nothing to erase.
    if (it != queue_.end()) queue_.erase(it);
    job->state = Job::Running;
    lock.unlock();
    // own_ is used outside the lock, so only one thread at a time may call Wait.
    Run(job->piece, own_, open_);
    lock.lock();
    job->state = Job::Done;
  } else {
    done_.wait(lock, [&] { return job->state == Job::Done; });
  }
  return job->piece;
}

void TDeflatePool::Work() {
  std::unique_ptr<TState> state;
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(m_);
      ++idle_;
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      --idle_;
      if (stop_) return;
      job = queue_.front();
      queue_.pop_front();
      job->state = Job::Running;
    }
    Run(job->piece, state, open_);
    {
      std::lock_guard<std::mutex> lock(m_);
      job->state = Job::Done;
    }
    // Waiters share done_ and each checks its own job, so all are woken.
    done_.notify_all();
  }
}

int DefaultCompressThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown.
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace arc
