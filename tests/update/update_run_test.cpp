// The update run apart from its stops (the engine table in
// tests/uninstall/job_engines_test.cpp cancels it at every kind of step):
// what the progress sink sees, who stops it, and what it writes when the
// local file cannot be written.
#include "update/core/update_run.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "base/exception.h"
#include "tests/update/update_run_fakes.h"
using namespace base;

using namespace update;

namespace {

using updatetest::BlockServer;
using updatetest::MemFs;
using updatetest::MemIni;

struct Fixture {
  Fixture() {
    record.AppFolder = L"C:\\App\\";
    record.TotalVersion = L"7";
    record.UpdateUrl = {L"http://h"};
    Add(L"A", "aaaaaaaaaa");  // 10 bytes: 3 blocks of 4
    Add(L"B", "bbbbbb");      // 6 bytes: 2 blocks
    record.State = TUpdateState::Updating;
  }
  void Add(const std::wstring& name, const std::string& data) {
    auto item = std::make_unique<tAG_UpdateData>();
    item->ItemPath = name;
    item->Version = L"7";
    item->LocalPath = L"C:\\App\\" + name;
    server.files[L"http://h/" + name] = data;
    record.UpdateItems.push_back({name, std::move(item)});
  }
  TUpdateRunSummary Run() { return RunUpdate(job, record, ini, server, fs); }

