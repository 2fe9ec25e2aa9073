// Every engine on the job context, in one table: cancelled at its first,
// middle and last step it stops there and leaves what it promises; its pump
// runs on the thread that set it and never on a worker; its progress counts
// its steps.
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/file_scan.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/job_context.h"
#include "base/stream.h"
#include "shell/mail/smtp_client.h"
#include "shell/programs/installed_programs.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/registry/reg_text_importer.h"
#include "shell/scan_task.h"
#include "tests/guard/scan_test_util.h"
#include "tests/shell/fake_scan_host.h"
#include "tests/shell/fake_smtp.h"
#include "tests/tools/cleaners_test_util.h"
#include "tests/tools/remover_fakes.h"
#include "tests/uninstall/programs_test_util.h"
#include "tests/uninstall/regtext_test_util.h"
#include "tests/update/update_run_fakes.h"
#include "tools/cleaners/evidence_scan_task.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/reg_scan_task.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_plan.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/remover_passes.h"
#include "tools/remover/shred.h"
#include "uninstall/scan/ai_scan_task.h"
#include "update/core/update_run.h"

#ifdef _WIN32
// Before <windows.h>, which would bring the old sockets header.
#include <windows.h>

#include "guard/win32/door_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/file_helpers.h"
#include "testkit/scratch_dir.h"
#include "tests/update/win32/loopback_server.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/restore/win32/restore_engine.h"
#include "uninstall/win32/reg_file.h"
#include "update/http/http_fetch.h"
#endif
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;
using namespace tools;
using namespace update;

namespace {

// One run of an engine on a fresh fixture.
class EngineCase {
 public:
  virtual ~EngineCase() = default;
  // The context the engine runs on.
  virtual TJobContext& Job() { return job_; }
  virtual void Run() = 0;
  // Called inside the step that cancels, just before the cancel.
  virtual void AtCancel() {}
  virtual void CheckComplete() = 0;
  // After a run cancelled at step `at` of the `steps` of a complete run.
  virtual void CheckCancelled(int64_t at, int64_t steps) = 0;

 protected:
  TJobContext job_;
};

struct EngineRow {
  const char* name;
  // Steps an engine takes after the cancel before it sees it.
  int64_t lag;
  // The engine may run on a worker thread (the scan task is GUI only).
  bool onWorker;
  std::function<std::unique_ptr<EngineCase>()> make;
  // A scan task clears its stop flag when it starts.
  bool clearsCancelOnStart = false;
};

// ---- The scan-task base, under a minimal cleaner: each removal is reported
// with a forced notice, and a true result of the router ends the clean.
class CleanerCase : public EngineCase {
 public:
  CleanerCase() : task_(host_, 0) {}
  TJobContext& Job() override { return task_.Job(); }
  void Run() override {
    task_.StartClean(nullptr, -1);
    for (int i = 0; i < kItems; ++i) {
      ++removed_;
      if (task_.DeleteInterActRouter(1, L"item " + std::to_wstring(i), true)) break;
    }
  }
  void CheckComplete() override {
    EXPECT_EQ(removed_, kItems);
    EXPECT_EQ(task_.ProgressCount, kItems);
  }
  void CheckCancelled(int64_t at, int64_t) override {
    // A stop is seen by the report after the one it was given in.
    EXPECT_EQ(removed_, std::min<int64_t>(at + 1, kItems));
    EXPECT_TRUE(task_.StopRequested);
  }

 private:
  static constexpr int kItems = 9;
  FakeHost host_;
  TBasicScanTask task_;
  int removed_ = 0;
};

// ---- The installed-program list over an in-memory registry.
class ProgramListCase : public EngineCase {
 public:
  ProgramListCase() {
    const std::wstring uninst = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App";
    for (int i = 0; i < kPrograms; ++i)
      SetRaw(reg_, kRegRootLocalMachine, uninst + std::to_wstring(i), L"DisplayName", kRegTypeSz,
             SzBytes(L"Program " + std::to_wstring(i)));
    list_.Add(L"kept", std::make_unique<tAG_UnInstData>());
  }
  void Run() override { loaded_ = LoadInstalledPrograms({reg_, fs_, &job_}, list_); }
  void CheckComplete() override {
    EXPECT_TRUE(loaded_);
    EXPECT_EQ(list_.Count(), kPrograms + 1);
  }
  // Whole or not at all, also when the stop came with the last entry.
  void CheckCancelled(int64_t, int64_t) override {
    EXPECT_FALSE(loaded_);
    ASSERT_EQ(list_.Count(), 1) << "a cancelled load changed the caller's list";
    EXPECT_EQ(list_.Strings(0), L"kept");
  }

 private:
  static constexpr int kPrograms = 7;
  MemRegistry reg_;
  FakeProgramFs fs_;
  TUnInstList list_;
  bool loaded_ = false;
};

// A clock that moves 15 ms each time it is read, so that engines which pump
// at most every 40 ms of their job's clock pump in a run of a few steps.
class RunningClock final : public TJobClock {
 public:
  uint64_t NowMs() override { return now_ += 15; }
  void Sleep(uint32_t ms) override { now_ += ms; }

 private:
  std::atomic<uint64_t> now_{0};
};

// ---- The leftover scan over table-made seams: a report every 15 ms of its
// clock, so a notice (a step) every fifth report; a stop is seen by the
// report after the notice that gave it, which is no notice, and a stopped
// scan keeps nothing.
class LeftoverScanCase : public EngineCase {
 public:
  class Host : public FakeHost {
   public:
    void BindJob(TJobContext& job) override {
      FakeHost::BindJob(job);
      job.SetClock(clock15);
    }
    RunningClock clock15;
  };
  LeftoverScanCase() {
    const std::wstring app = L"C:\\Program Files\\Leftover";
    for (int i = 0; i < 40; ++i) fs_.AddFile(app + L"\\file" + std::to_wstring(i) + L".dat");
    SetRaw(reg_, kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Leftover", kRegTypeSz,
           SzBytes(app + L"\\file0.dat"));
    task_.TargetPath = app;
    task_.ProgramName = L"Leftover";
  }
  TJobContext& Job() override { return task_.Job(); }
  void Run() override { task_.StartScan(nullptr); }
  void CheckComplete() override {
    EXPECT_EQ(task_.FileItems.size(), 41u);
    EXPECT_EQ(task_.RegistryItems.size(), 1u);
  }
  void CheckCancelled(int64_t, int64_t) override {
    EXPECT_TRUE(task_.FileItems.empty());
    EXPECT_TRUE(task_.RegistryItems.empty());
  }

 private:
  Host host_;
  FakeScanFs fs_;
  MemRegistry reg_;
  FakeProgramFs programFs_;
  TAIScanTask task_{host_, 0, TScanSeams{fs_, reg_, programFs_, L"C:\\Tools\\Tarnwell"}};
};

// ---- The cleaners' removals of eight found entries: each ticked entry is a
// forced notice, removed (last found first) before the notice, and a stop
// is seen by the entry after the one it came with. What the clean had not
// reached stays listed and stays in place.
class CleanerCleanCase : public EngineCase {
 public:
  TJobContext& Job() override { return Task().Job(); }
  void Run() override { Task().StartClean(nullptr, -1); }
  void CheckComplete() override {
    EXPECT_EQ(Task().RemovedCount, kEntries);
    EXPECT_EQ(Task().CheckedCount(), 0);
    EXPECT_EQ(Present(), 0);
  }
  void CheckCancelled(int64_t at, int64_t) override {
    const int gone = static_cast<int>(std::min<int64_t>(at + 1, kEntries));
    EXPECT_EQ(Task().RemovedCount, gone);
    EXPECT_EQ(Task().CheckedCount(), kEntries - gone);
    EXPECT_EQ(Present(), kEntries - gone);
  }

