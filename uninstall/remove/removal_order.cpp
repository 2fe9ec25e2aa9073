#include "uninstall/remove/removal_order.h"

#include <algorithm>
#include <utility>

#include "base/file_attributes.h"
#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/registry/reg_backup_links.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/registry_removal.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

std::wstring LineText(const TRemovalRegLine& line) {
  return RegKeyText(line.Root, line.Key) + (line.IsKey ? L"" : L"\\" + line.ValueName);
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

bool SamePath(const std::wstring& a, const std::wstring& b) { return AsciiSameText(a, b); }

}  // namespace

TRemovalOrder::TRemovalOrder(TJobContext& job, RegistryStore& registry, TRemovalFs& fs, TRemovalSystem& system)
    : job_(job), registry_(registry), fs_(fs), system_(system) {}

TRemovalResult TRemovalOrder::Run(const TRegDataList& registryItems, const TRegDataList& fileItems,
                                  const TProtectedTargets& protect, const TRemovalOptions& options) {
  result_ = {};
  plan_ = {};
  files_.reset();
  keptServices_.clear();
  linesCancelled_ = false;
  done_ = total_ = 0;
  protect_ = &protect;
  options_ = &options;
  if (job_.Cancelled()) {
    result_.Cancelled = true;
    return std::move(result_);
  }
  NameTheSet();
  if (Plan(registryItems, fileItems) && PrepareBackups() && AskAboutFilesInUse()) {
    TakeGroupsAndReserveNames();
    RemoveServicesAndLines();
    if (!result_.Cancelled) {
      if (options.BackupFiles && options.CompressBackup) {
        RemoveCompressed();
      } else {
        RemoveFiles();
      }
    }
    RemoveUninstallEntry();
    RecordTheSet();
    NameTheHolders();
  }
  return std::move(result_);
}

void TRemovalOrder::NameTheSet() {
  smart_ = JoinBackupPath(options_->BackUpDir, L"Smart Scan");
  folderSet_ = options_->BackupFiles && !options_->CompressBackup;
  const std::wstring name = BackupSetName(
      options_->ProgramName, options_->Stamp.empty() ? system_.Stamp() : options_->Stamp, [&](const std::wstring& n) {
        const std::wstring b = smart_ + L"\\" + n;
        for (const wchar_t* ext : {L"", L".Reg", L".zip", L".Info"})
          if (fs_.Attributes(b + ext) != kNoFileAttributes) return true;
        return false;
      });
  setFolder_ = folderSet_ ? smart_ + L"\\" + name : smart_;
  base_ = setFolder_ + L"\\" + name;
}

// False when there is nothing to remove.
bool TRemovalOrder::Plan(const TRegDataList& registryItems, const TRegDataList& fileItems) {
  plan_ = PlanRemoval(fs_, {registryItems, fileItems, *protect_, options_->BackUpDir, setFolder_});
  // A service that stays keeps its program, before anything asks who holds it.
  keptServices_ = KeptServices();
  KeepServiceFiles(fs_, plan_, keptServices_, setFolder_);
  const std::wstring infoFile = folderSet_ ? base_ + L".Info" : std::wstring();
  files_.emplace(fs_, setFolder_, folderSet_ ? TBackupMode::Move : TBackupMode::None);
  files_->AppendIndexLine = [this, infoFile](const TInfoEntry& entry) { return AppendInfoLine(fs_, infoFile, entry); };
  for (auto& refused : plan_.Refused) result_.Kept.push_back(std::move(refused));
  return !plan_.RegistryLines.empty() || !plan_.Files.empty();
}

