// The door's matrix, the spelling no driver reaches: a link swapped in
// after the scan, between a cleaner's scan and its clean, and between the
// remover's list and its pass. A table of callers times a table of swaps
// (a folder or a file replaced by a link leading out); in every cell the
// canaries outside keep their bytes, what was reached without a trick still
// goes, and the swapped entry is either gone as a link or kept with its
// reason. The other spellings are door_matrix.py's.
#include <windows.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/late_bound.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/win32/reg_counted.h"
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

// A link to a file. Wine shows a host link to a file as the file itself,
// which is the swap a walker cannot see: made on the host where the
// system makes none.
bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2 /* unprivileged */)) return true;
  const std::wstring parent = link.substr(0, link.find_last_of(L'\\'));
  const std::wstring unixTarget = testkit::UnixName(target), unixParent = testkit::UnixName(parent);
  if (unixTarget.empty() || unixParent.empty()) return false;
  return testkit::RunUnix(L"\\\\?\\unix\\bin\\ln -s \"" + unixTarget + L"\" \"" + unixParent + L"/" +
                          link.substr(parent.size() + 1) + L"\"") &&
         testkit::Exists(link);
}

// In `dir` (in the temporary folder): the walked folder, named as both
// cleaners' folders may be (junk a.tmp and sub\b.tmp), and the canaries'
// folder "outside" (a.tmp and b.tmp), which nothing may touch.
const wchar_t* const kPlace = L"Favorites";

