/*
 * Paints the panel, label and image through a canvas and puts the system's button, edit, check box
 * and combo box behind classes of the same framework. State that must outlive a window, such as a
 * region, check mark or item list, is kept in members: setters also pass it to the window if one
 * exists, and CreateHandle or FillCreateParams gives it to a new one. In the other direction, a
 * user's action arrives in ReflectedMessage, which brings the member up to date first and fires
 * the event afterwards, so handlers read the new state.
 */
#include "framework/std_controls.h"

#include <algorithm>

#include "framework/alpha.h"
#include "framework/exception_barrier.h"
#include "framework/messages.h"
#include "framework/text_ink.h"

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }

// The system owns a region once it is set on a window, so the handle cannot be kept for later. Its
// data is copied out first, before the move gives the handle away; an empty handle leaves
// regionData_ empty, and CreateHandle then applies nothing.
void TPanel::SetRegion(fw::RegionHandle region) {
  regionData_.clear();
  if (region) {
    // With no buffer, GetRegionData returns the number of bytes needed; the second call fills them
    // in.
    const DWORD size = ::GetRegionData(region.Get(), 0, nullptr);
    regionData_.resize(size);
    if (size) ::GetRegionData(region.Get(), size, reinterpret_cast<RGNDATA*>(regionData_.data()));
  }
  if (HandleAllocated()) fw::ApplyWindowRegion(Handle(), std::move(region));
}

void TPanel::CreateHandle() {
  TWinControl::CreateHandle();
  if (!regionData_.empty()) {
    // Builds a fresh region from the saved bytes for each new window, as the earlier one went with
    // the old window.
    fw::RegionHandle r(::ExtCreateRegion(nullptr, static_cast<DWORD>(regionData_.size()),
                                         reinterpret_cast<const RGNDATA*>(regionData_.data())));
    fw::ApplyWindowRegion(Handle(), std::move(r), false);
  }
}

// BF_ADJUST shrinks r by the bevel, so the caption is laid out inside the edge. OnPaint comes last
// and draws over both.
void TPanel::Paint(TCanvas& canvas) {
  RECT r = ClientRect();
  if (BevelOuter != TBevelCut::bvNone) {
    HDC dc = canvas.Handle();
    ::DrawEdge(dc, &r, BevelOuter == TBevelCut::bvRaised ? BDR_RAISEDOUTER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  if (!Caption().empty()) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const UINT align = Alignment == TAlignment::taCenter         ? DT_CENTER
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
  // Tested before the page joins the list, so only the first page starts visible. It also becomes
  // the current one below, without OnPageChanged firing.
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
  // The new page is shown and raised before the old one is hidden, so the notebook is not left
  // bare between the two.
  next->SetVisible(true);
  next->BringToFront();
  if (pageIndex_ >= 0) pages_[static_cast<size_t>(pageIndex_)]->SetVisible(false);
  // Set before the event, so a handler that asks for ActivePage gets the new page.
  pageIndex_ = index;
  if (OnPageChanged) OnPageChanged(*this);
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 65, 17); }

// Shared by TextBounds and Paint, so that the text is measured with the same line breaking and
// prefix rules it is drawn with.
UINT TLabel::TextFlags() const {
  UINT f = DT_EXPANDTABS;
  f |= wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  if (!ShowAccelChar) f |= DT_NOPREFIX;
  if (Alignment == TAlignment::taCenter) f |= DT_CENTER;
  if (Alignment == TAlignment::taRightJustify) f |= DT_RIGHT;
  return f;
}

// Measures on a screen DC, so it works outside painting too. DT_CALCRECT draws nothing: a wrapped
// text gets the label's width and yields its height, a single line yields its own width.
RECT TLabel::TextBounds() {
  fw::ClientDC screen(nullptr);
  TCanvas canvas(screen.Get());
  canvas.Font().Assign(EffectiveFont());
  RECT calc{0, 0, wordWrap_ ? std::max(Width(), 1) : 0, 0};
  // An empty caption is measured as one space, which keeps an auto-sized label one line high.
  const std::wstring text = Caption().empty() ? std::wstring(L" ") : Caption();
  canvas.DrawText(text, calc, TextFlags() | DT_CALCRECT);
  int w = calc.right - calc.left;
  const int h = calc.bottom - calc.top;
  // One line takes the room its pixels need, past the measure when the
  // face is emboldened.
  if (!wordWrap_) w = std::max(w, fw::TextInkWidth(canvas.Font().Handle(), text, TextFlags()));
  int x = 0, y = 0;
  // In a label 100 wide, a text of 60 starts at 20. A text wider than the label gives a negative x
  // and overhangs both sides.
  if (Alignment == TAlignment::taCenter) x = (Width() - w) / 2;
  if (Alignment == TAlignment::taRightJustify) x = Width() - w;
  if (Layout == TTextLayout::tlCenter) y = (Height() - h) / 2;
  if (Layout == TTextLayout::tlBottom) y = Height() - h;
  return {x, y, x + w, y + h};
}

void TLabel::AdjustBounds() {
  if (!autoSize_ || adjusting_) return;
  // When wrapping, Resized calls back into this method; the flag stops a size change made here
  // from starting another round.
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

// Only a wrapped text changes height with the width. A single-line label resized by hand keeps
// that size until its caption, font or a sizing property is set.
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
  // Repaints whenever the picture reports a change. The callback holds a bare `this`, which is
  // sound because picture_ is a member and goes with the image.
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
  // A graphic put into the picture after SetTransparent has a flag of its own, so it is matched to
  // the image's here.
  if (g->Transparent() != transparent_) g->SetTransparent(transparent_);
  RECT r{0, 0, g->Width(), g->Height()};
  // Stretch wins over Center. Centred, a graphic 32 wide in an image 105 wide starts at (105 - 32)
  // / 2 = 36; a larger one gets a negative offset.
  if (Stretch) {
    r = ClientRect();
  } else if (Center) {
    const int x = (Width() - g->Width()) / 2, y = (Height() - g->Height()) / 2;
    r = {x, y, x + g->Width(), y + g->Height()};
  }
  canvas.StretchDraw(r, *g);
}

// ---- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  UseSystemClass(p, L"BUTTON", BS_PUSHBUTTON);
}

