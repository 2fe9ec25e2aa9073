// The leftover scanner's seam on the real system: 8.3 and long forms,
// shortcuts made through the shell's link object and broken ones, listings
// and the refusal of the system's own folders as Windows names them.
#include "guard/win32/scan_fs_win32.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/text.h"
#include "guard/protected_targets.h"
#include "guard/target_classifier.h"
#include "testkit/scratch_dir.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace {

// Makes a real .lnk file through the shell's COM link object and returns true only when Save
// succeeded. A failed step leaves ok false, so the caller's ASSERT_TRUE stops the test before it
// looks at a shortcut that was not written.
bool SaveLink(const std::wstring& link, const std::wstring& target) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* sl = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&sl)))) {
    sl->SetPath(target.c_str());
    IPersistFile* pf = nullptr;
    if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
      ok = SUCCEEDED(pf->Save(link.c_str(), TRUE));
      // Both interfaces are released before CoUninitialize: a pointer released after COM is torn
      // down for the thread could call into an unloaded server.
      pf->Release();
    }
    sl->Release();
  }
  CoUninitialize();
  return ok;
}

TEST(ScanFsWin32, ShortAndLongFormsShortcutsAndListings) {
  testkit::ScratchDir dir;
  TScanFsWin32 fs;
  const std::wstring app = dir / L"Long Program Folder";
  ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
  testkit::WriteFileBytes(app + L"\\app.exe", "MZ");
  testkit::WriteFileBytes(dir / L"empty.lnk", "");
  // The length 8 is given because the bytes hold NULs: without it the string would end at the
  // first one and the file would hold just the letter L.
  testkit::WriteFileBytes(dir / L"truncated.lnk", std::string("L\0\0\0\x01\x14\x02\0", 8));
  ASSERT_TRUE(SaveLink(dir / L"app.lnk", app + L"\\app.exe"));
  ASSERT_TRUE(SaveLink(dir / L"folder.lnk", app));

  const std::wstring shortForm = fs.ShortPath(app);
  // The test needs a volume that makes 8.3 names: "Long Program Folder" has spaces and more than
  // eight characters, so its short form has to differ from the long one.
  ASSERT_FALSE(shortForm.empty());
  EXPECT_NE(shortForm, app);
  EXPECT_TRUE(AsciiSameText(fs.LongPath(shortForm), app)) << WideToUtf8(fs.LongPath(shortForm));
  // A path that does not exist comes back unchanged, not empty.
  EXPECT_EQ(fs.LongPath(dir / L"missing"), dir / L"missing");

  TShortcutTarget resolved = fs.ResolveShortcut(dir / L"app.lnk");
  EXPECT_TRUE(AsciiSameText(resolved.Path, app + L"\\app.exe"));
  EXPECT_EQ(resolved.Kind, TShortcutKind::File);
  resolved = fs.ResolveShortcut(dir / L"folder.lnk");
  EXPECT_TRUE(AsciiSameText(resolved.Path, app));
  EXPECT_EQ(resolved.Kind, TShortcutKind::Folder);
  // none.lnk is not created above, so the loop covers an empty file, one cut off after eight bytes
  // and a missing one.
  for (const wchar_t* broken : {L"empty.lnk", L"truncated.lnk", L"none.lnk"})
    EXPECT_EQ(fs.ResolveShortcut(dir / broken).Kind, TShortcutKind::Unusable) << WideToUtf8(broken);

  TJobContext job;
  std::vector<TScanListEntry> list;
  // The count expected below leaves out app.exe too, which lies one folder down: with the last
  // argument false the listing stays in the top folder.
  fs.ListTree(dir.Path(), list, job, TFileWalkMode::FilesOnly, false);
  EXPECT_EQ(list.size(), 4u);  // the four .lnk files, not the folder
  EXPECT_TRUE(fs.IsFolder(app));
  EXPECT_TRUE(fs.IsFile(app + L"\\app.exe"));
  EXPECT_EQ(fs.FileSize(app + L"\\app.exe"), 2);
}

// The deny list is built from the same folders the system reports, then each is classified as
// Windows names it and again in its short form with a trailing backslash. A refusal shows as a
// non-empty Refusal text.
TEST(ScanFsWin32, TheSystemsOwnFoldersAreRefusedInEveryForm) {
  TScanFsWin32 fs;
  TJobContext job;
  const TScanFolders folders = CollectSystemFolders(fs);
  const TProtectedTargets protect = MakeDenyList(fs, folders.AllFolders(), RunningProgramFolder(), job);
  for (int csidl : {kCsidlWindows, kCsidlSystem, kCsidlProgramFiles, kCsidlProgramFilesX86, kCsidlProfile,
                    kCsidlCommonDesktop, kCsidlCommonPrograms}) {
    const std::wstring f = fs.Folder(csidl);
    SCOPED_TRACE(WideToUtf8(f));
    ASSERT_FALSE(f.empty());
    TTargetClassification c;
    ClassifyTarget(fs, folders, protect, f, job, c);
    EXPECT_NE(c.Refusal, L"");
    const std::wstring shortForm = fs.ShortPath(f);
    // A folder may have no short form, for instance on a volume without 8.3 names, and then there
    // is no second spelling to try.
    if (!shortForm.empty()) {
      ClassifyTarget(fs, folders, protect, shortForm + L"\\", job, c);
      EXPECT_NE(c.Refusal, L"") << WideToUtf8(shortForm);
    }
  }
  // The running program's folder was handed to MakeDenyList apart from the system folders, so this
  // checks that argument.
  TTargetClassification c;
  ClassifyTarget(fs, folders, protect, RunningProgramFolder(), job, c);
  EXPECT_NE(c.Refusal, L"");
}

}  // namespace
