// The force delete's decisions, the product's own code over a scripted
// system: who holds each item, which handles close, which programs may be
// ended, what the door refuses. Each case checks what became of the item,
// the acts asked of the system in their order, and the "Status" the
// forcible remover shows for it. Then one path as typed (FDelFile,
// sysmgr-cli) over the remover's fake disk: deny list and links first.
#include "tools/remover/force_delete_policy.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/text.h"
#include "tests/tools/remover_fakes.h"
#include "tools/remover/remover_list.h"
using namespace base;
using namespace guard;
using namespace tools;

namespace {

// The same text goes in as the door's reason and is expected back inside the Status, so a case
// fails if the reason is lost or reworded on its way through the holder.
constexpr wchar_t kNeeded[] = L"the system cannot run without this process";

// A file of the script: who holds it, and whether the door lets it go.
struct TScriptFile {
  // One open handle to the file. Open turns false only through a CloseHandle whose Close answer is
  // done; a refused or failed answer leaves the handle holding the file.
  struct Handle {
    uint32_t Pid = 0;
    TDoorResult Close;  // the door's answer when it is closed
    bool Open = true;
  };
  std::vector<Handle> Handles;
  std::vector<uint32_t> RunBy;     // processes running it as their program or a library
  // Nothing in the script ever clears this, so a mapped file fails each Remove even with its
  // handles closed and its programs ended, and can leave its place only through
  // ScheduleAtNextStart.
  bool Mapped = false;             // a view stays mapped after its handles close
  std::vector<uint32_t> MappedBy;  // those the system names for the view
  std::wstring DoorRefuses;        // the door refuses it, with this reason
  bool Stuck = false;              // nothing removes it (a link no call removes)
  std::wstring NoNextStart;        // the door cannot move it out of the way for the next start
};

// Plays the system from a table of files. Folders have no entry of their own: a folder exists as
// long as some file lies below it, and acts on it work on those files. Removing or scheduling
// erases entries, so what the policy asks next sees the result of what it did before.
class TScriptSystem : public TForceDeleteSystem {
 public:
  // Keyed by full path and compared exactly, letter case included. Indexing a path that is not
  // there adds a file that nobody holds, which is how the tests make a free file.
  std::map<std::wstring, TScriptFile> Files;
  std::map<uint32_t, std::wstring> Images;    // pid -> image name
  std::map<uint32_t, std::wstring> NotToEnd;  // pid -> the door's reason
  // When false, FindHandles fails, which is different from succeeding with an empty list: the
  // policy must then say that it could not look.
  bool TableReadable = true;
  // Holds removes, looks at the handles, closes, ends and schedulings, written before their
  // outcome is known, so refused attempts show too. FindImages, EndRefusal, StaysMapped,
  // MappingHolders and ImageName leave no line here, and an expected list must not name them.
  std::vector<std::wstring> Acts;