// What can refuse the removal is settled first: a backup that cannot be
// made must not cost the user the programs the in-use step would end.
bool TRemovalOrder::PrepareBackups() {
  if (options_->BackupRegistry) KeepLinkedLines();
  regBackup_ = options_->BackupRegistry && !plan_.RegistryLines.empty();
  if (regBackup_ || options_->BackupFiles) {
    if (!fs_.EnsureFolder(smart_)) return Refuse(TBackupRefusal::Folder, L"cannot create the backup folder " + smart_);
    if (folderSet_ && !fs_.EnsureFolder(setFolder_))
      return Refuse(TBackupRefusal::Folder, L"cannot create the backup folder " + setFolder_);
    if (!CanWriteIn(fs_, setFolder_))
      return Refuse(TBackupRefusal::Folder, L"cannot write into the backup folder " + setFolder_);
  }
  // The registry backup is the first thing written: the lines are not
  // touched by the in-use step, and an export that fails refuses it all.
  if (regBackup_ && !system_.ExportRegistry(plan_.RegistryLines, base_ + L".Reg")) {
    if (fs_.Attributes(base_ + L".Reg") != kNoFileAttributes) fs_.Remove(base_ + L".Reg");
    return Refuse(TBackupRefusal::Registry, L"cannot back up the registry items to " + base_ + L".Reg");
  }
  return true;
}

// A line whose backup would be written through a registry link stays: the
// backup cannot bring the link back, and one read through it would hold
// another key's values under the line's name. (Without a backup the door
// deletes a link as the link, and refuses one on the way.)
void TRemovalOrder::KeepLinkedLines() {
  std::erase_if(plan_.RegistryLines, [&](const TRemovalRegLine& line) {
    const std::wstring why = RegBackupLinkRefusal(registry_, line.Root, line.Key, line.IsKey);
    if (why.empty()) return false;
    result_.RegistryKept.push_back({LineText(line), why + L"; it is neither backed up nor deleted"});
    return true;
  });
}

bool TRemovalOrder::Refuse(TBackupRefusal why, std::wstring error) {
  if (folderSet_) fs_.RemoveEmptyFolder(setFolder_);
  result_.Refusal = why;
  result_.Error = std::move(error);
  return false;
}

std::vector<std::wstring> TRemovalOrder::FilesInUse() {
  std::vector<std::wstring> inUse;
  for (const auto& f : plan_.Files)
    if (!f.IsFolder && fs_.IsFileInUse(f.Path)) inUse.push_back(f.Path);
  for (const auto& p : plan_.Covered) {
    if (fs_.IsFile(p) && fs_.IsFileInUse(p)) inUse.push_back(p);
  }
  // A held file inside a planned folder: the folder is taken apart around
  // it (file_items_remover.h).
  std::vector<std::wstring> heldInFolders;
  for (const auto& f : plan_.Files)
    if (f.IsFolder) files_->CollectHeld(f.Path, heldInFolders);
  for (const auto& p : heldInFolders)
    if (std::none_of(inUse.begin(), inUse.end(), [&](const std::wstring& q) { return SamePath(p, q); }))
      inUse.push_back(p);
  return inUse;
}

// Files in use: the caller may end what holds them; those still held are
// left alone, since neither a move nor a delete would take them. False
// when the caller cancels.
bool TRemovalOrder::AskAboutFilesInUse() {
  const std::vector<std::wstring> inUse = FilesInUse();
  if (inUse.empty()) return true;
  result_.InUse = inUse;
  if (OnInUse && OnInUse(inUse) == TInUseAnswer::Cancel) {
    // Nothing was removed: the registry backup made for it goes too.
    if (regBackup_) fs_.Remove(base_ + L".Reg");
    if (folderSet_) fs_.RemoveEmptyFolder(setFolder_);
    result_.Cancelled = true;
    return false;
  }
  std::erase_if(plan_.Files, [&](const TRemovalFile& f) {
    if (f.IsFolder || !fs_.IsFileInUse(f.Path)) return false;
    result_.Kept.push_back({f.Path, L"in use"});
    return true;
  });
  return true;
}

void TRemovalOrder::TakeGroupsAndReserveNames() {
  // After the files in use are left out: a group holding one stays.
  TakeEmptiedGroups(fs_, plan_, options_->GroupRoots, *protect_, setFolder_);
  for (const auto& f : plan_.Files) files_->Reserve(f.BackupName);
  result_.BackupBase = base_;
  total_ = static_cast<int64_t>(plan_.RegistryLines.size() + plan_.Files.size());
  done_ = 0;
}

