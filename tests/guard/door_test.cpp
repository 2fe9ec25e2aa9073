// The guarded door's decision on what the system says an opened object is:
// one table of objects (as named, as the system names them) against the
// deny list, an allowed root and a caller's own rule.
#include "guard/door.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "guard/protected_targets.h"
using namespace base;
using namespace guard;

namespace {

// Feeds the door hand-made objects and checks the reason it gives for refusing, where an empty
// reason means it may act. An object pairs the path asked for with the final path the system
// reports, so links, drive aliases and short names are played out without any on disk. The main
// table switches an allowed root, a ban on links and the BelowWindows rule on and off by row; the
// tests after it cover links themselves, files with several names, the destination of a move and
// the results. The deny list returned here is shared by several of them.
const TProtectedTargets& Deny() {
  // Static because TDoorRules keeps only a pointer to the list, so it has to outlive the rules of
  // every test. These folders are protected themselves but do not close what they hold:
  // C:\Windows\app\x.dll passes by its own name, while C:\Windows is refused. The last argument,
  // the uninstaller's folder, closes its files too, as the row on b.dat shows.
  static const TProtectedTargets targets({L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Users", L"C:\\Users\\me",
                                          L"C:\\Users\\me\\Documents", L"C:\\Program Files"},
                                         L"C:\\Tools\\Uninstaller");
  return targets;
}

// The remover's kind of rule: nothing at or below the Windows folder.
std::wstring BelowWindows(const std::wstring& final, bool) {
  const std::wstring w = L"C:\\Windows";
  // The size is tested first, so that substr and the index stay within the text. The character
  // after the prefix must be a backslash: C:\Windows has 10 characters, so in "C:\windows " index
  // 10 is a blank and the folder twin is not taken for the Windows folder, while C:\Windows\x.dll
  // has a backslash there and is. An equal length means the folder itself and has no next
  // character to look at.
  const bool below = final.size() >= w.size() && AsciiSameText(final.substr(0, w.size()), w) &&
                     (final.size() == w.size() || final[w.size()] == L'\\');
  // An empty text means no objection, the same convention as the door's own reasons.
  return below ? L"it lies in the system folder " + w : std::wstring();
}

// The rows fill this by position, so a field added or moved here shifts the meaning of every row.
struct TCase {
  const char* what;
  // Mostly just the given and the final path. The two short-name rows go on to the last value, the
  // given path with its short names written out. When that equals the final path, as for
  // C:\PROGRA~1\Other, the difference is only spelling and the file passes; C:\data\APP~1 written
  // out is C:\data\App One, not where the final path lies, so it counts as a link.
  TDoorObject object;
  bool folder;                 // sets object.IsFolder
  // Without this rule a link is refused only for where it leads: C:\data\j\a.txt ending in
  // D:\other passes with it off, and the same name ending in C:\other is refused with it on.
  bool linkOnTheWay;           // the rule refusing a link or alias on the way
  // Measured against the final path and not the given one: C:\T\x.tmp passes with the root D:\real
  // because it really lies there. The match ends at a whole name, so C:\Windows\Temp2 is outside
  // C:\Windows\Temp.
  const wchar_t* root;         // allowed root, "" for none
  bool stricter;               // with BelowWindows
  const wchar_t* refusedWith;  // "" when it may act; else a piece of the reason
};

}  // namespace

