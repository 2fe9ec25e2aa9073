#pragma once
// The update plan of a compressor pass: every entry the new archive may
// hold, in the order it will hold them, and what becomes of each. The
// component fills it (reading the old directory, scanning the sources,
// asking its handlers) and then runs it through the entry writer; names
// are looked up the way they collide in an archive (case-insensitive, with
// "/" and "\" alike).
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/fs.h"
#include "archive/zip_format.h"
#include "archive/zip_records.h"

namespace arc {

enum class TEntryFate {
  Copy,           // an entry of the old archive, copied byte for byte
  NewData,        // a source file, deflated or stored anew
  NewProperties,  // an entry of the old archive under a new name; its data copied byte for byte
  Drop,           // not in the new archive: deleted, replaced, refused or failed
};

struct TPlanEntry {
  TEntryFate fate = TEntryFate::NewData;
  TZipEntry entry;        // the old entry, or the new one as it is built
  std::wstring path;      // NewData: the source file
  std::wstring stored;    // the name in the new archive
  TFsEntry info;          // NewData: the source as the scan found it
  bool folder = false;    // NewData: an empty folder
  int64_t newOffset = 0;  // where its local header went in the new archive
};

class TUpdatePlan {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  std::vector<TPlanEntry> entries;
  // What the plan changes: old entries dropped at the pass's asking (not
  // those a new file replaces), sources to add, old entries renamed, and
  // the bytes of new data.
  int deleted = 0;
  int toAdd = 0;
  int renamed = 0;
  int64_t newBytes = 0;
  bool Changes() const { return toAdd != 0 || deleted != 0 || renamed != 0; }

  // The form in which names are compared.
  static std::wstring NameKey(const std::wstring& name);

  // The entry that holds `name`: the one spelt exactly so, else one whose
  // name differs only in letter case; npos for none.
  size_t Find(const std::wstring& name) const;
  // The same name as `name` in letter case too.
  static bool SameSpelling(const std::wstring& a, const std::wstring& b);
  bool Holds(const std::wstring& name) const { return Find(name) != npos; }

  // An entry of the old archive; of two with one name the first is found.
  void AddOld(const TZipEntry& e);
  // A source to add; it takes its name over from whatever held it.
  void AddNew(TPlanEntry e);
  // An old entry kept under `newName`; its own name stays claimed for the
  // file that is to take it.
  void RenameOld(size_t index, const std::wstring& newName);
  // A new entry written under `newName` instead; its old name is free.
  void RenameNew(size_t index, const std::wstring& newName);

  // The entries that are written, with their new offsets.
  TDirectoryList Directory() const;

 private:
  std::unordered_map<std::wstring, size_t> byName_;
  std::unordered_map<std::wstring, size_t> bySpelling_;  // "/" separators, letter case kept
};

}  // namespace arc
