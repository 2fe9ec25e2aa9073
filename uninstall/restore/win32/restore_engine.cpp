/*
 * Lists, restores and deletes the backups kept under one root folder, and exports the registry.
 * Both kinds of set restore bundle the file system, job and protected targets into seams, pass
 * them to the portable restore routines and move the result into a TSetRestore. The registry
 * import is a callback run from inside those routines, and it fills part of the same TSetRestore
 * before the result arrives. The record file is opened afresh for each operation, so no copy of it
 * is held between calls.
 */
#include "uninstall/restore/win32/restore_engine.h"

#include <windows.h>
#include <algorithm>
#include <map>

#include "archive/unzip.h"
#include "archive/zip_view.h"
#include "base/path_text.h"
#include "base/stream.h"
#include "base/text.h"
#include "framework/files.h"
#include "guard/target_classifier.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/settings/win32/ini_file_store.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "shell/zip_wrappers.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/restore/restore_target.h"
#include "uninstall/restore/restored_services.h"
#include "uninstall/restore/win32/service_manager_win32.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

std::wstring StripSlash(const std::wstring& path) { return StripTrailingBackslashes(path, TRootBackslash::Keep); }

// Indexed by page number. Slot 0 is a filler, as RemoveBackup looks here for the junk and
// duplicate pages alone.
const wchar_t* const kRecordSections[] = {L"", L"Junk File", L"Duplicate File"};

// A set's result into what the window reports, beside the services the
// import has already put in `out`.
void TakeSetResult(TRestoreResult& result, bool setRemoved, TSetRestore& out) {
  out.Restored = std::move(result.Restored);
  // Appended, not assigned: Import may already have put services whose keys changed into
  // `out.Kept`.
  for (auto& k : result.Kept) out.Kept.push_back(std::move(k));
  out.LeftForNextStart = std::move(result.LeftForNextStart);
  out.Import = result.Import;
  out.Cancelled = result.Cancelled;
  out.SetRemoved = setRemoved;
}

}  // namespace

RestoreEngine::RestoreEngine(TJobContext& job, TRemovalFs& fs, std::wstring backUpDir)
    : job_(job), fs_(fs), root_(StripSlash(std::move(backUpDir))) {}

std::vector<TBackupRow> RestoreEngine::ListRows(TBackupPage page) {
  if (page == kPageRegistry) return RegistryBackupRows(fs_, RegScanFolder());
  if (page == kPageJunk || page == kPageDuplicate) {
    if (!fs_.IsFile(RecordFile())) return {};
    TIniFileStore record(RecordFile());
    return RecordBackupRows(fs_, record, page);
  }
  return UninstallBackupRows(fs_, SmartScanFolder());
}

const TProtectedTargets& RestoreEngine::Protection() {
  // Built on first use and then kept. A list the caller has set in Protect wins; the returned
  // reference is good only while Protect holds that same list.
  if (!Protect) {
    Protect = std::make_shared<const TProtectedTargets>(SystemDenyList());
  }
  return *Protect;
}

TImportOutcome RestoreEngine::Import(const std::wstring& regFile, TSetRestore& out) {
  // An import that opened the file and changed something but did not finish is Partial; one that
  // changed nothing is Failed. Partial goes on below, as some service keys may be back.
  const RegImportResult r = ImportRegFile(regFile, job_);
  const TImportOutcome outcome = r.Complete()                     ? TImportOutcome::Complete
                                 : r.opened && r.counts.Changed() ? TImportOutcome::Partial
                                                                  : TImportOutcome::Failed;
  if (outcome == TImportOutcome::Failed) return outcome;
  // The keys of removed services are back; the service manager does not
  // read them until the system starts again.
  TMemoryStream bytes;
  // Failing to read the file again costs only the registration of services. The import has already
  // happened, so its outcome is still returned.
  try {
    bytes.LoadFromFile(regFile);
  } catch (const std::exception&) {
    return outcome;
  }
  // The names come from the text, not from what was imported. After a partial import,
  // RegisterRestoredServices passes over those whose key is absent.
  const std::vector<std::wstring> services =
      ServicesInRegText(std::string_view(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.Bytes().size()));
  if (services.empty()) return outcome;
  guard::TRegistryDoorStore registry;
  TServiceManagerWin32 manager;
  TServicesBack back = RegisterRestoredServices(registry, manager, services);
  out.ServicesRestored = std::move(back.Registered);
  out.ServicesAfterRestart = std::move(back.AfterRestart);
  for (auto& k : back.KeyChanged) out.Kept.push_back(std::move(k));
  return outcome;
}

TSetRestore RestoreEngine::RestoreBackup(const TBackupRow& row) {
  if (row.IsFolder) {
    // For a folder row, Path is the set's own folder: Path `D:\B\App` with Name `App` gives
    // `D:\B\App\App.Info` and `D:\B\App\App.Reg`.
    const std::wstring folder = StripSlash(row.Path);
    const std::wstring info = folder + L"\\" + row.Name + L".Info";
    TSetRestore out = RestoreFolder(folder, info, folder + L"\\" + row.Name + L".Reg");
    // The set is gone with its index: so is its record.
    if (out.SetRemoved && fs_.Attributes(info) == kNoFileAttributes) ForgetSmartBackup(info);
    return out;
  }
  // For a loose row, Path is the containing folder: `D:\B` with `App.zip` gives the base
  // `D:\B\App`, to which RestoreLoose adds both extensions.
  return RestoreLoose(StripSlash(row.Path) + L"\\" + WithoutExtension(row.Name));
}