// The final path decides, so X:\win.ini is refused as lying in C:\Windows. Where the system gives
// no final path, or a volume or device name in its place, the door refuses and does not fall back
// on the given name.
TEST(Door, DecidesOnTheFinalPathOfWhatWasOpened) {
  const std::vector<TCase> cases = {
      // Reached without a trick: acted on.
      {"a plain file", {L"C:\\data\\a.txt", L"C:\\data\\a.txt"}, false, true, L"", true, L""},
      {"a plain folder", {L"C:\\data\\old", L"C:\\data\\old"}, true, true, L"", true, L""},
      {"a file in the user's documents",
       {L"C:\\Users\\me\\Documents\\a.txt", L"C:\\Users\\me\\Documents\\a.txt"},
       false,
       true,
       L"",
       true,
       L""},
      {"a folder twin ending in a blank", {L"C:\\windows ", L"C:\\windows "}, true, true, L"", true, L""},
      {"a file twin ending in a dot", {L"C:\\data\\report.", L"C:\\data\\report."}, false, true, L"", true, L""},
      {"a junk file in its folder",
       {L"C:\\Windows\\Temp\\x.tmp", L"C:\\Windows\\Temp\\x.tmp"},
       false,
       false,
       L"C:\\Windows\\Temp",
       false,
       L""},
      {"the allowed root taken by its final path",
       {L"C:\\T\\x.tmp", L"D:\\real\\x.tmp"},
       false,
       false,
       L"D:\\real",
       false,
       L""},
      // The deny list on where it really lies.
      {"the Windows folder", {L"C:\\Windows", L"C:\\Windows"}, true, false, L"", false, L"system folder"},
      {"a folder holding a protected one", {L"C:\\Users", L"C:\\Users"}, true, false, L"", false, L"system folder"},
      {"a drive root", {L"C:\\", L"C:\\"}, true, false, L"", false, L"drive root"},
      {"the uninstaller's own file",
       {L"C:\\Tools\\Uninstaller\\b.dat", L"C:\\Tools\\Uninstaller\\b.dat"},
       false,
       false,
       L"",
       false,
       L"uninstaller's folder"},
      {"an admin share of the Windows folder",
       {L"\\\\pc\\C$\\Windows", L"\\\\pc\\C$\\Windows"},
       true,
       false,
       L"",
       false,
       L"system folder"},
      {"the system's share",
       {L"\\\\pc\\ADMIN$\\x.dll", L"\\\\pc\\ADMIN$\\x.dll"},
       false,
       false,
       L"",
       false,
       L"share of the system"},
      {"a drive alias of the Windows folder",
       {L"X:\\win.ini", L"C:\\Windows\\win.ini"},
       false,
       false,
       L"",
       true,
       L"system folder"},
      {"a drive alias of the documents folder",
       {L"Y:\\Documents", L"C:\\Users\\me\\Documents"},
       true,
       false,
       L"",
       false,
       L"system folder"},
      {"a folder link into System32",
       {L"C:\\data\\j\\system32", L"C:\\Windows\\System32"},
       true,
       false,
       L"",
       false,
       L"system folder"},
      // What a protected folder holds, by its own name only.
      {"a file in the Windows folder by its own name",
       {L"C:\\Windows\\app\\x.dll", L"C:\\Windows\\app\\x.dll"},
       false,
       false,
       L"",
       false,
       L""},
      {"a folder swapped for a link into the Windows folder",
       {L"C:\\data\\app\\x.dll", L"C:\\Windows\\app\\x.dll"},
       false,
       false,
       L"",
       false,
       L"through a link or a drive alias into the system folder C:\\Windows"},
      {"a folder inside it the same way",
       {L"C:\\data\\app\\sub", L"C:\\Program Files\\Other\\sub"},
       true,
       false,
       L"",
       false,
       L"into the system folder C:\\Program Files"},
      {"a link on the way that stays out of the deny list",
       {L"C:\\data\\j\\a.txt", L"D:\\other\\a.txt"},
       false,
       false,
       L"",
       false,
       L""},
      {"a protected folder's file by its short names",
       {L"C:\\PROGRA~1\\Other\\x.dll", L"C:\\Program Files\\Other\\x.dll", false, false, false,
        L"C:\\Program Files\\Other\\x.dll"},
       false,
       false,
       L"",
       false,
       L""},
      {"short names that are no alias of the way it leads",
       {L"C:\\data\\APP~1\\x.dll", L"C:\\Program Files\\Other\\x.dll", false, false, false,
        L"C:\\data\\App One\\x.dll"},
       false,
       false,
       L"",
       false,
       L"into the system folder C:\\Program Files"},
      // The caller's stricter rules.
      {"a file below Windows for the remover",
       {L"C:\\Windows\\x.dll", L"C:\\Windows\\x.dll"},
       false,
       false,
       L"",
       true,
       L"system folder C:\\Windows"},
      {"a link on the way for the remover",
       {L"C:\\data\\j\\a.txt", L"C:\\other\\a.txt"},
       false,
       true,
       L"",
       true,
       L"through a link"},
      {"a Wine alias on the way for the mover",
       {L"D:\\TUninstaller Programs\\App", L"C:\\canary\\App"},
       true,
       true,
       L"",
       false,
       L"through a link"},
      // The allowed root.
      {"a folder swapped for a link after the scan",
       {L"C:\\Windows\\Temp\\x\\f.txt", L"C:\\Users\\me\\f.txt"},
       false,
       false,
       L"C:\\Windows\\Temp",
       false,
       L"outside C:\\Windows\\Temp"},
      {"a name beside the root that starts like it",
       {L"C:\\Windows\\Temp2\\f.txt", L"C:\\Windows\\Temp2\\f.txt"},
       false,
       false,
       L"C:\\Windows\\Temp",
       false,
       L"outside"},
      // Fail closed.
      {"no final path", {L"C:\\data\\a.txt", L""}, false, false, L"", false, L"does not say where"},
      {"a volume name instead of a drive",
       {L"C:\\data\\a.txt", L"Volume{1234}\\data\\a.txt"},
       false,
       false,
       L"",
       false,
       L"no path"},
      {"a device", {L"C:\\data\\con", L"\\\\.\\con"}, false, false, L"", false, L"no path"},
  };
  // Taken by value because the table is const and IsFolder is set on the row's object.
  for (TCase c : cases) {
    c.object.IsFolder = c.folder;
    // New rules for each row, so that no root or stricter rule carries over to the next.
    TDoorRules rules;
    rules.DenyList = &Deny();
    rules.RefuseLinkOnTheWay = c.linkOnTheWay;
    rules.AllowedRoot = c.root;
    // Left empty otherwise, which also shows that the door works without a caller's rule.
    if (c.stricter) rules.Stricter = BelowWindows;
    const std::wstring why = DoorRefusal(rules, c.object, TDoorAct::Delete);
    if (std::wstring(c.refusedWith).empty())
      EXPECT_EQ(why, L"") << c.what;
    else
      EXPECT_NE(why.find(c.refusedWith), std::wstring::npos) << c.what << ": " << WideToUtf8(why);
  }
}

