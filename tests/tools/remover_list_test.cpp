// The forcible remover's lists: adding and removing entries, the refusal of
// roots and of what the system or this program needs (after the path is made
// full and long), the texts the action buttons show first, and the delete
// passes over a fake file system.
#include "tools/remover/remover_list.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/text.h"
#include "tests/tools/remover_fakes.h"
#include "tools/remover/remover_passes.h"
using namespace base;
using namespace guard;

using namespace tools;

namespace {

using remover_test::FakeRemoverFs;

// The shared deny list for the target test and for every DeleteScene. Its folders get different
// strictness by the list they stand in, so moving a folder from one list to another changes which
// rows of the target table pass.
TRemoverProtection TestProtection() {
  // A folder named here is refused itself, yet what lies inside may still go: C:\Users\bob\Desktop
  // is refused while its note.txt is allowed. The last argument is the uninstaller's own folder,
  // which is stricter: its parent C:\Tools and its contents such as Set.ini are refused too.
  TProtectedTargets targets(
      {L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\Users",
       L"C:\\Users\\bob", L"C:\\Users\\bob\\Desktop", L"C:\\Users\\bob\\Documents", L"C:\\ProgramData"},
      L"C:\\Tools\\Tarnwell");
  // The first list closes whole trees, so C:\Windows\Temp\junk\x.tmp is refused at any depth. The
  // second closes a folder to loose files only: C:\Program Files\desktop.ini is refused, but the
  // subfolder App and the app.dll in it are allowed.
  return TRemoverProtection(std::move(targets), {L"C:\\Windows", L"C:\\Windows\\System32"},
                            {L"C:\\Program Files", L"C:\\Program Files (x86)"});
}

// What became of each holder, as the Status column and the drivers' JSON
// say it: a handle closed in a program that keeps the file mapped frees
// nothing, and a process the system needs keeps its file with that reason.
TEST(RemoverList, StatusSaysWhoStillHoldsAFileLeftForTheNextStart) {
  // Sets just the pid and the image and leaves the flags at their defaults, so each holder below
  // differs from the others only by what is set on it afterwards.
  auto holder = [](uint32_t pid, const wchar_t* image) {
    TRemoverHolder h;
    h.Pid = pid;
    h.Image = image;
    return h;
  };
  TRemoverHolder closed = holder(12, L"hold.exe");
  closed.HandleClosed = true;
  // Copied from the closed holder, so HandleClosed stays true beside StillHolds. The status then
  // has to name both facts: the handles were closed, but the mapping keeps the file.
  TRemoverHolder mapped = closed;
  mapped.StillHolds = true;
  // StillHolds without HandleClosed: no handle was closed here, so the status gives only the
  // mapping as the reason.
  TRemoverHolder viewOnly = holder(30, L"view.exe");
  viewOnly.StillHolds = true;
  TRemoverHolder guarded = holder(412, L"csrss.exe");
  guarded.Refusal = L"the system cannot run without this process; no handle inside it is closed";
  TRemoverHolder runner = holder(7, L"runner.exe");
  runner.AsProgram = true;
  // Differs from the runner only by Ended, which turns "in use by ... as a program file" into
  // "freed from ..., ended".
  TRemoverHolder ended = runner;
  ended.Ended = true;
  struct Case {
    std::vector<TRemoverHolder> holders;
    bool done, atNextStart;
    const wchar_t* status;
  };
  // A deleted file lists the holders it was freed from; one left for the next start lists only
  // those that still keep it. So {closed, guarded} names csrss.exe alone, {runner, guarded} joins
  // both with a semicolon, and an empty holder list gives the bare text without parentheses.
  const Case cases[] = {
      {{closed}, true, false, L"Deleted (freed from hold.exe, pid 12)"},
      {{ended}, true, false, L"Deleted (freed from runner.exe, pid 7, ended)"},
      {{mapped},
       false,
       true,
       L"Deleted at next start (held by hold.exe, pid 12: its handles to the file were closed, but it has the file "
       L"mapped into its memory)"},
      {{closed, guarded},
       false,
       true,
       L"Deleted at next start (held by csrss.exe, pid 412: the system cannot run without this process; no handle "
       L"inside it is closed)"},
      {{runner, guarded},
       false,
       true,
       L"Deleted at next start (in use by runner.exe as a program file; held by csrss.exe, pid 412: the system "
       L"cannot run without this process; no handle inside it is closed)"},
      {{viewOnly},
       false,
       true,
       L"Deleted at next start (held by view.exe, pid 30: it has the file mapped into its memory)"},
      {{}, false, true, L"Deleted at next start"},
  };
  for (const Case& c : cases) {
    TRemoverEntry e;
    e.Done = c.done;
    e.AtNextStart = c.atNextStart;
    e.Holders = c.holders;
    EXPECT_EQ(RemoverStatusText(e), c.status);
  }
  // A holder counts as freed when its handle was closed and nothing else holds on, or when it was
  // ended. A closed handle with StillHolds set does not count, and neither does a refusal nor a
  // program still running the file.
  EXPECT_TRUE(HolderFreed(closed));
  EXPECT_TRUE(HolderFreed(ended));
  EXPECT_FALSE(HolderFreed(mapped));
  EXPECT_FALSE(HolderFreed(guarded));
  EXPECT_FALSE(HolderFreed(runner));
  EXPECT_EQ(HolderKeepsWhy(closed), L"");
  // The runner still holds the file but has no reason of its own to give: the status words that
  // case from AsProgram, so an empty text here must not be read as "freed".
  EXPECT_EQ(HolderKeepsWhy(runner), L"");
  EXPECT_EQ(HolderKeepsWhy(guarded), guarded.Refusal);
}

TEST(RemoverList, AddingKeepsOneEntryPerPathAndDropsDoneFilesFirst) {
  TRemoverList list;
  EXPECT_TRUE(list.AddPathToList(L"C:\\Data\\a.txt", true, 100));
  // The same path in another case is a duplicate: the call returns false and adds nothing, which
  // is why the list holds two entries after three calls.
  EXPECT_FALSE(list.AddPathToList(L"c:\\DATA\\A.TXT", true, 100));
  EXPECT_TRUE(list.AddPathToList(L"C:\\Data\\sub", false, 999));
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_TRUE(list.Items[0].Checked);
  EXPECT_EQ(list.Items[0].IconIndex, -1);
  EXPECT_EQ(list.Items[1].Size, 0u) << "folders carry no size";

  // A done file goes when anything is added; a done folder stays until
  // "Remove all deleted items".
  list.Items[0].Done = true;
  // With both entries done, the next add drops a.txt because it is a done file, keeps the done
  // folder and appends b.txt. The size is 2 again, but sub has moved from index 1 to index 0.
  list.Items[1].Done = true;
  EXPECT_TRUE(list.AddPathToList(L"C:\\Data\\b.txt", true, 1));
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[0].Path, L"C:\\Data\\sub");
  // The path of the dropped done file may be added again.
  EXPECT_TRUE(list.AddPathToList(L"C:\\Data\\a.txt", true, 5));
  // The list is now sub, b.txt, a.txt; only the folder is still marked done, so it goes and b.txt
  // becomes the first entry.
  list.RemoveDeletedItems();
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[0].Path, L"C:\\Data\\b.txt");

  // Indices may repeat or lie past the end. Here 1 removes a.txt once, its repeat must not take a
  // second entry, and 7 is ignored, leaving b.txt.
  list.RemoveItems({1, 1, 7});
  ASSERT_EQ(list.Items.size(), 1u);
  list.Items[0].Checked = false;
  EXPECT_EQ(list.CheckedCount(), 0u);
}

