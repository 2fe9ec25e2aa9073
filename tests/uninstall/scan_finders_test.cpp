// The registry finders and FindUninstallEntry over one .reg fixture in an
// in-memory registry: a 32-bit program "FakeApp" with entries in both views,
// a sibling "FakeAppPro" whose folder name extends FakeApp's (a decoy for
// every finder), hostile data, and protected-key traps.
#include <gtest/gtest.h>

#include "shell/registry/reg_text_importer.h"
#include "tests/uninstall/programs_test_util.h"
#include "uninstall/scan/registry_finders.h"
using namespace base;
using namespace guard;
using namespace uninstall;
using namespace shell;

namespace {

// Runs the registry finders and the uninstall entry search over fixed registry text and compares
// the items found, as lines of text, with exact lists. Each test loads the text into a
// MemRegistry, builds a matcher from the spellings of the program's folder, and passes both on,
// mostly in a TFinderContext that also carries the result list, an optional job and the percent
// variables. Order counts in these comparisons as much as content. In the text, key paths have
// single backslashes while quoted values double them, as the .reg format requires.
const wchar_t* const kFixture =
    LR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp]
"DisplayName"="Fake App"
"UninstallString"="\"C:\\Program Files (x86)\\FakeApp\\uninst.exe\" /S"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp64]
"DisplayName"="Fake App helper"
"UninstallString"="C:\\PROGRA~2\\FakeApp\\uninst.exe /helper"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeAppPro]
"DisplayName"="Fake App Pro"
"UninstallString"="C:\\Program Files (x86)\\FakeAppPro\\uninst.exe"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FakeDrv]
"ImagePath"="%ProgramFiles(x86)%\\FakeApp\\drv.sys"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FakeSvc]
"ImagePath"="\"C:\\PROGRA~2\\FakeApp\\svc.exe\" -service"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\NumberImage]
"ImagePath"=dword:00000001

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\ProSvc]
"ImagePath"="C:\\Program Files (x86)\\FakeAppPro\\svc.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.fak]
@="FakeApp.Document"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeApp.Document\DefaultIcon]
@="C:\\Program Files (x86)\\FakeApp\\fake.exe,0"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.fk2]
@="FakeApp.Doc2"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeApp.Doc2\shell\open\command]
@="\"C:\\Program Files (x86)\\FakeApp\\fake.exe\" \"%1\""

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.pro]
@="FakeAppPro.Doc"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeAppPro.Doc\DefaultIcon]
@="C:\\Program Files (x86)\\FakeAppPro\\pro.exe,0"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.bad1]
@=""

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.bad2]
@="\\"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.bad3]
@="..\\FakeApp.Document"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.trap]
@="Installer"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Installer\DefaultIcon]
@="C:\\Program Files (x86)\\FakeApp\\fake.exe,0"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{11111111-1111-1111-1111-111111111111}\InprocServer32]
@="C:\\Program Files (x86)\\FakeApp\\fake.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{11111111-1111-1111-1111-111111111111}\TypeLib]
@="{AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA}]
@="Fake type library"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\CLSID\{22222222-2222-2222-2222-222222222222}\InprocServer32]
@="C:\\PROGRA~2\\FakeApp\\fake32.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\CLSID\{22222222-2222-2222-2222-222222222222}\TypeLib]
@="{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\TypeLib\{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}]
@="Fake 32-bit type library"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{33333333-3333-3333-3333-333333333333}\InprocServer32]
@="C:\\Program Files (x86)\\FakeAppPro\\pro.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{44444444-4444-4444-4444-444444444444}\InprocServer32]
@="C:\\Program Files (x86)\\FakeApp\\other.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{44444444-4444-4444-4444-444444444444}\TypeLib]
@="..\\..\\Microsoft"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\Help]
"fake.hlp"="C:\\Program Files (x86)\\FakeApp\\"
"pro.hlp"="C:\\Program Files (x86)\\FakeAppPro\\"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\Html Help]
"fake.chm"="C:\\PROGRA~2\\FAKEAPP"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\SharedDLLs]
"C:\\Program Files (x86)\\FakeApp\\shared.dll"=dword:00000001
"C:\\Program Files (x86)\\FakeAppPro\\shared.dll"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\App Paths\fake.exe]
@="C:\\Program Files (x86)\\FakeApp\\fake.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\App Paths\blank.exe]
@="   "
"Path"="C:\\Program Files (x86)\\FakeApp"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\App Paths\pro.exe]
@="C:\\Program Files (x86)\\FakeAppPro\\pro.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Applications\fake.exe\shell\open\command]
@="\"C:\\Program Files (x86)\\FakeApp\\fake.exe\" \"%1\""

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"FakeApp"="\"C:\\Program Files (x86)\\FakeApp\\fake.exe\" /tray"
"ProTray"="C:\\Program Files (x86)\\FakeAppPro\\pro.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce]
"FakeHelper"="C:\\PROGRA~2\\FakeApp\\helper.exe"

