#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "framework/form.h"
#include "framework/menus.h"
#include "framework/messages.h"
#include "framework/std_controls.h"
#include "framework/threads.h"
#include "gui_test_util.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"

namespace {

using fwtest::PumpFor;
using fwtest::PumpUntil;

// The client area of a window as the screen shows it.
std::unique_ptr<TBitmap> Shot(HWND wnd) {
  RECT rc;
  ::GetClientRect(wnd, &rc);
  auto shot = std::make_unique<TBitmap>(rc.right, rc.bottom);
  fw::ClientDC dc(wnd);
  ::BitBlt(shot->Canvas().Handle(), 0, 0, rc.right, rc.bottom, dc.Get(), 0, 0, SRCCOPY);
  ::GdiFlush();
  return shot;
}

TColor PixelOf(TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + x * 3;
  return static_cast<TColor>(p[2]) | (static_cast<TColor>(p[1]) << 8) | (static_cast<TColor>(p[0]) << 16);
}

RECT ChildRect(HWND parent, HWND child) {
  RECT r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct LayoutForm {
  TForm form;
  TPanel* top;
  TPanel* bottom;
  TPanel* left;
  TNotebook* book;
  TLabel* label;
  TCheckBox* check;
  TComboBox* combo;
  TPaintBox* box;
  TImage* image;

  LayoutForm() {
    form.SetCaption(L"Layout");
    form.SetBorderStyle(TFormBorderStyle::bsSingle);
    form.SetBounds(0, 0, 100, 100);
    form.SetClientSize(400, 300);
    TWinControl& c = form.Client();
    top = Panel(c, TAlign::alTop, clRed, 400, 40);
    top->DoubleBuffered = true;  // its label must land in the same place
    bottom = Panel(c, TAlign::alBottom, clBlue, 400, 30);
    left = Panel(c, TAlign::alLeft, clLime, 50, 10);
    book = new TNotebook(&c);
    book->SetParent(&c);
    book->SetAlign(TAlign::alClient);
    book->AddPage(L"First").SetColor(clYellow);
    book->AddPage(L"Second").SetColor(0xFFFF00);  // cyan
    label = new TLabel(top);
    label->SetParent(top);
    label->Transparent = true;
    label->Font().SetColor(clBlack);
    label->SetBounds(10, 10, 1, 1);
    label->SetCaption(L"Hello &World");
    check = new TCheckBox(&c);
    check->SetParent(&book->Pages(0));
    check->SetBounds(10, 10, 120, 20);
    check->SetCaption(L"Check");
    combo = new TComboBox(&c);
    combo->SetParent(&book->Pages(0));
    combo->SetBounds(10, 40, 120, 21);
    combo->SetItems({L"alpha", L"beta"});
    box = new TPaintBox(&c);
    box->SetParent(&book->Pages(0));
    box->SetBounds(200, 150, 30, 30);
    box->OnPaint = [](TPaintBox& b, TCanvas& canvas) {
      canvas.Brush().SetColor(clBlack);
      canvas.FillRect(b.ClientRect());
    };
    image = new TImage(&c);
    image->SetParent(&book->Pages(0));
    image->SetBounds(250, 150, 20, 20);
    image->Stretch = true;
    TBitmap& pic = image->Picture().Bitmap();
    pic.SetSize(2, 2);
    pic.Canvas().Brush().SetColor(clMaroon);
    pic.Canvas().FillRect({0, 0, 2, 2});
  }
  TPanel* Panel(TWinControl& parent, TAlign align, TColor color, int w, int h) {
    auto* p = new TPanel(&parent);
    p->SetParent(&parent);
    p->SetBounds(0, 0, w, h);
    p->SetAlign(align);
    p->SetColor(color);
    return p;
  }
};

TEST(Forms, ControlsLaidOutByAlignShowInGeometryAndPixels) {
  LayoutForm f;
  f.form.Show();
  PumpFor(300);
  HWND client = f.form.Client().Handle();
  EXPECT_EQ(f.form.Client().ClientWidth(), 400);
  EXPECT_EQ(f.form.Client().ClientHeight(), 300);

  const RECT top = ChildRect(client, f.top->Handle());
  const RECT bottom = ChildRect(client, f.bottom->Handle());
  const RECT left = ChildRect(client, f.left->Handle());
  const RECT book = ChildRect(client, f.book->Handle());
  EXPECT_EQ(top.left, 0);
  EXPECT_EQ(top.top, 0);
  EXPECT_EQ(top.right, 400);
  EXPECT_EQ(top.bottom, 40);
  EXPECT_EQ(bottom.top, 270);
  EXPECT_EQ(bottom.bottom, 300);
  EXPECT_EQ(left.top, 40);
  EXPECT_EQ(left.bottom, 270);
  EXPECT_EQ(left.right, 50);
  EXPECT_EQ(book.left, 50);
  EXPECT_EQ(book.top, 40);
  EXPECT_EQ(book.right, 400);
  EXPECT_EQ(book.bottom, 270);

  // Label: auto-sized to its text, which lands inside that box.
  const RECT tb = f.label->TextBounds();
  EXPECT_EQ(f.label->Width(), tb.right - tb.left);
  EXPECT_GT(f.label->Width(), 30);
  auto shot = Shot(client);
  EXPECT_EQ(PixelOf(*shot, 300, 20), clRed);
  EXPECT_EQ(PixelOf(*shot, 300, 285), clBlue);
  EXPECT_EQ(PixelOf(*shot, 25, 150), clLime);
  EXPECT_EQ(PixelOf(*shot, 350, 100), clYellow);
  EXPECT_EQ(PixelOf(*shot, 50 + 215, 40 + 165), clBlack);   // the paint box
  EXPECT_EQ(PixelOf(*shot, 50 + 260, 40 + 160), clMaroon);  // the stretched image
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 400; ++x) {
      if (PixelOf(*shot, x, y) != clBlack) continue;
      const bool in = x >= f.label->Left() && x < f.label->Left() + f.label->Width() && y >= f.label->Top() &&
                      y < f.label->Top() + f.label->Height();
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);

  // The other page of the notebook.
  f.book->SetPageIndex(1);
  PumpFor(200);
  shot = Shot(client);
  EXPECT_EQ(PixelOf(*shot, 350, 100), 0xFFFF00u);
  EXPECT_EQ(f.book->ActivePage(), &f.book->Pages(1));
  EXPECT_FALSE(::IsWindowVisible(f.check->Handle()));

  // A resize lays out again.
  f.form.SetClientSize(500, 300);
  PumpFor(100);
  EXPECT_EQ(ChildRect(client, f.book->Handle()).right, 500);
}

// The form paints on the surface its controls sit on, so what OnPaint draws
// shows around them.
TEST(Forms, OnPaintDrawsUnderTheControlsAndAFalseHandledGivesTheDefault) {
  TForm form;
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  form.SetClientSize(200, 100);
  auto* panel = new TPanel(&form.Client());
  panel->SetParent(&form.Client());
  panel->SetBounds(0, 0, 50, 100);
  panel->SetAlign(TAlign::alLeft);
  panel->SetColor(clLime);
  form.SetColor(clBlue);
  // A windowless control on the form itself is drawn over what OnPaint drew.
  auto* box = new TPaintBox(&form.Client());
  box->SetParent(&form.Client());
  box->SetBounds(160, 10, 20, 20);
  box->OnPaint = [](TPaintBox& b, TCanvas& canvas) {
    canvas.Brush().SetColor(clBlack);
    canvas.FillRect(b.ClientRect());
  };
  bool paintRed = true;
  form.OnPaint = [&](TForm&, TPaintEvent& e) {
    if (!paintRed) return;  // not handled: the form fills its background
    fw::BrushHandle red(::CreateSolidBrush(clRed));
    ::FillRect(e.dc, &e.rect, red.Get());
    e.handled = true;
  };
  form.Show();
  PumpFor(200);
  auto shot = Shot(form.Client().Handle());
  EXPECT_EQ(PixelOf(*shot, 150, 50), clRed);
  EXPECT_EQ(PixelOf(*shot, 10, 50), clLime);
  EXPECT_EQ(PixelOf(*shot, 170, 20), clBlack);

  paintRed = false;
  form.Repaint();
  shot = Shot(form.Client().Handle());
  EXPECT_EQ(PixelOf(*shot, 150, 50), clBlue);
  EXPECT_EQ(PixelOf(*shot, 10, 50), clLime);
  EXPECT_EQ(PixelOf(*shot, 170, 20), clBlack);
}

// A label sized to its text shows all of the text's pixels: the same
// label twice as wide shows not one more. Bold Tahoma, which Wine embolds
// itself, paints past the measured width of its glyphs.
TEST(Forms, AnAutoSizedLabelShowsEveryPixelOfItsText) {
  TForm form;
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  form.SetClientSize(300, 60);
  form.SetColor(clWhite);
  for (TFontStyles style : {TFontStyles{0}, TFontStyles{fsBold}}) {
    auto* label = new TLabel(&form.Client());
    label->SetParent(&form.Client());
    label->SetLeft(10);
    label->SetTop(10);
    label->Transparent = true;
    label->Font().SetStyle(style);
    label->SetCaption(L"Version  2.5.0.1");
    form.Show();
    PumpFor(100);
    auto inkIn = [&](TBitmap& shot) {
      int ink = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
          if (PixelOf(shot, x, y) != clWhite) ++ink;
      return ink;
    };
    const int sized = inkIn(*Shot(form.Client().Handle()));
    const int width = label->Width();
    label->SetAutoSize(false);
    label->SetWidth(width * 2);
    form.Repaint();
    EXPECT_EQ(inkIn(*Shot(form.Client().Handle())), sized) << "style " << style << ", width " << width;
    EXPECT_GT(sized, 0);
    delete label;
  }
}

std::wstring WindowClass(HWND wnd) {
  wchar_t name[64] = {};
  ::GetClassNameW(wnd, name, 64);
  return name;
}

// The check box and the combo box are the system's windows, not hosts of
// one: the class is the system's, the object is found from the window, and
// there is no child window in between.
TEST(Forms, SystemControlsAreTheSystemWindowsThemselves) {
  LayoutForm f;
  f.form.Show();
  PumpFor(100);
  struct Case {
    TWinControl* control;
    const wchar_t* systemClass;
  };
  for (const Case& c : {Case{f.check, L"Button"}, Case{f.combo, L"ComboBox"}}) {
    HWND wnd = c.control->Handle();
    EXPECT_EQ(WindowClass(wnd), c.systemClass);
    EXPECT_EQ(fw::HwndBase::FromHandle(wnd), static_cast<fw::HwndBase*>(c.control));
    EXPECT_EQ(::GetParent(wnd), f.book->Pages(0).Handle()) << c.systemClass;
  }
  EXPECT_EQ(::GetWindow(f.check->Handle(), GW_CHILD), nullptr);
  // Tab stops change on the living window.
  EXPECT_TRUE(::GetWindowLongPtrW(f.check->Handle(), GWL_STYLE) & WS_TABSTOP);
  f.check->SetTabStop(false);
  EXPECT_FALSE(::GetWindowLongPtrW(f.check->Handle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(::GetWindowLongPtrW(f.check->Handle(), GWL_STYLE) & BS_AUTOCHECKBOX);
  // A window that is not ours has no object.
  EXPECT_EQ(fw::HwndBase::FromHandle(::GetDesktopWindow()), nullptr);

  // Remade windows are subclassed again and keep their state.
  f.check->SetChecked(true);
  f.combo->SetItemIndex(1);
  f.book->Pages(0).RecreateWnd();
  EXPECT_EQ(WindowClass(f.check->Handle()), L"Button");
  EXPECT_EQ(fw::HwndBase::FromHandle(f.check->Handle()), static_cast<fw::HwndBase*>(f.check));
  EXPECT_EQ(::SendMessageW(f.check->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(f.combo->Text(), L"beta");
}

TEST(Forms, CheckBoxTogglesByMouseKeyAndCodeAndFiresOnClickOncePerChange) {
  testkit::UseOwnDesktop();
  LayoutForm f;
  f.form.Show();
  PumpFor(100);
  HWND wnd = f.check->Handle();
  int clicks = 0;
  f.check->OnClick = [&](TControl&) { ++clicks; };
  // The mouse pressed and released on the box, twice; then the space key
  // on the box the clicks focused.
  EXPECT_EQ(testkit::ClickControl(wnd), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return clicks == 1; }));
  EXPECT_TRUE(f.check->Checked());
  EXPECT_EQ(testkit::ClickControl(wnd), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return clicks == 2; }));
  EXPECT_FALSE(f.check->Checked());
  testkit::KeyPress(VK_SPACE);
  ASSERT_TRUE(testkit::PumpUntil([&] { return clicks == 3; }));
  EXPECT_TRUE(f.check->Checked());
  f.check->SetChecked(false);
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(::SendMessageW(wnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  f.check->SetChecked(false);  // no change, no click
  EXPECT_EQ(clicks, 4);

  // The colours the check box asks its parent for are its own.
  f.check->SetColor(clYellow);
  fw::ClientDC dc(wnd);
  auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
      f.book->Pages(0).Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(wnd)));
  LOGBRUSH lb{};
  ASSERT_NE(brush, nullptr);
  ASSERT_NE(::GetObjectW(brush, sizeof lb, &lb), 0);
  EXPECT_EQ(lb.lbColor, ColorToRGB(clYellow));
}

// A handler that sets `handled` keeps the input from the system control:
// the check box is not toggled and no click follows.
TEST(Forms, AHandledEventStopsTheSystemControlsOwnHandling) {
  testkit::UseOwnDesktop();
  LayoutForm f;
  f.form.Show();
  PumpFor(100);
  HWND wnd = f.check->Handle();
  int clicks = 0, downs = 0, ups = 0, keys = 0;
  f.check->OnClick = [&](TControl&) { ++clicks; };
  // Our events see the release first; the box's own handling of it (and the
  // click it would report) is done once the release's dispatch returns.
  f.check->OnMouseUp = [&](TControl&, TMouseEvent&) { ++ups; };
  bool stop = true;
  f.check->OnMouseDown = [&](TControl&, TMouseEvent& e) {
    ++downs;
    e.handled = stop;
  };
  f.check->OnKeyDown = [&](TWinControl&, TKeyEvent& e) {
    ++keys;
    e.handled = stop;
  };
  // A real press and release on the box.
  EXPECT_EQ(testkit::ClickControl(wnd), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return ups == 1; }));
  ::SendMessageW(wnd, WM_KEYDOWN, VK_SPACE, 0);
  ::SendMessageW(wnd, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(f.check->Checked());
  EXPECT_EQ(::SendMessageW(wnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  stop = false;  // seen, not handled: the default runs
  EXPECT_EQ(testkit::ClickControl(wnd), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return ups == 2; }));
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(f.check->Checked());

  // The same rule on a windowless control: a handled press makes no click.
  int boxClicks = 0;
  f.box->OnClick = [&](TControl&) { ++boxClicks; };
  f.box->OnMouseDown = [&](TControl&, TMouseEvent& e) { e.handled = stop; };
  HWND page = f.book->Pages(0).Handle();
  for (bool handled : {true, false}) {
    stop = handled;
    ::SendMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(210, 160));
    ::SendMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(210, 160));
  }
  EXPECT_EQ(boxClicks, 1);
  EXPECT_EQ(f.book->Pages(0).CaptureControl(), nullptr);
}

