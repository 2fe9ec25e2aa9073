#include "framework/std_controls.h"

#include <algorithm>

#include "framework/alpha.h"
#include "framework/exception_barrier.h"
#include "framework/messages.h"

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::SetRegion(fw::RegionHandle region) {
  regionData_.clear();
  if (region) {
    const DWORD size = ::GetRegionData(region.Get(), 0, nullptr);
    regionData_.resize(size);
    if (size) ::GetRegionData(region.Get(), size, reinterpret_cast<RGNDATA*>(regionData_.data()));
  }
  if (HandleAllocated()) fw::ApplyWindowRegion(Handle(), std::move(region));
}

void TPanel::CreateHandle() {
  TWinControl::CreateHandle();
  if (!regionData_.empty()) {
    fw::RegionHandle r(::ExtCreateRegion(nullptr, static_cast<DWORD>(regionData_.size()),
                                         reinterpret_cast<const RGNDATA*>(regionData_.data())));
    fw::ApplyWindowRegion(Handle(), std::move(r), false);
  }
}

void TPanel::Paint(TCanvas& canvas) {
  RECT r = ClientRect();
  if (BevelOuter != TBevelCut::bvNone) {
    HDC dc = canvas.Handle();
    ::DrawEdge(dc, &r, BevelOuter == TBevelCut::bvRaised ? BDR_RAISEDOUTER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  if (!Caption().empty()) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const UINT align = Alignment == TAlignment::taCenter   ? DT_CENTER
                       : Alignment == TAlignment::taRightJustify ? DT_RIGHT
                                                             : DT_LEFT;
    canvas.DrawText(Caption(), r, align | DT_VCENTER | DT_SINGLELINE);
  }
  if (OnPaint) OnPaint(*this, canvas);
}

// ---- TNotebook

TNotebook::TNotebook(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 150, 150); }

TPanel& TNotebook::AddPage(const std::wstring& name) {
  auto* page = new TPanel(this);
  page->SetCaption(L"");
  page->SetVisible(pages_.empty());
  page->SetAlign(TAlign::alClient);
  page->SetParent(this);
  page->SetName(name);
  pages_.push_back(page);
  if (pageIndex_ < 0) pageIndex_ = 0;
  return *page;
}

void TNotebook::SetPageIndex(int index) {
  if (index < 0 || index >= PageCount() || index == pageIndex_) return;
  TPanel* next = pages_[static_cast<size_t>(index)];
  next->SetVisible(true);
  next->BringToFront();
  if (pageIndex_ >= 0) pages_[static_cast<size_t>(pageIndex_)]->SetVisible(false);
  pageIndex_ = index;
  if (OnPageChanged) OnPageChanged(*this);
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 65, 17); }

UINT TLabel::TextFlags() const {
  UINT f = DT_EXPANDTABS;
  f |= wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  if (!ShowAccelChar) f |= DT_NOPREFIX;
  if (Alignment == TAlignment::taCenter) f |= DT_CENTER;
  if (Alignment == TAlignment::taRightJustify) f |= DT_RIGHT;
  return f;
}

RECT TLabel::TextBounds() {
  fw::ClientDC screen(nullptr);
  TCanvas canvas(screen.Get());
  canvas.Font().Assign(EffectiveFont());
  RECT calc{0, 0, wordWrap_ ? std::max(Width(), 1) : 0, 0};
  const std::wstring text = Caption().empty() ? std::wstring(L" ") : Caption();
  canvas.DrawText(text, calc, TextFlags() | DT_CALCRECT);
  const int w = calc.right - calc.left, h = calc.bottom - calc.top;
  int x = 0, y = 0;
  if (Alignment == TAlignment::taCenter) x = (Width() - w) / 2;
  if (Alignment == TAlignment::taRightJustify) x = Width() - w;
  if (Layout == TTextLayout::tlCenter) y = (Height() - h) / 2;
  if (Layout == TTextLayout::tlBottom) y = Height() - h;
  return {x, y, x + w, y + h};
}

void TLabel::AdjustBounds() {
  if (!autoSize_ || adjusting_) return;
  adjusting_ = true;
  const RECT t = TextBounds();
  SetBounds(Left(), Top(), wordWrap_ ? Width() : t.right - t.left, t.bottom - t.top);
  adjusting_ = false;
}

void TLabel::SetCaption(const std::wstring& caption) {
  TGraphicControl::SetCaption(caption);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  AdjustBounds();
  Invalidate();
}

void TLabel::FontChanged() {
  AdjustBounds();
  Invalidate();
}

void TLabel::Resized() {
  if (wordWrap_) AdjustBounds();
}

void TLabel::Paint(TCanvas& canvas) {
  const RECT client = ClientRect();
  if (!Transparent) {
    canvas.Brush().SetColor(Color());
    canvas.FillRect(client);
  }
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  RECT r = TextBounds();
  if (!Enabled()) canvas.Font().SetColor(clGrayText);
  canvas.DrawText(Caption(), r, TextFlags());
}

