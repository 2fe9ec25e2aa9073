// The door's matrix, the spelling no driver reaches: a link swapped in
// after the scan, between a cleaner's scan and its clean, and between the
// remover's list and its pass. A table of callers times a table of swaps
// (a folder or a file replaced by a link leading out); in every cell the
// canaries outside keep their bytes, what was reached without a trick still
// goes, and the swapped entry is either gone as a link or kept with its
// reason. The other spellings are door_matrix.py's.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/late_bound.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/win32/scan_task_host.h"
#include "testkit/scratch_dir.h"
#include "tools/cleaners/evidence_scan_task.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/win32/cleaner_fs_win32.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/remover_passes.h"
#include "tools/remover/win32/remover_fs_win32.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace tools;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring UnixName(const std::wstring& path) {
  auto toUnix = fw::LateBound().wine_get_unix_file_name;
  if (!toUnix) return {};
  char* name = toUnix(path.c_str());
  if (!name) return {};
  std::wstring out = Utf8ToWide(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return out;
}

// A link to a file. Wine shows a host link to a file as the file itself,
// which is the swap a walker cannot see: made on the host where the
// system makes none.
bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2 /* unprivileged */)) return true;
  const std::wstring parent = link.substr(0, link.find_last_of(L'\\'));
  const std::wstring unixTarget = UnixName(target), unixParent = UnixName(parent);
  if (unixTarget.empty() || unixParent.empty()) return false;
  std::wstring cmd = L"\\\\?\\unix\\bin\\ln -s \"" + unixTarget + L"\" \"" + unixParent + L"/" +
                     link.substr(parent.size() + 1) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return Exists(link);
}

// The real file system, the walked folders moved into the scratch folder.
class PlaceFs : public TCleanerFsWin32 {
 public:
  explicit PlaceFs(std::wstring place) : place_(std::move(place)) {}
  std::wstring TempDir() override { return place_; }
  std::wstring WindowsDir() override { return {}; }
  std::wstring Folder(int csidl) override { return csidl == kCleanerCsidlFavorites ? place_ : std::wstring(); }

 private:
  std::wstring place_;
};

// What a clean answered for one found entry.
struct Answer {
  std::wstring Path;
  bool Removed = false;
  std::wstring Reason;
};

struct Cleaner {
  const char* Name;
  int Category;
  std::function<std::unique_ptr<TCleanerTask>(TCleanerSeams)> Make;
  std::function<std::vector<Answer>(TCleanerTask&)> Answers;
};

std::vector<Cleaner> Cleaners() {
  return {
      {"junk clean (Temp)", kJunkWindowsTemp,
       [](TCleanerSeams s) { return std::make_unique<TJunkScanTask>(*Win32ScanTaskHost(), 0, s); },
       [](TCleanerTask& t) {
         std::vector<Answer> out;
         for (const auto& f : static_cast<TJunkScanTask&>(t).JunkScanNodeArr[kJunkWindowsTemp]->Found)
           out.push_back({f->Folder + f->Name, f->Removed != 0, f->Reason});
         return out;
       }},
      {"privacy clean (Favorites)", kEvidenceFavorites,
       [](TCleanerSeams s) { return std::make_unique<TEvidenceScanTask>(*Win32ScanTaskHost(), 0, s); },
       [](TCleanerTask& t) {
         std::vector<Answer> out;
         for (const auto& f : static_cast<TEvidenceScanTask&>(t).HistNodeArr[kEvidenceFavorites]->Found)
           out.push_back({f->Subject + f->Detail, f->Removed != 0, f->Reason});
         return out;
       }},
  };
}

struct Swap {
  const char* Name;
  const wchar_t* Swapped;  // below the walked folder
  const wchar_t* Kept;     // reached without a trick: must go
};

// The folder "sub" for a link to the canaries' folder; the file "a.tmp"
// for a link to a canary file.
const Swap kSwaps[] = {
    {"a folder swapped for a link leading out", L"sub", L"a.tmp"},
    {"a file swapped for a link to a file outside", L"a.tmp", L"sub\\b.tmp"},
};

}  // namespace

TEST(DoorMatrixWin32, ALinkSwappedInAfterTheScanLeadsNoCleanerOutOfItsFolder) {
  for (const Cleaner& cleaner : Cleaners()) {
    for (const Swap& swap : kSwaps) {
      SCOPED_TRACE(std::string(cleaner.Name) + " | " + swap.Name);
      testkit::ScratchDir dir;
      const std::wstring place = dir / L"place", outside = dir / L"outside";
      ASSERT_TRUE(::CreateDirectoryW(place.c_str(), nullptr));
      ASSERT_TRUE(::CreateDirectoryW((place + L"\\sub").c_str(), nullptr));
      ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
      testkit::WriteFileBytes(place + L"\\a.tmp", "junk a");
      testkit::WriteFileBytes(place + L"\\sub\\b.tmp", "junk b");
      testkit::WriteFileBytes(outside + L"\\a.tmp", "canary a");
      testkit::WriteFileBytes(outside + L"\\b.tmp", "canary b");

      PlaceFs fs(place);
      guard::TRegistryDoorStore registry;
      const TProtectedTargets protect({}, L"");
      std::unique_ptr<TCleanerTask> task = cleaner.Make(TCleanerSeams{fs, registry, protect});
      for (int i = 0; i < task->CategoryCount(); ++i) task->SetCategoryTicked(i, i == cleaner.Category);
      task->StartScan(nullptr);
      ASSERT_EQ(task->CategoryFoundCount(cleaner.Category), 2);

      const std::wstring swapped = place + L"\\" + swap.Swapped;
      const bool folder = std::wstring(swap.Swapped) == L"sub";
      ASSERT_TRUE(::MoveFileW(swapped.c_str(), (dir / L"aside").c_str()));
      ASSERT_TRUE(folder ? testkit::MakeLink(swapped, outside) : MakeFileLink(swapped, outside + L"\\a.tmp"));
      task->StartClean(nullptr, -1);

      EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\a.tmp"), "canary a");
      EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\b.tmp"), "canary b");
      EXPECT_FALSE(Exists(place + L"\\" + swap.Kept)) << "reached without a trick, it stays";
      for (const Answer& a : cleaner.Answers(*task)) {
        const bool behindSwap = a.Path.find(std::wstring(L"\\") + swap.Swapped) != std::wstring::npos;
        if (!behindSwap) {
          EXPECT_TRUE(a.Removed) << WideToUtf8(a.Path) << ": " << WideToUtf8(a.Reason);
        } else if (a.Removed) {
          // Gone as a link, nothing through it.
          EXPECT_FALSE(folder) << WideToUtf8(a.Path) << " said removed through a folder link";
          EXPECT_FALSE(Exists(swapped)) << WideToUtf8(a.Path);
        } else {
          EXPECT_FALSE(a.Reason.empty()) << WideToUtf8(a.Path) << " kept without a reason";
        }
      }
      testkit::RemoveTree(swapped);
    }
  }
}