 protected:
  static constexpr int kEntries = 8;
  virtual TCleanerTask& Task() = 0;
  // Entries still in the file system or registry.
  virtual int Present() = 0;
  // Scans the one category the fixture fills, before the table watches.
  void ScanOnly(int category) {
    for (int i = 0; i < Task().CategoryCount(); ++i) Task().SetCategoryTicked(i, i == category);
    Task().StartScan(nullptr);
    EXPECT_EQ(Task().FoundCount, kEntries);
  }
  LeftoverScanCase::Host host_;
  CleanerFixture fx_;
};

class JunkCleanCase : public CleanerCleanCase {
 public:
  JunkCleanCase() {
    for (int i = 0; i < kEntries; ++i) fx_.fs.AddFile(File(i), 100 + i);
    ScanOnly(kJunkWindowsTemp);
  }

 private:
  static std::wstring File(int i) { return L"C:\\Temp\\f" + std::to_wstring(i) + L".tmp"; }
  TCleanerTask& Task() override { return task_; }
  int Present() override {
    int n = 0;
    for (int i = 0; i < kEntries; ++i) n += fx_.fs.Exists(File(i)) ? 1 : 0;
    return n;
  }
  TJunkScanTask task_{host_, 0, fx_.Seams()};
};

class EvidenceCleanCase : public CleanerCleanCase {
 public:
  EvidenceCleanCase() {
    for (int i = 0; i < kEntries; ++i)
      SetRaw(fx_.registry, kRegRootCurrentUser, kTyped, L"url" + std::to_wstring(i), kRegTypeSz, SzBytes(L"http://x/"));
    ScanOnly(1);
  }

 private:
  const std::wstring kTyped = L"Software\\Microsoft\\Internet Explorer\\TypedURLs";
  TCleanerTask& Task() override { return task_; }
  int Present() override {
    int n = 0;
    for (int i = 0; i < kEntries; ++i)
      n += fx_.registry.FindValue(kRegRootCurrentUser, kTyped, L"url" + std::to_wstring(i)) ? 1 : 0;
    return n;
  }
  TEvidenceScanTask task_{host_, 0, fx_.Seams()};
};

class RegistryCleanCase : public CleanerCleanCase {
 public:
  RegistryCleanCase() {
    task_.EstimateKey = L"HKEY_LOCAL_MACHINE\\Software\\Estimates";
    task_.Backup = &fx_.backup;
    for (int i = 0; i < kEntries; ++i) {
      RegStoreKeyPtr key;
      fx_.registry.CreateKey(kRegRootCurrentUser, Key(i), key);
    }
    ScanOnly(kRegInvalidSoftware);
  }

 private:
  static std::wstring Key(int i) { return L"Software\\Empty" + std::to_wstring(i); }
  TCleanerTask& Task() override { return task_; }
  int Present() override {
    int n = 0;
    for (int i = 0; i < kEntries; ++i) n += fx_.registry.FindKey(kRegRootCurrentUser, Key(i)) ? 1 : 0;
    return n;
  }
  TRegScanTask task_{host_, 0, fx_.Seams()};
};

// ---- The registry scan's settings walk over 60 values in six keys, its
// estimate stored by a first scan, so that the gauge has nothing to run
// out: its steps are the walk's notices. A stopped scan keeps what it found
// and stores its estimate, not the shorter count.
class RegistryScanCase : public EngineCase {
 public:
  RegistryScanCase() {
    task_.EstimateKey = L"HKEY_LOCAL_MACHINE\\Software\\Estimates";
    for (int k = 0; k < 6; ++k)
      for (int v = 0; v < 10; ++v)
        SetRaw(fx_.registry, kRegRootCurrentUser, L"Software\\Walk\\K" + std::to_wstring(k), L"v" + std::to_wstring(v),
               kRegTypeSz, SzBytes(L"C:\\Missing\\x.exe"));
    for (int i = 0; i < kRegCategoryCount; ++i) task_.SetCategoryTicked(i, i == kRegUserSettings);
    task_.StartScan(nullptr);
    examined_ = task_.RegScanNodeArr[kRegUserSettings]->Examined;
  }
  TJobContext& Job() override { return task_.Job(); }
  void Run() override { task_.StartScan(nullptr); }
  void CheckComplete() override {
    EXPECT_EQ(task_.FoundCount, 60);
    EXPECT_EQ(task_.ProgressTotal, examined_);
  }
  void CheckCancelled(int64_t, int64_t) override {
    EXPECT_LE(task_.FoundCount, 60);
    EXPECT_FALSE(task_.Running);
    EXPECT_EQ(task_.RegScanNodeArr[kRegUserSettings]->Examined, examined_);
  }

 private:
  LeftoverScanCase::Host host_;
  CleanerFixture fx_;
  TRegScanTask task_{host_, 0, fx_.Seams()};
  int32_t examined_ = 0;
};

// ---- The forcible remover and the shredder over a fake disk of six
// files, each listed once.
class RemoverListCase : public EngineCase {
 public:
  RemoverListCase() {
    job_.SetClock(clock_);
    for (int i = 0; i < kFiles; ++i) {
      const std::wstring path = L"C:\\Data\\f" + std::to_wstring(i) + L".txt";
      fs_.AddFile(path, "file " + std::to_string(i));
      list_.AddPathToList(path, true, 6);
    }
  }

 protected:
  static constexpr int kFiles = 6;
  RunningClock clock_;
  remover_test::FakeRemoverFs fs_;
  TRemoverList list_;
  const TRemoverProtection protect_{TProtectedTargets({L"C:\\Windows"}, L"C:\\Tools"), {L"C:\\Windows"}, {}};
};

// The delete pass: a step per entry. A cancel makes the entry it came with
// the last one tried: every later one stays on the disk, not done and with
// no reason, as if the pass had never seen it.
class RemoverDeleteCase : public RemoverListCase {
 public:
  void Run() override { DeleteSelected(list_, false, fs_, protect_, job_); }
  void CheckComplete() override { Check(kFiles); }
  void CheckCancelled(int64_t at, int64_t) override { Check(at); }