  TJobContext job;
  TUpdateRecord record;
  MemFs fs;
  BlockServer server{fs, 4, 0};
  MemIni ini;
};

TEST(UpdateRun, ProgressCountsTheWholeRunAndNamesTheItemInHand) {
  struct Case {
    const char* what;
    int64_t declaredA, declaredB;
    std::vector<int64_t> totals;  // the total with each step
  } cases[] = {
      // Known from the start when the description declares every size.
      {"sizes declared", 10, 6, {16, 16, 16, 16, 16}},
      // Otherwise known once the last unknown one has been given by its
      // server.
      {"one size unknown", 10, -1, {-1, -1, -1, 16, 16}},
      {"a wrong declared size is replaced by the server's", 99, 6, {16, 16, 16, 16, 16}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.record.UpdateItems[0].Data->DeclaredSize = c.declaredA;
    f.record.UpdateItems[1].Data->DeclaredSize = c.declaredB;
    std::vector<int64_t> done, totals;
    std::vector<std::wstring> inHand;
    f.job.SetProgressSink([&](int64_t d, int64_t t) {
      done.push_back(d);
      totals.push_back(t);
      const tAG_UpdateData* current = f.record.CurrentItem;
      inHand.push_back(current == f.record.UpdateItems[0].Data.get() ? L"A" : current ? L"B" : L"-");
    });
    f.Run();
    EXPECT_EQ(done, (std::vector<int64_t>{4, 8, 10, 14, 16})) << c.what;
    EXPECT_EQ(totals, c.totals) << c.what;
    EXPECT_EQ(inHand, (std::vector<std::wstring>{L"A", L"A", L"A", L"B", L"B"})) << c.what;
    EXPECT_EQ(f.record.UpdateItems[0].Data->ItemSize, 10) << c.what;
    EXPECT_EQ(f.record.UpdateItems[0].Data->Received, 10) << c.what;
  }
}

// State set to Nothing by another thread (the window's stop) ends the run
// as the job's cancel does; so does a record stopped before the run began.
TEST(UpdateRun, StateNothingStopsItLikeTheCancel) {
  Fixture f;
  f.fs.files[L"C:\\App\\A"] = "old A";
  int steps = 0;
  f.job.SetProgressSink([&](int64_t, int64_t) {
    if (++steps == 2) f.record.State = TUpdateState::Nothing;
  });
  const TUpdateRunSummary s = f.Run();
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(f.fs.files[L"C:\\App\\A"], "old A");
  EXPECT_EQ(f.server.fetched.size(), 1u);
  EXPECT_TRUE(f.ini.values.empty());

  Fixture early;
  early.record.State = TUpdateState::Nothing;
  EXPECT_TRUE(early.Run().stopped);
  EXPECT_TRUE(early.server.fetched.empty());
}

// An item the check could not place, or that nothing serves, is not
// installed, and the release is then not recorded.
TEST(UpdateRun, AnItemWithoutAPlaceOrAServerKeepsTheReleaseUnrecorded) {
  Fixture f;
  f.record.UpdateItems[0].Data->LocalPath.clear();
  f.server.files.erase(L"http://h/B");
  const TUpdateRunSummary s = f.Run();
  EXPECT_EQ(s.updated, 0);
  EXPECT_EQ(s.failed, 2);
  EXPECT_TRUE(f.server.fetched == std::vector<std::wstring>{L"http://h/B"});
  EXPECT_EQ(f.record.UpdateItems[1].Data->Status.load(), TUpdateItemStatus::DownloadError);
  EXPECT_EQ(f.record.UpdateItems[1].Data->Error, L"HTTP 404");
  EXPECT_FALSE(f.ini.Has(L"Common Version", L"TotalVersion"));
  EXPECT_EQ(f.record.State, TUpdateState::Finished);
}

// An item whose place lies below a link in the program folder is never
// fetched (its part file would be written where the link leads), fails
// with that reason, and keeps the release unrecorded; the others go on.
TEST(UpdateRun, AnItemPlacedBehindALinkIsNeverFetched) {
  Fixture f;
  f.record.UpdateItems[0].Data->LocalPath = L"C:\\App\\sys\\A";
  f.fs.linked = {L"C:\\App\\sys"};
  const TUpdateRunSummary s = f.Run();
  EXPECT_EQ(s.updated, 1);
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(f.server.fetched, std::vector<std::wstring>{L"http://h/B"});
  EXPECT_EQ(f.record.UpdateItems[0].Data->Status.load(), TUpdateItemStatus::UpdateFailed);
  EXPECT_NE(f.record.UpdateItems[0].Data->Error.find(L"link"), std::wstring::npos);
  EXPECT_FALSE(f.fs.Exists(L"C:\\App\\sys\\A.hlf"));
  EXPECT_FALSE(f.ini.Has(L"Common Version", L"TotalVersion"));
}

class FailingIni : public TUpdateIniWriter {
 public:
  explicit FailingIni(std::wstring failSection) : failSection_(std::move(failSection)) {}
  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
    if (section == failSection_) throw Exception(L"cannot write " + section);
    written[section + L"/" + key] = value;
  }
  std::map<std::wstring, std::wstring> written;

 private:
  std::wstring failSection_;
};

// A local file that cannot be written: an item's line failing leaves the
// item installed and the run going; the closing lines failing end the run
// without its finish.
TEST(UpdateRun, WritesToTheLocalFileThatFail) {
  {
    Fixture f;
    FailingIni ini(L"A");
    const TUpdateRunSummary s = RunUpdate(f.job, f.record, ini, f.server, f.fs);
    EXPECT_EQ(f.record.UpdateItems[0].Data->Status.load(), TUpdateItemStatus::Updated);
    EXPECT_EQ(f.fs.files[L"C:\\App\\A"], "aaaaaaaaaa");
    EXPECT_EQ(s.updated, 2);
    EXPECT_EQ(ini.written.count(L"B/Version"), 1u);
    EXPECT_EQ(f.record.State, TUpdateState::Finished);
  }
  {
    Fixture f;
    FailingIni ini(L"Common Version");
    EXPECT_THROW(RunUpdate(f.job, f.record, ini, f.server, f.fs), Exception);
    EXPECT_EQ(f.record.State, TUpdateState::Nothing);
    EXPECT_EQ(ini.written.count(L"B/Version"), 1u);
  }
}

}  // namespace