  TDoorResult Remove(const TRemoverForceItem& item, TJobContext&) override {
    Acts.push_back(L"remove " + item.Path);
    // A copy of the paths, not a walk over Files, because the loop below erases from the map.
    const std::vector<std::wstring> all = Under(item.Path);
    if (all.empty()) return DoorMissing();
    // Refusals are looked for before anything is erased: one refused file below a folder keeps the
    // whole folder as it was.
    for (const std::wstring& p : all)
      if (!Files[p].DoorRefuses.empty()) return DoorRefused(Files[p].DoorRefuses);
    bool allFree = true;
    // A folder can go in part. For C:\Data\tree the first call erases a.txt, keeps sub\held.dll
    // because its handle is open, and answers with error 5; once that handle is closed, a second
    // call erases the rest.
    for (const std::wstring& p : all)
      if (Free(Files[p]))
        Files.erase(p);
      else
        allFree = false;
    return allFree ? DoorDone(item.Path) : DoorFailed(5, L"access is denied");
  }
  bool Gone(const std::wstring& path) override { return Under(path).empty(); }
  bool FindHandles(const std::vector<const TRemoverForceItem*>& items, std::vector<TForceHandle>& found) override {
    // Noted before the table is found unreadable, so a failed look counts as a look in the
    // expected acts.
    Acts.push_back(L"read handles");
    if (!TableReadable) return false;
    for (size_t i = 0; i < items.size(); ++i)
      for (const std::wstring& p : Under(items[i]->Path))
        for (size_t h = 0; h < Files[p].Handles.size(); ++h)
          if (Files[p].Handles[h].Open) {
            // Remembers path and position rather than a pointer to the handle, so a later erase
            // from Files leaves nothing dangling here.
            handles_.push_back({p, h});
            // The size after the push is the handle's number, so the first one found is 1 and 0 is
            // never given out. The last field is the item's index in the list passed in, which
            // ties a holder below a folder to that folder.
            found.push_back(TForceHandle{Files[p].Handles[h].Pid, handles_.size(), i});
          }
    return true;
  }
  // The pid is only written to the log; the handle number alone decides which handle is closed.
  TDoorResult CloseHandle(uint32_t pid, uintptr_t handle) override {
    Acts.push_back(L"close " + std::to_wstring(pid));
    // Takes off the 1 added by FindHandles: handle 1 is place 0. A number that was never given out
    // makes at() throw instead of closing some other handle.
    const auto& [path, h] = handles_.at(handle - 1);
    TScriptFile::Handle& held = Files[path].Handles[h];
    if (held.Close.Done()) held.Open = false;
    return held.Close;
  }
  // Gives one entry for each file and pid, so a process running two files below the same folder is
  // reported twice with the same item index.
  std::vector<TForceImage> FindImages(const std::vector<const TRemoverForceItem*>& items) override {
    std::vector<TForceImage> found;
    for (size_t i = 0; i < items.size(); ++i)
      for (const std::wstring& p : Under(items[i]->Path))
        for (uint32_t pid : Files[p].RunBy) found.push_back(TForceImage{pid, i});
    return found;
  }
  // An empty answer means the process may be ended; any text is the reason it may not.
  std::wstring EndRefusal(uint32_t pid) override {
    const auto it = NotToEnd.find(pid);
    return it == NotToEnd.end() ? std::wstring() : it->second;
  }
  // Ends whatever pid it is given without asking EndRefusal, so a policy that skipped that
  // question would show an "end" line in Acts and fail its case.
  bool EndProgram(uint32_t pid) override {
    Acts.push_back(L"end " + std::to_wstring(pid));
    // The program lets go of all files it runs, not just the one it was ended for. Handles listed
    // under the same pid are not touched by this.
    for (auto& [path, f] : Files) std::erase(f.RunBy, pid);
    return true;
  }
  // Looks up the exact path without adding one. A folder is answered with false even if a file
  // below it is mapped.
  bool StaysMapped(const std::wstring& path) override {
    const auto it = Files.find(path);
    return it != Files.end() && it->second.Mapped;
  }
  std::vector<uint32_t> MappingHolders(const std::wstring& path) override { return Files[path].MappedBy; }
  // As the door does, the item is moved out of its place into this
  // program's folder for the next start: nothing is left at its path.
  TDoorResult ScheduleAtNextStart(const TRemoverForceItem& item) override {
    Acts.push_back(L"at next start " + item.Path);
    // As in Remove, a refusal for one file comes before any erase, so a folder is moved as a whole
    // or not at all.
    for (const std::wstring& p : Under(item.Path))
      if (!Files[p].NoNextStart.empty()) return DoorRefused(Files[p].NoNextStart);
    // Unlike Remove, this does not ask whether the files are free: open handles, running programs
    // and mapped views do not stop the move.
    for (const std::wstring& p : Under(item.Path)) Files.erase(p);
    return DoorDone(item.Path);
  }
  std::wstring ImageName(uint32_t pid) override { return Images.count(pid) ? Images[pid] : L""; }

 private:
  // The files at or below a path.
  std::vector<std::wstring> Under(const std::wstring& path) const {
    std::vector<std::wstring> out;
    // The added backslash keeps the match on a path boundary: C:\Data\tree covers
    // C:\Data\tree\a.txt but not C:\Data\tree2\a.txt.
    for (const auto& [p, f] : Files)
      if (p == path || p.starts_with(path + L"\\")) out.push_back(p);
    return out;
  }
  // A file is free when it is not stuck, not mapped, run by nobody and has no open handle. Stuck
  // is the one hold that no holder accounts for, which lets a case tell "cannot be removed" from
  // "in use".
  static bool Free(const TScriptFile& f) {
    if (f.Stuck || f.Mapped || !f.RunBy.empty()) return false;
    for (const TScriptFile::Handle& h : f.Handles)
      if (h.Open) return false;
    return true;
  }