[HKEY_CURRENT_USER\Software\FakeApp]

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\FakeApp]

[HKEY_LOCAL_MACHINE\SOFTWARE\FakeAppPro]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run]
"Microsoft"="C:\\windows\\system32\\svc.exe"
)";

// Turns each item into one line, so that a failed comparison can be read. A key item gives "File
// Type | root\path". A value item adds the value name and the related text, as in "Help Entries |
// root\path : fake.hlp = folder". An item with several keys repeats the " | " part, as the
// uninstall entry does.
std::vector<std::string> Lines(const TRegDataList& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    std::string line = WideToUtf8(item->Description);
    // Roots, Paths, KeyFlags and ValueNames are parallel lists: index i describes one key or value
    // in all four.
    for (size_t i = 0; i < item->Paths.size(); ++i) {
      line += " | " + WideToUtf8(RegRootName(item->Roots[i]) + L"\\" + item->Paths[i]);
      // A set flag means the whole key is meant, so the value name is printed only when the flag
      // is clear.
      if (!item->KeyFlags[i]) line += " : " + WideToUtf8(item->ValueNames[i]);
    }
    if (!item->RelatedText.empty()) line += " = " + WideToUtf8(item->RelatedText);
    out.push_back(line);
  }
  return out;
}

class ScanFinders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bytes FF FE are the UTF-16 little-endian byte order mark that a version 5.00 .reg file
    // starts with. The text after it is converted to match.
    reg.LoadRegText("\xFF\xFE" + Utf16UnitsToBytes(ToUtf16Units(kFixture)));
    // An image path of 40,000 characters and a class name of 300.
    SetRaw(reg, kRegRootLocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\Long", L"ImagePath", kRegTypeSz,
           SzBytes(L"C:\\" + std::wstring(40000, L'x')));
    // Both oversized values go beyond common Windows limits: 32,767 characters for a path and 255
    // for a key name. They are in the registry for each ScanFinders test, and the expected lists
    // show that they add no item and do not stop the finders from reaching later keys.
    SetRaw(reg, kRegRootLocalMachine, L"SOFTWARE\\Classes\\.long", L"", kRegTypeSz, SzBytes(std::wstring(300, L'c')));
  }

  // Starts with an empty list on each call, so repeated runs in one test do not add up. The null
  // job means that nothing can cancel the run. programName is separate from the folder names in
  // the matcher, so changing it leaves folder matching as it was.
  TRegDataList Run(const std::wstring& programName) {
    TRegDataList items;
    TFinderContext c{reg, names, items, nullptr, &percent};
    RunRegistryFinders(c, programName);
    return items;
  }

  // The test framework builds a new fixture object for each test, so registry contents are never
  // carried from one test to the next.
  MemRegistry reg;
  // Three spellings of one folder: the long path, the form with a percent variable and the 8.3
  // short form. The second list runs parallel to the first, with one flag for each name, so a name
  // added here needs a flag too.
  RelatedNameMatcher names{
      {L"C:\\Program Files (x86)\\FakeApp", L"%ProgramFiles(x86)%\\FakeApp", L"C:\\PROGRA~2\\FakeApp"},
      {false, false, false}};
  // Pairs of a variable and the folder it stands for. Fixed values keep the results independent of
  // the environment of the machine running the tests.
  std::vector<std::pair<std::wstring, std::wstring>> percent{{L"%ProgramFiles(x86)%", L"C:\\Program Files (x86)"}};
};