 private:
  void Check(int64_t tried) {
    for (int i = 0; i < kFiles; ++i) {
      const TRemoverEntry& e = list_.Items[static_cast<size_t>(i)];
      const bool reached = i < tried;
      EXPECT_EQ(e.Done, reached) << i;
      EXPECT_EQ(fs_.Exists(e.Path), !reached) << i;
      if (!reached) {
        EXPECT_EQ(e.Reason, L"") << i;
      }
    }
  }
};

// The shredder at its quick level: one pass, so a step, per file. The file
// whose pass the cancel came in is left where it is and says it stopped;
// the later ones keep their bytes and their names.
class ShredCase : public RemoverListCase {
 public:
  void Run() override { ShredSelected(list_, TShredLevel::Quick, {}, fs_, protect_, job_); }
  void CheckComplete() override {
    for (const TRemoverEntry& e : list_.Items) {
      EXPECT_TRUE(e.Done) << WideToUtf8(e.Reason);
      EXPECT_FALSE(fs_.Exists(e.Path));
    }
    EXPECT_TRUE(fs_.Below(L"C:\\Data").empty());
  }
  void CheckCancelled(int64_t at, int64_t) override {
    for (int i = 0; i < kFiles; ++i) {
      const TRemoverEntry& e = list_.Items[static_cast<size_t>(i)];
      SCOPED_TRACE(WideToUtf8(e.Path));
      if (i < at - 1) {
        EXPECT_TRUE(e.Done);
        EXPECT_FALSE(fs_.Exists(e.Path));
      } else if (i == at - 1) {
        EXPECT_FALSE(e.Done);
        EXPECT_TRUE(e.Reason.starts_with(L"stopped")) << WideToUtf8(e.Reason);
        EXPECT_TRUE(fs_.Exists(e.Path)) << "a stopped shred moved or deleted its file";
      } else {
        EXPECT_FALSE(e.Done);
        EXPECT_EQ(e.Reason, L"");
        ASSERT_TRUE(fs_.Exists(e.Path));
        EXPECT_EQ(*fs_.Find(e.Path)->Data, "file " + std::to_string(i)) << "a file after the cancel was written";
      }
    }
    // No shredded file lies under a random name.
    EXPECT_EQ(fs_.Below(L"C:\\Data").size(), static_cast<size_t>(kFiles - (at - 1)));
  }
};

// ---- The program mover: the mover tests' program moved to a data drive
// over their fake disk, each file and folder that the copy, the measure and
// the checks reach a step. Cancelled before the move is recorded, it rolls
// back: the program whole at its old path and nowhere else, no note,
// MovedAppList as it was.
class MoveCase : public EngineCase {
 public:
  MoveCase() {
    job_.SetClock(clock_);
    remover_test::AddMoverTestProgram(fs_, program_);
    original_ = fs_.Snapshot(kSource);
    list_ = TMovedAppList("[AppMovedList]\r\nOther=1\r\n[Other]\r\nSourcePath=C:\\Other\r\n");
    listBefore_ = list_.Bytes();
  }
  void Run() override {
    TMoverSeams seams{fs_, list_, status_, job_, protect_, [](const std::wstring& p) { return p; }, {}};
    outcome_ = MoveProgram(seams, program_);
  }
  void CheckComplete() override {
    ASSERT_EQ(outcome_.Error, 0) << WideToUtf8(outcome_.Refusal + outcome_.Cause);
    EXPECT_TRUE(fs_.Find(kSource)->IsLink());
    EXPECT_EQ(fs_.Snapshot(outcome_.Dest), original_);
    EXPECT_TRUE(fs_.Note.empty());
  }
  void CheckCancelled(int64_t at, int64_t steps) override {
    if (outcome_.Error == 0) {
      // Only a cancel in the last clean-up comes after the move is
      // recorded: the move stands, whole at its new place.
      EXPECT_GE(at, steps - 1);
      EXPECT_TRUE(TMovedAppList(fs_.SavedList).IsMoved(L"Tool"));
      EXPECT_EQ(fs_.Snapshot(outcome_.Dest), original_);
      return;
    }
    EXPECT_EQ(outcome_.Error, 9) << "a cancelled move says it was cancelled";
    const remover_test::FakeNode* n = fs_.Find(kSource);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->IsLink());
    EXPECT_EQ(fs_.Snapshot(kSource), original_);
    for (const wchar_t* container : {L"D:\\TUninstaller Programs", L"E:\\TUninstaller Programs"})
      EXPECT_TRUE(fs_.Below(container).empty()) << WideToUtf8(container);
    for (const std::wstring& p : fs_.Below(L"C:\\Apps"))
      EXPECT_TRUE(p == kSource || p.starts_with(std::wstring(kSource) + L"\\")) << WideToUtf8(p);
    EXPECT_TRUE(fs_.Note.empty());
    EXPECT_FALSE(fs_.ListSaved && fs_.SavedList != listBefore_) << "MovedAppList changed";
  }

 private:
  static constexpr const wchar_t* kSource = L"C:\\Apps\\Tool";
  RunningClock clock_;
  remover_test::FakeMoverFs fs_;
  const TRemoverProtection protect_ = remover_test::MoverTestProtection();
  TMovedAppList list_;
  std::string listBefore_;
  TMoverStatus status_;
  tAG_MovedAppData program_;
  std::map<std::wstring, std::string> original_;
  TMoveOutcome outcome_;
};

// Lines of .reg text, split at CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// What an export cancelled after `steps` of its steps (a key header or a
// value each) leaves: the complete export's text up to that step's line,
// then the end of the file.
std::string ExportCutAfter(const std::string& complete, int64_t steps) {
  std::string out;
  int64_t seen = 0;
  for (const std::string& line : Lines(complete)) {
    if (seen == steps) break;
    out += line + "\r\n";
    if (!line.empty() && line.rfind("Windows Registry Editor", 0) != 0) ++seen;
  }
  return out + "\r\n";
}

constexpr const char* kRegFileBody =
    "[HKEY_CURRENT_USER\\@KEY@]\r\n"
    "\"a\"=dword:00000001\r\n"
    "\"b\"=\"two\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\@KEY@\\K]\r\n"
    "\"c\"=hex:03,03\r\n"
    "\"d\"=dword:00000004\r\n";

// The .reg text of the table's key, in the Unicode form, for the key `key`
// below HKEY_CURRENT_USER.
std::string RegFileText(const std::string& key) {
  std::string body = kRegFileBody;
  for (size_t p; (p = body.find("@KEY@")) != std::string::npos;) body.replace(p, 5, key);
  return "Windows Registry Editor Version 5.00\r\n\r\n" + body + "\r\n";
}

// Value name -> the line of RegFileText that sets it (1-based).
const std::vector<std::pair<std::wstring, int64_t>>& RegFileValueLines() {
  static const std::vector<std::pair<std::wstring, int64_t>> lines = {{L"a", 4}, {L"b", 5}, {L"c", 8}, {L"d", 9}};
  return lines;
}

// ---- The .reg exporter over an in-memory registry: HKCU\J with three
// values and two subkeys.
class RegExporterCase : public EngineCase {
 public:
  RegExporterCase() {
    job_.SetClock(clock_);
    for (const wchar_t* v : {L"a", L"b", L"c"})
      SetRaw(reg_, kRegRootCurrentUser, L"J", v, kRegTypeDword, DwordBytes(1));
    SetRaw(reg_, kRegRootCurrentUser, L"J\\K", L"d", kRegTypeSz, SzBytes(L"dee"));
    SetRaw(reg_, kRegRootCurrentUser, L"J\\K", L"e", kRegTypeDword, DwordBytes(5));
    SetRaw(reg_, kRegRootCurrentUser, L"J\\L", L"f", kRegTypeBinary, "\x01\x02");
  }
  void Run() override {
    RegTextExporter exporter(reg_, out_, RegTextForm::Unicode, job_);
    report_ = exporter.ExportKey(L"HKCU\\J");
  }
  void CheckComplete() override {
    EXPECT_TRUE(report_.Complete());
    const std::vector<std::string> lines = Lines(Text());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find('=') != std::string::npos; }),
              6)
        << Text();
  }
  // The file ends properly after the last step reached, and says it stopped.
  void CheckCancelled(int64_t at, int64_t) override {
    RegExporterCase whole;
    whole.Run();
    EXPECT_EQ(Text(), ExportCutAfter(whole.Text(), at));
    EXPECT_TRUE(report_.stopped);
    EXPECT_EQ(report_.items, std::vector<RegItemResult>{RegItemResult::Stopped});
  }
  std::string Text() const { return TextOfUtf16File(std::string(out_.Bytes().begin(), out_.Bytes().end())); }

 private:
  RunningClock clock_;
  MemRegistry reg_;
  TMemoryStream out_;
  RegExportReport report_;
};

