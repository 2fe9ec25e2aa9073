// The skins and the caption band under Wine: the picture store with the
// build's pictures and with damaged skin folders, ApplySkin on a window of
// the main window's parts, and MainWndProc's non-client area, hit tests,
// clicks, painting and focus.
#include <windows.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/alpha.h"
#include "framework/application.h"
#include "framework/form.h"
#include "framework/std_controls.h"
#include "mainwnd/apply_skin.h"
#include "mainwnd/caption_bar.h"
#include "mainwnd/main_wnd_proc.h"
#include "mainwnd/skin_images.h"
#include "mainwnd/window_log.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
using namespace base;

using namespace mainwnd;

namespace {

using mwtest::PumpUntil;

// The path has no closing backslash, so callers add one before a file name. BinFolder() is joined
// directly to the folder name and so has to end in a backslash itself.
std::wstring BuildSkin(int s) { return testkit::BinFolder() + L"User Interface\\UIPath_" + std::to_wstring(s); }

// Creating a folder that already exists fails without harm, so a test can copy many files in a
// row. Only the last level is created: the parent must be there, which the ProgramFolder
// constructor sees to. The ASSERT leaves just this helper, not the test that called it.
void CopySkinFile(int skin, const std::wstring& name, const std::wstring& toFolder) {
  ::CreateDirectoryW(toFolder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW((BuildSkin(skin) + L"\\" + name).c_str(), (toFolder + L"\\" + name).c_str(), FALSE));
}

// A program folder of our own whose skin folders hold what a test puts in.
struct ProgramFolder {
  testkit::ScratchDir dir;
  // Only the parent folder is made here. Skin(s) merely names a path, which does not exist until a
  // test creates it or copies a file into it, and the empty-folder cases depend on that.
  ProgramFolder() { ::CreateDirectoryW((dir / L"User Interface").c_str(), nullptr); }
  std::wstring Skin(int s) const { return dir / (L"User Interface\\UIPath_" + std::to_wstring(s)); }
  // Ends in a backslash, the same form as testkit::BinFolder(), because ApplySkin takes either one
  // as its program folder.
  std::wstring Root() const { return dir.Path() + L"\\"; }
};

// The picture store is shared by the whole process, so it is emptied before and after each case.
// Otherwise a case could pass on pictures that an earlier one loaded.
class SkinStore : public testing::Test {
 protected:
  void SetUp() override { FreeSkinImages(); }
  void TearDown() override { FreeSkinImages(); }
};

TEST_F(SkinStore, TheBuildsPicturesHaveTheSizesTheLayoutNeeds) {
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    // The second round loads over the pictures of the first without freeing them, so it also shows
    // that one full skin replaces another.
    ASSERT_EQ(LoadSkinImages(BuildSkin(s)), 26);
    for (int i = 0; i < kSkinImageCount; ++i) {
      TGraphic* g = SkinImages().Slot(i);
      ASSERT_NE(g, nullptr);
      EXPECT_FALSE(g->Empty()) << i;
      // The class tells which kind of picture the slot holds, and it has to agree with what
      // SkinImageIsBitmap says for that index.
      EXPECT_STREQ(g->ClassName(), SkinImageIsBitmap(i) ? L"TBitmap" : L"TPngPicture") << i;
    }
    const TSkinLook look = SkinLook(s);
    // The title covers the band and the row between it and the client.
    EXPECT_EQ(SkinImages().Width(L"Title_Bkgrd.bmp"), 795);
    // The extra row is the one between the band and the client area. For skin 1 the band is 90
    // pixels high and the picture 91.
    EXPECT_EQ(SkinImages().Height(L"Title_Bkgrd.bmp"), look.captionBand + 1);
    EXPECT_EQ(SkinImages().Width(L"SelectMenu_Bkgrd.bmp"), 198);
    EXPECT_EQ(SkinImages().Height(L"HomeTop_Bkgrd.bmp"), 73);
    EXPECT_EQ(SkinImages().Height(L"BottomDrwLine.bmp"), 17);
    EXPECT_EQ(SkinImages().Width(L"LeftBorder.bmp"), 2);
    EXPECT_EQ(SkinImages().Width(L"RightBorder.bmp"), 2);
    EXPECT_EQ(SkinImages().Width(L"Close_Btn.png"), 28);
    EXPECT_EQ(SkinImages().Width(L"Minimize_Btn_Light.png"), 28);
    EXPECT_EQ(SkinImages().Width(L"AdvFunction_Btn.png"), 40);
    EXPECT_EQ(SkinImages().Height(L"Close_Btn.png"), 20);
  }
  // The lookup ignores letter case but not the extension, and an unknown name gives null rather
  // than an empty picture.
  EXPECT_EQ(FindSkinImage(L"close_btn.PNG"), SkinImages().Slot(siCloseBtn));
  EXPECT_EQ(FindSkinImage(L"Close_Btn.gif"), nullptr);
}