TEST(Forms, ButtonAndEditAreSystemWindowsWithTheSameEventRule) {
  testkit::UseOwnDesktop();
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  auto* button = new TButton(&form.Client());
  button->SetParent(&form.Client());
  button->SetCaption(L"Go");
  auto* edit = new TEdit(&form.Client());
  edit->SetParent(&form.Client());
  edit->SetBounds(0, 40, 120, 21);
  form.Show();
  PumpFor(50);
  EXPECT_EQ(WindowClass(button->Handle()), L"Button");
  EXPECT_EQ(WindowClass(edit->Handle()), L"Edit");

  int clicks = 0;
  bool stop = false;
  button->OnClick = [&](TControl&) { ++clicks; };
  button->OnMouseDown = [&](TControl&, TMouseEvent& e) { e.handled = stop; };
  int ups = 0;
  button->OnMouseUp = [&](TControl&, TMouseEvent&) { ++ups; };
  EXPECT_EQ(testkit::ClickControl(button->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return ups == 1; }));
  EXPECT_EQ(clicks, 1);
  stop = true;
  EXPECT_EQ(testkit::ClickControl(button->Handle()), "");
  ASSERT_TRUE(testkit::PumpUntil([&] { return ups == 2; }));
  EXPECT_EQ(clicks, 1);

  // Typed characters reach the edit unless a handler swallows or replaces
  // them; each change is reported once and kept as the text.
  std::vector<std::wstring> changes;
  edit->OnChange = [&](TEdit& e) { changes.push_back(e.Text()); };
  edit->OnKeyPress = [](TWinControl&, TKeyPressEvent& e) {
    if (e.key == L'x') e.handled = true;
    if (e.key == L'c') e.key = L'C';
  };
  for (wchar_t ch : std::wstring(L"axbc")) ::SendMessageW(edit->Handle(), WM_CHAR, ch, 0);
  EXPECT_EQ(changes, (std::vector<std::wstring>{L"a", L"ab", L"abC"}));
  EXPECT_EQ(edit->Text(), L"abC");
  edit->SetText(L"set");
  EXPECT_EQ(changes.back(), L"set");
  EXPECT_EQ(changes.size(), 4u);
  ::SendMessageW(edit->Handle(), EM_SETSEL, 3, 3);  // the caret after the text
  ::SendMessageW(edit->Handle(), WM_CHAR, L'!', 0);
  edit->RecreateWnd();  // what was typed survives a new window
  wchar_t shown[32] = {};
  ::GetWindowTextW(edit->Handle(), shown, 32);
  EXPECT_STREQ(shown, L"set!");
  edit->SetReadOnly(true);
  ::SendMessageW(edit->Handle(), WM_CHAR, L'z', 0);
  EXPECT_EQ(edit->Text(), L"set!");
}

