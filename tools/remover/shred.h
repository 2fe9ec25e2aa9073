#pragma once
// Shredding: the passes of each level, the writer of one pass over any
// stream, and the shredding of one file (overwrite, rename, delete).
//
// Levels: Quick writes one pass of spaces (0x20); Safe 0x00, 0xFF and
// random bytes; Thorough 0x00, 0xFF, random, 0x00, 0xFF, random, random.
// Every pass covers the file from its first byte to its last and is on the
// disk (FlushPass) before the next begins. The shredded file is renamed to
// a random unused name of the same length in its folder before it is
// deleted, so its name does not stay readable in the folder's free entries;
// the rename never replaces another file. Portable.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/stream.h"
#include "tools/remover/remover_fs.h"

namespace tools {

enum class TShredLevel { Quick = 0, Safe = 1, Thorough = 2 };
enum class TShredPattern : uint8_t { Spaces, Zeros, Ones, Random };

std::vector<TShredPattern> ShredPassPlan(TShredLevel level);

// Bytes written per call; large writes keep write-through passes near the
// disk's speed.
constexpr size_t kShredBufferSize = size_t{1} << 20;

// xoshiro256**, seeded from the system's random source unless a seed is
// given: fast enough that random passes run at the disk's speed.
class TShredRandom {
 public:
  TShredRandom();
  explicit TShredRandom(uint64_t seed);
  uint64_t Next();
  void Fill(uint8_t* data, size_t size);

 private:
  uint64_t s_[4];
};

// Progress of the passes over one or more files, in bytes written.
struct TShredProgress {
  int64_t Done = 0;
  int64_t Total = base::TJobContext::kUnknownTotal;
};

// Writes `size` bytes of the pattern from the start of `out`, `buffer`
// (at least kShredBufferSize bytes) at a time; each write is a step of
// `job`. False when the job was cancelled; write errors throw.
bool WriteShredPass(base::TStream& out, uint64_t size, TShredPattern pattern, TShredRandom& random,
                    std::vector<uint8_t>& buffer, base::TJobContext& job, TShredProgress& progress);

struct TShredOptions {
  // Asked before a file with more than one name (hard link) is touched:
  // overwriting it changes what every name shows. `otherNames` are those
  // the system tells (maybe fewer than links - 1; none in the Windows
  // folder, which the door keeps). Without an answer, or with false, such
  // a file is skipped.
  std::function<bool(const std::wstring& path, uint32_t links, const std::vector<std::wstring>& otherNames)>
      ConfirmMultiLink;
};

// The question before a file with more names is shredded, naming them.
std::wstring MultiLinkQuestion(const std::wstring& path, uint32_t links, const std::vector<std::wstring>& otherNames);

struct TShredOutcome {
  bool Done = false;     // nothing exists at the path any more
  int Passes = 0;        // passes written and flushed
  std::wstring Reason;   // why it is not done; empty when done
  bool Refused = false;  // the guarded door refused it: nothing was written
};

// Overwrites, renames and deletes one file. A folder, a link, a file in
// use and a file missing to begin with are left as they are (not done,
// with their reason). A failed or cancelled pass leaves the file where it
// is. When the shredded file cannot be deleted under its new name, it gets
// its own name back.
TShredOutcome ShredFile(TRemoverFs& fs, const std::wstring& path, TShredLevel level, const TShredOptions& options,
                        TShredRandom& random, base::TJobContext& job, TShredProgress& progress);

// `length` lower-case letters and digits.
std::wstring RandomShredName(TShredRandom& random, size_t length);

}  // namespace tools
