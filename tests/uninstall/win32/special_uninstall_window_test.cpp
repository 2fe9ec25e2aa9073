// The special-uninstall page and its request form under Xvfb, driven by
// messages, against the SMTP servers of tests/shell/smtp_sink.py on
// 127.0.0.1 (the CTest fixture SmtpSink starts them): a request typed into
// the form reaches the sink whole and starts the page's countdown; one the
// server refuses shows the cause, offers the mail-client link and leaves
// "Set.ini" as it was; an abort ends a send to a server that never speaks.
#include <windows.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/form.h"
#include "framework/hint_manager.h"
#include "testkit/box_answers.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/posted_clicks.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "ui/alpha_tool_tips.h"
#include "ui/flat_button.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/png_picture.h"
#include "ui/skinned_controls.h"
#include "uninstall/forms/mail_app_info_frm.h"
#include "uninstall/forms/special_uninstaller_frm.h"
using namespace base;
using namespace ui;
using namespace uninstall;

namespace {

constexpr TDateTime kSendDay = 46000.25;  // 2025-12-09 06:00
constexpr double kMinute = 1.0 / 1440;

std::wstring SinkDir() { return testkit::BinFolder() + L"..\\test-tmp\\smtp-sink"; }

uint16_t SinkPort(const std::string& server) {
  std::ifstream in(std::filesystem::path(SinkDir() + L"\\ports"));
  std::string name;
  int port = 0;
  while (in >> name >> port)
    if (name == server) return static_cast<uint16_t>(port);
  return 0;
}

using Mail = std::map<std::string, std::string>;

// The mails the sink took from `sender`, each field decoded from its hex.
std::vector<Mail> MailsFrom(const std::string& sender) {
  std::vector<Mail> found;
  WIN32_FIND_DATAW data;
  const std::wstring folder = SinkDir() + L"\\mail\\";
  HANDLE find = ::FindFirstFileW((folder + L"*.txt").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    std::ifstream in(std::filesystem::path(folder + data.cFileName));
    Mail mail;
    std::string line;
    while (std::getline(in, line)) {
      const size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      std::string bytes;
      for (size_t i = blank + 1; i + 1 < line.size(); i += 2)
        bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
      mail[line.substr(0, blank)] = bytes;
    }
    if (mail["mail_from"] == sender) found.push_back(std::move(mail));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return found;
}

std::wstring UniqueSender() {
  std::random_device random;
  return L"u" + std::to_wstring(random()) + L"@example.test";
}

std::wstring IniValue(const std::wstring& ini, const wchar_t* section, const wchar_t* key) {
  wchar_t text[512] = {};
  ::GetPrivateProfileStringW(section, key, L"<none>", text, 512, ini.c_str());
  return text;
}

void Type(TWinControl& edit, const std::wstring& text) {
  ::SetFocus(edit.Handle());
  testkit::PostText(edit.Handle(), text);
}

// The result picture the build drew is what the form shows: every pixel
// the picture covers fully (the same on white and on black) is painted as
// drawn. The form is read as it paints itself, so that another test's
// window on the shared screen cannot hide it; the screenshot is kept.
void ExpectResultPicture(HWND form, TPaintBox& box, const wchar_t* file, const std::wstring& shotName) {
  TPngPicture picture;
  ASSERT_NO_THROW(picture.LoadFromFile(MailPictureFolder() + file));
  const int w = box.Width(), h = box.Height();
  auto drawn = [&](TColor background) {
    auto b = std::make_unique<TBitmap>(w, h);
    b->Canvas().Brush().SetColor(background);
    RECT all{0, 0, w, h};
    b->Canvas().FillRect(all);
    picture.Draw(b->Canvas(), all);
    ::GdiFlush();
    return b;
  };
  const auto onWhite = drawn(clWhite), onBlack = drawn(clBlack);
  testkit::KeepRaisedShot(form, shotName);
  const testkit::Pixels shown = testkit::PrintedPixels(form);
  const RECT window = testkit::WindowBounds(form);
  const POINT at = box.ClientToScreen({0, 0});
  int compared = 0, differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = onWhite->ScanLine(y) + x * 3;
      const uint8_t* b = onBlack->ScanLine(y) + x * 3;
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) continue;
      ++compared;
      if (shown.At(at.x - window.left + x, at.y - window.top + y) != RGB(a[2], a[1], a[0])) ++differing;
    }
  EXPECT_GT(compared, w * h / 3);
  EXPECT_EQ(differing, 0) << "of " << compared;
}

