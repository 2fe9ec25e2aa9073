// The program mover without windows: the junction request, MovedAppList,
// eligibility and the two lists, the status dialog's table and error texts,
// the program-size thread's work, and the move and move-back plans over a
// fake disk with a failure injected at every step.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/date_time.h"
#include "base/job_context.h"
#include "base/text.h"
#include "guard/target_classifier.h"
#include "tests/guard/scan_test_util.h"
#include "tests/tools/remover_fakes.h"
#include "tools/remover/junction_request.h"
#include "tools/remover/move_note.h"
#include "tools/remover/moved_app_list.h"
#include "tools/remover/mover_dialog.h"
#include "tools/remover/mover_plan.h"
#include "tools/remover/mover_rules.h"
#include "tools/remover/program_sizes.h"
using namespace base;
using namespace guard;
using namespace tools;
using namespace shell;

namespace {

using remover_test::FakeMoverFs;

// Writes each byte as two lowercase digits, high half first, so a whole request can be compared
// with one literal: 0xA0 becomes "a0".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Pins the bytes handed to the file system to make a directory junction. The layout has to match
// the Windows mount point reparse buffer exactly, so the test checks literal bytes and sizes and
// not just that some link comes out.
TEST(MoverJunction, TheRequestHoldsTheNtPathOfTheFullTarget) {
  EXPECT_EQ(Hex(BuildJunctionRequest(L"C:\\T")),
            "030000a01c00000000001000120000005c003f003f005c0043003a005c00540000000000");
  // A trailing separator is dropped, so both spellings of one folder give the same request.
  EXPECT_EQ(BuildJunctionRequest(L"C:\\T\\"), BuildJunctionRequest(L"C:\\T"));
  EXPECT_EQ(JunctionSubstituteName(L"D:\\"), L"\\??\\D:\\") << "the drive's separator stays";
  EXPECT_EQ(JunctionSubstituteName(L"\\\\?\\D:\\TUninstaller Programs\\App"), L"\\??\\D:\\TUninstaller Programs\\App");
  // Units, not characters: a character beyond the 16-bit plane is a pair.
  const std::vector<uint8_t> wide = BuildJunctionRequest(L"D:\\\U0001F600");
  ASSERT_EQ(wide.size(), 20u + 2 * 9);
  EXPECT_EQ(wide[4], 2 * 9 + 12);
  EXPECT_EQ(wide[16 + 14], 0x3D);  // low byte of the high surrogate 0xD83D
  EXPECT_EQ(wide[16 + 17], 0xDE);  // high byte of the low surrogate 0xDE00
  // A junction needs a full path on a drive. An empty, relative or network path, or a drive
  // without its separator, gives an empty request, which is how the builder reports a refusal.
  for (const wchar_t* bad : {L"", L"T", L"relative\\path", L"\\\\server\\share\\x", L"C:"})
    EXPECT_TRUE(BuildJunctionRequest(bad).empty()) << WideToUtf8(bad);
  // The largest request the file systems take, and one unit more.
  const size_t fits = (kMaxReparseRequest - 20) / 2 - 4;  // n = 4 + path
  // The path has 3 + (fits - 3) = fits units and the prefix adds 4, so 20 + 2 * (fits + 4) comes
  // out at the limit. One more letter adds two bytes and must give no request at all rather than a
  // shortened target.
  EXPECT_EQ(BuildJunctionRequest(L"D:\\" + std::wstring(fits - 3, L'a')).size(), kMaxReparseRequest);
  EXPECT_TRUE(BuildJunctionRequest(L"D:\\" + std::wstring(fits - 2, L'a')).empty());
}

// Separates three questions about a name: whether the index section has a key for it, whether it
// counts as moved, and whether its own section holds enough to move it back.
TEST(MoverList, MovedMeansAKeyThatReadsTrueAndASection) {
  TMovedAppList list(
      "[AppMovedList]\r\nGood=1\r\nZero=0\r\nNoSection=1\r\nNoKeys=1\r\nOld=1\r\n"
      "[Good]\r\nProgram Name=Good\r\nProgram Size=123\r\nSourcePath=C:\\Apps\\Good\r\n"
      "MoveToPath=D:\\TUninstaller Programs\\Good\r\nImagePath=C:\\Apps\\Good\\g.exe\r\nMoveDateTime=45000.5\r\n"
      "[Zero]\r\nSourcePath=C:\\Apps\\Zero\r\n[NoKeys]\r\nProgram Name=NoKeys\r\n"
      "[Old]\r\nProgram Size=lots\r\nSourcePath=C:\\Apps\\Old\r\nMoveToPath=X:\\TUninstaller Programs\\Old\r\n");
  // Names are matched without regard to case, as the lower-case query shows; RemoveMoved further
  // down relies on the same.
  EXPECT_TRUE(list.IsMoved(L"good"));
  EXPECT_FALSE(list.IsMoved(L"Zero"));
  // Listed is weaker than moved: a key with the value 0 still occupies the name. MoveProgram
  // refuses such a name, so the two answers must not be merged.
  EXPECT_TRUE(list.IsListed(L"Zero"));
  EXPECT_FALSE(list.IsMoved(L"NoSection"));
  EXPECT_FALSE(list.IsMoved(L"Absent"));
  TMovedAppEntry e;
  ASSERT_TRUE(list.Read(L"Good", e));
  EXPECT_EQ(e.Size, 123);
  EXPECT_EQ(e.MoveToPath, L"D:\\TUninstaller Programs\\Good");
  EXPECT_DOUBLE_EQ(e.MoveDateTime, 45000.5);
  // EntryProblem returns an empty string for a usable entry, and otherwise a text that names the
  // missing key.
  EXPECT_EQ(TMovedAppList::EntryProblem(e), L"");
  ASSERT_TRUE(list.Read(L"NoKeys", e));
  EXPECT_NE(TMovedAppList::EntryProblem(e).find(L"SourcePath"), std::wstring::npos);
  ASSERT_TRUE(list.Read(L"Old", e));
  EXPECT_EQ(e.Size, -1) << "a size that is no number is unknown";

  // Written back: 64-bit sizes, and a removal takes key and section.
  TMovedAppEntry big;
  big.Name = L"Big";
  // 5 << 32 is 21474836480. Its low 32 bits are all zero, so a size cut to 32 bits on the way out
  // or in would come back as 0.
  big.Size = int64_t{5} << 32;
  big.SourcePath = L"C:\\Apps\\Big";
  big.MoveToPath = L"D:\\TUninstaller Programs\\Big";
  list.AddMoved(big);
  list.RemoveMoved(L"GOOD");
  // Reads the written bytes into a second list, so the checks below cover what reaches the disk
  // and not just the state in memory.
  const TMovedAppList again(list.Bytes());
  ASSERT_TRUE(again.Read(L"Big", e));
  EXPECT_EQ(e.Size, int64_t{5} << 32);
  EXPECT_FALSE(again.IsListed(L"Good"));
  EXPECT_TRUE(again.Read(L"Old", e)) << "other entries stay as they were";
  EXPECT_EQ(again.MovedKeys(), (std::vector<std::wstring>{L"Zero", L"NoSection", L"NoKeys", L"Old", L"Big"}));
}

// A program's name becomes both a key and a section header in an INI text, so a name that would be
// read back differently must be turned away before it is written.
TEST(MoverList, NamesTheListCannotHoldAreRefusedAndOthersSurviveAnyEncoding) {
  // Each name would clash with the syntax: blanks at the ends get trimmed, "]" ends a header, "="
  // ends a key, "[" and ";" at the start turn the key's line into a header or a comment, a line
  // break splits it, and AppMovedList is the index section itself.
  for (const wchar_t* bad :
       {L"", L" Lead", L"Trail ", L"Br]acket", L"Eq=ual", L"[Head", L";Comment", L"AppMovedList", L"Line\nBreak"}) {
    EXPECT_NE(MovedNameRefusal(bad), L"") << WideToUtf8(bad);
    TMovedAppList list;
    TMovedAppEntry e;
    e.Name = bad;
    // AddMoved checks the name itself and throws, so a caller that forgot to ask MovedNameRefusal
    // first still cannot write a damaged list.
    EXPECT_THROW(list.AddMoved(e), Exception);
  }
  TMovedAppList list;
  TMovedAppEntry e;
  e.Name = L"Редактор [x64]";  // "]" inside: refused
  EXPECT_NE(MovedNameRefusal(e.Name), L"");
  e.Name = L"Редактор 2";
  e.SourcePath = L"C:\\Apps\\Редактор";
  e.MoveToPath = L"D:\\TUninstaller Programs\\Редактор";
  list.AddMoved(e);
  const std::string bytes = list.Bytes();
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. The reader must recognise it, which the
  // round trip below checks with a Cyrillic name and path.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "a name outside the code page makes the file UTF-16";
  TMovedAppEntry back;
  ASSERT_TRUE(TMovedAppList(bytes).Read(L"Редактор 2", back));
  EXPECT_EQ(back.SourcePath, e.SourcePath);
}

// The system drive C:, with the usual folders.
TMoverFolders TestFolders() {
  TMoverFolders f;
  f.Windows = L"C:\\Windows";
  f.SystemFolders = {L"C:\\Windows\\System32", L"C:\\Windows\\SysWOW64"};
  // Common Files needs an entry of its own although it lies in Program Files. Folders below a
  // ProgramFiles entry may move, so its parent's entry alone would let it go.
  f.ProgramFiles = {L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\Program Files\\Common Files"};
  f.UsersRoot = L"C:\\Users";
  f.ProgramData = L"C:\\ProgramData";
  // The folder of the tool itself. It is refused together with what lies in it and with any folder
  // that holds it.
  f.OwnFolders = {L"C:\\Tools\\Tarnwell"};
  return f;
}

// Runs MovableRefusal over a table of locations. The order of the answers matters to the user,
// since the text is shown as the reason why a program is not offered.
TEST(MoverRules, OnlyRealFoldersOnTheSystemDriveOutsideItsOwnPlacesMayMove) {
  FakeMoverFs fs;
  for (const wchar_t* f :
       {L"C:\\Program Files\\App", L"C:\\Program Files (x86)\\Old App", L"C:\\Apps\\Tool", L"C:\\Windows\\Help\\Thing",
        L"C:\\Users\\bob\\AppData\\Local\\Programs\\X", L"C:\\ProgramData\\Vendor\\Y", L"C:\\Tools\\Tarnwell\\Plugin",
        L"D:\\Games\\Z", L"C:\\Real\\Inner", L"C:\\Program Files\\Common Files"})
    fs.AddFolder(f);
  // Two kinds of link: C:\Moved\App is one itself, while C:\Behind\Inner is a plain folder whose
  // parent is one. Looking at the last component alone would miss the second.
  fs.AddLink(L"C:\\Moved\\App", L"D:\\TUninstaller Programs\\App", true);
  fs.AddLink(L"C:\\Behind", L"C:\\Real", true);
  fs.AddFolder(L"C:\\Behind\\Inner");  // as seen through the link
  const TMoverFolders folders = TestFolders();
  const TProtectedTargets deny = remover_test::MoverTestProtection().Targets();
  // The second field is a piece of the expected refusal, and an empty one means the folder may
  // move. Trailing separators and case must not change the answer. A folder directly in Program
  // Files may move while Program Files may not; for Windows, Users and ProgramData whatever lies
  // below is refused too. C:\Tools fails from the other side, because moving it would take
  // C:\Tools\Tarnwell along.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Program Files\\App", L""},
      {L"C:\\Program Files\\App\\", L""},
      {L"C:\\Program Files (x86)\\Old App\\\\", L""},
      {L"c:\\apps\\tool", L""},
      {L"", L"no install location"},
      {L"Apps\\Tool", L"no full path"},
      {L"C:Apps", L"no full path"},
      {L"\\\\server\\share\\App", L"no drive path"},
      {L"C:\\", L"drive root"},
      {L"D:\\Games\\Z", L"not installed on the system drive"},
      {L"C:\\Apps\\Gone", L"does not exist"},
      {L"C:\\Program Files", L"is or holds C:\\Program Files"},
      {L"C:\\Program Files\\Common Files", L"is or holds"},
      {L"C:\\Windows", L"is or holds"},
      {L"C:\\Windows\\Help\\Thing", L"lies in C:\\Windows"},
      {L"C:\\Users\\bob\\AppData\\Local\\Programs\\X", L"lies in C:\\Users"},
      {L"C:\\ProgramData\\Vendor\\Y", L"lies in C:\\ProgramData"},
      {L"C:\\Tools", L"is or holds C:\\Tools\\Tarnwell"},
      {L"C:\\Tools\\Tarnwell\\Plugin", L"lies in C:\\Tools\\Tarnwell"},
      {L"C:\\Moved\\App", L"is a link"},
      {L"C:\\Behind\\Inner", L"behind the link C:\\Behind"},
  };
  for (const auto& [path, why] : cases) {
    const std::wstring got = MovableRefusal(path, folders, deny, fs);
    // An empty expectation needs a branch of its own: find with an empty string succeeds on any
    // text, so the other check would pass even for a refused folder.
    if (*why == 0)
      EXPECT_EQ(got, L"") << WideToUtf8(path);
    else
      EXPECT_NE(got.find(why), std::wstring::npos) << WideToUtf8(path) << ": " << WideToUtf8(got);
  }
}

// Feeds seven programs through FillMoverLists and accounts for each: one movable, one moved, five
// refused with a reason. No program may vanish without an entry.
TEST(MoverRules, TheListsSplitMovableMovedAndRefusedPrograms) {
  FakeMoverFs fs;
  for (const wchar_t* f : {L"C:\\Apps\\One", L"C:\\Apps\\Twin1", L"C:\\Apps\\Twin2", L"C:\\Apps\\Odd"}) fs.AddFolder(f);
  TUnInstList programs;
  // EstimatedSize is given in KiB, as in an Uninstall entry, while the lists hold bytes.
  auto add = [&](const wchar_t* name, const wchar_t* location, int32_t kb) {
    auto r = std::make_unique<tAG_UnInstData>();
    r->DisplayName = name;
    r->InstallLocation = location;
    r->EstimatedSize = kb;
    r->Publisher = L"Pub";
    programs.Add(name, std::move(r));
  };
  add(L"One", L"C:\\Apps\\One\\", 10);
  // The two names differ only in case. MovedAppList could hold just one of them, and a record
  // could not tell which program it belongs to, so both are refused and not only the second.
  add(L"Twin", L"C:\\Apps\\Twin1", 1);
  add(L"twin", L"C:\\Apps\\Twin2", 1);
  add(L"Odd]Name", L"C:\\Apps\\Odd", 1);
  // C:\Apps\Away and C:\Apps\Half are not on the fake disk. Away must still appear as moved, from
  // its record, and Half must be refused because of its record and not because its folder is
  // absent.
  add(L"Away", L"C:\\Apps\\Away", 1);
  add(L"Half", L"C:\\Apps\\Half", 1);
  add(L"Nowhere", L"", 1);
  const TMovedAppList list(
      "[AppMovedList]\nAway=1\nHalf=0\n[Away]\nProgram Size=99\nSourcePath=C:\\Apps\\Away\\\n"
      "MoveToPath=D:\\TUninstaller Programs\\Away\nImagePath=C:\\Apps\\Away\\a.exe\n[Half]\nSourcePath=x\n");
  const TMoverLists lists =
      FillMoverLists(programs, list, TestFolders(), remover_test::MoverTestProtection().Targets(), fs);
  ASSERT_EQ(lists.Movable.size(), 1u);
  EXPECT_EQ(lists.Movable[0].Name, L"One");
  EXPECT_EQ(lists.Movable[0].SourcePath, L"C:\\Apps\\One");
  // 10 KiB from the Uninstall entry, converted: 10 * 1024 = 10240 bytes.
  EXPECT_EQ(lists.Movable[0].Size, 10 * 1024);
  EXPECT_EQ(lists.Movable[0].Publisher, L"Pub");
  ASSERT_EQ(lists.Moved.size(), 1u);
  EXPECT_EQ(lists.Moved[0].Name, L"Away");
  // The record's path ends in a separator, which is taken off here just as for a movable program.
  EXPECT_EQ(lists.Moved[0].SourcePath, L"C:\\Apps\\Away");
  EXPECT_EQ(lists.Moved[0].MoveToPath, L"D:\\TUninstaller Programs\\Away");
  // For a moved program the record's size counts, 99 bytes, and not the estimate of 1 KiB the
  // installed program was added with.
  EXPECT_EQ(lists.Moved[0].Size, 99);
  std::vector<std::wstring> refused;
  for (const auto& [name, why] : lists.Refused) refused.push_back(name + L": " + why);
  // Refusals come in the order of the programs, which the indexes below rely on: Twin, twin,
  // Odd]Name, Half, Nowhere.
  ASSERT_EQ(refused.size(), 5u);
  EXPECT_NE(refused[0].find(L"Twin: another installed program has the same name"), std::wstring::npos);
  EXPECT_NE(refused[1].find(L"twin: another"), std::wstring::npos);
  EXPECT_NE(refused[2].find(L"\"]\""), std::wstring::npos);
  EXPECT_NE(refused[3].find(L"Half: MovedAppList names it, but not as moved"), std::wstring::npos);
  EXPECT_NE(refused[4].find(L"Nowhere: it has no install location"), std::wstring::npos);
}

TEST(MoverRules, TheMoveButtonFollowsTheFocusedSelectionFirst) {
  struct Case {
    bool lf, ls, rf, rs;
    TMoveAction want;
  };
  // The arguments form two pairs, the first leading to MoveTo and the second to MoveBack. A pair
  // with both flags set wins; otherwise the pair whose second flag is set does. In the third row
  // the first pair has only its first flag, so the second pair's lone second flag decides. The
  // last row has neither second flag, so nothing happens.
  const Case cases[] = {
      {true, true, false, true, TMoveAction::MoveTo},    {false, true, true, true, TMoveAction::MoveBack},
      {true, false, false, true, TMoveAction::MoveBack}, {false, true, false, false, TMoveAction::MoveTo},
      {false, false, true, false, TMoveAction::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseMoveAction(c.lf, c.ls, c.rf, c.rs), c.want);
}

// Drives MoverDialogView, which turns a status into texts and button states without a window,
// through each MoverState from 0 to 6.
TEST(MoverDialog, EachStateShowsItsTextAndButtons) {
  struct Case {
    uint8_t state;
    int32_t error;
    bool back;
    const wchar_t* starts;
    bool cancel, start;
    const wchar_t* caption;
  };
  // In states 3 and 4 the start button is the one that cancels, and the cancel button is disabled.
  // During the rollback of state 5 both are disabled, since stopping it half way would leave the
  // program split. State 6 is the end: with an error it shows the message and Exit, without one
  // the success text and Finish.
  const Case cases[] = {
      {0, 0, false, L"", false, true, L"Exit"},
      {1, 0, false, L"Start moving program from (C:) to specified disk", true, true, L"Continue"},
      {2, 0, true, L"Start moving program back to (C:) disk", true, true, L"Continue"},
      {3, 0, false, L"Moving file: \r\n\r\nC:\\Apps\\One\\a.dll", false, true, L"Cancel"},
      {4, 0, true, L"Moving file back: \r\n\r\nC:\\Apps\\One\\a.dll", false, true, L"Cancel"},
      {5, 8, false,
       L"Failed to move program(s) to specified disk, errors occurred during move,\r\nRooling back previous "
       L"operations...\r\n\r\nError Messages: \r\n\r\nCreate Link Folder failed",
       false, false, L"Exit"},
      {6, 9, true,
       L"Error moved back, you can retry later!\r\n\r\nError Messages: \r\n\r\nOperation was canceled by user.", true,
       true, L"Exit"},
      {6, 0, false, L"Gratulations: Program(s) have been successfully moved!", false, true, L"Finish"},
      {6, 0, true, L"Gratulations: program(s) selected have been successfully moved back!", false, true, L"Finish"},
  };
  for (const Case& c : cases) {
    TMoverStatus s;
    s.MoverState = c.state;
    s.MoverError = c.error;
    s.MoveBack = c.back;
    // The same path is set in each state, but only the two moving states are expected to show it
    // in these texts.
    s.CurrentMoveText = L"C:\\Apps\\One\\a.dll";
    // State 1 needs a drive here; without one the dialog shows its no-drive text and disables the
    // start button.
    s.Drives = {L"D:\\"};
    s.ChosenDrive = L"D:\\";
    const TMoverDialogView v = MoverDialogView(s);
    EXPECT_TRUE(v.Message.starts_with(c.starts)) << int(c.state) << ": " << WideToUtf8(v.Message);
    // Error texts carry their caption behind a NUL. The view has to cut there, or a window would
    // show the text cut off while the string still held more.
    EXPECT_EQ(v.Message.find(L'\0'), std::wstring::npos);
    EXPECT_EQ(v.CancelEnabled, c.cancel) << int(c.state);
    EXPECT_EQ(v.StartEnabled, c.start) << int(c.state);
    EXPECT_EQ(v.StartCaption, c.caption) << int(c.state);
    EXPECT_EQ(v.Header, c.back ? L"   Moving back programs" : L"Move Programs");
  }
  // One button does four things depending on the state, so the action is checked next to the
  // captions above. In state 5 it does nothing, even if a click was already on its way when the
  // button got disabled.
  EXPECT_EQ(StartMoveAction(1), TStartMoveAction::Start);
  EXPECT_EQ(StartMoveAction(4), TStartMoveAction::Cancel);
  EXPECT_EQ(StartMoveAction(6), TStartMoveAction::Finish);
  EXPECT_EQ(StartMoveAction(5), TStartMoveAction::None);
}

// A waiting move names the disk it goes to and offers the others; with no
// data drive the dialog says so and can only be left; a failed move says
// what failed and where the program is, and either button leaves.
TEST(MoverDialog, TheDiskIsNamedOrItsAbsenceSaidAndAFailureSaysWhereTheProgramIs) {
  TMoverStatus s;
  // No drives are set, which stands for a computer with no data drive.
  s.MoverState = 1;
  TMoverDialogView v = MoverDialogView(s);
  EXPECT_EQ(v.Message, kNoDataDriveText);
  EXPECT_FALSE(v.StartEnabled) << "nothing to continue to";
  EXPECT_TRUE(v.CancelEnabled);
  EXPECT_FALSE(v.DriveChoice);

  // Two drives turn the choice on, and the text must name the chosen one, E:, not the first.
  s.Drives = {L"D:\\", L"E:\\"};
  s.ChosenDrive = L"E:\\";
  v = MoverDialogView(s);
  EXPECT_TRUE(v.Message.starts_with(L"Start moving program from (C:) to specified disk: E:\\TUninstaller Programs\r\n"))
      << WideToUtf8(v.Message);
  EXPECT_TRUE(v.StartEnabled);
  EXPECT_TRUE(v.DriveChoice);
  s.Drives = {L"D:\\"};
  EXPECT_FALSE(MoverDialogView(s).DriveChoice) << "one disk: nothing to choose";

  // The question of error 1 has no button to answer it.
  s.MoverState = 6;
  s.MoverError = 1;
  // ProgramPlace is what the closing sentence is built from; a move fills it through
  // NoteMoveFailure.
  s.ProgramPlace = L"C:\\Apps\\One";
  v = MoverDialogView(s);
  EXPECT_EQ(v.Message.find(L"Would you like"), std::wstring::npos) << WideToUtf8(v.Message);
  EXPECT_TRUE(v.Message.ends_with(L"\r\n\r\nThe program is still in: C:\\Apps\\One")) << WideToUtf8(v.Message);
  EXPECT_TRUE(v.CancelEnabled);
  EXPECT_TRUE(v.StartEnabled);

  // A refusal names its cause.
  s.MoverError = 5;
  // The detail goes in brackets behind the general text of error 5, which alone would not tell the
  // user what to change.
  s.FailureDetail = L"MovedAppList already names One";
  v = MoverDialogView(s);
  EXPECT_NE(v.Message.find(L"(MovedAppList already names One)\r\n\r\nThe program is still in: C:\\Apps\\One"),
            std::wstring::npos)
      << WideToUtf8(v.Message);
  EXPECT_FALSE(v.DriveChoice);
}

// MoveErrorText returns message, NUL and caption in one string, while MoveErrorMessage gives the
// message alone. The codes run from 0 to 9 here.
TEST(MoverDialog, ErrorTextsCarryTheirCaptionAfterANul) {
  // Code 9, the cancel, has a message but no caption. Codes 0 and 2 have neither.
  const std::pair<int, const wchar_t*> captions[] = {
      {1, L"Ntfs FileSystem Required"},
      {3, L"Sufficient Disk Space Required"},
      {4, L"File In Use"},
      {5, L"Moved Program Failed"},
      {6, L"Deleted Source Path Failed"},
      {7, L"Create Folder Failed"},
      {8, L"Create Link Folder Failed"},
      {9, L""},
      {2, L""},
      {0, L""},
  };
  for (const auto& [code, caption] : captions) {
    // The NUL is there even when both parts are empty, so a caller can split at it without a
    // special case.
    const std::wstring t = MoveErrorText(code, false, L"X");
    const size_t nul = t.find(L'\0');
    ASSERT_NE(nul, std::wstring::npos) << code;
    EXPECT_EQ(t.substr(nul + 1), caption) << code;
    // The NUL comes first exactly when there is no message, which must hold for 0 and 2 and for no
    // other code in the table.
    EXPECT_EQ(nul == 0, code == 0 || code == 2) << code;
  }
  EXPECT_EQ(MoveErrorMessage(5, true, L""), L"Can not move program back: Some errors have occurred during moving.");
  // The direction changes the caption as well as the message: code 6 reads "Deleted Source Path
  // Failed" for a move and "Move Back Error" for a move back.
  EXPECT_EQ(MoveErrorText(6, true, L"").substr(MoveErrorText(6, true, L"").find(L'\0') + 1), L"Move Back Error");
  // The last argument is the path put into the text: for code 4 the file in use, for code 7 the
  // folder that could not be made.
  EXPECT_EQ(MoveErrorMessage(4, false, L"C:\\Apps\\One\\a.dll"),
            L"Can not move your program, because some files in the program path are in use: \r\n\r\n"
            L"\"C:\\Apps\\One\\a.dll\".");
  EXPECT_EQ(MoveErrorMessage(7, false, L"D:\\TUninstaller Programs"),
            L"Can not move program to: \"D:\\TUninstaller Programs\"\r\nCan not create destination folder");
}

TEST(MoverDialog, AMovedDialogIsPulledBackInsideItsOwner) {
  struct Case {
    int left, top;  // where the user left the 457 x 244 dialog in a 796 x 604 client
    int wantLeft, wantTop;
  };
  // The furthest place that still fits is 796 - 457 = 339 from the left and 604 - 244 = 360 from
  // the top. One pixel beyond gives 339 - 4 = 335 and 360 - 4 = 356, however far out the dialog
  // was. At the near edges a position of 1 or less becomes 0, while 2 stays.
  for (const Case& c : {Case{180, 200, 180, 200},                 // inside: stays
                        Case{1, 1, 0, 0},                         // just inside the corner: flush to it
                        Case{2, 2, 2, 2}, Case{-300, -50, 0, 0},  // past the left and top
                        Case{339, 360, 339, 360},                 // touching the right and bottom edges exactly
                        Case{340, 361, 335, 356},                 // a pixel over: 4 pixels from the edges
                        Case{2000, 3000, 335, 356}}) {
    const TDialogPlace at = PullInsideOwner(c.left, c.top, 457, 244, 796, 604);
    EXPECT_EQ(at.Left, c.wantLeft) << c.left << "," << c.top;
    EXPECT_EQ(at.Top, c.wantTop) << c.left << "," << c.top;
  }
  // An owner smaller than the dialog: its top-left corner stays in view.
  const TDialogPlace small = PullInsideOwner(100, 100, 457, 244, 300, 200);
  EXPECT_EQ(small.Left, 0);
  EXPECT_EQ(small.Top, 0);
}

// MeasureAll walks the folders in turn and stores each total in one go. A reader sees either -1 or
// a complete size, never a running sum.
TEST(MoverSizes, EachSizeIsStoredWholeOnceAndACutShortWalkNever) {
  TProgramSizes sizes;
  sizes.Reset({L"C:\\A", L"C:\\B", L"C:\\C"});
  EXPECT_EQ(sizes.Size(0), -1);
  // An index past the end gives -1 as well, so a caller with a stale row number gets "unknown" and
  // not a bad read.
  EXPECT_EQ(sizes.Size(9), -1);
  TJobContext job;
  int calls = 0;
  // The second walk is stopped half way: its partial sum must not show.
  sizes.MeasureAll(job, [&](const std::wstring& path, TJobContext& j) -> int64_t {
    ++calls;
    if (path == L"C:\\B") {
      // The job is cancelled while the second folder is being measured, and 500 stands for the sum
      // so far. MeasureAll must look at the job again after the callback returns, or this sum
      // would be stored.
      j.Cancel();
      return 500;
    }
    return 100;
  });
  // The third folder is not even started once the job is cancelled.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(sizes.Size(0), 100);
  EXPECT_EQ(sizes.Size(1), -1);
  EXPECT_EQ(sizes.Size(2), -1);

  // On a thread of its own, read while it writes, stopped from outside.
  sizes.Reset({L"C:\\A", L"C:\\B", L"C:\\C", L"C:\\D"});
  TJobContext worker;
  // fetch_add returns the count before the call, so the value 2 marks the third folder. That call
  // waits until the job is cancelled and then returns 7, a sum that must be dropped.
  std::atomic<int> measured{0};
  std::thread t([&] {
    sizes.MeasureAll(worker, [&](const std::wstring&, TJobContext& j) -> int64_t {
      if (measured.fetch_add(1) == 2) {
        while (!j.Cancelled()) std::this_thread::yield();
        return 7;
      }
      return 42;
    });
  });
  while (sizes.Size(1) != 42) std::this_thread::yield();
  // The cancel comes after the second size is visible. The worker may be inside the third call or
  // just short of it; in both cases sizes 2 and 3 stay unknown, so the test does not depend on
  // timing.
  worker.Cancel();
  t.join();
  EXPECT_EQ(sizes.Size(0), 42);
  EXPECT_EQ(sizes.Size(2), -1);
  EXPECT_EQ(sizes.Size(3), -1);
}

// ---- the move plans

const wchar_t* const kSource = L"C:\\Apps\\Tool";
// Where the first data drive keeps moved programs. The fake disk starts without it, so a move that
// fails has to remove it again.
const wchar_t* const kContainer = L"D:\\TUninstaller Programs";

using remover_test::MoverTestProtection;

// The setting for the plan tests: a fake disk with one program at kSource, a list with an
// unrelated entry, and what both looked like before. Tests change the members, then call Move or
// Back, which run the plan on these same members, and compare afterwards.
struct MoveScene {
  // Counts and logs each changing step in Steps and StepLog. FailAt makes the step with that
  // number fail; EndAt throws FakeProcessEnded before it, as if the process had died.
  FakeMoverFs fs;
  TRemoverProtection protect = MoverTestProtection();
  // canonical -> its long form; identity when not named, "" when unreadable.
  std::map<std::wstring, std::wstring> longForms;
  // The list in memory. What the plan wrote to the disk is in fs.SavedList, and the tests check
  // the two separately, since a rollback has to restore both.
  TMovedAppList list;
  TMoverStatus status;
  TJobContext job;
  tAG_MovedAppData program;
  // The program's files as first set up. The snapshot's names do not depend on the folder it was
  // taken from, so it can be compared with one taken on another drive, and one taken through a
  // junction shows the files behind it.
  std::map<std::wstring, std::string> original;
  std::string listBefore;

  MoveScene() {
    remover_test::AddMoverTestProgram(fs, program);
    original = fs.Snapshot(kSource);
    // The entry Other belongs to no test program. It shows that a move, a rollback and a recovery
    // leave foreign records alone.
    list = TMovedAppList("[AppMovedList]\r\nOther=1\r\n[Other]\r\nSourcePath=C:\\Other\r\n");
    // Taken from Bytes() and not from the literal above, so later comparisons set the output of
    // one writer against the output of the same writer.
    listBefore = list.Bytes();
  }
  // Ties the plan to this scene's members, so the result must not outlive the scene. A test that
  // needs PreferredDrive sets it on the returned value before calling MoveProgram.
  TMoverSeams Seams() {
    return {fs,
            list,
            status,
            job,
            protect,
            [this](const std::wstring& p) {
              // A path without an entry is its own long form. A test adds an entry to imitate a
              // short name, or an empty one for a path that cannot be resolved.
              const auto it = longForms.find(p);
              return it == longForms.end() ? p : it->second;
            },
            {}};
  }
  TMoveOutcome Move() {
    TMoverSeams seams = Seams();
    return MoveProgram(seams, program);
  }
  // The folders to move back come from the record in the list, found by the program's name; the
  // planted records in the refusal test depend on that. The plan gets a copy, so the scene's
  // program stays as it was.
  TMoveOutcome Back() {
    TMoverSeams seams = Seams();
    tAG_MovedAppData moved = program;
    return MoveProgramBack(seams, moved);
  }
  // Nothing of the program anywhere but at its old path, as it was.
  void ExpectWholeAtSourceOnly(const std::string& step) {
    // Find gives the node itself and does not follow a link, so the next check can tell a real
    // folder from a junction. The snapshot alone could not, as it reads through both.
    const remover_test::FakeNode* n = fs.Find(kSource);
    ASSERT_NE(n, nullptr) << step;
    EXPECT_FALSE(n->IsLink()) << step;
    EXPECT_EQ(fs.Snapshot(kSource), original) << step;
    // An empty container folder passes here; callers that need it gone check that themselves.
    EXPECT_TRUE(fs.Below(kContainer).empty()) << step;
    // The separator in the prefix matters: "C:\Apps\Tool (moving)" also begins with kSource, and
    // it is just the kind of remainder this loop has to catch.
    for (const std::wstring& p : fs.Below(L"C:\\Apps"))
      EXPECT_TRUE(p == kSource || p.starts_with(std::wstring(kSource) + L"\\")) << step << ": " << WideToUtf8(p);
  }
};

// The plain successful move, with the exact order of its steps.
TEST(MoverPlan, AMoveCopiesBehindAJunctionRecordsItAndOnlyThenDeletesTheOriginal) {
  MoveScene s;
  // The second drive already holds the folder of moved programs: it is
  // taken before the first. A look-alike moved there earlier keeps its
  // folder, and the copy gets a name of its own.
  s.fs.AddFile(L"E:\\TUninstaller Programs\\Tool\\other.txt", "someone else's");
  // A fixed clock makes the recorded date exact. It is put back right after the move and before
  // the first ASSERT, which could otherwise leave the function early with the clock still fixed
  // for later tests.
  SetNowSource([] { return 45000.25; });
  const TMoveOutcome o = s.Move();
  SetNowSource({});
  ASSERT_EQ(o.Error, 0) << WideToUtf8(o.Refusal);
  // The folder Tool is taken on E:, so a number is added. Copying into the existing folder would
  // mix two programs, and a later delete would take the other one's files too.
  EXPECT_EQ(o.Dest, L"E:\\TUninstaller Programs\\Tool 1");
  EXPECT_EQ(s.status.MoverState, 6);
  const remover_test::FakeNode* link = s.fs.Find(kSource);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->IsLink());
  EXPECT_EQ(link->LinkTarget, o.Dest);
  EXPECT_EQ(s.fs.Snapshot(kSource), s.original) << "the program is read through its old path";
  // A link counts as one entry and is not entered, so this list also shows that "Tool (moving)" is
  // gone.
  EXPECT_EQ(s.fs.Below(L"C:\\Apps"), std::vector<std::wstring>{kSource}) << "the original went";
  EXPECT_EQ(*s.fs.Find(L"E:\\TUninstaller Programs\\Tool\\other.txt")->Data, "someone else's");
  // Choosing E: must leave no empty folder behind on D:.
  EXPECT_FALSE(s.fs.Exists(kContainer));
  // The order that keeps one whole copy at every moment.
  std::vector<std::wstring> order;
  for (const auto& step : s.fs.StepLog)
    if (!step.starts_with(L"copy") && !step.starts_with(L"mkdir E:\\TUninstaller Programs\\Tool 1\\"))
      order.push_back(step);
  // The note comes first so that the next start can tell what was going on. The original steps
  // aside by a rename, which keeps it whole while the copy is made and frees its path for the
  // junction. It is deleted only after the list that names the copy has been saved, and the note
  // goes last. Swapping the save and the delete would leave a moment in which the only copy is
  // unrecorded.
  EXPECT_EQ(order, (std::vector<std::wstring>{
                       L"save MoveInProgress", L"rename C:\\Apps\\Tool -> C:\\Apps\\Tool (moving)",
                       L"mkdir E:\\TUninstaller Programs\\Tool 1",
                       L"junction C:\\Apps\\Tool -> E:\\TUninstaller Programs\\Tool 1", L"save MovedAppList",
                       L"deltree C:\\Apps\\Tool (moving)", L"remove MoveInProgress"}));
  TMovedAppEntry e;
  // Reads the saved bytes and not the list in memory, since the saved ones are what the next start
  // gets.
  ASSERT_TRUE(TMovedAppList(s.fs.SavedList).Read(L"Tool", e));
  EXPECT_EQ(e.SourcePath, kSource);
  EXPECT_EQ(e.MoveToPath, o.Dest);
  EXPECT_EQ(e.Size, 8 * 1024) << "the larger of the measured and the estimated size";
  EXPECT_DOUBLE_EQ(e.MoveDateTime, 45000.25);
  EXPECT_TRUE(TMovedAppList(s.fs.SavedList).IsMoved(L"Other"));
}

// The disk the user chose wins over the one that already holds moved
// programs; a chosen disk without room gives way to one with room.
TEST(MoverPlan, TheChosenDiskIsTakenWhileItHasRoom) {
  {
    MoveScene s;
    s.fs.AddFolder(L"E:\\TUninstaller Programs");
    // Without a wish from the user, the drive that already has the folder for moved programs is
    // proposed.
    EXPECT_EQ(MoveDriveChoice(s.fs, s.fs.Drives), L"E:\\");
    TMoverSeams seams = s.Seams();
    // Drive names are compared without regard to case: "d:\" must match the "D:\" of the drive
    // list.
    seams.PreferredDrive = L"d:\\";
    const TMoveOutcome o = MoveProgram(seams, s.program);
    ASSERT_EQ(o.Error, 0) << WideToUtf8(o.Refusal);
    EXPECT_EQ(o.Dest, L"D:\\TUninstaller Programs\\Tool");
  }
  {
    MoveScene s;
    // 100 bytes are too few for the program, so E: loses both as the proposal and as the explicit
    // choice below. The move goes to D: instead of failing.
    s.fs.Free[L"e:\\"] = 100;
    EXPECT_EQ(MoveDriveChoice(s.fs, s.fs.Drives), L"D:\\");
    TMoverSeams seams = s.Seams();
    seams.PreferredDrive = L"E:\\";
    const TMoveOutcome o = MoveProgram(seams, s.program);
    ASSERT_EQ(o.Error, 0) << WideToUtf8(o.Refusal);
    EXPECT_EQ(o.Dest, L"D:\\TUninstaller Programs\\Tool");
  }
  {
    // A failure leaves the program at its old path, and the dialog says so.
    MoveScene s;
    TMovedAppEntry listed;
    // A record with nothing but the name is enough to make the move refuse, since the name is
    // taken.
    listed.Name = L"Tool";
    s.list.AddMoved(listed);
    const TMoveOutcome o = s.Move();
    ASSERT_NE(o.Error, 0);
    // Copies the outcome into the status the dialog is built from: the refusal's text as the
    // detail, and the place where the program still is.
    NoteMoveFailure(s.status, o, s.program, false);
    EXPECT_EQ(s.status.ProgramPlace, kSource);
    EXPECT_EQ(s.status.FailureDetail, o.Refusal);
    EXPECT_FALSE(o.Refusal.empty());
  }
}

// Each case has to be found before the first file is copied, and must leave both drives and the
// list as they were.
TEST(MoverPlan, ChecksFailBeforeAnythingIsCopied) {
  struct Case {
    const char* name;
    std::function<void(MoveScene&)> setup;
    int32_t error;
    const wchar_t* text;  // CurrentMoveText afterwards, when it matters
  };
  const Case cases[] = {
      {"no data drive", [](MoveScene& s) { s.fs.Drives.clear(); }, 1, nullptr},
      {"no room for the program and 1 MiB",
       [](MoveScene& s) {
         // The program counts as 8192 bytes and 1 MiB has to stay free on top, 1056768 in all.
         // This is 1056767, one byte short, so it checks the limit itself. E: gets -1, which must
         // not pass as room either.
         s.fs.Free[L"d:\\"] = 8 * 1024 + 1048575;
         s.fs.Free[L"e:\\"] = -1;
       },
       3, nullptr},
      {"the estimate is larger than the folder", [](MoveScene& s) { s.program.Size = int64_t{2} << 30; }, 3, nullptr},
      {"a file in use", [](MoveScene& s) { s.fs.Find(L"C:\\Apps\\Tool\\data\\db.bin")->InUse = true; }, 4,
       L"C:\\Apps\\Tool\\data\\db.bin"},
      {"no destination folder",
       [](MoveScene& s) {
         // A file has the name the container folder needs, and D: is left as the only drive, so
         // the folder cannot be made.
         s.fs.AddFile(L"D:\\TUninstaller Programs", "a file in the way");
         s.fs.Drives = {L"D:\\"};
       },
       7, L"D:\\TUninstaller Programs"},
  };
  for (const Case& c : cases) {
    MoveScene s;
    c.setup(s);
    const TMoveOutcome o = s.Move();
    EXPECT_EQ(o.Error, c.error) << c.name;
    EXPECT_EQ(s.status.MoverError, c.error) << c.name;
    EXPECT_EQ(s.status.MoverState, 6) << c.name;
    if (c.text) {
      EXPECT_EQ(s.status.CurrentMoveText, c.text) << c.name;
    }
    for (const auto& step : s.fs.StepLog) EXPECT_FALSE(step.starts_with(L"copy")) << c.name;
    // Asks for a folder and not for mere existence, because in the last case a file of that name
    // is on the disk and has to stay.
    for (const wchar_t* made : {L"D:\\TUninstaller Programs", L"E:\\TUninstaller Programs"})
      EXPECT_FALSE(IsFolderAttributes(s.fs.Attributes(made))) << c.name << ": a folder made for nothing";
    s.ExpectWholeAtSourceOnly(c.name);
    EXPECT_FALSE(s.fs.ListSaved) << c.name;
  }
}

// Refusals come before the first step: nothing is logged, not even the note, and the error is 5
// with the reason in Refusal.
TEST(MoverPlan, RefusedMovesChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(MoveScene&)> setup;
    const wchar_t* why;
  };
  // The link inside the folder is refused because a copy would either lose it or follow it out of
  // the program. "Tool=0" shows that a listed name blocks a move even if it does not count as
  // moved.
  const Case cases[] = {
      {"a link inside", [](MoveScene& s) { s.fs.AddLink(L"C:\\Apps\\Tool\\cache", L"C:\\Cache", true); },
       L"C:\\Apps\\Tool\\cache"},
      {"listed already", [](MoveScene& s) { s.list = TMovedAppList("[AppMovedList]\nTool=0\n"); }, L"already names"},
      {"a name the list cannot hold", [](MoveScene& s) { s.program.Name = L"Tool=2"; }, L"\"=\""},
      {"a relative folder", [](MoveScene& s) { s.program.SourcePath = L"Apps\\Tool"; }, L"no full path"},
      {"a folder in the Windows folder",
       [](MoveScene& s) {
         s.fs.AddFile(L"C:\\Windows\\Vendor\\v.dll", "v");
         s.program.SourcePath = L"C:\\Windows\\Vendor";
       },
       L"lies in the system folder C:\\Windows"},
      {"a short name of a protected folder",
       [](MoveScene& s) {
         // The path as given looks harmless. Only its long form shows that it is the tool's own
         // folder, so the protection has to judge the long form.
         s.program.SourcePath = L"C:\\Apps\\TOOL~1";
         s.longForms[L"C:\\Apps\\TOOL~1"] = L"C:\\Tools\\Tarnwell";
       },
       L"uninstaller's folder"},
  };
  for (const Case& c : cases) {
    MoveScene s;
    c.setup(s);
    // Taken after the setup, which may replace the list.
    const std::string listBefore = s.list.Bytes();
    const TMoveOutcome o = s.Move();
    EXPECT_NE(o.Refusal.find(c.why), std::wstring::npos) << c.name << ": " << WideToUtf8(o.Refusal);
    EXPECT_EQ(o.Error, 5) << c.name;
    EXPECT_TRUE(s.fs.StepLog.empty()) << c.name;
    EXPECT_EQ(s.list.Bytes(), listBefore) << c.name;
  }
}