// One typed path and the outcome wanted for it. The refusalNames text is read only for Refused
// rows, where an empty one would be found in every refusal and so prove nothing about which rule
// applied.
struct TargetCase {
  const wchar_t* typed;
  enum { Allowed, Root, Refused, Missing } want;
  const wchar_t* refusalNames = L"";  // a part of the refusal text
};

TEST(RemoverTargets, RootsAndProtectedPlacesAreRefusedAfterTheFullLongForm) {
  FakeRemoverFs fs;
  // The places the table names are made in the fake, so that a refusal comes from the protection
  // and not from the path being absent.
  for (const wchar_t* f :
       {L"C:\\Windows\\System32", L"C:\\Windows\\Temp\\junk", L"C:\\Windows\\Fonts", L"C:\\Windows\\System32\\drivers",
        L"C:\\Program Files\\App", L"C:\\Program Files (x86)", L"C:\\Users\\bob\\Desktop",
        L"C:\\Tools\\Tarnwell\\BackUpDir", L"C:\\Data\\sub", L"C:\\ProgramData\\Vendor"})
    fs.AddFolder(f);
  for (const wchar_t* f : {L"C:\\Windows\\notepad.exe", L"C:\\Windows\\Temp\\junk\\x.tmp",
                           L"C:\\Program Files\\desktop.ini", L"C:\\Program Files\\App\\app.dll",
                           L"C:\\Users\\bob\\Desktop\\note.txt", L"C:\\Tools\\Tarnwell\\Set.ini", L"C:\\Data\\a.txt"})
    fs.AddFile(f, "x");
  // 8 + 120 + 1 + 150 + 4 = 283 characters, past the classic Windows limit of 260 (MAX_PATH), so a
  // fixed buffer of that size anywhere on the way would show up as a cut path.
  const std::wstring deep = L"C:\\Data\\" + std::wstring(120, L'd') + L"\\" + std::wstring(150, L'e') + L".txt";
  fs.AddFile(deep, "long");
  // What GetFullPathNameW and GetLongPathNameW make of short and relative forms.
  fs.FullNames[L"C:\\PROGRA~1"] = L"C:\\Program Files";
  // The deny list holds long names only. Compared as typed, SYSTEM~1 would match none of them, so
  // the long form has to be made before the check.
  fs.FullNames[L"C:\\WINDOWS\\SYSTEM~1"] = L"C:\\Windows\\System32";
  fs.FullNames[L"..\\.."] = L"C:\\";
  fs.FullNames[L"sub"] = L"C:\\Data\\sub";
  // A short name whose long form cannot be read back (fail closed).
  fs.FullNames[L"C:\\PROG~BDQ"] = L"";
  // Without its long form this path cannot be recognised as lying in the uninstaller's own folder,
  // so it is refused for the missing long name instead of being let through.
  fs.FullNames[L"C:\\TOOLS~1\\Set.ini"] = L"";
  const TRemoverProtection protect = TestProtection();

  const TargetCase cases[] = {
      {L"C:\\", TargetCase::Root},
      {L"C:", TargetCase::Root},
      {L"c:", TargetCase::Root},
      {L"\\\\?\\C:\\", TargetCase::Root},
      {L"C:\\Data\\..\\..", TargetCase::Root},
      {L"..\\..", TargetCase::Root},
      {L"\\\\localhost\\C$\\", TargetCase::Root},
      {L"\\\\localhost\\C$\\Windows", TargetCase::Refused, L"system folder C:\\Windows"},
      {L"C:\\Windows", TargetCase::Refused, L"system folder C:\\Windows"},
      {L"C:\\Windows\\", TargetCase::Refused, L"C:\\Windows"},
      {L"C:\\Windows.", TargetCase::Refused, L"C:\\Windows"},
      {L"C:\\WINDOWS\\SYSTEM~1", TargetCase::Refused, L"C:\\Windows\\System32"},
      {L"C:\\PROGRA~1", TargetCase::Refused, L"C:\\Program Files"},
      {L"C:\\Program Files (x86)", TargetCase::Refused, L"C:\\Program Files (x86)"},
      {L"C:\\Users", TargetCase::Refused, L"C:\\Users"},
      {L"C:\\Users\\bob\\Desktop", TargetCase::Refused, L"C:\\Users\\bob\\Desktop"},
      {L"C:\\Tools", TargetCase::Refused, L"uninstaller's folder"},
      {L"C:\\Tools\\Tarnwell\\BackUpDir", TargetCase::Refused, L"uninstaller's folder"},
      {L"C:\\Tools\\Tarnwell\\Set.ini", TargetCase::Refused, L"uninstaller's folder"},
      {L"C:\\Windows\\notepad.exe", TargetCase::Refused, L"system folder C:\\Windows"},
      {L"C:\\Windows\\Temp\\junk\\x.tmp", TargetCase::Refused, L"system folder C:\\Windows"},
      // Nothing at or below the Windows folder goes, folders neither.
      {L"C:\\Windows\\Temp\\junk", TargetCase::Refused, L"lies in the system folder C:\\Windows"},
      {L"C:\\Windows\\Fonts", TargetCase::Refused, L"lies in the system folder C:\\Windows"},
      {L"C:\\Windows\\System32\\drivers", TargetCase::Refused, L"system folder C:\\Windows"},
      {L"\\\\localhost\\c$\\windows\\fonts", TargetCase::Refused, L"system folder C:\\Windows"},
      {L"C:\\PROG~BDQ", TargetCase::Refused, L"long name cannot be established"},
      {L"C:\\TOOLS~1\\Set.ini", TargetCase::Refused, L"long name cannot be established"},
      {L"C:\\Program Files\\desktop.ini", TargetCase::Refused, L"program folder C:\\Program Files"},
      {L"\\\\srv\\ADMIN$\\x.dll", TargetCase::Refused, L"share of the system's folders"},
      // Inside the other protected places the user's own items may go.
      {L"C:\\Program Files\\App", TargetCase::Allowed},
      {L"C:\\Program Files\\App\\app.dll", TargetCase::Allowed},
      {L"C:\\Users\\bob\\Desktop\\note.txt", TargetCase::Allowed},
      {L"C:\\ProgramData\\Vendor", TargetCase::Allowed},
      {L"C:\\Data\\a.txt", TargetCase::Allowed},
      {L"sub", TargetCase::Allowed},
      {deep.c_str(), TargetCase::Allowed},
      {L"C:\\Data\\gone.txt", TargetCase::Missing},
  };
  for (const TargetCase& c : cases) {
    // Each row takes the same road as a path typed by the user: it is made full and long, checked
    // against the protection, then looked up in the fake file system.
    const TRemoverTarget t = PrepareRemoverTarget(fs, protect, c.typed, L"delete");
    const std::string name = WideToUtf8(c.typed);
    switch (c.want) {
      // A root gets the fixed whole-disk text, not the "Can not delete" sentence of the other
      // refusals, so callers can tell the two apart by the Root flag.
      case TargetCase::Root:
        EXPECT_TRUE(t.Root) << name;
        EXPECT_EQ(t.Refusal, kEntireDiskText) << name;
        break;
      case TargetCase::Refused:
        EXPECT_FALSE(t.Root) << name;
        EXPECT_NE(t.Refusal.find(c.refusalNames), std::wstring::npos) << name << ": " << WideToUtf8(t.Refusal);
        EXPECT_TRUE(t.Refusal.starts_with(L"Can not delete \"")) << WideToUtf8(t.Refusal);
        break;
      case TargetCase::Allowed:
        EXPECT_EQ(t.Refusal, L"") << name;
        EXPECT_FALSE(t.Missing) << name;
        break;
      // A missing path is not a refusal: Refusal stays empty and only Missing is set, so a caller
      // has to test both before it adds the entry.
      case TargetCase::Missing:
        EXPECT_EQ(t.Refusal, L"") << name;
        EXPECT_TRUE(t.Missing) << name;
        break;
    }
  }
  const TRemoverTarget file = PrepareRemoverTarget(fs, protect, deep, L"delete");
  EXPECT_EQ(file.Path, deep) << "a long path is never cut";
  EXPECT_TRUE(file.IsFile);
  // The four bytes of "long", read back through the 283-character path, show that the size lookup
  // used the whole path as well.
  EXPECT_EQ(file.Size, 4u);
  // The verb passed in becomes part of the refusal, so the shred page does not speak of deleting.
  // rfind from position 0 yields 0 only when the text starts with that prefix.
  EXPECT_EQ(PrepareRemoverTarget(fs, protect, L"C:\\Windows", L"shred").Refusal.rfind(L"Can not shred \"", 0), 0u);
}