TEST_F(ScanFinders, FindEveryLinkOfBothViewsInFinderOrderAndNoDecoy) {
  // Services match through different spellings: FakeDrv by the percent variable, FakeSvc by the
  // short path inside quotes with an argument after it. NumberImage is left out because its image
  // path is a number, and .bad1 to .bad3 because their class names are empty or contain
  // backslashes. blank.exe is listed through its Path value, since its default value holds only
  // spaces. Whatever points into FakeAppPro is missing, because a folder name must match as a
  // whole, not as a prefix.
  const std::vector<std::string> want = {
      "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeDrv",
      "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeSvc",
      "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.fak",
      "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\FakeApp.Document",
      "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.fk2",
      "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\FakeApp.Doc2",
      // The class named by .trap is a shared key: only the extension is listed.
      "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.trap",
      "Dll, Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{11111111-1111-1111-1111-111111111111}",
      "Dll/Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\{AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA}",
      // A TypeLib value that is no GUID names no key.
      "Dll, Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{44444444-4444-4444-4444-444444444444}",
      "Dll, Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{22222222-2222-2222-2222-222222222222}",
      "Dll/Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\TypeLib\\{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}",
      "Help Entries | HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Help : fake.hlp = C:\\Program Files (x86)\\FakeApp\\",
      "Help Entries | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Html Help : fake.chm = C:\\PROGRA~2\\FAKEAPP",
      "Dll Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs : "
      "C:\\Program Files (x86)\\FakeApp\\shared.dll = C:\\Program Files (x86)\\FakeApp\\shared.dll",
      "Application Path | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\blank.exe",
      "Application Path | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\fake.exe",
      "Application Path | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\fake.exe",
      "Run Location | HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : FakeApp = "
      "\"C:\\Program Files (x86)\\FakeApp\\fake.exe\" /tray",
      "Run Location | HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce : "
      "FakeHelper = C:\\PROGRA~2\\FakeApp\\helper.exe",
      "Software Entry | HKEY_CURRENT_USER\\SOFTWARE\\FakeApp",
      "Software Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\FakeApp",
  };
  // The comparison is exact, including order and letter case. The native view comes before
  // Wow6432Node, so class {4444...} precedes {2222...}, and blank.exe precedes fake.exe although
  // the fixture has them the other way round. Some paths are spelled differently from the fixture,
  // such as SOFTWARE\FakeApp for Software\FakeApp.
  EXPECT_EQ(Lines(Run(L"FakeApp")), want);
}

// Registry data of other programs and of the system that only mentions the
// program's folder (an argument, a second folder, an icon), beside data that
// runs the program's own files in the forms a finder must still see.
const wchar_t* const kLeads =
    LR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\OtherSvc]
