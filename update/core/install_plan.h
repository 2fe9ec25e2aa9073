#pragma once
// Putting a downloaded item in place, over a file-system interface so the
// order of steps and every failure path can be tested without a disk.
//
// The download lies in P + ".hlf". It is verified (size, MD5, CRC-32) before
// anything else is touched; a packed item's entry names are all checked
// before one is extracted. The old file becomes P + ".oldbak" only for the
// moment the new one takes its place: when that second rename fails the old
// file is put back, so a failed install leaves P as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "update/core/update_check.h"
#include "update/core/update_records.h"

namespace update {

class TUpdateFs {
 public:
  virtual ~TUpdateFs() = default;
  virtual bool Exists(const std::wstring& path) = 0;
  // Size and digests of a file; facts.size -1 when it is missing.
  virtual TFileDigestFacts Digest(const std::wstring& path) = 0;
  // Deleting a missing file counts as done.
  virtual bool Remove(const std::wstring& path) = 0;
  // Refuses when `to` exists.
  virtual bool Rename(const std::wstring& from, const std::wstring& to) = 0;
  // Entry names of a ZIP archive; false when it cannot be listed.
  virtual bool ListZip(const std::wstring& archive, std::vector<std::wstring>& names) = 0;
  // Extracts every entry with its stored folders below `folder`.
  virtual bool ExtractZip(const std::wstring& archive, const std::wstring& folder) = 0;
  // What the item's type asks for once its file is in place (a service or
  // driver created, a COM server registered, the item started); false with
  // `why` fails the item. Nothing to do by default.
  virtual bool CarryOutItemType(const tAG_UpdateData& item, std::wstring& why);
  // Why nothing may be written at `path` (an item's place, or what a
  // package puts in its folder): the program folder, or a folder between
  // it and the path, is a link or drive alias, so writing there would
  // write where it leads. "" when it may.
  virtual std::wstring PlaceRefusal(const std::wstring& path);
};

struct TInstallOutcome {
  bool ok = false;
  std::wstring why;
};

// Verifies P.hlf and puts it at P (item.LocalPath), P's place first asked
// (TUpdateFs::PlaceRefusal); a packed item is first
// extracted into P's folder (each entry's place asked too) and the verified
// archive then kept at P, so the next check finds it and does not offer the
// item again. On a digest or entry-name failure P.hlf and P.cfg are deleted
// (they can never become a good file); P stays untouched on every failure.
TInstallOutcome InstallItemFile(TUpdateFs& fs, const tAG_UpdateData& item);

// InstallItemFile, then the step of the item's type.
TInstallOutcome InstallItem(TUpdateFs& fs, const tAG_UpdateData& item);

}  // namespace update
