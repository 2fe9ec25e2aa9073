// The complete-uninstall page's ways to name a target besides its choice
// buttons (a file dropped on the start page, the cross-hair dragged onto a
// window), the notice that blinks to point at them, the tool tips after a
// scan, and the painted headers of the two result lists.
#include <windows.h>
#include <algorithm>
#include <shellapi.h>

#include "framework/alpha.h"
#include "framework/application.h"
#include "framework/files.h"
#include "framework/form.h"
#include "framework/gdi_handles.h"
#include "framework/graphic.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/alpha_tool_tips.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "uninstall/complete/target_rules.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/win32/window_finder.h"
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

namespace {

constexpr TColor kNoticeBlue = 0xFF0000;
constexpr TColor kNoticeBlack = 0x000000;
constexpr UINT kBlinkPause = 2500;
constexpr UINT kBlinkStep = 150;
constexpr int kBlinkTicks = 16;
constexpr COLORREF kHeaderLine = 0xB2C5C7;
// The header's picture: a light band darkening towards its bottom edge.
constexpr COLORREF kHeaderTop = 0xFFFFFF;
constexpr COLORREF kHeaderBottom = 0xE8E2DC;

// The colour of the overlay that is not drawn: the page shows through it.
constexpr TColor kOverlayKey = 0x00FF80;
// Where the finder's line starts, from the cross-hair's top left corner.
constexpr POINT kLineOrigin{8, 8};

// The sheet laid over the page while the cross-hair is dragged, for the
// line from the cross to the cursor. Everything in the key colour shows the
// page beneath, and hit tests pass through it: the window found under the
// cursor is the one below. It never takes the activation from the window
// the user is dragging in.
class TFinderOverlay : public TForm {
 public:
  TFinderOverlay() {
    SetBorderStyle(TFormBorderStyle::bsNone);
    SetColor(kOverlayKey);
  }

 protected:
  void FillCreateParams(CreateParams& params) override {
    TForm::FillCreateParams(params);
    params.exStyle = (params.exStyle & ~static_cast<DWORD>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE |
                     WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
  }
};

// The 13 x 13 cross-hair the user drags onto a window.
class TCrossHair : public TWinControl {
 public:
  explicit TCrossHair(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 13, 13); }
  const wchar_t* ClassName() const override { return L"TCrossHair"; }
  std::function<void()> Down, Lost;
  std::function<void(POINT)> Move, Up;

  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // The framework lets go of the mouse itself on the button's release,
    // before MouseUp; only a capture taken while the button is still down
    // (another window grabbing the mouse) breaks the drag off.
    if (msg == WM_LBUTTONUP) {
      releasing_ = true;
      const LRESULT r = TWinControl::WndProc(msg, wp, lp);
      releasing_ = false;
      return r;
    }
    if (msg == WM_CAPTURECHANGED && finding_ && !releasing_ && reinterpret_cast<HWND>(lp) != Handle()) {
      finding_ = false;
      Invalidate();
      if (Lost) Lost();
    }
    return TWinControl::WndProc(msg, wp, lp);
  }

  void Paint(TCanvas& canvas) override {
    HDC dc = canvas.Handle();
    const int w = Width(), h = Height();
    RECT all{0, 0, w, h};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HPEN pen = ::CreatePen(PS_SOLID, 1, finding_ ? RGB(0xC0, 0xC0, 0xC0) : RGB(0, 0, 0));
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Ellipse(dc, 2, 2, w - 2, h - 2);
    ::MoveToEx(dc, w / 2, 0, nullptr);
    ::LineTo(dc, w / 2, h);
    ::MoveToEx(dc, 0, h / 2, nullptr);
    ::LineTo(dc, w, h / 2);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  }
  void MouseDown(TMouseEvent& e) override {
    TWinControl::MouseDown(e);
    if (e.button != TMouseButton::mbLeft) return;
    finding_ = true;
    Invalidate();
    if (Down) Down();
  }
  void MouseMove(TMouseEvent& e) override {
    TWinControl::MouseMove(e);
    if (finding_ && Move) Move(OnScreen(e));
  }
  void MouseUp(TMouseEvent& e) override {
    TWinControl::MouseUp(e);
    if (!finding_ || e.button != TMouseButton::mbLeft) return;
    finding_ = false;
    Invalidate();
    if (Up) Up(OnScreen(e));
  }

