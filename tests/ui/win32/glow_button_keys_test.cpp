// The glow buttons of a form answer Enter, Escape and their captions'
// accelerators: keys are posted as the message loop would take them, both
// in a plain pump and in a modal form's own loop.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "testkit/gui_wait.h"
#include "testkit/shot_on_failure.h"
#include "ui/glow_button.h"
using namespace ui;

namespace {

// Alt held: the context bit of a WM_SYSCHAR.
constexpr LPARAM kAltContext = LPARAM{1} << 29;

// Every message posted so far has been handled.
bool QueueDrained() { return HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) == 0; }

// Ends a modal loop the keys failed to end, so a fault fails the test
// instead of hanging it.
TForm* g_modal = nullptr;
void CALLBACK AbortModal(HWND, UINT, UINT_PTR, DWORD) {
  if (g_modal) g_modal->ModalResult = mrAbort;
}

class GlowKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    form_.SetBounds(60, 60, 420, 260);
    form_.Show();
    ok_ = Make(L"OK", 10, 10, &okClicks_);
    ok_->Default = true;
    ok_->ModalResult = mrOk;
    cancel_ = Make(L"Cancel", 120, 10, &cancelClicks_);
    cancel_->Cancel = true;
    cancel_->ModalResult = mrCancel;
    other_ = Make(L"Save && E&xit", 230, 10, &otherClicks_);
    edit_ = new TEdit(&form_.Client());
    edit_->SetParent(&form_.Client());
    edit_->SetBounds(10, 80, 150, 22);
    edit_->Handle();
  }
  TGlowButton* Make(const wchar_t* caption, int left, int top, int* clicks) {
    TGlowButton::CreateArgs args;
    args.owner = &form_.Client();
    args.parent = &form_.Client();
    args.left = left;
    args.top = top;
    args.caption = caption;
    TGlowButton* b = TGlowButton::Create(args);
    b->Handle();
    b->OnClick = [clicks](TControl&) { ++*clicks; };
    return b;
  }
  // Keys are posted to the window that has (or would have) the focus.
  static void Focus(HWND w) { ::SetFocus(w); }
  static void Key(HWND to, WPARAM key) {
    ::PostMessageW(to, WM_KEYDOWN, key, 1);
    ::PostMessageW(to, WM_KEYUP, key, LPARAM{1} | (LPARAM{3} << 30));
  }
  static void Drain() { ASSERT_TRUE(testkit::PumpUntil(QueueDrained)); }

  TForm form_;
  TGlowButton* ok_ = nullptr;
  TGlowButton* cancel_ = nullptr;
  TGlowButton* other_ = nullptr;
  TEdit* edit_ = nullptr;
  int okClicks_ = 0, cancelClicks_ = 0, otherClicks_ = 0;
};

TEST_F(GlowKeysTest, EnterClicksTheDefaultAndEscapeTheCancelButton) {
  testkit::ShotOnFailure shot(form_.Handle(), L"keys");
  Key(edit_->Handle(), VK_RETURN);
  ASSERT_TRUE(testkit::PumpUntil([&] { return okClicks_ == 1; }));
  Key(edit_->Handle(), VK_ESCAPE);
  ASSERT_TRUE(testkit::PumpUntil([&] { return cancelClicks_ == 1; }));
  Drain();
  EXPECT_EQ(okClicks_, 1);
  EXPECT_EQ(otherClicks_, 0);
  EXPECT_FALSE(ok_->Pressed());

  // A focused glow button is the active default itself.
  Focus(other_->Handle());
  Key(other_->Handle(), VK_RETURN);
  ASSERT_TRUE(testkit::PumpUntil([&] { return otherClicks_ == 1; }));
  Drain();
  EXPECT_EQ(okClicks_, 1);
  EXPECT_EQ(otherClicks_, 1) << "the key-up must not click a second time";

  // A default button that cannot take the focus does not answer.
  Focus(edit_->Handle());
  ok_->SetEnabled(false);
  Key(edit_->Handle(), VK_RETURN);
  Drain();
  EXPECT_EQ(okClicks_, 1);
  ok_->SetEnabled(true);
  ok_->SetVisible(false);
  Key(edit_->Handle(), VK_RETURN);
  Drain();
  EXPECT_EQ(okClicks_, 1);
}

TEST_F(GlowKeysTest, AControlThatWantsEnterKeepsIt) {
  HWND memo = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 200, 80, 150, 60,
                                form_.Client().Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(memo, nullptr);
  Focus(memo);
  Key(memo, VK_RETURN);
  Drain();
  EXPECT_EQ(okClicks_, 0);
  EXPECT_EQ(::SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 2) << "the memo took the line break";
  ::DestroyWindow(memo);
}

TEST_F(GlowKeysTest, AcceleratorsClickTheirButton) {
  // Alt+x wherever the focus is; "&&" is no accelerator.
  ::PostMessageW(edit_->Handle(), WM_SYSCHAR, L'X', kAltContext);
  ASSERT_TRUE(testkit::PumpUntil([&] { return otherClicks_ == 1; }));
  ::PostMessageW(edit_->Handle(), WM_SYSCHAR, L'&', kAltContext);
  ::PostMessageW(edit_->Handle(), WM_SYSCHAR, L'e', kAltContext);
  Drain();
  EXPECT_EQ(otherClicks_, 1);
  // A plain letter typed into the edit stays the edit's.
  ::PostMessageW(edit_->Handle(), WM_CHAR, L'x', 1);
  Drain();
  EXPECT_EQ(otherClicks_, 1);
  EXPECT_EQ(edit_->Text(), L"x");
  // On a focused glow button, which types nothing, the letter alone does.
  Focus(ok_->Handle());
  ::PostMessageW(ok_->Handle(), WM_CHAR, L'x', 1);
  ASSERT_TRUE(testkit::PumpUntil([&] { return otherClicks_ == 2; }));
  Drain();
  EXPECT_EQ(okClicks_, 0);
}

TEST_F(GlowKeysTest, CheckButtonTogglesOnEnter) {
  other_->Style = bsCheck;
  other_->Default = true;
  ok_->Default = false;
  Key(edit_->Handle(), VK_RETURN);
  ASSERT_TRUE(testkit::PumpUntil([&] { return otherClicks_ == 1; }));
  EXPECT_TRUE(other_->Down());
  Key(edit_->Handle(), VK_RETURN);
  ASSERT_TRUE(testkit::PumpUntil([&] { return otherClicks_ == 2; }));
  EXPECT_FALSE(other_->Down());
}

// In a modal form the buttons answer before the form's own Enter/Escape
// results, so their clicks run and their modal results close the form.
TEST_F(GlowKeysTest, ModalFormClosesThroughItsButtons) {
  form_.Hide();
  g_modal = &form_;
  const UINT_PTR guard = ::SetTimer(nullptr, 0, 5000, AbortModal);
  Key(edit_->Handle(), VK_RETURN);
  EXPECT_EQ(form_.ShowModal(), mrOk);
  EXPECT_EQ(okClicks_, 1);
  Key(edit_->Handle(), VK_ESCAPE);
  EXPECT_EQ(form_.ShowModal(), mrCancel);
  EXPECT_EQ(cancelClicks_, 1);
  ::KillTimer(nullptr, guard);
  g_modal = nullptr;
}

}  // namespace