// ---- The .reg import into an in-memory registry: each line a step.
class RegImportCase : public EngineCase {
 public:
  RegImportCase() { job_.SetClock(clock_); }
  void Run() override { counts_ = ImportRegText(reg_, Utf16File(RegFileText("J")), job_); }
  void CheckComplete() override {
    EXPECT_EQ(counts_.values, 4);
    EXPECT_EQ(counts_.rejected, 0);
  }
  // The lines before the cancel are written, none after.
  void CheckCancelled(int64_t at, int64_t) override {
    int64_t present = 0;
    for (const auto& [name, line] : RegFileValueLines()) {
      const bool found = reg_.FindValue(kRegRootCurrentUser, name == L"a" || name == L"b" ? L"J" : L"J\\K", name);
      EXPECT_EQ(found, line <= at) << WideToUtf8(name);
      present += found;
    }
    EXPECT_EQ(counts_.values, present);
    EXPECT_EQ(counts_.rejected, 0);
  }

 private:
  RunningClock clock_;
  MemRegistry reg_;
  RegImportCounts counts_;
};

// ---- The archive engines, over an in-memory file system:
//   src/a .. src/e (one of them 2.2 MB: its data takes several steps, and it
//   is extracted through the writer threads, which never pump)
// and arc/a.zip, an archive of those files.
std::string FileText(int i) {
  const size_t size = i == 2 ? 2200000 : 1000 + static_cast<size_t>(i);
  std::string text;
  while (text.size() < size) text += "file " + std::to_string(i) + " line " + std::to_string(text.size()) + "\n";
  text.resize(size);
  return text;
}

class ArchiveCase : public EngineCase {
 public:
  ArchiveCase() {
    // Made once: the rows make many fixtures.
    static const std::vector<std::string> texts = [] {
      std::vector<std::string> t;
      for (int i = 0; i < kFiles; ++i) t.push_back(FileText(i));
      return t;
    }();
    for (int i = 0; i < kFiles; ++i) fs_.AddFile(Source(i), texts[static_cast<size_t>(i)]);
    fs_.AddFolder(L"arc");
  }

 protected:
  static constexpr int kFiles = 5;
  static std::wstring Name(int i) { return std::wstring(1, static_cast<wchar_t>(L'a' + i)); }
  static std::wstring Source(int i) { return L"src/" + Name(i); }
  // Packs the sources (all, or those from `first` on) into arc/a.zip; each
  // archive is made once and copied into later fixtures.
  void Pack(int first = 0) {
    static std::map<int, std::string> made;
    if (!made.count(first)) {
      arc::TZip zip(&fs_);
      zip.ArchiveFile = L"arc/a.zip";
      for (int i = first; i < kFiles; ++i) zip.FileSpec.push_back(Source(i));
      ASSERT_EQ(zip.Compress(), kFiles - first);
      made[first] = fs_.FileBytes(L"arc/a.zip");
    }
    fs_.AddFile(L"arc/a.zip", made[first]);
  }
  std::vector<std::wstring> FilesIn(const std::wstring& folder) const { return fs_.FilesIn(folder); }
  arc::TMemFS fs_;
};

// Adds the sources to an archive: into an existing one (which holds the
// last two already, so the pass copies them) or into a new one. The scan's
// entries are steps, then each block of new data.
class CompressCase : public ArchiveCase {
 public:
  explicit CompressCase(bool existing) : zip_(&fs_) {
    if (existing) {
      Pack(kFiles - 2);
      old_ = fs_.FileBytes(L"arc/a.zip");
    }
    zip_.ArchiveFile = L"arc/a.zip";
    zip_.FileSpec = {L"src"};
    zip_.OnReplaceFile = [](const std::wstring&, const std::wstring&, int64_t, int64_t, int64_t, int64_t, uint32_t,
                            uint32_t, bool& replace) { replace = true; };
  }
  TJobContext& Job() override { return zip_.Job(); }
  void Run() override { added_ = zip_.Compress(); }
  void CheckComplete() override {
    EXPECT_EQ(added_, old_.empty() ? kFiles : kFiles - 2);
    arc::TZipView view(&fs_);
    view.ArchiveFile = L"arc/a.zip";
    view.FileSpec = {L"*.*"};
    int listed = 0;
    view.OnRead = [&](const arc::TZipEntry&, int) { ++listed; };
    EXPECT_TRUE(view.ReadDirectory());
    EXPECT_EQ(listed, kFiles);
  }
  // Whatever step the cancel came at, the old archive stands byte for byte
  // (a new one is not made), and no temporary file is left beside it.
  void CheckCancelled(int64_t, int64_t) override {
    EXPECT_EQ(added_, 0);
    EXPECT_TRUE(zip_.IsCancelled());
    if (old_.empty()) {
      EXPECT_TRUE(FilesIn(L"arc").empty());
    } else {
      EXPECT_EQ(FilesIn(L"arc"), std::vector<std::wstring>{L"arc/a.zip"});
      EXPECT_EQ(fs_.FileBytes(L"arc/a.zip"), old_);
    }
  }

 private:
  arc::TZip zip_;
  std::string old_;
  int added_ = -1;
};

// Extracts (or only tests) arc/a.zip into out/: each block of output a step.
class ExtractCase : public ArchiveCase {
 public:
  explicit ExtractCase(bool testOnly) : unzip_(&fs_) {
    Pack();
    unzip_.ArchiveFile = L"arc/a.zip";
    unzip_.SetExtractDir(L"out");
    unzip_.FileSpec = {L"*.*"};
    unzip_.TestOnly = testOnly;
  }
  TJobContext& Job() override { return unzip_.Job(); }
  void Run() override { unzip_.ExtractFiles(); }
  void AtCancel() override {
    extractedAtCancel_ = unzip_.ExtractedCount();
    for (int i = 0; i < kFiles; ++i)
      if (fs_.HasFile(Target(i))) doneAtCancel_.push_back(Target(i));
  }
  void CheckComplete() override {
    EXPECT_EQ(unzip_.ExtractedCount(), kFiles);
    EXPECT_EQ(unzip_.FailedCount(), 0);
    if (unzip_.TestOnly) {
      EXPECT_TRUE(FilesIn(L"out").empty());
      return;
    }
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(fs_.FileBytes(Target(i)), fs_.FileBytes(Source(i)));
  }
  // The files restored before the cancelled step stay, whole; the one in
  // hand is not there under its name, nor is any temporary file.
  void CheckCancelled(int64_t, int64_t) override {
    EXPECT_EQ(unzip_.ExtractedCount(), extractedAtCancel_);
    EXPECT_LT(unzip_.ExtractedCount(), kFiles);
    EXPECT_EQ(FilesIn(L"out"), doneAtCancel_);
    for (const std::wstring& done : doneAtCancel_)
      EXPECT_EQ(fs_.FileBytes(done), fs_.FileBytes(L"src/" + done.substr(done.rfind(L'/') + 1)));
  }

 private:
  static std::wstring Target(int i) { return L"out/" + Name(i); }
  arc::TUnZip unzip_;
  int extractedAtCancel_ = -1;
  std::vector<std::wstring> doneAtCancel_;
};

// Lists arc/a.zip: each entry read a step.
class ListCase : public ArchiveCase {
 public:
  ListCase() : view_(&fs_) {
    Pack();
    view_.ArchiveFile = L"arc/a.zip";
    view_.FileSpec = {L"*.*"};
    view_.OnRead = [this](const arc::TZipEntry&, int) { ++read_; };
  }
  TJobContext& Job() override { return view_.Job(); }
  void Run() override { view_.ReadDirectory(); }
  void CheckComplete() override { EXPECT_EQ(read_, kFiles); }
  void CheckCancelled(int64_t at, int64_t) override { EXPECT_EQ(read_, at); }

 private:
  arc::TZipView view_;
  int read_ = 0;
};