namespace {

struct RemoverPass {
  const char* Name;
  const wchar_t* Verb;
  std::function<void(TRemoverList&, TRemoverFs&, const TRemoverProtection&, TJobContext&)> Run;
};

const RemoverPass kRemoverPasses[] = {
    {"remover delete", L"delete",
     [](TRemoverList& l, TRemoverFs& fs, const TRemoverProtection& p, TJobContext& job) {
       DeleteSelected(l, false, fs, p, job);
       FinishDeletion(l, false, fs, p, job);
     }},
    {"remover force delete", L"delete",
     [](TRemoverList& l, TRemoverFs& fs, const TRemoverProtection& p, TJobContext& job) {
       DeleteSelected(l, true, fs, p, job);
       FinishDeletion(l, true, fs, p, job);
     }},
    {"shred", L"shred",
     [](TRemoverList& l, TRemoverFs& fs, const TRemoverProtection& p, TJobContext& job) {
       ShredSelected(l, TShredLevel::Quick, TShredOptions{}, fs, p, job);
     }},
};

// What the list holds and what is swapped after it was made: the listed
// folder's subfolder, the listed folder itself, a listed file.
struct RemoverSwap {
  const char* Name;
  const wchar_t* Listed;   // below the scratch folder
  const wchar_t* Swapped;  // below the scratch folder
  bool Folder;             // the swap is a folder link (else a file link)
};

const RemoverSwap kRemoverSwaps[] = {
    {"a subfolder of a listed folder swapped for a link leading out", L"place", L"place\\sub", true},
    {"a listed folder swapped for a link leading out", L"place", L"place", true},
    {"a listed file swapped for a link to a file outside", L"place\\a.tmp", L"place\\a.tmp", false},
};

}  // namespace

TEST(DoorMatrixWin32, ALinkSwappedInAfterTheListLeadsNoRemoverPassOutOfIt) {
  for (const RemoverPass& pass : kRemoverPasses) {
    for (const RemoverSwap& swap : kRemoverSwaps) {
      // Shredding takes files alone.
      if (std::wstring(pass.Verb) == L"shred" && std::wstring(swap.Listed) == L"place") continue;
      SCOPED_TRACE(std::string(pass.Name) + " | " + swap.Name);
      testkit::ScratchDir dir;
      const std::wstring place = dir / L"place", outside = dir / L"outside";
      ASSERT_TRUE(::CreateDirectoryW(place.c_str(), nullptr));
      ASSERT_TRUE(::CreateDirectoryW((place + L"\\sub").c_str(), nullptr));
      ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
      testkit::WriteFileBytes(place + L"\\a.tmp", "junk a");
      testkit::WriteFileBytes(place + L"\\sub\\b.tmp", "junk b");
      testkit::WriteFileBytes(outside + L"\\a.tmp", "canary a");
      testkit::WriteFileBytes(outside + L"\\b.tmp", "canary b");

      const TRemoverProtection protect(TProtectedTargets({}, L""), {}, {});
      TRemoverFsWin32 fs;
      fs.UseProtection(protect, pass.Verb);
      TRemoverList list;
      const std::wstring listed = dir / swap.Listed;
      const bool listedFile = std::wstring(swap.Listed).ends_with(L".tmp");
      ASSERT_TRUE(list.AddPathToList(listed, listedFile, listedFile ? 6 : 0));

      const std::wstring swapped = dir / swap.Swapped;
      ASSERT_TRUE(::MoveFileW(swapped.c_str(), (dir / L"aside").c_str()));
      ASSERT_TRUE(swap.Folder ? testkit::MakeLink(swapped, outside) : MakeFileLink(swapped, outside + L"\\a.tmp"));
      TJobContext job;
      pass.Run(list, fs, protect, job);

      EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\a.tmp"), "canary a");
      EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\b.tmp"), "canary b");
      const TRemoverEntry& e = list.Items[0];
      if (e.Done) {
        EXPECT_FALSE(Exists(swapped)) << "said done, the link is there";
      } else {
        EXPECT_FALSE(e.Reason.empty()) << "kept without a reason";
      }
      // Reached without a trick, the rest of a listed folder goes.
      if (swapped != listed) {
        EXPECT_FALSE(Exists(place + L"\\a.tmp")) << WideToUtf8(e.Reason);
      }
      testkit::RemoveTree(swapped);
    }
  }
}