// ---- the scope an InstallLocation names

// A system as the fake shell lays it out (C:\windows, C:\users\me ...), its
// profile list naming a second user whose profile lies outside the users
// root.
class TwoProfilesScanFs : public FakeScanFs {
 public:
  TwoProfilesScanFs() { AddFolder(L"C:\\Profiles\\bob\\Documents"); }
  std::vector<std::wstring> ProfileFolders() override { return {L"C:\\users\\me", L"C:\\Profiles\\bob"}; }
};

// A program's folder comes from its Uninstall entry, which any installer
// writes: a folder the scope rule does not let be taken whole is neither
// listed nor moved, and says why; a plain program's folder is listed, moves
// and moves back. Every file of drive C: is compared before and after.
TEST(MoverScope, AnInstallLocationIsJudgedAsAScopeBeforeItIsListedOrMoved) {
  TwoProfilesScanFs scanFs;
  TJobContext job;
  const std::wstring own = L"C:\\Tools\\Tarnwell";
  // Both halves of the test use these rules: the list takes the deny list directly, the move takes
  // it inside TRemoverProtection.
  const TProtectedTargets deny = MakeDenyList(scanFs, CollectSystemFolders(scanFs).AllFolders(), own, job);
  const TRemoverProtection protect(deny, {L"C:\\windows", L"C:\\windows\\system32", L"C:\\windows\\syswow64"},
                                   {L"C:\\Program Files", L"C:\\Program Files (x86)"});
  const TMoverFolders folders = MoverFoldersFrom(scanFs, {own});
  struct Case {
    const wchar_t* location;
    const wchar_t* listed;  // what the list's refusal says; "" for a plain folder
    const wchar_t* moved;   // what the move's refusal says
  };
  // The two texts differ because two checks look at a folder: FillMoverLists judges the path as
  // written, and the plan also judges where it leads. For C:\Apps\Via\Sketch the list stops at the
  // link, while the plan names the Documents folder behind it. The last row is the control that
  // must pass both; without it, rules that refuse everything would pass this test.
  const Case cases[] = {
      {L"C:\\", L"drive root", L"\"C:\\\" is no full path"},
      {L"C:\\windows", L"C:\\windows", L"system folder C:\\windows"},
      {L"C:\\users\\me\\Documents", L"lies in C:\\users", L"C:\\users\\me\\Documents"},
      {L"C:\\Program Files\\WindowsApps", L"never taken whole", L"C:\\Program Files\\WindowsApps"},
      {L"C:\\Program Files\\Common Files\\Microsoft Shared", L"never taken whole", L"Microsoft Shared"},
      {L"C:\\$Recycle.Bin", L"never taken whole", L"C:\\$Recycle.Bin"},
      {L"C:\\Profiles\\bob\\Tools\\Sketch", L"another user's profile C:\\Profiles\\bob",
       L"another user's profile C:\\Profiles\\bob"},
      {L"C:\\Apps\\Via\\Sketch", L"behind the link C:\\Apps\\Via",
       L"through a link or a drive alias: it leads to C:\\users\\me\\Documents\\Sketch"},
      {L"C:\\Program Files\\Sketch", L"", L""},
  };
  // Puts a file in each folder of the table, so a folder that was copied, renamed or deleted shows
  // up in the snapshot. The row "C:\" ends at index 3 and is skipped, as C:\canary.txt already
  // stands for it.
  auto makeDisk = [&](FakeMoverFs& fs) {
    tAG_MovedAppData unused;
    remover_test::AddMoverTestProgram(fs, unused);
    fs.AddFile(L"C:\\canary.txt", "the drive's own");
    for (const Case& c : cases)
      if (c.location[3] != 0) fs.AddFile(std::wstring(c.location) + L"\\canary.txt", "canary");
    fs.AddFile(L"C:\\users\\me\\Documents\\Sketch\\canary.txt", "canary");
    // C:\Apps\Via leads to the Documents: its folder as seen through it.
    fs.AddLink(L"C:\\Apps\\Via", L"C:\\users\\me\\Documents", true);
    fs.AddFile(L"C:\\Apps\\Via\\Sketch\\canary.txt", "canary");
  };

  // Listed: the plain program alone, each other with its reason.
  FakeMoverFs listFs;
  makeDisk(listFs);
  TUnInstList programs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The row number in the name links a result back to its case.
    const std::wstring name = L"Program " + std::to_wstring(i);
    auto r = std::make_unique<tAG_UnInstData>();
    r->DisplayName = name;
    r->InstallLocation = cases[i].location;
    programs.Add(name, std::move(r));
  }
  const TMoverLists lists = FillMoverLists(programs, TMovedAppList(), folders, deny, listFs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::wstring name = L"Program " + std::to_wstring(i);
    // Shown if a program turns up in none of the refusals, which tells a missing entry from one
    // with the wrong reason.
    std::wstring why = L"(not refused)";
    for (const auto& [refused, reason] : lists.Refused)
      if (refused == name) why = reason;
    const bool movable = std::any_of(lists.Movable.begin(), lists.Movable.end(),
                                     [&](const tAG_MovedAppData& p) { return p.Name == name; });
    if (*c.listed == 0) {
      EXPECT_TRUE(movable) << WideToUtf8(c.location) << ": " << WideToUtf8(why);
    } else {
      EXPECT_FALSE(movable) << WideToUtf8(c.location) << " is offered";
      EXPECT_NE(why.find(c.listed), std::wstring::npos) << WideToUtf8(c.location) << ": " << WideToUtf8(why);
    }
  }

  // Moved: the plan itself judges the folder it is handed, whoever
  // listed it.
  for (const Case& c : cases) {
    // Names the location in each failure of this round, including those from checks that add no
    // text of their own.
    SCOPED_TRACE(WideToUtf8(c.location));
    FakeMoverFs fs;
    // Each row gets a fresh disk, so the control's move cannot influence another row.
    makeDisk(fs);
    const std::map<std::wstring, std::string> before = fs.Snapshot(L"C:\\");
    TMovedAppList list;
    TMoverStatus status;
    TJobContext moveJob;
    TMoverSeams seams{fs, list, status, moveJob, protect, {}, {}};
    tAG_MovedAppData program;
    program.Name = L"Sketch";
    program.SourcePath = c.location;
    const TMoveOutcome o = MoveProgram(seams, program);
    if (*c.moved != 0) {
      EXPECT_NE(o.Refusal.find(c.moved), std::wstring::npos) << WideToUtf8(o.Refusal);
      // The streamed text is evaluated only if the check fails, that is when the log has an entry;
      // front() is therefore not reached on an empty log.
      EXPECT_TRUE(fs.StepLog.empty()) << WideToUtf8(fs.StepLog.front());
      EXPECT_TRUE(fs.Snapshot(L"C:\\") == before) << "drive C: changed";
      EXPECT_TRUE(fs.Below(L"D:\\").empty() && fs.Below(L"E:\\").empty());
      EXPECT_FALSE(fs.ListSaved);
      continue;
    }
    // The control: it moves behind a junction, and back.
    ASSERT_EQ(o.Error, 0) << WideToUtf8(o.Refusal);
    EXPECT_TRUE(fs.Find(c.location)->IsLink());
    // Uses the same seams, and so the list into which the move has just written its record. With a
    // new list the move back would be refused as not listed.
    const TMoveOutcome back = MoveProgramBack(seams, program);
    ASSERT_EQ(back.Error, 0) << WideToUtf8(back.Refusal);
    EXPECT_TRUE(fs.Snapshot(L"C:\\") == before) << "the program did not come back as it was";
  }
}

