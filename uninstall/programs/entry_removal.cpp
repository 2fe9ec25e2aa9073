/*
 * Removes uninstall entries from the registry behind one shared backup. Remove sorts out the
 * entries to refuse, gathers the outermost existing locations of the others, has the sink export
 * them, and starts deleting once that export has succeeded. Refusals and outcomes are kept per
 * entry, so a caller can tell an untouched entry from a partly removed one.
 */
#include "uninstall/programs/entry_removal.h"

#include <utility>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "guard/protected_targets.h"
#include "shell/registry/reg_backup_links.h"
#include "shell/registry/reg_backup_name.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

// Root and Path are for comparing and opening keys; Text is the joined form that the export takes.
struct TLocation {
  uint32_t Root;
  std::wstring Path;
  std::wstring Text;
};

// `inner` is `outer` or lies below it.
bool Within(const TLocation& inner, const TLocation& outer) {
  if (inner.Root != outer.Root || inner.Path.size() < outer.Path.size()) return false;
  if (!SameRegName(std::wstring_view(inner.Path).substr(0, outer.Path.size()), outer.Path)) return false;
  // The prefix must end at a key boundary: "Software\App\x" lies within "Software\App", while
  // "Software\Apple" shares the letters but is a sibling.
  return inner.Path.size() == outer.Path.size() || inner.Path[outer.Path.size()] == L'\\';
}

// Asked for a key that is still there after its deletion, so a success code needs a wording of its
// own.
std::wstring DeleteReason(long code) {
  if (code == kRegAccessDenied) return L"access denied";
  if (code == kRegOk) return L"still there after its deletion";
  return L"could not be deleted (error " + std::to_wstring(code) + L")";
}

}  // namespace

EntryRemoval::EntryRemoval(RegistryStore& registry, TEntryBackupSink& sink, TJobContext& job,
                           std::wstring regScanFolder, std::wstring stamp)
    : registry_(registry),
      sink_(sink),
      job_(job),
      folder_(StripTrailingBackslashes(regScanFolder, TRootBackslash::Keep)),
      stamp_(std::move(stamp)) {}

std::wstring EntryRemoval::Refusal(const tAG_UnInstData& record) {
  // Roots and paths are parallel arrays read with one index; unequal lengths would run past the
  // shorter one.
  if (record.RegRoots.empty() || record.RegRoots.size() != record.RegPaths.size())
    return L"it has no registry location";
  for (size_t i = 0; i < record.RegRoots.size(); ++i) {
    const uint32_t root = record.RegRoots[i];
    const std::wstring& path = record.RegPaths[i];
    if (RegRootName(root).empty()) return L"a location has no registry root";
    if (IsProtectedKey(root, path)) return RegKeyText(root, path) + L" is a root or a protected key";
  }
  return {};
}

std::wstring EntryRemoval::BackupFileName(const std::wstring& folder, const std::wstring& stamp,
                                          const std::function<bool(const std::wstring&)>& exists) {
  return RegBackupFileName(folder, stamp, exists);
}

std::wstring EntryRemoval::LinkRefusal(const tAG_UnInstData& record) {
  // A .reg backup holds keys, not links: one taken through a link would
  // hold the linked key's values under the entry's name, and restore them
  // there as a key of their own. So would one of a link below the entry.
  for (size_t i = 0; i < record.RegRoots.size(); ++i)
    if (std::wstring why = RegBackupLinkRefusal(registry_, record.RegRoots[i], record.RegPaths[i], true); !why.empty())
      return why + L": it is neither backed up nor deleted through it";
  return {};
}

bool EntryRemoval::KeyExists(uint32_t root, const std::wstring& path) {
  RegStoreKeyPtr key;
  const long code = registry_.OpenKey(root, path, key);
  // A key that refuses to open is there all the same.
  return code == kRegOk || code == kRegAccessDenied;
}

TEntryRemovalResult EntryRemoval::Remove(const std::vector<const tAG_UnInstData*>& entries) {
  TEntryRemovalResult result;
  // Sized before any early return, so Entries[e] answers for entries[e] even when the backup
  // fails.
  result.Entries.resize(entries.size());

  // Every location that exists, once, and none that lies in another.
  std::vector<TLocation> backup;
  for (size_t e = 0; e < entries.size(); ++e) {
    const tAG_UnInstData& record = *entries[e];
    result.Entries[e].Refusal = Refusal(record);
    // Comes second because LinkRefusal indexes both arrays without checking their lengths; Refusal
    // has done that.
    if (result.Entries[e].Refusal.empty()) result.Entries[e].Refusal = LinkRefusal(record);
    if (!result.Entries[e].Refusal.empty()) continue;
    for (size_t i = 0; i < record.RegRoots.size(); ++i) {
      TLocation loc{record.RegRoots[i], record.RegPaths[i], RegKeyText(record.RegRoots[i], record.RegPaths[i])};
      if (!KeyExists(loc.Root, loc.Path)) continue;
      bool covered = false;
      for (const TLocation& b : backup) covered = covered || Within(loc, b);
      if (covered) continue;
      // A parent that comes after its child replaces it: with "A\B" listed, "A" drops it, and a
      // later "A\C" counts as covered. Either order exports "A" once.
      std::erase_if(backup, [&](const TLocation& b) { return Within(b, loc); });
      backup.push_back(std::move(loc));
    }
  }
  if (job_.Cancelled()) {
    result.Cancelled = true;
    return result;
  }

  // Nothing to back up means no location exists; the loop below then just records them as missing.
  if (!backup.empty()) {
    std::wstring error;
    if (!sink_.MakeFolder(folder_, error)) {
      result.BackupError = L"cannot create the folder " + folder_ + (error.empty() ? L"" : L": " + error);
      return result;
    }
    // The sink is asked which names are taken, so that an earlier backup with the same stamp keeps
    // its file.
    const std::wstring file = BackupFileName(folder_, stamp_, [&](const std::wstring& p) { return sink_.Exists(p); });
    std::vector<RegExportItem> items;
    for (const TLocation& b : backup) items.push_back({b.Text, true, {}});
    if (!sink_.Export(items, file, error)) {
      result.BackupError = L"cannot write the backup " + file + (error.empty() ? L"" : L": " + error);
      return result;
    }
    result.BackupFile = file;
  }

  for (size_t e = 0; e < entries.size(); ++e) {
    TEntryOutcome& out = result.Entries[e];
    if (!out.Refusal.empty()) continue;
    // Entries not yet reached keep Reached false; those already done stay deleted and are in the
    // backup.
    if (job_.Cancelled()) {
      result.Cancelled = true;
      break;
    }
    const tAG_UnInstData& record = *entries[e];
    out.Reached = true;
    for (size_t i = 0; i < record.RegRoots.size(); ++i) {
      const uint32_t root = record.RegRoots[i];
      const std::wstring& path = record.RegPaths[i];
      const std::wstring text = RegKeyText(root, path);
      // Looked up afresh, as an earlier deletion may have taken this key along: after "A" is gone,
      // its "A\B" is reported as missing.
      if (!KeyExists(root, path)) {
        out.Missing.push_back(text);
        continue;
      }
      const long code = registry_.DeleteKeyTree(root, path);
      // The second look decides, not the return code, which merely words the reason.
      if (KeyExists(root, path))
        out.Kept.push_back({text, DeleteReason(code)});
      else
        out.Deleted.push_back(text);
    }
    if (OnEntryDone) OnEntryDone(e, out);
    // A cancel during the pause is noticed at the top of the next round.
    if (PaceMs > 0) job_.SleepAndPump(PaceMs);
  }
  return result;
}

}  // namespace uninstall
