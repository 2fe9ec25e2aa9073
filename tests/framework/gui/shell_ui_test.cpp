#include "framework/shell_ui.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/drop_target.h"
#include "framework/handles.h"
#include "framework/timer.h"
#include "gui_test_util.h"
#include "testkit/gui_driver.h"
#include "testkit/real_input.h"

namespace {

TEST(DropTarget, FileDropReachesOnDragDropWithTheFileList) {
  const std::vector<std::wstring> files = {L"C:\\one.txt", L"C:\\folder\\zwei \u00FC.dat"};
  auto data = fw::ComPtr<IDataObject>::Attach(new fw::TFileDataObject(files));
  auto* target = new fw::TDropTarget;
  auto guard = fw::ComPtr<IDropTarget>::Attach(target);

  std::vector<CLIPFORMAT> seenFormats;
  std::vector<std::wstring> dropped;
  int overs = 0;
  target->OnDragOver = [&](fw::DragEvent& e) {
    ++overs;
    seenFormats = e.formats;
    e.effect = e.HasFormat(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  };
  target->OnDragDrop = [&](fw::DragEvent& e) {
    dropped = fw::DroppedFiles(e.data);
    EXPECT_EQ(e.point.x, 10);
  };
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, {10, 20}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(seenFormats.size(), 1u);
  EXPECT_EQ(seenFormats[0], CF_HDROP);
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->Drop(data.Get(), 0, {10, 20}, &effect), S_OK);
  EXPECT_EQ(dropped, files);
  EXPECT_GE(overs, 2);

  // A data object without files is refused in drag-over: no drop event.
  dropped.clear();
  auto empty = fw::ComPtr<IDataObject>::Attach(new fw::TFileDataObject({}));
  target->OnDragOver = [](fw::DragEvent& e) { e.effect = DROPEFFECT_NONE; };
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->Drop(empty.Get(), 0, {0, 0}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(dropped.empty());
}

TEST(DropTarget, AThrowingHandlerIsReportedAndNeverCrossesTheComEdge) {
  fwtest::ExceptionRecorder errors;
  auto data = fw::ComPtr<IDataObject>::Attach(new fw::TFileDataObject({L"C:\\x"}));
  auto* target = new fw::TDropTarget;
  auto guard = fw::ComPtr<IDropTarget>::Attach(target);
  target->OnDragOver = [](fw::DragEvent& e) { e.effect = DROPEFFECT_COPY; };
  target->OnDragDrop = [](fw::DragEvent&) { throw std::runtime_error("drop failed"); };
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(data.Get(), 0, {0, 0}, &effect), E_UNEXPECTED);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], L"drop failed");
}