// Finds the sources: each entry of the folder a step.
class FileScanCase : public ArchiveCase {
 public:
  FileScanCase() : scan_(&fs_) {}
  TJobContext& Job() override { return scan_.Job(); }
  void Run() override {
    scan_.SetFileSpec({L"src/*"});
    scan_.Scan();
  }
  void CheckComplete() override { EXPECT_EQ(scan_.FileList().Count(), kFiles); }
  void CheckCancelled(int64_t at, int64_t) override {
    EXPECT_EQ(scan_.FileList().Count(), at);
    EXPECT_EQ(scan_.FilesCount(), at);
  }

 private:
  arc::TArcFileScan scan_;
};

// ---- The update run over in-memory seams: three items of two blocks each,
// their old files in place, the middle one (as the variant says) broken off
// by its server, failing its check, or not selected. A step is a block. A
// cancelled item and every later one keep their old file byte for byte;
// the release is recorded only when every selected item was installed.
class UpdateRunCase : public EngineCase {
 public:
  enum class Variant { Plain, ServerStops, CheckFails, Unselected };
  explicit UpdateRunCase(Variant variant) : variant_(variant) {
    job_.SetClock(clock_);
    record_.AppFolder = L"C:\\App\\";
    record_.TotalVersion = L"3.0";
    record_.UpdateUrl = {L"http://site/upd"};
    for (int i = 0; i < kItems; ++i) {
      auto item = std::make_unique<tAG_UpdateData>();
      item->ItemPath = Name(i) + L".bin";
      item->Version = L"3.0";
      item->LocalPath = Path(i);
      item->DeclaredSize = kSize;
      fs_.files[Path(i)] = Old(i);
      server_.files[Url(i)] = New(i);
      record_.UpdateItems.push_back({Name(i), std::move(item)});
    }
    if (variant == Variant::ServerStops) server_.breakAfter[Url(1)] = 1;
    if (variant == Variant::CheckFails) server_.files[Url(1)] = New(1).substr(1);
    if (variant == Variant::Unselected) record_.UpdateItems[1].Data->Unselected = 1;
    record_.State = TUpdateState::Updating;
    // Which item each step (a block served) belongs to.
    for (int i = 0; i < kItems; ++i)
      for (int b = 0; b < BlocksOf(i); ++b) stepOwner_.push_back(i);
  }
  void Run() override {
    started_ = clock_.NowMs();
    summary_ = RunUpdate(job_, record_, ini_, server_, fs_);
  }
  void CheckComplete() override { Check(kItems, static_cast<int64_t>(stepOwner_.size())); }
  void CheckCancelled(int64_t at, int64_t) override { Check(stepOwner_[static_cast<size_t>(at) - 1], at); }

 private:
  static constexpr int kItems = 3;
  static constexpr int64_t kSize = 8;  // two blocks of 4
  static constexpr uint32_t kBlockMs = 40;
  static std::wstring Name(int i) { return L"Item" + std::to_wstring(i); }
  static std::wstring Path(int i) { return L"C:\\App\\item" + std::to_wstring(i) + L".bin"; }
  static std::wstring Url(int i) { return L"http://site/upd/Item" + std::to_wstring(i) + L".bin"; }
  static std::string Old(int i) { return "old " + std::to_string(i); }
  static std::string New(int i) { return "new " + std::to_string(i) + "..."; }
  int BlocksOf(int i) const {
    if (i != 1) return 2;
    return variant_ == Variant::Unselected ? 0 : variant_ == Variant::ServerStops ? 1 : 2;
  }
  TUpdateItemStatus Outcome(int i) const {
    if (i != 1 || variant_ == Variant::Plain) return TUpdateItemStatus::Updated;
    if (variant_ == Variant::ServerStops) return TUpdateItemStatus::DownloadError;
    if (variant_ == Variant::CheckFails) return TUpdateItemStatus::UpdateFailed;
    return TUpdateItemStatus::NotUpdated;
  }
  std::string File(const std::wstring& path) const {
    auto it = fs_.files.find(path);
    return it == fs_.files.end() ? "(none)" : it->second;
  }
  // The run stopped in item `stopped` after `steps` blocks (kItems: it ran
  // to its end).
  void Check(int stopped, int64_t steps) {
    bool allInstalled = stopped == kItems;
    for (int i = 0; i < kItems; ++i) {
      SCOPED_TRACE(WideToUtf8(Name(i)));
      const tAG_UpdateData& item = *record_.UpdateItems[static_cast<size_t>(i)].Data;
      const std::wstring p = Path(i);
      const TUpdateItemStatus want = i < stopped    ? Outcome(i)
                                     : i == stopped ? TUpdateItemStatus::DownloadError
                                                    : TUpdateItemStatus::NotUpdated;
      EXPECT_EQ(static_cast<int>(item.Status.load()), static_cast<int>(want));
      if (want == TUpdateItemStatus::Updated) {
        EXPECT_EQ(File(p), New(i));
        EXPECT_EQ(File(p + L".oldbak"), Old(i));
        EXPECT_EQ(File(p + L".hlf"), "(none)");
        EXPECT_EQ(File(p + L".cfg"), "(none)");
        EXPECT_EQ(ini_.values[std::make_pair(Name(i), std::wstring(L"Version"))], L"3.0");
        continue;
      }
      if (item.Unselected == 0) allInstalled = false;
      EXPECT_EQ(File(p), Old(i)) << "the installed file changed";
      EXPECT_EQ(File(p + L".oldbak"), "(none)");
      EXPECT_FALSE(ini_.Has(Name(i), L"Version"));
      if (i == stopped) {
        EXPECT_EQ(item.Error, L"stopped");
        EXPECT_NE(File(p + L".hlf"), "(none)") << "the part stays for a later resume";
      } else if (want == TUpdateItemStatus::UpdateFailed) {
        EXPECT_EQ(File(p + L".hlf"), "(none)") << "a download that failed its check is dropped";
      } else if (want == TUpdateItemStatus::NotUpdated) {
        EXPECT_EQ(File(p + L".hlf"), "(none)");
      }
    }
    EXPECT_EQ(ini_.Has(L"Common Version", L"TotalVersion"), allInstalled);
    EXPECT_EQ(ini_.Has(L"Common Version", L"UpdatedTime"), allInstalled);
    EXPECT_EQ(record_.State, stopped == kItems ? TUpdateState::Finished : TUpdateState::Nothing);
    EXPECT_EQ(summary_.stopped, stopped != kItems);
    EXPECT_EQ(record_.CurrentItem.load(), nullptr);
    // Only the blocks took time: the run itself never waits or polls.
    EXPECT_EQ(clock_.NowMs() - started_, static_cast<uint64_t>(steps) * kBlockMs);
  }

  Variant variant_;
  TManualClock clock_;
  uint64_t started_ = 0;
  TUpdateRecord record_;
  updatetest::MemFs fs_;
  updatetest::BlockServer server_{fs_, 4, kBlockMs};
  updatetest::MemIni ini_;
  TUpdateRunSummary summary_;
  std::vector<int> stepOwner_;
};