// The cancel arrives in the middle of the copy, after the original has stepped aside, so the
// rollback has to undo the rename as well as the copy.
TEST(MoverPlan, ACancelDuringTheCopyDeletesTheCopyAndGivesTheNameBack) {
  MoveScene s;
  // Called by the fake disk as it copies a file. The job is cancelled from within the copy, as the
  // dialog's button would do from another thread.
  s.fs.OnCopy = [&](const std::wstring&) { s.job.Cancel(); };
  const TMoveOutcome o = s.Move();
  EXPECT_EQ(o.Error, 9);
  EXPECT_EQ(MoveErrorMessage(o.Error, false, L""), L"Operation was canceled by user.");
  s.ExpectWholeAtSourceOnly("cancel");
  EXPECT_FALSE(s.fs.Exists(kContainer));
}

// Repeats the move once for each step it takes, failing a different step each time, so a step
// added to the plan later is covered without changing the test.
TEST(MoverPlan, AFailureAtAnyStepOfAMoveKeepsTheProgramWholeInOnePlace) {
  // A run without failures, which gives the number of steps and their names for the messages
  // below.
  MoveScene probe;
  ASSERT_EQ(probe.Move().Error, 0);
  const int steps = probe.fs.Steps;
  // A move to a new container has eight steps besides the program's contents: note, container,
  // rename, folder, junction, list, delete, note. More than eight proves that copying is counted
  // too, so failures hit it as well.
  ASSERT_GT(steps, 8);
  for (int fail = 1; fail <= steps; ++fail) {
    MoveScene s;
    s.fs.FailAt = fail;
    const TMoveOutcome o = s.Move();
    const std::string step =
        "failing step " + std::to_string(fail) + " (" + WideToUtf8(probe.fs.StepLog[fail - 1]) + ")";
    // Required for success and failure alike. After success the path is a junction and the files
    // are read through it; after a rollback it is the original folder.
    EXPECT_EQ(s.fs.Snapshot(kSource), s.original) << step << ": the program is not whole at its old path";
    if (o.Error == 0) {
      // Only the last steps, the original's delete and the note's, may
      // fail after the move: the move stands and an old copy is named.
      EXPECT_GE(fail, steps - 1) << step;
      // If the delete fails, Leftover names the old copy that stayed. If only the removal of the
      // note fails, the original is already gone and nothing is named.
      EXPECT_EQ(o.Leftover, fail == steps ? L"" : L"C:\\Apps\\Tool (moving)") << step;
      EXPECT_TRUE(TMovedAppList(s.fs.SavedList).IsMoved(L"Tool")) << step;
    } else {
      EXPECT_TRUE(s.fs.Note.empty()) << step << ": the note of a move that was rolled back stays";
      // Stranded would name a copy that the rollback could not bring home; a single failing step
      // must not lead to that.
      EXPECT_TRUE(o.Stranded.empty()) << step;
      s.ExpectWholeAtSourceOnly(step);
      EXPECT_FALSE(s.fs.Exists(kContainer)) << step;
      // The rollback may save the list again, as long as the saved content is the old one.
      EXPECT_FALSE(s.fs.ListSaved && s.fs.SavedList != s.listBefore) << step << ": MovedAppList changed";
      EXPECT_EQ(s.list.Bytes(), s.listBefore) << step;
    }
  }
}