TEST(Forms, OnEnterReportsEachArrivalOfTheFocusOnSystemAndOwnControls) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  auto* edit = new TEdit(&form.Client());
  edit->SetParent(&form.Client());
  edit->SetBounds(0, 0, 120, 21);
  auto* panel = new TPanel(&form.Client());
  panel->SetParent(&form.Client());
  panel->SetBounds(0, 40, 120, 40);
  form.Show();
  PumpFor(50);

  std::vector<std::wstring> entered;
  edit->OnEnter = [&](TWinControl& sender) { entered.push_back(&sender == edit ? L"edit" : L"?"); };
  panel->OnEnter = [&](TWinControl& sender) { entered.push_back(&sender == panel ? L"panel" : L"?"); };
  // Read right after each move: the message comes inside SetFocus. Where
  // another test's window had taken the activation, getting it back may
  // first return the focus to the control that last had it, so only the
  // last entry is certain.
  for (TWinControl* control :
       {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(panel), static_cast<TWinControl*>(edit)}) {
    const size_t before = entered.size();
    control->SetFocus();
    ASSERT_GT(entered.size(), before) << "no entry reported";
    EXPECT_EQ(entered.back(), control == edit ? L"edit" : L"panel");
  }
}

TEST(Forms, ComboBoxReportsAUserChoiceAndItsStyleIsFixedAtCreation) {
  LayoutForm f;
  f.form.Show();
  PumpFor(100);
  int changes = 0;
  f.combo->OnChange = [&](TComboBox&) { ++changes; };
  ::SendMessageW(f.combo->Handle(), WM_KEYDOWN, VK_DOWN, 0);  // the user picks the first item
  ::SendMessageW(f.combo->Handle(), WM_KEYDOWN, VK_DOWN, 0);  // and then the second
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(f.combo->ItemIndex(), 1);
  EXPECT_EQ(f.combo->Text(), L"beta");
  f.combo->SetItemIndex(0);  // from code: no change event
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(f.combo->Text(), L"alpha");

  EXPECT_EQ(f.combo->Style(), TComboBoxStyle::csDropDownList);
  const auto style = [](TWinControl* c) { return ::GetWindowLongPtrW(c->Handle(), GWL_STYLE) & 3; };
  EXPECT_EQ(style(f.combo), CBS_DROPDOWNLIST);
  EXPECT_EQ(::GetWindow(f.combo->Handle(), GW_CHILD), nullptr);

  TComboBox::CreateArgs args;
  args.owner = &f.form.Client();
  args.parent = &f.book->Pages(0);
  args.left = 10;
  args.top = 80;
  args.width = 150;
  args.style = TComboBoxStyle::csDropDown;
  TComboBox* edit = TComboBox::Create(args);
  ASSERT_TRUE(edit->HandleAllocated());  // the parent has a window: made at once
  EXPECT_EQ(edit->Style(), TComboBoxStyle::csDropDown);
  EXPECT_EQ(style(edit), CBS_DROPDOWN);
  EXPECT_EQ(edit->Left(), 10);
  EXPECT_EQ(edit->Width(), 150);
  EXPECT_GT(edit->Height(), 0);
  EXPECT_LT(edit->Height(), 100);  // the edit part, not the dropped-down height
  HWND inner = ::GetWindow(edit->Handle(), GW_CHILD);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(WindowClass(inner), L"Edit");
  edit->RecreateWnd();
  EXPECT_EQ(style(edit), CBS_DROPDOWN);
}