TEST(RemoverPrompt, TipsBeforeConfirmationsWithTheTextsOfEachPage) {
  TRemoverList list;
  // An empty list is answered with a tip even though the force option is on: the state of the list
  // is looked at before any confirmation is worded. The texts in this test are compared whole,
  // line breaks and spelling included, so a wording change has to be made here as well.
  TRemoverPrompt p = RemoverActionPrompt(TRemoverPage::Shred, true, list, L"Tarnwell");
  EXPECT_EQ(p.kind, TRemoverPrompt::Kind::EmptyListTip);
  EXPECT_EQ(p.Title, L"Warm Prompt");
  EXPECT_EQ(p.Text,
            L"You haven't added any files or folders to be shreded, please use the below button that says \"Add\" to "
            L"add files and folders you want to shred and try again.");

  list.AddPathToList(L"C:\\Data\\a.txt", true, 1);
  // An entry is there but unchecked, which gives a different tip from the empty list: the user is
  // told to select, not to add.
  list.Items[0].Checked = false;
  p = RemoverActionPrompt(TRemoverPage::Delete, false, list, L"Tarnwell");
  EXPECT_EQ(p.kind, TRemoverPrompt::Kind::NothingCheckedTip);
  EXPECT_EQ(p.Text,
            L"Before delete can be carried out, you need to select some files or folders you wish to delete from below "
            L"list.");

  list.Items[0].Checked = true;
  p = RemoverActionPrompt(TRemoverPage::Delete, false, list, L"Tarnwell");
  EXPECT_EQ(p.kind, TRemoverPrompt::Kind::Confirm);
  EXPECT_EQ(p.Title, L"Notice");
  EXPECT_EQ(p.Text, L"Sure you want to delete all selected files, folders(including all their subfiles)?");
  // The force option alone adds "forcibly" and the note about anti-virus software, into which the
  // program name passed as the last argument is put.
  p = RemoverActionPrompt(TRemoverPage::Delete, true, list, L"Tarnwell");
  EXPECT_EQ(p.Text,
            L"Sure you want to delete all selected files, folders(including all their subfiles) forcibly?\r\n\r\n"
            L"Notes: The operation of focibly deleting file from kernel mode is sensitive and might\r\nbe blocked by "
            L"anti-virus software, in this case, please allow all operations of Tarnwell\r\nor it may fail to delete "
            L"files in force mode.");
  // The shred page has its own note, about files that cannot be restored, and does not use the
  // program name.
  p = RemoverActionPrompt(TRemoverPage::Shred, true, list, L"Tarnwell");
  EXPECT_EQ(p.Text,
            L"Sure you want to shred all selected files, folders(including all their subfiles) forcibly?\r\n\r\n"
            L"Notes: Start shreding all selected files, after shreding, it won't be able to restore.");
}