// A program moved earlier: its folder on D:, a junction at the old path,
// and its entry in MovedAppList.
struct MovedScene : MoveScene {
  MovedScene() {
    fs.AddFolder(kContainer);
    // The base constructor has put the program at its old path. It has to go to D: first, since
    // the link added next takes that same path.
    fs.Rename(kSource, L"D:\\TUninstaller Programs\\Tool");
    fs.AddLink(kSource, L"D:\\TUninstaller Programs\\Tool", true);
    TMovedAppEntry e;
    e.Name = L"Tool";
    e.Size = 8000;
    e.SourcePath = kSource;
    e.MoveToPath = L"D:\\TUninstaller Programs\\Tool";
    list.AddMoved(e);
    // Replaces the value from the base constructor, which does not yet have the entry for Tool.
    listBefore = list.Bytes();
    // The user's folder and the system folders that the refusal test names as planted targets;
    // they must exist, or those cases could be refused for a simpler reason.
    fs.AddFile(L"C:\\Users\\bob\\Documents\\letter.txt", "dear");
    fs.AddFolder(L"C:\\Windows\\Fonts");
    fs.AddFolder(L"C:\\Tools\\Tarnwell");
    // The setup itself used the fake disk and counted as steps. From zero, FailAt and EndAt mean
    // the steps of the tested call, and StepLog[n - 1] is the name of step n.
    fs.Steps = 0;
    fs.StepLog.clear();
    movedBefore = fs.Snapshot(L"D:\\TUninstaller Programs\\Tool");
    documentsBefore = fs.Snapshot(L"C:\\Users\\bob\\Documents");
  }
  std::map<std::wstring, std::string> movedBefore;
  std::map<std::wstring, std::string> documentsBefore;
};

