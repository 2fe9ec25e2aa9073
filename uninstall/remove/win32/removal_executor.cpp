#include "uninstall/remove/win32/removal_executor.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/ini_file.h"
#include "guard/win32/process_door_win32.h"
#include "shell/digest/crc32.h"
#include "shell/digest/file_digest.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "uninstall/remove/file_items_remover.h"
#include "uninstall/remove/registry_removal.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/win32/reg_file.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

bool ExportLines(const std::vector<TRemovalRegLine>& lines, const std::wstring& file, TJobContext& job) {
  std::vector<RegExportItem> items;
  for (const auto& line : lines) {
    RegExportItem item;
    item.key = RegKeyText(line.Root, line.Key);
    item.wholeKey = line.IsKey;
    item.valueName = line.ValueName;
    items.push_back(std::move(item));
  }
  const RegExportResult r = ExportRegistryToFile(L"", file, true, &items, job);
  if (r.status != RegExportStatus::Done && r.status != RegExportStatus::Partial) return false;
  // Missing items are nothing to lose; an unreadable part would be lost.
  if (r.report.unreadableParts != 0 || r.report.stopped) return false;
  for (RegItemResult item : r.report.items)
    if (item == RegItemResult::Unreadable || item == RegItemResult::Stopped) return false;
  return true;
}

// Every file and folder of a tree, the folder first; links as items of
// their own, never followed.
void ListTree(TRemovalFs& fs, const std::wstring& folder, std::vector<TArchiveItem>& items) {
  items.push_back({folder, true});
  WalkRemovalTree(fs, folder, [&](const std::wstring& path, uint32_t a) {
    items.push_back({path, IsFolderAttributes(a) && !(a & kAttrReparsePoint)});
  });
}

// Whether files can be made in a folder: a file of a name not taken is
// made and removed again.
bool CanWriteIn(TRemovalFs& fs, const std::wstring& folder) {
  for (int i = 0; i < 100; ++i) {
    const std::wstring probe = folder + L"\\~write-check" + std::to_wstring(i) + L".tmp";
    if (fs.Attributes(probe) != kNoFileAttributes) continue;
    if (!fs.CreateNew(probe, "")) return false;
    fs.Remove(probe);
    return true;
  }
  return false;
}

}  // namespace

bool AppendInfoLine(const std::wstring& infoFile, const TInfoEntry& entry) {
  TRemovalFsWin32 fs;
  return AppendInfoLine(fs, infoFile, entry);
}

bool RecordSmartBackup(TRemovalFs& fs, const std::wstring& backUpDir, const std::wstring& infoFile) {
  const std::wstring record = PrepareBackupRecord(fs, backUpDir);
  if (record.empty()) return false;
  TIniFile ini(record);
  const std::wstring key = EscapeRecordKey(infoFile);
  ini.WriteString(L"Smart Deleted File", key, L"1");
  ini.UpdateFile();
  return ini.ReadString(L"Smart Deleted File", key, L"") == L"1";
}

bool RecordSmartBackup(const std::wstring& backUpDir, const std::wstring& infoFile) {
  TRemovalFsWin32 fs;
  return RecordSmartBackup(fs, backUpDir, infoFile);
}

RemovalExecutor::RemovalExecutor(TJobContext& job, RegistryStore& registry, TRemovalFs& fs)
    : job_(job), registry_(registry), fs_(fs) {
  StopGuardedService = [this](const std::wstring& name) { return guard::StopServiceAndWait(name, job_); };
  DeleteGuardedService = [](const std::wstring& name) { return guard::GuardedDeleteService(name); };
  ServiceKept = [](const std::wstring& name) { return guard::ServiceDeleteRefusal(name); };
  ServiceImages = [](const std::wstring& name) { return guard::ServiceProgramFiles(name); };
  ExportRegistry = [this](const std::vector<TRemovalRegLine>& lines, const std::wstring& file) {
    return ExportLines(lines, file, job_);
  };
}

std::vector<TKeptService> RemovalExecutor::KeptServices(const TRemovalPlan& plan) {
  std::vector<TKeptService> kept;
  if (!ServiceKept) return kept;
  for (const std::wstring& service : plan.Services)
    if (std::wstring why = ServiceKept(service); !why.empty())
      kept.push_back({service, ServiceImages ? ServiceImages(service) : std::vector<std::wstring>(), std::move(why)});
  return kept;
}

