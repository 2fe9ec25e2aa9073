#pragma once
// The decisions of the update check, on facts the caller gathers: where an
// item goes (kept inside the program folder), where it is fetched, whether
// it needs updating, and how versions compare.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "update/core/update_records.h"

namespace update {

// Per dot-separated component: numerically when both are digits ("2.10" >
// "2.9"), otherwise as text without regard to ASCII case; a missing
// component counts as "0". <0, 0, >0.
int CompareVersions(std::wstring_view a, std::wstring_view b);

// One file or folder name that may be created below the program folder: not
// empty, ".", "..", no control character, ':' (drive or stream), one of
// < > " | ? * or a separator, no device name (CON, NUL, COM1...; also with an
// extension), no trailing dot or blank.
bool IsSafeUpdateSegment(std::wstring_view segment);

// A relative path below a folder, with '/' or '\' separators: "." and empty
// segments are dropped, ".." is taken back but never above the start. False
// (with `why`) for an absolute, rooted, drive-qualified or UNC path, one that
// climbs out, an unsafe segment, or nothing left. `relative` gets the
// segments joined by '\'.
bool ContainedRelativePath(std::wstring_view path, std::wstring& relative, std::wstring& why);

// The name of a ZIP entry of a packed item; a folder entry may end in '/'.
bool IsSafeUpdateEntryName(std::wstring_view name, std::wstring& why);

// Splits a command line off ItemPath (after its first '"') into
// item.CommandLine, works out the item's place below `appFolder` (its
// SavePath, else the path of its ItemPath URL or the ItemPath itself, else
// its name) and sets item.LocalPath. A place outside the folder sets
// item.Refused, leaves LocalPath empty and returns false.
bool BuildItemLocalPath(tAG_UpdateData& item, std::wstring_view name, std::wstring_view appFolder);

// The download address: a full "http://" ItemPath as it stands, else the
// first base URL + "/" + ItemPath (or the name).
std::wstring BuildItemDownloadUrl(const TUpdateDescription& info, const tAG_UpdateData& item, std::wstring_view name);

// Before items are tested: an empty UpdateUrl list gets `siteUrl`, and one
// trailing '/' or '\' is cut from each base URL.
void PrepareBaseUrls(TUpdateDescription& info, std::wstring_view siteUrl);

// MD5 of an empty file: an existing 0-byte file has this digest.
extern const char kEmptyFileMD5[];

// What the check knows of an item's installed state.
struct TLocalItemFacts {
  std::wstring iniVersion;   // "Version" of the item's section in UpdateInfo.ini
  std::wstring iniItemPath;  // "ItemPath" there
  std::wstring fileVersion;  // version resource of the local file, "" when none
  bool exists = false;       // the local file is there
  bool readable = false;     // and its digests could be taken
  uint32_t crc = 0;
  std::string md5;  // lower-case hex; kEmptyFileMD5 for an empty file
};

// The installed version shown for the item: the INI's, else the file's.
std::wstring LocalItemVersion(const TLocalItemFacts& facts);

// Types 0-3: a newer Version, a missing file, or a CRC-32 or MD5 that is
// given and differs (MD5 without regard to case). Types 4-6: ItemPath
// differs from the installed one. Other types: never.
bool ItemNeedsUpdate(const tAG_UpdateData& item, const TLocalItemFacts& facts);

// The installed side as the comparison sees it.
class TLocalUpdateState {
 public:
  virtual ~TLocalUpdateState() = default;
  // What is known of one item: its section of the local "UpdateInfo.ini"
  // (found by name) and its file at item.LocalPath.
  virtual TLocalItemFacts Facts(const tAG_UpdateData& item, const std::wstring& name) = 0;
};

// The local "UpdateInfo.ini" read once, its sections found by name in a
// table: a lookup costs the same with 10 sections as with 64,000.
class TLocalUpdateIni {
 public:
  TLocalUpdateIni() = default;
  explicit TLocalUpdateIni(std::wstring_view text);
  // The first value of `key` in the first section `section`, names without
  // regard to ASCII case; "" when absent.
  std::wstring Value(std::wstring_view section, std::wstring_view key) const;

 private:
  std::unordered_map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> sections_;
};

// Tests every item against the installed side and keeps those that need
// updating, in their order; an item whose place would leave the program
// folder goes to record.Refused instead. State Available or Nothing.
// Every item is tested, whatever the local TotalVersion says: a release
// number is no proof that each file arrived intact.
void CompareWithLocal(TUpdateRecord& record, TLocalUpdateState& local);

// Digests of a downloaded file held against the description: the size it
// promises (when given) and MD5/CRC-32 (when given). `why` says what failed.
struct TFileDigestFacts {
  int64_t size = -1;  // -1: the file is missing
  bool readable = false;
  uint32_t crc = 0;
  std::string md5;
};
bool VerifyItemFile(const tAG_UpdateData& item, const TFileDigestFacts& facts, std::wstring& why);

}  // namespace update