// The form's window region: a rectangle that keeps the caption and the
// whole client area and cuts the outer frame away.
void ExpectFormRegion(HWND form) {
  RECT window{}, client{}, box{};
  ::GetWindowRect(form, &window);
  ::GetClientRect(form, &client);
  ASSERT_EQ(::GetWindowRgnBox(form, &box), SIMPLEREGION) << "no window region";
  const int width = window.right - window.left, height = window.bottom - window.top;
  const int frame = (width - client.right) / 2;
  ASSERT_GE(frame, 3);
  EXPECT_EQ(box.left, frame - 1);
  EXPECT_EQ(box.top, frame - 1);
  EXPECT_EQ(box.right, width - frame + 2);
  EXPECT_EQ(box.bottom, height - frame + 2);
  POINT corner{0, 0};
  ::ClientToScreen(form, &corner);
  const RECT inner{corner.x - window.left, corner.y - window.top, corner.x - window.left + client.right,
                   corner.y - window.top + client.bottom};
  EXPECT_TRUE(inner.left >= box.left && inner.top >= box.top && inner.right <= box.right && inner.bottom <= box.bottom);
}

// What a thread timer does while a send is under way; true when it is done.
std::function<bool()> WhileSending;
void CALLBACK WhileSendingTick(HWND, UINT, UINT_PTR, DWORD) {
  if (WhileSending && WhileSending()) WhileSending = nullptr;
}

// The page in a window of its own, on "Set.ini" in a scratch folder whose
// [Support Mail] names one of the sink's servers, with a clock the test
// sets.
class SpecialUninstallWindow : public testing::Test {
 protected:
  void Open(const std::string& server, const std::wstring& mailbox, int formLeft) {
    formLeft_ = formLeft;
    const uint16_t port = SinkPort(server);
    ASSERT_NE(port, 0) << "no " << server << " server in " << WideToUtf8(SinkDir()) << "\\ports";
    setIni_ = scratch_ / L"Set.ini";
    testkit::WriteFileBytes(setIni_, "[General]\r\nSkin=1\r\n[Support Mail]\r\nHost=127.0.0.1\r\nPort=" +
                                         std::to_string(port) + "\r\nMailbox=" + WideToUtf8(mailbox) + "\r\n");
    host_.SetClientSize(560, 320);
    host_.SetCaption(L"Special Uninstall");
    host_.SetBounds(formLeft, 450, host_.Width(), host_.Height());
    page_ = std::make_unique<Tfrm_SpecialUninstaller>(Tfrm_SpecialUninstaller::Options{setIni_, [this] {
                                                                                         const TDateTime t = now_;
                                                                                         now_ += clockStep_;
                                                                                         return t;
                                                                                       }});
    page_->SetParent(&host_.Client());
    page_->SetAlign(TAlign::alClient);
    host_.Show();
    page_->Show();
    ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(host_.Handle()) != FALSE; }));
  }
  void TearDown() override {
    Tfrm_SpecialUninstaller::OnPrepareMailForm = nullptr;
    Tfrm_MailAppInfo::OnShown = nullptr;
  }
  // Presses "Submit Problem"; `drive` runs inside the form's modal loop.
  // Returns once the form has closed.
  void Submit(std::function<void(Tfrm_MailAppInfo& form)> drive) {
    bool closed = false;
    Tfrm_SpecialUninstaller::OnPrepareMailForm = [&](Tfrm_MailAppInfo& form) {
      form.OpenLink = [this](const std::wstring& link) { links_.push_back(link); };
      form.OnDestroy = [&](TForm&) { closed = true; };
      // Each test's form in a place of its own on the shared screen.
      form.Position = TPosition::poDesigned;
      form.SetBounds(formLeft_, 0, form.Width(), form.Height());
    };
    Tfrm_MailAppInfo::OnShown = [&](Tfrm_MailAppInfo& form) {
      drive(form);
      if (testing::Test::HasFailure()) form.ModalResult = mrCancel;
    };
    testkit::PostClickAt(*page_->btn_Uninstall);
    ASSERT_TRUE(testkit::PumpUntil([&] { return closed; }, 25000)) << "the request form did not close";
  }
  void FillIn(Tfrm_MailAppInfo& form, const std::wstring& sender) {
    Type(*form.e_UserName, L"Zo\u00eb Doe");
    Type(*form.e_MailAddress, sender);
    Type(*form.e_ProgramName, L"Stubborn Tool");
    Type(*form.e_Version, L"n");
    ASSERT_TRUE(testkit::PumpUntil([&] { return form.e_Version->Text() == L"n"; }));
  }

  // The cases run in a lane of their own (their names end in "Hint") are
  // pressed with real input, on a desktop of their own made before any
  // window of the test.
  const bool ownDesktop_ = [] {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!name.ends_with("Hint")) return false;
    testkit::UseOwnDesktop();
    return true;
  }();
  testkit::ScratchDir scratch_;
  std::wstring setIni_;
  TDateTime now_ = kSendDay;
  TDateTime clockStep_ = 0;  // how far the clock moves at each reading
  TForm host_;
  std::unique_ptr<Tfrm_SpecialUninstaller> page_;
  std::vector<std::wstring> links_;
  int formLeft_ = 0;
};

}  // namespace

