#pragma once
// Where a path really leads, judged against the folders nothing may reach
// by a way its own text does not show. A folder link or junction anywhere
// on the way, or a drive letter that aliases a folder of another drive
// (subst, DefineDosDevice, a Wine drive mapped onto a folder of C:), makes
// "C:\data\j\system32" name the System folder; a check of the text alone
// lets it through. The system's own answer decides: the final path of the
// object opened without following a link at its last name, and the file
// identities of the folders on that final path. A place that cannot be read
// is refused (fail closed). Portable; the system is reached through
// TFinalPathSource (win32/final_path_judge_win32.h on the real system).
#include <cstdint>
#include <string>
#include <vector>

namespace guard {

// A file's or folder's identity on its volume (volume serial and file id).
struct TFileIdentity {
  uint64_t Volume = 0;
  uint64_t Low = 0;
  uint64_t High = 0;
  bool operator==(const TFileIdentity&) const = default;
};

struct TFinalPlace {
  // The system's name of the opened object ("C:\..."): every link and
  // alias on the way resolved as far as the system resolves them.
  std::wstring FinalPath;
  // The identity of the object itself, then of each folder above it on
  // FinalPath, up to and including its root.
  std::vector<TFileIdentity> Chain;
};

class TFinalPathSource {
 public:
  virtual ~TFinalPathSource() = default;
  // The object at `path`, opened without following a link at its last
  // name; false when it cannot be opened or its place cannot be read.
  virtual bool Place(const std::wstring& path, TFinalPlace& place) = 0;
  // The identity of what `path` names (links followed); false when none.
  virtual bool Identity(const std::wstring& path, TFileIdentity& id) = 0;
  // The folders the judge guards, told before any Place: a source whose
  // system hides them on a final path (a drive mapped onto a folder below
  // one) looks for them there.
  virtual void Guarded(const std::vector<std::wstring>& folders) { (void)folders; }
};

class TFinalPathJudge {
 public:
  // `guarded`: the folders (or single files) no other name may reach, in
  // their long full form without a trailing backslash.
  TFinalPathJudge(TFinalPathSource& source, std::vector<std::wstring> guarded);

  // Why `path` (long full form, as the caller's text rules read it) may not
  // be acted on: its place cannot be read; its final path lies at or below
  // a guarded folder its text does not lie in (a link on the way); a folder
  // on its way, or the object itself, is a guarded one under another name
  // (a drive alias, a hard link). Empty when none of that holds; then
  // `finalPath` (when given) holds the final path, for the caller's own
  // text rules, which it must apply to it as well.
  std::wstring Refusal(const std::wstring& path, std::wstring* finalPath = nullptr);

 private:
  TFinalPathSource& source_;
  std::vector<std::wstring> guarded_;
  std::vector<std::pair<size_t, TFileIdentity>> ids_;  // index into guarded_
  bool idsRead_ = false;
};

// "\\?\C:\x" -> "C:\x", "\\?\UNC\s\x" -> "\\s\x"; any other text unchanged.
std::wstring WithoutLongPrefix(const std::wstring& path);

}  // namespace guard