 private:
  POINT OnScreen(const TMouseEvent& e) {
    POINT p{e.x, e.y};
    ::ClientToScreen(Handle(), &p);
    return p;
  }
  bool finding_ = false;
  bool releasing_ = false;
};

}  // namespace

void Tfrm_RorirEzuveruzeri::SetUpFinderAndDrop(TPanel& start) {
  // The cross stands between the notice's two parts, each placed where the
  // label lays its own text out: no letter lies under the cross.
  auto* cross = new TCrossHair(&start);
  cross->SetParent(&start);
  cross->Cursor = crCross;
  cross->Hint = L"Drag this cross to a window to uninstall its program";
  cross->ShowHint = true;
  cross->Down = [this] { FinderDown(); };
  cross->Move = [this](POINT p) { FinderMove(p); };
  cross->Up = [this](POINT p) { FinderUp(p); };
  cross->Lost = [this] { FinderLost(); };
  btn_DragToGetWinProc = cross;
  LayOutDragNotice();
  overlay_ = std::make_unique<TFinderOverlay>();

  SetUpHoverFrames();

  tmr_Blenk.SetInterval(kBlinkPause);
  tmr_Blenk.SetOnTimer([this](TTimer&) { tmr_BlenkTimer(); });
  tmr_Blenk.SetEnabled(true);
}

namespace {

constexpr int kHoverFrames = 12;
constexpr TColor kFrameMask = 0xFF00FF;
// Each choice button's colour, by Tag: program group, running program,
// shortcut, executable.
constexpr COLORREF kHoverColours[4] = {RGB(0x2E, 0x8B, 0x57), RGB(0xD2, 0x69, 0x1E), RGB(0x1E, 0x6F, 0xD2),
                                       RGB(0x8A, 0x2B, 0xE2)};

// Frame `frame` of a choice button's series: a disc that grows from grey
// at rest (11) into the button's full colour (0).
void DrawHoverFrame(TBitmap& bitmap, COLORREF colour, int frame) {
  HDC dc = bitmap.Canvas().Handle();
  RECT all{0, 0, 24, 24};
  HBRUSH mask = ::CreateSolidBrush(static_cast<COLORREF>(kFrameMask));
  ::FillRect(dc, &all, mask);
  ::DeleteObject(mask);
  const int lit = kHoverFrames - 1 - frame;  // 0..11
  auto mix = [lit](int grey, int full) { return grey + (full - grey) * lit / (kHoverFrames - 1); };
  const COLORREF fill = RGB(mix(0xA0, GetRValue(colour)), mix(0xA0, GetGValue(colour)), mix(0xA0, GetBValue(colour)));
  const int inset = 4 - lit / 3;
  HBRUSH brush = ::CreateSolidBrush(fill);
  HPEN pen = ::CreatePen(PS_SOLID, 1, fill);
  HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  ::Ellipse(dc, inset, inset, 24 - inset, 24 - inset);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
  // A white mark in the middle: an arrow pointing at the button's text.
  HPEN white = ::CreatePen(PS_SOLID, 2, RGB(0xFF, 0xFF, 0xFF));
  oldPen = ::SelectObject(dc, white);
  ::MoveToEx(dc, 9, 7, nullptr);
  ::LineTo(dc, 15, 12);
  ::LineTo(dc, 9, 17);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(white);
}

}  // namespace

TGlowButton* Tfrm_RorirEzuveruzeri::ChoiceButton(int tag) const {
  TGlowButton* const buttons[4] = {btn_UninstPrgrmgrp, btn_UninstRunningFile, btn_UninstShrtcut, btn_UninstExefile};
  return tag >= 0 && tag < 4 ? buttons[tag] : nullptr;
}