std::vector<TRemovalKept> RemovalExecutor::KeepGuardedServices(TRemovalPlan& plan,
                                                                const std::vector<TKeptService>& keptServices) {
  std::vector<TRemovalKept> kept;
  std::vector<std::wstring> services;
  for (const std::wstring& service : plan.Services) {
    const auto k = std::find_if(keptServices.begin(), keptServices.end(),
                                [&](const TKeptService& s) { return AsciiSameText(s.Name, service); });
    if (k == keptServices.end()) {
      services.push_back(service);
      continue;
    }
    const std::wstring& why = k->Reason;
    // Its key and everything below it stay: a key taken from under a
    // service the system still has would break it at the next start.
    const std::wstring own = AsciiLower(L"\\Services\\" + service);
    std::erase_if(plan.RegistryLines, [&](const TRemovalRegLine& line) {
      const std::wstring key = AsciiLower(line.Key);
      const size_t at = key.find(own);
      const bool below = at != std::wstring::npos && (at + own.size() == key.size() || key[at + own.size()] == L'\\');
      if (below)
        kept.push_back({RegKeyText(line.Root, line.Key) + (line.IsKey ? L"" : L"\\" + line.ValueName),
                        L"service " + service + L": " + why});
      return below;
    });
  }
  plan.Services = services;
  return kept;
}

