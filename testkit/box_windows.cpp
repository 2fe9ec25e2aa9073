/*
 * Two timer-driven watchers share a set of helpers that list, read and press the current thread's
 * shown windows. Each tick deals with at most one new window. SkinnedBoxWatch passes the box's
 * form to a callback, while BoxWindows waits until the window has settled, matches it to the next
 * answer and acts on it through Handle. Handle records what it saw and did, and the window stays
 * in open_ until it is gone, so later ticks pass over it. Timers and window lists belong to the
 * calling thread, so a watcher must be made and destroyed on the thread that runs the boxes.
 */
#include "testkit/box_windows.h"

#include <algorithm>

#include "framework/controls.h"
#include "framework/form.h"
#include "framework/hwnd_base.h"
#include "testkit/real_input.h"

namespace testkit {

namespace {

// A timer made without a window gives its callback no object pointer, so Tick finds its watcher
// here. There is one slot per class: a second live watcher would take over the first one's ticks.
BoxWindows* gWatch = nullptr;
SkinnedBoxWatch* gSkinnedWatch = nullptr;

std::wstring TextOf(HWND wnd) {
  wchar_t text[4096] = {};
  // Read without a message to the window, whose thread may be busy.
  ::InternalGetWindowText(wnd, text, static_cast<int>(std::size(text)));
  return text;
}

std::wstring ClassOf(HWND wnd) {
  wchar_t name[64] = {};
  ::GetClassNameW(wnd, name, static_cast<int>(std::size(name)));
  return name;
}

// Drops each "&" and keeps the character after it, so a doubled mark yields one: "&Save && E&xit"
// becomes "Save & Exit". A lone "&" at the very end is kept.
std::wstring WithoutPrefix(std::wstring_view text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Compares ordinally and ignores case, so "ok" finds "&OK". An empty `what` matches nothing;
// otherwise it would match the first window looked at.
bool Begins(std::wstring_view text, std::wstring_view what) {
  const std::wstring plain = WithoutPrefix(text);
  return !what.empty() && plain.size() >= what.size() &&
         ::CompareStringOrdinal(plain.data(), static_cast<int>(what.size()), what.data(), static_cast<int>(what.size()),
                                TRUE) == CSTR_EQUAL;
}

// Lists depth first, each window before its own children. A hidden window is skipped together with
// everything inside it.
void ShownDescendants(HWND parent, std::vector<HWND>& out) {
  for (HWND w = ::GetWindow(parent, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(w)) continue;
    out.push_back(w);
    ShownDescendants(w, out);
  }
}

struct ThreadWindows {
  std::vector<HWND> shown;
  static BOOL CALLBACK Visit(HWND wnd, LPARAM lp) {
    if (::IsWindowVisible(wnd)) reinterpret_cast<ThreadWindows*>(lp)->shown.push_back(wnd);
    return TRUE;
  }
};

std::vector<HWND> ShownTopLevel() {
  ThreadWindows w;
  ::EnumThreadWindows(::GetCurrentThreadId(), ThreadWindows::Visit, reinterpret_cast<LPARAM>(&w));
  return w.shown;
}

// The toolkit's skinned box, whose message is a window named lb_Message.
bool IsSkinnedBox(HWND wnd) {
  std::vector<HWND> inside;
  ShownDescendants(wnd, inside);
  for (HWND w : inside) {
    auto* c = dynamic_cast<TWinControl*>(fw::HwndBase::FromHandle(w));
    if (c && c->Name() == L"lb_Message") return true;
  }
  return false;
}

// A message box: the system's, or the toolkit's skinned one.
bool IsBox(HWND wnd) { return ClassOf(wnd) == L"#32770" || IsSkinnedBox(wnd); }

}  // namespace

// "a\r\n\rb" becomes "a\n\nb": the pair counts as one break and the lone CR as another.
std::wstring OneBreak(std::wstring_view text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L'\n';
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string PressKey(HWND top, WORD virtualKey, bool alt) {
  if (!::IsWindow(top)) return "the window is gone";
  ::SetForegroundWindow(top);
  KeyPress(virtualKey, false, false, alt);
  return {};
}

std::wstring BoxText(HWND top) {
  std::vector<HWND> inside;
  ShownDescendants(top, inside);
  std::wstring longest;
  // Only a strictly longer text replaces the kept one, so the first of equally long texts wins.
  for (HWND w : inside) {
    std::wstring t = TextOf(w);
    if (t.size() > longest.size()) longest = std::move(t);
  }
  return longest;
}

std::wstring WindowTexts(HWND top) {
  std::vector<HWND> inside;
  ShownDescendants(top, inside);
  std::wstring all;
  for (HWND w : inside) {
    const std::wstring t = TextOf(w);
    if (!t.empty()) all += t + L"\n";
  }
  return all;
}

bool FindControl(HWND top, std::wstring_view what, HWND& owner, RECT& rect) {
  std::vector<HWND> inside;
  ShownDescendants(top, inside);
  // Windows are tried before windowless controls. Captions match by their beginning but names must
  // match exactly; `owner` and `rect` are written only on a match.
  for (HWND w : inside) {
    auto* c = dynamic_cast<TControl*>(fw::HwndBase::FromHandle(w));
    if (Begins(TextOf(w), what) || (c && c->Name() == what)) {
      owner = w;
      ::GetClientRect(w, &rect);
      return true;
    }
  }
  // The toolkit draws some controls (its flat buttons, its labels) on their
  // parent's window: they are found by what they show.
  for (HWND w : inside) {
    auto* parent = dynamic_cast<TWinControl*>(fw::HwndBase::FromHandle(w));
    if (!parent) continue;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (c->IsWindowed() || !c->Visible()) continue;
      if (Begins(c->Caption(), what) || c->Name() == what) {
        owner = w;
        // The bounds of a windowless control are already in its parent's client coordinates, which
        // is what the caller needs along with `owner`.
        rect = c->BoundsRect();
        return true;
      }
    }
  }
  return false;
}

std::string PressControl(HWND top, std::wstring_view what) {
  HWND owner = nullptr;
  RECT r{};
  if (!FindControl(top, what, owner, r)) {
    std::string name;
    // The message is a narrow string, so characters outside ASCII show as "?".
    for (wchar_t ch : what) name += ch < 128 ? static_cast<char>(ch) : '?';
    return "no control \"" + name + "\" in the window";
  }
  return ClickClientPoint(owner, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

SkinnedBoxWatch::SkinnedBoxWatch(std::function<void(TForm& box)> shown) : shown_(std::move(shown)) {
  gSkinnedWatch = this;
  timer_ = ::SetTimer(nullptr, 0, 20, &SkinnedBoxWatch::Tick);
}

SkinnedBoxWatch::~SkinnedBoxWatch() {
  ::KillTimer(nullptr, timer_);
  gSkinnedWatch = nullptr;
}

void CALLBACK SkinnedBoxWatch::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  SkinnedBoxWatch* self = gSkinnedWatch;
  // The id test drops a tick left in the queue by an earlier timer. busy_ stops a nested tick when
  // `shown_` itself runs a message loop.
  if (!self || self->timer_ != id || self->busy_) return;
  self->busy_ = true;
  // Forgetting boxes that are gone or hidden lets one that is shown again, or a new one with a
  // reused handle, be handed over.
  self->handed_.erase(std::remove_if(self->handed_.begin(), self->handed_.end(),
                                     [](HWND w) { return !::IsWindow(w) || !::IsWindowVisible(w); }),
                      self->handed_.end());
  for (HWND wnd : ShownTopLevel()) {
    if (std::find(self->handed_.begin(), self->handed_.end(), wnd) != self->handed_.end()) continue;
    auto* box = dynamic_cast<TForm*>(fw::HwndBase::FromHandle(wnd));
    if (!box || !IsSkinnedBox(wnd)) continue;
    self->handed_.push_back(wnd);
    self->shown_(*box);
    // The callback may have closed or opened windows, so the list is stale now; the next tick
    // takes a fresh one.
    break;
  }
  self->busy_ = false;
}

BoxWindows::BoxWindows(std::initializer_list<Answer> answers) : answers_(answers) {
  // Taken before the timer starts, so windows already on the screen are never answered.
  before_ = ShownTopLevel();
  gWatch = this;
  timer_ = ::SetTimer(nullptr, 0, 30, &BoxWindows::Tick);
}

BoxWindows::~BoxWindows() {
  ::KillTimer(nullptr, timer_);
  gWatch = nullptr;
}

void BoxWindows::Then(Answer answer) { answers_.push_back(std::move(answer)); }

void CALLBACK BoxWindows::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  if (gWatch && gWatch->timer_ == id) gWatch->Scan();
}

void BoxWindows::Scan() {
  if (busy_) return;
  busy_ = true;
  // A window answered and still shown after 5 s lost its closing press:
  // a problem of the test, closed so that it fails instead of hanging.
  for (Open& o : open_) {
    // Handle sets presses to 1 for pressed windows and 4 for those left to `act`. The forced close
    // raises 1 to 2, so it is reported once and `act` windows are exempt.
    if (o.presses > 1 || !::IsWindow(o.wnd) || !::IsWindowVisible(o.wnd) || ::GetTickCount64() - o.at < 5000) continue;
    problems_ += "a window stayed open after its closing press\n";
    ::PostMessageW(o.wnd, WM_CLOSE, 0, 0);
    ++o.presses;
  }
  open_.erase(std::remove_if(open_.begin(), open_.end(),
                             [](const Open& o) { return !::IsWindow(o.wnd) || !::IsWindowVisible(o.wnd); }),
              open_.end());
  for (HWND wnd : ShownTopLevel()) {
    if (std::find(before_.begin(), before_.end(), wnd) != before_.end()) continue;
    // An answered window can take several ticks to close; without this test it would use up the
    // next answer too.
    if (std::any_of(open_.begin(), open_.end(), [wnd](const Open& o) { return o.wnd == wnd; })) continue;
    const Answer* answer = next_ < answers_.size() ? &answers_[next_] : nullptr;
    const bool box = IsBox(wnd);
    // Settled counts ticks, so it is asked only about windows that would be answered now, and at
    // most once a tick for each.
    if ((box || (answer && TextOf(wnd) == answer->caption)) && !Settled(wnd)) continue;
    // An empty caption takes a box of either kind, a given one must match exactly. If the next
    // answer waits for "Options" and a box "Error" comes up, the box falls through to Escape below
    // and next_ stays put.
    if (answer && (answer->caption.empty() ? box : TextOf(wnd) == answer->caption)) {
      ++next_;
      Handle(wnd, answer);
      break;
    }
    if (box) {
      Handle(wnd, nullptr);
      break;
    }
  }
  busy_ = false;
}

// The first sight only records the rectangle; three more ticks without change are needed, about 90
// ms at the 30 ms timer. Moving, resizing or being disabled starts the count again. Destroyed
// windows are dropped first, so a reused handle does not inherit an old count.
bool BoxWindows::Settled(HWND wnd) {
  RECT now{};
  ::GetWindowRect(wnd, &now);
  settling_.erase(
      std::remove_if(settling_.begin(), settling_.end(), [](const Settling& s) { return !::IsWindow(s.wnd); }),
      settling_.end());
  auto it = std::find_if(settling_.begin(), settling_.end(), [wnd](const Settling& s) { return s.wnd == wnd; });
  if (it == settling_.end()) {
    settling_.push_back({wnd, now, 0});
    return false;
  }
  if (!::EqualRect(&it->rect, &now) || !::IsWindowEnabled(wnd)) {
    it->rect = now;
    it->still = 0;
    return false;
  }
  return ++it->still >= 3;
}

void BoxWindows::Handle(HWND wnd, const Answer* answer) {
  // The texts are read before anything is pressed, since the window may be gone afterwards.
  Seen seen{TextOf(wnd), OneBreak(BoxText(wnd)), L"Escape"};
  Open open{wnd, L"", ::GetTickCount64(), 1};
  std::string problem;
  if (answer && answer->act) {
    problem = answer->act(wnd);
    seen.answer = L"act";
    open.presses = 4;  // it closes the window its own way
  } else if (answer && !answer->presses.empty()) {
    for (const std::wstring& what : answer->presses) {
      problem = PressControl(wnd, what);
      if (!problem.empty()) break;
    }
    seen.answer = open.last = answer->presses.back();
  } else {
    problem = PressKey(wnd, VK_ESCAPE);
  }
  if (!problem.empty()) {
    problems_ += problem + "\n";
    // Closed anyway, so that the test fails instead of hanging.
    ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  }
  // A window is recorded even when its answer failed, so Count() includes it and problems_ tells
  // the failure.
  seen_.push_back(std::move(seen));
  open_.push_back(open);
}

}  // namespace testkit
