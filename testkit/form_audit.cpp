#include "testkit/form_audit.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "framework/text_ink.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"

namespace testkit {

namespace {

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return s;
}

// The control's bounds in screen pixels.
RECT ScreenBounds(TControl& c) {
  RECT r = c.BoundsRect();
  if (TWinControl* p = c.Parent()) {
    const POINT origin = p->ClientToScreen(POINT{0, 0});
    ::OffsetRect(&r, origin.x, origin.y);
  } else if (auto* w = dynamic_cast<TWinControl*>(&c); w && w->HandleAllocated()) {
    ::GetWindowRect(w->Handle(), &r);
  }
  return r;
}

std::string Describe(const std::string& form, TControl& c) {
  const RECT r = ScreenBounds(c);
  std::string caption = Narrow(c.Caption());
  if (caption.size() > 40) caption = caption.substr(0, 37) + "...";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s: %s %s \"%s\" at (%ld,%ld)-(%ld,%ld)", form.c_str(), Narrow(c.ClassName()).c_str(),
                c.Name().empty() ? "(unnamed)" : Narrow(c.Name()).c_str(), caption.c_str(), r.left, r.top, r.right,
                r.bottom);
  return buf;
}

struct Audit {
  const std::string& form;
  const AuditOptions& options;
  std::vector<std::string> findings;
  std::vector<TWinControl*> tabStops;
  int checked = 0;

  void Fault(TControl& c, const std::string& what) { findings.push_back(Describe(form, c) + ": " + what); }