TSetRestore RestoreEngine::RestoreInfoFiles(const std::wstring& infoFile) {
  // The empty registry path means no import is set up, and RestoreFolder passes false as the last
  // argument of RestoreIndexedSet.
  return RestoreFolder(ScanFileDir(infoFile), infoFile, std::wstring());
}

// ImportRegistry is set by the callers, because it must capture the TSetRestore they are filling.
TRestoreSeams RestoreEngine::Seams() { return TRestoreSeams{fs_, Protection(), root_, job_, AskReplace, nullptr}; }

TSetRestore RestoreEngine::RestoreFolder(const std::wstring& folder, const std::wstring& infoFile,
                                         const std::wstring& regFile) {
  TSetRestore out;
  TRestoreSeams seams = Seams();
  // The callback captures `out` and `regFile` by reference; both outlive the RestoreIndexedSet
  // call that may run it.
  if (fs_.IsFile(regFile)) seams.ImportRegistry = [&] { return Import(regFile, out); };
  // A restore by index alone leaves the folder to its owner.
  TIndexedRestore r = RestoreIndexedSet(seams, folder, infoFile, regFile, !regFile.empty());
  TakeSetResult(r.Result, r.SetRemoved, out);
  return out;
}

TSetRestore RestoreEngine::RestoreLoose(const std::wstring& base) {
  TSetRestore out;
  const std::wstring regFile = base + L".Reg", zipFile = base + L".zip";
  TRestoreSeams seams = Seams();
  seams.ImportRegistry = [&] { return Import(regFile, out); };
  TArchiveSeam archive;
  archive.List = [&](std::vector<TSetEntry>& entries) {
    try {
      arc::TZipView view;
      view.ArchiveFile = zipFile;
      view.FileSpec = {L"*.*"};
      view.ShowEmptyDirs = true;
      view.OnRead = [&](const arc::TZipEntry& e, int) {
        // An entry counts as a folder when its name ends in a slash or backslash, such as `Docs/`.
        // The empty test comes first because back() on an empty string is undefined.
        entries.push_back({e.name, !e.name.empty() && (e.name.back() == L'/' || e.name.back() == L'\\'),
                           static_cast<int64_t>(e.uncompressedSize)});
      };
      // A damaged directory fails the listing, so a partial list is not taken for the whole set.
      return view.ReadDirectory() && view.Directory().damage == 0;
    } catch (const std::exception&) {
      return false;
    }
  };
  // Extract returns no result, and an exception from it passes on to RestoreLooseSet, whereas List
  // turns one into false.
  archive.Extract = [&](const std::wstring& root, const std::vector<std::wstring>& names) {
    arc::TUnZip unzip;
    unzip.OverwriteMode = arc::omSkip;
    ExtractEntriesFromZip(unzip, zipFile, root, names);
  };
  TLooseRestore r = RestoreLooseSet(seams, archive, base);
  TakeSetResult(r.Result, r.SetRemoved, out);
  return out;
}

bool RestoreEngine::RemoveBackup(TBackupPage page, const TBackupRow& row, std::wstring& error) {
  if (page == kPageJunk || page == kPageDuplicate) {
    TIniFileStore record(RecordFile());
    // On these two pages only the record's entry goes; the files it names are not touched.
    record.DeleteKey(kRecordSections[page], EscapeRecordKey(row.Path));
    record.Save();
    return true;
  }
  if (page == kPageRegistry) {
    if (fs_.Remove(row.Path)) return true;
    error = L"cannot delete " + row.Path;
    return false;
  }
  if (row.IsFolder) {
    // Success needs the folder to be really gone, not just a good result from the delete. Only
    // then is its record dropped, so a set still on disk stays recorded.
    if (guard::DeleteFolderTree(StripSlash(row.Path)) && fs_.Attributes(StripSlash(row.Path)) == kNoFileAttributes) {
      ForgetSmartBackup(StripSlash(row.Path) + L"\\" + row.Name + L".Info");
      return true;
    }
    error = L"cannot delete " + row.Path;
    return false;
  }
  const std::wstring base = StripSlash(row.Path) + L"\\" + WithoutExtension(row.Name);
  bool ok = true;
  // Either file may be absent without that being an error. After a failed delete the loop still
  // tries the other file, and `error` names the last one that failed.
  for (const wchar_t* ext : {L".zip", L".Reg"}) {
    const std::wstring file = base + ext;
    if (fs_.IsFile(file) && !fs_.Remove(file)) {
      error = L"cannot delete " + file;
      ok = false;
    }
  }
  return ok;
}

void RestoreEngine::ForgetSmartBackup(const std::wstring& infoFile) {
  // No record file means there is no line to drop, and Save is not reached.
  if (!fs_.IsFile(RecordFile())) return;
  TIniFileStore record(RecordFile());
  record.DeleteKey(L"Smart Deleted File", EscapeRecordKey(infoFile));
  record.Save();
}

RegExportResult RestoreEngine::FullBackup(const std::wstring& folder, bool replace, std::wstring& file) {
  const std::wstring target = folder.empty() ? RegScanFolder() : StripSlash(folder);
  // Set before the checks below, so the caller has the intended name even when the backup is
  // refused.
  file = target + L"\\" + NowFileStamp() + L".Reg";
  RegExportResult result;
  if (!fs_.EnsureFolder(target)) {
    result.error = L"cannot create the folder " + target;
    return result;
  }
  if (fs_.Attributes(file) != kNoFileAttributes && !replace) {
    result.error = L"the file exists already (--force replaces it)";
    return result;
  }
  return ExportRegistryToFile(L"", file, true, nullptr, job_);
}

}  // namespace uninstall
