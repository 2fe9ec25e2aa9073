// The order of a complete uninstall's removal over a file system made of a
// table, the in-memory registry and a scripted system: a program "Tool"
// with its folder, a desktop shortcut, its Uninstall entry, a service, a
// Software key and a Run value. One table of runs: each backup that cannot
// be prepared refuses everything and ends nothing; each answer to the
// in-use warning; services kept by the system, failing or gone; steps
// failing half-way; a cancel at each step; and the Uninstall entry, which
// stays while a file of the program's own folder stays.
#include "uninstall/remove/removal_order.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/stream.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "shell/registry/mem_registry.h"
#include "shell/registry/reg_text_exporter.h"
#include "tests/uninstall/removal_test_util.h"
#include "uninstall/findings/reg_data.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;

namespace {

const std::wstring kApp = L"C:\\Program Files\\Tool";
const std::wstring kExe = kApp + L"\\tool.exe";
const std::wstring kDll = kApp + L"\\tool.dll";
const std::wstring kData = kApp + L"\\data";
const std::wstring kJournal = kData + L"\\journal.dat";
const std::wstring kLnk = L"C:\\Users\\Public\\Desktop\\Tool.lnk";
const std::wstring kBackUpDir = L"D:\\Backups";
const std::wstring kSmart = kBackUpDir + L"\\Smart Scan";
const std::wstring kSet = kSmart + L"\\Tool (now)";
const std::wstring kBase = kSet + L"\\Tool (now)";
const std::wstring kLooseBase = kSmart + L"\\Tool (now)";

const std::wstring kEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
const std::wstring kSvcKey = L"SYSTEM\\CurrentControlSet\\Services\\ToolSvc";
const std::wstring kSoftKey = L"SOFTWARE\\Tool";
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// As the result names them.
const std::wstring kEntry = L"HKEY_LOCAL_MACHINE\\" + kEntryKey;
const std::wstring kSvc = L"HKEY_LOCAL_MACHINE\\" + kSvcKey;
const std::wstring kSoft = L"HKEY_LOCAL_MACHINE\\" + kSoftKey;
const std::wstring kRun = L"HKEY_CURRENT_USER\\" + kRunKey + L"\\Tool";

const std::wstring kStays = L"the program's files in " + kApp + L" stay";

// Acts of the file system and the registry, logged in one list with the
// system's, so the order can be read.
class LoggingFs : public TableFs {
 public:
  explicit LoggingFs(std::vector<std::wstring>& acts) : acts_(acts) {}
  bool Move(const std::wstring& from, const std::wstring& to) override {
    acts_.push_back(L"move " + from);
    return TableFs::Move(from, to);
  }
  // As the real seam does: a folder goes as a tree, entry by entry.
  bool Remove(const std::wstring& path) override {
    std::vector<std::wstring> names;
    if (IsFolder(path) && !links.count(Key(path)) && ListFolder(path, names)) {
      for (const std::wstring& name : names) Remove(path + L"\\" + name);
      names.clear();
      if (!ListFolder(path, names) || !names.empty()) return false;
    }
    return TableFs::Remove(path);
  }

 private:
  std::vector<std::wstring>& acts_;
};

class LoggingRegistry : public MemRegistry {
 public:
  explicit LoggingRegistry(std::vector<std::wstring>& acts) : acts_(acts) {}
  long DeleteKeyTree(uint32_t root, std::wstring_view path) override {
    acts_.push_back(L"delete key " + std::wstring(path));
    if (locked.count(std::wstring(path))) return kRegAccessDenied;
    return MemRegistry::DeleteKeyTree(root, path);
  }
  long DeleteValue(RegStoreKey& key, std::wstring_view name) override {
    acts_.push_back(L"delete value " + std::wstring(name));
    return MemRegistry::DeleteValue(key, name);
  }
  std::set<std::wstring> locked;