// Two kinds of link are told apart by their flags. One that leads to another file or folder is
// refused for deleting and for overwriting; one opened as itself is judged like any folder of that
// name.
TEST(Door, ALinkInDisguiseIsNeverActedThroughAndALinkItselfIsJudgedByItsName) {
  TDoorRules rules;
  rules.DenyList = &Deny();
  // The final path is empty, which is a reason to refuse by itself, so the checks below look at
  // the wording to be sure that the link flag was what counted.
  TDoorObject other{L"C:\\data\\flink", L"", false, false, true};
  // rfind from position 0 can match only at the very start, so this tests what the reason begins
  // with.
  EXPECT_EQ(DoorRefusal(rules, other, TDoorAct::Delete).rfind(L"a link to another file", 0), 0u);
  EXPECT_NE(DoorRefusal(rules, other, TDoorAct::Overwrite).find(L"nothing is written through it"), std::wstring::npos);
  other.IsFolder = true;
  // The target is now a protected folder, yet the reason must still open with the link, so the
  // link is reported ahead of the deny list.
  other.Final = L"C:\\Windows";
  EXPECT_EQ(DoorRefusal(rules, other, TDoorAct::Delete).rfind(L"a link to another folder", 0), 0u);
  // A link opened as itself: removing it touches only the link.
  TDoorObject link{L"C:\\data\\j", L"C:\\data\\j", true, true, false};
  // Given and final path are the same here because the link was not followed; its target plays no
  // part in the decision.
  EXPECT_EQ(DoorRefusal(rules, link, TDoorAct::Delete), L"");
  // A folder link named like a protected folder is refused as that folder.
  link.Given = link.Final = L"C:\\Users\\me\\Documents";
  EXPECT_NE(DoorRefusal(rules, link, TDoorAct::Delete), L"");
}