"ImagePath"="\"C:\\Program Files\\OtherApp\\other.exe\" --data \"C:\\Program Files (x86)\\FakeApp\\data\""

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\HostedSvc]
"ImagePath"="%SystemRoot%\\system32\\svchost.exe -k C:\\Program Files (x86)\\FakeApp"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FakeDll]
"ImagePath"="C:\\windows\\system32\\rundll32.exe \"C:\\Program Files (x86)\\FakeApp\\svc.dll\",ServiceMain"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FakeKernel]
"ImagePath"="\\??\\C:\\PROGRA~2\\FakeApp\\drv.sys"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"OtherTray"="\"C:\\Program Files\\OtherApp\\other.exe\" /open C:\\Program Files (x86)\\FakeApp\\readme.txt"
"Notes"="C:\\windows\\notepad.exe \"C:\\Program Files (x86)\\FakeApp\\readme.txt\""
"FakeLoader"="rundll32.exe C:\\PROGRA~2\\FakeApp\\loader.dll,Start"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\other.exe]
@="C:\\Program Files\\OtherApp\\other.exe"
"Path"="C:\\Program Files (x86)\\FakeApp"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Applications\other.exe\shell\open\command]
@="\"C:\\Program Files\\OtherApp\\other.exe\" \"C:\\Program Files (x86)\\FakeApp\\%1\""

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.oth]
@="OtherApp.Doc"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\OtherApp.Doc\DefaultIcon]
@="C:\\Program Files (x86)\\FakeApp\\fake.exe,3"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\OtherApp.Doc\shell\open\command]
@="\"C:\\Program Files\\OtherApp\\other.exe\" \"%1\""

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.frd]
@="FakeApp.Reader"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeApp.Reader\DefaultIcon]
@="%SystemRoot%\\system32\\imageres.dll,-102"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\FakeApp.Reader\shell\open\command]
@="rundll32.exe \"C:\\Program Files (x86)\\FakeApp\\view.dll\",View %1"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{66666666-6666-6666-6666-666666666666}\InprocServer32]
@="\"C:\\Program Files (x86)\\FakeApp\\quoted.dll\""

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{66666666-6666-6666-6666-666666666666}\TypeLib]
@="{CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC}\2.0\0\win32]
@="C:\\windows\\system32\\stdole2.tlb"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{77777777-7777-7777-7777-777777777777}\InprocServer32]
@="C:\\Program Files (x86)\\FakeApp\\own.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{77777777-7777-7777-7777-777777777777}\TypeLib]
@="{DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD}\1.0\0\win32]
@="C:\\Program Files (x86)\\FakeApp\\own.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD}\1.0\HELPDIR]
@="C:\\Program Files (x86)\\FakeApp"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{88888888-8888-8888-8888-888888888888}\InprocServer32]
@="C:\\Program Files (x86)\\FakeApp\\help.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{88888888-8888-8888-8888-888888888888}\TypeLib]
@="{EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE}\1.0\0\win64]
@="C:\\Program Files (x86)\\FakeApp\\help.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE}\1.0\HELPDIR]
@="C:\\windows\\help"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\Help]
"other.hlp"="C:\\Program Files\\OtherApp\\;C:\\Program Files (x86)\\FakeApp\\"
)";

TEST(ScanFinderLeads, DataThatOnlyMentionsTheProgramAddsNothingItsOwnStillGoes) {
  MemRegistry reg;
  reg.LoadRegText("\xFF\xFE" + Utf16UnitsToBytes(ToUtf16Units(kLeads)));
  // Built without the percent form of the folder, as the text for this test writes it only as the
  // long or the short path.
  const RelatedNameMatcher names({L"C:\\Program Files (x86)\\FakeApp", L"C:\\PROGRA~2\\FakeApp"}, {false, false});
  // Lets %SystemRoot% in the svchost and imageres values resolve to C:\windows, which is outside
  // the program's folder.
  const std::vector<std::pair<std::wstring, std::wstring>> percent{{L"%SystemRoot%", L"C:\\windows"}};
  TRegDataList items;
  TFinderContext c{reg, names, items, nullptr, &percent};
  RunRegistryFinders(c, L"FakeApp");
  EXPECT_EQ(
      Lines(items),
      (std::vector<std::string>{
          "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeDll",
          "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeKernel",
          "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.frd",
          "File Type | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\FakeApp.Reader",
          // The system's type library a class names stays; one that
          // registers a file of the system beside the program's too.
          "Dll, Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{66666666-6666-6666-6666-666666666666}",
          "Dll, Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{77777777-7777-7777-7777-777777777777}",
          "Dll/Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TypeLib\\{DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD}",
          "Dll, Com/ActiveX ID | HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{88888888-8888-8888-8888-888888888888}",
          "Run Location | HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : FakeLoader = "
          "rundll32.exe C:\\PROGRA~2\\FakeApp\\loader.dll,Start",
      }));
}

