/*
 * Destroys a file's contents by writing patterns over them, then renames and deletes it, and words
 * the question asked about hard links. ShredFile drives the work: it rejects what must not be
 * overwritten, opens the file, and runs WriteShredPass once for each pattern that ShredPassPlan
 * lists. One TShredRandom supplies both the random passes and the new name, so its state moves on
 * through both. The handle is closed before the rename, and success is judged at the end by
 * whether the path is empty.
 */
#include "tools/remover/shred.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <random>

#include "base/path_text.h"
#include "base/text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace tools {

namespace {

// k must lie between 1 and 63: with 0 the right shift would be by 64 bits, which C++ leaves
// undefined.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Moves the caller's x on at each call, so repeated calls on one seed give different words. The
// mixing is reversible, so four successive calls yield at most one zero and the generator never
// starts in the all-zero state, from which it could not leave.
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Random has no fixed byte and would fall to 0x00 here; WriteShredPass asks only for the other
// patterns.
uint8_t PatternByte(TShredPattern p) {
  switch (p) {
    case TShredPattern::Spaces: return 0x20;
    case TShredPattern::Ones: return 0xFF;
    default: return 0x00;
  }
}

// Names the system reads as devices in every folder ("nul", "com1"): a
// rename to one of them would not name a file of the folder.
bool IsDeviceName(const std::wstring& name) {
  const std::wstring n = AsciiLower(name);
  if (n == L"con" || n == L"prn" || n == L"aux" || n == L"nul") return true;
  return n.size() == 4 && (n.starts_with(L"com") || n.starts_with(L"lpt")) && n[3] >= L'0' && n[3] <= L'9';
}

const wchar_t* const kLinkReason =
    L"a link: only its name would go, and overwriting it would overwrite what it points to";

std::wstring Count(int n) { return std::to_wstring(n) + (n == 1 ? L" pass" : L" passes"); }

// " (its other names: A, B)", or nothing when none is known.
std::wstring NamedOthers(const std::vector<std::wstring>& others) {
  std::wstring out;
  for (const std::wstring& n : others) out += (out.empty() ? L" (its other names: " : L", ") + n;
  return out.empty() ? out : out + L")";
}

}  // namespace

// The path itself is one of the links, so with 5 links and 2 other names, 5 - 1 - 2 = 2 are
// reported as unlisted. The comparison comes before the subtraction because the unsigned result
// would wrap if more names were given than the count allows.
std::wstring MultiLinkQuestion(const std::wstring& path, uint32_t links, const std::vector<std::wstring>& otherNames) {
  std::wstring text = L"\"" + path + L"\" has " + std::to_wstring(links) +
                      L" names (hard links): shredding it also destroys what the other names show.\r\n";
  for (const std::wstring& n : otherNames) text += L"\r\n    " + n;
  const size_t unknown = links > otherNames.size() + 1 ? links - 1 - otherNames.size() : 0;
  if (unknown > 0)
    text += otherNames.empty() ? L"\r\nThe system does not say where they lie."
                               : L"\r\n    and " + std::to_wstring(unknown) + L" more the system does not list";
  return text + L"\r\n\r\nShred it anyway?";
}

std::vector<TShredPattern> ShredPassPlan(TShredLevel level) {
  using P = TShredPattern;
  switch (level) {
    case TShredLevel::Safe: return {P::Zeros, P::Ones, P::Random};
    case TShredLevel::Thorough: return {P::Zeros, P::Ones, P::Random, P::Zeros, P::Ones, P::Random, P::Random};
    default: return {P::Spaces};
  }
}

TShredRandom::TShredRandom() {
  std::random_device device;
  uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  for (auto& s : s_) s = SplitMix(seed);
}

TShredRandom::TShredRandom(uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

uint64_t TShredRandom::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  // Must be taken before s_[1] changes below; the order of these steps defines the sequence.
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

void TShredRandom::Fill(uint8_t* data, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint64_t v = Next();
    std::memcpy(data + i, &v, 8);
  }
  // A rest shorter than 8 bytes uses part of one more word: 13 bytes take one whole word and 5
  // bytes of the next, whose other 3 are dropped.
  if (i < size) {
    const uint64_t v = Next();
    std::memcpy(data + i, &v, size - i);
  }
}

bool WriteShredPass(TStream& out, uint64_t size, TShredPattern pattern, TShredRandom& random,
                    std::vector<uint8_t>& buffer, TJobContext& job, TShredProgress& progress) {
  if (buffer.size() < kShredBufferSize) buffer.resize(kShredBufferSize);
  const bool isRandom = pattern == TShredPattern::Random;
  // A fixed pattern is laid down once and reused for each chunk, while random data is drawn anew
  // per chunk so that the buffer's content does not repeat through the file.
  if (!isRandom) std::fill(buffer.begin(), buffer.end(), PatternByte(pattern));
  out.SetPosition(0);
  for (uint64_t left = size; left > 0;) {
    if (job.Cancelled()) return false;
    // With a 1 MiB buffer, a file of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    if (isRandom) random.Fill(buffer.data(), chunk);
    out.WriteBuffer(buffer.data(), static_cast<int64_t>(chunk));
    left -= chunk;
    // Done runs on across passes and files, since the caller hands in the same progress object.
    progress.Done += static_cast<int64_t>(chunk);
    if (!job.Step(progress.Done, progress.Total)) return false;
  }
  // An empty file never enters the loop, so cancellation has to be asked here as well.
  return !job.Cancelled();
}