// A list as the window or the driver fills it, over a fake disk.
struct DeleteScene {
  FakeRemoverFs fs;
  TRemoverList list;
  TRemoverProtection protect = TestProtection();
  // Declared ahead of the job that is given this clock, so it is built first and destroyed last.
  TManualClock clock;
  TJobContext job;

  DeleteScene() { job.SetClock(clock); }
  // Takes the file flag and the size from the fake disk and skips PrepareRemoverTarget, so
  // protected paths can enter the list. A path that does not exist is entered as no file. Pass
  // each path once: a duplicate adds nothing, and the reference returned is then simply the last
  // entry. Do not keep that reference across another Add.
  TRemoverEntry& Add(const std::wstring& path) {
    const uint32_t a = fs.Attributes(path);
    list.AddPathToList(path, a != kNoFileAttributes && !IsFolderAttributes(a), fs.FileSize(path));
    return list.Items.back();
  }
  // Compares whole lines. A batch logged as "force P|Q" is not found by asking for "force P", so
  // tests that must rule out any forcing scan the log by prefix instead.
  bool Logged(const std::wstring& line) const {
    for (const auto& l : fs.Log)
      if (l == line) return true;
    return false;
  }
  // The order matters: the first pass handles files and links, the second takes the folders and
  // tries again what stayed. Both get the same options. Programs are not ended unless a test asks
  // for it.
  void BothPasses(bool force, bool endPrograms = false) {
    DeleteSelected(list, force, fs, protect, job, endPrograms);
    FinishDeletion(list, force, fs, protect, job, endPrograms);
  }
};

