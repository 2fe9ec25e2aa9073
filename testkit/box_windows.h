#pragma once
// Answering the boxes and dialogs a window test's actions bring up, as a
// user does: the window is found on the screen (a shown top-level window of
// the test's thread, by its caption; a message box also by its kind: the
// skinned box, whose text is a window of its own, or the system's
// "#32770"), its text is read from its windows, and its controls are
// pressed with real input at their place (testkit/real_input.h), so a
// control out of reach fails the test. The program has no test hook for
// it: what the test sees is what the screen shows.
//
// The test's thread runs the boxes modally; the answers come from a timer
// of that thread, which every modal loop dispatches. Real input needs a
// desktop of the test's own (UseOwnDesktop) and a real-input lane.
#include <windows.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TForm;

namespace testkit {

// The text with each line break (CR LF, a lone CR or LF) as one "\n".
std::wstring OneBreak(std::wstring_view text);
// The longest text of a window's descendants: a box's message.
std::wstring BoxText(HWND top);
// The text of every shown descendant window, each on a line of its own.
std::wstring WindowTexts(HWND top);
// The control of `top` a user knows by `what`: a shown descendant window
// whose text (its "&" left out) begins with `what`, or a windowless control
// of the toolkit drawn on one with that caption or name. Its window and its
// rectangle in that window's client area; false when there is none.
bool FindControl(HWND top, std::wstring_view what, HWND& owner, RECT& rect);
// Presses that control with real input at its centre: what went wrong, or
// empty.
std::string PressControl(HWND top, std::wstring_view what);

// The key pressed with real input to the window, made the foreground
// window first: what went wrong, or empty.
std::string PressKey(HWND top, WORD virtualKey, bool alt = false);

// Hands each skinned box of the test's thread, once it is on the screen,
// to `shown` as the toolkit made it (its form), from a timer of the thread
// inside the box's modal loop: for tests of the box itself and for
// SkinnedBoxAnswers (testkit/box_answers.h). One watch at a time.
class SkinnedBoxWatch {
 public:
  explicit SkinnedBoxWatch(std::function<void(TForm& box)> shown);
  ~SkinnedBoxWatch();
  SkinnedBoxWatch(const SkinnedBoxWatch&) = delete;
  SkinnedBoxWatch& operator=(const SkinnedBoxWatch&) = delete;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  std::function<void(TForm& box)> shown_;
  std::vector<HWND> handed_;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
};

class BoxWindows {
 public:
  struct Seen {
    std::wstring caption;
    std::wstring text;    // BoxText, OneBreak
    std::wstring answer;  // what was pressed last ("Escape" for a key)
  };
  // What a user does in one window: presses its controls by what they show
  // (PressControl), the last of which closes it, or acts on it in any other
  // way (`act`: returns what went wrong, or empty; AltF4 is such an act).
  struct Answer {
    Answer(std::wstring caption, std::vector<std::wstring> presses)
        : caption(std::move(caption)), presses(std::move(presses)) {}
    Answer(std::wstring caption, std::function<std::string(HWND)> act)
        : caption(std::move(caption)), act(std::move(act)) {}
    std::wstring caption;  // the window's caption; empty: the next box of either kind
    std::vector<std::wstring> presses;
    std::function<std::string(HWND)> act;
  };
  // The windows that come up get `answers` in turn; a box that comes when
  // none is left (or before the one an answer waits for) gets Escape.
  BoxWindows() : BoxWindows(std::initializer_list<Answer>{}) {}
  explicit BoxWindows(std::initializer_list<Answer> answers);
  // The close box's key: a dialog closed without an answer.
  static std::string AltF4(HWND wnd) { return PressKey(wnd, VK_F4, true); }
  ~BoxWindows();
  BoxWindows(const BoxWindows&) = delete;
  BoxWindows& operator=(const BoxWindows&) = delete;

  // Adds answers for the windows still to come.
  void Then(Answer answer);
  // Every window answered, in turn.
  const std::vector<Seen>& Windows() const { return seen_; }
  int Count() const { return static_cast<int>(seen_.size()); }
  // The answers not yet used.
  size_t Pending() const { return answers_.size() - next_; }
  // Why a window could not be answered (empty when every one was).
  const std::string& Problems() const { return problems_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Scan();
  void Handle(HWND wnd, const Answer* answer);

  std::vector<Answer> answers_;
  size_t next_ = 0;
  std::vector<Seen> seen_;
  std::string problems_;
  std::vector<HWND> before_;  // windows shown when the watch began
  struct Open {
    HWND wnd;
    std::wstring last;  // the press that closes it
    ULONGLONG at;
    int presses;
  };
  std::vector<Open> open_;  // answered, and not gone yet
  // A window is answered once it has stood still, enabled, for a few
  // ticks: a press made while it is still being placed lands beside it.
  struct Settling {
    HWND wnd;
    RECT rect;
    int still;
  };
  std::vector<Settling> settling_;
  bool Settled(HWND wnd);
  UINT_PTR timer_ = 0;
  bool busy_ = false;
};

}  // namespace testkit