TEST(Forms, ShowModalReturnsTheResultATimerSetsAndNestsWithTheOwnerDisabled) {
  TForm outer;
  outer.SetBounds(10, 10, 200, 150);
  TModalResult innerResult = mrNone;
  bool outerDisabledDuringInner = false;
  outer.Client().StartTimer(1, 50, [&] {
    outer.Client().StopTimer(1);
    TForm inner;
    inner.SetBounds(30, 30, 120, 80);
    inner.Position = TPosition::poScreenCenter;
    inner.Client().StartTimer(2, 50, [&] {
      inner.Client().StopTimer(2);
      outerDisabledDuringInner = !::IsWindowEnabled(outer.Handle());
      inner.ModalResult = mrYes;
    });
    innerResult = inner.ShowModal();
    outer.ModalResult = mrRetry;
  });
  EXPECT_EQ(outer.ShowModal(), mrRetry);
  EXPECT_EQ(innerResult, mrYes);
  EXPECT_TRUE(outerDisabledDuringInner);
  EXPECT_FALSE(outer.Visible());
  EXPECT_FALSE(outer.Modal());
}

TEST(Forms, EscCancelsEnterGivesTheDefaultAndCloseQueryCanRefuse) {
  struct Case {
    WPARAM key;
    TModalResult expected;
  };
  for (const Case& c : {Case{VK_ESCAPE, mrCancel}, Case{VK_RETURN, mrOk}}) {
    TForm form;
    form.SetBounds(10, 10, 200, 150);
    form.DefaultModalResult = mrOk;
    form.Client().StartTimer(1, 50, [&] {
      form.Client().StopTimer(1);
      ::PostMessageW(form.Client().Handle(), WM_KEYDOWN, c.key, 0);
    });
    EXPECT_EQ(form.ShowModal(), c.expected) << c.key;
  }

  TForm form;
  form.SetBounds(10, 10, 200, 150);
  int queries = 0;
  form.OnCloseQuery = [&](TForm&, bool& canClose) { canClose = ++queries > 1; };
  form.Client().StartTimer(1, 30, [&] {
    if (form.ModalResult == mrNone) form.Close();  // WM_CLOSE while modal: mrCancel
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(queries, 2);  // the first close was refused, the loop went on
}

// With a combo box's list dropped down, Esc closes the list, not the
// modal form; the next Esc closes the form.
// Esc while a combo box shows its list closes the list, not the form; the
// next Esc closes the form. The steps wait on what each needs (the focus in
// the combo box, the list open, the key handled) rather than on time.
//
// The test programs running beside this one share its desktop: one that
// shows a window takes the foreground, and the combo box loses the focus
// (which also closes its list), so the form cannot tell that Esc was meant
// for the list. An attempt in which the combo box lost the focus proves
// nothing and is made again, a few times at most.
TEST(Forms, EscWithAComboBoxListOpenClosesTheListNotTheForm) {
  constexpr int kAttempts = 8;
  constexpr ULONGLONG kAttemptMs = 10000;
  for (int attempt = 1;; ++attempt) {
    SCOPED_TRACE(testing::Message() << "attempt " << attempt);
    TForm form;
    form.SetBounds(10, 10, 250, 150);
    auto* combo = new TComboBox(&form.Client());
    combo->SetParent(&form.Client());
    combo->SetItems({L"alpha", L"beta"});
    bool focusLost = false;
    // Until the form has its result: closing it moves the focus too.
    combo->WindowProcHook = [&](TMessageEvent& e) {
      if (e.msg == WM_KILLFOCUS && form.ModalResult == mrNone) focusLost = true;
    };
    enum class Stage { kFocus, kOpen, kFirstEsc, kSecondEsc } stage = Stage::kFocus;
    bool stillOpenAfterFirstEsc = false, listClosed = false;
    const ULONGLONG deadline = ::GetTickCount64() + kAttemptMs;
    // Polls the conditions; a posted key is always handled before the next
    // tick (a timer message comes only when nothing is posted).
    form.Client().StartTimer(1, 10, [&] {
      HWND wnd = combo->Handle();
      const bool dropped = ::SendMessageW(wnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
      if (::GetTickCount64() > deadline) {
        form.ModalResult = mrAbort;
        return;
      }
      switch (stage) {
        case Stage::kFocus:
          if (::GetFocus() != wnd) {
            ::SetFocus(wnd);
            return;
          }
          focusLost = false;
          ::SendMessageW(wnd, CB_SHOWDROPDOWN, TRUE, 0);
          stage = Stage::kOpen;
          return;
        case Stage::kOpen:
          if (!dropped) return;
          ::PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
          stage = Stage::kFirstEsc;
          return;
        case Stage::kFirstEsc:
          // The first Esc has been handled.
          stillOpenAfterFirstEsc = form.ModalResult == mrNone && form.Modal();
          listClosed = !dropped;
          ::PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
          stage = Stage::kSecondEsc;
          return;
        case Stage::kSecondEsc: return;  // the second Esc closes the form, or the deadline ends it
      }
    });
    const TModalResult result = form.ShowModal();
    if (focusLost && attempt < kAttempts) {
      std::printf("attempt %d: another window took the focus; again\n", attempt);
      continue;
    }
    ASSERT_FALSE(focusLost) << "another window took the focus in each of " << kAttempts << " attempts";
    ASSERT_NE(stage, Stage::kFocus) << "the combo box never got the focus";
    ASSERT_NE(stage, Stage::kOpen) << "the list never opened";
    EXPECT_TRUE(stillOpenAfterFirstEsc) << "the first Esc closed the form";
    EXPECT_TRUE(listClosed) << "the first Esc left the list open";
    EXPECT_EQ(result, mrCancel);
    break;
  }
}

TEST(Forms, WindowlessControlsGetEnterLeaveClicksAndCapture) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  auto* panel = new TPanel(&form.Client());
  panel->SetParent(&form.Client());
  panel->SetAlign(TAlign::alClient);
  auto* box = new TPaintBox(panel);
  box->SetParent(panel);
  box->SetBounds(20, 20, 50, 50);
  std::vector<std::string> log;
  box->OnMouseEnter = [&](TControl&) { log.push_back("enter"); };
  box->OnMouseLeave = [&](TControl&) { log.push_back("leave"); };
  box->OnClick = [&](TControl&) { log.push_back("click"); };
  TMouseEvent lastMove;
  box->OnMouseMove = [&](TControl&, TMouseEvent& e) { lastMove = e; };
  form.Show();
  PumpFor(100);
  HWND wnd = panel->Handle();
  auto send = [&](UINT msg, int x, int y, WPARAM keys = 0) { ::SendMessageW(wnd, msg, keys, MAKELPARAM(x, y)); };

  send(WM_MOUSEMOVE, 30, 30);
  send(WM_MOUSEMOVE, 35, 30);
  send(WM_MOUSEMOVE, 150, 150);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
  log.clear();

  send(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
  EXPECT_EQ(panel->CaptureControl(), box);
  EXPECT_EQ(::GetCapture(), wnd);
  send(WM_MOUSEMOVE, 150, 150, MK_LBUTTON);  // captured: still the box's, in its coordinates
  EXPECT_EQ(lastMove.x, 130);
  EXPECT_EQ(lastMove.y, 130);
  send(WM_LBUTTONUP, 40, 40);
  EXPECT_EQ(panel->CaptureControl(), nullptr);
  EXPECT_NE(::GetCapture(), wnd);
  EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 1);

  log.clear();
  send(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
  send(WM_LBUTTONUP, 150, 150);  // released elsewhere: no click
  EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 0);

  // A hidden control gets nothing.
  box->SetVisible(false);
  log.clear();
  send(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
  send(WM_LBUTTONUP, 30, 30);
  EXPECT_TRUE(log.empty());
}

class ReflectProbe : public TWinControl {
 public:
  using TWinControl::TWinControl;
  UINT lastReflected = 0;
  WPARAM lastWParam = 0;

 protected:
  bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) override {
    lastReflected = msg;
    lastWParam = wp;
    result = 77;
    return true;
  }
};

TEST(Forms, ParentsReflectNotificationsHooksSeeNonClientMessagesAndAGivenDcIsUsed) {
  TForm form;
  form.SetBounds(0, 0, 200, 200);
  auto* child = new ReflectProbe(&form.Client());
  child->SetParent(&form.Client());
  child->SetBounds(0, 0, 50, 50);
  child->SetColor(clNavy);
  form.Show();
  const WPARAM wp = MAKEWPARAM(5, BN_CLICKED);
  EXPECT_EQ(::SendMessageW(form.Client().Handle(), WM_COMMAND, wp, reinterpret_cast<LPARAM>(child->Handle())), 77);
  EXPECT_EQ(child->lastReflected, static_cast<UINT>(fw::CN_COMMAND));
  EXPECT_EQ(child->lastWParam, wp);

  child->WindowProcHook = [](TMessageEvent& e) {
    if (e.msg != WM_NCHITTEST) return;
    e.result = HTCAPTION;
    e.handled = true;
  };
  EXPECT_EQ(::SendMessageW(child->Handle(), WM_NCHITTEST, 0, 0), HTCAPTION);

  TBitmap into(50, 50);
  ::SendMessageW(child->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(into.Canvas().Handle()), 0);
  EXPECT_EQ(PixelOf(into, 25, 25), clNavy);
}

// A form whose own WndProc answers one message, to show the hook comes first.
class AnsweringForm : public TForm {
 public:
  int seen = 0;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_APP + 5) {
      ++seen;
      return 40;
    }
    return TForm::WndProc(msg, wp, lp);
  }
};