void Tfrm_RorirEzuveruzeri::SetUpHoverFrames() {
  for (int tag = 0; tag < 4; ++tag) {
    TImageList& frames = hoverFrames_[static_cast<size_t>(tag)];
    for (int frame = 0; frame < kHoverFrames; ++frame) {
      TBitmap bitmap(24, 24);
      DrawHoverFrame(bitmap, kHoverColours[tag], frame);
      frames.AddMasked(bitmap, kFrameMask);
    }
    TGlowButton* button = ChoiceButton(tag);
    button->Images = &frames;
    button->ImageIndex = kHoverFrames - 1;
    TTimer& timer = hoverTimers_[static_cast<size_t>(tag)];
    timer.SetEnabled(false);
    timer.SetInterval(5);
    timer.SetOnTimer([this, tag](TTimer&) { HoverTick(tag); });
    // Entering runs the series forward (towards frame 0), leaving back.
    button->OnMouseEnter = [this, tag](TControl&) {
      hoverStep_[static_cast<size_t>(tag)] = -1;
      hoverTimers_[static_cast<size_t>(tag)].SetEnabled(true);
    };
    button->OnMouseLeave = [this, tag](TControl&) {
      hoverStep_[static_cast<size_t>(tag)] = 1;
      hoverTimers_[static_cast<size_t>(tag)].SetEnabled(true);
    };
  }
}

void Tfrm_RorirEzuveruzeri::HoverTick(int tag) {
  TGlowButton* button = ChoiceButton(tag);
  const int next = button->ImageIndex + hoverStep_[static_cast<size_t>(tag)];
  if (next < 0 || next >= kHoverFrames) {
    hoverTimers_[static_cast<size_t>(tag)].SetEnabled(false);
    return;
  }
  button->ImageIndex = next;
  button->Invalidate();
}

int Tfrm_RorirEzuveruzeri::HoverFrame(int tag) const {
  const TGlowButton* button = ChoiceButton(tag);
  return button ? button->ImageIndex : -1;
}

void Tfrm_RorirEzuveruzeri::FillCreateParams(CreateParams& params) {
  TPageForm::FillCreateParams(params);
  params.exStyle |= WS_EX_ACCEPTFILES;
}

LRESULT Tfrm_RorirEzuveruzeri::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DROPFILES) {
    DropFiles(reinterpret_cast<HDROP>(wp));
    return 0;
  }
  return TPageForm::WndProc(msg, wp, lp);
}

// Files dropped from the shell: taken on the start page only.
void Tfrm_RorirEzuveruzeri::DropFiles(HDROP drop) {
  std::wstring name;
  const int kind = DroppedFileOfHDrop(drop, name);
  ::DragFinish(drop);
  if (kind == dfNone || ntbk_SmartMain->PageIndex() != 0) return;
  DropTarget(kind, name);
}

// Again whenever the notice's font or size changes: the text is measured
// as the label will draw it.
void Tfrm_RorirEzuveruzeri::LayOutDragNotice() {
  if (!btn_DragNotice || !lb_DragNoticeTail || !btn_DragToGetWinProc || layingOutNotice_) return;
  layingOutNotice_ = true;
  const RECT text = btn_DragNotice->TextBounds();
  const int left = btn_DragNotice->Left() + text.right + 5;
  const RECT cross{left, btn_DragNotice->Top() + text.top + (text.bottom - text.top - 13) / 2, 0, 0};
  if (btn_DragToGetWinProc->Left() != cross.left || btn_DragToGetWinProc->Top() != cross.top)
    btn_DragToGetWinProc->SetBounds(cross.left, cross.top, 13, 13);
  const RECT tail = lb_DragNoticeTail->TextBounds();
  if (lb_DragNoticeTail->Left() != left + 18 || lb_DragNoticeTail->Width() != tail.right + 2)
    lb_DragNoticeTail->SetBounds(left + 18, btn_DragNotice->Top(), tail.right + 2, btn_DragNotice->Height());
  layingOutNotice_ = false;
}

void Tfrm_RorirEzuveruzeri::tmr_BlenkTimer() {
  if (blinkLeft_ == 0) {
    // The pause is over: the notice blinks.
    blinkLeft_ = kBlinkTicks;
    tmr_Blenk.SetInterval(kBlinkStep);
  }
  --blinkLeft_;
  for (TLabel* part : {btn_DragNotice, lb_DragNoticeTail})
    part->Font().SetColor(blinkLeft_ % 2 == 1 ? kNoticeBlue : kNoticeBlack);
  if (blinkLeft_ == 0) tmr_Blenk.SetInterval(kBlinkPause);
}