TEST_F(SpecialUninstallWindow, ARequestReachesTheSinkAndStartsTheCountdown) {
  const std::wstring mailbox = L"support@tarnwell.test";
  ASSERT_NO_FATAL_FAILURE(Open("good", mailbox, 0));
  EXPECT_EQ(page_->lb_TimeLeft->Caption(), L"0 Hours, 0 Minutes, 0 Seconds left");
  EXPECT_EQ(page_->lb_ProgramName->Caption(), L"No problem in process or that has been resolved");
  EXPECT_FALSE(page_->lb_DoneRemoval->Visible());
  EXPECT_FALSE(page_->tmr_WaitStatus.Enabled());

  const std::wstring attachment = scratch_ / L"install log.txt";
  std::string bytes = "line 1\r\n.\r\n";
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  testkit::WriteFileBytes(attachment, bytes);
  const std::wstring sender = UniqueSender();
  clockStep_ = 1.0 / 86400;  // a second a reading: the page's ticks come after the send
  std::wstring status, tipText;
  bool tipShown = false;
  Submit([&](Tfrm_MailAppInfo& form) {
    EXPECT_EQ(form.e_OS->Text(), L"Windows XP");
    // Nothing typed: the name is asked for first, at its edit.
    testkit::PostClickAt(*form.btn_SendDetail);
    ASSERT_TRUE(testkit::PumpUntil([&] { return form.LastCheck().Field == TRequestField::UserName; }));
    tipShown = AlphaToolTip != nullptr;
    tipText = form.LastCheck().Text;
    EXPECT_FALSE(form.pl_SendFailNotice->Visible());

    ASSERT_NO_FATAL_FAILURE(FillIn(form, sender));
    Type(*form.mo_Detail, L"It stays.\r.\rEven after a restart.");
    form.e_OS->SetItemIndex(6);
    form.ChooseFile = [&](HWND) { return attachment; };
    testkit::PostClickAt(*form.btn_AddFile);
    ASSERT_TRUE(testkit::PumpUntil([&] { return form.e_Attachment->Text() == attachment; }));
    ASSERT_TRUE(testkit::PumpUntil([&] { return form.mo_Detail->Text().size() > 20; }));

    testkit::PostClickAt(*form.btn_SendDetail);
    ASSERT_TRUE(testkit::PumpUntil([&] { return form.SendingFinished(); }, 20000));
    status = form.lb_SentStatus->Caption();
    EXPECT_TRUE(form.img_Sent->Visible());
    EXPECT_FALSE(form.lb_SendViaOutlook->Enabled());
    EXPECT_EQ(form.btn_Sent->Caption(), L"Done");
    EXPECT_EQ(form.lb_SentStatus->Font().Color(), TColor{32768});
    ExpectResultPicture(form.Handle(), *form.img_Sent, L"Sent.png", L"MailAppInfo.sent");
    ExpectFormRegion(form.Handle());
    testkit::PostClickAt(*form.btn_Sent);
  });
  EXPECT_TRUE(tipShown);
  EXPECT_EQ(tipText, L"Please enter your full name.");
  EXPECT_EQ(status, L"Delivery Status: Mail Was Sent Successfully!");

  // What arrived, as Python's email package decoded it.
  const std::vector<Mail> mails = MailsFrom(WideToUtf8(sender));
  ASSERT_EQ(mails.size(), 1u);
  Mail mail = mails[0];
  EXPECT_EQ(mail["auth_user"], WideToUtf8(mailbox));
  EXPECT_EQ(mail["auth_password"], "Marrowdale5");
  EXPECT_EQ(mail["rcpt_to"], WideToUtf8(mailbox));
  EXPECT_EQ(mail["from_name"], "Zo\xc3\xab Doe");
  EXPECT_EQ(mail["subject"], "Stubborn Tool: Completely Remove Help Requests");
  EXPECT_EQ(mail["attachment"], bytes);
  EXPECT_EQ(mail["attachment_name"], "install log.txt");
  EXPECT_NE(mail["body"].find("Windows 7"), std::string::npos) << mail["body"];
  std::string body = mail["body"];
  std::erase(body, '\r');
  EXPECT_NE(body.find("It stays.\n.\nEven after a restart."), std::string::npos) << body;

  // The page waits for the answer; "Set.ini" holds the request.
  EXPECT_TRUE(page_->tmr_WaitStatus.Enabled());
  EXPECT_TRUE(page_->lb_DoneRemoval->Visible());
  EXPECT_EQ(page_->lb_ProgramName->Caption().rfind(L"Program Name: Stubborn Tool\r\nSubmitted At: ", 0), 0u)
      << WideToUtf8(page_->lb_ProgramName->Caption());
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"Status"), L"1");
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"Program Name"), L"Stubborn Tool");
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"ProgramVersion"), L"n");
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"OSInfo"), L"Windows 7");
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall Problem", L"Line1"), L".");
  EXPECT_EQ(IniValue(setIni_, L"General", L"Skin"), L"1");

  // The countdown on its own timer: a minute before the end, then the end.
  clockStep_ = 0;
  now_ = kSendDay + (35 * 60 + 59) * kMinute;
  EXPECT_TRUE(
      testkit::PumpUntil([&] { return page_->lb_TimeLeft->Caption() == L"0 Hours, 1 Munites, 0 Seconds left"; }, 3000))
      << WideToUtf8(page_->lb_TimeLeft->Caption());
  testkit::KeepRaisedShot(host_.Handle(), L"SpecialUninstallPage.waiting");
  now_ = kSendDay + 36 * 60 * kMinute;
  EXPECT_TRUE(testkit::PumpUntil([&] { return !page_->tmr_WaitStatus.Enabled(); }, 3000));
  EXPECT_EQ(page_->lb_TimeLeft->Caption(), L"0 Hours, 0 Minutes, 0 Seconds left");
  EXPECT_FALSE(page_->lb_DoneRemoval->Visible());
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"Status"), L"0");
}

