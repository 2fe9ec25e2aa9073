#pragma once
// Answering the message boxes a window test's actions bring up, as a user
// does: the answer button is pressed with real input at its place on the
// screen (testkit/real_input.h), so a button the box lays out of reach
// fails the test. Call UseOwnDesktop before the test makes its first window.
//
// SkinnedBoxAnswers answers the UI toolkit's skinned box (it runs modally on
// the test's thread: the box is found on the screen and the press comes
// from a timer inside its loop, testkit::SkinnedBoxWatch);
// SystemBoxAnswers answers the system's boxes ("#32770") of this process
// from a thread of its own. A box left open is closed with Escape after
// 15 s, so a fault fails the test instead of hanging it. For tests that
// link the toolkit.
#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "testkit/box_windows.h"
#include "testkit/real_input.h"
#include "ui/flat_button.h"
#include "ui/message_box.h"

namespace testkit {

// The shown button of a skinned box whose caption starts with `caption`
// (null when there is none).
inline ui::TMyFlatButton* SkinnedBoxButton(TForm& box, const std::wstring& caption) {
  TWinControl& client = box.Client();
  for (int i = 0; i < client.ControlCount(); ++i) {
    auto* b = dynamic_cast<ui::TMyFlatButton*>(client.Controls(i));
    if (b && b->Visible() && b->Caption().rfind(caption, 0) == 0) return b;
  }
  return nullptr;
}

// The press of the button with real input at its place on the screen,
// read on the box's thread and made from any thread: it returns what went
// wrong, or empty.
inline std::function<std::string()> SkinnedBoxButtonPress(TForm& box, const ui::TMyFlatButton& button) {
  const RECT r = button.BoundsRect();
  HWND client = box.Client().Handle();
  return [client, r] { return ClickClientPoint(client, (r.left + r.right) / 2, (r.top + r.bottom) / 2); };
}

class SkinnedBoxAnswers {
 public:
  // Each box gets the first button whose caption starts with the first of
  // `answers` any button has ("Yes", then "Ok" ...).
  explicit SkinnedBoxAnswers(std::vector<std::wstring> answers = {L"Ok"})
      : answers_(std::move(answers)), watch_([this](TForm& box) { Answer(box); }) {}
  SkinnedBoxAnswers(const SkinnedBoxAnswers&) = delete;
  SkinnedBoxAnswers& operator=(const SkinnedBoxAnswers&) = delete;

  // Changes the answer for the boxes still to come.
  void AnswerWith(std::vector<std::wstring> answers) { answers_ = std::move(answers); }
  int Count() const { return static_cast<int>(captions.size()); }

  std::vector<std::wstring> captions;
  // Each box's text (its labels joined).
  std::vector<std::wstring> texts;
  // Why a box could not be answered by a click (empty when every one was).
  std::string problems;

 private:
  static constexpr UINT_PTR kPressTimer = 0x7A01;
  static constexpr UINT_PTR kWatchdog = 0x7A02;