  // Grows with each look and is never cleared, so numbers from an earlier look keep their meaning.
  std::vector<std::pair<std::wstring, size_t>> handles_;  // a handle is its place here, from 1
};

// Without a second argument the handle closes when asked; pass a refused or failed result for one
// that stays open.
TScriptFile::Handle HandleOf(uint32_t pid, TDoorResult close = DoorDone()) { return {pid, close, true}; }

// The "Status" the forcible remover shows for a forced item it settled.
std::wstring StatusOf(const TRemoverForceItem& item) {
  // Carries the item's outcome into the remover's list entry, so that the wording is checked along
  // with the decision.
  TRemoverEntry e;
  e.Path = item.Path;
  e.Done = item.Gone;
  // An item that is gone is never shown as waiting, even if both flags were set.
  e.AtNextStart = !item.Gone && item.AtNextStart;
  e.Holders = item.Holders;
  // A fixed marker instead of the item's Why, which is compared on its own. A case expecting
  // "stays" therefore expects an item neither deleted nor waiting.
  e.Reason = L"stays";
  return RemoverStatusText(e);
}

// The script for one item and all that must come of it. Why, Status and Acts are compared whole,
// so an extra or reordered act fails the case.
struct TPolicyCase {
  const char* Name;
  std::function<void(TScriptSystem&)> Setup;  // of C:\Data\f.dll (or the folder C:\Data\tree)
  bool EndPrograms;
  bool Gone;
  bool AtNextStart;
  bool Refused;
  std::wstring Why;
  std::wstring Status;
  std::vector<std::wstring> Acts;
};

TEST(ForceDeletePolicy, EachHoldingIsFreedOrLeftAsTheRulesSay) {
  const std::wstring f = L"C:\\Data\\f.dll";
  // Read together, the expected acts give the order of escalation: plain remove, one look at the
  // handles, closing, remove again, ending programs where allowed, remove again, and last the next
  // start. Each step is reached only if the item is still there, so gentler means are spent before
  // a program is ended.
  const std::vector<TPolicyCase> cases = {
      {"held by nobody: the first delete takes it, nothing is looked for",
       [&](TScriptSystem& s) { s.Files[f]; },
       false,
       true,
       false,
       false,
       L"",
       L"Deleted",
       {L"remove " + f}},
      {"an ordinary program's handle closes",
       [&](TScriptSystem& s) { s.Files[f].Handles = {HandleOf(12)}; },
       false,
       true,
       false,
       false,
       L"",
       L"Deleted (freed from hold.exe, pid 12)",
       {L"remove " + f, L"read handles", L"close 12", L"remove " + f}},
      {"a handle that will not close: the file waits for the next start",
       [&](TScriptSystem& s) { s.Files[f].Handles = {HandleOf(12, DoorFailed(5, L"access is denied"))}; },
       true,
       false,
       true,
       false,
       L"",
       L"Deleted at next start",
       {L"remove " + f, L"read handles", L"close 12", L"remove " + f, L"at next start " + f}},
      {"its program is ended when that is allowed",
       [&](TScriptSystem& s) { s.Files[f].RunBy = {7}; },
       true,
       true,
       false,
       false,
       L"",
       L"Deleted (freed from runner.exe, pid 7, ended)",
       {L"remove " + f, L"read handles", L"remove " + f, L"end 7", L"remove " + f}},
      {"its program is not ended unless allowed: next start, as a program file",
       [&](TScriptSystem& s) { s.Files[f].RunBy = {7}; },
       false,
       false,
       true,
       false,
       L"",
       L"Deleted at next start (in use by runner.exe as a program file)",
       {L"remove " + f, L"read handles", L"remove " + f, L"at next start " + f}},
      {"a protected process's handle is never closed: next start, with the door's reason",
       [&](TScriptSystem& s) { s.Files[f].Handles = {HandleOf(4, DoorRefused(kNeeded))}; },
       true,
       false,
       true,
       false,
       L"",
       L"Deleted at next start (held by csrss.exe, pid 4: " + std::wstring(kNeeded) + L")",
       {L"remove " + f, L"read handles", L"close 4", L"remove " + f, L"at next start " + f}},
      {"a protected process running it is never ended, even when ending is allowed",
       [&](TScriptSystem& s) {
         // Ending is allowed here and EndProgram would succeed, so only the reason in NotToEnd
         // stands between the policy and process 4. The expected acts hold no "end 4".
         s.Files[f].RunBy = {4};
         s.NotToEnd[4] = kNeeded;
       },
       true,
       false,
       true,
       false,
       L"",
       L"Deleted at next start (in use by csrss.exe as a program file; held by csrss.exe, pid 4: " +
           std::wstring(kNeeded) + L")",
       {L"remove " + f, L"read handles", L"remove " + f, L"at next start " + f}},
      {"a view mapped after its handle closed: next start, the mapper named",
       [&](TScriptSystem& s) {
         s.Files[f].Handles = {HandleOf(12)};
         // The close of handle 12 succeeds, yet the second remove fails because of this view, and
         // the item goes on to the next start.
         s.Files[f].Mapped = true;
         // Once the system names a mapper, the Status tells of pid 40 alone and no longer of pid
         // 12, whose handle was closed.
         s.Files[f].MappedBy = {40};
       },
       false,
       false,
       true,
       false,
       L"a program has the file mapped into its memory",
       L"Deleted at next start (held by other.exe, pid 40: it has the file mapped into its memory)",
       {L"remove " + f, L"read handles", L"close 12", L"remove " + f, L"at next start " + f}},
      {"a mapped view nobody is named for: those whose handles closed still hold it",
       [&](TScriptSystem& s) {
         s.Files[f].Handles = {HandleOf(12)};
         // MappedBy stays empty, so the policy falls back on pid 12, the holder whose handle it
         // closed, and words the reason to say both things.
         s.Files[f].Mapped = true;
       },
       false,
       false,
       true,
       false,
       L"a program has the file mapped into its memory",
       L"Deleted at next start (held by hold.exe, pid 12: its handles to the file were closed, but it has the file "
       L"mapped into its memory)",
       {L"remove " + f, L"read handles", L"close 12", L"remove " + f, L"at next start " + f}},
      {"held with no sharing by a process the system needs: it cannot be moved out of the way, so it stays, "
       "and why is said",
       [&](TScriptSystem& s) {
         s.Files[f].Handles = {HandleOf(4, DoorRefused(kNeeded))};
         // The scheduling is tried and refused, so it appears in the acts while AtNextStart stays
         // false, and the door's text becomes the item's Why.
         s.Files[f].NoNextStart = L"it cannot be moved out of the way for the next start: in use";
       },
       true,
       false,
       false,
       false,
       L"it cannot be moved out of the way for the next start: in use",
       L"stays",
       {L"remove " + f, L"read handles", L"close 4", L"remove " + f, L"at next start " + f}},
      {"a link no call removes: held by nobody, so not handed to the next start",
       [&](TScriptSystem& s) { s.Files[f].Stuck = true; },
       true,
       false,
       false,
       false,
       L"",
       L"stays",
       {L"remove " + f, L"read handles", L"remove " + f}},
      {"a protected path the door refuses: nothing is looked for, forced or scheduled",
       [&](TScriptSystem& s) {
         s.Files[f].DoorRefuses = L"it is a protected place";
         // The holder is there as bait: its handle would close if asked, so the single "remove" in
         // the acts shows that a refusal ends the matter at once.
         s.Files[f].Handles = {HandleOf(12)};
       },
       true,
       false,
       false,
       true,
       L"it is a protected place",
       L"stays",
       {L"remove " + f}},
      {"the list of open files cannot be read: the reason says so",
       [&](TScriptSystem& s) {
         s.Files[f].Handles = {HandleOf(12)};
         // The handle of pid 12 would close, but it is never learned of. The plain remove is still
         // tried once more, and with no known holder the file is not handed to the next start.
         s.TableReadable = false;
       },
       true,
       false,
       false,
       false,
       L"the system's list of open files could not be read",
       L"stays",
       {L"remove " + f, L"read handles", L"remove " + f}},
  };
  for (const TPolicyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new system for each case, since both the setup and the run change its files and its log.
    TScriptSystem s;
    s.Images = {{4, L"csrss.exe"}, {7, L"runner.exe"}, {12, L"hold.exe"}, {40, L"other.exe"}};
    c.Setup(s);
    std::vector<TRemoverForceItem> items(1);
    items[0].Path = f;
    // This reason and the holder with pid 99 below stand for what an earlier run left in the item.
    // No case expects either, so a Why that was not reset fails the comparison.
    items[0].Why = L"from before";
    TRemoverHolder stale;
    stale.Pid = 99;
    items[0].Holders.push_back(stale);
    TJobContext job;
    ForceDeleteWith(s, items, c.EndPrograms, job);
    const TRemoverForceItem& item = items[0];
    EXPECT_EQ(item.Gone, c.Gone);
    EXPECT_EQ(item.AtNextStart, c.AtNextStart);
    EXPECT_EQ(item.Refused, c.Refused);
    EXPECT_EQ(WideToUtf8(item.Why), WideToUtf8(c.Why));
    EXPECT_EQ(WideToUtf8(StatusOf(item)), WideToUtf8(c.Status));
    // Joined into one text, an act to a line, so that a failure prints both sequences whole and
    // shows where they part.
    std::string acts;
    for (const std::wstring& a : s.Acts) acts += WideToUtf8(a) + "\n";
    std::string expected;
    for (const std::wstring& a : c.Acts) expected += WideToUtf8(a) + "\n";
    EXPECT_EQ(acts, expected);
  }
}

// All items share one look at the handles; each holder is told for the
// item it held, a folder for what lies below it, and what one item's
// refusal or holder does touches no other.
TEST(ForceDeletePolicy, ItemsShareOneLookAndKeepTheirOwnOutcomes) {
  TScriptSystem s;
  s.Images = {{4, L"csrss.exe"}, {7, L"runner.exe"}, {12, L"hold.exe"}};
  // Free from the start, so it goes with the first remove while its neighbour in sub waits for its
  // handle to close.
  s.Files[L"C:\\Data\\tree\\a.txt"];
  s.Files[L"C:\\Data\\tree\\sub\\held.dll"].Handles = {HandleOf(12)};
  s.Files[L"C:\\Data\\runner.exe"].RunBy = {7};
  s.Files[L"C:\\Data\\kept.txt"].DoorRefuses = L"refused";
  s.Files[L"C:\\Data\\sys.dat"].Handles = {HandleOf(4, DoorRefused(kNeeded))};
  std::vector<TRemoverForceItem> items(4);
  items[0].Path = L"C:\\Data\\tree";
  items[0].Folder = true;
  items[1].Path = L"C:\\Data\\runner.exe";
  items[2].Path = L"C:\\Data\\kept.txt";
  items[3].Path = L"C:\\Data\\sys.dat";
  TJobContext job;
  ForceDeleteWith(s, items, true, job);

  EXPECT_EQ(std::count(s.Acts.begin(), s.Acts.end(), L"read handles"), 1);
  EXPECT_TRUE(items[0].Gone);
  EXPECT_EQ(WideToUtf8(StatusOf(items[0])), "Deleted (freed from hold.exe, pid 12)");
  EXPECT_TRUE(items[1].Gone);
  EXPECT_EQ(WideToUtf8(StatusOf(items[1])), "Deleted (freed from runner.exe, pid 7, ended)");
  EXPECT_TRUE(items[2].Refused);
  // A refused item takes no part in the look at the handles, so it must come back without holders.
  EXPECT_TRUE(items[2].Holders.empty());
  EXPECT_FALSE(items[2].AtNextStart);
  EXPECT_TRUE(items[3].AtNextStart);
  ASSERT_EQ(items[3].Holders.size(), 1u);
  EXPECT_EQ(items[3].Holders[0].Pid, 4u);
  // The door refused this close, and the holder must not be told as one whose handle was closed.
  EXPECT_FALSE(items[3].Holders[0].HandleClosed);
  EXPECT_EQ(std::count(s.Acts.begin(), s.Acts.end(), L"at next start C:\\Data\\sys.dat"), 1);
  // With the count above, this shows that the one scheduling made was for sys.dat: the items
  // already gone and the refused one were not scheduled.
  EXPECT_EQ(
      std::count_if(s.Acts.begin(), s.Acts.end(), [](const std::wstring& a) { return a.starts_with(L"at next"); }), 1);
}

// A cancelled job forces nothing after the first plain deletes.
TEST(ForceDeletePolicy, ACancelledJobForcesNothing) {
  TScriptSystem s;
  // The file has to be held: a free one would go with the first remove and leave nothing to force,
  // cancelled or not.
  s.Files[L"C:\\Data\\f.dll"].Handles = {HandleOf(12)};
  std::vector<TRemoverForceItem> items(1);
  items[0].Path = L"C:\\Data\\f.dll";
  TJobContext job;
  job.Cancel();
  ForceDeleteWith(s, items, true, job);
  // Comparing the whole log shows both halves of the rule: the plain remove still runs under a
  // cancelled job, and not even a look at the handles follows.
  EXPECT_EQ(s.Acts, std::vector<std::wstring>{L"remove C:\\Data\\f.dll"});
  EXPECT_FALSE(items[0].Gone);
}

// Nothing under C:\Data is listed, so the cases there are decided by links and holders, while
// C:\Users\bob is refused for being a listed place itself.
TRemoverProtection TypedTestProtection() {
  TProtectedTargets targets(
      {L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Program Files", L"C:\\Users", L"C:\\Users\\bob"},
      L"C:\\Tools\\Tarnwell");
  // No system folders of its own: the Windows folder the typed path is
  // kept from is the one the call is given.
  return TRemoverProtection(std::move(targets), {}, {L"C:\\Program Files"});
}

struct TTypedCase {
  const char* Name;
  std::wstring Typed;
  TForceDeletePathResult::Kind Result;
  std::wstring Why;  // "" none; else a part of it
  bool Forced;       // handed to the force delete
  bool AtNextStart;
};

// Refusals come before any act, a link goes as a link and is never forced,
// and a read-only file that stays gets its attributes back unless it waits
// for the next start.
TEST(ForceDeletePolicy, ATypedPathIsJudgedBeforeAnythingIsForced) {
  using Kind = TForceDeletePathResult::Kind;
  const std::vector<TTypedCase> cases = {
      {"a file held by an ordinary program", L"C:\\Data\\held.txt", Kind::Done, L"", true, false},
      {"a folder with a held file inside", L"C:\\Data\\tree", Kind::Done, L"", true, false},
      {"a read-only file nothing frees", L"C:\\Data\\stuck.dll", Kind::Failed, L"", true, false},
      {"a program's file, programs not ended", L"C:\\Data\\runner.exe", Kind::Failed, L"", true, true},
      {"a protected place", L"C:\\Users\\bob", Kind::Refused, L"", false, false},
      {"a drive root", L"C:\\", Kind::Refused, L"", false, false},
      {"a folder below Windows", L"C:\\Windows\\Logs\\old", Kind::Refused, L"it lies in the system folder C:\\Windows.",
       false, false},
      {"nothing there", L"C:\\Data\\none.txt", Kind::Missing, L"no such file or folder", false, false},
      {"reached through a link", L"C:\\Data\\jump\\c.txt", Kind::Refused, L"", false, false},
      {"a link, removed as a link", L"C:\\Data\\link", Kind::Done, L"", false, false},
      {"a link shown as a plain file", L"C:\\Data\\disguised", Kind::Refused, L"it is a link to another file", false,
       false},
  };
  for (const TTypedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    remover_test::FakeRemoverFs fs;
    fs.AddFile(L"C:\\Data\\held.txt", "h");
    // Marks a node that was added before; Find's result is used unchecked. A plain holder can be
    // forced off, a program cannot, so the flag sets Forceable and RunAsProgram to opposite
    // values.
    auto hold = [&](const std::wstring& path, uint32_t pid, bool program) {
      remover_test::FakeNode* n = fs.Find(path);
      n->InUse = true;
      n->Forceable = !program;
      n->RunAsProgram = program;
      n->HolderPid = pid;
      n->HolderImage = L"hold.exe";
    };
    hold(L"C:\\Data\\held.txt", 12, false);
    fs.AddFile(L"C:\\Data\\tree\\sub\\held.dll", "d");
    hold(L"C:\\Data\\tree\\sub\\held.dll", 12, false);
    fs.AddFile(L"C:\\Data\\stuck.dll", "s", kAttrReadOnly);
    // In use, but with no holder set, so forcing neither frees it nor hands it to the next start.
    // It is the case in which the read-only attribute must come back.
    fs.Find(L"C:\\Data\\stuck.dll")->InUse = true;
    fs.AddFile(L"C:\\Data\\runner.exe", "r", kAttrReadOnly);
    hold(L"C:\\Data\\runner.exe", 7, true);
    fs.AddFile(L"C:\\Canary\\c.txt", "canary");
    // What the system shows through a junction: the folder is the link.
    fs.AddFile(L"C:\\Data\\jump\\c.txt", "canary");
    // The folder node made for the file above is turned into a link afterwards, so a path through
    // it looks like an ordinary file unless its parents are checked too.
    fs.Find(L"C:\\Data\\jump")->Attributes |= kAttrReparsePoint;
    fs.Find(L"C:\\Data\\jump")->LinkTarget = L"C:\\Canary";
    fs.AddLink(L"C:\\Data\\link", L"C:\\Canary", true);
    fs.AddFile(L"C:\\Data\\disguised", "");
    // The reparse attribute is left off on purpose: a check of attributes alone would take this
    // for a plain file.
    fs.Find(L"C:\\Data\\disguised")->Disguised = true;
    fs.Find(L"C:\\Data\\disguised")->LinkTarget = L"C:\\Canary\\c.txt";
    fs.AddFile(L"C:\\Windows\\Logs\\old\\x.log", "x");
    // Must be read before the call, which may change the attributes or take the node away.
    const uint32_t before = fs.Attributes(c.Typed);
    bool forced = false;
    TJobContext job;
    const TForceDeletePathResult r = ForceDeleteTypedPath(fs, TypedTestProtection(), L"C:\\Windows", c.Typed,
                                                          [&](std::vector<TRemoverForceItem>& items) {
                                                            // The call reaches forcing through this function
                                                            // alone, so the flag shows whether a path was handed
                                                            // over or settled earlier.
                                                            forced = true;
                                                            fs.ForceDelete(items, false, job);
                                                          });
    EXPECT_EQ(r.Result, c.Result);
    EXPECT_EQ(forced, c.Forced);
    // Waiting for the next start still counts as Failed, as runner.exe shows: Done is kept for
    // what is gone now.
    EXPECT_EQ(r.Item.AtNextStart, c.AtNextStart);
    EXPECT_EQ(r.Item.Gone, c.Result == Kind::Done);
    if (c.Result == Kind::Refused) {
      // A refusal must give a reason even where the case names no part of it; find with an empty
      // text matches anything, so the next check alone would not notice an empty Why.
      EXPECT_FALSE(r.Why.empty());
      EXPECT_NE(r.Why.find(c.Why), std::wstring::npos) << WideToUtf8(r.Why);
    } else {
      EXPECT_EQ(WideToUtf8(r.Why), WideToUtf8(c.Why));
    }
    if (c.Result == Kind::Refused || c.Result == Kind::Missing) {
      for (const std::wstring& line : fs.Log) EXPECT_FALSE(line.starts_with(L"setattr")) << WideToUtf8(line);
    }
    // What stays keeps its attributes, except what waits for the next start.
    if (r.Result == Kind::Failed && !c.AtNextStart) {
      EXPECT_EQ(fs.Attributes(c.Typed), before);
    }
    if (c.AtNextStart) {
      EXPECT_FALSE(fs.Exists(c.Typed)) << "moved out of its place for the next start";
    }
    // The target of the links must outlive each case, whatever became of the link. at() throws if
    // the file is missing, so a delete that followed a link cannot pass here.
    EXPECT_EQ(fs.Snapshot(L"C:\\Canary").at(L"c.txt"), "canary");
    EXPECT_TRUE(fs.Exists(L"C:\\Canary\\c.txt"));
  }
}

}  // namespace
