/*
 * Judges a path in two passes: first the text of its final path against the guarded folders, then
 * the file identities along that path, which catch an alias the text still hides. The guarded
 * folders' identities are read once, when a path first gets past the text pass, and kept for later
 * calls.
 */
#include "guard/final_path_judge.h"

#include <utility>

#include "base/path_text.h"
using namespace base;

namespace guard {

std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  // The colon at index 5 shows a drive path after the four-character prefix; a volume name keeps
  // its prefix, since cutting it would leave no full path.
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

TFinalPathJudge::TFinalPathJudge(TFinalPathSource& source, std::vector<std::wstring> guarded)
    : source_(source), guarded_(std::move(guarded)) {
  for (auto& g : guarded_) g = StripTrailingBackslashes(g, TRootBackslash::Keep);
  source_.Guarded(guarded_);
}

std::wstring TFinalPathJudge::Refusal(const std::wstring& path, std::wstring* finalPath) {
  if (finalPath) finalPath->clear();
  TFinalPlace place;
  if (!source_.Place(path, place) || place.Chain.empty()) return L"where it really lies cannot be read";
  const std::wstring final = WithoutLongPrefix(place.FinalPath);
  if (final.empty()) return L"where it really lies cannot be read";
  for (const auto& g : guarded_)
    if (!g.empty() && PathHasPrefix(final, g) && !PathHasPrefix(path, g))
      return L"it is reached through a link into " + g;
  if (!idsRead_) {
    idsRead_ = true;
    for (size_t i = 0; i < guarded_.size(); ++i) {
      TFileIdentity id;
      // The index is stored with the identity because folders that are empty or give no identity
      // are skipped, so positions in the two lists can differ.
      if (!guarded_[i].empty() && source_.Identity(guarded_[i], id)) ids_.emplace_back(i, id);
    }
  }
  // With X: mapped onto a guarded C:\Windows, X:\a may keep X: in its final path; Chain[1], the
  // root of X:, then equals the identity of C:\Windows and the path is refused.
  for (size_t at = 0; at < place.Chain.size(); ++at)
    for (const auto& [i, id] : ids_) {
      if (!(place.Chain[at] == id)) continue;
      const std::wstring& g = guarded_[i];
      // The guarded folder itself, named as itself, or a place inside it
      // its final path shows: the caller's text rules judge those.
      if (PathHasPrefix(final, g) && PathHasPrefix(path, g)) continue;
      return at == 0 ? L"it is " + g + L" under another name"
                     : L"it is reached through a drive alias or link into " + g;
    }
  if (finalPath) *finalPath = final;
  return {};
}

}  // namespace guard