// The way back, also with its exact order. The old path keeps working through the junction for as
// long as the copy takes.
TEST(MoverPlan, AMoveBackCopiesBesideRemovesTheJunctionAndOnlyThenDeletesTheMovedFolder) {
  MovedScene s;
  ASSERT_TRUE(s.fs.Find(kSource)->IsLink());
  ASSERT_EQ(s.movedBefore, s.original);
  const TMoveOutcome o = s.Back();
  ASSERT_EQ(o.Error, 0) << WideToUtf8(o.Refusal);
  EXPECT_EQ(o.Dest, kSource);
  EXPECT_FALSE(s.fs.Find(kSource)->IsLink());
  EXPECT_EQ(s.fs.Snapshot(kSource), s.original);
  EXPECT_FALSE(s.fs.Exists(L"D:\\TUninstaller Programs\\Tool"));
  EXPECT_FALSE(TMovedAppList(s.fs.SavedList).IsListed(L"Tool"));
  EXPECT_TRUE(TMovedAppList(s.fs.SavedList).IsListed(L"Other"));
  std::vector<std::wstring> order;
  for (const auto& step : s.fs.StepLog)
    if (!step.starts_with(L"copy") && !step.starts_with(L"mkdir C:\\Apps\\Tool (moving back)\\")) order.push_back(step);
  // The copy is built next to the old path under a temporary name, so what remains after it is an
  // unlink and a rename on one drive. The list is saved before the folder on D: is deleted; the
  // other way round, a failed save would leave a record that points to nothing.
  EXPECT_EQ(order, (std::vector<std::wstring>{
                       L"save MoveInProgress", L"mkdir C:\\Apps\\Tool (moving back)", L"unlink C:\\Apps\\Tool",
                       L"rename C:\\Apps\\Tool (moving back) -> C:\\Apps\\Tool", L"save MovedAppList",
                       L"deltree D:\\TUninstaller Programs\\Tool", L"remove MoveInProgress"}));
}