// ---- A mail with two recipients and an attachment that takes three pieces
// of the data, sent to the scripted SMTP server: a step is each command
// after the greeting up to DATA, then each piece, then the end-of-data line.
// A send cancelled at any step, the last included, sent nothing from that
// step on: never the end-of-data line, so the server took no mail, and no
// goodbye.
class SmtpSendCase : public EngineCase {
 public:
  SmtpSendCase() : smtp_(FakeSocketFactory(server_)) {
    smtp_.SetJob(job_);
    smtp_.Host = L"127.0.0.1";
    smtp_.Port = 2525;
    smtp_.AuthenticationType = TAuthenticationType::atLogin;
    smtp_.Username = L"support@example.test";
    smtp_.Password = L"Marrowdale5";
    message_.From = {L"pat@example.test", L"Pat"};
    message_.Recipients = {L"support@example.test", L"desk@example.test"};
    message_.Subject = L"Help request";
    message_.Body = L"Please help.";
    message_.Attachments.push_back({L"log.bin", std::string(2 * kSmtpDataChunk, 'l')});
  }
  void Run() override {
    try {
      smtp_.Connect();
      smtp_.Send(message_);
    } catch (const ESmtpError& e) {
      error_ = e.Message();
    }
    smtp_.Disconnect();
  }
  void CheckComplete() override {
    EXPECT_EQ(WideToUtf8(error_), "");
    EXPECT_TRUE(server_.endOfData);
    ASSERT_EQ(server_.commands.size(), kCommands + 2);
    EXPECT_EQ(server_.commands.back(), "QUIT");
  }
  void CheckCancelled(int64_t at, int64_t) override {
    EXPECT_EQ(WideToUtf8(error_), "Sending aborted");
    EXPECT_FALSE(server_.endOfData) << "the server took the mail";
    EXPECT_EQ(server_.commands.size(), std::min<size_t>(static_cast<size_t>(at) - 1, kCommands));
    if (static_cast<size_t>(at) <= kCommands) {
      EXPECT_EQ(server_.data, "");
    }
    EXPECT_EQ(std::count(server_.commands.begin(), server_.commands.end(), "QUIT"), 0);
    EXPECT_TRUE(server_.closed);
  }

 private:
  // EHLO, the login's three, MAIL, two RCPT, DATA.
  static constexpr size_t kCommands = 8;
  TFakeSmtpServer server_;
  TSmtpClient smtp_;
  TMailMessage message_;
  std::wstring error_;
};

#ifdef _WIN32
// ---- A download of 200 KB and a little from a loopback server into a file,
// its part renamed when done: a step at the body's start, each 64 KB and its
// end. A download cancelled at any step, the last included, ends as
// cancelled and its part gets no name: the destination is not there, or an
// old file there is as it was. (A finished part never replaces an old file
// either: it stays beside it.)
class DownloadCase : public EngineCase {
 public:
  explicit DownloadCase(bool oldFile) : oldFile_(oldFile) {
    if (oldFile_) testkit::WriteFileBytes(target_, "old");
  }
  void Run() override {
    THttpFetch fetch(job_);
    THttpRequest request;
    request.URL = server_.Url(L"/file.bin");
    outcome_ = fetch.GetFile(request, target_, true);
  }
  void CheckComplete() override {
    EXPECT_TRUE(outcome_.ok) << WideToUtf8(outcome_.error);
    EXPECT_EQ(outcome_.fileSize, static_cast<int64_t>(Body().size()));
    if (oldFile_) {
      EXPECT_EQ(testkit::ReadFileBytes(target_), "old");
      EXPECT_TRUE(testkit::ReadFileBytes(target_ + L".hlf") == Body());
    } else {
      EXPECT_TRUE(testkit::ReadFileBytes(target_) == Body());
      EXPECT_EQ(::GetFileAttributesW((target_ + L".hlf").c_str()), INVALID_FILE_ATTRIBUTES);
    }
  }
  void CheckCancelled(int64_t, int64_t) override {
    EXPECT_FALSE(outcome_.ok);
    EXPECT_TRUE(outcome_.cancelled);
    if (oldFile_) {
      EXPECT_EQ(testkit::ReadFileBytes(target_), "old");
    } else {
      EXPECT_EQ(::GetFileAttributesW(target_.c_str()), INVALID_FILE_ATTRIBUTES) << "a part got the name";
    }
  }

 private:
  static const std::string& Body() {
    static const std::string body = [] {
      std::string b(200 * 1024 + 7, '\0');
      for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 23);
      return b;
    }();
    return body;
  }
  static std::string Answer() {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body().size()) +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + Body();
  }
  bool oldFile_;
  testkit::ScratchDir dir_;
  std::wstring target_ = dir_ / L"file.bin";
  LoopbackServer server_{Answer(), false};
  THttpOutcome outcome_;
};

// A key of its own below HKCU\Software, removed again.
class RealKey {
 public:
  RealKey() {
    static std::atomic<int> next{0};
    path_ = L"Software\\TwJobEngines_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(next++);
    store_.DeleteKeyTree(kRegRootCurrentUser, path_);
  }
  ~RealKey() { store_.DeleteKeyTree(kRegRootCurrentUser, path_); }
  const std::wstring& Path() const { return path_; }
  std::wstring Text() const { return L"HKEY_CURRENT_USER\\" + path_; }
  bool HasValue(const std::wstring& sub, const std::wstring& name) {
    RegStoreKeyPtr key;
    if (store_.OpenKey(kRegRootCurrentUser, sub.empty() ? path_ : path_ + L"\\" + sub, key) != kRegOk) return false;
    uint32_t type = 0;
    std::string data;
    return store_.QueryValue(*key, name, type, data) == kRegOk;
  }

 private:
  guard::TRegistryDoorStore store_;
  std::wstring path_;
};

std::string FileBytes(const std::wstring& path) {
  TMemoryStream m;
  m.LoadFromFile(path);
  return std::string(m.Bytes().begin(), m.Bytes().end());
}

// ---- ExportRegistryToFile of a real key (filled by ImportRegFile) into a
// real file: the exporter's steps, then the end.
class RegFileExportCase : public EngineCase {
 public:
  RegFileExportCase() {
    job_.SetClock(clock_);
    testkit::WriteFileBytes(dir_ / L"in.reg", Utf16File(RegFileText(WideToUtf8(key_.Path()))));
    EXPECT_TRUE(ImportRegFile(dir_ / L"in.reg").Complete());
  }
  void Run() override { result_ = ExportRegistryToFile(key_.Text(), file_, true, nullptr, job_); }
  void CheckComplete() override {
    EXPECT_EQ(result_.status, RegExportStatus::Done);
    EXPECT_EQ(Text(), RegFileText(WideToUtf8(key_.Path())));
  }
  // A stopped export still ends its file, with what it reached.
  void CheckCancelled(int64_t at, int64_t steps) override {
    if (at == steps) return CheckComplete();
    EXPECT_EQ(result_.status, RegExportStatus::Stopped);
    EXPECT_EQ(Text(), ExportCutAfter(RegFileText(WideToUtf8(key_.Path())), at));
  }
  std::string Text() const { return TextOfUtf16File(FileBytes(file_)); }

 private:
  RunningClock clock_;
  RealKey key_;
  testkit::ScratchDir dir_;
  std::wstring file_ = dir_ / L"sub\\out.reg";
  RegExportResult result_;
};

// ---- ImportRegFile of a real file into a real key: each line a step, then
// the end.
class RegFileImportCase : public EngineCase {
 public:
  RegFileImportCase() {
    job_.SetClock(clock_);
    testkit::WriteFileBytes(file_, Utf16File(RegFileText(WideToUtf8(key_.Path()))));
  }
  void Run() override { result_ = ImportRegFile(file_, job_); }
  void CheckComplete() override {
    EXPECT_TRUE(result_.Complete());
    EXPECT_EQ(result_.counts.values, 4);
  }
  void CheckCancelled(int64_t at, int64_t) override {
    EXPECT_TRUE(result_.stopped);
    for (const auto& [name, line] : RegFileValueLines())
      EXPECT_EQ(key_.HasValue(name == L"a" || name == L"b" ? L"" : L"K", name), line <= at) << WideToUtf8(name);
  }

