#pragma once
// The installed-program record and the list that holds one per program.
// Lines keep the order in which the sources were enumerated; a line's text
// is the Uninstall subkey name, or the packed product (or patch) code of an
// Installer registration that matched no Uninstall subkey. The list owns its
// records. Portable.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

struct tAG_UnInstData {
  int32_t EstimatedSize = 0;
  // Index of the small icon in the system image list; -1 until a page
  // computes it.
  int32_t IconIndex = -1;
  bool IsSystemUpdate = false;
  bool IsPatch = false;
  bool IsInstaller = false;
  // Parallel: the registry locations of the program. Roots are the
  // predefined keys' 32-bit numbers (kRegRootLocalMachine ...); a path keeps
  // the explicit form it was read from ("SOFTWARE\Wow6432Node\...").
  std::vector<uint32_t> RegRoots;
  std::wstring DisplayName;
  std::vector<std::wstring> RegPaths;
  std::wstring IconPath;
  std::wstring UninstallKeyName;
  std::wstring InstallerProductCode;
  std::wstring Publisher;
  std::wstring UninstallString;
  std::wstring HelpLink;
  std::wstring URLUpdateInfo;
  std::wstring URLInfoAbout;
  std::wstring HelpTelephone;
  std::wstring InstallDate;
  std::wstring DisplayVersion;
  std::wstring InstallLocation;
  std::wstring Description;
};

class TUnInstList {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::wstring& Strings(int index) const { return lines_.at(static_cast<size_t>(index)).first; }
  tAG_UnInstData& Record(int index) { return *lines_.at(static_cast<size_t>(index)).second; }
  const tAG_UnInstData& Record(int index) const { return *lines_.at(static_cast<size_t>(index)).second; }

  // Appends a line; returns its index.
  int Add(std::wstring text, std::unique_ptr<tAG_UnInstData> record);
  // First line whose text equals `text` ignoring ASCII case; -1 when none.
  int IndexOf(std::wstring_view text) const;
  // Removes the line and hands its record to the caller.
  std::unique_ptr<tAG_UnInstData> Take(int index);
  void Delete(int index) { Take(index); }
  // Moves every line of `from` to the end of this list, in order.
  void TakeAll(TUnInstList& from);
  void Clear();

 private:
  std::vector<std::pair<std::wstring, std::unique_ptr<tAG_UnInstData>>> lines_;
  // Open-addressing table of case-folded hash -> first line with that
  // hash. Lookups run once per Installer registration over thousands of
  // lines, so they must neither scan the list nor allocate. Removing a line
  // marks the table stale; the next lookup rebuilds it.
  struct Slot {
    uint64_t hash;
    int index;  // -1: empty
  };
  static uint64_t HashNoCase(std::wstring_view text);
  void Insert(uint64_t hash, int index) const;
  mutable std::vector<Slot> slots_;
  mutable size_t used_ = 0;
  mutable bool indexValid_ = true;
};

// Frees the records of lines first..last and deletes those lines, last line
// first; -1 as first means 0, -1 as last means the last line; a null list or
// last below first does nothing.
void FreeStringListObjects(TUnInstList* list, int first, int last);

// Appends one root and one path to two parallel arrays (the leftover scanner
// also uses it with key flags and value names).
template <typename A, typename B, typename RootT, typename PathT>
void AppendRegLocation(std::vector<A>& roots, std::vector<B>& paths, RootT&& root, PathT&& path) {
  roots.emplace_back(std::forward<RootT>(root));
  paths.emplace_back(std::forward<PathT>(path));
}

}  // namespace shell