TEST_F(ScanFinders, ProgramNamesThatNameSharedKeysFindNoSoftwareEntry) {
  // Each of these names would lead to a key that other software shares, or out of the program's
  // own key. The empty name would mean SOFTWARE itself, and the last one climbs from FakeApp to
  // Microsoft. The lower-case "microsoft" shows that letter case makes no difference.
  for (const wchar_t* name :
       {L"microsoft", L"Classes", L"Wow6432Node", L"Wine", L"", L"..", L"FakeApp\\..\\Microsoft"}) {
    SCOPED_TRACE(WideToUtf8(name));
    // Looks for the label instead of an empty list, because the other finders still match by
    // folder and return their items whatever the program name is.
    for (const auto& line : Lines(Run(name))) EXPECT_EQ(line.find("Software Entry"), std::string::npos) << line;
  }
}

TEST_F(ScanFinders, AServiceMatchedByTwoEqualNamesIsListedTwice) {
  // An 8.3 form equal to the long name: the deleter drops the repeat.
  const RelatedNameMatcher twice({L"C:\\PROGRA~2\\FakeApp", L"C:\\PROGRA~2\\FakeApp"}, {false, false});
  TRegDataList items;
  TFinderContext c{reg, twice, items, nullptr, &percent};
  // Calls this one finder directly, so the list holds services only. Each matcher name that fits
  // adds its own item, hence FakeSvc twice. FakeDrv is absent because its path expands to the long
  // folder name, which this matcher does not have.
  FindServices(c);
  EXPECT_EQ(Lines(items), (std::vector<std::string>{
                              "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeSvc",
                              "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FakeSvc"}));
}

TEST_F(ScanFinders, ACancelledJobEndsTheFinders) {
  TJobContext job;
  // Cancelled before the finders start. The same registry and names give a full list in the first
  // test, so the empty result here comes from the job alone.
  job.Cancel();
  TRegDataList items;
  TFinderContext c{reg, names, items, &job, &percent};
  RunRegistryFinders(c, L"FakeApp");
  EXPECT_TRUE(items.empty());
}

TEST_F(ScanFinders, UninstallEntryHoldsEveryMatchingRecordOfBothViews) {
  FakeProgramFs fs;
  TRegDataList items;
  // Receives the record of the first match, and key its subkey name. Both are optional: the second
  // call below leaves them out.
  tAG_UnInstData first;
  std::wstring key;
  // The result is 1 although two keys match, because both are gathered into a single item.
  // FakeAppPro is not among them.
  EXPECT_EQ(FindUninstallEntry(reg, fs, names, items, &first, &key), 1);
  EXPECT_EQ(
      Lines(items),
      (std::vector<std::string>{
          "Uninstall Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeApp64"
          " | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeApp"
          " = C:\\PROGRA~2\\FakeApp\\uninst.exe /helper"}));
  // The native view is searched first, so FakeApp64 supplies the key name, the display name and
  // the related text, and the Wow6432Node key only adds its path.
  EXPECT_EQ(key, L"FakeApp64");
  EXPECT_EQ(first.DisplayName, L"Fake App helper");

  // "Fake" is the beginning of both FakeApp and FakeAppPro but is no whole folder name in the
  // fixture, so nothing may match. The result is then 0 and the list stays empty.
  const RelatedNameMatcher none({L"C:\\Program Files (x86)\\Fake"}, {false});
  TRegDataList nothing;
  EXPECT_EQ(FindUninstallEntry(reg, fs, none, nothing), 0);
  EXPECT_TRUE(nothing.empty());
}

}  // namespace
