/*
 * Gives the display-mode tree its own tooltip window and routes its window messages to the page's
 * events. A mouse move asks OnItemHint for text, and the tooltip is rewritten only when that text
 * differs from the one in hint_. The tooltip and the shell drop registration belong to the window
 * handle: both are set up once the base class has created it and given up before the base class
 * finishes its destruction.
 */
#include "uninstall/forms/program_list_tree.h"

#include <commctrl.h>
#include <windowsx.h>

using namespace ui;
using namespace treeview;

namespace uninstall {

TProgramListTree::~TProgramListTree() {
  // HandleDestroyed sets tip_ to null after destroying the window, so the tip is not destroyed
  // twice.
  if (tip_) ::DestroyWindow(tip_);
}

// Steps along the sibling chain, so the cost grows with `index`: index 2 takes two NextSibling
// steps. The walk stops at the chain's end, which makes an index past the last node return null.
PTreeNode TProgramListTree::RootNodeAt(int index) const {
  if (index < 0) return nullptr;
  PTreeNode n = RootNode()->FirstChild;
  for (int i = 0; n && i < index; ++i) n = n->NextSibling;
  return n;
}

void TProgramListTree::CreateHandle() {
  TDisplayModeStringTree::CreateHandle();
  tip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                           Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (tip_) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is the whole window, identified by its handle in uId. UpdateHint must fill hwnd and
    // uId the same way, or its new text would reach no tool.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Handle());
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 600);
    // A hint appears soon and stays while the mouse rests.
    ::SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 100);
    ::SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32000);
  }
  shellDrop_.Register(*this);
}

void TProgramListTree::HandleDestroyed() {
  shellDrop_.Revoke();
  if (tip_) {
    ::DestroyWindow(tip_);
    tip_ = nullptr;
  }
  TDisplayModeStringTree::HandleDestroyed();
}

void TProgramListTree::UpdateHint(POINT point, const MSG& message) {
  TItemHintEvent event{point, {}};
  if (OnItemHint) OnItemHint(*this, event);
  std::wstring text = std::move(event.hint);
  if (text != hint_) {
    hint_ = std::move(text);
    if (tip_) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.uFlags = TTF_IDISHWND;
      tool.hwnd = Handle();
      tool.uId = reinterpret_cast<UINT_PTR>(Handle());
      tool.lpszText = const_cast<wchar_t*>(hint_.c_str());
      ::SendMessageW(tip_, TTM_POP, 0, 0);
      ::SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
      ::SendMessageW(tip_, TTM_ACTIVATE, hint_.empty() ? FALSE : TRUE, 0);
    }
  }
  // The tool is registered without TTF_SUBCLASS, so the tip sees mouse movement only through these
  // relayed messages. With an empty hint nothing is relayed.
  if (tip_ && !hint_.empty()) ::SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&message));
}

LRESULT TProgramListTree::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A press puts the tip away: a menu it opens must not show under it.
      if (tip_) ::SendMessageW(tip_, TTM_POP, 0, 0);
      TMouseEvent e = MouseEventOf(msg, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      fw::Fire(OnItemMouseDown, *this, e);
      break;
    }
    case WM_MOUSEMOVE: {
      MSG m{Handle(), msg, wp, lp, 0, {}};
      UpdateHint(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, m);
      break;
    }
    case WM_CONTEXTMENU:
      if (tip_) ::SendMessageW(tip_, TTM_POP, 0, 0);
      break;
    case WM_MOUSEWHEEL:
      // Tall cells: a notch scrolls a third as far.
      if (DisplayMode != dmDetails) {
        // The cast to a signed short keeps the direction: 120 becomes 40 and -120 becomes -40. A
        // delta below 3 in size becomes 0. The key flags in the low word pass on unchanged.
        const short delta = static_cast<short>(HIWORD(wp)) / 3;
        wp = MAKEWPARAM(LOWORD(wp), static_cast<WORD>(delta));
      }
      break;
    case WM_KEYDOWN: {
      const LRESULT result = TDisplayModeStringTree::WndProc(msg, wp, lp);
      // The base class's key handling can run code that destroys this window, hence the check
      // before the page is called.
      if (OnPageKey && ::IsWindow(Handle())) {
        TKeyEvent e;
        e.key = static_cast<WORD>(wp);
        e.shift = KeyboardShiftState();
        OnPageKey(*this, e);
      }
      return result;
    }
  }
  return TDisplayModeStringTree::WndProc(msg, wp, lp);
}

}  // namespace uninstall