TEST(RemoverPasses, PlainDeleteRemovesFilesFoldersAndLinksAndMarksWhatIsGone) {
  DeleteScene s;
  s.fs.AddFile(L"C:\\Data\\a.txt", "a");
  s.fs.AddFile(L"C:\\Data\\ro.txt", "r", kAttrReadOnly);
  s.fs.AddFile(L"C:\\Data\\tree\\x\\y.bin", "y", kAttrReadOnly);
  s.fs.AddFile(L"C:\\Data\\tree\\z.bin", "z");
  s.fs.AddFile(L"C:\\Canary\\keep.txt", "canary");
  // One link lies inside a folder to be deleted and the next one is a list entry itself, so both
  // ways to reach the canary folder by mistake are covered.
  s.fs.AddLink(L"C:\\Data\\tree\\to-canary", L"C:\\Canary", true);
  s.fs.AddLink(L"C:\\Data\\folderlink", L"C:\\Canary", true);
  s.fs.AddFile(L"C:\\Data\\skip.txt", "s");
  for (const wchar_t* p : {L"C:\\Data\\a.txt", L"C:\\Data\\ro.txt", L"C:\\Data\\tree", L"C:\\Data\\folderlink",
                           L"C:\\Data\\skip.txt", L"C:\\Data\\gone.txt"})
    s.Add(p);
  // Entries keep the order they were added in, so index 4 is skip.txt and index 5 is gone.txt,
  // which was never made on the fake disk.
  s.list.Items[4].Checked = false;

  // The first pass leaves folders to the second.
  DeleteSelected(s.list, false, s.fs, s.protect, s.job);
  EXPECT_TRUE(s.list.Items[0].Done);
  EXPECT_TRUE(s.list.Items[1].Done) << "a read-only file goes with its attributes cleared";
  EXPECT_FALSE(s.list.Items[2].Done);
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\tree\\z.bin"));
  EXPECT_TRUE(s.list.Items[3].Done) << "a folder link goes as a link in the first pass";
  EXPECT_FALSE(s.Logged(L"force C:\\Data\\a.txt"));

  // The folder goes only now, with its read-only file and the link inside it; the canary check
  // that follows shows that the link was removed as a name and its target left alone.
  FinishDeletion(s.list, false, s.fs, s.protect, s.job);
  EXPECT_TRUE(s.list.Items[2].Done) << WideToUtf8(s.list.Items[2].Reason);
  EXPECT_FALSE(s.fs.Exists(L"C:\\Data\\tree"));
  EXPECT_EQ(s.fs.Snapshot(L"C:\\Canary").at(L"keep.txt"), "canary") << "never through a link";
  EXPECT_FALSE(s.Logged(L"setattr C:\\Data\\folderlink"));
  // Unchecked entries are not touched; a path missing from the start is an
  // error, not done.
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\skip.txt"));
  // Neither entry is done, but for different reasons: skip.txt was unchecked and not tried, while
  // gone.txt was tried and carries an error text.
  EXPECT_FALSE(s.list.Items[4].Done);
  EXPECT_FALSE(s.list.Items[5].Done);
  EXPECT_EQ(s.list.Items[5].Reason, L"no such file or folder");
}