TEST(Forms, WindowProcHookComesFirstBorderWidthFramesTheClientAndSystemButtonsGoOff) {
  AnsweringForm form;
  form.SetBorderStyle(TFormBorderStyle::bsDialog);
  form.SetBounds(0, 0, 300, 200);
  form.SetColor(clRed);
  auto* panel = new TPanel(&form.Client());
  panel->SetParent(&form.Client());
  panel->SetAlign(TAlign::alClient);
  panel->SetColor(clNavy);
  form.Show();
  EXPECT_NE(::GetWindowLongPtrW(form.Handle(), GWL_STYLE) & WS_SYSMENU, 0);

  // The hook sees the message before the derived form; passed on, the
  // form's own answer comes back; handled, the form never sees it.
  std::vector<LRESULT> inherited;
  form.WindowProcHook = [&](TMessageEvent& e) {
    if (e.msg != WM_APP + 5) return;
    if (e.wp == 1) {
      inherited.push_back(form.InheritedProc(e.msg, e.wp, e.lp));
      e.result = inherited.back() + 2;
      e.handled = true;
    } else if (e.wp == 2) {
      e.result = 7;
      e.handled = true;
    }
  };
  EXPECT_EQ(::SendMessageW(form.Handle(), WM_APP + 5, 0, 0), 40);
  EXPECT_EQ(form.seen, 1);
  EXPECT_EQ(::SendMessageW(form.Handle(), WM_APP + 5, 1, 0), 42);
  EXPECT_EQ(form.seen, 2);
  EXPECT_EQ(inherited, std::vector<LRESULT>{40});
  EXPECT_EQ(::SendMessageW(form.Handle(), WM_APP + 5, 2, 0), 7);
  EXPECT_EQ(form.seen, 2);
  form.WindowProcHook = nullptr;

  // The border width moves the controls inside a margin of the form's
  // colour, and follows a resize.
  form.SetBorderWidth(3);
  RECT rc;
  ::GetClientRect(form.Handle(), &rc);
  EXPECT_EQ(form.Client().Left(), 3);
  EXPECT_EQ(form.Client().Width(), rc.right - 6);
  EXPECT_EQ(panel->Height(), rc.bottom - 6);
  ::UpdateWindow(form.Handle());
  PumpFor(50);
  auto shot = Shot(form.Handle());
  EXPECT_EQ(PixelOf(*shot, 1, 1), clRed);
  EXPECT_EQ(PixelOf(*shot, rc.right - 2, rc.bottom - 2), clRed);
  EXPECT_EQ(PixelOf(*shot, 3, 3), clNavy);
  form.SetBounds(0, 0, 320, 240);
  ::GetClientRect(form.Handle(), &rc);
  EXPECT_EQ(form.Client().Height(), rc.bottom - 6);
  form.SetBorderWidth(0);
  EXPECT_EQ(form.Client().Width(), rc.right);

  // Without system buttons the frame keeps its caption and loses the
  // system menu, also after another style change.
  form.SetSystemButtons(false);
  EXPECT_EQ(::GetWindowLongPtrW(form.Handle(), GWL_STYLE) & WS_SYSMENU, 0);
  form.SetStayOnTop(true);
  const LONG_PTR style = ::GetWindowLongPtrW(form.Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_SYSMENU, 0);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);

  // Stay-on-top only moves the window in the z-order, both ways, and a
  // style change keeps a shown window shown and a disabled one disabled.
  const auto topmost = [&] { return (::GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  EXPECT_TRUE(topmost());
  form.SetStayOnTop(false);
  EXPECT_FALSE(topmost());
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));
  ::EnableWindow(form.Handle(), FALSE);
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));
  EXPECT_FALSE(::IsWindowEnabled(form.Handle()));
  EXPECT_FALSE(topmost());
  ::EnableWindow(form.Handle(), TRUE);
}

