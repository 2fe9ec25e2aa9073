#include "uninstall/restore/win32/restore_engine.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "archive/unzip.h"
#include "archive/zip_view.h"
#include "base/stream.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/ini_file.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "shell/zip_wrappers.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/restore/restore_target.h"
#include "uninstall/restore/restored_services.h"
#include "uninstall/restore/win32/service_manager_win32.h"
#include "uninstall/scan/target_classifier.h"
#include "uninstall/scan/win32/scan_fs_win32.h"
#include "uninstall/win32/win32_registry_store.h"

namespace {

std::wstring StripSlash(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return s;
}

std::wstring Extension(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

std::wstring WithoutExtension(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

const wchar_t* const kRecordSections[] = {L"", L"Junk File", L"Duplicate File"};

// The whole file, replaced in one step so a failure leaves the old one.
bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  const std::wstring temp = path + L".tmp";
  {
    fw::Handle file(::CreateFileW(fw::LongPath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(file.Get())) {
      file.Reset();
      fw::RemoveFile(temp);
      return false;
    }
  }
  if (fw::RenameReplacing(temp, path)) return true;
  fw::RemoveFile(temp);
  return false;
}

std::wstring AsideName(TRemovalFs& fs, const std::wstring& path) {
  std::wstring aside = path + L".restore-aside";
  for (int n = 1; fs.Attributes(aside) != kScanNoAttributes; ++n) aside = path + L".restore-aside_" + std::to_wstring(n);
  return aside;
}

}  // namespace

RestoreEngine::RestoreEngine(TJobContext& job, TRemovalFs& fs, std::wstring backUpDir)
    : job_(job), fs_(fs), root_(StripSlash(std::move(backUpDir))) {}

std::vector<TBackupRow> RestoreEngine::ListRows(TBackupPage page) {
  std::vector<TBackupRow> rows;
  if (page == kPageRegistry) {
    fw::DirIterator it(RegScanFolder());
    while (it.Next()) {
      const fw::DirEntry& e = it.Entry();
      if (e.IsDirectory() || Upper(Extension(e.name)) != L".REG") continue;
      rows.push_back({e.name, RegScanFolder() + L"\\" + e.name, false, static_cast<int64_t>(e.size)});
    }
    std::sort(rows.begin(), rows.end(),
              [](const TBackupRow& a, const TBackupRow& b) { return Upper(a.Name) < Upper(b.Name); });
    return rows;
  }
  if (page == kPageJunk || page == kPageDuplicate) {
    if (!fw::FileExists(RecordFile())) return rows;
    TIniFile ini(RecordFile());
    const std::wstring section = kRecordSections[page];
    for (const std::wstring& key : ini.ReadSection(section)) {
      std::wstring path = key;
      std::replace(path.begin(), path.end(), L'?', L'=');
      if (!fw::FileExists(path)) {
        ini.DeleteKey(section, key);  // the backup is gone: so is its record
        continue;
      }
      rows.push_back({path.substr(path.find_last_of(L'\\') + 1), path, false, ini.ReadInteger(section, key, -1)});
    }
    return rows;
  }
  std::vector<fw::DirEntry> entries;
  fw::DirIterator it(SmartScanFolder());
  while (it.Next()) entries.push_back(it.Entry());
  std::sort(entries.begin(), entries.end(),
            [](const fw::DirEntry& a, const fw::DirEntry& b) { return Upper(a.name) < Upper(b.name); });
  std::vector<std::wstring> paired;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const std::wstring path = SmartScanFolder() + L"\\" + e->name;
    if (e->IsDirectory()) {
      if (!e->IsReparsePoint() && fw::FileExists(path + L"\\" + e->name + L".Info"))
        rows.push_back({e->name, path + L"\\", true, -1});
      continue;
    }
    const std::wstring ext = Upper(Extension(e->name));
    if (ext != L".ZIP" && ext != L".REG") continue;
    const std::wstring base = Upper(WithoutExtension(e->name));
    if (std::find(paired.begin(), paired.end(), base) != paired.end()) continue;
    paired.push_back(base);
    rows.push_back({e->name, SmartScanFolder() + L"\\", false, static_cast<int64_t>(e->size)});
  }
  return rows;
}

TReplaceAnswer RestoreEngine::Ask(const std::wstring& path, bool& all) {
  if (all) return TReplaceAnswer::Yes;
  TReplaceAnswer answer = AskReplace ? AskReplace(path) : TReplaceAnswer::No;
  if (answer == TReplaceAnswer::All) {
    all = true;
    answer = TReplaceAnswer::Yes;
  }
  return answer;
}

const TProtectedTargets& RestoreEngine::Protection() {
  if (!Protect) {
    // A few short listings of the profile folders: no step of the restore's
    // own job, whose steps are its lines and entries.
    TJobContext listing;
    TScanFsWin32 fs;
    const TScanFolders folders = CollectSystemFolders(fs);
    Protect = std::make_shared<const TProtectedTargets>(CollectProtectedFolders(fs, folders.AllFolders(), listing),
                                                         RunningProgramFolder());
  }
  return *Protect;
}

TImportOutcome RestoreEngine::Import(const std::wstring& regFile, TSetRestore& out) {
  const RegImportResult r = ImportRegFile(regFile, job_);
  const TImportOutcome outcome = r.Complete() ? TImportOutcome::Complete
                                 : r.opened && r.counts.Changed() ? TImportOutcome::Partial
                                                                  : TImportOutcome::Failed;
  if (outcome == TImportOutcome::Failed) return outcome;
  // The keys of removed services are back; the service manager does not
  // read them until the system starts again.
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(regFile);
  } catch (const std::exception&) {
    return outcome;
  }
  const std::vector<std::wstring> services =
      ServicesInRegText(std::string_view(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.Bytes().size()));
  if (services.empty()) return outcome;
  Win32RegistryStore registry;
  TServiceManagerWin32 manager;
  TServicesBack back = RegisterRestoredServices(registry, manager, services);
  out.ServicesRestored = std::move(back.Registered);
  out.ServicesAfterRestart = std::move(back.AfterRestart);
  for (auto& k : back.KeyChanged) out.Kept.push_back(std::move(k));
  return outcome;
}