// The record decides which folder is copied and which is deleted, and it comes from a file that
// may be damaged or edited. Each case must be refused before the first step.
TEST(MoverPlan, AMoveBackRefusesDamagedRecordsAndAFolderInTheWay) {
  struct Case {
    const char* name;
    std::function<void(MovedScene&)> setup;
    const wchar_t* why;
  };
  const Case cases[] = {
      {"not listed", [](MovedScene& s) { s.list.RemoveMoved(L"Tool"); }, L"does not name"},
      {"no MoveToPath",
       [](MovedScene& s) { s.list = TMovedAppList("[AppMovedList]\nTool=1\n[Tool]\nSourcePath=C:\\Apps\\Tool\n"); },
       L"no MoveToPath"},
      {"the drive is gone",
       [](MovedScene& s) {
         s.list = TMovedAppList(
             "[AppMovedList]\nTool=1\n[Tool]\nSourcePath=C:\\Apps\\Tool\nMoveToPath=X:\\TUninstaller Programs\\Tool\n");
       },
       L"is the drive X:\\ connected"},
      {"a real folder at the old path",
       [](MovedScene& s) {
         // Removes the link and puts a real folder in its place. Its new.txt would be lost if the
         // plan removed whatever lies at the old path.
         s.fs.Erase(kSource);
         s.fs.AddFile(L"C:\\Apps\\Tool\\new.txt", "new");
       },
       L"a folder, not the link"},
      // A planted record: the user's Documents as the moved folder, to be
      // copied to a free name and deleted.
      {"a protected folder as the moved folder",
       [](MovedScene& s) {
         s.list = TMovedAppList(
             "[AppMovedList]\nTool=1\n[Tool]\nSourcePath=C:\\Apps\\Free\nMoveToPath=C:\\Users\\bob\\Documents\n");
       },
       L"it is the system folder C:\\Users\\bob\\Documents"},
      {"the same by its short name",
       [](MovedScene& s) {
         s.list = TMovedAppList(
             "[AppMovedList]\nTool=1\n[Tool]\nSourcePath=C:\\Apps\\Free\nMoveToPath=C:\\Users\\bob\\DOCUME~1\n");
         // The same planted folder under its short name. A comparison with the record's spelling
         // alone would not recognise it.
         s.longForms[L"C:\\Users\\bob\\DOCUME~1"] = L"C:\\Users\\bob\\Documents";
       },
       L"C:\\Users\\bob\\Documents"},
      {"an old path in the Windows folder",
       [](MovedScene& s) {
         s.list = TMovedAppList(
             "[AppMovedList]\nTool=1\n[Tool]\nSourcePath=C:\\Windows\\Fonts\nMoveToPath=D:\\TUninstaller Programs\\Tool\n");
       },
       L"lies in the system folder C:\\Windows"},
      {"an old path holding the program's own folder",
       [](MovedScene& s) {
         // C:\Tools is not protected by its own name, only because the tool's folder lies in it.
         s.list = TMovedAppList(
             "[AppMovedList]\nTool=1\n[Tool]\nSourcePath=C:\\Tools\nMoveToPath=D:\\TUninstaller Programs\\Tool\n");
       },
       L"uninstaller's folder"},
      {"a path whose long form cannot be read",
       [](MovedScene& s) { s.longForms[L"D:\\TUninstaller Programs\\Tool"] = L""; }, L"cannot be established"},
  };
  for (const Case& c : cases) {
    MovedScene s;
    c.setup(s);
    const std::string listBefore = s.list.Bytes();
    const TMoveOutcome o = s.Back();
    EXPECT_NE(o.Refusal.find(c.why), std::wstring::npos) << c.name << ": " << WideToUtf8(o.Refusal);
    EXPECT_TRUE(s.fs.StepLog.empty()) << c.name;
    EXPECT_EQ(s.list.Bytes(), listBefore) << c.name;
    // Both folders are compared, since the first holds the program and the second is what the
    // planted records aim at.
    EXPECT_EQ(s.fs.Snapshot(L"D:\\TUninstaller Programs\\Tool"), s.movedBefore) << c.name;
    EXPECT_EQ(s.fs.Snapshot(L"C:\\Users\\bob\\Documents"), s.documentsBefore) << c.name;
  }
}