// The frame around a window under the cross-hair: drawn inverted, so
// drawing it again removes it.
void Tfrm_RorirEzuveruzeri::FrameWindow(HWND wnd) {
  if (!wnd || !::IsWindow(wnd)) return;
  RECT r{};
  ::GetWindowRect(wnd, &r);
  HDC dc = ::GetWindowDC(wnd);
  if (!dc) return;
  const int width = 2 * ::GetSystemMetrics(SM_CXBORDER);
  HPEN pen = ::CreatePen(PS_INSIDEFRAME, width, RGB(0, 0, 0));
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  const int oldRop = ::SetROP2(dc, R2_NOT);
  ::Rectangle(dc, 0, 0, r.right - r.left, r.bottom - r.top);
  ::SetROP2(dc, oldRop);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::ReleaseDC(wnd, dc);
}

void Tfrm_RorirEzuveruzeri::ShowFinderOverlay() {
  if (!overlay_ || !HandleAllocated()) return;
  RECT page{};
  ::GetClientRect(Handle(), &page);
  ::MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&page), 2);
  HWND sheet = overlay_->Handle();
  fw::SetLayeredColorKey(sheet, kOverlayKey);
  overlay_->SetBounds(page.left, page.top, page.right - page.left, page.bottom - page.top);
  ::SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Painted in the key colour before the first line goes on it: a later
  // paint would wipe a line the XOR drawing still counts as there.
  ::RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The line is drawn in XOR: drawing it again to its last end removes it.
void Tfrm_RorirEzuveruzeri::MoveFinderLine(POINT screen) {
  if (!overlay_ || !overlay_->Visible()) return;
  // Its end stops a pixel short of the cursor, towards the start.
  POINT end = screen;
  end.x += (lineStart_.x > end.x) - (lineStart_.x < end.x);
  end.y += (lineStart_.y > end.y) - (lineStart_.y < end.y);
  HWND surface = overlay_->Client().Handle();
  fw::ClientDC dc(surface);
  if (!dc.Get()) return;
  fw::PenHandle pen(::CreatePen(PS_DASHDOTDOT, 1, RGB(0xFF, 0xFF, 0xFF)));
  fw::SelectGuard selected(dc.Get(), pen.Get());
  const int oldRop = ::SetROP2(dc.Get(), R2_XORPEN);
  // The gaps of the dashes stay as they are.
  const int oldMode = ::SetBkMode(dc.Get(), TRANSPARENT);
  auto line = [&](POINT to) {
    POINT a = lineStart_, b = to;
    ::ScreenToClient(surface, &a);
    ::ScreenToClient(surface, &b);
    ::MoveToEx(dc.Get(), a.x, a.y, nullptr);
    ::LineTo(dc.Get(), b.x, b.y);
  };
  line(lineEnd_);
  line(end);
  lineEnd_ = end;
  ::SetBkMode(dc.Get(), oldMode);
  ::SetROP2(dc.Get(), oldRop);
}

void Tfrm_RorirEzuveruzeri::HideFinderOverlay() {
  if (!overlay_ || !overlay_->HandleAllocated()) return;
  // Painted over before it goes, so the next drag starts on a clean sheet.
  overlay_->SetColor(clWhite);
  overlay_->SetColor(kOverlayKey);
  Application().ProcessMessages();
  overlay_->Hide();
}

void Tfrm_RorirEzuveruzeri::FinderDown() {
  finding_ = true;
  finderWnd_ = nullptr;
  ::SetCursor(::LoadCursorW(nullptr, IDC_UPARROW));
  ShowFinderOverlay();
  const POINT cross = btn_DragToGetWinProc->ClientToScreen({0, 0});
  lineStart_ = lineEnd_ = POINT{cross.x + kLineOrigin.x, cross.y + kLineOrigin.y};
}