 private:
  RunningClock clock_;
  RealKey key_;
  testkit::ScratchDir dir_;
  std::wstring file_ = dir_ / L"in.reg";
  RegImportResult result_;
};

// ---- The file walkers and deleter over one small tree:
//   root\f1 .. root\f6 (1 to 6 KiB), root\sub\s1 .. root\sub\s3 (7 to 9 KiB)
class TreeCase : public EngineCase {
 public:
  TreeCase() {
    ::CreateDirectoryW(root_.c_str(), nullptr);
    ::CreateDirectoryW((root_ + L"\\sub").c_str(), nullptr);
    for (int i = 1; i <= 9; ++i) {
      const std::wstring path = root_ + (i <= 6 ? L"\\f" : L"\\sub\\s") + std::to_wstring(i);
      testkit::WriteFileBytes(path, std::string(static_cast<size_t>(i) * 1024, 'x'));
      total_ += i * 1024;
    }
  }

 protected:
  // Every path below the root, sorted.
  std::vector<std::wstring> Present() const {
    std::vector<std::wstring> out;
    std::vector<std::wstring> pending{root_};
    while (!pending.empty()) {
      const std::wstring dir = pending.back();
      pending.pop_back();
      WIN32_FIND_DATAW data;
      HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &data);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        out.push_back(dir + L"\\" + name);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) pending.push_back(out.back());
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testkit::ScratchDir dir_;
  std::wstring root_ = dir_ / L"root";
  int64_t total_ = 0;
};

class FolderSizeCase : public TreeCase {
 public:
  void Run() override { size_ = GetFolderSize(root_, job_, true); }
  void AtCancel() override { doneAtCancel_ = job_.ProgressDone(); }
  void CheckComplete() override { EXPECT_EQ(size_, total_); }
  // The sum of what was reached.
  void CheckCancelled(int64_t at, int64_t steps) override {
    EXPECT_EQ(size_, doneAtCancel_);
    if (at < steps)
      EXPECT_LT(size_, total_);
    else
      EXPECT_EQ(size_, total_);
  }

 private:
  int64_t size_ = -1, doneAtCancel_ = -2;
};

class EnumCase : public TreeCase {
 public:
  void Run() override { EnumFilesRecursive(root_, list_, job_, TFileWalkMode::FilesAndFolders, true); }
  void CheckComplete() override { EXPECT_EQ(list_.size(), 10u); }
  // One line per entry reached, none after.
  void CheckCancelled(int64_t at, int64_t) override { EXPECT_EQ(static_cast<int64_t>(list_.size()), at); }

 private:
  std::vector<TFileListEntry> list_;
};