TSetRestore RestoreEngine::RestoreBackup(const TBackupRow& row) {
  if (row.IsFolder) {
    const std::wstring folder = StripSlash(row.Path);
    return RestoreFolder(folder, folder + L"\\" + row.Name + L".Info", folder + L"\\" + row.Name + L".Reg");
  }
  return RestoreLoose(StripSlash(row.Path) + L"\\" + WithoutExtension(row.Name));
}

TSetRestore RestoreEngine::RestoreInfoFiles(const std::wstring& infoFile) {
  const size_t slash = infoFile.find_last_of(L'\\');
  return RestoreFolder(slash == std::wstring::npos ? std::wstring() : infoFile.substr(0, slash), infoFile,
                       std::wstring());
}

TSetRestore RestoreEngine::RestoreFolder(const std::wstring& folder, const std::wstring& infoFile,
                                         const std::wstring& regFile) {
  TSetRestore out;
  if (!fw::FileExists(infoFile)) {
    out.Kept.push_back({infoFile, L"index missing"});
    return out;
  }
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(infoFile);
  } catch (const std::exception&) {
    out.Kept.push_back({infoFile, L"index unreadable"});
    return out;
  }
  const TInfoContent index =
      DecodeInfo(std::string_view(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.Bytes().size()));
  for (const auto& p : index.Problems)
    out.Kept.push_back({infoFile + L" line " + std::to_wstring(p.Line), p.Reason});

  const bool hasReg = !regFile.empty() && fw::FileExists(regFile);
  TRestoreSeams seams{fs_, Protection(), root_, AskReplace, nullptr, nullptr};
  if (hasReg) seams.ImportRegistry = [&] { return Import(regFile, out); };
  seams.Step = [&](size_t done, size_t total) {
    return !job_.Cancelled() && job_.Step(static_cast<int64_t>(done) + 1, static_cast<int64_t>(total));
  };
  const TRestoreResult r = RestoreFolderSet(seams, folder, index);
  out.Restored = r.Restored;
  for (const auto& k : r.Kept) out.Kept.push_back(k);
  out.Import = r.Import;
  out.Cancelled = r.Cancelled;
  if (r.SetComplete) {
    fw::RemoveFile(infoFile);
    if (hasReg) fw::RemoveFile(regFile);
    // A restore by index alone leaves the folder to its owner.
    out.SetRemoved = regFile.empty() ? !fw::PathExists(infoFile) : fs_.RemoveEmptyFolder(folder);
    if (!out.SetRemoved) out.Kept.push_back({folder, L"backup folder not empty"});
    return out;
  }
  // Lines that could not be read stay as they were: the index is left
  // whole for them. Otherwise it keeps just what is still to restore.
  if (index.Problems.empty() && !WriteWhole(infoFile, EncodeInfo(r.Remaining)))
    out.Kept.push_back({infoFile, L"index could not be rewritten"});
  return out;
}