// A file some program holds open: the force delete closes that handle.
void HeldBy(FakeRemoverFs& fs, const std::wstring& path, uint32_t pid, const std::wstring& image,
            bool runAsProgram = false) {
  // The file must already be in the fake, as Find returns null for an unknown path and the result
  // is used at once.
  remover_test::FakeNode* n = fs.Find(path);
  n->InUse = true;
  // The two kinds of holding exclude each other: a handle can be closed by the force delete, while
  // a running program file is freed only by ending its process.
  n->Forceable = !runAsProgram;
  n->RunAsProgram = runAsProgram;
  n->HolderPid = pid;
  n->HolderImage = image;
}

// A read-only mark belongs to the file, not to the name: it is cleared
// through the door's handle, never by a name a link could lead elsewhere,
// and not at all for a file with other names, which stays whole.
TEST(RemoverPasses, AReadOnlyMarkIsNeverClearedByNameNorForAFileWithOtherNames) {
  DeleteScene s;
  s.fs.AddFile(L"C:\\Data\\ro.txt", "r", kAttrReadOnly);
  s.fs.AddFile(L"C:\\Data\\two.txt", "t", kAttrReadOnly);
  // Both names share one set of bytes, so clearing the mark or changing the data for the listed
  // name would show through C:\Other\two.txt, which nobody asked to touch.
  s.fs.AddHardLink(L"C:\\Other\\two.txt", L"C:\\Data\\two.txt");
  s.fs.AddFile(L"C:\\Data\\tree\\ro.bin", "b", kAttrReadOnly);
  for (const wchar_t* p : {L"C:\\Data\\ro.txt", L"C:\\Data\\two.txt", L"C:\\Data\\tree"}) s.Add(p);
  // Forced on purpose: even then the file with two names is neither deleted nor left for the next
  // start.
  s.BothPasses(true);
  EXPECT_TRUE(s.list.Items[0].Done);
  EXPECT_FALSE(s.list.Items[1].Done);
  EXPECT_FALSE(s.list.Items[1].AtNextStart);
  EXPECT_TRUE(s.list.Items[2].Done);
  EXPECT_EQ(s.fs.Attributes(L"C:\\Other\\two.txt"), kAttrReadOnly);
  EXPECT_EQ(*s.fs.Find(L"C:\\Other\\two.txt")->Data, "t");
  // The log covers the single file, the hard-linked one and the file inside the folder, so a
  // by-name clearing in either pass would be caught.
  for (const auto& l : s.fs.Log) EXPECT_FALSE(l.starts_with(L"setattr")) << WideToUtf8(l);
}