 private:
  std::vector<std::wstring>& acts_;
};

class ScriptedSystem : public TRemovalSystem {
 public:
  ScriptedSystem(std::vector<std::wstring>& acts, TableFs& fs) : acts_(acts), fs_(fs) {}
  std::wstring Stamp() override { return L"now"; }
  bool ExportRegistry(const std::vector<TRemovalRegLine>& lines, const std::wstring& file) override {
    acts_.push_back(L"export");
    exported = lines.size();
    if (reads) {
      // What a backup of these lines holds, read as a plain export reads
      // (through links): the order must hand it no line that meets one.
      std::vector<RegExportItem> items;
      for (const TRemovalRegLine& line : lines)
        items.push_back({RegKeyText(line.Root, line.Key), line.IsKey, line.ValueName});
      TMemoryStream out;
      RegTextExporter(*reads, out, RegTextForm::Unicode).ExportItems(items);
      backupText = DecodeUtf16LE(std::string(out.Bytes().begin(), out.Bytes().end()));
    }
    fs_.AddFile(file, "REGEDIT4");  // written, in part when it fails
    if (onExport) onExport();
    return !exportFails;
  }
  std::wstring ServiceKept(const std::wstring& name) override { return name == L"ToolSvc" ? kept : L""; }
  std::vector<std::wstring> ServiceImages(const std::wstring&) override { return {kExe}; }
  bool StopService(const std::wstring& name) override {
    acts_.push_back(L"stop " + name);
    return true;
  }
  TDoorResult RemoveService(const std::wstring& name) override {
    acts_.push_back(L"delete service " + name);
    TDoorResult r;
    r.Outcome = deleteOutcome;
    r.Why = deleteOutcome == TDoorOutcome::Failed ? L"access denied" : L"";
    return r;
  }
  bool WriteArchive(const std::wstring& archive, const std::vector<std::wstring>& specs, TArchivedEntries& entries,
                    base::TJobContext& job) override {
    acts_.push_back(L"archive");
    if (cancelWhilePacking) job.Cancel();
    if (archiveFails || job.Cancelled()) return false;
    auto add = [&](const std::wstring& path, bool folder) {
      uint64_t size = 0;
      uint32_t crc = 0;
      if (!folder) fs_.ReadDigest(path, size, crc);
      entries.Add(ArchiveEntryName({path, folder}), size, crc);
    };
    for (const std::wstring& spec : specs) {
      const bool folder = fs_.IsFolder(spec);
      add(spec, folder);
      if (folder) WalkRemovalTree(fs_, spec, [&](const std::wstring& p, uint32_t a) { add(p, IsFolderAttributes(a)); });
    }
    fs_.AddFile(archive, "PK");
    return true;
  }
  bool RecordSet(const std::wstring&, const std::wstring&) override {
    acts_.push_back(L"record");
    return !recordFails;
  }

  std::wstring kept;  // why the system keeps ToolSvc
  TDoorOutcome deleteOutcome = TDoorOutcome::Done;
  bool exportFails = false, archiveFails = false, cancelWhilePacking = false, recordFails = false;
  std::function<void()> onExport;
  size_t exported = 0;
  // Set: the export is written as text from this registry.
  RegistryStore* reads = nullptr;
  std::wstring backupText;

