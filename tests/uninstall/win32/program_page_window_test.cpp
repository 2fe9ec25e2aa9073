// The installed-programs page under Xvfb, over entries the test writes into
// the user's Uninstall key, driven by calls and messages as the page's
// buttons make them, with the boxes answered through their windows with
// real input: the standard uninstall of a program whose
// uninstaller respawns from the temporary folder (the notice, the wait for
// the copy, the reload with the scroll position kept), a command naming no
// file (the Yes/No box offering to remove the entry), a search row making
// its program current, and a picture of each of the four views.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/form.h"
#include "testkit/box_windows.h"
#include "testkit/goto_targets.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "treeview/core/scroll_math.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/find_program_frm.h"
#include "uninstall/forms/tarnwell_uninstaller_frm.h"
using namespace base;
using namespace ui;
using namespace treeview;
using namespace uninstall;

namespace {

const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void AddEntry(const std::wstring& key, const std::wstring& name, const std::wstring& command) {
  HKEY k = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (kUninstall + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
            ERROR_SUCCESS);
  const auto set = [k](const wchar_t* value, const std::wstring& data) {
    ::RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  };
  set(L"DisplayName", name);
  set(L"UninstallString", command);
  ::RegCloseKey(k);
}

bool KeyExists(const std::wstring& key) {
  HKEY k = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, (kUninstall + key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  ::RegCloseKey(k);
  return true;
}

// Chooses a path of items of the next popup menu of this thread with the
// mouse: each item clicked at its place once the menu holding it shows
// (an item that opens a submenu, then an item of it).
class ChooseMenuPath {
 public:
  explicit ChooseMenuPath(std::vector<const TMenuItem*> path) : path_(std::move(path)) {
    Self() = this;
    timer_ = ::SetTimer(nullptr, 0, 50, &Tick);
  }
  ~ChooseMenuPath() {
    ::KillTimer(nullptr, timer_);
    Self() = nullptr;
  }
  bool Done() const { return next_ == path_.size(); }

 private:
  static ChooseMenuPath*& Self() {
    static ChooseMenuPath* self = nullptr;
    return self;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ChooseMenuPath* self = Self();
    if (!self || self->Done()) return;
    for (HWND menu = ::FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu;
         menu = ::FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
      if (!::IsWindowVisible(menu)) continue;
      HMENU items = reinterpret_cast<HMENU>(::SendMessageW(menu, 0x01E1 /*MN_GETHMENU*/, 0, 0));
      for (int i = 0; items && i < ::GetMenuItemCount(items); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        RECT r{};
        if (!::GetMenuItemInfoW(items, static_cast<UINT>(i), TRUE, &info) ||
            info.dwItemData != reinterpret_cast<ULONG_PTR>(self->path_[self->next_]) ||
            !::GetMenuItemRect(nullptr, items, static_cast<UINT>(i), &r))
          continue;
        ++self->next_;
        testkit::MouseClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return;
      }
    }
  }
  std::vector<const TMenuItem*> path_;
  size_t next_ = 0;
  UINT_PTR timer_ = 0;
};

int ItemOf(const Tfrm_TarnwellUninstaller& page, const std::wstring& name) {
  for (int i = 0; i < page.InstalledPrograms.Count(); ++i)
    if (page.InstalledPrograms.Record(i).DisplayName == name) return i;
  return -1;
}

class ProgramPageWindow : public testing::Test {
 protected:
  void SetUp() override {
    // Each test has keys of its own in the one registry.
    const char* test = testing::UnitTest::GetInstance()->current_test_info()->name();
    tag_ = L"TwPage" + std::wstring(test, test + 6);
    for (int i = 0; i < 40; ++i) {
      wchar_t n[8];
      std::swprintf(n, 8, L"%02d", i);
      AddEntry(tag_ + L"Program" + n, tag_ + L" Program " + n, L"C:\\windows\\system32\\cmd.exe /c exit");
    }
  }
  void TearDown() override {
    boxes_.reset();
    HKEY k = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kUninstall.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    wchar_t name[256];
    std::vector<std::wstring> ours;
    for (DWORD i = 0, size = 256;
         ::RegEnumKeyExW(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i, size = 256)
      if (std::wstring_view(name).substr(0, tag_.size()) == tag_) ours.push_back(name);
    for (const std::wstring& key : ours) ::RegDeleteTreeW(k, key.c_str());
    ::RegCloseKey(k);
  }
  // The buttons to press in the boxes to come, one a box.
  void Answer(std::initializer_list<const wchar_t*> buttons) {
    boxes_.reset();
    boxes_ = std::make_unique<testkit::BoxWindows>();
    for (const wchar_t* b : buttons) boxes_->Then({L"", std::vector<std::wstring>{b}});
  }
  // The boxes come to `count` with no trouble answering them, and the last
  // is a notice whose text starts with `start`, closed with `answer`.
  void ExpectLastNotice(int count, const std::wstring& start, const wchar_t* answer) {
    EXPECT_EQ(boxes_->Problems(), "");
    ASSERT_EQ(boxes_->Count(), count);
    const testkit::BoxWindows::Seen& box = boxes_->Windows()[count - 1];
    EXPECT_EQ(box.caption, L"Notice");
    EXPECT_EQ(box.text.rfind(start, 0), 0u) << WideToUtf8(box.text);
    EXPECT_EQ(box.answer, answer);
  }
  // Makes the page in a window of its own, in `mode`, and fills it.
  void Open(int mode) {
    mode_ = mode;
    page_ = std::make_unique<Tfrm_TarnwellUninstaller>(TProgramPageSettings{mode_, hideUpdates_, hideInvalid_},
                                                       Tfrm_TarnwellUninstaller::Options{dir_ / L"BackUpDir"});
    host_.SetBounds(0, 0, 720, 480);
    page_->SetParent(&host_.Client());
    page_->SetAlign(TAlign::alClient);
    host_.Show();
    ::SetWindowPos(host_.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    page_->Show();
    ASSERT_TRUE(testkit::PumpUntil([&] { return Ours() >= 40; }, 15000));
  }
  // The programs of this test the page lists.
  int Ours() const {
    int n = 0;
    for (int i = 0; i < page_->InstalledPrograms.Count(); ++i)
      n += page_->InstalledPrograms.Record(i).DisplayName.rfind(tag_, 0) == 0;
    return n;
  }

  std::wstring tag_;
  testkit::ScratchDir dir_;
  std::unique_ptr<testkit::BoxWindows> boxes_;
  int32_t mode_ = 3;
  bool hideUpdates_ = false, hideInvalid_ = false;
  TForm host_;
  std::unique_ptr<Tfrm_TarnwellUninstaller> page_;
};

TEST_F(ProgramPageWindow, UninstallWaitsForTheRespawnedCopyAndReloadsKeepingTheScroll) {
  testkit::UseOwnDesktop();
  const std::wstring marker = dir_ / L"respawn-ended.txt";
  AddEntry(tag_ + L"Respawn", tag_ + L" Respawn",
           L"\"" + testkit::BinFolder() + L"uninstall_test_respawn.exe\" \"" + marker +
               L"\" --child-ms 1500 --remove-key HKCU\\" + kUninstall + tag_ + L"Respawn");
  ASSERT_NO_FATAL_FAILURE(Open(3));
  Answer({L"OK"});
  const int item = ItemOf(*page_, tag_ + L" Respawn");
  ASSERT_GE(item, 0);
  page_->SelectProgram(item);
  ASSERT_EQ(page_->CurrentItem().Row, item);
  TProgramListTree& tree = *page_->tls_SoftUninstall;
  ASSERT_NE(tree.OffsetY, 0) << "the list should have scrolled to the program";
  // A position inside the list, which the loss of the last rows cannot clamp.
  tree.SetScrollOffsetY(tree.OffsetY / 2);
  const int scrolled = tree.OffsetY;
  ASSERT_LT(scrolled, -100);
  ASSERT_EQ(Ours(), 41);

  page_->Uninstall1Click();
  EXPECT_TRUE(testkit::Exists(marker)) << "the page went on before the respawned copy ended";
  EXPECT_FALSE(KeyExists(tag_ + L"Respawn"));
  EXPECT_EQ(Ours(), 40) << "the list was not read again";
  EXPECT_EQ(ItemOf(*page_, tag_ + L" Respawn"), -1);
  // The view keeps its place; other tests' entries in the same registry may
  // have gone meanwhile, and a list that became shorter than the place
  // holds the view at its end.
  EXPECT_EQ(tree.OffsetY, ClampScrollOffset(scrolled, tree.ClientHeight(), tree.FullRangeY()));
  EXPECT_NE(tree.OffsetY, 0) << "the reload scrolled back to the top";
  ExpectLastNotice(1, L"Notice: It is about to call the uninstaller of \"" + tag_ + L" Respawn\"", L"OK");
}

TEST_F(ProgramPageWindow, ACommandNamingNoFileOffersToRemoveTheEntry) {
  testkit::UseOwnDesktop();
  AddEntry(tag_ + L"NoFile", tag_ + L" No File", L"C:\\no such folder\\un.exe /S");
  ASSERT_NO_FATAL_FAILURE(Open(3));
  const int item = ItemOf(*page_, tag_ + L" No File");
  ASSERT_GE(item, 0);

  // "No": the entry stays.
  Answer({L"OK", L"No"});
  page_->SelectProgram(item);
  page_->Uninstall1Click();
  ASSERT_NO_FATAL_FAILURE(
      ExpectLastNotice(2, L"An error occurred while trying to remove " + tag_ + L" No File.", L"No"));
  EXPECT_TRUE(KeyExists(tag_ + L"NoFile"));

  // "Yes": removed after its backup, which lands in Reg Scan.
  Answer({L"OK", L"Yes"});
  page_->SelectProgram(ItemOf(*page_, tag_ + L" No File"));
  page_->Uninstall1Click();
  EXPECT_FALSE(KeyExists(tag_ + L"NoFile"));
  EXPECT_EQ(ItemOf(*page_, tag_ + L" No File"), -1);
  WIN32_FIND_DATAW found{};
  HANDLE h = ::FindFirstFileW((dir_ / L"BackUpDir\\Reg Scan\\*.Reg").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no backup of the removed entry";
  ::FindClose(h);
  const std::wstring key = L"[HKEY_CURRENT_USER\\" + kUninstall + tag_ + L"NoFile]";
  const std::string utf16(reinterpret_cast<const char*>(key.data()), key.size() * sizeof(wchar_t));
  EXPECT_NE(testkit::ReadFileBytes(dir_ / (L"BackUpDir\\Reg Scan\\" + std::wstring(found.cFileName))).find(utf16),
            std::string::npos)
      << "the backup lacks the entry's key";
}

TEST_F(ProgramPageWindow, ASearchRowMakesItsProgramCurrent) {
  testkit::UseOwnDesktop();
  ASSERT_NO_FATAL_FAILURE(Open(3));
  const int item = ItemOf(*page_, tag_ + L" Program 33");
  ASSERT_GE(item, 0);
  // The search window, its text typed and "Search" pressed, with real input.
  ASSERT_EQ(testkit::ClickControl(page_->btn_FindProgram->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return FindProgramWindow() != nullptr; }, 10000)) << "no search window";
  TFrm_FindDllProc* find = FindProgramWindow();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(find->Handle()) != FALSE; }));
  ::SetWindowPos(find->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_EQ(testkit::ClickControl(find->e_Find->Handle()), "");
  testkit::TypeText(tag_ + L" Program 33");
  ASSERT_TRUE(testkit::PumpUntil([&] { return find->e_Find->Text() == tag_ + L" Program 33"; }));
  ASSERT_EQ(testkit::ClickControl(find->btn_Search->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return find->Results().size() == 1; }, 10000)) << find->Results().size();
  TStringTreeList& rows = *find->tlv_FndRetLst;
  PTreeNode row = rows.GetFirstNode();
  ASSERT_NE(row, nullptr);
  const RECT r = rows.GetNodeDisplayRect(row, 0, false);
  ASSERT_EQ(testkit::ClickClientPoint(rows.Handle(), r.left + 10, (r.top + r.bottom) / 2), "");
  EXPECT_TRUE(testkit::PumpUntil([&] { return page_->CurrentItem().Row == item; }))
      << "current row " << page_->CurrentItem().Row << ", expected " << item;
  // The search window keeps the activation: the page's window, brought
  // over it, would take the second press of a double click.
  testkit::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(::GetActiveWindow(), find->Handle()) << "the pick activated the page's window";
  // A reload empties the results, whose rows point into the old list.
  page_->Refresh1Click(true);
  EXPECT_TRUE(find->Results().empty());
  ::DestroyWindow(find->Handle());
}

// Goto... > Registry Path, chosen with the mouse from the program's menu,
// opens the system registry editor at the program's Uninstall entry.
TEST_F(ProgramPageWindow, GotoRegistryPathOpensTheEditorAtTheEntry) {
  testkit::UseOwnDesktop();
  testkit::RegistryEditorCloser closeEditor;
  AddEntry(tag_ + L"Goto Entry", tag_ + L" Goto Entry", L"C:\\windows\\system32\\cmd.exe /c exit");
  ASSERT_NO_FATAL_FAILURE(Open(3));
  const int item = ItemOf(*page_, tag_ + L" Goto Entry");
  ASSERT_GE(item, 0);
  page_->SelectProgram(item);
  TProgramListTree& tree = *page_->tls_SoftUninstall;
  PTreeNode node = tree.RootNodeAt(item);
  ASSERT_NE(node, nullptr);
  const RECT r = tree.GetNodeDisplayRect(node, 0, false);
  ChooseMenuPath choose({page_->Goto1, page_->tmi_RegPath});
  ASSERT_EQ(testkit::ClickClientPoint(tree.Handle(), r.left + 40, (r.top + r.bottom) / 2, testkit::MouseButton::Right),
            "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return choose.Done(); }, 20000)) << "the menu did not show its items";
  const std::wstring key = L"HKEY_CURRENT_USER\\" + kUninstall + tag_ + L"Goto Entry";
  EXPECT_TRUE(testkit::PumpUntil([&] { return testkit::RegistryEditorKey() == key; }, 40000))
      << "the editor shows " << WideToUtf8(testkit::RegistryEditorKey());
}

// In Icons view the program clicked is marked as the current one: its
// cell shows the selection's colour, as it does in the other views.
TEST_F(ProgramPageWindow, TheClickedIconIsMarkedInIconsView) {
  testkit::UseOwnDesktop();
  ASSERT_NO_FATAL_FAILURE(Open(1));
  TProgramListTree& tree = *page_->tls_SoftUninstall;
  PTreeNode row = tree.RootNodeAt(2);
  ASSERT_NE(row, nullptr);
  const RECT cell = tree.GetNodeDisplayRect(row, 1, false);
  ASSERT_GT(cell.right - cell.left, 20);
  // Marked: the selection's blue within the cell, on the screen.
  const auto marked = [&] {
    const testkit::Pixels shot = testkit::ScreenPixels(tree.Handle());
    int blue = 0;
    for (int y = std::max<int>(cell.top, 0); y < std::min<int>(cell.bottom, shot.height); ++y)
      for (int x = std::max<int>(cell.left, 0); x < std::min<int>(cell.right, shot.width); ++x)
        blue += shot.At(x, y) == RGB(0, 0, 255);
    return blue;
  };
  const int before = marked();
  ASSERT_EQ(testkit::ClickClientPoint(tree.Handle(), (cell.left + cell.right) / 2, cell.top + 16), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return page_->CurrentItem().Row == 2 && page_->CurrentItem().Column == 1; }))
      << page_->CurrentItem().Row << "," << page_->CurrentItem().Column;
  EXPECT_TRUE(testkit::PumpUntil([&] { return marked() > before + 40; }, 5000)) << "blue pixels " << marked();
  // The picture too: blended with the selection's blue.
  const RECT icon = tree.GetModeRect(1, 1 /*mrIcon*/, cell);
  const auto bluish = [&] {
    const testkit::Pixels shot = testkit::ScreenPixels(tree.Handle());
    int n = 0;
    for (int y = std::max<int>(icon.top, 0); y < std::min<int>(icon.bottom, shot.height); ++y)
      for (int x = std::max<int>(icon.left, 0); x < std::min<int>(icon.right, shot.width); ++x) {
        const COLORREF c = shot.At(x, y);
        n += GetBValue(c) > GetRValue(c) + 60 && GetBValue(c) > GetGValue(c) + 60;
      }
    return n;
  };
  EXPECT_TRUE(testkit::PumpUntil([&] { return bluish() > 40; }, 5000)) << "blue pixels in the icon " << bluish();
  testkit::KeepWindowShot(host_.Handle(), L"program_page_icons_selected");
}