bool TButton::ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == fw::CN_COMMAND && HIWORD(wp) == BN_CLICKED) {
    Click();
    result = 0;
    return true;
  }
  return TWinControl::ReflectedMessage(msg, wp, lp, result);
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

void TEdit::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  // The read-only style is part of creation, so a remade window starts in the state SetReadOnly
  // last stored.
  UseSystemClass(p, L"EDIT", ES_AUTOHSCROLL | (readOnly_ ? ES_READONLY : 0u));
  p.exStyle |= WS_EX_CLIENTEDGE;
}

void TEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  if (HandleAllocated()) ::SendMessageW(Handle(), EM_SETREADONLY, value ? TRUE : FALSE, 0);
}

bool TEdit::ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case fw::CN_COMMAND: {
      if (HIWORD(wp) != EN_CHANGE) return false;
      // Kept as the caption, so a remade window shows what was typed.
      const int len = ::GetWindowTextLengthW(Handle());
      // One extra character holds the terminator: "abc" needs a buffer of 4 and is then cut back
      // to 3.
      std::wstring text(static_cast<size_t>(len) + 1, L'\0');
      ::GetWindowTextW(Handle(), text.data(), len + 1);
      text.resize(static_cast<size_t>(len));
      TControl::SetCaption(text);
      if (OnChange) OnChange(*this);
      result = 0;
      return true;
    }
    case fw::CN_CTLCOLOREDIT:
    case fw::CN_CTLCOLORSTATIC:  // read-only or disabled
      result = ControlColors(reinterpret_cast<HDC>(wp));
      return true;
  }
  return TWinControl::ReflectedMessage(msg, wp, lp, result);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

void TCheckBox::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  UseSystemClass(p, L"BUTTON", BS_AUTOCHECKBOX);
}