TEST_F(SpecialUninstallWindow, EachShowReadsTheStateAndResolvedEndsIt) {
  ASSERT_NO_FATAL_FAILURE(Open("good", L"support@tarnwell.test", 900));
  EXPECT_FALSE(page_->tmr_WaitStatus.Enabled());
  // Written while the page was open; shown again, the page reads it and
  // shows the time left at once.
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Special Uninstall", L"Status", L"1", setIni_.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Special Uninstall", L"LastSendTime", L"46000.25", setIni_.c_str()));
  now_ = kSendDay + 60 * kMinute + 0.5 * kMinute / 60;
  page_->Hide();
  page_->Show();
  EXPECT_EQ(page_->lb_TimeLeft->Caption(), L"34 Hours, 59 Munites, 59 Seconds left");
  EXPECT_TRUE(page_->tmr_WaitStatus.Enabled());

  // "Resolved", confirmed with Ok: idle, and stored.
  std::wstring question;
  {
    testkit::SkinnedBoxWatch watch([&](TForm& box) {
      question = box.Caption();
      if (TMyFlatButton* ok = testkit::SkinnedBoxButton(box, L"Ok")) testkit::PostClickAt(*ok);
    });
    testkit::PostClickAt(*page_->lb_DoneRemoval);
    EXPECT_TRUE(testkit::PumpUntil([&] { return !page_->tmr_WaitStatus.Enabled(); }));
  }
  EXPECT_EQ(question, L"Confirm program Removed");
  EXPECT_FALSE(page_->lb_DoneRemoval->Visible());
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"Status"), L"0");
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"LastSendTime"), L"0");
}