 private:
  std::vector<std::wstring>& acts_;
  TableFs& fs_;
};

struct World {
  World() : fs(acts), registry(acts), system(acts, fs) {
    fs.AddFolder(kApp);
    fs.AddFile(kExe, "exe");
    fs.AddFile(kDll, "dll");
    fs.AddFolder(kData);
    fs.AddFile(kJournal, "journal");
    fs.AddFile(kLnk, "lnk");
    fs.AddFolder(kBackUpDir);
    RegStoreKeyPtr key;
    for (const std::wstring* k : {&kEntryKey, &kSvcKey, &kSoftKey}) {
      EXPECT_EQ(registry.CreateKey(kRegRootLocalMachine, *k, key), kRegOk);
      EXPECT_EQ(registry.SetValue(*key, L"v", kRegTypeSz, std::string("x\0", 2)), kRegOk);
    }
    EXPECT_EQ(registry.CreateKey(kRegRootCurrentUser, kRunKey, key), kRegOk);
    EXPECT_EQ(registry.SetValue(*key, L"Tool", kRegTypeSz, std::string("x\0", 2)), kRegOk);
    EXPECT_EQ(registry.SetValue(*key, L"Other", kRegTypeSz, std::string("x\0", 2)), kRegOk);

    // As the scan lists them: the folder and each thing in it.
    fileItems.push_back(MakeFileItem(kApp, scan_label::kTargetFolder, 0));
    for (const std::wstring* f : {&kExe, &kDll, &kData, &kJournal})
      fileItems.push_back(MakeFileItem(*f, scan_label::kDocument, 1));
    fileItems.push_back(MakeFileItem(kLnk, scan_label::kStartMenuShortcut, 1));
    registryItems.push_back(MakeRegItem(kRegRootLocalMachine, kEntryKey, L"", true, scan_label::kUninstallEntry, L""));
    registryItems.push_back(MakeRegItem(kRegRootLocalMachine, kSvcKey, L"", true, scan_label::kService, L""));
    registryItems.push_back(MakeRegItem(kRegRootLocalMachine, kSoftKey, L"", true, scan_label::kSoftwareEntry, L""));
    registryItems.push_back(MakeRegItem(kRegRootCurrentUser, kRunKey, L"Tool", false, scan_label::kRunLocation, L""));
    options.BackUpDir = kBackUpDir;
    options.ProgramName = L"Tool";
    options.ProgramFolders = {kApp};
  }

  TRemovalResult Run() {
    TRemovalOrder order(job, registry, fs, system);
    order.OnInUse = [this](const std::vector<std::wstring>& paths) {
      acts.push_back(L"in use?");
      asked = paths;
      if (onInUse) onInUse();
      return answer;
    };
    order.InUseReason = [](const std::wstring& path) {
      return AsciiSameText(path, kJournal) ? std::wstring(L"Tool.exe (pid 7)") : std::wstring();
    };
    return order.Run(registryItems, fileItems, TProtectedTargets({}, L""), options);
  }

  bool There(const std::wstring& name) {
    if (name == kRun) return registry.FindValue(kRegRootCurrentUser, kRunKey, L"Tool") != nullptr;
    for (const std::wstring* k : {&kEntryKey, &kSvcKey, &kSoftKey})
      if (name == L"HKEY_LOCAL_MACHINE\\" + *k) return registry.FindKey(kRegRootLocalMachine, *k) != nullptr;
    return fs.Has(name);
  }
  // Where the first act starting so is in the log; its size when none.
  size_t First(const std::wstring& act) const {
    for (size_t i = 0; i < acts.size(); ++i)
      if (acts[i].rfind(act, 0) == 0) return i;
    return acts.size();
  }
  size_t Last(const std::wstring& act) const {
    for (size_t i = acts.size(); i-- > 0;)
      if (acts[i].rfind(act, 0) == 0) return i;
    return acts.size();
  }
  bool Did(const std::wstring& act) const { return First(act) < acts.size(); }

  std::vector<std::wstring> acts;
  LoggingFs fs;
  LoggingRegistry registry;
  ScriptedSystem system;
  TJobContext job;
  TRegDataList registryItems, fileItems;
  TRemovalOptions options;
  TInUseAnswer answer = TInUseAnswer::Continue;
  std::function<void()> onInUse;
  std::vector<std::wstring> asked;
};

std::wstring ReasonOf(const TRemovalResult& r, const std::wstring& path) {
  for (const auto* list : {&r.Kept, &r.RegistryKept})
    for (const TRemovalKept& k : *list)
      if (AsciiSameText(k.Path, path)) return k.Reason;
  return L"(not kept)";
}

// Kept itself, or inside a folder kept whole.
bool Named(const TRemovalResult& r, const std::wstring& path) {
  for (const auto* list : {&r.Kept, &r.RegistryKept})
    for (const TRemovalKept& k : *list)
      if (PathHasPrefix(path, k.Path)) return true;
  return false;
}

const std::vector<std::wstring> kEverything = {kExe, kDll, kJournal, kLnk, kEntry, kSvc, kSoft, kRun};

struct Case {
  const char* what;
  std::function<void(World&)> arrange;
  TBackupRefusal refusal = TBackupRefusal::None;
  bool cancelled = false;
  std::vector<std::wstring> left = {};
  std::vector<std::wstring> gone = {};
  // Path and the start of its reason, in Kept or RegistryKept.
  std::vector<std::pair<std::wstring, std::wstring>> kept = {};
  // The in-use warning was shown.
  bool asked = false;
  std::vector<std::wstring> servicesDeleted = {};
};

void HoldJournal(World& w) { w.fs.inUse.insert(TableFs::Key(kJournal)); }

}  // namespace