TEST_F(ProgramPageWindow, EachViewIsKeptAsAScreenshot) {
  ASSERT_NO_FATAL_FAILURE(Open(3));
  const wchar_t* const names[4] = {L"program_page_titles", L"program_page_icons", L"program_page_list",
                                   L"program_page_details"};
  const std::wstring folder = testkit::BinFolder() + L"..\\screenshots";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  for (int mode = 0; mode < 4; ++mode) {
    TMenuItem& item = *page_->tmi_ViewStyles[static_cast<size_t>(mode)];
    page_->tmi_TitlesClick(item);
    EXPECT_EQ(page_->DisplayMode(), mode);
    EXPECT_EQ(mode_, mode) << "the mode is written back to the settings record";
    ::RedrawWindow(host_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // As the list paints itself: another test's window on the shared
    // screen cannot hide it.
    const testkit::Pixels shot = testkit::PrintedPixels(page_->tls_SoftUninstall->Handle());
    // Something besides the background is drawn: the programs.
    size_t inked = 0;
    for (uint32_t px : shot.bgra) inked += (px & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(inked, shot.bgra.size() / 100) << "mode " << mode << " drew next to nothing";
    EXPECT_TRUE(testkit::SaveBmp(shot, folder + L"\\" + names[mode] + L".bmp"));
  }
}

}  // namespace