std::vector<TKeptService> TRemovalOrder::KeptServices() {
  std::vector<TKeptService> kept;
  for (const std::wstring& service : plan_.Services)
    if (std::wstring why = system_.ServiceKept(service); !why.empty())
      kept.push_back({service, system_.ServiceImages(service), std::move(why)});
  return kept;
}

std::vector<TRemovalKept> TRemovalOrder::KeepGuardedServices(const std::vector<TKeptService>& keptServices) {
  std::vector<TRemovalKept> kept;
  std::vector<std::wstring> services;
  for (const std::wstring& service : plan_.Services) {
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
    std::erase_if(plan_.RegistryLines, [&](const TRemovalRegLine& line) {
      const std::wstring key = AsciiLower(line.Key);
      const size_t at = key.find(own);
      const bool below = at != std::wstring::npos && (at + own.size() == key.size() || key[at + own.size()] == L'\\');
      if (below) kept.push_back({LineText(line), L"service " + service + L": " + why});
      return below;
    });
  }
  plan_.Services = services;
  return kept;
}

std::vector<TKeptService> TRemovalOrder::RemoveServices() {
  std::vector<TKeptService> stayed;
  for (const auto& service : plan_.Services) {
    const TDoorResult deleted = system_.RemoveService(service);
    if (deleted.Gone()) {
      if (deleted.Done()) result_.ServicesDeleted.push_back(service);
      continue;
    }
    std::wstring why =
        deleted.Refused() ? std::wstring(L"the door refused to delete it") : std::wstring(L"its delete failed");
    if (!deleted.Why.empty()) why += L": " + deleted.Why;
    stayed.push_back({service, system_.ServiceImages(service), why});
  }
  return stayed;
}

std::vector<TRemovalRegLine> TRemovalOrder::Lines(bool uninstallEntry) const {
  std::vector<TRemovalRegLine> lines;
  for (const auto& line : plan_.RegistryLines)
    if (line.UninstallEntry == uninstallEntry) lines.push_back(line);
  return lines;
}

void TRemovalOrder::RemoveServicesAndLines() {
  if (plan_.RegistryLines.empty()) return;
  const size_t lines = plan_.RegistryLines.size();
  if (job_.Cancelled()) {
    for (const auto& line : plan_.RegistryLines) result_.RegistryKept.push_back({LineText(line), L"cancelled"});
    result_.Cancelled = linesCancelled_ = true;
  } else {
    std::vector<TRemovalKept> serviceKept = KeepGuardedServices(keptServices_);
    for (const auto& service : plan_.Services) system_.StopService(service);
    // Services go before the lines: one still there after its delete
    // keeps its key (and its program, below) as a kept service does.
    const std::vector<TKeptService> stayed = RemoveServices();
    std::vector<TRemovalKept> stayedKept = KeepGuardedServices(stayed);
    const TRegistryRemoval removal = RemoveRegistryLines(registry_, Lines(false), nullptr);
    result_.RegistryRemoved = removal.Removed;
    result_.RegistryKept.insert(result_.RegistryKept.end(), removal.Kept.begin(), removal.Kept.end());
    result_.RegistryKept.insert(result_.RegistryKept.end(), serviceKept.begin(), serviceKept.end());
    result_.RegistryKept.insert(result_.RegistryKept.end(), stayedKept.begin(), stayedKept.end());
    KeepStayedServiceFiles(stayed);
  }
  done_ += static_cast<int64_t>(lines);
  if (!result_.Cancelled && !job_.Step(done_, total_)) result_.Cancelled = true;
}

void TRemovalOrder::KeepStayedServiceFiles(const std::vector<TKeptService>& stayed) {
  if (stayed.empty()) return;
  const size_t refusedBefore = plan_.Refused.size();
  KeepServiceFiles(fs_, plan_, stayed, setFolder_);
  for (size_t i = refusedBefore; i < plan_.Refused.size(); ++i) result_.Kept.push_back(plan_.Refused[i]);
  // A folder taken apart around the program is planned again as its parts.
  for (const auto& f : plan_.Files) files_->Reserve(f.BackupName);
}