TRemovalResult RemovalExecutor::Run(const TRegDataList& registryItems, const TRegDataList& fileItems,
                                    const TProtectedTargets& protect, const TRemovalOptions& options) {
  TRemovalResult result;
  if (job_.Cancelled()) {
    result.Cancelled = true;
    return result;
  }
  const std::wstring smart = JoinBackupPath(options.BackUpDir, L"Smart Scan");
  const bool folderSet = options.BackupFiles && !options.CompressBackup;
  const std::wstring name = BackupSetName(options.ProgramName, options.Stamp.empty() ? NowFileStamp() : options.Stamp,
                                          [&](const std::wstring& n) {
                                            const std::wstring b = smart + L"\\" + n;
                                            for (const wchar_t* ext : {L"", L".Reg", L".zip", L".Info"})
                                              if (fs_.Attributes(b + ext) != kNoFileAttributes) return true;
                                            return false;
                                          });
  const std::wstring setFolder = folderSet ? smart + L"\\" + name : smart;
  const std::wstring base = setFolder + L"\\" + name;

  TRemovalPlan plan = PlanRemoval(fs_, {registryItems, fileItems, protect, options.BackUpDir, setFolder});
  // A service that stays keeps its program, before anything asks who holds it.
  const std::vector<TKeptService> keptServices = KeptServices(plan);
  KeepServiceFiles(fs_, plan, keptServices, setFolder);
  const std::wstring infoFile = folderSet ? base + L".Info" : std::wstring();
  TFileItemsRemover files(fs_, setFolder, folderSet ? TBackupMode::Move : TBackupMode::None);
  files.AppendIndexLine = [&](const TInfoEntry& entry) { return AppendInfoLine(fs_, infoFile, entry); };
  for (auto& refused : plan.Refused) result.Kept.push_back(std::move(refused));
  if (plan.RegistryLines.empty() && plan.Files.empty()) return result;

  // What can refuse the removal is settled first: a backup that cannot be
  // made must not cost the user the programs the in-use step would end.
  const bool regBackup = options.BackupRegistry && !plan.RegistryLines.empty();
  auto refuse = [&](TBackupRefusal why, std::wstring error) {
    if (folderSet) fs_.RemoveEmptyFolder(setFolder);
    result.Refusal = why;
    result.Error = std::move(error);
    return result;
  };
  if (regBackup || options.BackupFiles) {
    if (!fs_.EnsureFolder(smart)) return refuse(TBackupRefusal::Folder, L"cannot create the backup folder " + smart);
    if (folderSet && !fs_.EnsureFolder(setFolder))
      return refuse(TBackupRefusal::Folder, L"cannot create the backup folder " + setFolder);
    if (!CanWriteIn(fs_, setFolder))
      return refuse(TBackupRefusal::Folder, L"cannot write into the backup folder " + setFolder);
  }
  // The registry backup is the first thing written: the lines are not
  // touched by the in-use step, and an export that fails refuses it all.
  if (regBackup && !ExportRegistry(plan.RegistryLines, base + L".Reg")) {
    if (fs_.Attributes(base + L".Reg") != kNoFileAttributes) fs_.Remove(base + L".Reg");
    return refuse(TBackupRefusal::Registry, L"cannot back up the registry items to " + base + L".Reg");
  }

  // Files in use: the caller may end what holds them; those still held
  // are left alone, since neither a move nor a delete would take them.
  std::vector<std::wstring> inUse;
  for (const auto& f : plan.Files)
    if (!f.IsFolder && fs_.IsFileInUse(f.Path)) inUse.push_back(f.Path);
  for (const auto& p : plan.Covered) {
    if (fs_.IsFile(p) && fs_.IsFileInUse(p)) inUse.push_back(p);
  }
  // A held file inside a planned folder: the folder is taken apart around
  // it (file_items_remover.h).
  std::vector<std::wstring> heldInFolders;
  for (const auto& f : plan.Files)
    if (f.IsFolder) files.CollectHeld(f.Path, heldInFolders);
  for (const auto& p : heldInFolders)
    if (std::none_of(inUse.begin(), inUse.end(), [&](const std::wstring& q) { return AsciiSameText(p, q); }))
      inUse.push_back(p);
  if (!inUse.empty()) {
    result.InUse = inUse;
    if (OnInUse && OnInUse(inUse) == TInUseAnswer::Cancel) {
      // Nothing was removed: the registry backup made for it goes too.
      if (regBackup) fs_.Remove(base + L".Reg");
      if (folderSet) fs_.RemoveEmptyFolder(setFolder);
      result.Cancelled = true;
      return result;
    }
    plan.Files.erase(std::remove_if(plan.Files.begin(), plan.Files.end(),
                                    [&](const TRemovalFile& f) {
                                      if (f.IsFolder || !fs_.IsFileInUse(f.Path)) return false;
                                      result.Kept.push_back({f.Path, L"in use"});
                                      return true;
                                    }),
                     plan.Files.end());
  }
  // After the files in use are left out: a group holding one stays.
  TakeEmptiedGroups(fs_, plan, options.GroupRoots, protect, setFolder);
  for (const auto& f : plan.Files) files.Reserve(f.BackupName);

  result.BackupBase = base;
  total_ = static_cast<int64_t>(plan.RegistryLines.size() + plan.Files.size());
  done_ = 0;

  if (!plan.RegistryLines.empty()) {
    const size_t lines = plan.RegistryLines.size();
    if (job_.Cancelled()) {
      for (const auto& line : plan.RegistryLines)
        result.RegistryKept.push_back(
            {RegKeyText(line.Root, line.Key) + (line.IsKey ? L"" : L"\\" + line.ValueName), L"cancelled"});
      result.Cancelled = true;
    } else {
      std::vector<TRemovalKept> serviceKept = KeepGuardedServices(plan, keptServices);
      for (const auto& service : plan.Services) StopGuardedService(service);
      // Services go before the lines: one still there after its delete
      // keeps its key (and its program, below) as a kept service does.
      std::vector<TKeptService> stayed;
      for (const auto& service : plan.Services) {
        const guard::TDoorResult deleted = DeleteGuardedService(service);
        if (deleted.Gone()) {
          if (deleted.Done()) result.ServicesDeleted.push_back(service);
          continue;
        }
        std::wstring why = deleted.Refused() ? std::wstring(L"the door refused to delete it")
                                             : std::wstring(L"its delete failed");
        if (!deleted.Why.empty()) why += L": " + deleted.Why;
        stayed.push_back({service, ServiceImages ? ServiceImages(service) : std::vector<std::wstring>(), why});
      }
      std::vector<TRemovalKept> stayedKept = KeepGuardedServices(plan, stayed);
      const TRegistryRemoval removal = RemoveRegistryLines(registry_, plan.RegistryLines, nullptr);
      result.RegistryRemoved = removal.Removed;
      result.RegistryKept = removal.Kept;
      result.RegistryKept.insert(result.RegistryKept.end(), serviceKept.begin(), serviceKept.end());
      result.RegistryKept.insert(result.RegistryKept.end(), stayedKept.begin(), stayedKept.end());
      KeepStayedServiceFiles(plan, files, stayed, setFolder, result);
    }
    done_ += static_cast<int64_t>(lines);
    if (!result.Cancelled && !job_.Step(done_, total_)) result.Cancelled = true;
  }

  if (!result.Cancelled) {
    if (options.BackupFiles && options.CompressBackup) {
      RemoveCompressed(plan, base + L".zip", result);
    } else {
      RemoveFiles(plan, files, result);
    }
  }
  if (folderSet) {
    if (fs_.Attributes(base + L".Info") != kNoFileAttributes) {
      if (!RecordSmartBackup(fs_, options.BackUpDir, base + L".Info"))
        result.Kept.push_back({base + L".Info", L"not recorded in BackupRecord.ini"});
    } else {
      fs_.RemoveEmptyFolder(setFolder);  // nothing was backed up
    }
  }
  // A file a holder kept after OnInUse names that holder.
  if (InUseReason)
    for (auto& k : result.Kept)
      if (k.Reason == L"in use")
        if (const std::wstring why = InUseReason(k.Path); !why.empty()) k.Reason = L"in use by " + why;
  return result;
}

