#pragma once
// A table-made view of where paths really lead, for the final-path judge's
// tests: folder links (their final path shows the target, as on Windows),
// drive aliases (their final path keeps the alias, as Wine names it; only
// the folder identities tell), and places that cannot be read.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/path_text.h"
#include "base/text.h"
#include "guard/final_path_judge.h"

namespace guard_test {

class FakeFinalPaths : public guard::TFinalPathSource {
 public:
  // Paths at or below `link` lead to `target` (shown in the final path).
  std::map<std::wstring, std::wstring> links;
  // Paths at or below `drive` ("W:") are the same objects as below `folder`,
  // though their final path keeps the drive.
  std::map<std::wstring, std::wstring> aliases;
  std::set<std::wstring> unreadable;

  bool Place(const std::wstring& path, guard::TFinalPlace& place) override {
    if (unreadable.count(base::AsciiUpper(path))) return false;
    place.FinalPath = L"\\\\?\\" + Replace(path, links);
    place.Chain.clear();
    std::wstring at = guard::WithoutLongPrefix(place.FinalPath);
    for (;;) {
      place.Chain.push_back(Id(at));
      const size_t cut = at.find_last_of(L'\\');
      if (at.size() <= 3 || cut == std::wstring::npos) break;
      at.resize(cut < 3 ? 3 : cut);
    }
    return true;
  }
  bool Identity(const std::wstring& path, guard::TFileIdentity& id) override {
    id = Id(Replace(path, links));
    return true;
  }

 private:
  static std::wstring Replace(const std::wstring& path, const std::map<std::wstring, std::wstring>& table) {
    for (const auto& [from, to] : table)
      if (base::PathHasPrefix(path, from)) return to + path.substr(from.size());
    return path;
  }
  guard::TFileIdentity Id(const std::wstring& path) const {
    const std::wstring real = base::AsciiUpper(Replace(path, aliases));
    guard::TFileIdentity id;
    id.Volume = 7;
    id.Low =
        std::hash<std::wstring>()(real.size() > 3 && real.back() == L'\\' ? real.substr(0, real.size() - 1) : real);
    return id;
  }
};

}  // namespace guard_test