TEST(RemovalOrder, EachRunLeavesWhatItsStepsLeaveAndSaysWhy) {
  const Case cases[] = {
      {"everything goes",
       nullptr,
       TBackupRefusal::None,
       false,
       {kBase + L".Reg", kBase + L".Info"},
       kEverything,
       {},
       false,
       {L"ToolSvc"}},
      // The backups come first: one that cannot be made ends nothing, not
      // even what holds a file.
      {"the backup folder cannot be made",
       [](World& w) {
         HoldJournal(w);
         w.fs.noFolder.insert(TableFs::Key(kSmart));
       },
       TBackupRefusal::Folder,
       false,
       kEverything,
       {kSmart}},
      {"the set's folder cannot be made",
       [](World& w) {
         HoldJournal(w);
         w.fs.noFolder.insert(TableFs::Key(kSet));
       },
       TBackupRefusal::Folder,
       false,
       kEverything,
       {kSet}},
      {"the set's folder takes no file",
       [](World& w) {
         HoldJournal(w);
         w.fs.noWrite.insert(TableFs::Key(kSet + L"\\~write-check0.tmp"));
       },
       TBackupRefusal::Folder,
       false,
       kEverything,
       {kSet}},
      {"the registry export fails",
       [](World& w) {
         HoldJournal(w);
         w.system.exportFails = true;
       },
       TBackupRefusal::Registry,
       false,
       kEverything,
       {kBase + L".Reg", kSet}},
      {"no backup asked: the backup folder is not needed",
       [](World& w) {
         w.options.BackupRegistry = w.options.BackupFiles = false;
         w.fs.noFolder.insert(TableFs::Key(kSmart));
       },
       TBackupRefusal::None,
       false,
       {},
       {kLnk, kEntry, kSvc, kSoft, kRun, kSmart},
       {},
       false,
       {L"ToolSvc"}},
      // The in-use answers.
      {"Continue past a held file of the program's folder: the entry stays with it",
       HoldJournal,
       TBackupRefusal::None,
       false,
       {kJournal, kData, kApp, kEntry},
       {kExe, kDll, kLnk, kSvc, kSoft, kRun},
       {{kJournal, L"in use by Tool.exe (pid 7)"}, {kData, L"not empty"}, {kApp, L"not empty"}, {kEntry, kStays}},
       true,
       {L"ToolSvc"}},
      {"Continue past a held shortcut: the entry goes",
       [](World& w) { w.fs.inUse.insert(TableFs::Key(kLnk)); },
       TBackupRefusal::None,
       false,
       {kLnk},
       {kApp, kEntry, kRun},
       {{kLnk, L"in use"}},
       true,
       {L"ToolSvc"}},
      {"Cancel in the in-use warning",
       [](World& w) {
         HoldJournal(w);
         w.answer = TInUseAnswer::Cancel;
       },
       TBackupRefusal::None,
       true,
       kEverything,
       {kBase + L".Reg", kSet},
       {},
       true},
      // Services.
      {"the system keeps the service: its key, program and folder stay, and the entry",
       [](World& w) { w.system.kept = L"a driver the system starts"; },
       TBackupRefusal::None,
       false,
       {kSvc, kExe, kApp, kEntry},
       {kDll, kJournal, kData, kSoft, kRun, kLnk},
       {{kSvc, L"service ToolSvc: a driver the system starts"},
        {kExe, L"the program of service ToolSvc, which stays"},
        {kEntry, kStays}}},
      {"the service's delete fails",
       [](World& w) { w.system.deleteOutcome = TDoorOutcome::Failed; },
       TBackupRefusal::None,
       false,
       {kSvc, kExe, kApp, kEntry},
       {kDll, kJournal, kSoft, kRun, kLnk},
       {{kSvc, L"service ToolSvc: its delete failed: access denied"},
        {kExe, L"the program of service ToolSvc, which stays: its delete failed"},
        {kEntry, kStays}}},
      {"the service was gone already",
       [](World& w) { w.system.deleteOutcome = TDoorOutcome::NotFound; },
       TBackupRefusal::None,
       false,
       {},
       kEverything},
      // Steps failing half-way.
      {"a registry line cannot be deleted",
       [](World& w) { w.registry.locked.insert(kSoftKey); },
       TBackupRefusal::None,
       false,
       {kSoft},
       {kExe, kLnk, kEntry, kSvc, kRun},
       {{kSoft, L"could not be deleted"}},
       false,
       {L"ToolSvc"}},
      {"a file of the program cannot be backed up",
       [](World& w) {
         for (const std::wstring* p : {&kApp, &kDll}) w.fs.noMove.insert(TableFs::Key(*p));
         w.fs.badCopy.insert(TableFs::Key(kDll));
       },
       TBackupRefusal::None,
       false,
       {kDll, kApp, kEntry},
       {kExe, kJournal, kLnk, kSoft},
       {{kDll, L"could not be backed up"}, {kApp, L"not empty"}, {kEntry, kStays}},
       false,
       {L"ToolSvc"}},
      // Moved into the set all the same: nothing of the folder is left.
      {"the index takes no line",
       [](World& w) { w.fs.noWrite.insert(TableFs::Key(kBase + L".Info")); },
       TBackupRefusal::None,
       false,
       {},
       kEverything,
       {{kApp, L"backed up as Tool, but its index line could not be written"}},
       false,
       {L"ToolSvc"}},
      {"the set cannot be recorded",
       [](World& w) { w.system.recordFails = true; },
       TBackupRefusal::None,
       false,
       {},
       kEverything,
       {{kBase + L".Info", L"not recorded in BackupRecord.ini"}},
       false,
       {L"ToolSvc"}},
      {"the Uninstall entry cannot be deleted",
       [](World& w) { w.registry.locked.insert(kEntryKey); },
       TBackupRefusal::None,
       false,
       {kEntry},
       {kApp, kLnk, kSoft},
       {{kEntry, L"could not be deleted"}},
       false,
       {L"ToolSvc"}},
      // One archive instead of the set's folder.
      {"packed into one archive",
       [](World& w) { w.options.CompressBackup = true; },
       TBackupRefusal::None,
       false,
       {kLooseBase + L".zip", kLooseBase + L".Reg"},
       kEverything,
       {},
       false,
       {L"ToolSvc"}},
      {"the archive cannot be written",
       [](World& w) {
         w.options.CompressBackup = true;
         w.system.archiveFails = true;
       },
       TBackupRefusal::None,
       false,
       {kExe, kJournal, kLnk, kEntry},
       {kSvc, kSoft, kRun},
       {{kApp, L"the archive could not be written"}, {kLnk, L"the archive could not be written"}, {kEntry, kStays}},
       false,
       {L"ToolSvc"}},
      // A cancel at each step before the files.
      {"cancelled before it starts",
       [](World& w) { w.job.Cancel(); },
       TBackupRefusal::None,
       true,
       kEverything,
       {kSmart}},
      {"cancelled while the registry is exported",
       [](World& w) { w.system.onExport = [&w] { w.job.Cancel(); }; },
       TBackupRefusal::None,
       true,
       kEverything,
       {},
       {{kEntry, L"cancelled"}, {kSoft, L"cancelled"}}},
      {"cancelled while the in-use warning is open",
       [](World& w) {
         HoldJournal(w);
         w.onInUse = [&w] { w.job.Cancel(); };
       },
       TBackupRefusal::None,
       true,
       kEverything,
       {},
       {{kEntry, L"cancelled"}, {kRun, L"cancelled"}},
       true},
      {"cancelled while the archive is packed",
       [](World& w) {
         w.options.CompressBackup = true;
         w.system.cancelWhilePacking = true;
       },
       TBackupRefusal::None,
       true,
       {kExe, kLnk, kEntry},
       {kSvc, kSoft, kRun},
       {{kApp, L"cancelled"}, {kLnk, L"cancelled"}, {kEntry, L"cancelled"}},
       false,
       {L"ToolSvc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    if (c.arrange) c.arrange(w);
    const TRemovalResult r = w.Run();
    EXPECT_EQ(r.Refusal, c.refusal);
    EXPECT_EQ(r.Error.empty(), c.refusal == TBackupRefusal::None) << WideToUtf8(r.Error);
    EXPECT_EQ(r.Cancelled, c.cancelled);
    for (const std::wstring& p : c.left) EXPECT_TRUE(w.There(p)) << "gone: " << WideToUtf8(p);
    for (const std::wstring& p : c.gone) EXPECT_FALSE(w.There(p)) << "left: " << WideToUtf8(p);
    for (const auto& [path, why] : c.kept)
      EXPECT_EQ(ReasonOf(r, path).rfind(why, 0), 0u) << WideToUtf8(path) << ": " << WideToUtf8(ReasonOf(r, path));
    EXPECT_EQ(!w.asked.empty(), c.asked);
    EXPECT_EQ(r.ServicesDeleted, c.servicesDeleted);
    EXPECT_EQ(r.AllGone(), c.refusal == TBackupRefusal::None && !c.cancelled && c.kept.empty());
    // Nothing stays without its reason.
    if (c.refusal == TBackupRefusal::None && !c.cancelled) {
      for (const std::wstring& p : kEverything) {
        if (w.There(p)) {
          EXPECT_TRUE(Named(r, p)) << WideToUtf8(p);
        }
      }
    }
    // A refused removal ends nothing and touches nothing.
    if (c.refusal != TBackupRefusal::None) {
      for (const std::wstring& act : w.acts) EXPECT_EQ(act, L"export") << "after a refusal";
    }
  }
}

// The order itself: the backups ready before the warning, services stopped
// before their delete, services deleted before the lines, the lines before
// the files, the Uninstall entry after the last file, the record last.
TEST(RemovalOrder, BackupsFirstThenServicesLinesFilesAndTheEntryLast) {
  World w;
  HoldJournal(w);
  const TRemovalResult r = w.Run();
  ASSERT_TRUE(r.Error.empty());
  const std::vector<std::wstring> order = {L"export",
                                           L"in use?",
                                           L"stop ToolSvc",
                                           L"delete service ToolSvc",
                                           L"delete key " + kSvcKey,
                                           L"delete key " + kSoftKey,
                                           L"delete value Tool",
                                           L"move ",
                                           L"record"};
  for (const std::wstring& act : order) ASSERT_TRUE(w.Did(act)) << WideToUtf8(act);
  for (size_t i = 0; i + 1 < order.size(); ++i)
    EXPECT_LT(w.Last(order[i]), w.First(order[i + 1]))
        << WideToUtf8(order[i]) << " before " << WideToUtf8(order[i + 1]);
  EXPECT_EQ(w.system.exported, 4u) << "the export holds the entry too";
  EXPECT_FALSE(w.Did(L"delete key " + kEntryKey)) << "the entry went while the journal stays";

  // Without a held file the entry goes after the last file.
  World free;
  free.Run();
  ASSERT_TRUE(free.Did(L"delete key " + kEntryKey));
  EXPECT_LT(free.Last(L"move "), free.First(L"delete key " + kEntryKey));
  EXPECT_LT(free.First(L"delete key " + kEntryKey), free.First(L"record"));
}

// Progress counts the registry lines, then each file; a cancel at any of
// those steps leaves that file and every later one, and the entry with them.
// (A cancel right after the lines leaves every file unnamed, as the removal
// always did: the files' step is not entered.)
TEST(RemovalOrder, ACancelAtEachStepLeavesTheRestAndTheEntry) {
  for (int64_t at = 1;; ++at) {
    SCOPED_TRACE(at);
    World w;
    int64_t total = 0;
    w.job.SetProgressSink([&](int64_t done, int64_t all) {
      total = all;
      if (done >= at) w.job.Cancel();
    });
    const TRemovalResult r = w.Run();
    ASSERT_EQ(total, 6);  // four lines, the folder and the shortcut
    if (at > total) {
      EXPECT_TRUE(r.AllGone());
      break;
    }
    EXPECT_TRUE(r.Cancelled);
    // Steps 1-4 are the lines, done at once; step 5 the folder, 6 the shortcut.
    const bool appGone = at > 5, lnkGone = at > 6;
    EXPECT_EQ(w.There(kApp), !appGone);
    EXPECT_EQ(w.There(kLnk), !lnkGone);
    EXPECT_FALSE(w.There(kSoft));
    EXPECT_TRUE(w.There(kEntry));
    EXPECT_EQ(ReasonOf(r, kEntry), L"cancelled");
    if (at > 4 && !appGone) {
      EXPECT_EQ(ReasonOf(r, kApp), L"cancelled");
    }
    if (at > 4 && !lnkGone) {
      EXPECT_EQ(ReasonOf(r, kLnk), L"cancelled");
    }
  }
}

// "Continue Anyway" past a file the running program holds: the program
// stays in the programs list; once the file is let go, the next removal
// takes the rest and the entry with it.
TEST(RemovalOrder, TheEntryStaysWhileAHeldFileStaysAndGoesWithTheLast) {
  World w;
  HoldJournal(w);
  const TRemovalResult first = w.Run();
  ASSERT_TRUE(first.Error.empty());
  EXPECT_TRUE(w.There(kEntry));
  EXPECT_EQ(ReasonOf(first, kEntry), kStays + L"; the next removal takes it with them");
  EXPECT_EQ(first.RegistryRemoved, 3);

  w.fs.inUse.clear();
  const TRemovalResult second = w.Run();
  ASSERT_TRUE(second.Error.empty());
  EXPECT_FALSE(w.There(kEntry));
  EXPECT_FALSE(w.There(kApp));
  EXPECT_TRUE(second.RegistryKept.empty());
  // What the first removal took is only missing now: nothing kept of it.
  for (const TRemovalKept& k : second.Kept) EXPECT_EQ(k.Reason, L"not found") << WideToUtf8(k.Path);
  EXPECT_TRUE(w.There(kSmart + L"\\Tool (now) _2\\Tool (now) _2.Info"));
}

// .reg text cannot say that a key is a link. With a registry backup asked,
// each line that is a link, lies behind one or holds one below it stays,
// with its reason, and its backup holds nothing of what the link names (a
// restore would make that a key of the program's); the plain lines still
// go. Without a backup the lines go as the registry's door takes them: a
// link at the last name as the link, nothing through one on the way. The
// canary keys the links name keep every value either way.
TEST(RemovalOrder, ALineMeetingARegistryLinkIsNeitherBackedUpNorDeletedThroughIt) {
  const std::wstring canaryKey = L"SOFTWARE\\Canary";
  const std::wstring isLinkKey = L"Software\\ToolLink";       // a link itself
  const std::wstring behindKey = L"Software\\ToolVia\\Deep";  // ToolVia a link
  const std::wstring innerLink = kSoftKey + L"\\Linked";      // a link below a line
  const std::wstring isLink = L"HKEY_CURRENT_USER\\" + isLinkKey;
  const std::wstring behind = L"HKEY_CURRENT_USER\\" + behindKey;
  const std::wstring via = L"HKEY_CURRENT_USER\\Software\\ToolVia";
  const std::wstring valueThrough = via + L"\\Secret";
  struct LinkCase {
    const char* what;
    bool backup;
    // Path and the start of its reason; the lines not listed go.
    std::vector<std::pair<std::wstring, std::wstring>> kept;
    bool isLinkStays;
  };
  // Each reason names the link and where it leads.
  const std::wstring to = L" (to HKEY_LOCAL_MACHINE\\" + canaryKey + L")";
  const std::wstring refused = L", which a .reg backup cannot hold";
  const LinkCase cases[] = {
      {"with a registry backup",
       true,
       {{isLink, isLink + L" is a registry link" + to + refused},
        {behind, behind + L" lies behind the registry link " + via + to + refused},
        {valueThrough, via + L" is a registry link" + to + refused},
        {kSoft, L"the key " + kSoft + L"\\Linked below " + kSoft + L" is a registry link"}},
       true},
      {"without one",
       false,
       {{behind, L"reached through the registry link " + via + to},
        {valueThrough, L"reached through the registry link " + via + to}},
       false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.options.BackupRegistry = c.backup;
    w.system.reads = &w.registry;
    RegStoreKeyPtr key;
    for (const std::wstring& k : {canaryKey, canaryKey + L"\\Deep"}) {
      ASSERT_EQ(w.registry.CreateKey(kRegRootLocalMachine, k, key), kRegOk);
      ASSERT_EQ(w.registry.SetValue(*key, L"Secret", kRegTypeSz, std::string("c\0a\0n\0a\0r\0y\0\0\0", 14)), kRegOk);
    }
    ASSERT_TRUE(w.registry.MakeLink(kRegRootCurrentUser, isLinkKey, kRegRootLocalMachine, canaryKey));
    ASSERT_TRUE(w.registry.MakeLink(kRegRootCurrentUser, L"Software\\ToolVia", kRegRootLocalMachine, canaryKey));
    ASSERT_TRUE(w.registry.MakeLink(kRegRootLocalMachine, innerLink, kRegRootLocalMachine, canaryKey));
    // Read through the links, the lines show the canary's value.
    ASSERT_EQ(w.registry.OpenKey(kRegRootCurrentUser, behindKey, key), kRegOk);
    w.registryItems.push_back(MakeRegItem(kRegRootCurrentUser, isLinkKey, L"", true, scan_label::kSoftwareEntry, L""));
    w.registryItems.push_back(MakeRegItem(kRegRootCurrentUser, behindKey, L"", true, scan_label::kSoftwareEntry, L""));
    w.registryItems.push_back(
        MakeRegItem(kRegRootCurrentUser, L"Software\\ToolVia", L"Secret", false, scan_label::kRunLocation, L""));

    const TRemovalResult r = w.Run();
    ASSERT_TRUE(r.Error.empty()) << WideToUtf8(r.Error);
    for (const auto& [path, why] : c.kept)
      EXPECT_EQ(ReasonOf(r, path).rfind(why, 0), 0u) << WideToUtf8(path) << ": " << WideToUtf8(ReasonOf(r, path));
    EXPECT_EQ(r.RegistryKept.size(), c.kept.size());
    // The canary and what lies below it are whole.
    for (const std::wstring& k : {canaryKey, canaryKey + L"\\Deep"}) {
      const MemRegistry::Value* v = w.registry.FindValue(kRegRootLocalMachine, k, L"Secret");
      ASSERT_NE(v, nullptr) << WideToUtf8(k);
      EXPECT_EQ(v->data, std::string("c\0a\0n\0a\0r\0y\0\0\0", 14));
    }
    const MemRegistry::Node* link = w.registry.FindKey(kRegRootCurrentUser, isLinkKey);
    EXPECT_EQ(link != nullptr && link->link, c.isLinkStays);
    EXPECT_TRUE(w.registry.FindKey(kRegRootCurrentUser, L"Software\\ToolVia") != nullptr);
    EXPECT_EQ(w.There(kSoft), c.backup);
    if (c.backup) {
      EXPECT_TRUE(w.registry.FindKey(kRegRootLocalMachine, innerLink) != nullptr) << "the link below the kept line";
      EXPECT_EQ(w.system.backupText.find(L"canary"), std::wstring::npos) << WideToUtf8(w.system.backupText);
      // The plain lines are backed up and go.
      for (const std::wstring& plain : {kEntry, kSvc})
        EXPECT_NE(w.system.backupText.find(L"[" + plain + L"]"), std::wstring::npos) << WideToUtf8(plain);
    }
    for (const std::wstring& plain : {kEntry, kSvc, kRun}) EXPECT_FALSE(w.There(plain)) << WideToUtf8(plain);
    EXPECT_FALSE(w.There(kApp));
  }
}