TEST(Forms, SynchronizedCallToAFreedFormIsDroppedAndReleaseFreesLater) {
  fw::InitSynchronize();
  auto* form = new TForm;
  form->SetBounds(0, 0, 100, 100);
  form->Show();
  bool destroyed = false;
  form->OnDestroy = [&](TForm&) { destroyed = true; };
  const std::weak_ptr<void> target = form->Target();
  fw::TEvent queued;
  std::atomic<int> ran{-1};
  bool called = false;
  std::thread worker([&] {
    queued.SetEvent();
    ran = fw::Synchronize([&] { called = true; }, target) ? 1 : 0;
  });
  ASSERT_EQ(queued.WaitFor(5000), fw::TWaitResult::wrSignaled);
  ::Sleep(50);
  delete form;  // the form goes while the call waits in the queue
  EXPECT_TRUE(destroyed);
  ASSERT_TRUE(PumpUntil([&] { return ran.load() != -1; }));
  worker.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(called);

  // Release frees the form only once the messages before it are handled.
  auto* later = new TForm;
  later->Show();
  bool gone = false;
  later->OnDestroy = [&](TForm&) { gone = true; };
  later->Release();
  EXPECT_FALSE(gone);
  ASSERT_TRUE(PumpUntil([&] { return gone; }));
}

