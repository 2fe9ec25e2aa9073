// The deny list's two tiers as the one recipe builds them over a Wine-like
// machine of three profiles, and the scope rule on top of them: one table
// of items acted on within a scope, one of folders named as scopes.
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "base/text.h"
#include "guard/protected_targets.h"
#include "guard/scope_rule.h"
#include "guard/target_classifier.h"
#include "tests/guard/scan_test_util.h"
using namespace base;
using namespace guard;

namespace {

// Checks which items, and which folders named as scopes, the deny list lets a cleaner act on. The
// fixture fills a fake file system and builds the deny list from it for each test. The first table
// asks Refusal about single items acted on within a scope, and the second asks JudgeScope whether
// a folder may serve as a scope at all. Both match a piece of the refusal text, so rewording a
// refusal can fail rows here.
const std::wstring kMe = L"C:\\users\\me";

// Leaves UserPicked at its default, so a row built with this shows what the root and the kind
// allow by themselves.
TActScope Within(const std::wstring& root, TScopeKind kind) { return TActScope{.Root = root, .Kind = kind}; }
// No field is set, so there is no root to measure against and the item is judged for what it is.
const TActScope kNamedAlone{};
// Differs from kNamedAlone only in the pick, so two rows with one path show what a pick changes:
// another user's Documents\a.txt is refused when named alone and passes when picked, while the
// Documents folder itself stays refused.
const TActScope kPicked{.UserPicked = true};
const std::wstring kOther = L"C:\\users\\other";

// gtest makes a new fixture object for each TEST_F, so the tests share no file system and no deny
// list.
class DenyTiers : public ::testing::Test {
 protected:
  // The order matters: the folders and the place of Recent go into fs first, because
  // CollectSystemFolders and MakeDenyList work from fs. A folder added after the list is built was
  // not there to be seen.
  void SetUp() override {
    // This user's profile has Wine's Temp at its top; another user, Public
    // and the folders a program's uninstaller may lie in.
    for (const wchar_t* f :
         {L"C:\\users\\me\\Temp", L"C:\\users\\me\\Pictures\\Camera Roll", L"C:\\users\\me\\AppData\\LocalLow",
          L"C:\\users\\me\\AppData\\Local\\Programs", L"C:\\users\\other\\Documents",
          L"C:\\users\\other\\AppData\\Roaming", L"C:\\users\\Public\\Music", L"C:\\Program Files\\WindowsApps",
          L"C:\\Program Files\\Common Files\\microsoft shared", L"C:\\ProgramData\\Package Cache", L"C:\\$Recycle.Bin",
          L"C:\\data", L"C:\\data\\Temp"})
      fs.AddFolder(f);
    // The Recent rows of the scope table spell out this same path and expect it to count as the
    // system's own place, so the two must change together.
    fs.SetFolder(kCsidlRecent, kMe + L"\\AppData\\Roaming\\Microsoft\\Windows\\Recent");
    // Lives only until SetUp returns, while deny lives as long as the fixture, so the list must
    // not refer back to it.
    TJobContext job;
    // C:\Tools\Tarnwell is handed over as the uninstaller's own folder. The scope table relies on
    // it: C:\Tools\Tarnwell\Temp is refused for lying there, although C:\data\Temp, with the same
    // last name, is accepted.
    deny.emplace(MakeDenyList(fs, CollectSystemFolders(fs).AllFolders(), L"C:\\Tools\\Tarnwell", job));
  }

  FakeScanFs fs;
  // Optional because the list can be built only once fs is filled, which is after the members are
  // constructed. The tests dereference it without a check and rely on SetUp having filled it.
  std::optional<TProtectedTargets> deny;
};

}  // namespace