// ---- TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  picture_.OnChange = [this] { Invalidate(); };
}

void TImage::SetTransparent(bool value) {
  transparent_ = value;
  if (picture_.Graphic()) picture_.Graphic()->SetTransparent(value);
  Invalidate();
}

void TImage::Paint(TCanvas& canvas) {
  TGraphic* g = picture_.Graphic();
  if (!g || g->Empty()) return;
  if (g->Transparent() != transparent_) g->SetTransparent(transparent_);
  RECT r{0, 0, g->Width(), g->Height()};
  if (Stretch) {
    r = ClientRect();
  } else if (Center) {
    const int x = (Width() - g->Width()) / 2, y = (Height() - g->Height()) / 2;
    r = {x, y, x + g->Width(), y + g->Height()};
  }
  canvas.StretchDraw(r, *g);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 97, 17);
  TabStop = true;
}

void TCheckBox::CreateHandle() {
  TWinControl::CreateHandle();
  button_ = ::CreateWindowExW(0, L"BUTTON", Caption().c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | (Enabled() ? 0u : WS_DISABLED), 0,
                              0, Width(), Height(), Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), FALSE);
  ::SendMessageW(button_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (button_) ::SendMessageW(button_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Click();
}

void TCheckBox::SetCaption(const std::wstring& caption) {
  TControl::SetCaption(caption);
  if (button_) ::SetWindowTextW(button_, caption.c_str());
}

void TCheckBox::SetEnabled(bool enabled) {
  TWinControl::SetEnabled(enabled);
  if (button_) ::EnableWindow(button_, enabled ? TRUE : FALSE);
}

void TCheckBox::Resized() {
  TWinControl::Resized();
  if (button_) ::MoveWindow(button_, 0, 0, Width(), Height(), TRUE);
}

void TCheckBox::FontChanged() {
  TWinControl::FontChanged();
  if (button_) ::SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), TRUE);
}

LRESULT TCheckBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == button_ && HIWORD(wp) == BN_CLICKED) {
        checked_ = ::SendMessageW(button_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        Click();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      background_.Reset(::CreateSolidBrush(ColorToRGB(Color())));
      ::SetBkColor(reinterpret_cast<HDC>(wp), ColorToRGB(Color()));
      ::SetTextColor(reinterpret_cast<HDC>(wp), ColorToRGB(EffectiveFont().Color()));
      return reinterpret_cast<LRESULT>(background_.Get());
    }
    case WM_SETFOCUS:
      if (button_) ::SetFocus(button_);
      return 0;
    case WM_DESTROY:
      button_ = nullptr;  // destroyed with our window
      break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

// ---- TComboBox

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 145, 21);
  TabStop = true;
}

void TComboBox::CreateHandle() {
  TWinControl::CreateHandle();
  // The window's height is the dropped-down height for a combo box.
  combo_ = ::CreateWindowExW(0, L"COMBOBOX", L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
                                 (DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN) | (Enabled() ? 0u : WS_DISABLED),
                             0, 0, Width(), 200, Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), FALSE);
  for (const auto& item : items_) ::SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  ::SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
  RECT r{};
  ::GetWindowRect(combo_, &r);
  // The edit part decides how tall the control is.
  if (r.bottom - r.top > 0 && r.bottom - r.top != Height()) SetHeight(r.bottom - r.top);
}

void TComboBox::SetItems(std::vector<std::wstring> items) {
  items_ = std::move(items);
  itemIndex_ = -1;
  if (combo_) {
    ::SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
    for (const auto& item : items_) ::SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
}

int TComboBox::ItemIndex() const {
  if (combo_) return static_cast<int>(::SendMessageW(combo_, CB_GETCURSEL, 0, 0));
  return itemIndex_;
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  itemIndex_ = index;
  if (combo_) ::SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::wstring TComboBox::Text() const {
  if (combo_) {
    const int len = ::GetWindowTextLengthW(combo_);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    ::GetWindowTextW(combo_, text.data(), len + 1);
    text.resize(static_cast<size_t>(len));
    return text;
  }
  const int i = itemIndex_;
  return i >= 0 ? items_[static_cast<size_t>(i)] : std::wstring();
}

void TComboBox::Resized() {
  TWinControl::Resized();
  if (combo_) ::MoveWindow(combo_, 0, 0, Width(), 200, TRUE);
}

void TComboBox::FontChanged() {
  TWinControl::FontChanged();
  if (combo_) ::SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), TRUE);
}

LRESULT TComboBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == combo_ && HIWORD(wp) == CBN_SELCHANGE) {
        itemIndex_ = static_cast<int>(::SendMessageW(combo_, CB_GETCURSEL, 0, 0));
        if (OnChange) OnChange(*this);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (combo_) ::SetFocus(combo_);
      return 0;
    case WM_DESTROY:
      combo_ = nullptr;
      break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}
