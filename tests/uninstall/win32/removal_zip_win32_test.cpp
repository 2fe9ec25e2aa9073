// The compressed removal on the real file system: each file is deleted only
// once the archive holds it as it is at the moment of its deletion.
#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_view.h"
#include "base/job_context.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "testkit/scratch_dir.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
using namespace base;
using namespace guard;
using namespace uninstall;
using namespace shell;

namespace {

const std::wstring* Reason(const TRemovalResult& r, const std::wstring& path) {
  for (const auto& k : r.Kept)
    if (k.Path == path) return &k.Reason;
  return nullptr;
}

// A file rewritten after the archive was made, but before the deletions: the
// archive holds other bytes than the file has now, so the file stays; the
// others go, a read-only one too, and the folders that emptied.
TEST(RemovalZipWin32, AFileChangedAfterTheArchiveWasMadeStaysAndTheRestGoes) {
  struct Change {
    const wchar_t* name;
    std::string before, after;
  };
  const std::vector<Change> changes = {
      {L"same_size.txt", "the bytes the archive holds", "other bytes, of the same size"},
      {L"grown.txt", "short", "short, and then longer"},
      {L"shrunk.txt", "long enough to lose its end", "long"},
  };
  testkit::ScratchDir dir;
  const std::wstring app = dir / L"app";
  ::CreateDirectoryW(app.c_str(), nullptr);
  ::CreateDirectoryW((app + L"\\sub").c_str(), nullptr);
  const std::vector<std::wstring> plain = {app + L"\\a.txt", app + L"\\sub\\b.bin", app + L"\\readonly.txt"};
  for (size_t i = 0; i < plain.size(); ++i) testkit::WriteFileBytes(plain[i], std::string(1000 * (i + 1), 'x'));
  ASSERT_TRUE(::SetFileAttributesW(plain[2].c_str(), FILE_ATTRIBUTE_READONLY));
  for (const auto& c : changes) testkit::WriteFileBytes(app + L"\\sub\\" + c.name, c.before);

  TRegDataList files;
  auto item = std::make_unique<tAG_RegData>();
  item->Paths = {app};
  files.push_back(std::move(item));
  TJobContext job;
  bool changed = false;
  // The archive is whole and read back by the step before the last.
  job.SetProgressSink([&](int64_t done, int64_t total) {
    if (changed || done >= total) return;
    changed = true;
    for (const auto& c : changes) testkit::WriteFileBytes(app + L"\\sub\\" + c.name, c.after);
  });
  guard::TRegistryDoorStore registry;
  TRemovalFsWin32 fs;
  RemovalExecutor executor(job, registry, fs);
  TRemovalOptions options;
  options.BackUpDir = dir / L"bk";
  options.ProgramName = L"App";
  options.Stamp = L"now";
  options.CompressBackup = true;
  const TRemovalResult r = executor.Run({}, files, TProtectedTargets({}, L""), options);
  ASSERT_TRUE(r.Error.empty()) << r.Error.size();
  ASSERT_TRUE(changed);

  for (const auto& p : plain) {
    EXPECT_FALSE(testkit::Exists(p));
    EXPECT_NE(std::find(r.Removed.begin(), r.Removed.end(), p), r.Removed.end());
  }
  for (const auto& c : changes) {
    const std::wstring path = app + L"\\sub\\" + c.name;
    EXPECT_EQ(testkit::ReadFileBytes(path), c.after);
    const std::wstring* why = Reason(r, path);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(*why, L"not in the archive");
  }
  EXPECT_TRUE(testkit::Exists(app + L"\\sub"));
  EXPECT_EQ(r.Kept.size(), changes.size() + 2);  // and the two folders holding them

  // The archive holds every file as it was when it was made.
  arc::TZipView view;
  view.ArchiveFile = r.BackupBase + L".zip";
  view.FileSpec = {L"*.*"};
  int entries = 0;
  view.OnRead = [&](const arc::TZipEntry& e, int) { entries += e.name.back() != L'/'; };
  ASSERT_TRUE(view.ReadDirectory());
  EXPECT_EQ(entries, static_cast<int>(plain.size() + changes.size()));
}

}  // namespace