TEST_F(SpecialUninstallWindow, RestingOnTheProgramNameShowsItsHint) {
  ASSERT_NO_FATAL_FAILURE(Open("good", L"support@tarnwell.test", 900));
  TLabel& label = *page_->lb_ProgramName;
  ASSERT_FALSE(page_->ProgramNameHint().empty());
  HintManager().CancelHint();
  HintManager().HintPause = 50;
  HintManager().HintHidePause = 20000;
  const RECT r = label.BoundsRect();
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  HWND parent = label.Parent()->Handle();
  ASSERT_TRUE(testkit::PumpUntil(
      [&] {
        if (HintManager().ActiveHintWindow()) return true;
        if (HintManager().HintControl() != &label) ::SendMessageW(parent, WM_MOUSEMOVE, 0, at);
        return false;
      },
      10000));
  EXPECT_EQ(HintManager().ActiveHintWindow()->Text(), page_->ProgramNameHint());
  HintManager().CancelHint();
}

// "Send" pressed with every field empty: the hint that asks for the name
// shows in front of the form, whole.
TEST_F(SpecialUninstallWindow, SendWithEmptyFieldsShowsItsValidationHint) {
  ASSERT_NO_FATAL_FAILURE(Open("good", L"support@tarnwell.test", 400));
  bool pressed = false, inFront = false, shown = false, onScreen = false;
  int tipHeight = 0;
  std::string reach;
  Submit([&](Tfrm_MailAppInfo& form) {
    ASSERT_TRUE(
        testkit::PumpUntil([&] { return ::IsWindowVisible(form.Handle()) && ::GetActiveWindow() == form.Handle(); }));
    reach = testkit::ClickControl(form.btn_SendDetail->Handle());
    pressed = reach.empty() && testkit::PumpUntil([&] { return form.LastCheck().Field == TRequestField::UserName; });
    shown = testkit::PumpUntil(
        [] { return AlphaToolTip && ::IsWindowVisible(AlphaToolTip->Handle()) && AlphaToolTip->Alpha() > 0; });
    if (shown) {
      // Settled: the form has taken its focus back and repainted.
      testkit::PumpUntil([] { return false; }, 300);
      const HWND tip = AlphaToolTip->Handle();
      for (HWND w = ::GetWindow(tip, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
        inFront = inFront || w == form.Handle();
      // Whole on the screen, though the form stands at its top edge, and
      // tall enough for its text.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      ::GetMonitorInfoW(::MonitorFromWindow(tip, MONITOR_DEFAULTTONEAREST), &monitor);
      RECT at{};
      ::GetWindowRect(tip, &at);
      onScreen = at.top >= monitor.rcWork.top && at.bottom <= monitor.rcWork.bottom && at.left >= monitor.rcWork.left &&
                 at.right <= monitor.rcWork.right;
      tipHeight = AlphaToolTip->TipHeight();
      testkit::KeepRaisedShot(form.Handle(), L"mail_app_info_hint");
      AlphaToolTip->StartFadeOut();
    }
    form.ModalResult = mrCancel;
  });
  EXPECT_EQ(reach, "");
  EXPECT_TRUE(pressed) << "the name was not asked for";
  EXPECT_TRUE(shown) << "no hint";
  EXPECT_TRUE(inFront) << "the hint opened behind its form";
  EXPECT_TRUE(onScreen) << "the hint opened off the screen";
  // Its two lines of text under the title: more than the 75 pixels asked.
  EXPECT_GT(tipHeight, 75);
}

TEST_F(SpecialUninstallWindow, ARefusedRequestShowsTheCauseAndStoresNothing) {
  // The sink answers 552 after the data of a mail to "full@...".
  const std::wstring mailbox = L"full@tarnwell.test";
  ASSERT_NO_FATAL_FAILURE(Open("good", mailbox, 600));
  const std::string before = testkit::ReadFileBytes(setIni_);
  std::wstring status;
  Submit([&](Tfrm_MailAppInfo& form) {
    ASSERT_NO_FATAL_FAILURE(FillIn(form, UniqueSender()));
    testkit::PostClickAt(*form.btn_SendDetail);
    ASSERT_TRUE(testkit::PumpUntil([&] { return form.SendingFinished(); }, 20000));
    status = form.lb_SentStatus->Caption();
    EXPECT_TRUE(form.img_UnSent->Visible());
    EXPECT_EQ(form.btn_Sent->Caption(), L"Close");
    EXPECT_EQ(form.lb_SentStatus->Font().Color(), TColor{255});
    EXPECT_TRUE(form.lb_SendViaOutlook->Enabled());
    ExpectResultPicture(form.Handle(), *form.img_UnSent, L"UnSent.png", L"MailAppInfo.refused");
    testkit::PostClickAt(*form.lb_SendViaOutlook);
  });
  EXPECT_EQ(status.rfind(L"Delivery Status: Mail did not Send - 552", 0), 0u) << WideToUtf8(status);
  ASSERT_EQ(links_.size(), 1u);
  EXPECT_EQ(links_[0].rfind(L"mailto:full@tarnwell.test?subject=Stubborn%20Tool", 0), 0u) << WideToUtf8(links_[0]);
  EXPECT_EQ(testkit::ReadFileBytes(setIni_), before);
  EXPECT_FALSE(page_->tmr_WaitStatus.Enabled());
  EXPECT_EQ(page_->lb_ProgramName->Caption(), L"No problem in process or that has been resolved");
}

TEST_F(SpecialUninstallWindow, AbortEndsASendToAServerThatNeverSpeaks) {
  ASSERT_NO_FATAL_FAILURE(Open("silent", L"support@tarnwell.test", 300));
  std::wstring status;
  bool closeRefused = false, closeGreyed = false, pressedAbort = false;
  Submit([&](Tfrm_MailAppInfo& form) {
    ASSERT_NO_FATAL_FAILURE(FillIn(form, UniqueSender()));
    // The send waits inside the click on "Send": the rest is done from a
    // timer that ticks in the form's own wait.
    WhileSending = [&] {
      if (!form.Sending()) return false;
      closeGreyed = (::GetMenuState(::GetSystemMenu(form.Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
      // Closing is refused while the thread sends.
      ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
      testkit::PostClickAt(*form.btn_Sent);
      pressedAbort = true;
      return true;
    };
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, WhileSendingTick);
    testkit::PostClickAt(*form.btn_SendDetail);
    const bool finished = testkit::PumpUntil([&] { return form.SendingFinished(); }, 10000);
    ::KillTimer(nullptr, timer);
    ASSERT_TRUE(finished);
    closeRefused = ::IsWindowVisible(form.Handle()) != FALSE;
    status = form.lb_SentStatus->Caption();
    testkit::PostClickAt(*form.btn_Sent);
  });
  WhileSending = nullptr;
  EXPECT_TRUE(pressedAbort);
  EXPECT_TRUE(closeGreyed);
  EXPECT_TRUE(closeRefused);
  EXPECT_EQ(status, L"Delivery Status: Mail did not Send - Sending aborted");
  EXPECT_EQ(IniValue(setIni_, L"Special Uninstall", L"Status"), L"<none>");
}
