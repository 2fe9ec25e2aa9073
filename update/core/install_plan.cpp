/*
 * Moves a downloaded file into its final place and then runs the step its type asks for.
 * InstallItem calls InstallItemFile first and goes on to CarryOutItemType when that succeeded.
 * Disk access goes through TUpdateFs. The order is verify, extract if packed, move the old file
 * aside, then rename the new one in.
 */
#include "update/core/install_plan.h"

#include "base/path_text.h"
namespace update {

namespace {

void DropDownload(TUpdateFs& fs, const std::wstring& p) {
  fs.Remove(p + L".hlf");
  fs.Remove(p + L".cfg");
}

TInstallOutcome Fail(std::wstring why) { return {false, std::move(why)}; }

}  // namespace

TInstallOutcome InstallItemFile(TUpdateFs& fs, const tAG_UpdateData& item) {
  const std::wstring p = item.LocalPath;
  // An empty LocalPath is what BuildItemLocalPath leaves when it refuses a place, with the reason
  // in item.Refused.
  if (p.empty()) return Fail(item.Refused.empty() ? L"no local path" : item.Refused);
  const std::wstring hlf = p + L".hlf", cfg = p + L".cfg", oldbak = p + L".oldbak";
  if (std::wstring refusal = fs.PlaceRefusal(p); !refusal.empty()) return Fail(refusal);
  if (!fs.Exists(hlf)) return Fail(L"nothing downloaded");
  std::wstring why;
  if (!VerifyItemFile(item, fs.Digest(hlf), why)) {
    DropDownload(fs, p);
    return Fail(why);
  }
  if (item.Packed) {
    std::vector<std::wstring> names;
    if (!fs.ListZip(hlf, names) || names.empty()) {
      DropDownload(fs, p);
      return Fail(L"the package is no readable ZIP archive");
    }
    for (const auto& name : names) {
      if (!IsSafeUpdateEntryName(name, why)) {
        DropDownload(fs, p);
        return Fail(why);
      }
    }
    // Its entries land by their names: none where a link on the way leads.
    for (const auto& name : names) {
      std::wstring relative;
      // The result needs no test, as the loop above accepted each name; the call is made for
      // relative alone.
      ContainedRelativePath(name, relative, why);
      if (std::wstring refusal = fs.PlaceRefusal(base::ExtractFilePath(p) + relative); !refusal.empty())
        return Fail(L"entry '" + name + L"': " + refusal);
    }
    if (!fs.ExtractZip(hlf, base::ExtractFilePath(p))) return Fail(L"the package could not be unpacked");
  }
  bool hadOld = fs.Exists(p);
  if (hadOld) {
    // Rename refuses an existing target, so a leftover .oldbak has to go before the old file can
    // take that name.
    if (fs.Exists(oldbak) && !fs.Remove(oldbak)) return Fail(L"the old backup copy cannot be removed");
    if (!fs.Rename(p, oldbak)) return Fail(L"the installed file cannot be moved aside");
  }
  if (!fs.Rename(hlf, p)) {
    if (hadOld && !fs.Rename(oldbak, p))
      return Fail(L"the new file could not be put in place, and the old one stays as .oldbak");
    return Fail(L"the new file could not be put in place");
  }
  fs.Remove(cfg);
  return {true, L""};
}

bool TUpdateFs::CarryOutItemType(const tAG_UpdateData&, std::wstring&) { return true; }

std::wstring TUpdateFs::PlaceRefusal(const std::wstring&) { return {}; }

TInstallOutcome InstallItem(TUpdateFs& fs, const tAG_UpdateData& item) {
  TInstallOutcome placed = InstallItemFile(fs, item);
  if (!placed.ok) return placed;
  std::wstring why;
  // The file is already at its place by now, and a failure here leaves it there.
  if (!fs.CarryOutItemType(item, why)) return Fail(why);
  return placed;
}

}  // namespace update