void Tfrm_RorirEzuveruzeri::FinderMove(POINT screen) {
  if (!finding_) return;
  ::SetCursor(::LoadCursorW(nullptr, IDC_UPARROW));
  HWND under = ::WindowFromPoint(screen);
  if (under != finderWnd_) {
    FrameWindow(finderWnd_);
    finderWnd_ = under;
    FrameWindow(finderWnd_);
  }
  MoveFinderLine(screen);
  if (overlay_ && overlay_->Visible())
    ::SetWindowPos(overlay_->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool Tfrm_RorirEzuveruzeri::EndFinderDrag() {
  if (!finding_) return false;
  finding_ = false;
  HideFinderOverlay();
  if (finderWnd_) {
    FrameWindow(finderWnd_);
    ::RedrawWindow(finderWnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  finderWnd_ = nullptr;
  return true;
}

// Broken off without a release: the sheet and the frame go, nothing is taken.
void Tfrm_RorirEzuveruzeri::FinderLost() { EndFinderDrag(); }

void Tfrm_RorirEzuveruzeri::FinderUp(POINT screen) {
  if (!EndFinderDrag()) return;
  HWND under = ::WindowFromPoint(screen);
  if (!under) return;
  const std::wstring program = WindowProgramPath(under, screen);
  if (program.empty() || !fw::FileExists(program)) return;
  CurrentTarget = program;
  if (CheckUninstallTarget(CurrentTarget)) btn_UninstallClick();
}

void Tfrm_RorirEzuveruzeri::ShowScanTip() {
  const POINT at = btn_Uninstall->ClientToScreen({101, 16});
  ShowAlphaToolTip(at, L"Warm Prompt",
                   L"Completely scanned for \"" + CurrentTargetName +
                       L"\". All it's related files and registry information are being listed as both above lists. "
                       L"Click Uninstall to thoroughly remove them from your PC.",
                   1, 340, 105, 25);
}

void Tfrm_RorirEzuveruzeri::ShowNoTargetTip() {
  const POINT at = btn_UninstExefile->ClientToScreen({0, 35});
  ShowAlphaToolTip(at, L"Warm Prompt",
                   L"You haven't selected a program to be scanned. Please firstly use above buttons accordingly to "
                   L"select a file then try again.",
                   2, 335, 90, 20);
}

void Tfrm_RorirEzuveruzeri::SetUpResultHeaders() {
  for (TStringTreeList* list : {tlv_RegFoundLst, tlv_FileFoundLst}) {
    list->Header().SetOptions(list->Header().Options() | hoOwnerDraw);
    list->OnHeaderDrawQueryElements = [](TTLHeader&, THeaderDrawQueryElementsEvent& e) {
      if (e.paintInfo.PaintColumn) e.elements = hpBackdrop | hpCaption;
    };
    list->OnAdvancedHeaderDraw = [list](TTLHeader&, TAdvancedHeaderDrawEvent& e) {
      THeaderPaintInfo& info = e.paintInfo;
      if (!info.PaintCanvas || !info.PaintColumn) return;
      TCanvas& canvas = *info.PaintCanvas;
      HDC dc = canvas.Handle();
      RECT r = info.ItemRect;
      if (e.elements & hpBackdrop) {
        RECT band = r;
        ::InflateRect(&band, 0, 2);
        const int height = std::max<int>(1, band.bottom - band.top);
        for (int y = band.top; y < band.bottom; ++y) {
          const int t = (y - band.top) * 255 / height;
          auto mix = [t](int a, int b) { return a + (b - a) * t / 255; };
          const COLORREF c = RGB(mix(GetRValue(kHeaderTop), GetRValue(kHeaderBottom)),
                                 mix(GetGValue(kHeaderTop), GetGValue(kHeaderBottom)),
                                 mix(GetBValue(kHeaderTop), GetBValue(kHeaderBottom)));
          RECT line{band.left, y, band.right, y + 1};
          HBRUSH brush = ::CreateSolidBrush(c);
          ::FillRect(dc, &line, brush);
          ::DeleteObject(brush);
        }
        HPEN pen = ::CreatePen(PS_SOLID, 1, kHeaderLine);
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::MoveToEx(dc, r.right - 2, r.top, nullptr);
        ::LineTo(dc, r.right - 2, r.bottom);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
      }
      if (e.elements & hpCaption) {
        TFont font;
        font.Assign(list->EffectiveFont());
        font.SetColor(kNoticeBlack);
        font.SetStyle(info.PaintColumn->Index() == 0 ? static_cast<TFontStyles>(fsBold) : 0u);
        // The caption may run to the column's edge (a bold one is wider
        // than the room the header measured for it).
        const RECT text{info.TextRect.left, info.ItemRect.top, std::max(info.TextRect.right, info.ItemRect.right - 4),
                        info.ItemRect.bottom};
        const RECT box{text.left, text.top + std::max<LONG>(0, (text.bottom - text.top - 14) / 2),
                       text.right - text.left, text.bottom - text.top};
        DrawTextGdiPlus(canvas, font, box, false, info.PaintColumn->Text());
      }
    };
  }
}

}  // namespace uninstall