void RemovalExecutor::KeepStayedServiceFiles(TRemovalPlan& plan, TFileItemsRemover& files,
                                             const std::vector<TKeptService>& stayed, const std::wstring& setFolder,
                                             TRemovalResult& result) {
  if (stayed.empty()) return;
  const size_t refusedBefore = plan.Refused.size();
  KeepServiceFiles(fs_, plan, stayed, setFolder);
  for (size_t i = refusedBefore; i < plan.Refused.size(); ++i) result.Kept.push_back(plan.Refused[i]);
  // A folder taken apart around the program is planned again as its parts.
  for (const auto& f : plan.Files) files.Reserve(f.BackupName);
}

void RemovalExecutor::RemoveFiles(const TRemovalPlan& plan, TFileItemsRemover& files, TRemovalResult& result) {
  for (size_t i = 0; i < plan.Files.size(); ++i) {
    if (job_.Cancelled() || !job_.Step(++done_, total_)) {
      result.Cancelled = true;
      for (; i < plan.Files.size(); ++i) result.Kept.push_back({plan.Files[i].Path, L"cancelled"});
      return;
    }
    files.Remove(plan.Files[i], result.Removed, result.Kept);
  }
}

void RemovalExecutor::RemoveCompressed(const TRemovalPlan& plan, const std::wstring& archive, TRemovalResult& result) {
  std::vector<TArchiveItem> items;
  std::vector<std::wstring> specs;
  for (const auto& f : plan.Files) {
    specs.push_back(f.Path);
    if (f.IsFolder) {
      ListTree(fs_, f.Path, items);
    } else {
      items.push_back({f.Path, false});
    }
  }
  if (items.empty()) return;
  TArchivedEntries entries;
  bool written = false;
  try {
    arc::TZip zip;
    zip.ArchiveFile = archive;
    zip.DateAttribute = arc::daFileDate;
    zip.StoredDirNames = arc::sdAbsolute;
    zip.SetCompressMethod(arc::cmDeflate);
    zip.RecurseDirs = true;
    zip.StoreEmptySubDirs = true;
    zip.Switch = arc::swAdd;
    zip.AttributesEx = 0;
    for (auto a : {arc::fsZeroAttr, arc::fsArchive, arc::fsDirectory, arc::fsHidden, arc::fsReadOnly, arc::fsSysFile}) {
      zip.SetAttribute(a, true);
      zip.SetAttributeEx(a, false);
    }
    zip.FileSpec = specs;
    zip.OnProgress = [&](int, int) {
      job_.Pump();
      if (job_.Cancelled()) zip.Cancel();
    };
    zip.Compress();
    if (!job_.Cancelled()) {
      arc::TZipView view;
      view.ArchiveFile = archive;
      view.FileSpec = {L"*.*"};
      view.ShowEmptyDirs = true;
      view.OnRead = [&](const arc::TZipEntry& e, int) { entries.Add(e.name, e.uncompressedSize, e.crc); };
      written = view.ReadDirectory() && view.Directory().damage == 0;
    }
  } catch (const std::exception&) {
    written = false;
  }
  if (job_.Cancelled()) {
    result.Cancelled = true;
    for (const auto& f : plan.Files) result.Kept.push_back({f.Path, L"cancelled"});
    return;
  }
  if (!written) {
    for (const auto& f : plan.Files) result.Kept.push_back({f.Path, L"the archive could not be written"});
    return;
  }
  // A file counts as archived only with its size and CRC as they are now.
  auto verified = [&](const std::wstring& entry) { return entries.Verified(fs_, entry); };
  auto removeFile = [&](const std::wstring& path, const std::wstring& entry) {
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!entries.Find(entry, size, crc)) return TArchivedFile::NotArchived;
    return CheckAndDeleteArchived(fs_, path, size, crc);
  };
  done_ = total_ - 1;
  job_.Progress(done_, total_);
  TArchiveDeletion deletion = DeleteArchivedItems(fs_, items, verified, removeFile);
  for (auto& p : deletion.Removed) result.Removed.push_back(std::move(p));
  for (auto& k : deletion.Kept) result.Kept.push_back(std::move(k));
  done_ = total_;
  job_.Progress(done_, total_);
}

}  // namespace uninstall