// The counterpart for the way back: each step fails once, and the program must stay readable at
// its old path.
TEST(MoverPlan, AFailureAtAnyStepOfAMoveBackKeepsTheMovedProgram) {
  MovedScene probe;
  ASSERT_EQ(probe.Back().Error, 0);
  const int steps = probe.fs.Steps;
  for (int fail = 1; fail <= steps; ++fail) {
    MovedScene s;
    s.fs.FailAt = fail;
    const TMoveOutcome o = s.Back();
    const std::string step =
        "failing step " + std::to_string(fail) + " (" + WideToUtf8(probe.fs.StepLog[fail - 1]) + ")";
    EXPECT_EQ(s.fs.Snapshot(kSource), s.original) << step << ": the program is not whole at its old path";
    if (o.Error == 0) {
      // As with the move, only the last two steps, the delete on D: and the removal of the note,
      // may fail without undoing the rest.
      EXPECT_GE(fail, steps - 1) << step;
      EXPECT_EQ(o.Leftover, fail == steps ? L"" : L"D:\\TUninstaller Programs\\Tool") << step;
      continue;
    }
    EXPECT_TRUE(s.fs.Note.empty()) << step;
    EXPECT_TRUE(o.Stranded.empty()) << step;
    // Matters most for failures after the unlink: the rollback then has to make the junction anew
    // and not merely delete its copy.
    EXPECT_TRUE(s.fs.Find(kSource)->IsLink()) << step << ": the junction is not in place";
    EXPECT_EQ(s.fs.Snapshot(L"D:\\TUninstaller Programs\\Tool"), s.movedBefore) << step;
    EXPECT_EQ(s.fs.Below(L"C:\\Apps"), std::vector<std::wstring>{kSource}) << step << ": a partial copy is left";
    EXPECT_EQ(s.list.Bytes(), s.listBefore) << step;
    EXPECT_FALSE(s.fs.ListSaved && s.fs.SavedList != s.listBefore) << step;
  }
}

TEST(MoverPlan, AMoveBackWithoutRoomOrWithAStuckLinkChangesNothing) {
  {
    MovedScene s;
    // The record gives 8000 bytes, and with 1 MiB on top 1056576 are needed. C: reports 1056575,
    // one less.
    s.fs.Free[L"c:\\"] = 8000 + 1048575;
    EXPECT_EQ(s.Back().Error, 3);
    EXPECT_TRUE(s.fs.StepLog.empty());
  }
  MovedScene s;
  s.fs.Find(kSource)->InUse = true;  // a link no call removes (Wine's Unix folder links)
  const TMoveOutcome o = s.Back();
  // The copy was already complete when the link refused to go. Error 6 is reported, the copy is
  // removed, and the program stays on D: behind its link.
  EXPECT_EQ(o.Error, 6);
  EXPECT_EQ(MoveErrorMessage(o.Error, true, L""), L"Can not move program back: can not delete the source link folder.");
  EXPECT_EQ(s.fs.Below(L"C:\\Apps"), std::vector<std::wstring>{kSource});
  EXPECT_EQ(s.fs.Snapshot(L"D:\\TUninstaller Programs\\Tool"), s.movedBefore);
  EXPECT_EQ(s.list.Bytes(), s.listBefore);
}

// ---- a move cut short, and the next start

// The list as the next start reads it: the last one saved, else the one
// the move began with.
TMovedAppList ListOnDisk(const MoveScene& s) { return TMovedAppList(s.fs.ListSaved ? s.fs.SavedList : s.listBefore); }

// Runs the next start's recovery on the disk a run left; a recovery that is
// itself cut short at `endRecoveryAt` (counted from its first step) is
// followed by another, as the start after it would.
TMoveRecovery NextStart(MoveScene& s, int endRecoveryAt) {
  // Starts from the list on the disk and not from s.list, because memory is lost when a process
  // ends.
  TMovedAppList list = ListOnDisk(s);
  if (endRecoveryAt > 0) {
    // The fake's counter runs on from the interrupted move, so the limit is set relative to it.
    // After a move cut at step 5, the value 2 means the second step of the recovery.
    s.fs.EndAt = s.fs.Steps + endRecoveryAt;
    try {
      // The recovery may need fewer steps than the limit and then ends normally, which is why the
      // exception is caught but not demanded.
      RecoverInterruptedMove(s.fs, list);
    } catch (const remover_test::FakeProcessEnded&) {
    }
    list = ListOnDisk(s);
  }
  // Zero switches the cut off, so this recovery runs to its end.
  s.fs.EndAt = 0;
  const TMoveRecovery r = RecoverInterruptedMove(s.fs, list);
  // Brings the saved bytes in line with the list as the recovery left it, so a later ListOnDisk
  // sees that state. If nothing was ever saved, ListOnDisk keeps giving the list from before.
  if (s.fs.ListSaved) s.fs.SavedList = list.Bytes();
  return r;
}

// Ends the process before each step of a move in turn, then lets the next start clean up. Unlike a
// failing step, a dead process rolls nothing back itself, so the note and the disk are all the
// recovery has.
TEST(MoverRecovery, AMoveCutShortAtAnyStepIsFoundWholeInOnePlaceAtTheNextStart) {
  MoveScene probe;
  ASSERT_EQ(probe.Move().Error, 0);
  const int steps = probe.fs.Steps;
  for (int end = 1; end <= steps; ++end) {
    // 0 lets the recovery run through; 1 to 3 end it before that step and start it again. The
    // recovery must therefore keep its note until it is done, and each of its steps must bear
    // repeating.
    for (int endRecovery : {0, 1, 2, 3}) {
      const std::string step = "cut short before step " + std::to_string(end) + " (" +
                               WideToUtf8(probe.fs.StepLog[end - 1]) + "), recovery cut at " +
                               std::to_string(endRecovery);
      MoveScene s;
      s.fs.EndAt = end;
      // Demands that the cut really happened, or the rest would only be testing a finished move.
      EXPECT_THROW(s.Move(), remover_test::FakeProcessEnded) << step;
      const TMoveRecovery r = NextStart(s, endRecovery);
      EXPECT_NE(r.Kind, TMoveRecovery::TKind::Stranded) << step;
      EXPECT_NE(r.Kind, TMoveRecovery::TKind::Unusable) << step << ": " << WideToUtf8(r.Text);
      EXPECT_TRUE(s.fs.Note.empty()) << step << ": the note stays";
      EXPECT_EQ(s.fs.Snapshot(kSource), s.original) << step << ": the program is not whole at its old path";
      const TMovedAppList list = ListOnDisk(s);
      // The saved list decides between the two outcomes: if it names the program, the move is
      // completed, otherwise it is undone. Nothing in between is accepted.
      if (list.IsMoved(L"Tool")) {
        // The move had recorded itself: it stands, and nothing else is left.
        EXPECT_TRUE(s.fs.Find(kSource)->IsLink()) << step;
        EXPECT_EQ(s.fs.Below(L"C:\\Apps"), std::vector<std::wstring>{kSource}) << step << ": the original stays";
      } else {
        s.ExpectWholeAtSourceOnly(step);
        EXPECT_FALSE(s.fs.Exists(kContainer)) << step << ": the folder made for the move stays";
        EXPECT_FALSE(s.fs.Exists(L"E:\\TUninstaller Programs")) << step;
        EXPECT_EQ(list.Bytes(), s.listBefore) << step << ": MovedAppList changed";
      }
      // What the start said matches what it did, once.
      if (end == 1) {
        // The first step is saving the note itself. Ended before it, nothing has changed and there
        // is nothing to report.
        EXPECT_EQ(r.Kind, TMoveRecovery::TKind::None) << step;
      } else if (endRecovery == 0) {
        // Checked only for an uninterrupted recovery. After a cut one, the second may find less to
        // do, or nothing, and its report can differ.
        EXPECT_EQ(r.Name, L"Tool") << step;
        EXPECT_NE(r.Text.find(list.IsMoved(L"Tool") ? L"has been finished" : L"has been rolled back"),
                  std::wstring::npos)
            << step << ": " << WideToUtf8(r.Text);
      }
      // One more start must find nothing to do; a user should not get the same message again.
      TMovedAppList again = ListOnDisk(s);
      EXPECT_EQ(RecoverInterruptedMove(s.fs, again).Kind, TMoveRecovery::TKind::None) << step;
    }
  }
}