// A new system check box starts unchecked, so the stored state is sent to it.
void TCheckBox::CreateHandle() {
  TWinControl::CreateHandle();
  ::SendMessageW(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::SetChecked(bool checked) {
  // Setting the present state again fires no click, which also ends the loop if a click handler
  // sets the same value.
  if (checked == checked_) return;
  checked_ = checked;
  if (HandleAllocated()) ::SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // BM_SETCHECK sends no BN_CLICKED, so the click is raised here, with or without a window.
  Click();
}

bool TCheckBox::ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case fw::CN_COMMAND:
      if (HIWORD(wp) != BN_CLICKED) return false;
      // BS_AUTOCHECKBOX has already switched the mark when the notification comes, so the state is
      // read back, not toggled.
      checked_ = ::SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
      Click();
      result = 0;
      return true;
    case fw::CN_CTLCOLORSTATIC:
    case fw::CN_CTLCOLORBTN: result = ControlColors(reinterpret_cast<HDC>(wp)); return true;
  }
  return TWinControl::ReflectedMessage(msg, wp, lp, result);
}

// ---- TComboBox

namespace {

// The list part's room below the edit part.
constexpr int kDroppedHeight = 200;

}  // namespace

TComboBox::TComboBox(TComponent* owner, TComboBoxStyle style) : TWinControl(owner), style_(style) {
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
}

TComboBox* TComboBox::Create(const CreateArgs& args) {
  auto* combo = new TComboBox(args.owner, args.style);
  combo->ApplyArgs(args);
  return combo;
}

void TComboBox::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  UseSystemClass(p, L"COMBOBOX",
                 WS_VSCROLL | (style_ == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN));
  // For a drop-down combo box the creation height includes the open list; the closed height is set
  // by the system.
  p.height = kDroppedHeight;
}

void TComboBox::CreateHandle() {
  TWinControl::CreateHandle();
  HWND combo = Handle();
  // The items go in before the selection, since CB_SETCURSEL can only pick an item already in the
  // list. An index of -1 selects nothing.
  for (const auto& item : items_) ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
  RECT r{};
  ::GetWindowRect(combo, &r);
  // The edit part decides how tall the control is.
  if (r.bottom - r.top > 0 && r.bottom - r.top != Height()) SetHeight(r.bottom - r.top);
}

// Passes the dropped height instead of Height(), which CreateHandle sets to the closed height and
// which would leave the list no room.
void TComboBox::UpdateWindowBounds() {
  if (HandleAllocated())
    ::SetWindowPos(Handle(), nullptr, Left(), Top(), Width(), kDroppedHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Replacing the items drops the selection, and OnChange does not fire.
void TComboBox::SetItems(std::vector<std::wstring> items) {
  items_ = std::move(items);
  itemIndex_ = -1;
  if (HandleAllocated()) {
    ::SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
    for (const auto& item : items_) ::SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
}

// Asks the window while there is one. CB_GETCURSEL returns CB_ERR, which is -1, when nothing is
// selected, the same value itemIndex_ uses.
int TComboBox::ItemIndex() const {
  if (HandleAllocated())
    return static_cast<int>(::SendMessageW(const_cast<TComboBox*>(this)->Handle(), CB_GETCURSEL, 0, 0));
  return itemIndex_;
}

void TComboBox::SetItemIndex(int index) {
  // With three items, 0 to 2 are kept and 3 becomes -1, so itemIndex_ can index items_ whenever it
  // is not negative.
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  itemIndex_ = index;
  if (HandleAllocated()) ::SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// With a window this is the text of its edit part, which in a csDropDown box may match no item.
// Without one it is the selected item, or empty when there is none.
std::wstring TComboBox::Text() const {
  if (HandleAllocated()) {
    HWND combo = const_cast<TComboBox*>(this)->Handle();
    const int len = ::GetWindowTextLengthW(combo);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    ::GetWindowTextW(combo, text.data(), len + 1);
    text.resize(static_cast<size_t>(len));
    return text;
  }
  const int i = itemIndex_;
  return i >= 0 ? items_[static_cast<size_t>(i)] : std::wstring();
}

bool TComboBox::ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == fw::CN_COMMAND && HIWORD(wp) == CBN_SELCHANGE) {
    // The choice is stored as well, so a remade window can select it again. CB_SETCURSEL sends no
    // CBN_SELCHANGE, so SetItemIndex does not come through here.
    itemIndex_ = static_cast<int>(::SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
    if (OnChange) OnChange(*this);
    result = 0;
    return true;
  }
  return TWinControl::ReflectedMessage(msg, wp, lp, result);
}
