// An archive pass on the GUI thread, its job bound there: the windows keep
// answering between blocks, so a Cancel button pressed during the pass is
// seen by the pass.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "framework/application.h"
#include "framework/form.h"
#include "framework/ui_job.h"

namespace {

constexpr UINT kCancelClick = WM_APP + 11;

// Stands in for a window whose Cancel button stops the pass.
struct CancelButton : TForm {
  arc::TZipCommon* pass = nullptr;
  int clicks = 0;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kCancelClick) {
      ++clicks;
      pass->Cancel();
      return 0;
    }
    return TForm::WndProc(msg, wp, lp);
  }
};

TEST(ArchiveBoundJob, ACancelClickedDuringAPassOnTheGuiThreadStopsIt) {
  Application();  // the GUI thread is this one
  arc::TMemFS fs;
  std::string big;
  while (big.size() < 3000000) big += "line " + std::to_string(big.size()) + "\n";
  fs.AddFile(L"src/big.txt", big);
  fs.AddFile(L"src/small.txt", "small");
  fs.AddFolder(L"arc");
  {
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"arc/a.zip";
    zip.FileSpec = {L"src/big.txt", L"src/small.txt"};
    ASSERT_EQ(zip.Compress(), 2);
  }

  arc::TUnZip unzip(&fs);
  fw::BindJobToThread(unzip.Job());
  unzip.ArchiveFile = L"arc/a.zip";
  unzip.SetExtractDir(L"out");
  unzip.FileSpec = {L"*.*"};
  CancelButton button;
  button.pass = &unzip;
  int blocks = 0;
  // The click waits in the queue until the pass lets the window breathe.
  unzip.OnProgress = [&](int, int) {
    if (++blocks == 2) ::PostMessageW(button.Handle(), kCancelClick, 0, 0);
  };
  EXPECT_EQ(unzip.ExtractFiles(), 0);
  EXPECT_EQ(button.clicks, 1);
  EXPECT_TRUE(unzip.IsCancelled());
  EXPECT_LT(blocks, 5) << "the pass went on after the click";
  EXPECT_TRUE(fs.FilesIn(L"out").empty()) << "a cancelled entry is not left under its name";
  ASSERT_FALSE(unzip.Errors().empty());
  EXPECT_EQ(unzip.Errors().back().code, arc::kUserCanceled);
}

// Bound on a worker, the same pass never pumps: the click stays queued for
// the GUI thread.
TEST(ArchiveBoundJob, APassOnAWorkerLeavesTheGuiThreadsMessagesAlone) {
  Application();
  CancelButton button;
  arc::TMemFS fs;
  fs.AddFile(L"src/a.txt", std::string(600000, 'a'));
  fs.AddFolder(L"arc");
  arc::TZip zip(&fs);
  button.pass = &zip;
  zip.ArchiveFile = L"arc/a.zip";
  zip.FileSpec = {L"src/a.txt"};
  ::PostMessageW(button.Handle(), kCancelClick, 0, 0);
  int added = -1;
  std::thread worker([&] {
    fw::BindJobToThread(zip.Job());
    added = zip.Compress();
  });
  worker.join();
  EXPECT_EQ(added, 1);
  EXPECT_EQ(button.clicks, 0);
  MSG m;
  EXPECT_TRUE(::PeekMessageW(&m, button.Handle(), kCancelClick, kCancelClick, PM_NOREMOVE));
  Application().ProcessMessages();
  EXPECT_EQ(button.clicks, 1);
}

}  // namespace