TEST(RemoverPasses, ForcingFreesWhatStaysInOneBatchPerPassAndNamesWhoHeldIt) {
  DeleteScene s;
  s.fs.AddFile(L"C:\\Data\\locked.dll", "l", kAttrReadOnly);
  HeldBy(s.fs, L"C:\\Data\\locked.dll", 12, L"hold.exe");
  s.fs.AddFile(L"C:\\Data\\app\\held.dll", "h");
  s.fs.AddFile(L"C:\\Data\\app\\free.txt", "f");
  HeldBy(s.fs, L"C:\\Data\\app\\held.dll", 40, L"other.exe");
  s.fs.AddFile(L"C:\\Data\\stuck.dll", "s");
  // In use, but neither forceable nor with a known holder, so the force delete can do nothing and
  // has nobody to name.
  s.fs.Find(L"C:\\Data\\stuck.dll")->InUse = true;  // nothing frees it
  s.fs.AddFile(L"C:\\Data\\runner.exe", "r");
  HeldBy(s.fs, L"C:\\Data\\runner.exe", 7, L"runner.exe", true);
  s.fs.AddFile(L"C:\\Canary\\c.txt", "canary", kAttrReadOnly);
  s.fs.AddLink(L"C:\\Data\\unixlink", L"C:\\Canary", true);
  s.fs.Find(L"C:\\Data\\unixlink")->InUse = true;  // no call removes it
  // A link the system shows as a plain file: only its name may go.
  s.fs.AddFile(L"C:\\Data\\disguised", "");
  // The attributes stay those of a plain file, so IsLink() says no; just this flag and the target
  // set below make it a link. A check by attributes alone would miss it.
  s.fs.Find(L"C:\\Data\\disguised")->Disguised = true;
  s.fs.Find(L"C:\\Data\\disguised")->LinkTarget = L"C:\\Canary\\c.txt";
  for (const wchar_t* p : {L"C:\\Data\\locked.dll", L"C:\\Data\\app", L"C:\\Data\\stuck.dll", L"C:\\Data\\runner.exe",
                           L"C:\\Data\\unixlink", L"C:\\Data\\disguised"})
    s.Add(p);

  // Forced, but without leave to end programs; the runner.exe entry depends on that difference.
  s.BothPasses(true);
  const auto& items = s.list.Items;
  EXPECT_TRUE(items[0].Done);
  EXPECT_EQ(RemoverStatusText(items[0]), L"Deleted (freed from hold.exe, pid 12)");
  EXPECT_TRUE(items[1].Done) << "a held file inside a folder is freed in the second pass";
  EXPECT_EQ(RemoverStatusText(items[1]), L"Deleted (freed from other.exe, pid 40)");
  EXPECT_FALSE(items[2].Done);
  EXPECT_NE(items[2].Reason.find(L"also not forcibly"), std::wstring::npos) << WideToUtf8(items[2].Reason);
  // With no holder to name and nothing set for the next start, the status column falls back to the
  // reason itself.
  EXPECT_EQ(RemoverStatusText(items[2]), items[2].Reason);
  // A program file is not ended unless that is allowed: it waits for the
  // next start, and is not handed over a second time.
  EXPECT_FALSE(items[3].Done);
  EXPECT_TRUE(items[3].AtNextStart);
  EXPECT_EQ(RemoverStatusText(items[3]), L"Deleted at next start (in use by runner.exe as a program file)");
  EXPECT_TRUE(s.fs.Ended.empty());
  EXPECT_FALSE(items[4].Done);
  EXPECT_NE(items[4].Reason.find(L"link"), std::wstring::npos);
  EXPECT_FALSE(items[5].Done) << "the read-only target keeps the disguised link";
  // One batch a pass, never with a link, disguised or not.
  std::vector<std::wstring> batches;
  // Collects the force lines in log order, which gives one element for each batch handed over.
  for (const auto& line : s.fs.Log)
    if (line.starts_with(L"force ")) batches.push_back(line);
  // The first pass hands over the three files that stayed. In the second, locked.dll is already
  // gone and runner.exe already waits for the next start, so only stuck.dll is tried again,
  // together with the folder app, which is passed as one item and not file by file.
  EXPECT_EQ(batches, (std::vector<std::wstring>{L"force C:\\Data\\locked.dll|C:\\Data\\stuck.dll|C:\\Data\\runner.exe",
                                                L"force C:\\Data\\app|C:\\Data\\stuck.dll"}));
  EXPECT_FALSE(s.Logged(L"setattr C:\\Data\\disguised")) << "nothing is changed through a disguised link";
  EXPECT_EQ(s.fs.Attributes(L"C:\\Canary\\c.txt"), kAttrReadOnly);
  EXPECT_EQ(s.fs.Snapshot(L"C:\\Canary").at(L"c.txt"), "canary");
  // The stuck file kept its attributes: the pass gives them back.
  EXPECT_EQ(s.fs.Attributes(L"C:\\Data\\stuck.dll"), 0x20u);

  // Allowed to end programs, the pass ends the one running the file.
  DeleteScene allowed;
  // A fresh scene is needed because the first one has already set runner.exe for the next start,
  // and such an entry is not handed over again.
  allowed.fs.AddFile(L"C:\\Data\\runner.exe", "r");
  HeldBy(allowed.fs, L"C:\\Data\\runner.exe", 7, L"runner.exe", true);
  allowed.Add(L"C:\\Data\\runner.exe");
  allowed.BothPasses(true, true);
  EXPECT_TRUE(allowed.list.Items[0].Done);
  // Exactly one process was ended, and it is the one holding the file; the status then says so
  // with ", ended" after the pid.
  EXPECT_EQ(allowed.fs.Ended, std::vector<uint32_t>{7});
  EXPECT_EQ(RemoverStatusText(allowed.list.Items[0]), L"Deleted (freed from runner.exe, pid 7, ended)");
}