// The store is filled with skin 0 first, then loaded from a folder in which each file is damaged
// in its own way. Equal pointers show that a slot kept its object, and equal sizes show that the
// object kept its content.
TEST_F(SkinStore, BadFilesLeaveTheirSlotsAsTheyWere) {
  ASSERT_EQ(LoadSkinImages(BuildSkin(0)), 26);
  const TGraphic* title = FindSkinImage(L"Title_Bkgrd.bmp");
  const TGraphic* logo = FindSkinImage(L"App_Logo.png");

  ProgramFolder folder;
  const std::wstring bad = folder.Skin(1);
  ::CreateDirectoryW(bad.c_str(), nullptr);
  const std::string png = testkit::ReadFileBytes(BuildSkin(1) + L"\\App_Logo.png");
  const std::string bmp = testkit::ReadFileBytes(BuildSkin(1) + L"\\UnSelMenuItem.bmp");
  // A PNG named .bmp, a BMP named .png, truncated files, an empty one, and
  // headers that claim absurd sizes.
  testkit::WriteFileBytes(bad + L"\\Title_Bkgrd.bmp", png);
  // Swapped formats check that the content has to fit the slot's type; a valid picture of the
  // other kind must not get in through its file name.
  testkit::WriteFileBytes(bad + L"\\Close_Btn.png", bmp);
  testkit::WriteFileBytes(bad + L"\\App_Logo.png", png.substr(0, png.size() / 2));
  // A BMP with the usual 14-byte file header and 40-byte info header has 54 bytes before its
  // palette or pixels. Cutting at 60 leaves the headers whole, so the loader has to notice that
  // the data runs out.
  testkit::WriteFileBytes(bad + L"\\UnSelMenuItem.bmp", bmp.substr(0, 60));
  testkit::WriteFileBytes(bad + L"\\HomeTop_Bkgrd.bmp", "");
  std::string huge = bmp;
  // The BMP width is a little-endian number at offset 18 and the height one at offset 22. Setting
  // the two low bytes to 0x40 gives 0x4040 = 16448, while the file keeps the few bytes of the
  // small picture.
  huge[18] = huge[19] = '\x40';  // 16448 wide
  huge[22] = huge[23] = '\x40';  // and high
  testkit::WriteFileBytes(bad + L"\\SelectMenu_Bkgrd.bmp", huge);
  std::string wide = png;
  // The PNG width is big-endian and starts at offset 16, so this is its highest byte: 0x7F000000
  // alone is 2130706432.
  wide[16] = '\x7F';  // a width past two billion
  testkit::WriteFileBytes(bad + L"\\App_Title.png", wide);

  // The result counts files that were really loaded, not files that were found, so a folder full
  // of bad ones gives 0.
  EXPECT_EQ(LoadSkinImages(bad), 0);
  EXPECT_EQ(FindSkinImage(L"Title_Bkgrd.bmp"), title);
  EXPECT_EQ(FindSkinImage(L"App_Logo.png"), logo);
  EXPECT_EQ(SkinImages().Height(L"Title_Bkgrd.bmp"), SkinLook(0).captionBand + 1);
  EXPECT_EQ(SkinImages().Width(L"Close_Btn.png"), 28);
  EXPECT_EQ(SkinImages().Height(L"SelectMenu_Bkgrd.bmp"), 77);
  EXPECT_EQ(SkinImages().Height(L"UnSelMenuItem.bmp"), 89);
  EXPECT_EQ(SkinImages().Height(L"HomeTop_Bkgrd.bmp"), 73);
  EXPECT_GT(SkinImages().Width(L"App_Title.png"), 100);

  // No folder at all changes nothing either.
  EXPECT_EQ(LoadSkinImages(folder.Root() + L"missing"), 0);
  EXPECT_EQ(FindSkinImage(L"Title_Bkgrd.bmp"), title);
}