// A file of several names is one file: no act on one name of it when
// another lies where nothing is touched (written through any, all change),
// nor within a scope that is no folder of the caller's own.
TEST(Door, AFileWhoseOtherNameLiesWhereNothingIsTouchedIsNeverActedOn) {
  // Set by hand because this test needs the tiers that Deny() does not name: folders where nothing
  // at any depth is touched, and the profiles of other users.
  TDenyTiers tiers;
  tiers.NeverTouched = {L"C:\\Windows"};
  tiers.OtherProfiles = {L"C:\\Users\\other"};
  const TProtectedTargets deny = TProtectedTargets::FromTiers(tiers, L"");
  // Holds only the address of deny, which must stay alive while the rules are in use. With no
  // root, link ban or stricter rule set, a refusal in this table comes from the list.
  const TDoorRules rules{.DenyList = &deny};
  const struct {
    const char* what;
    // May include the name the file was opened by, as C:\data\n.exe in two of the rows; that adds
    // no refusal.
    std::vector<std::wstring> otherNames;
    const wchar_t* refusedWith;
  } cases[] = {
      {"one name alone", {}, L""},
      {"names in data folders", {L"C:\\data\\n.exe", L"D:\\keep\\n.exe"}, L""},
      {"a name in the Windows folder",
       {L"C:\\data\\n.exe", L"C:\\Windows\\System32\\notepad.exe"},
       L"also named C:\\Windows\\System32\\notepad.exe"},
      {"a name in another user's profile", {L"C:\\Users\\other\\Documents\\n.exe"}, L"another user's"},
  };
  // Each row runs for both acts, because another name in a closed place forbids removing this name
  // as well as writing through it.
  for (const auto& c : cases)
    for (TDoorAct act : {TDoorAct::Delete, TDoorAct::Overwrite}) {
      SCOPED_TRACE(c.what);
      // The opened name lies in a plain data folder and passes by itself, as the first row proves,
      // so a refusal in the later rows can only come from OtherNames.
      TDoorObject object{L"C:\\data\\n.exe", L"C:\\data\\n.exe"};
      object.OtherNames = c.otherNames;
      const std::wstring why = DoorRefusal(rules, object, act);
      if (std::wstring(c.refusedWith).empty())
        EXPECT_EQ(why, L"");
      else
        EXPECT_NE(why.find(c.refusedWith), std::wstring::npos) << WideToUtf8(why);
    }
}

// The moved item has no final path at its destination yet, so the door judges the final path of
// the folder it goes into together with the new name. D: with App passes, and C:\Windows with App
// is stopped.
TEST(Door, AMoveIsJudgedAtBothEnds) {
  TDoorRules rules;
  rules.DenyList = &Deny();
  rules.Stricter = BelowWindows;
  EXPECT_EQ(DoorDestinationRefusal(rules, L"D:\\TUninstaller Programs", L"App", true), L"");
  EXPECT_NE(DoorDestinationRefusal(rules, L"C:\\Windows", L"App", true), L"");
  EXPECT_NE(DoorDestinationRefusal(rules, L"", L"App", true), L"") << "a folder the system cannot name";
  // The new name has to be one plain path component. An empty name or a single dot means the
  // folder itself, two dots climb out of it, a slash of either kind reaches into another folder,
  // and a colon can name a drive, so the place judged would not be the place written.
  for (const wchar_t* bad : {L"", L"..", L".", L"a\\b", L"a/b", L"c:x"})
    EXPECT_NE(DoorDestinationRefusal(rules, L"D:\\x", bad, false), L"") << WideToUtf8(bad);
  // Set only now, so that the refusals above are owed to the names and not to the root. D:\y lies
  // beside D:\x and not below it.
  rules.AllowedRoot = L"D:\\x";
  EXPECT_NE(DoorDestinationRefusal(rules, L"D:\\y", L"App", true), L"");
}