// Looks for the root's entry that its listing gives last, so that every
// other entry is a step before the match.
class FindCase : public TreeCase {
 public:
  FindCase() {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((root_ + L"\\*").c_str(), &data);
    do {
      if (data.cFileName[0] != L'.') last_ = data.cFileName;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  void Run() override { FindFileInTree(root_, last_, job_, result_, false, true, true); }
  void CheckComplete() override { EXPECT_EQ(result_, root_ + L"\\" + last_); }
  // The match comes after the last step: a cancel at any step misses it.
  void CheckCancelled(int64_t, int64_t) override { EXPECT_EQ(result_, L"unchanged"); }

 private:
  std::wstring last_;
  std::wstring result_ = L"unchanged";
};

class DeleteCase : public TreeCase {
 public:
  void Run() override { deleted_ = guard::DeleteFolderTree(root_, job_); }
  void AtCancel() override { atCancel_ = Present(); }
  void CheckComplete() override {
    EXPECT_TRUE(deleted_);
    EXPECT_EQ(::GetFileAttributesW(root_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // Nothing is deleted after the cancel: what the walk had not reached
  // stays. At the last step every entry was reached, and the tree is gone.
  void CheckCancelled(int64_t at, int64_t steps) override {
    if (at == steps) return CheckComplete();
    EXPECT_FALSE(deleted_);
    EXPECT_EQ(Present(), atCancel_);
    EXPECT_FALSE(atCancel_.empty());
  }

 private:
  bool deleted_ = false;
  std::vector<std::wstring> atCancel_;
};

// ---- The removal of six found files into a folder set: a step per file.
// A cancel at a step leaves that file and every later one where it was,
// and the index names exactly the files that went.
class RemovalCase : public EngineCase {
 public:
  RemovalCase() {
    ::CreateDirectoryW((dir_ / L"app").c_str(), nullptr);
    for (int i = 1; i <= kFiles; ++i) {
      testkit::WriteFileBytes(File(i), std::string(static_cast<size_t>(i) * 100, 'r'));
      auto item = std::make_unique<tAG_RegData>();
      item->Paths = {File(i)};
      files_.push_back(std::move(item));
    }
  }
  void Run() override {
    TRemovalOptions options;
    options.BackUpDir = dir_ / L"bk";
    options.ProgramName = L"App";
    options.Stamp = L"now";
    RemovalExecutor executor(job_, registry_, fs_);
    result_ = executor.Run(registryItems_, files_, protect_, options);
  }
  void CheckComplete() override { Check(kFiles); }
  void CheckCancelled(int64_t at, int64_t) override {
    EXPECT_TRUE(result_.Cancelled);
    Check(static_cast<int>(at) - 1);
  }

 private:
  static constexpr int kFiles = 6;
  std::wstring File(int i) const { return dir_ / (L"app\\f" + std::to_wstring(i) + L".dat"); }
  void Check(int gone) {
    EXPECT_EQ(static_cast<int>(result_.Removed.size()), gone);
    for (int i = 1; i <= kFiles; ++i)
      EXPECT_EQ(::GetFileAttributesW(File(i).c_str()) == INVALID_FILE_ATTRIBUTES, i <= gone) << i;
    const std::wstring info = dir_ / L"bk\\Smart Scan\\App (now)\\App (now).Info";
    if (gone == 0) return;
    const TInfoContent index = DecodeInfo(FileBytes(info));
    ASSERT_EQ(static_cast<int>(index.Entries.size()), gone);
    for (int i = 1; i <= gone; ++i) EXPECT_EQ(index.Entries[static_cast<size_t>(i) - 1].Path, File(i));
  }
  testkit::ScratchDir dir_;
  guard::TRegistryDoorStore registry_;
  TRemovalFsWin32 fs_;
  TRegDataList registryItems_, files_;
  TProtectedTargets protect_{{}, L""};
  TRemovalResult result_;
};

// ---- The restore of a folder set of six files: a step per index line.
// A cancel leaves that line and the later ones in the set and its index.
class RestoreCase : public EngineCase {
 public:
  RestoreCase() {
    ::CreateDirectoryW((dir_ / L"set").c_str(), nullptr);
    std::vector<TInfoEntry> entries;
    for (int i = 1; i <= kFiles; ++i) {
      const std::wstring name = L"f" + std::to_wstring(i) + L".dat";
      testkit::WriteFileBytes(dir_ / (L"set\\" + name), std::string(static_cast<size_t>(i) * 100, 's'));
      entries.push_back({name, Target(i)});
    }
    testkit::WriteFileBytes(info_, EncodeInfo(entries));
  }
  void Run() override {
    RestoreEngine engine(job_, fs_, dir_ / L"bk");
    result_ = engine.RestoreInfoFiles(info_);
  }
  void CheckComplete() override {
    EXPECT_EQ(result_.Restored.size(), static_cast<size_t>(kFiles));
    EXPECT_TRUE(result_.SetRemoved);
    EXPECT_EQ(::GetFileAttributesW(info_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  void CheckCancelled(int64_t at, int64_t) override {
    const int back = static_cast<int>(at) - 1;
    EXPECT_TRUE(result_.Cancelled);
    EXPECT_FALSE(result_.SetRemoved);
    for (int i = 1; i <= kFiles; ++i)
      EXPECT_EQ(::GetFileAttributesW(Target(i).c_str()) != INVALID_FILE_ATTRIBUTES, i <= back) << i;
    const TInfoContent left = DecodeInfo(FileBytes(info_));
    ASSERT_EQ(static_cast<int>(left.Entries.size()), kFiles - back);
    EXPECT_EQ(left.Entries.front().Path, Target(back + 1));
  }

 private:
  static constexpr int kFiles = 6;
  std::wstring Target(int i) const { return dir_ / (L"home\\f" + std::to_wstring(i) + L".dat"); }
  testkit::ScratchDir dir_;
  std::wstring info_ = dir_ / L"set\\set.Info";
  TRemovalFsWin32 fs_;
  TSetRestore result_;
};
#endif

const std::vector<EngineRow>& Rows() {
  static const std::vector<EngineRow> rows = {
      {"scan task (cleaner)", 1, false, [] { return std::make_unique<CleanerCase>(); }, true},
      {"installed-program list", 0, true, [] { return std::make_unique<ProgramListCase>(); }},
      {"leftover scan", 0, false, [] { return std::make_unique<LeftoverScanCase>(); }, true},
      {"junk clean", 1, false, [] { return std::make_unique<JunkCleanCase>(); }, true},
      {"privacy-trace clean", 1, false, [] { return std::make_unique<EvidenceCleanCase>(); }, true},
      {"registry clean", 1, false, [] { return std::make_unique<RegistryCleanCase>(); }, true},
      {"registry scan", 0, false, [] { return std::make_unique<RegistryScanCase>(); }, true},
      {"RegTextExporter", 0, true, [] { return std::make_unique<RegExporterCase>(); }},
      {"ImportRegText", 0, true, [] { return std::make_unique<RegImportCase>(); }},
      {"forcible remover (delete pass)", 0, true, [] { return std::make_unique<RemoverDeleteCase>(); }},
      {"shredder", 0, true, [] { return std::make_unique<ShredCase>(); }},
      {"program mover", 0, true, [] { return std::make_unique<MoveCase>(); }},
      // The archive passes clear their component's cancel when they start.
      {"TZip::Compress (existing archive)", 0, true, [] { return std::make_unique<CompressCase>(true); }, true},
      {"TZip::Compress (new archive)", 0, true, [] { return std::make_unique<CompressCase>(false); }, true},
      {"TUnZip::ExtractFiles", 0, true, [] { return std::make_unique<ExtractCase>(false); }, true},
      {"TUnZip::ExtractFiles (TestOnly)", 0, true, [] { return std::make_unique<ExtractCase>(true); }, true},
      {"TZipView::ReadDirectory", 0, true, [] { return std::make_unique<ListCase>(); }, true},
      {"TArcFileScan::Scan", 0, true, [] { return std::make_unique<FileScanCase>(); }, true},
      // The update run, one row a variant of its middle item.
      {"RunUpdate", 0, true, [] { return std::make_unique<UpdateRunCase>(UpdateRunCase::Variant::Plain); }},
      {"RunUpdate (server stops mid-item)", 0, true,
       [] { return std::make_unique<UpdateRunCase>(UpdateRunCase::Variant::ServerStops); }},
      {"RunUpdate (download fails its check)", 0, true,
       [] { return std::make_unique<UpdateRunCase>(UpdateRunCase::Variant::CheckFails); }},
      {"RunUpdate (item not selected)", 0, true,
       [] { return std::make_unique<UpdateRunCase>(UpdateRunCase::Variant::Unselected); }},
      {"TSmtpClient (connect and send)", 0, true, [] { return std::make_unique<SmtpSendCase>(); }},
#ifdef _WIN32
      {"THttpFetch::GetFile", 0, true, [] { return std::make_unique<DownloadCase>(false); }},
      {"THttpFetch::GetFile (old file in place)", 0, true, [] { return std::make_unique<DownloadCase>(true); }},
      {"ExportRegistryToFile", 0, true, [] { return std::make_unique<RegFileExportCase>(); }},
      {"ImportRegFile", 0, true, [] { return std::make_unique<RegFileImportCase>(); }},
      {"GetFolderSize", 0, true, [] { return std::make_unique<FolderSizeCase>(); }},
      {"EnumFilesRecursive", 0, true, [] { return std::make_unique<EnumCase>(); }},
      {"FindFileInTree", 0, true, [] { return std::make_unique<FindCase>(); }},
      {"DeleteFolderTree", 0, true, [] { return std::make_unique<DeleteCase>(); }},
      {"RemovalExecutor", 0, true, [] { return std::make_unique<RemovalCase>(); }},
      {"RestoreEngine", 0, true, [] { return std::make_unique<RestoreCase>(); }},
#endif
  };
  return rows;
}

// Steps of a complete run, counted by the progress sink.
int64_t CountSteps(const EngineRow& row) {
  auto c = row.make();
  int64_t steps = 0;
  c->Job().SetProgressSink([&](int64_t, int64_t) { ++steps; });
  c->Run();
  c->CheckComplete();
  return steps;
}

TEST(JobEngines, CancelledAtTheFirstMiddleAndLastStepEachStopsThereAndLeavesWhatItPromises) {
  for (const EngineRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    const int64_t steps = CountSteps(row);
    ASSERT_GE(steps, 3);
    for (const int64_t at : {int64_t{1}, steps / 2, steps}) {
      SCOPED_TRACE(testing::Message() << "cancelled at step " << at << " of " << steps);
      auto c = row.make();
      int64_t seen = 0;
      c->Job().SetProgressSink([&](int64_t, int64_t) {
        if (++seen != at) return;
        c->AtCancel();
        c->Job().Cancel();
      });
      c->Run();
      EXPECT_EQ(seen, std::min(at + row.lag, steps)) << "steps taken after the cancel";
      c->CheckCancelled(at, steps);
    }
  }
}

TEST(JobEngines, ThePumpRunsOnTheThreadThatSetItAndNeverOnAWorker) {
  const std::thread::id gui = std::this_thread::get_id();
  for (const EngineRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    auto here = row.make();
    int pumps = 0;
    here->Job().SetPump([&] {
      EXPECT_EQ(std::this_thread::get_id(), gui);
      ++pumps;
    });
    here->Run();
    here->CheckComplete();
    EXPECT_GT(pumps, 0) << "the engine never let the window breathe";
    if (!row.onWorker) continue;

    auto there = row.make();
    int workerPumps = 0;
    int64_t workerSteps = 0;
    there->Job().SetPump([&] { ++workerPumps; });
    there->Job().SetProgressSink([&](int64_t, int64_t) { ++workerSteps; });
    std::thread worker([&] { there->Run(); });
    worker.join();
    there->CheckComplete();
    EXPECT_EQ(workerPumps, 0) << "a worker ran the GUI thread's pump";
    EXPECT_GT(workerSteps, 0);
  }
}

TEST(JobEngines, AJobCancelledBeforeItStartsTakesNoStep) {
  for (const EngineRow& row : Rows()) {
    if (row.clearsCancelOnStart) continue;
    SCOPED_TRACE(row.name);
    auto c = row.make();
    int64_t steps = 0;
    c->Job().SetProgressSink([&](int64_t, int64_t) { ++steps; });
    c->Job().Cancel();
    c->Run();
    EXPECT_EQ(steps, 0);
  }
}

}  // namespace