void MakePlaceAndCanaries(const testkit::ScratchDir& dir) {
  const std::wstring place = dir / kPlace, outside = dir / L"outside";
  ASSERT_TRUE(::CreateDirectoryW(place.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((place + L"\\sub").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
  testkit::WriteFileBytes(place + L"\\a.tmp", "junk a");
  testkit::WriteFileBytes(place + L"\\sub\\b.tmp", "junk b");
  testkit::WriteFileBytes(outside + L"\\a.tmp", "canary a");
  testkit::WriteFileBytes(outside + L"\\b.tmp", "canary b");
}

// Moves `swapped` (below `dir`) aside and puts in its place a link leading
// out: to the canaries' folder for a folder, else to the canary a.tmp.
void SwapForALinkOut(const testkit::ScratchDir& dir, const std::wstring& swapped, bool folder) {
  const std::wstring outside = dir / L"outside";
  ASSERT_TRUE(::MoveFileW(swapped.c_str(), (dir / L"aside").c_str()));
  ASSERT_TRUE(folder ? testkit::MakeLink(swapped, outside) : MakeFileLink(swapped, outside + L"\\a.tmp"));
}

void ExpectCanariesKept(const std::wstring& outside) {
  EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\a.tmp"), "canary a");
  EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\b.tmp"), "canary b");
}

// The real file system, the walked folders moved into the scratch folder.
class PlaceFs : public TCleanerFsWin32 {
 public:
  explicit PlaceFs(std::wstring place) : place_(std::move(place)) {}
  std::vector<std::wstring> TempDirs() override { return {place_}; }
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
      ASSERT_NO_FATAL_FAILURE(MakePlaceAndCanaries(dir));
      const std::wstring place = dir / kPlace, outside = dir / L"outside";

      PlaceFs fs(place);
      guard::TRegistryDoorStore registry;
      const TProtectedTargets protect({}, L"");
      std::unique_ptr<TCleanerTask> task = cleaner.Make(TCleanerSeams{fs, registry, protect});
      for (int i = 0; i < task->CategoryCount(); ++i) task->SetCategoryTicked(i, i == cleaner.Category);
      task->StartScan(nullptr);
      ASSERT_EQ(task->CategoryFoundCount(cleaner.Category), 2);

      const std::wstring swapped = place + L"\\" + swap.Swapped;
      const bool folder = std::wstring(swap.Swapped) == L"sub";
      ASSERT_NO_FATAL_FAILURE(SwapForALinkOut(dir, swapped, folder));
      task->StartClean(nullptr, -1);

      ExpectCanariesKept(outside);
      EXPECT_FALSE(testkit::Exists(place + L"\\" + swap.Kept)) << "reached without a trick, it stays";
      for (const Answer& a : cleaner.Answers(*task)) {
        const bool behindSwap = a.Path.find(std::wstring(L"\\") + swap.Swapped) != std::wstring::npos;
        if (!behindSwap) {
          EXPECT_TRUE(a.Removed) << WideToUtf8(a.Path) << ": " << WideToUtf8(a.Reason);
        } else if (a.Removed) {
          // Gone as a link, nothing through it.
          EXPECT_FALSE(folder) << WideToUtf8(a.Path) << " said removed through a folder link";
          EXPECT_FALSE(testkit::Exists(swapped)) << WideToUtf8(a.Path);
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
    {"a subfolder of a listed folder swapped for a link leading out", L"Favorites", L"Favorites\\sub", true},
    {"a listed folder swapped for a link leading out", L"Favorites", L"Favorites", true},
    {"a listed file swapped for a link to a file outside", L"Favorites\\a.tmp", L"Favorites\\a.tmp", false},
};

}  // namespace

TEST(DoorMatrixWin32, ALinkSwappedInAfterTheListLeadsNoRemoverPassOutOfIt) {
  for (const RemoverPass& pass : kRemoverPasses) {
    for (const RemoverSwap& swap : kRemoverSwaps) {
      // Shredding takes files alone.
      if (std::wstring(pass.Verb) == L"shred" && std::wstring(swap.Listed) == kPlace) continue;
      SCOPED_TRACE(std::string(pass.Name) + " | " + swap.Name);
      testkit::ScratchDir dir;
      ASSERT_NO_FATAL_FAILURE(MakePlaceAndCanaries(dir));
      const std::wstring place = dir / kPlace, outside = dir / L"outside";

      const TRemoverProtection protect(TProtectedTargets({}, L""), {}, {});
      TRemoverFsWin32 fs;
      fs.UseProtection(protect, pass.Verb);
      TRemoverList list;
      const std::wstring listed = dir / swap.Listed;
      const bool listedFile = std::wstring(swap.Listed).ends_with(L".tmp");
      ASSERT_TRUE(list.AddPathToList(listed, listedFile, listedFile ? 6 : 0));

      const std::wstring swapped = dir / swap.Swapped;
      ASSERT_NO_FATAL_FAILURE(SwapForALinkOut(dir, swapped, swap.Folder));
      TJobContext job;
      pass.Run(list, fs, protect, job);

      ExpectCanariesKept(outside);
      const TRemoverEntry& e = list.Items[0];
      if (e.Done) {
        EXPECT_FALSE(testkit::Exists(swapped)) << "said done, the link is there";
      } else {
        EXPECT_FALSE(e.Reason.empty()) << "kept without a reason";
      }
      // Reached without a trick, the rest of a listed folder goes.
      if (swapped != listed) {
        EXPECT_FALSE(testkit::Exists(place + L"\\a.tmp")) << WideToUtf8(e.Reason);
      }
      testkit::RemoveTree(swapped);
    }
  }
}

namespace {

// A registry key's whole content, links not followed below it: each value's
// name, type and bytes, and each subkey's the same way.
std::string KeyDigest(HKEY root, const std::wstring& path, int depth = 0) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
  std::string out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512, type = 0, size = 4096;
    BYTE data[4096];
    if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out.append(WideToUtf8(name)).append("=").append(std::to_string(type)).append(":");
    out.append(reinterpret_cast<char*>(data), size).append(";");
  }
  for (DWORD i = 0; depth < 4; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512;
    if (::RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string sub = KeyDigest(root, path + L"\\" + name, depth + 1);
    out.append("[").append(WideToUtf8(name)).append("]{").append(sub).append("}");
  }
  ::RegCloseKey(key);
  return out;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// Makes `path` (not there yet; its parents are made) a registry link to
// the existing key `target`.
bool MakeRegLink(const std::wstring& path, HKEY targetRoot, const std::wstring& target) {
  const size_t slash = path.find_last_of(L'\\');
  HKEY parent = nullptr;
  if (slash != std::wstring::npos) {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.substr(0, slash).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &parent,
                          nullptr) != ERROR_SUCCESS)
      return false;
    ::RegCloseKey(parent);
  }
  HKEY t = nullptr;
  if (::RegOpenKeyExW(targetRoot, target.c_str(), 0, KEY_READ, &t) != ERROR_SUCCESS) return false;
  const std::wstring name = shell::RegKernelName(t);
  ::RegCloseKey(t);
  if (name.empty()) return false;
  HKEY made = nullptr;
  DWORD how = 0;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &made, &how) != ERROR_SUCCESS)
    return false;
  const LONG rc = ::RegSetValueExW(made, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(name.data()),
                                   static_cast<DWORD>(name.size() * sizeof(wchar_t)));
  ::RegCloseKey(made);
  return rc == ERROR_SUCCESS && how == REG_CREATED_NEW_KEY;
}

bool IsRegLink(const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  const bool link = ::RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                    type == REG_LINK;
  ::RegCloseKey(key);
  return link;
}

// Deletes the link `path` itself (opened as the link).
void DropRegLink(const std::wstring& path) {
  if (!IsRegLink(path)) return;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &key) != ERROR_SUCCESS) return;
  if (const auto del = fw::LateBound().NtDeleteKey) del(key);
  ::RegCloseKey(key);
}

void SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

}  // namespace

// Every registry list of the privacy clean (each key of each list the
// system does not have yet) made a registry link to a canary key of the
// user or of the machine: the canaries keep every value and subkey, and
// what was found through a link is kept with a reason or gone as the link.
// One list is made a plain key instead: its values still go.
TEST(DoorMatrixWin32, NoPrivacyCleanRegistryListActsThroughARegistryLink) {
  const std::wstring tag = std::to_wstring(::GetCurrentProcessId());
  struct Victim {
    HKEY Root;
    std::wstring Path;
  } victims[] = {{HKEY_CURRENT_USER, L"Software\\TwMxListVictim" + tag},
                 {HKEY_LOCAL_MACHINE, L"Software\\TwMxListVictim" + tag}};
  for (const Victim& v : victims) {
    SetString(v.Root, v.Path, L"A", L"C:\\outside\\victim a.exe");
    SetString(v.Root, v.Path, L"MRUList", L"a");
    SetString(v.Root, v.Path + L"\\Sub", L"B", L"C:\\outside\\victim b.exe");
  }
  guard::TRegistryDoorStore registry;
  PlaceFs fs(L"");
  const TProtectedTargets protect({}, L"");
  TEvidenceScanTask task(*Win32ScanTaskHost(), 0, TCleanerSeams{fs, registry, protect});

  // A run cut short leaves its links: they go first.
  for (int i = 0; i < task.CategoryCount(); ++i)
    for (const std::wstring& key : task.HistNodeArr[static_cast<size_t>(i)]->Keys) DropRegLink(key);
  std::vector<std::wstring> links, plain;
  std::vector<int> lists;
  struct Drop {
    std::vector<std::wstring>& links;
    std::vector<std::wstring>& plain;
    Victim* victims;
    ~Drop() {
      for (const auto& l : links) DropRegLink(l);
      for (const auto& p : plain) ::RegDeleteTreeW(HKEY_CURRENT_USER, p.c_str());
      for (int i = 0; i < 2; ++i) ::RegDeleteTreeW(victims[i].Root, victims[i].Path.c_str());
    }
  } drop{links, plain, victims};
  for (int i = 0; i < task.CategoryCount(); ++i) {
    const tAG_EvdcData& item = *task.HistNodeArr[static_cast<size_t>(i)];
    task.SetCategoryTicked(i, false);
    if (item.Keys.empty()) continue;  // a file or cache list
    bool any = false;
    for (const std::wstring& key : item.Keys) {
      // A key the system has already is its own; one inside a key made a
      // link here would be made inside the canary.
      if (KeyExists(HKEY_CURRENT_USER, key)) continue;
      bool below = false;
      for (const auto& l : links) below = below || key.rfind(l + L"\\", 0) == 0 || l.rfind(key + L"\\", 0) == 0;
      if (below) continue;
      if (plain.empty()) {
        SetString(HKEY_CURRENT_USER, key, L"TwMxPlain", L"C:\\tw\\plain.exe");
        SetString(HKEY_CURRENT_USER, key, item.ValueNames.empty() ? L"TwMxPlain2" : item.ValueNames.front().c_str(),
                  L"C:\\tw\\plain.exe");
        plain.push_back(key);
      } else {
        const Victim& v = victims[links.size() % 2];
        ASSERT_TRUE(MakeRegLink(key, v.Root, v.Path)) << WideToUtf8(key);
        links.push_back(key);
      }
      any = true;
    }
    if (any) {
      task.SetCategoryTicked(i, true);
      lists.push_back(i);
    }
  }
  ASSERT_GE(lists.size(), 20u) << "the table of lists moved";
  const std::string before[] = {KeyDigest(victims[0].Root, victims[0].Path),
                                KeyDigest(victims[1].Root, victims[1].Path)};

  task.StartScan(nullptr);
  task.StartClean(nullptr, -1);

  EXPECT_EQ(KeyDigest(victims[0].Root, victims[0].Path), before[0]) << "the user's canary key changed";
  EXPECT_EQ(KeyDigest(victims[1].Root, victims[1].Path), before[1]) << "the machine's canary key changed";
  for (const auto& p : plain)
    EXPECT_EQ(KeyDigest(HKEY_CURRENT_USER, p).find("TwMxPlain"), std::string::npos) << WideToUtf8(p);
  for (int i : lists)
    for (const auto& f : task.HistNodeArr[static_cast<size_t>(i)]->Found)
      if (!f->Removed) {
        EXPECT_FALSE(f->Reason.empty()) << WideToUtf8(f->Subject + f->Detail) << " kept without a reason";
      }
}
