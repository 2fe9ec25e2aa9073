/*
 * Carries out a removal on the real machine by lending Windows-specific acts to TRemovalOrder,
 * which decides their sequence. Run builds a TSystem around the executor and hands it to the
 * order; when the order asks for an act, TSystem forwards it to a replaceable hook or to the
 * archive and record functions here. Both backup writers, for registry lines and for files, answer
 * with a plain bool that is true only after their results were checked.
 */
#include "uninstall/remove/win32/removal_executor.h"

#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/reg_vocabulary.h"
#include "framework/ini_file.h"
#include "guard/win32/process_door_win32.h"
#include "shell/win32/shell_helpers.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/win32/reg_file.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

// One bad line fails the whole list: if one of three comes back Unreadable, the answer is false
// even though the file may hold the other two. Partial is therefore accepted only after the
// report's parts and items have been looked through.
bool ExportLines(const std::vector<TRemovalRegLine>& lines, const std::wstring& file, TJobContext& job) {
  std::vector<RegExportItem> items;
  for (const auto& line : lines) {
    RegExportItem item;
    item.key = RegKeyText(line.Root, line.Key);
    item.wholeKey = line.IsKey;
    item.valueName = line.ValueName;
    items.push_back(std::move(item));
  }
  // Never through a link, whatever changed since the order judged the lines.
  const RegExportResult r =
      ExportRegistryToFile(L"", file, true, &items, job, TRegistry::View::Native, RegExportLinks::Refuse);
  if (r.status != RegExportStatus::Done && r.status != RegExportStatus::Partial) return false;
  // Missing items are nothing to lose; an unreadable part would be lost.
  if (r.report.unreadableParts != 0 || r.report.stopped) return false;
  for (RegItemResult item : r.report.items)
    if (item == RegItemResult::Unreadable || item == RegItemResult::Stopped) return false;
  return true;
}

// Packs `specs` into a new archive, then reads its central directory back:
// only what the written archive holds, whole, may be deleted.
bool WriteZip(const std::wstring& archive, const std::vector<std::wstring>& specs, TArchivedEntries& entries,
              TJobContext& job) {
  // The try spans packing and reading back, so an exception from either becomes false. `entries`
  // may already be partly filled by then and counts only when the result is true.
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
    // The counts are ignored; the callback exists to pump the job during the long Compress call,
    // so that a cancel can reach the archiver midway.
    zip.OnProgress = [&](int, int) {
      job.Pump();
      if (job.Cancelled()) zip.Cancel();
    };
    zip.Compress();
    // Checked again because Compress also returns after a cancel, when the archive may hold just
    // some of the files.
    if (job.Cancelled()) return false;
    arc::TZipView view;
    view.ArchiveFile = archive;
    view.FileSpec = {L"*.*"};
    view.ShowEmptyDirs = true;
    // Size and CRC come from the archive's directory, the same pair TRemovalHeldFile::Digest
    // computes for a file on disk.
    view.OnRead = [&](const arc::TZipEntry& e, int) { entries.Add(e.name, e.uncompressedSize, e.crc); };
    return view.ReadDirectory() && view.Directory().damage == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The order's acts on the real system: the executor's hooks where they are
// set (the tests set them), the archive and the backup record here.
class RemovalExecutor::TSystem : public TRemovalSystem {
 public:
  explicit TSystem(RemovalExecutor& executor) : e_(executor) {}
  std::wstring Stamp() override { return NowFileStamp(); }
  bool ExportRegistry(const std::vector<TRemovalRegLine>& lines, const std::wstring& file) override {
    return e_.ExportRegistry(lines, file);
  }
  std::wstring ServiceKept(const std::wstring& name) override {
    // An unset hook gives an empty reason, which means the service may go.
    return e_.ServiceKept ? e_.ServiceKept(name) : std::wstring();
  }
  std::vector<std::wstring> ServiceImages(const std::wstring& name) override {
    return e_.ServiceImages ? e_.ServiceImages(name) : std::vector<std::wstring>();
  }
  // Unlike the two queries above, this hook, the delete and the export are called without a check,
  // so they must stay set: an empty std::function throws.
  bool StopService(const std::wstring& name) override { return e_.StopGuardedService(name); }
  TDoorResult RemoveService(const std::wstring& name) override { return e_.DeleteGuardedService(name); }
  bool WriteArchive(const std::wstring& archive, const std::vector<std::wstring>& specs, TArchivedEntries& entries,
                    TJobContext& job) override {
    return WriteZip(archive, specs, entries, job);
  }
  bool RecordSet(const std::wstring& backUpDir, const std::wstring& infoFile) override {
    return RecordSmartBackup(e_.fs_, backUpDir, infoFile);
  }

 private:
  RemovalExecutor& e_;
};

bool AppendInfoLine(const std::wstring& infoFile, const TInfoEntry& entry) {
  TRemovalFsWin32 fs;
  return AppendInfoLine(fs, infoFile, entry);
}

// `fs` only prepares the record; TIniFile gets just its path. Noting the same index twice rewrites
// one key.
bool RecordSmartBackup(TRemovalFs& fs, const std::wstring& backUpDir, const std::wstring& infoFile) {
  const std::wstring record = PrepareBackupRecord(fs, backUpDir);
  if (record.empty()) return false;
  TIniFile ini(record);
  // An INI key ends at the first '=', which a Windows path may contain, so the write and the
  // read-back both use the escaped form.
  const std::wstring key = EscapeRecordKey(infoFile);
  ini.WriteString(L"Smart Deleted File", key, L"1");
  ini.UpdateFile();
  // The empty default differs from "1", so a key that was not stored yields false.
  return ini.ReadString(L"Smart Deleted File", key, L"") == L"1";
}

bool RecordSmartBackup(const std::wstring& backUpDir, const std::wstring& infoFile) {
  TRemovalFsWin32 fs;
  return RecordSmartBackup(fs, backUpDir, infoFile);
}

RemovalExecutor::RemovalExecutor(TJobContext& job, RegistryStore& registry, TRemovalFs& fs)
    : job_(job), registry_(registry), fs_(fs) {
  // This lambda and the export one capture `this`: in a copied executor they would still use the
  // first one's job, which must therefore outlive them.
  StopGuardedService = [this](const std::wstring& name) { return guard::StopServiceAndWait(name, job_); };
  DeleteGuardedService = [](const std::wstring& name) { return guard::GuardedDeleteService(name); };
  ServiceKept = [](const std::wstring& name) { return guard::ServiceDeleteRefusal(name); };
  ServiceImages = [](const std::wstring& name) { return guard::ServiceProgramFiles(name); };
  ExportRegistry = [this](const std::vector<TRemovalRegLine>& lines, const std::wstring& file) {
    return ExportLines(lines, file, job_);
  };
}

TRemovalResult RemovalExecutor::Run(const TRegDataList& registryItems, const TRegDataList& fileItems,
                                    const TProtectedTargets& protect, const TRemovalOptions& options) {
  TSystem system(*this);
  TRemovalOrder order(job_, registry_, fs_, system);
  // These two hooks are copied when Run starts, so they must be set before it; the others are
  // looked up through the executor at each call.
  order.OnInUse = OnInUse;
  order.InUseReason = InUseReason;
  return order.Run(registryItems, fileItems, protect, options);
}

}  // namespace uninstall