TEST(DropTarget, RegistersOnAWindowAndReleasesOnRevoke) {
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  HWND wnd = ::CreateWindowExW(0, L"STATIC", L"drop", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  auto* target = new fw::TDropTarget;
  EXPECT_EQ(target->Register(wnd), S_OK);
  target->AddRef();
  EXPECT_GT(target->Release(), 1u);  // the window holds a reference
  target->Revoke();
  target->AddRef();
  EXPECT_EQ(target->Release(), 1u);
  target->Release();
  ::DestroyWindow(wnd);
  ::OleUninitialize();
}

TEST(TrayIcon, TipIsCutAtTheShellLimitAndRemovalNeedsAnAdd) {
  fw::TTrayIcon tray;
  EXPECT_FALSE(tray.Remove());
  tray.SetTip(std::wstring(300, L'x'));
  EXPECT_EQ(tray.Tip().size(), 127u);
  EXPECT_FALSE(tray.ShowBalloon(L"t", L"b"));  // not shown: nothing to attach to
}

// Measured under Wine 8: with an X display (Xvfb, no window manager) the
// shell accepts the icon, tip changes, balloons and removal; with the null
// graphics driver (no display) NIM_ADD fails. The test checks whichever
// applies, so a shell that lies either way fails it.
TEST(TrayIcon, AddChangeTipAndRemoveAsTheShellAllows) {
  HWND wnd = ::CreateWindowExW(0, L"STATIC", L"tray", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  const bool haveDisplay = ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
  {
    fw::TTrayIcon tray;
    tray.SetWindow(wnd);
    tray.SetIcon(::LoadIconW(nullptr, IDI_APPLICATION));
    tray.SetTip(L"first");
    if (haveDisplay) {
      ASSERT_TRUE(tray.Add());
      EXPECT_TRUE(tray.Added());
      EXPECT_TRUE(tray.SetTip(L"second"));
      EXPECT_TRUE(tray.SetIcon(::LoadIconW(nullptr, IDI_INFORMATION)));
      EXPECT_TRUE(tray.ShowBalloon(L"Title", L"Text"));
      EXPECT_TRUE(tray.Remove());
      EXPECT_FALSE(tray.Added());
      // Deleting it again is refused by the shell too.
      NOTIFYICONDATAW d{};
      d.cbSize = sizeof(d);
      d.hWnd = wnd;
      d.uID = 1;
      EXPECT_FALSE(::Shell_NotifyIconW(NIM_DELETE, &d));
    } else {
      EXPECT_FALSE(tray.Add());
      EXPECT_FALSE(tray.Added());
      EXPECT_FALSE(tray.ShowBalloon(L"Title", L"Text"));
    }
  }
  ::DestroyWindow(wnd);
}

TEST(ShellUi, SoundAndShellVerbRefuseMissingFiles) {
  EXPECT_FALSE(fw::PlaySoundFile(L"C:\\no such folder\\none.wav"));
  DWORD error = 0;
  EXPECT_FALSE(fw::ShellOpen(L"C:\\no such folder\\none.txt", L"", L"open", L"", SW_HIDE, &error));
  EXPECT_NE(error, 0u);
}

}  // namespace

namespace {

// The lines of a text as DrawText lays it out in `width` pixels with
// `flags` added (DT_WORDBREAK or none), in the static's font.
int LaidOutHeight(HWND text, const std::wstring& s, int width, UINT flags) {
  HDC dc = ::GetDC(text);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)));
  RECT r{0, 0, width, 0};
  ::DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(text, dc);
  return r.bottom - r.top;
}

}  // namespace

// A message whose text has its own line breaks (the process manager's kill
// warning, line feeds before carriage returns as it was written) keeps them:
// the box is wide enough for its longest line, so no line is broken again
// into ragged ones. It is answered with the real mouse.
TEST(ShellUi, AMessageWithItsOwnLineBreaksKeepsThem) {
  testkit::UseOwnDesktop();
  const std::wstring text =
      L"WARNING: Terminating a process can cause undesired\n\rresults including loss of data and system instability. "
      L"The\n\rprocess will not be given the chance to save its state or\n\rdata before it is terminated. Are you sure "
      L"you want to\n\rterminate the process?\r\n\r\nThis will forcibly kill the process from kernel mode.";
  int wrapped = -1, unwrapped = -1, boxWidth = 0;
  std::string pressed = "no box";
  TTimer watch;
  watch.SetInterval(50);
  watch.SetOnTimer([&](TTimer& t) {
    HWND box = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM found) -> BOOL {
          wchar_t cls[16] = {};
          if (::IsWindowVisible(w) && ::GetClassNameW(w, cls, 16) && std::wstring(cls) == L"#32770") {
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    t.SetEnabled(false);
    HWND label = ::GetDlgItem(box, 0xFFFF);
    RECT r{};
    ::GetClientRect(label, &r);
    boxWidth = r.right;
    wrapped = LaidOutHeight(label, text, r.right, DT_WORDBREAK);
    unwrapped = LaidOutHeight(label, text, r.right, 0);
    testkit::KeepWindowShot(box, L"message_with_line_breaks");
    pressed = testkit::ClickControl(::GetDlgItem(box, IDNO));
  });
  watch.SetEnabled(true);
  EXPECT_EQ(fw::PlainMessageBox(nullptr, text, L"Tarnwell Uninstaller", MB_YESNO | MB_ICONEXCLAMATION), IDNO);
  EXPECT_EQ(pressed, "");
  EXPECT_GT(unwrapped, 0);
  EXPECT_EQ(wrapped, unwrapped) << "the box's " << boxWidth << " pixels break its lines again";
}
