// The complete-uninstall page's other ways to a target under Xvfb: files
// dropped on it (WM_DROPFILES), the cross-hair dragged onto a
// window by its own mouse messages (with the see-through sheet its line is
// drawn on), the toolbar-button lookup the cross-hair
// uses for the shell's toolbars (on a toolbar of this process); and its
// looks: the blinking notice, the tool tip without a target, the painted
// headers of the result lists.
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <commctrl.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/form.h"
#include "shell/startup/product_profile.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "treeview/win/string_tree_list.h"
#include "ui/alpha_tool_tips.h"
#include "ui/glow_button.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/win32/window_finder.h"
using namespace base;
using namespace ui;
using namespace treeview;
using namespace uninstall;

namespace {

// A file list as the shell hands it with WM_DROPFILES.
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths) {
  size_t chars = 1;
  for (const auto& p : paths) chars += p.size() + 1;
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* at = reinterpret_cast<wchar_t*>(drop + 1);
  for (const auto& p : paths) {
    std::copy(p.begin(), p.end(), at);
    at += p.size() + 1;
  }
  ::GlobalUnlock(memory);
  return memory;
}

// The page in a host window of its own, kept above other tests' windows
// (the cross-hair asks what lies under a screen point).
struct HostedPage {
  TForm host;
  Tfrm_RorirEzuveruzeri page;
  explicit HostedPage(int left = 20, int top = 20) {
    host.SetBounds(left, top, 620, 460);
    page.SetParent(&host.Client());
    page.SetAlign(TAlign::alClient);
    host.Show();
    page.Show();
    ::SetWindowPos(host.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
};

LPARAM At(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// A screen point as a client point of `wnd`, packed for a mouse message.
LPARAM AtScreen(HWND wnd, POINT screen) {
  ::ScreenToClient(wnd, &screen);
  return At(screen);
}

POINT CentreOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// What is drawn on a window outside its painting, read back from its DC.
testkit::Pixels DrawnPixels(HWND wnd) {
  RECT r{};
  ::GetClientRect(wnd, &r);
  testkit::Capture c(r.right, r.bottom);
  HDC dc = ::GetDC(wnd);
  ::BitBlt(c.DC(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  ::ReleaseDC(wnd, dc);
  return c.Read();
}

// The pixels of a sheet that are not its background: in the line's colour
// within a pixel and a half of the segment from `a` to `b`, or anything else.
struct LinePixels {
  int on = 0;
  int off = 0;
};
LinePixels CountLine(const testkit::Pixels& p, COLORREF background, COLORREF line, POINT a, POINT b) {
  LinePixels n;
  const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const COLORREF c = p.At(x, y);
      if (c == background) continue;
      const double t = length2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
      const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
      if (c == line && ex * ex + ey * ey <= 2.25)
        ++n.on;
      else
        ++n.off;
    }
  return n;
}

}  // namespace

TEST(CompleteUninstallPage, DroppedFilesGiveTheirNoticeOrTakeTheOneFile) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring one = dir / L"dropped.exe";
  const std::wstring two = dir / L"second.exe";
  testkit::WriteFileBytes(one, "MZ");
  testkit::WriteFileBytes(two, "MZ");
  const struct {
    const char* name;
    std::vector<std::wstring> files;
    const wchar_t* caption;  // of the window that comes up
    const wchar_t* text;     // a box's text
  } cases[] = {
      {"two files",
       {one, two},
       L"Notice",
       L"Does not support multi-file scan, please select one file or shortcut and try again."},
      {"a folder",
       {dir.Path()},
       L"Notice",
       L"Does not support directory scan, please select one file or shortcut and try again."},
      // One file is the target: the wizard is asked (and closed).
      {"one file", {one}, L"Uninstall Wizard", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::BoxWindows windows({{c.caption, testkit::BoxWindows::AltF4}});
    HostedPage hosted;
    HWND page = hosted.page.Handle();
    EXPECT_NE(::GetWindowLongPtrW(page, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << "the page takes no drops";
    ::SendMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.files)), 0);
    EXPECT_EQ(windows.Problems(), "");
    ASSERT_EQ(windows.Count(), 1);
    EXPECT_EQ(windows.Windows()[0].caption, c.caption);
    if (c.text) {
      EXPECT_EQ(windows.Windows()[0].text, c.text);
    }
    EXPECT_TRUE(hosted.page.CurrentTarget.empty());
  }
}

TEST(CompleteUninstallPage, CrossHairDraggedOntoAWindowTakesItsProgram) {
  testkit::UseOwnDesktop();
  testkit::BoxWindows boxes;
  // In a corner of the screen the other windows of the run leave alone.
  HostedPage hosted(640, 540);
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  ASSERT_NE(page.btn_DragToGetWinProc, nullptr);
  HWND cross = page.btn_DragToGetWinProc->Handle();
  HWND button = page.btn_UninstPrgrmgrp->Handle();
  ASSERT_TRUE(::IsWindowVisible(cross));
  {
    // The cross sits in the gap its line leaves for it: where the line is
    // painted (the parent's own painting, under the cross's window), no
    // letter lies under the cross.
    TLabel& line = *page.btn_DragNotice;
    HWND parent = line.Parent()->Handle();
    const testkit::Pixels painted = testkit::PrintClient(parent);
    RECT at{};
    ::GetWindowRect(cross, &at);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&at), 2);
    // The line's two parts, before and after the cross.
    RECT l = line.BoundsRect();
    const RECT tail = page.lb_DragNoticeTail->BoundsRect();
    ::UnionRect(&l, &l, &tail);
    EXPECT_GT(tail.left, l.left) << "the line goes on after the cross";
    int covered = 0, letters = 0;
    for (int x = std::max<int>(l.left, 0); x < std::min<int>(l.right, painted.width); ++x)
      for (int y = std::max<int>(l.top, 0); y < std::min<int>(l.bottom, painted.height); ++y) {
        const COLORREF c = painted.At(x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 140) continue;
        ++letters;
        if (x >= at.left - 1 && x <= at.right) {
          ++covered;
          break;
        }
      }
    EXPECT_GT(letters, 100) << "the line was not painted";
    EXPECT_EQ(covered, 0) << "the cross covers letters of its line";
  }
  const POINT overEdit = CentreOf(page.e_UninstallPath->Handle());
  const POINT overButton = CentreOf(button);
  // The host is up on the X server once the point finds its window.
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::WindowFromPoint(overEdit) == page.e_UninstallPath->Handle(); }, 15000));

  // Pressed, the cross-hair holds the mouse and lays a sheet over the
  // page: borderless, over all of it, see-through where it shows its key.
  ::SendMessageW(cross, WM_LBUTTONDOWN, MK_LBUTTON, At({6, 6}));
  EXPECT_EQ(::GetCapture(), cross);
  ASSERT_NE(page.FinderOverlay(), nullptr);
  HWND sheet = page.FinderOverlay()->Handle();
  HWND surface = page.FinderOverlay()->Client().Handle();
  EXPECT_TRUE(::IsWindowVisible(sheet));
  EXPECT_EQ(::GetWindowLongPtrW(sheet, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER), 0);
  RECT pageRect{}, sheetRect{}, surfaceRect{};
  ::GetClientRect(page.Handle(), &pageRect);
  ::MapWindowPoints(page.Handle(), nullptr, reinterpret_cast<POINT*>(&pageRect), 2);
  ::GetWindowRect(sheet, &sheetRect);
  ::GetWindowRect(surface, &surfaceRect);
  EXPECT_TRUE(::EqualRect(&sheetRect, &pageRect));
  EXPECT_TRUE(::EqualRect(&surfaceRect, &pageRect)) << "the sheet's surface does not fill it";
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(sheet, &key, &alpha, &flags));
  EXPECT_NE(flags & LWA_COLORKEY, 0u);
  const COLORREF keyColour = RGB(0x80, 0xFF, 0x00);
  EXPECT_EQ(key, keyColour);
  const COLORREF lineColour = keyColour ^ RGB(0xFF, 0xFF, 0xFF);
  auto clean = [&] {
    const LinePixels n = CountLine(DrawnPixels(surface), keyColour, lineColour, {0, 0}, {0, 0});
    return n.on + n.off == 0;
  };
  EXPECT_TRUE(clean()) << "the sheet starts drawn on";

  // Dragged, it frames each window it is dragged over: the window below
  // the sheet, never the sheet. (What lies under a point is asked at the
  // move: a window of another test may come up there.)
  HWND under = ::WindowFromPoint(overEdit);
  ::SendMessageW(cross, WM_MOUSEMOVE, MK_LBUTTON, AtScreen(cross, overEdit));
  EXPECT_EQ(page.FinderWindow(), under);
  under = ::WindowFromPoint(overButton);
  ::SendMessageW(cross, WM_MOUSEMOVE, MK_LBUTTON, AtScreen(cross, overButton));
  EXPECT_EQ(page.FinderWindow(), under);
  EXPECT_EQ(under, button);
  // On the sheet only the line to the button is left (the one to the edit
  // was drawn over again), dashed: with gaps, not a solid run.
  const POINT crossAt = page.btn_DragToGetWinProc->ClientToScreen({0, 0});
  const POINT start{crossAt.x + 8 - pageRect.left, crossAt.y + 8 - pageRect.top};
  const POINT end{overButton.x - pageRect.left, overButton.y - pageRect.top};
  const int length = std::max(std::abs(end.x - start.x), std::abs(end.y - start.y));
  ASSERT_GT(length, 40);
  const LinePixels drawn = CountLine(DrawnPixels(surface), keyColour, lineColour, start, end);
  testkit::KeepWindowShot(hosted.host.Handle(), L"complete_uninstall_cross_hair");
  EXPECT_EQ(drawn.off, 0) << "pixels drawn off the line to the cursor";
  EXPECT_GT(drawn.on, length * 4 / 10);
  EXPECT_LT(drawn.on, length * 9 / 10) << "the line has no gaps";

  // Released there: the sheet goes, and the window's program (this test
  // itself) is the target, which the page refuses as its own program, with
  // the refusal's box.
  ::SendMessageW(cross, WM_LBUTTONUP, 0, AtScreen(cross, overButton));
  EXPECT_FALSE(::IsWindowVisible(sheet));
  EXPECT_EQ(page.FinderWindow(), nullptr);
  EXPECT_NE(::GetCapture(), cross);
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(boxes.Problems(), "");
  ASSERT_EQ(boxes.Count(), 1);
  const std::wstring& refusal = boxes.Windows()[0].text;
  EXPECT_EQ(refusal.rfind(L"It's not recommended that you uninstall this program", 0), 0u) << WideToUtf8(refusal);
  EXPECT_EQ(refusal.substr(refusal.size() - std::wstring(self).size()), self) << WideToUtf8(refusal);
  EXPECT_TRUE(page.CurrentTarget.empty());

  // The next drag starts on a clean sheet.
  ::SendMessageW(cross, WM_LBUTTONDOWN, MK_LBUTTON, At({6, 6}));
  EXPECT_TRUE(::IsWindowVisible(sheet));
  EXPECT_TRUE(clean()) << "the last drag's line is still on the sheet";
  ::SendMessageW(cross, WM_LBUTTONUP, 0, At({6, 6}));
  EXPECT_FALSE(::IsWindowVisible(sheet));

  // A drag broken off by another window taking the mouse leaves no sheet or
  // frame behind and takes nothing.
  const int before = boxes.Count();
  ::SendMessageW(cross, WM_LBUTTONDOWN, MK_LBUTTON, At({6, 6}));
  ::SendMessageW(cross, WM_MOUSEMOVE, MK_LBUTTON, AtScreen(cross, overButton));
  ASSERT_EQ(page.FinderWindow(), button);
  ::SetCapture(page.Handle());
  EXPECT_FALSE(::IsWindowVisible(sheet));
  EXPECT_EQ(page.FinderWindow(), nullptr);
  ::ReleaseCapture();
  ::SendMessageW(cross, WM_LBUTTONUP, 0, AtScreen(cross, overButton));
  EXPECT_TRUE(page.CurrentTarget.empty());
  EXPECT_EQ(boxes.Count(), before) << "the broken-off drag still took a target";
}