TSetRestore RestoreEngine::RestoreLoose(const std::wstring& base) {
  TSetRestore out;
  const std::wstring regFile = base + L".Reg", zipFile = base + L".zip";
  const bool hasReg = fw::FileExists(regFile), hasZip = fw::FileExists(zipFile);
  if (!hasReg && !hasZip) {
    out.Kept.push_back({base, L"backup missing"});
    return out;
  }
  bool whole = true;
  if (hasZip) {
    struct Entry {
      std::wstring name;
      bool folder;
    };
    std::vector<Entry> entries;
    bool readable = false;
    try {
      arc::TZipView view;
      view.ArchiveFile = zipFile;
      view.FileSpec = {L"*.*"};
      view.ShowEmptyDirs = true;
      view.OnRead = [&](const arc::TZipEntry& e, int) {
        entries.push_back({e.name, !e.name.empty() && (e.name.back() == L'/' || e.name.back() == L'\\')});
      };
      readable = view.ReadDirectory() && view.Directory().damage == 0;
    } catch (const std::exception&) {
      readable = false;
    }
    if (!readable) {
      out.Kept.push_back({zipFile, L"the archive is damaged or unreadable"});
      whole = false;
      entries.clear();
    }
    // Which entries go where: each is checked before extraction, an
    // existing file is asked about and moved aside, then extracted per drive.
    std::map<wchar_t, std::vector<std::wstring>> byDrive;
    struct Pending {
      std::wstring target, aside;
    };
    std::vector<Pending> pending;
    bool all = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (job_.Cancelled() || !job_.Step(static_cast<int64_t>(i) + 1, static_cast<int64_t>(entries.size()))) {
        out.Cancelled = true;
        break;
      }
      const Entry& e = entries[i];
      std::wstring why;
      const std::wstring written = ArchiveEntryPath(e.name, why);
      if (written.empty()) {
        out.Kept.push_back({e.name, why});
        whole = false;
        continue;
      }
      std::wstring target;
      why = RestoreTargetRefusal(written, Protection(), root_, target);
      if (!why.empty()) {
        out.Kept.push_back({written, why});
        whole = false;
        continue;
      }
      if (e.folder) {
        if (fw::ForceDirectories(target)) {
          out.Restored.push_back(target);
        } else {
          out.Kept.push_back({target, L"folder could not be created"});
          whole = false;
        }
        continue;
      }
      std::wstring aside;
      if (fs_.Attributes(target) != kScanNoAttributes) {
        const TReplaceAnswer answer = Ask(target, all);
        if (answer == TReplaceAnswer::Cancel) {
          out.Cancelled = true;
          break;
        }
        if (answer == TReplaceAnswer::No) {
          out.Kept.push_back({target, L"not replaced"});
          whole = false;
          continue;
        }
        aside = AsideName(fs_, target);
        if (!fs_.Move(target, aside)) {
          out.Kept.push_back({target, L"the current item could not be moved aside"});
          whole = false;
          continue;
        }
      }
      byDrive[static_cast<wchar_t>(e.name[0] & ~0x20)].push_back(e.name);
      pending.push_back({target, aside});
    }
    for (const auto& [drive, names] : byDrive) {
      // Each entry by its own name, never as a mask; and nothing that
      // exists by now is replaced: what the user agreed to replace was
      // moved aside above, what they declined stays. What did not come
      // out is found missing below.
      arc::TUnZip unzip;
      unzip.OverwriteMode = arc::omSkip;
      ExtractEntriesFromZip(unzip, zipFile, std::wstring(1, drive) + L":\\", names);
    }
    for (const Pending& p : pending) {
      if (fs_.Attributes(p.target) != kScanNoAttributes) {
        if (!p.aside.empty() && !fs_.Remove(p.aside)) out.Kept.push_back({p.aside, L"replaced copy could not be deleted"});
        out.Restored.push_back(p.target);
      } else {
        if (!p.aside.empty()) fs_.Move(p.aside, p.target);  // the current copy goes back
        out.Kept.push_back({p.target, L"could not be extracted"});
        whole = false;
      }
    }
  }
  if (hasReg && !out.Cancelled) out.Import = Import(regFile, out);
  if (hasReg && out.Import != TImportOutcome::Complete) whole = false;
  if (out.Cancelled || !whole) return out;
  bool removed = true;
  if (hasZip) removed = fs_.Remove(zipFile) && removed;
  if (hasReg) removed = fs_.Remove(regFile) && removed;
  out.SetRemoved = removed;
  return out;
}

bool RestoreEngine::RemoveBackup(TBackupPage page, const TBackupRow& row, std::wstring& error) {
  if (page == kPageJunk || page == kPageDuplicate) {
    TIniFile ini(RecordFile());
    ini.DeleteKey(kRecordSections[page], EscapeRecordKey(row.Path));
    return true;
  }
  if (page == kPageRegistry) {
    if (fs_.Remove(row.Path)) return true;
    error = L"cannot delete " + row.Path;
    return false;
  }
  if (row.IsFolder) {
    if (DeleteFolderTree(StripSlash(row.Path)) && !fw::PathExists(StripSlash(row.Path))) return true;
    error = L"cannot delete " + row.Path;
    return false;
  }
  const std::wstring base = StripSlash(row.Path) + L"\\" + WithoutExtension(row.Name);
  bool ok = true;
  for (const wchar_t* ext : {L".zip", L".Reg"}) {
    const std::wstring file = base + ext;
    if (fw::FileExists(file) && !fs_.Remove(file)) {
      error = L"cannot delete " + file;
      ok = false;
    }
  }
  return ok;
}

RegExportResult RestoreEngine::FullBackup(const std::wstring& folder, bool replace, std::wstring& file) {
  const std::wstring target = folder.empty() ? RegScanFolder() : StripSlash(folder);
  file = target + L"\\" + NowFileStamp() + L".Reg";
  RegExportResult result;
  if (!fw::ForceDirectories(target)) {
    result.error = L"cannot create the folder " + target;
    return result;
  }
  if (fw::PathExists(file) && !replace) {
    result.error = L"the file exists already (--force replaces it)";
    return result;
  }
  return ExportRegistryToFile(L"", file, true, nullptr, job_);
}
