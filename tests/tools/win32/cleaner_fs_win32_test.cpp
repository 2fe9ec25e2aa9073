// The cleaners' seams on the real system, under Wine: the in-use test that
// changes nothing, verified deletion, folder listings and the URL cache.
#include "tools/cleaners/win32/cleaner_fs_win32.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wininet.h>

#include "base/text.h"
#include "framework/handles.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/scan_task_host.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tools/cleaners/junk_scan_task.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace tools;

namespace {

// The share mode of 0 makes this open fail while anything else holds the file. The handle closes
// on return, so a file just written is not itself in use. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void Write(const std::wstring& path, const std::string& bytes) {
  fw::Handle h(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(h) << ::GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(h.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

uint64_t WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  // Joins the two 32-bit halves so that times compare as one number: high 1 and low 5 give
  // 4294967301. If the attributes can't be read, data stays zeroed and the result is 0.
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

TEST(CleanerFsWin32, InUseMeansHeldByAnotherOpenAndTheTestChangesNothing) {
  testkit::ScratchDir dir;
  TCleanerFsWin32 fs;
  const std::wstring held = dir / L"held.log", plain = dir / L"plain.tmp";
  Write(held, "held");
  Write(plain, "plain");
  // Read-only is the hard case: an in-use test that asked for write access would be refused here
  // although nobody holds the file.
  ASSERT_TRUE(::SetFileAttributesW(plain.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  const DWORD attributes = ::GetFileAttributesW(plain.c_str());
  const uint64_t before = WriteTime(plain);
  {
    // Open for reading and shared for reading, as a log viewer holds a file.
    fw::Handle h(::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h);
    EXPECT_TRUE(fs.IsFileInUse(held));
  }
  EXPECT_FALSE(fs.IsFileInUse(held));
  EXPECT_FALSE(fs.IsFileInUse(plain)) << "a read-only file nobody holds is not in use";
  EXPECT_FALSE(fs.IsFileInUse(dir / L"missing.tmp"));
  // Proves the attribute was really set, so the comparison that follows can't pass on a plain
  // file.
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(::GetFileAttributesW(plain.c_str()), attributes);
  EXPECT_EQ(WriteTime(plain), before);
  ::SetFileAttributesW(plain.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Every open that keeps a file from being opened alone makes it in use,
// whether asked by its whole path or of its folder's test by name; an open
// for attributes only keeps nobody out, and neither does a folder or a name
// that is not there.
TEST(CleanerFsWin32, TheFolderTestAgreesWithTheWholePathTestOnEveryKindOfHolder) {
  testkit::ScratchDir dir;
  TCleanerFsWin32 fs;
  // Deeper than 260 characters, and a name that is not ASCII.
  std::wstring deep = dir.Path();
  for (int i = 0; i < 12; ++i) {
    // Each level adds 25 characters, a backslash and 24 letters, so twelve add 300 to the scratch
    // path. CreateDirectoryW makes one level at a time, hence the call in every round.
    deep += L"\\" + std::wstring(24, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
  }
  const std::wstring folder = deep + L"\\", name = L"\u540d\u524d.tmp", path = folder + name;
  ASSERT_GT(path.size(), 300u);
  Write(L"\\\\?\\" + path, "held");
  // Made once, before any holder exists, and reused for every case, so its answers must follow the
  // file's present state and not that at creation.
  const std::unique_ptr<TCleanerInUseTest> test = fs.InUseTestIn(folder);
  ASSERT_TRUE(test);
  struct Case {
    const char* holder;
    DWORD access, share;
    bool inUse;
  };
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Sharing everything doesn't help a holder: an open that shares nothing still collides with
  // read, write or delete access already granted. Attribute access takes no part in the sharing
  // check, so the last row is free even with share 0.
  const Case cases[] = {
      {"reads, shares reading", GENERIC_READ, FILE_SHARE_READ, true},
      {"reads, shares everything", GENERIC_READ, all, true},
      {"writes, shares reading and writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"may delete, shares everything", DELETE, all, true},
      {"reads attributes, shares nothing", FILE_READ_ATTRIBUTES, 0, false},
  };
  for (const Case& c : cases) {
    // The handle lives for one round. Were the first case's handle still open, sharing only
    // reading, the later open for writing would fail.
    fw::Handle h(::CreateFileW((L"\\\\?\\" + path).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h) << c.holder << ": " << ::GetLastError();
    EXPECT_EQ(test->IsFileInUse(name), c.inUse) << c.holder;
    EXPECT_EQ(fs.IsFileInUse(path), c.inUse) << c.holder;
  }
  EXPECT_FALSE(test->IsFileInUse(name)) << "let go";
  for (const wchar_t* other : {L"missing.tmp", L"..", L"sub\\x.tmp", L""}) EXPECT_FALSE(test->IsFileInUse(other));
  ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder + L"sub").c_str(), nullptr));
  EXPECT_FALSE(test->IsFileInUse(L"sub")) << "a folder";
  // A folder that is not there: each name is asked by its whole path.
  EXPECT_FALSE(fs.InUseTestIn(dir / L"nowhere\\")->IsFileInUse(L"a.tmp"));
}

// A file another process holds is never listed by the junk walk on the real
// file system; its neighbours are, and the file is once the holder lets go.
TEST(CleanerFsWin32, TheJunkWalkLeavesOutAFileAnotherProcessHolds) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  for (const wchar_t* f : {L"a.tmp", L"held.tmp", L"sub\\b.tmp"}) Write(dir / f, "junk");
  const std::wstring exe = testkit::BinFolder() + L"uninstall_test_hold_open.exe";
  // CreateProcessW may write into the command line, so it gets a string's own buffer and not a
  // literal. The quotes keep paths with spaces as single arguments.
  std::wstring command = L"\"" + exe + L"\" \"" + (dir / L"held.tmp") + L"\" \"" + (dir / L"ready") + L"\" \"" +
                         (dir / L"release") + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << ::GetLastError();
  ::CloseHandle(pi.hThread);
  fw::Handle holder(pi.hProcess);
  // Lets the helper process go even when an ASSERT leaves the test early, and ends it by force
  // after ten seconds. It is declared after dir and holder, so it is destroyed first, while the
  // folder and the process handle still exist.
  struct Release {
    std::wstring file;
    HANDLE process;
    ~Release() {
      Write(file, "");
      if (::WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
    }
  } release{dir / L"release", holder.Get()};
  bool ready = false;
  // Up to 1200 waits of 25 ms, about 30 seconds. The wait is on the process itself, so a helper
  // that exits early ends the loop at once.
  for (int i = 0; i < 1200 && !ready; ++i) {
    ready = ::GetFileAttributesW((dir / L"ready").c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!ready && ::WaitForSingleObject(holder.Get(), 25) != WAIT_TIMEOUT) break;
  }
  ASSERT_TRUE(ready) << "the holder did not start";
  ::DeleteFileW((dir / L"ready").c_str());

  // The temporary-files category over the scratch folder alone.
  class ScratchFs : public TCleanerFsWin32 {
   public:
    explicit ScratchFs(std::wstring temp) : temp_(std::move(temp)) {}
    // Only the folders are replaced; the listing and the in-use test remain those of the real
    // class.
    std::vector<std::wstring> TempDirs() override { return {temp_}; }
    std::wstring WindowsDir() override { return {}; }

   private:
    std::wstring temp_;
  } fs(dir.Path());
  guard::TRegistryDoorStore registry;
  const TProtectedTargets protect({}, L"");
  // Builds a new task for each call, so the second scan owes nothing to the first. The results are
  // read as soon as StartScan returns.
  auto listed = [&] {
    TJunkScanTask task(*Win32ScanTaskHost(), 0, TCleanerSeams{fs, registry, protect});
    for (int i = 0; i < kJunkCategoryCount; ++i) task.SetCategoryTicked(i, i == kJunkWindowsTemp);
    task.StartScan(nullptr);
    std::vector<std::wstring> names;
    for (const auto& rec : task.JunkScanNodeArr[kJunkWindowsTemp]->Found)
      names.push_back(rec->Folder.substr(dir.Path().size() + 1) + rec->Name);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(listed(), (std::vector<std::wstring>{L"a.tmp", L"sub\\b.tmp"}));
  Write(dir / L"release", "");
  // Waits for the process to end, because its handle on held.tmp is surely closed only then.
  ASSERT_EQ(::WaitForSingleObject(holder.Get(), 10000), WAIT_OBJECT_0);
  // The release file lies in the scanned folder and is listed too. The ready file was deleted
  // before the first scan and so appears in neither list.
  EXPECT_EQ(listed(), (std::vector<std::wstring>{L"a.tmp", L"held.tmp", L"release", L"sub\\b.tmp"}));
}

TEST(CleanerFsWin32, RemovalCountsOnlyWhatIsGone) {
  testkit::ScratchDir dir;
  TCleanerFsWin32 fs;
  const std::wstring file = dir / L"a.tmp", locked = dir / L"ro.tmp";
  Write(file, "a");
  Write(locked, "b");
  ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  std::wstring refusal;
  // The result is a Win32 error code, 0 for success; a refusal by the guard is told apart through
  // the text in refusal.
  EXPECT_EQ(fs.RemoveFile(file, dir.Path(), TScopeKind::Plain, refusal), 0u);
  EXPECT_TRUE(fs.IsMissing(file));
  EXPECT_EQ(fs.RemoveFile(file, dir.Path(), TScopeKind::Plain, refusal), 0u) << "a file gone before counts as gone";
  EXPECT_EQ(fs.RemoveFile(locked, dir.Path(), TScopeKind::Plain, refusal), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(refusal, L"") << "a read-only file is no refusal";
  EXPECT_FALSE(fs.IsMissing(locked));
  ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A path over 260 characters.
  std::wstring deep = dir.Path();
  for (int i = 0; i < 12; ++i) {
    deep += L"\\" + std::wstring(24, static_cast<wchar_t>(L'a' + i));
    ::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
  }
  const std::wstring long_file = deep + L"\\junk.tmp";
  ASSERT_GT(long_file.size(), 300u);
  Write(L"\\\\?\\" + long_file, "x");
  std::vector<TCleanerEntry> entries;
  EXPECT_TRUE(fs.ListFolder(deep, entries));
  // Exactly one entry also shows that the listing leaves out the . and .. names.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, L"junk.tmp");
  EXPECT_EQ(entries[0].Size, 1);
  EXPECT_EQ(fs.RemoveFile(long_file, dir.Path(), TScopeKind::Plain, refusal), 0u);
  EXPECT_TRUE(fs.IsMissing(long_file));
  EXPECT_FALSE(fs.IsMissing(deep));
  // A folder that can't be listed returns false, which keeps it distinct from an empty one.
  EXPECT_FALSE(fs.ListFolder(dir / L"nowhere", entries));
}

TEST(CleanerFsWin32, TheUrlCacheIsListedAndItsEntriesDeleted) {
  TCleanerFsWin32 fs;
  // The process id keeps runs at the same time from touching each other's entry.
  const std::wstring url = L"http://cleaner-test.example/page" + std::to_wstring(::GetCurrentProcessId()) + L".htm";
  wchar_t local[MAX_PATH + 1] = {};
  // This only reserves a local file name. The entry joins the cache at the commit, so the file is
  // filled in between.
  ASSERT_TRUE(::CreateUrlCacheEntryW(url.c_str(), 0, L"htm", local, 0)) << ::GetLastError();
  Write(local, std::string(300, 'c'));
  FILETIME none{};
  ASSERT_TRUE(::CommitUrlCacheEntryW(url.c_str(), local, none, none, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr))
      << ::GetLastError();
  // Returns a default entry when the address isn't found, so an empty SourceUrl means it is
  // absent; the check after the removal relies on this.
  auto listed = [&] {
    TUrlCacheEntry found;
    int entries = 0;
    fs.EnumUrlCache([&](const TUrlCacheEntry& e) {
      ++entries;
      if (e.SourceUrl == url) found = e;
      return true;
    });
    return found;
  };
  const TUrlCacheEntry entry = listed();
  ASSERT_EQ(entry.SourceUrl, url);
  EXPECT_NE(entry.EntryType & kUrlCacheNormalEntry, 0u);
  EXPECT_EQ(fs.FileSize(entry.LocalFile), 300);
  EXPECT_TRUE(fs.RemoveUrlCacheEntry(url));
  EXPECT_TRUE(listed().SourceUrl.empty());
  // Stopping the visit ends the enumeration at once.
  int visits = 0;
  // The first visit raises visits to 1, and 1 < 1 is false, so the callback asks to stop. An empty
  // cache leaves 0, hence the check for at most 1.
  fs.EnumUrlCache([&](const TUrlCacheEntry&) { return ++visits < 1; });
  EXPECT_LE(visits, 1);
}

TEST(CleanerFsWin32, ThisProgramsFolderIsProtected) {
  // The extra zeroed element keeps the path terminated even if it is cut at MAX_PATH.
  wchar_t exe[MAX_PATH + 1] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const TProtectedTargets& protect = SystemDenyList();
  EXPECT_FALSE(FileRemovalRefusal(protect, exe, {}).empty());
  EXPECT_FALSE(FileRemovalRefusal(protect, L"C:\\", {}).empty());
  testkit::ScratchDir dir;
  // An empty reason means removal is allowed. This counterpart shows that the list doesn't simply
  // refuse everything.
  const std::wstring why = FileRemovalRefusal(protect, dir / L"a.tmp", {.Root = dir.Path()});
  EXPECT_TRUE(why.empty()) << WideToUtf8(why);
}

}  // namespace