// Gone asks whether the object is no longer there, Done whether the door itself acted: a missing
// object is gone but not done. Refused and failed results both leave it in place and are kept
// apart, since only a refusal is the door's own decision.
TEST(Door, OneResultShape) {
  EXPECT_TRUE(DoorDone(L"C:\\a").Gone());
  EXPECT_TRUE(DoorMissing().Gone());
  EXPECT_FALSE(DoorMissing().Done());
  const TDoorResult refused = DoorRefused(L"why", L"C:\\a");
  EXPECT_TRUE(refused.Refused());
  EXPECT_FALSE(refused.Gone());
  EXPECT_EQ(refused.Why, L"why");
  const TDoorResult failed = DoorFailed(32, L"in use");
  EXPECT_FALSE(failed.Gone());
  EXPECT_FALSE(failed.Refused());
  // The system's error number comes back unchanged, next to the text, for callers that need to
  // tell failures apart.
  EXPECT_EQ(failed.Error, 32u);
}

// A file with other names is one object: an overwrite is judged at each of
// them, and a name in the Windows folder keeps it whatever the rules let
// through.
TEST(Door, AnOverwriteIsJudgedAtEveryNameOfTheFile) {
  // Closes these folders at any depth, which the plain list in Deny() does not: there a file
  // inside C:\Windows passes by its own name, while here another name at
  // C:\Windows\System32\notepad.exe is enough to refuse the overwrite.
  const std::vector<std::wstring> never{L"C:\\Windows"};
  TDoorRules plain;
  plain.DenyList = &Deny();
  // Copied from plain so that the two differ in the root alone: C:\data\b.txt passes under plain
  // and is refused under rooted.
  TDoorRules rooted = plain;
  rooted.AllowedRoot = L"C:\\Apps\\Quill";
  const struct {
    const char* what;
    // A reference to one of the two rules above, which are declared before the table and so
    // outlive it.
    const TDoorRules& rules;
    // One bad name is enough, wherever it stands: C:\data\b.txt followed by C:\Windows\win.ini is
    // refused, and the reason gives the second.
    std::vector<std::wstring> others;
    const wchar_t* refusedWith;  // "" when it may be written
  } cases[] = {
      {"no other name", plain, {}, L""},
      {"another name in a data folder", plain, {L"C:\\data\\b.txt"}, L""},
      {"another name in the system folder",
       plain,
       {L"C:\\Windows\\System32\\notepad.exe"},
       L"it is also C:\\Windows\\System32\\notepad.exe, in C:\\Windows"},
      {"the Windows folder spelt in another case", plain, {L"c:\\WINDOWS\\notepad.exe"}, L"in C:\\Windows"},
      {"a neighbour that only starts like it", plain, {L"C:\\Windows2\\x.exe"}, L""},
      {"one name of several", plain, {L"C:\\data\\b.txt", L"C:\\Windows\\win.ini"}, L"C:\\Windows\\win.ini"},
      {"a name the deny list keeps", plain, {L"C:\\Tools\\Uninstaller\\x.dll"}, L"which may not be changed"},
      {"a name outside the allowed root", rooted, {L"C:\\data\\b.txt"}, L"outside C:\\Apps\\Quill"},
      {"a name inside the allowed root", rooted, {L"C:\\Apps\\Quill\\sub\\b.txt"}, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes only the other names, so the path the file was opened by is not judged here, and an
    // empty list gives no refusal.
    const std::wstring why = DoorOtherNamesRefusal(c.rules, c.others, never);
    if (*c.refusedWith == L'\0')
      EXPECT_EQ(WideToUtf8(why), "");
    else
      EXPECT_NE(why.find(c.refusedWith), std::wstring::npos) << WideToUtf8(why);
  }
}
