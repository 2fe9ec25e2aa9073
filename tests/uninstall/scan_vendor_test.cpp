// The program's own settings below its vendor's key and folders: a program
// installed the vendor\product way ("Orlandine\Tasks 3") beside a
// look-alike of the same vendor ("Tasks Pro"), scanned end to end over the
// seams; the name rule and the vendors and names a program is known by.
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/guard/scan_test_util.h"
#include "tests/shell/fake_scan_host.h"
#include "tests/uninstall/programs_test_util.h"
#include "uninstall/scan/ai_scan_task.h"
#include "uninstall/scan/vendor_finder.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;

namespace {

const std::wstring kTasks = L"C:\\Program Files\\Orlandine\\Tasks 3";
const std::wstring kPro = L"C:\\Program Files\\Orlandine\\Tasks Pro";
const std::wstring kRoaming = L"C:\\users\\me\\AppData\\Roaming";
const std::wstring kLocal = L"C:\\users\\me\\AppData\\Local";

const wchar_t* const kRegistry =
    LR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OrlTasks3]
"DisplayName"="Orlandine Tasks 3"
"Publisher"="Orlandine"
"UninstallString"="\"C:\\Program Files\\Orlandine\\Tasks 3\\uninst.exe\""
"InstallLocation"="C:\\Program Files\\Orlandine\\Tasks 3"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OrlTasksPro]
"DisplayName"="Tasks Pro"
"Publisher"="Orlandine"
"UninstallString"="\"C:\\Program Files\\Orlandine\\Tasks Pro\\uninst.exe\""

[HKEY_CURRENT_USER\Software\Orlandine\Tasks 3]
"Window"="1"

[HKEY_CURRENT_USER\Software\Orlandine\Tasks 3\Recent]
"File1"="C:\\users\\me\\Documents\\list.tsk"

[HKEY_CURRENT_USER\Software\Orlandine\Tasks Pro]
"Window"="2"

[HKEY_CURRENT_USER\Software\Orlandine\Tasks 30]

[HKEY_CURRENT_USER\Software\Orlandine\Tasks 3 and Tasks Pro]
"Shared"="1"

[HKEY_LOCAL_MACHINE\SOFTWARE\Orlandine\Tasks 3]
"Path"="C:\\Program Files\\Orlandine\\Tasks 3"

[HKEY_LOCAL_MACHINE\SOFTWARE\Orlandine\Tasks Pro]

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Orlandine\Tasks 3 Beta]
"Channel"="beta"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Tasks 3]
)";

std::vector<std::string> Lines(const TRegDataList& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    std::string line = WideToUtf8(item->Description) + " | ";
    line +=
        item->Roots[0] ? WideToUtf8(RegRootName(item->Roots[0]) + L"\\" + item->Paths[0]) : WideToUtf8(item->Paths[0]);
    out.push_back(line);
  }
  return out;
}

// Counts the reads of the profile list, which the deny list's recipe makes
// each time it builds the list.
class CountingScanFs : public FakeScanFs {
 public:
  std::vector<std::wstring> ProfileFolders() override {
    ++profileReads;
    return {};
  }
  int profileReads = 0;
};

class ScanVendor : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFile(kTasks + L"\\OrlTasks.exe", 300);
    fs.AddFile(kTasks + L"\\uninst.exe", 200);
    fs.AddFile(kPro + L"\\OrlPro.exe", 5);
    fs.AddFile(kRoaming + L"\\Orlandine\\Tasks 3\\settings.ini", 40);
    fs.AddFile(kRoaming + L"\\Orlandine\\Tasks 3\\layouts\\main.xml", 50);
    fs.AddFile(kRoaming + L"\\Orlandine\\Tasks Pro\\settings.ini", 60);
    fs.AddFile(kRoaming + L"\\Orlandine\\readme.txt", 3);
    // The vendor's folder holding only this program's.
    fs.AddFile(kLocal + L"\\Orlandine\\Tasks 3\\cache.dat", 70);
    // A link named as the program's: listed nowhere, never walked.
    fs.AddFile(kLocal + L"\\Orlandine\\Tasks 3 Old\\behind.dat", 9);
    fs.SetAttributes(kLocal + L"\\Orlandine\\Tasks 3 Old", kAttrReparsePoint);
    fs.AddFile(L"C:\\ProgramData\\Orlandine\\Licenses\\key.dat", 80);
    reg.LoadRegText("\xFF\xFE" + Utf16UnitsToBytes(ToUtf16Units(kRegistry)));
  }

  TAIScanTask& Scan(const std::wstring& target, const std::wstring& programName) {
    task = std::make_unique<TAIScanTask>(host, 42, TScanSeams{fs, reg, programFs, L"C:\\Tools\\Tarnwell"});
    task->TargetPath = target;
    task->ProgramName = programName;
    EXPECT_TRUE(task->ConfirmTarget([](TAIScanTask&) { return true; }));
    task->StartScan(nullptr);
    return *task;
  }

  FakeHost host;
  CountingScanFs fs;
  MemRegistry reg;
  FakeProgramFs programFs;
  std::unique_ptr<TAIScanTask> task;
};

