#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/drop_target.h"
#include "framework/shell_ui.h"
#include "gui_test_util.h"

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