TEST(CompleteUninstallPage, ToolbarButtonLeadsToTheWindowInItsData) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);
  TForm host;
  host.SetBounds(0, 0, 300, 120);
  host.Show();
  HWND toolbar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 300, 40,
                                   host.Client().Handle(), nullptr, nullptr, nullptr);
  ASSERT_NE(toolbar, nullptr);
  ::SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // What the shell keeps behind each button: the owning window first.
  struct {
    HWND owner;
    UINT id;
  } first{host.Handle(), 1}, second{nullptr, 2};
  TBBUTTON buttons[2] = {};
  buttons[0].iBitmap = I_IMAGENONE;
  buttons[0].idCommand = 101;
  buttons[0].fsState = TBSTATE_ENABLED;
  buttons[0].fsStyle = BTNS_BUTTON;
  buttons[0].dwData = reinterpret_cast<DWORD_PTR>(&first);
  buttons[1] = buttons[0];
  buttons[1].idCommand = 102;
  buttons[1].dwData = reinterpret_cast<DWORD_PTR>(&second);
  ASSERT_TRUE(::SendMessageW(toolbar, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons)));
  RECT r0{}, r1{};
  ::SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  ::SendMessageW(toolbar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  const struct {
    const char* name;
    HWND wnd;
    POINT at;
    HWND expected;
  } cases[] = {
      {"a button with its window", toolbar, {(r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2}, host.Handle()},
      {"a button with no window", toolbar, {(r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2}, nullptr},
      {"beside the buttons", toolbar, {r1.right + 40, 5}, nullptr},
      {"no toolbar", host.Handle(), {5, 5}, nullptr},
      {"no window", nullptr, {5, 5}, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindToolbarButtonWindow(c.wnd, c.at), c.expected) << c.name;
  // Neither is one of the shell's toolbars: a window stands for itself.
  EXPECT_FALSE(IsShellButtonToolbar(toolbar));
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_TRUE(AsciiSameText(WindowProgramPath(toolbar, {0, 0}), self));
  ::DestroyWindow(toolbar);
}

TEST(CompleteUninstallPage, NoticeBlinksAndAScanWithoutTargetShowsATip) {
  testkit::UseOwnDesktop();
  HostedPage hosted;
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  TLabel& notice = *page.btn_DragNotice;
  // The timer runs: the notice turns blue after its pause.
  EXPECT_TRUE(testkit::PumpUntil([&] { return notice.Font().Color() == static_cast<TColor>(0xFF0000); }, 15000));
  // Tick by tick: 16 quick ticks alternate blue and black, end black, and
  // the pause comes back.
  page.tmr_Blenk.SetEnabled(false);
  for (int i = 0; i < 16 && page.tmr_Blenk.Interval() != 2500u; ++i) page.tmr_BlenkTimer();
  ASSERT_EQ(page.tmr_Blenk.Interval(), 2500u);
  EXPECT_EQ(notice.Font().Color(), static_cast<TColor>(0)) << "a blink does not end black";
  std::vector<TColor> colours;
  for (int i = 0; i < 16; ++i) {
    page.tmr_BlenkTimer();
    colours.push_back(notice.Font().Color());
    if (i < 15) {
      EXPECT_EQ(page.tmr_Blenk.Interval(), 150u) << i;
    }
  }
  for (size_t i = 0; i < colours.size(); ++i)
    EXPECT_EQ(colours[i], static_cast<TColor>(i % 2 == 0 ? 0xFF0000 : 0)) << i;
  EXPECT_EQ(page.tmr_Blenk.Interval(), 2500u);

  // "Smart Scan" without a target: a tip under the last choice button, no box.
  ASSERT_EQ(testkit::ClickControl(page.btn_Uninstall->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([] { return AlphaToolTip && ::IsWindowVisible(AlphaToolTip->Handle()); }));
  EXPECT_TRUE(::IsWindowVisible(AlphaToolTip->Handle()));
  const POINT anchor = page.btn_UninstExefile->ClientToScreen({0, 35});
  EXPECT_GE(AlphaToolTip->TipTop(), anchor.y - 40);
  AlphaToolTip->StartFadeOut();
}

TEST(CompleteUninstallPage, ResultListHeadersArePaintedByThePage) {
  HostedPage hosted;
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  page.ntbk_SmartMain->SetPageIndex(1);
  for (TStringTreeList* list : {page.tlv_FileFoundLst, page.tlv_RegFoundLst}) {
    HWND wnd = list->Handle();
    RECT w{};
    ::GetWindowRect(wnd, &w);
    testkit::Capture c(w.right - w.left, w.bottom - w.top);
    ::SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
    const testkit::Pixels p = c.Read();
    const int width0 = list->Header().Columns()[0]->Width();
    // Each column's right edge: the separator line of the page's colour.
    // (The list's border may shift the header by a pixel or two.)
    int edge = 0;
    for (int y = 2; y < 18; ++y)
      for (int x = width0 - 4; x <= width0 + 2; ++x)
        if ((p.bgra[static_cast<size_t>(y * p.width + x)] & 0xFFFFFF) == 0xC7C5B2) {
          ++edge;
          break;
        }
    EXPECT_GE(edge, 12) << WideToUtf8(list->Name());
    // The caption: dark text on the light band of column 0.
    int dark = 0;
    for (int y = 2; y < 18; ++y)
      for (int x = 4; x < width0 - 10; ++x) {
        const uint32_t v = p.bgra[static_cast<size_t>(y * p.width + x)];
        if (((v >> 16) & 0xFF) < 0x60 && ((v >> 8) & 0xFF) < 0x60 && (v & 0xFF) < 0x60) ++dark;
      }
    EXPECT_GT(dark, 20) << WideToUtf8(list->Name());
  }
  ASSERT_TRUE(::IsWindowVisible(page.tlv_FileFoundLst->Handle()));
  ::RedrawWindow(hosted.host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  testkit::KeepWindowShot(hosted.host.Handle(), L"complete_uninstall_result_headers");
}

TEST(CompleteUninstallPage, ChoiceButtonsRunTheirHoverFramesInAndOut) {
  HostedPage hosted;
  Tfrm_RorirEzuveruzeri& page = hosted.page;
  for (int tag = 0; tag < 4; ++tag) EXPECT_EQ(page.HoverFrame(tag), 11) << tag;
  HWND shortcut = page.btn_UninstShrtcut->Handle();
  const testkit::Pixels atRest = testkit::PrintClient(shortcut);
  // The mouse enters: the series runs to its lit end and stops there.
  ::SendMessageW(shortcut, WM_MOUSEMOVE, 0, At({30, 15}));
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.HoverFrame(2) == 0; }, 10000)) << page.HoverFrame(2);
  EXPECT_EQ(page.HoverFrame(0), 11) << "another button moved";
  EXPECT_NE(testkit::PrintClient(shortcut).bgra, atRest.bgra) << "the lit frame looks like the one at rest";
  testkit::KeepWindowShot(hosted.host.Handle(), L"complete_uninstall_hover");
  // It leaves: back to the frame at rest.
  ::SendMessageW(shortcut, WM_MOUSELEAVE, 0, 0);
  ASSERT_TRUE(testkit::PumpUntil([&] { return page.HoverFrame(2) == 11; }, 10000)) << page.HoverFrame(2);
}