  void Walk(TWinControl& parent) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
      TControl& c = *parent.Controls(i);
      if (!c.Visible() || !c.Enabled()) continue;
      if (options.leaveOut && options.leaveOut(c)) continue;
      auto* w = dynamic_cast<TWinControl*>(&c);
      if (w && (!w->HandleAllocated() || !::IsWindowVisible(w->Handle()))) continue;
      Check(parent, c);
      if (w) {
        if (w->TabStop()) tabStops.push_back(w);
        Walk(*w);
      }
    }
  }

  void Check(TWinControl& parent, TControl& c) {
    ++checked;
    const RECT b = c.BoundsRect();
    const RECT room = parent.ClientRect();
    if (b.left < room.left || b.top < room.top || b.right > room.right || b.bottom > room.bottom) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "lies outside its parent's client area (0,0)-(%ld,%ld)", room.right, room.bottom);
      Fault(c, buf);
    }
    const RECT s = ScreenBounds(c);
    const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN), vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (s.left < vx || s.top < vy || s.right > vx + vw || s.bottom > vy + vh) Fault(c, "lies off the screen");
    if (b.right <= b.left || b.bottom <= b.top) return;
    CheckReach(parent, c);
    CheckText(c);
  }

  void CheckReach(TWinControl& parent, TControl& c) {
    if (auto* w = dynamic_cast<TWinControl*>(&c)) {
      const std::string problem = ReachProblem(w->Handle());
      if (!problem.empty()) Fault(c, "not reached by a click: " + problem);
      return;
    }
    // A picture or paint box that neither shows a text nor answers a click
    // is backdrop: what lies on it is meant to.
    if (c.Caption().empty() && !c.OnClick && !c.OnDblClick) return;
    // A control without a window: the click reaches its parent's window,
    // which hands it to its topmost windowless child at that point.
    const RECT b = c.BoundsRect();
    const POINT centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    const std::string problem = ReachProblemAt(parent.Handle(), parent.ClientToScreen(centre));
    if (!problem.empty()) {
      Fault(c, "not reached by a click: " + problem);
      return;
    }
    TControl* hit = parent.ControlAtPos(centre);
    if (hit != &c) Fault(c, "not reached by a click: it lies under " + (hit ? Describe(form, *hit) : std::string("?")));
  }

  void CheckText(TControl& c) {
    std::vector<TextCell> cells;
    bool known = false;
    for (const TextCellProbe& probe : options.textProbes)
      if (probe(c, cells)) {
        known = true;
        break;
      }
    if (!known) {
      if (auto* label = dynamic_cast<TLabel*>(&c)) {
        // The label lays its text out itself (wrapped or on one line).
        if (label->Caption().empty()) return;
        const RECT t = label->TextBounds();
        if (t.left < 0 || t.top < 0 || t.right > label->Width() || t.bottom > label->Height()) {
          char buf[200];
          std::snprintf(buf, sizeof buf, "its text needs (%ld,%ld)-(%ld,%ld) of a %dx%d label", t.left, t.top, t.right,
                        t.bottom, label->Width(), label->Height());
          Fault(c, buf);
        }
        return;
      }
      HFONT font = c.EffectiveFont().Handle();
      if (dynamic_cast<TButton*>(&c)) {
        cells.push_back({c.Caption(), font, c.Width() - 2 * ::GetSystemMetrics(SM_CXEDGE)});
      } else if (dynamic_cast<TCheckBox*>(&c)) {
        cells.push_back({c.Caption(), font, c.Width() - ::GetSystemMetrics(SM_CXMENUCHECK) - 3});
      } else if (dynamic_cast<TPanel*>(&c)) {
        cells.push_back({c.Caption(), font, c.Width()});
      }
    }
    for (const TextCell& cell : cells) {
      if (cell.text.empty()) continue;
      const int need = cell.need >= 0 ? cell.need : TextWidth(cell.text, cell.font, true);
      if (need > cell.room) {
        char buf[120];
        std::snprintf(buf, sizeof buf, " needs %d pixels, has %d", need, cell.room);
        Fault(c, (cell.part.empty() ? std::string("its text") : Narrow(cell.part)) + " \"" + Narrow(cell.text) + "\"" +
                     buf);
      }
    }
  }

  // The tab stop a focused window belongs to (the window itself or a
  // window inside a control, such as a combo box's edit).
  TWinControl* StopOf(HWND focus) const {
    for (HWND w = focus; w; w = ::GetParent(w))
      for (TWinControl* stop : tabStops)
        if (stop->Handle() == w) return stop;
    return nullptr;
  }

  void CheckTabOrder(TForm& owner) {
    if (tabStops.empty()) return;
    ::SetForegroundWindow(owner.Handle());
    tabStops.front()->SetFocus();
    if (!PumpUntil([&] { return StopOf(::GetFocus()) == tabStops.front(); }, 3000)) {
      Fault(*tabStops.front(), "cannot take the focus as the form's first tab stop");
      return;
    }
    std::set<TWinControl*> reached{tabStops.front()};
    // One round through the stops, and a few presses more for windows
    // inside controls that take the focus on the way.
    for (size_t press = 0; press < tabStops.size() + 3 && reached.size() < tabStops.size(); ++press) {
      HWND before = ::GetFocus();
      KeyPress(VK_TAB);
      // A control that keeps the focus ends the walk.
      if (!PumpUntil([&] { return ::GetFocus() != before; }, 1500)) break;
      if (TWinControl* now = StopOf(::GetFocus())) reached.insert(now);
    }
    // A stop the walk itself disabled (a button that follows the focused
    // list's selection) is no stop any more.
    for (TWinControl* stop : tabStops)
      if (!reached.count(stop) && stop->Enabled() && ::IsWindowEnabled(stop->Handle()) &&
          ::IsWindowVisible(stop->Handle()))
        Fault(*stop, "not reached by Tab from the form's first tab stop");
  }
};

}  // namespace

int TextWidth(const std::wstring& text, HFONT font, bool prefix) {
  HFONT used = font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  return fw::TextInkWidth(used, text, DT_SINGLELINE | (prefix ? 0u : static_cast<UINT>(DT_NOPREFIX)));
}

std::vector<std::string> AuditForm(TForm& form, const std::string& formName, const AuditOptions& options) {
  Audit audit{formName, options, {}, {}, 0};
  // The form under audit is the one in front: the others of the test's
  // desktop must not lie over it.
  ::SetWindowPos(form.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(form.Handle());
  PumpUntil([&] { return ::GetForegroundWindow() == form.Handle(); }, 2000);
  ::UpdateWindow(form.Handle());
  RECT frame{};
  ::GetWindowRect(form.Handle(), &frame);
  const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN), vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int vw = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (frame.left < vx || frame.top < vy || frame.right > vx + vw || frame.bottom > vy + vh) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: the form at (%ld,%ld)-(%ld,%ld) lies off the screen", formName.c_str(),
                  frame.left, frame.top, frame.right, frame.bottom);
    audit.findings.push_back(buf);
  }
  audit.Walk(form.Client());
  // A form that shows nothing to check is a form the audit did not see.
  if (audit.checked == 0) audit.findings.push_back(formName + ": no visible, enabled control to check");
  if (options.tabOrder) audit.CheckTabOrder(form);
  return audit.findings;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

}  // namespace testkit