// The same double loop for the way back. Here a record that is still in the list means that the
// move back was undone, and a missing one that it stands.
TEST(MoverRecovery, AMoveBackCutShortAtAnyStepIsFoundWholeInOnePlaceAtTheNextStart) {
  MovedScene probe;
  ASSERT_EQ(probe.Back().Error, 0);
  const int steps = probe.fs.Steps;
  for (int end = 1; end <= steps; ++end) {
    for (int endRecovery : {0, 1, 2, 3}) {
      const std::string step = "cut short before step " + std::to_string(end) + " (" +
                               WideToUtf8(probe.fs.StepLog[end - 1]) + "), recovery cut at " +
                               std::to_string(endRecovery);
      MovedScene s;
      s.fs.EndAt = end;
      EXPECT_THROW(s.Back(), remover_test::FakeProcessEnded) << step;
      const TMoveRecovery r = NextStart(s, endRecovery);
      EXPECT_EQ(r.Kind == TMoveRecovery::TKind::Stranded || r.Kind == TMoveRecovery::TKind::Unusable, false)
          << step << ": " << WideToUtf8(r.Text);
      EXPECT_TRUE(s.fs.Note.empty()) << step;
      EXPECT_EQ(s.fs.Snapshot(kSource), s.original) << step << ": the program is not whole at its old path";
      const TMovedAppList list = ListOnDisk(s);
      if (list.IsMoved(L"Tool")) {
        EXPECT_TRUE(s.fs.Find(kSource)->IsLink()) << step;
        EXPECT_EQ(s.fs.Snapshot(L"D:\\TUninstaller Programs\\Tool"), s.movedBefore) << step;
        // Undone means that the list on the disk is the old one byte for byte, not just that Tool
        // is in it.
        EXPECT_EQ(list.Bytes(), s.listBefore) << step;
      } else {
        EXPECT_FALSE(s.fs.Find(kSource)->IsLink()) << step;
        EXPECT_FALSE(s.fs.Exists(L"D:\\TUninstaller Programs\\Tool")) << step << ": the moved folder stays";
        EXPECT_TRUE(list.IsListed(L"Other")) << step;
      }
      // Together with the loop below this excludes a leftover "Tool (moving back)" beside the
      // program.
      EXPECT_EQ(s.fs.Below(L"C:\\Apps").front(), kSource) << step;
      for (const std::wstring& p : s.fs.Below(L"C:\\Apps"))
        EXPECT_TRUE(p == kSource || p.starts_with(std::wstring(kSource) + L"\\")) << step << ": " << WideToUtf8(p);
    }
  }
}

TEST(MoverRecovery, ANoteTheMoverCouldNotHaveWrittenTouchesNothing) {
  // A move cut short after the original stepped aside, so a usable note
  // would rename and delete; each damaged form of it must not.
  const auto line = [](const std::wstring& key, const std::wstring& value) { return key + L"=" + value + L"\r\n"; };
  struct Case {
    const char* what;
    std::wstring key;  // replaced in the note ("" = the note is unreadable)
    std::wstring value;
    const wchar_t* why;
  };
  // Each row spoils one key. Beside must be the source path with the mover's own suffix, alone or
  // with a number; MoveToPath must lie inside a folder for moved programs, without "..". The
  // recovery renames and deletes what these keys name, so a looser check would let a damaged note
  // reach foreign folders. The last row has no key and stands for a note that another run holds.
  const Case cases[] = {
      {"Beside elsewhere", L"Beside", L"C:\\Users\\Pat\\Documents", L"Beside"},
      {"Beside an unrelated name", L"Beside", L"C:\\Apps\\Other (moving)", L"Beside"},
      {"Beside with a suffix that is no number", L"Beside", L"C:\\Apps\\Tool (moving) x", L"Beside"},
      {"MoveToPath outside the moved programs", L"MoveToPath", L"C:\\Windows\\System32", L"MoveToPath"},
      {"MoveToPath the folder of moved programs itself", L"MoveToPath", L"D:\\TUninstaller Programs", L"MoveToPath"},
      {"MoveToPath with a dot-dot", L"MoveToPath", L"D:\\TUninstaller Programs\\..\\Data", L"MoveToPath"},
      {"SourcePath relative", L"SourcePath", L"Apps\\Tool", L"SourcePath"},
      {"SourcePath a drive root", L"SourcePath", L"C:\\", L"SourcePath"},
      {"an unknown direction", L"Direction", L"sideways", L"Direction"},
      {"a name the list cannot hold", L"Program Name", L"Tool=1", L"\"=\""},
      {"another run holds it", L"", L"another run of the mover is moving a program", L"another run"},
  };
  for (const Case& c : cases) {
    MoveScene s;
    s.fs.EndAt = 4;  // after the note, the folder for moved programs and the rename
    EXPECT_THROW(s.Move(), remover_test::FakeProcessEnded) << c.what;
    // Makes sure the original has stepped aside. Otherwise a recovery that did nothing would be
    // right for any note, and the test would show nothing.
    ASSERT_TRUE(s.fs.Exists(L"C:\\Apps\\Tool (moving)")) << c.what;
    std::wstring text = L"[MoveInProgress]\r\n";
    // Builds the note as the interrupted move would have left it and exchanges just the one value
    // of the row, so the refusal can come only from that.
    for (const auto& [key, value] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"Direction", L"move"},
                                                            {L"Program Name", L"Tool"},
                                                            {L"SourcePath", kSource},
                                                            {L"Beside", L"C:\\Apps\\Tool (moving)"},
                                                            {L"MoveToPath", L"D:\\TUninstaller Programs\\Tool"},
                                                            {L"MadeContainer", L"1"}})
      text += line(key, key == c.key ? c.value : value);
    if (c.key.empty())
      s.fs.NoteWhy = c.value;
    else
      s.fs.Note = WideToUtf8(text);
    // The note has to survive unchanged: it is the only record of where the original now is.
    const std::string noteBefore = s.fs.Note;
    const int stepsBefore = s.fs.Steps;
    TMovedAppList list = ListOnDisk(s);
    const TMoveRecovery r = RecoverInterruptedMove(s.fs, list);
    EXPECT_EQ(r.Kind, TMoveRecovery::TKind::Unusable) << c.what;
    EXPECT_NE(r.Text.find(c.why), std::wstring::npos) << c.what << ": " << WideToUtf8(r.Text);
    // The counter and not the disk is compared, so even a step that was tried and undone would
    // show.
    EXPECT_EQ(s.fs.Steps, stepsBefore) << c.what << ": " << WideToUtf8(s.fs.StepLog.back());
    EXPECT_EQ(s.fs.Note, noteBefore) << c.what;
    // While the note waits, no new move or move back starts over it.
    s.fs.EndAt = 0;
    // A different name, so the refusal comes from the waiting note and not from the program it
    // describes. A second move would have to overwrite that note.
    s.program.Name = L"Another";
    const TMoveOutcome o = s.Move();
    EXPECT_NE(o.Refusal.find(L"cut short"), std::wstring::npos) << c.what << ": " << WideToUtf8(o.Refusal);
    EXPECT_EQ(s.fs.Steps, stepsBefore) << c.what;
  }
  // The note as written round-trips through its reader.
  TMoveNote written{false, L"Tool", kSource, L"C:\\Apps\\Tool (moving) 2", L"E:\\TUninstaller Programs\\Tool 1", true};
  TMoveNote read;
  // An empty result means the note was accepted. Its Beside ends in "(moving) 2", so this also
  // shows that the numbered form passes the suffix check that the rows above fail.
  EXPECT_EQ(ParseMoveNote(written.Bytes(), read), L"");
  EXPECT_EQ(read.Bytes(), written.Bytes());
}

// The program's disk cannot hold the link folder a moved program leaves at
// its old place: the move rolls back and says that is why, instead of the
// failed link's "reboot your PC", which would not help; the dialog shows
// it with where the program is.
TEST(MoverPlan, ADiskThatCannotHoldAJunctionIsNamedAsTheCauseAndChangesNothing) {
  MoveScene s;
  // The link step comes after the copy, so the failure shows late and there is a complete copy to
  // remove again.
  s.fs.NoJunctions = true;
  const TMoveOutcome o = s.Move();
  EXPECT_EQ(o.Error, kMoveErrorNoJunction);
  // CurrentMoveText holds the drive at this point, "C:\", and the text is built around it. The
  // drive is the program's own, since the junction would be made there and not on the target.
  const std::wstring text = MoveErrorMessage(o.Error, false, s.status.CurrentMoveText);
  EXPECT_EQ(text,
            L"Can not move your program: the disk \"C:\\\" can not hold a link folder (a directory junction), "
            L"which takes the program's place there once it is moved.\r\n"
            L"The program was not moved.");
  EXPECT_EQ(text.find(L"reboot"), std::wstring::npos);
  s.ExpectWholeAtSourceOnly("no junction");
  EXPECT_FALSE(s.fs.Exists(kContainer));
  EXPECT_FALSE(s.fs.ListSaved);
  // Goes through the same steps as the dialog, to show that the special text also reaches the
  // user.
  NoteMoveFailure(s.status, o, s.program, false);
  const TMoverDialogView view = MoverDialogView(s.status);
  EXPECT_NE(view.Message.find(L"can not hold a link folder"), std::wstring::npos) << WideToUtf8(view.Message);
  EXPECT_NE(view.Message.find(std::wstring(L"The program is still in: ") + kSource), std::wstring::npos)
      << WideToUtf8(view.Message);
}

TEST(MoverPlan, ADriveThatFillsDuringTheCopySaysSoAndChangesNothing) {
  MoveScene s;
  // Free still reports enough, so the check before the copy passes. Room is what the fake really
  // lets be written; it runs out after 4000 bytes, in the middle of the program.
  s.fs.Room[L"d:\\"] = 4000;  // room reported, but not there
  const TMoveOutcome o = s.Move();
  // A code of its own, apart from error 3 of the check made beforehand, because the text has to
  // name the disk that filled up.
  EXPECT_EQ(o.Error, kMoveErrorDiskFull);
  EXPECT_EQ(MoveErrorMessage(o.Error, false, s.status.CurrentMoveText),
            L"Can not move your program: the disk \"D:\\\" is full.\r\nTry to free some disk space and try again.");
  s.ExpectWholeAtSourceOnly("disk full");
  EXPECT_FALSE(s.fs.Exists(kContainer));
  EXPECT_FALSE(s.fs.ListSaved);

  // On the way back the disk that fills is C:, where the copy beside the old path is written.
  MovedScene b;
  b.fs.Room[L"c:\\"] = 100;
  const TMoveOutcome back = b.Back();
  EXPECT_EQ(back.Error, kMoveErrorDiskFull);
  EXPECT_EQ(MoveErrorMessage(back.Error, true, b.status.CurrentMoveText),
            L"Can not move program back: the disk \"C:\\\" is full.\r\nTry to free some disk space and try again.");
  // The copy failed before the junction was touched, so the program is still reached through it,
  // and the partial copy is gone.
  EXPECT_TRUE(b.fs.Find(kSource)->IsLink());
  EXPECT_EQ(b.fs.Below(L"C:\\Apps"), std::vector<std::wstring>{kSource});
}

}  // namespace