TEST(RemoverPasses, APlainDeleteFreesNothingAndAFolderPartlyDeletedSaysSo) {
  DeleteScene s;
  s.fs.AddFile(L"C:\\Data\\held.txt", "h");
  // Held by a handle that forcing would close, so the file staying in place shows that the plain
  // delete did not try.
  HeldBy(s.fs, L"C:\\Data\\held.txt", 12, L"hold.exe");
  s.fs.AddFile(L"C:\\Data\\tree\\a.txt", "a");
  s.fs.AddFile(L"C:\\Data\\tree\\sub\\b.txt", "b", kAttrReadOnly);
  s.fs.AddFile(L"C:\\Canary\\c.txt", "canary");
  s.fs.AddLink(L"C:\\Data\\tree\\to-canary", L"C:\\Canary\\c.txt", false);
  // With this link stuck, the folder cannot become empty and has to stay, although both files in
  // it can go. That is what makes the entry partly deleted.
  s.fs.Find(L"C:\\Data\\tree\\to-canary")->InUse = true;  // a link no call removes
  s.fs.AddFile(L"C:\\Data\\untouched\\u.txt", "u");
  // The only file of this folder cannot go, so nothing in it changes and Partly must stay false.
  s.fs.Find(L"C:\\Data\\untouched\\u.txt")->InUse = true;
  for (const wchar_t* p : {L"C:\\Data\\held.txt", L"C:\\Data\\tree", L"C:\\Data\\untouched"}) s.Add(p);

  s.BothPasses(false);
  EXPECT_FALSE(s.list.Items[0].Done);
  EXPECT_FALSE(s.list.Items[0].AtNextStart) << "nothing is left for the next start";
  EXPECT_NE(s.list.Items[0].Reason.find(L"in use"), std::wstring::npos);
  for (const auto& line : s.fs.Log) EXPECT_FALSE(line.starts_with(L"force ")) << WideToUtf8(line);
  // All files went but the link: partly done; nothing went: not.
  EXPECT_FALSE(s.list.Items[1].Done);
  EXPECT_TRUE(s.list.Items[1].Partly);
  EXPECT_FALSE(s.fs.Exists(L"C:\\Data\\tree\\sub\\b.txt"));
  EXPECT_FALSE(s.list.Items[2].Partly);
  EXPECT_EQ(s.fs.Snapshot(L"C:\\Canary").at(L"c.txt"), "canary");
}

TEST(RemoverPasses, ProtectionAndTheLinkRuleAreCheckedAgainAtThePass) {
  DeleteScene s;
  // A folder below C:\Windows gives a tree delete something to destroy, so the check that System32
  // still exists means something.
  s.fs.AddFolder(L"C:\\Windows\\System32");
  s.fs.AddFile(L"C:\\Canary\\c.txt", "canary");
  s.fs.AddLink(L"C:\\Data\\jump", L"C:\\Canary", true);
  // The canary as the system shows it through the link.
  s.fs.AddFile(L"C:\\Data\\jump\\c.txt", "canary");
  // Entries that reached the list by another road are refused at the pass:
  // a protected folder, and a file whose folder is a link elsewhere.
  s.list.AddPathToList(L"C:\\Windows", false, 0);
  // Size 6 is the length of "canary". The entry looks like an ordinary file; only its parent
  // folder is a link, so the pass has to check the way to the file and not just the file.
  s.list.AddPathToList(L"C:\\Data\\jump\\c.txt", true, 6);
  // Forcing must not get round either refusal, so the strongest mode short of ending programs is
  // used.
  s.BothPasses(true);
  EXPECT_FALSE(s.list.Items[0].Done);
  EXPECT_NE(s.list.Items[0].Reason.find(L"system folder"), std::wstring::npos);
  EXPECT_TRUE(s.fs.Exists(L"C:\\Windows\\System32"));
  EXPECT_FALSE(s.Logged(L"deltree C:\\Windows"));
  EXPECT_FALSE(s.list.Items[1].Done);
  EXPECT_NE(s.list.Items[1].Reason.find(L"a link in its folders leads elsewhere"), std::wstring::npos)
      << WideToUtf8(s.list.Items[1].Reason);
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\jump\\c.txt"));
  // Not one logged step may name the file. A refusal that came only after an attribute change, a
  // removal attempt or a force batch would fail here.
  for (const auto& line : s.fs.Log) EXPECT_EQ(line.find(L"jump\\c.txt"), std::wstring::npos) << WideToUtf8(line);
}

TEST(RemoverPasses, ACancelledPassLeavesTheRestUntried) {
  DeleteScene s;
  for (int i = 0; i < 4; ++i) s.fs.AddFile(L"C:\\Data\\f" + std::to_wstring(i), "x");
  for (int i = 0; i < 4; ++i) s.Add(L"C:\\Data\\f" + std::to_wstring(i));
  // Cancels from inside the progress report once two entries are done, f0 and f1. The pass has to
  // notice that before it starts on f2.
  s.job.SetProgressSink([&](int64_t done, int64_t) {
    if (done == 2) s.job.Cancel();
  });
  DeleteSelected(s.list, false, s.fs, s.protect, s.job);
  EXPECT_TRUE(s.list.Items[1].Done);
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\f2"));
  EXPECT_TRUE(s.fs.Exists(L"C:\\Data\\f3"));
  // An empty reason marks the entry as untried. A cancelled entry must not look like a failed one,
  // which would carry an error text.
  EXPECT_EQ(s.list.Items[2].Reason, L"");
}

}  // namespace