TEST_F(SkinStore, AnEmptyStoreDrawsNothingAndMeasuresZero) {
  EXPECT_EQ(FindSkinImage(L"Title_Bkgrd.bmp"), nullptr);
  ProgramFolder folder;
  EXPECT_EQ(LoadSkinImages(folder.Skin(0)), 0);
  // A freed store finds nothing, but after a load, even from a folder that does not exist, the
  // known names have slots with empty pictures. Callers therefore have to handle both null and
  // Empty().
  ASSERT_NE(FindSkinImage(L"Title_Bkgrd.bmp"), nullptr);
  EXPECT_TRUE(FindSkinImage(L"Title_Bkgrd.bmp")->Empty());
  EXPECT_EQ(SkinImages().Width(L"Close_Btn.png"), 0);
  TBitmap target(20, 20);
  // The target is painted red first so that a stray pixel from either kind of empty picture would
  // show at (5, 5).
  target.Canvas().Brush().SetColor(clRed);
  target.Canvas().FillRect(RECT{0, 0, 20, 20});
  SkinImages().Draw(target.Canvas(), L"Close_Btn.png", 0, 0);
  SkinImages().Draw(target.Canvas(), L"Title_Bkgrd.bmp", 0, 0);
  EXPECT_EQ(target.Canvas().Pixel(5, 5), clRed);
}