// Neighbouring rows differ in one thing, so a failure points at the rule that broke.
// Windows\Temp\x.tmp within Windows\Temp passes for temporary files and is refused for a plain
// category: the kind decides. Documents\Work\a.txt passes within Documents\Work and is refused
// within C:\: the scope's root has to lie below the folder that is never taken whole, and holding
// the item is not enough.
TEST_F(DenyTiers, AnItemIsJudgedByTheTierItLiesInAndTheScopeItIsActedIn) {
  // Plain stands for a category with no claim on Temp folders. Used with the same root as
  // TempFiles, it shows that the root alone does not open them.
  const TScopeKind plain = TScopeKind::Plain, temp = TScopeKind::TempFiles;
  const std::wstring windowsTemp = L"C:\\windows\\Temp";
  const struct {
    const char* what;
    std::wstring path;
    // Handed to Refusal as the caller's word; the test does not look it up in fs. The rows on
    // protected folders themselves set it to true.
    bool folder;
    TActScope scope;
    // The piece is chosen to tell the tiers apart: "nothing touches" for what stays closed even to
    // a pick, "never taken whole" for a scope set too high, "system folder" for a folder that is
    // itself protected.
    const wchar_t* refusedWith;  // "" when it may go
  } cases[] = {
      // Never touched, whoever asks.
      {"a system file, named alone", L"C:\\windows\\system32\\kernel32.dll", false, kNamedAlone, L"nothing touches"},
      {"a system file in a scope of the drive", L"C:\\windows\\system32\\kernel32.dll", false, Within(L"C:\\", temp),
       L"nothing touches"},
      {"a system file the user picked", L"C:\\windows\\notepad.exe", false, kPicked, L"nothing touches"},
      {"the Windows folder's Temp for temporary files", L"C:\\windows\\Temp\\x.tmp", false, Within(windowsTemp, temp),
       L""},
      {"a folder in it for temporary files", L"C:\\windows\\Temp\\sub", true, Within(windowsTemp, temp), L""},
      {"the Windows folder's Temp for another category", L"C:\\windows\\Temp\\x.tmp", false, Within(windowsTemp, plain),
       L"nothing touches"},
      {"the Windows folder's Temp itself", L"C:\\windows\\Temp", true, Within(windowsTemp, temp), L"nothing touches"},
      {"another user's file", kOther + L"\\Documents\\a.txt", false, kNamedAlone, L"another user's profile"},
      {"another user's file the user picked", kOther + L"\\Documents\\a.txt", false, kPicked, L""},
      {"another user's known folder the user picked", kOther + L"\\Documents", true, kPicked, L"system folder"},
      // Never taken whole: only from a scope below the folder.
      {"a document within Documents", kMe + L"\\Documents\\a.txt", false, Within(kMe + L"\\Documents", temp),
       L"never taken whole"},
      {"a document within the drive", kMe + L"\\Documents\\Work\\a.txt", false, Within(L"C:\\", plain),
       L"never taken whole"},
      {"a document within a subfolder", kMe + L"\\Documents\\Work\\a.txt", false,
       Within(kMe + L"\\Documents\\Work", plain), L""},
      {"a file at the drive's root within it", L"C:\\x.txt", false, Within(L"C:\\", plain), L"never taken whole"},
      {"Wine's Temp for temporary files", kMe + L"\\Temp\\x.tmp", false, Within(kMe + L"\\Temp", temp), L""},
      {"Wine's Temp for another category", kMe + L"\\Temp\\x.tmp", false, Within(kMe + L"\\Temp", plain),
       L"never taken whole"},
      {"a broken shortcut in the Start menu's programs",
       kMe + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\x.lnk", false,
       Within(kMe + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", TScopeKind::Shortcuts), L""},
      {"the recycle bin's file for the recycle bin", L"C:\\$Recycle.Bin\\S-1\\a", false,
       Within(L"C:\\$Recycle.Bin", TScopeKind::RecycleBin), L""},
      {"the recycle bin's file for another category", L"C:\\$Recycle.Bin\\S-1\\a", false,
       Within(L"C:\\$Recycle.Bin", plain), L"never taken whole"},
      // Named one by one: what the item is decides.
      {"everyone's desktop shortcut", L"C:\\users\\Public\\Desktop\\App.lnk", false, kNamedAlone, L""},
      {"a program's file", L"C:\\Program Files\\App\\app.exe", false, kNamedAlone, L""},
      {"a program's file in its folder", L"C:\\Program Files\\App\\app.exe", false,
       Within(L"C:\\Program Files\\App", plain), L""},
      {"a program's folder", L"C:\\Program Files\\App", true, kNamedAlone, L""},
      // Folders never taken whole, in every profile.
      {"this user's LocalLow", kMe + L"\\AppData\\LocalLow", true, kNamedAlone, L"system folder"},
      {"this user's programs", kMe + L"\\AppData\\Local\\Programs", true, kNamedAlone, L"system folder"},
      {"this user's camera roll", kMe + L"\\Pictures\\Camera Roll", true, kNamedAlone, L"system folder"},
      {"Public's music", L"C:\\users\\Public\\Music", true, kNamedAlone, L"system folder"},
      {"Default's roaming folder", L"C:\\users\\Default\\AppData\\Roaming", true, kNamedAlone, L"system folder"},
      {"the store's programs", L"C:\\Program Files\\WindowsApps", true, kNamedAlone, L"system folder"},
      {"Common Files' shared folder", L"C:\\Program Files\\Common Files\\microsoft shared", true, kNamedAlone,
       L"system folder"},
      {"the installers' cache", L"C:\\ProgramData\\Package Cache", true, kNamedAlone, L"system folder"},
      {"the recycle bin", L"C:\\$Recycle.Bin", true, kNamedAlone, L"system folder"},
      {"another drive's recycle bin", L"D:\\$Recycle.Bin", true, kNamedAlone, L"system folder"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure, since the failing line is the same for all rows.
    SCOPED_TRACE(c.what);
    const std::wstring why = deny->Refusal(c.path, c.folder, c.scope);
    // The empty piece needs a branch of its own: find of an empty text succeeds in any string, so
    // a row meant to pass would accept a refusal too.
    if (std::wstring(c.refusedWith).empty())
      EXPECT_EQ(why, L"");
    else
      EXPECT_NE(why.find(c.refusedWith), std::wstring::npos) << WideToUtf8(why);
  }
}

// A scope is judged by its kind and by where it leads. C:\data\Temp leading to itself is accepted
// for temporary files, but as no folder of the system's own; leading to System32 it is refused as
// reached through a link. C:\data is refused for the same kind because nothing marks it as
// temporary, and this user's Temp, accepted for TempFiles, is refused for Plain.
TEST_F(DenyTiers, AScopeIsUsedOnlyWhereItsOwnNamesLeadAndItsKindMayAct) {
  const std::wstring recent = kMe + L"\\AppData\\Roaming\\Microsoft\\Windows\\Recent";
  const struct {
    const char* what;
    TScopeKind kind;
    std::wstring named;
    // Where the named path really leads. It differs from the name in the link row alone; elsewhere
    // the two are equal, so those refusals come from the place and the kind.
    std::wstring final;
    const wchar_t* refusedWith;  // "" when used
    // Compared only for accepted rows; in a refused row the value just completes the initializer.
    bool own;
  } cases[] = {
      // TEMP and TMP, whatever they name.
      {"a drive root", TScopeKind::TempFiles, L"C:\\", L"C:\\", L"drive root", false},
      {"the Windows folder", TScopeKind::TempFiles, L"C:\\windows", L"C:\\windows", L"system folder", false},
      {"System32", TScopeKind::TempFiles, L"C:\\windows\\system32", L"C:\\windows\\system32", L"nothing touches",
       false},
      {"the users root", TScopeKind::TempFiles, L"C:\\users", L"C:\\users", L"shared folder", false},
      {"Documents", TScopeKind::TempFiles, kMe + L"\\Documents", kMe + L"\\Documents", L"never taken whole", false},
      {"another user's Temp", TScopeKind::TempFiles, kOther + L"\\Temp", kOther + L"\\Temp", L"another user's", false},
      {"a data folder", TScopeKind::TempFiles, L"C:\\data", L"C:\\data", L"no temporary folder", false},
      {"a link on the way", TScopeKind::TempFiles, L"C:\\data\\Temp", L"C:\\windows\\system32", L"through a link",
       false},
      {"the uninstaller's folder", TScopeKind::TempFiles, L"C:\\Tools\\Tarnwell\\Temp", L"C:\\Tools\\Tarnwell\\Temp",
       L"uninstaller's folder", false},
      {"a temporary folder of its own", TScopeKind::TempFiles, L"C:\\data\\Temp", L"C:\\data\\Temp", L"", false},
      {"this user's Temp", TScopeKind::TempFiles, kMe + L"\\Temp", kMe + L"\\Temp", L"", true},
      {"the Windows folder's Temp", TScopeKind::TempFiles, L"C:\\windows\\Temp", L"C:\\windows\\Temp", L"", true},
      {"a folder in it", TScopeKind::TempFiles, L"C:\\windows\\Temp\\x", L"C:\\windows\\Temp\\x", L"", false},
      {"the Windows folder's Temp for dumps", TScopeKind::Plain, L"C:\\windows\\Temp", L"C:\\windows\\Temp",
       L"nothing touches", false},
      // The shell folders the cleaners use.
      {"Recent as Documents", TScopeKind::Recent, kMe + L"\\Documents", kMe + L"\\Documents", L"never taken whole",
       false},
      {"Recent where it belongs", TScopeKind::Recent, recent, recent, L"", true},
      {"Recent as a data folder", TScopeKind::Recent, L"C:\\data", L"C:\\data", L"no Recent folder", false},
      {"Favorites as a data folder", TScopeKind::Favorites, L"C:\\data", L"C:\\data", L"no Favorites folder", false},
      {"Favorites where they belong", TScopeKind::Favorites, kMe + L"\\Favorites", kMe + L"\\Favorites", L"", true},
      {"the cache as Documents", TScopeKind::InternetCache, kMe + L"\\Documents", kMe + L"\\Documents",
       L"never taken whole", false},
      {"the cache as a data folder", TScopeKind::InternetCache, L"C:\\data", L"C:\\data", L"no cache folder", false},
      {"the desktop as Documents", TScopeKind::Shortcuts, kMe + L"\\Documents", kMe + L"\\Documents",
       L"never taken whole", false},
      {"everyone's desktop", TScopeKind::Shortcuts, L"C:\\users\\Public\\Desktop", L"C:\\users\\Public\\Desktop", L"",
       true},
      // Recycle bins: the system's alone.
      {"a folder named Recycled", TScopeKind::RecycleBin, L"C:\\Recycled", L"C:\\Recycled", L"no recycle bin", false},
      {"the system's bin", TScopeKind::RecycleBin, L"C:\\$Recycle.Bin", L"C:\\$Recycle.Bin", L"", true},
      {"another drive's bin", TScopeKind::RecycleBin, L"D:\\$Recycle.Bin", L"D:\\$Recycle.Bin", L"", true},
      // An uninstaller's folder or InstallLocation.
      {"a program's folder", TScopeKind::Plain, L"C:\\Program Files\\App", L"C:\\Program Files\\App", L"", false},
      {"another user's roaming folder", TScopeKind::Plain, kOther + L"\\AppData\\Roaming",
       kOther + L"\\AppData\\Roaming", L"another user's", false},
      {"this user's roaming folder", TScopeKind::Plain, kMe + L"\\AppData\\Roaming", kMe + L"\\AppData\\Roaming",
       L"never taken whole", false},
      {"this user's Temp", TScopeKind::Plain, kMe + L"\\Temp", kMe + L"\\Temp", L"never taken whole", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The braces fill only the named and the final path, so Missing and Why keep their defaults,
    // unlike in the two checks after the loop.
    const TScopeVerdict v = JudgeScope(*deny, c.kind, {c.named, c.final});
    if (std::wstring(c.refusedWith).empty()) {
      EXPECT_EQ(v.Refusal, L"");
      // The folder handed back is the final path, so the caller works in the place that was
      // judged.
      EXPECT_EQ(v.Folder, c.final);
      EXPECT_EQ(v.Own, c.own);
    } else {
      EXPECT_NE(v.Refusal.find(c.refusedWith), std::wstring::npos) << WideToUtf8(v.Refusal);
      // A refusal carries no folder, so a caller that overlooks the reason still has no place to
      // act in.
      EXPECT_EQ(v.Folder, L"");
    }
  }
  // Nothing there is nothing to say; a place that cannot be read is refused.
  EXPECT_TRUE(JudgeScope(*deny, TScopeKind::TempFiles, {.Missing = true}).Missing);
  // The reading error comes back word for word as the refusal, although the table accepts this
  // same folder when it can be read.
  EXPECT_EQ(JudgeScope(*deny, TScopeKind::TempFiles, {.Named = L"C:\\data\\Temp", .Why = L"access is denied"}).Refusal,
            L"access is denied");
}