// The user's and the machine's keys and the application data folders of
// the program are found; the look-alike's, the vendor's own key and
// folder, a name that only begins like the program's ("Tasks 30"), one
// that names the look-alike too, a link and a key of the system's vendor
// are not.
TEST_F(ScanVendor, FindsTheProgramsOwnSettingsBelowItsVendorAndNothingOfTheLookAlike) {
  TAIScanTask& t = Scan(kTasks + L"\\OrlTasks.exe", L"OrlTasks");
  EXPECT_EQ(Lines(t.FileItems),
            (std::vector<std::string>{
                "Folder (Target location) | C:\\Program Files\\Orlandine\\Tasks 3",
                "Accessorial Document | C:\\Program Files\\Orlandine\\Tasks 3\\OrlTasks.exe",
                "Accessorial Document | C:\\Program Files\\Orlandine\\Tasks 3\\uninst.exe",
                "Folder (Application Data) | C:\\users\\me\\AppData\\Roaming\\Orlandine\\Tasks 3",
                "Accessorial Document | C:\\users\\me\\AppData\\Roaming\\Orlandine\\Tasks 3\\layouts",
                "Accessorial Document | C:\\users\\me\\AppData\\Roaming\\Orlandine\\Tasks 3\\layouts\\main.xml",
                "Accessorial Document | C:\\users\\me\\AppData\\Roaming\\Orlandine\\Tasks 3\\settings.ini",
                "Folder (Application Data) | C:\\users\\me\\AppData\\Local\\Orlandine\\Tasks 3",
                "Accessorial Document | C:\\users\\me\\AppData\\Local\\Orlandine\\Tasks 3\\cache.dat",
            }));
  EXPECT_EQ(
      Lines(t.RegistryItems),
      (std::vector<std::string>{
          "Uninstall Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrlTasks3",
          "Software Entry | HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks 3",
          "Software Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlandine\\Tasks 3",
          "Software Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Orlandine\\Tasks 3 Beta",
      }));

  // The look-alike scanned the same way finds its own and nothing of this one.
  TAIScanTask& pro = Scan(kPro + L"\\OrlPro.exe", L"OrlPro");
  EXPECT_EQ(
      Lines(pro.RegistryItems),
      (std::vector<std::string>{
          "Uninstall Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrlTasksPro",
          "Software Entry | HKEY_CURRENT_USER\\Software\\Orlandine\\Tasks Pro",
          "Software Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlandine\\Tasks Pro",
      }));
  for (const auto& line : Lines(pro.FileItems)) EXPECT_EQ(line.find("Tasks 3"), std::string::npos) << line;
}