TEST(Forms, ScreenKnowsTheFormsTheActiveOneAndTheCursors) {
  const int before = Screen().FormCount();
  {
    TForm form;
    EXPECT_EQ(Screen().FormCount(), before + 1);
    form.SetBounds(0, 0, 100, 100);
    form.Show();
    PumpFor(50);
    // No pumping between: other test processes on the same X display may
    // take the focus away as soon as messages are handled.
    ::SetActiveWindow(form.Handle());
    EXPECT_EQ(Screen().ActiveForm(), &form);
  }
  EXPECT_EQ(Screen().FormCount(), before);
  EXPECT_NE(Screen().CursorHandle(crHandPoint), nullptr);
  EXPECT_EQ(Screen().CursorHandle(5), nullptr);
  HCURSOR custom = ::LoadCursorW(nullptr, IDC_CROSS);
  Screen().SetCursorHandle(5, custom);
  EXPECT_EQ(Screen().CursorHandle(5), custom);
  const RECT work = Screen().WorkArea();
  EXPECT_GT(work.right - work.left, 0);
}

TEST(Forms, KeyPreviewMenuHooksAndRecreatedWindows) {
  TForm form;
  form.SetBounds(0, 0, 200, 200);
  auto* panel = new TPanel(&form.Client());
  panel->SetParent(&form.Client());
  auto* inner = new TPanel(panel);
  inner->SetParent(panel);
  std::vector<WORD> formKeys, panelKeys;
  form.KeyPreview = true;
  form.OnKeyDown = [&](TForm&, TKeyEvent& e) {
    formKeys.push_back(e.key);
    e.handled = e.key == VK_F2;  // swallowed
  };
  panel->OnKeyDown = [&](TWinControl&, TKeyEvent& e) { panelKeys.push_back(e.key); };
  form.Show();
  ::SendMessageW(panel->Handle(), WM_KEYDOWN, VK_F2, 0);
  ::SendMessageW(panel->Handle(), WM_KEYDOWN, VK_F3, 0);
  EXPECT_EQ(formKeys, (std::vector<WORD>{VK_F2, VK_F3}));
  EXPECT_EQ(panelKeys, (std::vector<WORD>{VK_F3}));

  // The form hands its menus' owner-drawn items to the items themselves.
  int measured = 0;
  TMenuItem root;
  TMenuItem& item = root.Add(L"Wide");
  item.OnMeasureItem = [&](TMenuItem&, TMenuMeasureItemEvent& e) {
    ++measured;
    e.width = 99;
  };
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  mis.itemData = reinterpret_cast<ULONG_PTR>(&item);
  EXPECT_EQ(::SendMessageW(form.Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)), TRUE);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(mis.itemWidth, 99u);

  HWND old = panel->Handle();
  panel->RecreateWnd();
  EXPECT_NE(panel->Handle(), old);
  EXPECT_FALSE(::IsWindow(old));
  ASSERT_TRUE(inner->HandleAllocated());
  EXPECT_EQ(::GetParent(inner->Handle()), panel->Handle());
}

TEST(Forms, LabelWrapsAndHonoursTheAccelPrefix) {
  TPanel host;
  host.SetParentWindow(::GetDesktopWindow());
  TLabel label;
  label.SetParent(&host);
  label.SetCaption(L"AB");
  const int plain = label.Width();
  label.SetCaption(L"A&B");
  EXPECT_EQ(label.Width(), plain);  // the & marks B, it is not drawn
  label.ShowAccelChar = false;
  label.SetCaption(L"A&B ");
  label.SetCaption(L"A&B");
  EXPECT_GT(label.Width(), plain);

  label.SetCaption(L"one two three four five six seven");
  const int oneLine = label.Height();
  label.SetWordWrap(true);
  label.SetWidth(40);
  EXPECT_EQ(label.Width(), 40);
  EXPECT_GT(label.Height(), 2 * oneLine);
  int clicks = 0;
  label.OnClick = [&](TControl&) { ++clicks; };
  label.Click();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