// A window with the main window's skinned parts, the caption bar and
// MainWndProc, as the main window wires them.
class SkinWindow : public testing::Test {
 protected:
  void SetUp() override {
    FreeSkinImages();
    // The log goes to this case's own folder before any skin is applied, so the tests read only
    // lines that their own window wrote.
    SetWindowLogPath(log_ / L"skin.log");
    form_.SetCaption(L"Skin window");
    form_.SetBorderStyle(TFormBorderStyle::bsDialog);
    form_.SetSystemButtons(false);
    form_.SetBounds(60, 40, kSkinWindowWidth, 580);
    form_.SetColor(clWhite);
    TWinControl& c = form_.Client();
    c.Font().SetName(L"Tahoma");
    c.Font().SetSize(8);

    status_ = AddImage(L"img_StatusBar", TAlign::alBottom, 17);
    left_ = AddImage(L"img_LeftBorder", TAlign::alLeft, 2);
    right_ = AddImage(L"img_RightBorder", TAlign::alRight, 2);
    menu_ = new TPanel(&c);
    menu_->SetParent(&c);
    // The starting width of 120 differs from the 198 expected later, and the board below starts at
    // 40 rather than 73. The size checks can therefore pass only if applying a skin really changed
    // them.
    menu_->SetBounds(0, 0, 120, 100);
    menu_->SetAlign(TAlign::alLeft);
    panel_ = new TPanel(&c);
    panel_->SetParent(&c);
    // The panel fills whatever the strip, the borders and the menu leave free, so its size follows
    // theirs when a skin changes them.
    panel_->SetAlign(TAlign::alClient);
    panel_->SetColor(clWhite);
    board_ = new TPaintBox(&c);
    board_->SetParent(panel_);
    board_->SetBounds(0, 0, 100, 40);
    board_->SetAlign(TAlign::alTop);
    label_ = new TLabel(&c);
    label_->SetParent(panel_);
    label_->SetBounds(10, 60, 100, 14);
    label_->SetCaption(L"Checking for updates...");
    edit_ = new TEdit(&c);
    edit_->SetParent(panel_);
    edit_->SetBounds(10, 100, 150, 21);

    targets_.form = &form_;
    targets_.fontTargets = {label_};
    targets_.noticeBoard = board_;
    targets_.menu = menu_;
    targets_.statusStrip = status_;
    targets_.leftBorder = left_;
    targets_.rightBorder = right_;
    targets_.mainPanel = panel_;
    targets_.menuChange = [this] { ++menuChanges_; };

    // The bar has its font and its bitmap before the window procedure is installed and the window
    // shown, so both are in place when the first non-client messages arrive.
    bar_.font.Assign(c.Font());
    bar_.CreateBitmap();
    TMainWndProc::Actions actions;
    actions.onItem = [this](int item) { actions_.push_back(item); };
    actions.onBandMenu = [this](POINT) { ++bandMenus_; };
    proc_ = std::make_unique<TMainWndProc>(form_, bar_, std::move(actions));
    proc_->Install();
    // The lane's pointer stays where the last case left it, often over a
    // caption item of this very window (a retry of a hot-item case ends
    // there): it starts outside, so no item is hot before a case asks.
    ::SetCursorPos(0, 0);
    form_.Show();
    shot_ = std::make_unique<mwtest::ShotOnFailure>(form_.Handle(), L"skin_window");
  }
  void TearDown() override {
    // The screenshot helper goes first, while the window is still on the screen and its handle
    // still valid. The procedure is then removed before the window is hidden.
    shot_.reset();
    proc_->Uninstall();
    form_.Hide();
    SetWindowLogPath(L"");
    FreeSkinImages();
  }
  // The form's client area is both owner and parent, and the fixture keeps only plain pointers
  // that it does not delete. The size is given for both directions, but alignment stretches one of
  // them, so only the other one counts.
  TImage* AddImage(const wchar_t* name, TAlign align, int size) {
    auto* image = new TImage(&form_.Client());
    image->SetName(name);
    image->SetParent(&form_.Client());
    image->SetBounds(0, 0, size, size);
    image->SetAlign(align);
    return image;
  }
  TApplySkinResult Apply(int skin, const std::wstring& programFolder = testkit::BinFolder()) {
    TApplySkinResult r = ApplySkin(skin, targets_, bar_, SkinImages(), programFolder);
    // The condition is never true, so the messages are pumped for the whole 50 milliseconds.
    // Layout and painting that were only queued are thus done before a test measures the window.
    PumpUntil([] { return false; }, 50);
    return r;
  }
  // The cast is needed because this method is const while asking the form for its handle is not.
  RECT Window() const {
    RECT r{};
    ::GetWindowRect(const_cast<TForm&>(form_).Handle(), &r);
    return r;
  }
  // The client area on the screen.
  RECT Client() {
    RECT r{};
    ::GetClientRect(form_.Handle(), &r);
    ::MapWindowPoints(form_.Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // A window DC starts at the corner of the whole window, so (0, 0) is the outline and the band
  // can be read too. Coordinates are relative to the window, not to the client area or the screen.
  COLORREF WindowPixel(int x, int y) {
    HDC dc = ::GetWindowDC(form_.Handle());
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(form_.Handle(), dc);
    return c;
  }
  // The middle of a caption item, on the screen.
  POINT ItemCentre(int item) {
    const RECT w = Window();
    // The item's rectangle is relative to the window and depends on its current width, so the
    // centre has to be computed again after the window moves or changes size.
    const TLayoutBox r = CaptionItemRect(item, w.right - w.left, bar_.Sizes());
    return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
  }
  // The display's pointer goes where the hit test asks, as it would be: the
  // band tracks the pointer leaving it, and a pointer elsewhere would end
  // the hot item at once.
  LRESULT HitTest(POINT screen) {
    ::SetCursorPos(screen.x, screen.y);
    return ::SendMessageW(form_.Handle(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  }
  // The hit code sent along comes from the bar's hot item, not from the point. Call HitTest for
  // the same point first, or the message carries the code of wherever the pointer was before.
  void Mouse(UINT msg, POINT screen) {
    ::SendMessageW(form_.Handle(), msg, bar_.hotItem != ciNone ? kCaptionItemHit : HTCAPTION,
                   MAKELPARAM(screen.x, screen.y));
  }
  // Pixels of the item's rectangle that are plainly blue.
  int BluePixels(int item) {
    const RECT w = Window();
    const TLayoutBox r = CaptionItemRect(item, w.right - w.left, bar_.Sizes());
    int blue = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = WindowPixel(x, y);
        // All three channels are tested because white and light grey have a high blue value as
        // well; only the low red and green tell a hot link from them.
        if (GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60) ++blue;
      }
    return blue;
  }

  testkit::ScratchDir log_;
  TForm form_;
  TCaptionBar bar_{SkinImages()};
  // Declared after the form and the bar that it is built on, and therefore destroyed before them.
  std::unique_ptr<TMainWndProc> proc_;
  TSkinTargets targets_;
  TImage* status_ = nullptr;
  TImage* left_ = nullptr;
  TImage* right_ = nullptr;
  TPanel* menu_ = nullptr;
  TPanel* panel_ = nullptr;
  TPaintBox* board_ = nullptr;
  TLabel* label_ = nullptr;
  TEdit* edit_ = nullptr;
  int menuChanges_ = 0;
  std::vector<int> actions_;
  int bandMenus_ = 0;
  std::unique_ptr<mwtest::ShotOnFailure> shot_;
};

// The first and third steps expect the same values, so anything skin 1 leaves behind, such as the
// visible side borders or the round corner, fails the last round.
TEST_F(SkinWindow, SwitchingSkinsAndBackRestoresTheWindow) {
  struct Step {
    int skin;
    int height, band, border;
    TColor colour;
    bool sides;
    bool roundCorner;
  };
  const Step steps[] = {
      {0, 580, 87, 1, 0xC08000, false, false},
      {1, 560, 90, 0, 0x000000, true, true},
      {0, 580, 87, 1, 0xC08000, false, false},
  };
  int changes = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.skin);
    const TApplySkinResult r = Apply(s.skin);
    EXPECT_EQ(r.files, 26);
    // The menu callback must run exactly once for each applied skin, also when going back to a
    // skin used before.
    EXPECT_EQ(menuChanges_, ++changes);
    const RECT w = Window(), c = Client();
    EXPECT_EQ(w.right - w.left, 795);
    EXPECT_EQ(w.bottom - w.top, s.height);
    EXPECT_EQ(bar_.bandHeight, s.band);
    EXPECT_EQ(bar_.borderWidth, s.border);
    // The band and the border are the non-client area.
    EXPECT_EQ(c.top - w.top, s.band + 1);
    // With skin 0 the client area is 795 - 2 * 1 = 793 wide and starts 88 rows below the window's
    // top. With skin 1 it has the full 795 and starts at row 91.
    EXPECT_EQ(c.left - w.left, s.border);
    EXPECT_EQ(w.right - c.right, s.border);
    EXPECT_EQ(w.bottom - c.bottom, s.border);
    // The form's own border width stays 1 for both skins; it is separate from the bar's
    // borderWidth, which is 0 in skin 1.
    EXPECT_EQ(form_.BorderWidth(), 1);
    EXPECT_EQ(label_->Font().Color(), s.colour);
    EXPECT_EQ(left_->Visible(), s.sides);
    EXPECT_EQ(right_->Visible(), s.sides);
    EXPECT_EQ(board_->Height(), 73);
    EXPECT_EQ(menu_->Width(), 198);
    EXPECT_EQ(status_->Picture().Height(), 17);
    EXPECT_EQ(left_->Picture().Width(), 2);
    // The panel's bottom-right corner is cut round in skin 1 only.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one above. It
    // returns ERROR for a window without a region, so this also proves that the panel has one in
    // both skins.
    ASSERT_NE(::GetWindowRgn(panel_->Handle(), region), ERROR);
    // Width - 1 and Height - 1 name the last pixel inside the panel. A plain rectangle contains it
    // and a rounded corner does not.
    EXPECT_EQ(::PtInRegion(region, panel_->Width() - 1, panel_->Height() - 1) == FALSE, s.roundCorner);
    EXPECT_TRUE(::PtInRegion(region, panel_->Width() / 2, panel_->Height() / 2));
    ::DeleteObject(region);
    // The outline of the whole window.
    ::RedrawWindow(form_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(WindowPixel(0, 0), RGB(54, 54, 54));
    EXPECT_EQ(WindowPixel(794, s.height - 1), RGB(54, 54, 54));
    // With skin 1 the border is 0, so this point on the left edge lies in the client area. The
    // redraw above therefore includes the children as well as the frame.
    EXPECT_EQ(WindowPixel(0, s.height / 2), RGB(54, 54, 54));
  }
  const auto lines = mwtest::ReadLines(log_ / L"skin.log");
  const std::string folder0 = WideToUtf8(testkit::BinFolder()) + "User Interface\\UIPath_0\\";
  EXPECT_TRUE(mwtest::HasLine(lines, "skin index=0 folder=" + folder0 + " files=26 height=580 band=87 border=1"));
  EXPECT_TRUE(mwtest::HasLine(lines, "skin index=1 folder=" + WideToUtf8(testkit::BinFolder()) +
                                         "User Interface\\UIPath_1\\ files=26 height=560 band=90 border=0"));
}

TEST_F(SkinWindow, APartialSkinFolderKeepsThePreviousSkinsOtherPictures) {
  ProgramFolder folder;
  // Skin 0 gets every picture and skin 1 only its title, so after the switch each slot shows which
  // folder it was filled from.
  for (const wchar_t* name : SkinImageNames()) CopySkinFile(0, name, folder.Skin(0));
  CopySkinFile(1, L"Title_Bkgrd.bmp", folder.Skin(1));
  ASSERT_EQ(Apply(0, folder.Root()).files, 26);
  const TGraphic* menu0 = FindSkinImage(L"SelectMenu_Bkgrd.bmp");
  const TApplySkinResult r = Apply(1, folder.Root());
  EXPECT_EQ(r.files, 1);
  EXPECT_EQ(r.folder, folder.Skin(1) + L"\\");
  // 91 rows are skin 1's title, its band of 90 plus one. The 77 rows of the menu picture below are
  // still those of skin 0.
  EXPECT_EQ(SkinImages().Height(L"Title_Bkgrd.bmp"), 91);
  EXPECT_EQ(FindSkinImage(L"SelectMenu_Bkgrd.bmp"), menu0);
  EXPECT_EQ(SkinImages().Height(L"SelectMenu_Bkgrd.bmp"), 77);
  for (int i = 0; i < kSkinImageCount; ++i) EXPECT_FALSE(SkinImages().Slot(i)->Empty()) << i;
  // The window still has skin 1's frame.
  EXPECT_EQ(Window().bottom - Window().top, 560);
  EXPECT_EQ(bar_.bandHeight, 90);

  // A first skin without any picture leaves the sizes that come from them.
  FreeSkinImages();
  ProgramFolder empty;
  // The menu width and the board height checked next are left from the skins applied above, as no
  // picture supplies new ones. The window height of 580 still changes back, because it comes from
  // the skin's look and not from a file.
  EXPECT_EQ(Apply(0, empty.Root()).files, 0);
  EXPECT_EQ(menu_->Width(), 198);
  EXPECT_EQ(board_->Height(), 73);
  EXPECT_EQ(Window().bottom - Window().top, 580);
  ::RedrawWindow(form_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  EXPECT_EQ(WindowPixel(0, 0), RGB(54, 54, 54));
}

TEST_F(SkinWindow, HotItemsRepaintOncePerChangeAndHotLinksDrawBlue) {
  Apply(0);
  const POINT help = ItemCentre(ciHelp), settings = ItemCentre(ciSettings), close = ItemCentre(ciClose);
  EXPECT_EQ(BluePixels(ciHelp), 0);
  // From here the expected count goes up only where the hot item changes: to Help, to Settings, to
  // Close and to none, four paints in all.
  int paints = bar_.PaintCount();
  EXPECT_EQ(HitTest(help), kCaptionItemHit);
  EXPECT_EQ(bar_.hotItem, ciHelp);
  EXPECT_EQ(bar_.PaintCount(), ++paints);
  EXPECT_GT(BluePixels(ciHelp), 0);
  EXPECT_EQ(HitTest(POINT{help.x + 1, help.y}), kCaptionItemHit);
  EXPECT_EQ(bar_.PaintCount(), paints) << "no repaint without a change of the hot item";
  EXPECT_EQ(HitTest(settings), kCaptionItemHit);
  EXPECT_EQ(bar_.hotItem, ciSettings);
  EXPECT_EQ(bar_.PaintCount(), ++paints);
  // One repaint serves both items: the old link loses its blue in the same paint that gives it to
  // the new one.
  EXPECT_EQ(BluePixels(ciHelp), 0);
  EXPECT_GT(BluePixels(ciSettings), 0);
  EXPECT_EQ(HitTest(close), kCaptionItemHit);
  EXPECT_EQ(bar_.hotItem, ciClose);
  EXPECT_EQ(bar_.PaintCount(), ++paints);
  // The band outside the items moves the window; the client area is the
  // client.
  const RECT w = Window();
  EXPECT_EQ(HitTest(POINT{w.left + 300, w.top + 10}), HTCAPTION);
  EXPECT_EQ(bar_.hotItem, ciNone);
  // Losing the hot item is a change too and costs one paint. The client area hit below finds no
  // item hot already, so the count stays.
  EXPECT_EQ(bar_.PaintCount(), ++paints);
  const RECT c = Client();
  EXPECT_EQ(HitTest(POINT{c.left + 300, c.top + 100}), HTCLIENT);
  EXPECT_EQ(bar_.PaintCount(), paints);
  // The mouse leaving the window clears the hot item.
  HitTest(help);
  ::SendMessageW(form_.Handle(), WM_NCMOUSELEAVE, 0, 0);
  EXPECT_EQ(bar_.hotItem, ciNone);
  EXPECT_EQ(BluePixels(ciHelp), 0);
}

TEST_F(SkinWindow, AReleaseActsOnlyOnTheItemThePressBeganOn) {
  Apply(1);
  const POINT help = ItemCentre(ciHelp), settings = ItemCentre(ciSettings), minimize = ItemCentre(ciMinimize);
  // Press on "Help", release on "Settings": nothing.
  HitTest(help);
  Mouse(WM_NCLBUTTONDOWN, help);
  HitTest(settings);
  Mouse(WM_NCLBUTTONUP, settings);
  // The hit test made Settings hot before the release, so the release does land on an item; it is
  // ignored because the press belonged to Help.
  EXPECT_TRUE(actions_.empty());
  // A release without a press of its own: nothing either.
  HitTest(settings);
  // The release above has to end the press on Help as well. A press that was still remembered
  // could pair with this second release.
  Mouse(WM_NCLBUTTONUP, settings);
  EXPECT_TRUE(actions_.empty());
  // Press and release on the same item act once each.
  for (const auto& [item, at] : {std::pair{ciSettings, settings}, std::pair{ciMinimize, minimize}}) {
    HitTest(at);
    Mouse(WM_NCLBUTTONDOWN, at);
    // Windows asks for a hit test before each mouse message, so the press and the release both get
    // one, as they would from a real mouse.
    HitTest(at);
    Mouse(WM_NCLBUTTONUP, at);
  }
  // Comparing the whole list checks the order and the count together: an action fired on the press
  // as well as on the release would show as an extra entry.
  EXPECT_EQ(actions_, (std::vector<int>{ciSettings, ciMinimize}));
  const auto lines = mwtest::ReadLines(log_ / L"skin.log");
  EXPECT_TRUE(mwtest::HasLine(lines, "caption action item=1"));
  EXPECT_TRUE(mwtest::HasLine(lines, "caption action item=4"));

  // A right press on the band pops the band's menu, not on an item.
  const RECT w = Window();
  HitTest(POINT{w.left + 400, w.top + 40});
  Mouse(WM_NCRBUTTONDOWN, POINT{w.left + 400, w.top + 40});
  EXPECT_EQ(bandMenus_, 1);
  HitTest(help);
  Mouse(WM_NCRBUTTONDOWN, help);
  EXPECT_EQ(bandMenus_, 1);
}

TEST_F(SkinWindow, CaptionItemsAreLoggedWhereTheHitTestFindsThem) {
  Apply(0);
  ::RedrawWindow(form_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  const auto lines = mwtest::ReadLines(log_ / L"skin.log");
  for (int item = 0; item < kCaptionItemCount; ++item) {
    SCOPED_TRACE(item);
    const std::string prefix = "caption item=" + std::to_string(item) + " ";
    std::string found;
    // The loop does not stop at a match, so the last logged line wins, which is the item's most
    // recent position.
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) found = l;
    ASSERT_FALSE(found.empty());
    int x = 0, y = 0, cw = 0, ch = 0;
    ASSERT_EQ(sscanf(found.c_str() + prefix.size(), "x=%d y=%d w=%d h=%d", &x, &y, &cw, &ch), 4);
    EXPECT_GT(cw, 0);
    EXPECT_GT(ch, 0);
    // The logged position goes to the hit test unchanged, so it has to be in screen coordinates,
    // not relative to the window.
    EXPECT_EQ(HitTest(POINT{x + cw / 2, y + ch / 2}), kCaptionItemHit);
    EXPECT_EQ(bar_.hotItem, item);
    // The right and bottom edges are exclusive: a corner at x + w, y + h is the first point
    // outside the item and must miss it.
    EXPECT_NE(HitTest(POINT{x + cw, y + ch}), kCaptionItemHit);
  }
  // The close button sits 3 pixels from the right edge.
  const RECT w = Window();
  // The window's last column is right - 1. The gap takes right - 1 to right - 3, so right - 4 is
  // the last column of the button.
  EXPECT_EQ(HitTest(POINT{w.right - 4, w.top + 5}), kCaptionItemHit);
  EXPECT_EQ(bar_.hotItem, ciClose);
  // The group is the 3-pixel gap plus the two 28-pixel buttons and the 40-pixel one, 99 in all.
  EXPECT_EQ(bar_.buttonGroupWidth, 3 + 28 + 28 + 40);
}

TEST_F(SkinWindow, TheFocusComesBackAfterAnotherWindowWasActive) {
  Apply(0);
  ::SetActiveWindow(form_.Handle());
  edit_->SetFocus();
  ASSERT_EQ(::GetFocus(), edit_->Handle());
  TForm other;
  other.SetBounds(100, 100, 200, 120);
  other.Show();
  ::SetActiveWindow(other.Handle());
  ASSERT_TRUE(PumpUntil([&] { return ::GetActiveWindow() == other.Handle(); }));
  // This makes sure the focus really left the edit; without it the last check could pass although
  // nothing was restored.
  EXPECT_NE(::GetFocus(), edit_->Handle());
  ::SetActiveWindow(form_.Handle());
  ASSERT_TRUE(PumpUntil([&] { return ::GetActiveWindow() == form_.Handle(); }));
  // The test never sets the focus itself after the switch, so activating the window has to bring
  // it back.
  EXPECT_EQ(::GetFocus(), edit_->Handle());
  other.Hide();
}

}  // namespace