void TRemovalOrder::RemoveFiles() {
  for (size_t i = 0; i < plan_.Files.size(); ++i) {
    if (job_.Cancelled() || !job_.Step(++done_, total_)) {
      result_.Cancelled = true;
      for (; i < plan_.Files.size(); ++i) result_.Kept.push_back({plan_.Files[i].Path, L"cancelled"});
      return;
    }
    files_->Remove(plan_.Files[i], result_.Removed, result_.Kept);
  }
}

void TRemovalOrder::RemoveCompressed() {
  std::vector<TArchiveItem> items;
  std::vector<std::wstring> specs;
  for (const auto& f : plan_.Files) {
    specs.push_back(f.Path);
    if (f.IsFolder) {
      ListTree(fs_, f.Path, items);
    } else {
      items.push_back({f.Path, false});
    }
  }
  if (items.empty()) return;
  TArchivedEntries entries;
  const bool written = system_.WriteArchive(base_ + L".zip", specs, entries, job_) && !job_.Cancelled();
  if (job_.Cancelled()) {
    result_.Cancelled = true;
    for (const auto& f : plan_.Files) result_.Kept.push_back({f.Path, L"cancelled"});
    return;
  }
  if (!written) {
    for (const auto& f : plan_.Files) result_.Kept.push_back({f.Path, L"the archive could not be written"});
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
  for (auto& p : deletion.Removed) result_.Removed.push_back(std::move(p));
  for (auto& k : deletion.Kept) result_.Kept.push_back(std::move(k));
  done_ = total_;
  job_.Progress(done_, total_);
}

std::wstring TRemovalOrder::ProgramFolderLeft() const {
  for (const std::wstring& raw : options_->ProgramFolders) {
    const std::wstring folder = ExcludeTrailingPathDelimiter(raw);
    if (folder.empty()) continue;
    // What is kept and not there (a line found missing) keeps nothing.
    for (const TRemovalKept& k : result_.Kept)
      if (PathHasPrefix(k.Path, folder) && fs_.Attributes(k.Path) != kNoFileAttributes) return folder;
  }
  return {};
}

// The Uninstall entry is what lets the user find the program again: it
// goes only with the last file of the program's own folder.
void TRemovalOrder::RemoveUninstallEntry() {
  const std::vector<TRemovalRegLine> entry = Lines(true);
  if (entry.empty() || linesCancelled_) return;
  std::wstring why;
  if (result_.Cancelled || job_.Cancelled()) {
    result_.Cancelled = true;
    why = L"cancelled";
  } else if (const std::wstring folder = ProgramFolderLeft(); !folder.empty()) {
    why = L"the program's files in " + folder + L" stay; the next removal takes it with them";
  }
  if (!why.empty()) {
    for (const auto& line : entry) result_.RegistryKept.push_back({LineText(line), why});
    return;
  }
  const TRegistryRemoval removal = RemoveRegistryLines(registry_, entry, nullptr);
  result_.RegistryRemoved += removal.Removed;
  result_.RegistryKept.insert(result_.RegistryKept.end(), removal.Kept.begin(), removal.Kept.end());
}

void TRemovalOrder::RecordTheSet() {
  if (!folderSet_) return;
  if (fs_.Attributes(base_ + L".Info") != kNoFileAttributes) {
    if (!system_.RecordSet(options_->BackUpDir, base_ + L".Info"))
      result_.Kept.push_back({base_ + L".Info", L"not recorded in BackupRecord.ini"});
  } else {
    fs_.RemoveEmptyFolder(setFolder_);  // nothing was backed up
  }
}

// A file a holder kept after OnInUse names that holder.
void TRemovalOrder::NameTheHolders() {
  if (!InUseReason) return;
  for (auto& k : result_.Kept)
    if (k.Reason == L"in use")
      if (const std::wstring why = InUseReason(k.Path); !why.empty()) k.Reason = L"in use by " + why;
}

}  // namespace uninstall