  void Answer(TForm& box) {
    captions.push_back(box.Caption());
    std::wstring text;
    // The message is the control named lb_Message (labels of older boxes
    // are read too).
    for (int i = 0; i < box.Client().ControlCount(); ++i) {
      TControl* c = box.Client().Controls(i);
      if (c->Name() == L"lb_Message" || dynamic_cast<TLabel*>(c)) text += c->Caption();
    }
    texts.push_back(text);
    TWinControl& client = box.Client();
    HWND wnd = box.Handle();
    client.StartTimer(kWatchdog, 15000, [wnd, &client] {
      client.StopTimer(kWatchdog);
      ::PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    const std::vector<std::wstring> answers = answers_;
    // The box is shown by its modal loop, after this call: press once it is
    // on the screen, and again if a press got lost on a loaded machine.
    auto presses = std::make_shared<int>(0);
    auto last = std::make_shared<ULONGLONG>(0);
    client.StartTimer(kPressTimer, 30, [this, wnd, &box, &client, answers, presses, last] {
      if (!::IsWindowVisible(wnd)) return;
      if (*presses > 0 && ::GetTickCount64() - *last < 2000) return;
      if (*presses == 3) {
        client.StopTimer(kPressTimer);
        problems += "a box stayed open after three presses of its button\n";
        return;
      }
      for (const std::wstring& want : answers) {
        ui::TMyFlatButton* b = SkinnedBoxButton(box, want);
        if (!b) continue;
        const std::string problem = SkinnedBoxButtonPress(box, *b)();
        if (!problem.empty()) {
          client.StopTimer(kPressTimer);
          problems += problem + "\n";
        }
        ++*presses;
        *last = ::GetTickCount64();
        return;
      }
      client.StopTimer(kPressTimer);
      problems += "a box had no button for the answer\n";
    });
  }

  std::vector<std::wstring> answers_;
  SkinnedBoxWatch watch_;
};

class SystemBoxAnswers {
 public:
  struct Answer {
    std::wstring caption;
    int button;  // IDOK, IDYES, ...
  };
  // Each box whose caption is the next one expected gets that button
  // pressed; a box that does not come fails the test's own wait.
  explicit SystemBoxAnswers(std::vector<Answer> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SystemBoxAnswers() {
    stop_ = true;
    thread_.join();
  }
  SystemBoxAnswers(const SystemBoxAnswers&) = delete;
  SystemBoxAnswers& operator=(const SystemBoxAnswers&) = delete;

  int Answered() const { return answered_; }
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::string Problems() {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
  }

 private:
  struct Search {
    const std::wstring* caption;
    HWND found = nullptr;
  };
  static BOOL CALLBACK Visit(HWND wnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(wnd, &pid);
    wchar_t cls[16] = {}, title[128] = {};
    ::GetClassNameW(wnd, cls, 16);
    ::GetWindowTextW(wnd, title, 128);
    if (pid == ::GetCurrentProcessId() && std::wstring(cls) == L"#32770" && ::IsWindowVisible(wnd) &&
        *s->caption == title) {
      s->found = wnd;
      return FALSE;
    }
    return TRUE;
  }
  // The message is the box's longest static text.
  static BOOL CALLBACK LongestStatic(HWND wnd, LPARAM lp) {
    auto* longest = reinterpret_cast<std::wstring*>(lp);
    wchar_t cls[16] = {}, text[1024] = {};
    ::GetClassNameW(wnd, cls, 16);
    ::GetWindowTextW(wnd, text, 1024);
    if (::CompareStringOrdinal(cls, -1, L"Static", -1, TRUE) == CSTR_EQUAL &&
        std::wstring(text).size() > longest->size())
      *longest = text;
    return TRUE;
  }
  void Run() {
    // The boxes are windows of the test's desktop: only a thread on it
    // finds them.
    try {
      if (!OwnDesktopName().empty()) UseOwnDesktop();
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      problems_ += std::string(e.what()) + "\n";
      return;
    }
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (!stop_ && answered_ < static_cast<int>(answers_.size()) && ::GetTickCount64() < end) {
      const Answer& a = answers_[static_cast<size_t>(answered_.load())];
      Search s{&a.caption};
      ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
      if (!s.found) {
        ::Sleep(20);
        continue;
      }
      std::wstring text;
      ::EnumChildWindows(s.found, LongestStatic, reinterpret_cast<LPARAM>(&text));
      // Pressed as a user would; a press a loaded machine lost is made
      // again, and a box that stays is closed so the test fails instead of
      // hanging.
      std::string problem;
      for (int press = 0; press < 3 && ::IsWindow(s.found); ++press) {
        ::SetForegroundWindow(s.found);
        problem = ClickControl(::GetDlgItem(s.found, a.button));
        if (!problem.empty()) break;
        for (int i = 0; i < 300 && ::IsWindow(s.found); ++i) ::Sleep(10);
      }
      if (problem.empty() && ::IsWindow(s.found)) problem = "a box stayed open after three presses of its button";
      {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
        if (!problem.empty()) problems_ += problem + "\n";
      }
      if (!problem.empty()) ::PostMessageW(s.found, WM_COMMAND, IDCANCEL, 0);
      // The next box may have the same caption: wait for this one to go.
      for (int i = 0; i < 500 && ::IsWindow(s.found); ++i) ::Sleep(10);
      ++answered_;
    }
  }

  std::vector<Answer> answers_;
  std::atomic<int> answered_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::wstring> texts_;
  std::string problems_;
  std::thread thread_;
};

}  // namespace testkit