// A program known only by its Uninstall entry's publisher (installed
// outside the program folders), asked for by its display name; the
// publisher's key that holds nothing but the program's subkey is offered as
// that subkey, never as the vendor's key.
TEST_F(ScanVendor, APublisherAloneNamesTheVendorAndItsKeyStaysWhole) {
  reg.LoadRegText("\xFF\xFE" + Utf16UnitsToBytes(ToUtf16Units(LR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Notes]
"DisplayName"="Quill Notes"
"Publisher"="Quillwork"
"UninstallString"="C:\\Apps\\QNotes\\remove.exe /x"

[HKEY_CURRENT_USER\Software\Quillwork\Quill Notes]
"Font"="Serif"
)")));
  fs.AddFile(L"C:\\Apps\\QNotes\\qnotes.exe", 10);
  fs.AddFile(L"C:\\Apps\\QNotes\\remove.exe", 10);
  fs.AddFile(L"C:\\ProgramData\\Quillwork\\Quill Notes\\db.sqlite", 10);
  TAIScanTask& t = Scan(L"C:\\Apps\\QNotes\\qnotes.exe", L"Quill Notes");
  const std::vector<std::string> registry = Lines(t.RegistryItems);
  EXPECT_EQ(std::count(registry.begin(), registry.end(),
                       "Software Entry | HKEY_CURRENT_USER\\Software\\Quillwork\\Quill Notes"),
            1);
  for (const auto& line : registry) EXPECT_NE(line, "Software Entry | HKEY_CURRENT_USER\\Software\\Quillwork") << line;
  const std::vector<std::string> files = Lines(t.FileItems);
  EXPECT_EQ(
      std::count(files.begin(), files.end(), "Folder (Application Data) | C:\\ProgramData\\Quillwork\\Quill Notes"), 1);
  for (const auto& line : files) EXPECT_NE(line, "Folder (Application Data) | C:\\ProgramData\\Quillwork") << line;
}

// Each vendor folder found is judged by the deny list, whose recipe walks
// every profile: the scan builds it once, however many folders it judges.
TEST_F(ScanVendor, TheDenyListIsBuiltOnceAScanHoweverManyVendorFoldersItJudges) {
  auto readsOfAScan = [&] {
    task = std::make_unique<TAIScanTask>(host, 42, TScanSeams{fs, reg, programFs, L"C:\\Tools\\Tarnwell"});
    task->TargetPath = kTasks + L"\\OrlTasks.exe";
    task->ProgramName = L"OrlTasks";
    EXPECT_TRUE(task->ConfirmTarget([](TAIScanTask&) { return true; }));
    const int before = fs.profileReads;
    task->StartScan(nullptr);
    return fs.profileReads - before;
  };
  auto dataFolders = [&] {
    int n = 0;
    for (const auto& item : task->FileItems) n += item->Description == L"Folder (Application Data)";
    return n;
  };
  EXPECT_EQ(readsOfAScan(), 1);
  ASSERT_EQ(dataFolders(), 2);
  for (const std::wstring& more :
       {kRoaming + L"\\Orlandine\\Tasks 3 Beta\\beta.ini", kLocal + L"\\Orlandine\\OrlTasks\\x.dat",
        std::wstring(L"C:\\ProgramData\\Orlandine\\Tasks 3\\shared.dat")})
    fs.AddFile(more, 5);
  EXPECT_EQ(readsOfAScan(), 1);
  EXPECT_EQ(dataFolders(), 5);
}

TEST(VendorNames, AKeyIsTheProgramsWhenItHoldsItsNameAndNoOtherProgramsName) {
  TProgramIdentity id;
  id.Names = {L"Tasks 3", L"OrlTasks"};
  id.OtherNames = {L"Tasks Pro"};
  const struct {
    const wchar_t* name;
    bool own;
  } cases[] = {
      {L"Tasks 3", true},
      {L"TASKS 3", true},
      {L"Tasks 3 Beta", true},
      {L"Old Tasks 3", true},
      {L"OrlTasks", true},
      {L"Tasks 30", false},
      {L"MyTasks 3", false},
      {L"Tasks 3.1", false},
      {L"Tasks", false},
      {L"Tasks Pro", false},
      {L"Tasks 3 and Tasks Pro", false},
      {L"Orlandine", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProgramsOwnName(id, c.name), c.own) << WideToUtf8(c.name);
}

TEST(VendorNames, VendorsAndNamesComeFromThePublisherAndTheFolderBelowTheProgramFolder) {
  const std::vector<std::wstring> roots = {L"C:\\Program Files", L"C:\\Program Files (x86)"};
  tAG_UnInstData tasks;
  tasks.DisplayName = L"Orlandine Tasks 3";
  tasks.Publisher = L"Orlandine";
  tasks.InstallLocation = L"C:\\Program Files (x86)\\Orlandine\\Tasks 3\\";
  tAG_UnInstData pro;
  pro.DisplayName = L"Orlandine Tasks Pro";
  pro.InstallLocation = L"C:\\Apps\\Tasks Pro";
  TProgramIdentity id =
      MakeProgramIdentity({&tasks}, {&pro}, L"OrlTasks", {L"C:\\Program Files (x86)\\Orlandine\\Tasks 3\\bin"}, roots);
  EXPECT_EQ(id.Vendors, (std::vector<std::wstring>{L"Orlandine"}));
  EXPECT_EQ(id.Names, (std::vector<std::wstring>{L"OrlTasks", L"Tasks 3", L"Orlandine Tasks 3"}));
  EXPECT_EQ(id.OtherNames, (std::vector<std::wstring>{L"Orlandine Tasks Pro", L"Tasks Pro"}));

  // A program right below a program folder has no vendor folder; the
  // system's own vendor and a publisher no key can be named after are none.
  tAG_UnInstData plain;
  plain.DisplayName = L"Plain";
  plain.Publisher = L"Microsoft";
  id = MakeProgramIdentity({&plain}, {}, L"Plain", {L"C:\\Program Files\\Plain"}, roots);
  EXPECT_TRUE(id.Vendors.empty());
  EXPECT_EQ(id.Names, (std::vector<std::wstring>{L"Plain"}));
  plain.Publisher = L"Acme\\Tools";
  id = MakeProgramIdentity({&plain}, {}, L"Plain", {L"C:\\Program Files\\Microsoft\\Plain"}, roots);
  EXPECT_TRUE(id.Vendors.empty());
  // A name that is the vendor's own is no name of the program.
  plain.Publisher = L"Plain";
  id = MakeProgramIdentity({&plain}, {}, L"Plain", {L"C:\\Program Files\\Plain\\Plain"}, roots);
  EXPECT_EQ(id.Vendors, (std::vector<std::wstring>{L"Plain"}));
  EXPECT_TRUE(id.Names.empty());
}

}  // namespace