std::wstring RandomShredName(TShredRandom& random, size_t length) {
  static const wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring name(length, L'a');
  for (auto& c : name) c = kChars[random.Next() % 36];
  return name;
}

TShredOutcome ShredFile(TRemoverFs& fs, const std::wstring& path, TShredLevel level, const TShredOptions& options,
                        TShredRandom& random, TJobContext& job, TShredProgress& progress) {
  TShredOutcome o;
  const uint32_t a = fs.Attributes(path);
  if (a == kNoFileAttributes) {
    o.Reason = L"no such file";
    return o;
  }
  if (IsLinkAttributes(a)) {
    o.Reason = kLinkReason;
    return o;
  }
  if (IsFolderAttributes(a)) {
    o.Reason = L"a folder: only files are shredded";
    return o;
  }
  if (fs.OpensOtherFile(path)) {
    o.Reason = kLinkReason;
    return o;
  }
  if (fs.IsInUse(path)) {
    o.Reason = L"the file is in use";
    return o;
  }
  // Read-only files are overwritten too, made writable through the open's
  // own handle; a file that is left gets its attributes back through it.
  std::wstring why;
  bool refused = false;
  std::unique_ptr<TShredStream> file = fs.OpenForOverwrite(path, why, refused);
  if (!file) {
    o.Refused = refused;
    o.Reason = refused ? why : L"the file cannot be opened for writing: " + why;
    return o;
  }
  // The attributes go back through the open handle, so this must come before the reset. Nothing
  // may use the file after leave().
  auto leave = [&] {
    file->GiveBackAttributes();
    file.reset();
  };
  // Asked again of the opened file, because the path may have come to name something else since
  // the checks by name.
  if (file->IsLink()) {
    leave();
    o.Reason = kLinkReason;
    return o;
  }
  const uint32_t links = file->LinkCount();
  if (links > 1) {
    const std::vector<std::wstring> others = file->OtherNames();
    // A missing callback counts as a no.
    if (!(options.ConfirmMultiLink && options.ConfirmMultiLink(path, links, others))) {
      leave();
      o.Reason = L"the file has " + std::to_wstring(links) +
                 L" names; overwriting it would change what the others show, so it is left" + NamedOthers(others);
      return o;
    }
  }
  const std::vector<TShredPattern> plan = ShredPassPlan(level);
  try {
    // Read once, so that all passes cover the same length.
    const uint64_t size = static_cast<uint64_t>(file->Size());
    std::vector<uint8_t> buffer(kShredBufferSize);
    for (TShredPattern p : plan) {
      if (!WriteShredPass(*file, size, p, random, buffer, job, progress)) {
        leave();
        o.Reason = L"stopped after " + Count(o.Passes) + L"; the file is left";
        return o;
      }
      file->FlushPass();
      // Counted only after the flush: a cancel or write error during the third pass reports 2
      // passes, although part of the third may already be in the file.
      ++o.Passes;
    }
  } catch (const std::exception& e) {
    leave();
    o.Reason = L"writing failed after " + Count(o.Passes) + L": " + Utf8ToWide(e.what()) + L"; the file is left";
    return o;
  }
  file.reset();

  // Under a new name of the same length, so the old one is not left in the
  // folder's entries; the rename never takes another file's place.
  const std::wstring folder = ScanFileDir(path);
  const std::wstring name = ScanFileName(path);
  std::wstring renamed;
  // A device name or a taken name uses up one attempt. A one-character name has just 36
  // candidates, so all 32 attempts can fail; the file is then deleted under its old name.
  for (int attempt = 0; attempt < 32 && renamed.empty() && !name.empty(); ++attempt) {
    const std::wstring candidateName = RandomShredName(random, name.size());
    if (IsDeviceName(candidateName)) continue;
    const std::wstring candidate = JoinPath(folder, candidateName);
    // The attribute check only saves a useless try; a file that appears after it is still
    // protected by the rename, which does not replace.
    if (fs.Attributes(candidate) == kNoFileAttributes && fs.RenameNoReplace(path, candidate)) renamed = candidate;
  }
  if (renamed.empty()) {
    fs.RemoveFile(path);
  } else if (!fs.RemoveFile(renamed).Gone() && !fs.RenameNoReplace(renamed, path)) {
    o.Reason = L"overwritten, but the file could not be deleted; it is left as " + renamed;
    return o;
  }
  o.Done = fs.Attributes(path) == kNoFileAttributes;
  if (!o.Done) o.Reason = L"overwritten, but the file could not be deleted";
  return o;
}

}  // namespace tools
