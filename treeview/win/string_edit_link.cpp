/*
 * Edits a node's text in a Windows edit control placed over the tree. The link runs the edit:
 * PrepareEditing sets the control up, BeginEditing shows it, and FinishEditing or CancelEditing
 * ends it. The control holds a shared reference to its link until Unlink, and the link's
 * destructor in turn asks the control to delete itself. Hiding or destroying the control sends
 * messages that try to end the edit again, so stopping_ is set first and turns such nested calls
 * into no-ops.
 */
#include "treeview/win/string_edit_link.h"

#include "framework/exception_barrier.h"
#include "framework/messages.h"
#include "treeview/core/editor_bounds.h"
#include "treeview/win/string_tree_list.h"

namespace treeview {

// ---- TTLEdit

TTLEdit::TTLEdit(TStringEditLink* Link) : link_(Link) {
  SetVisible(false);
  SetTabStop(false);
  SetColor(clWindow);
  ShowHint = false;
}

void TTLEdit::FillCreateParams(CreateParams& p) {
  TWinControl::FillCreateParams(p);
  // Multiline even for a single line, because edit controls obey EM_SETRECTNP, which
  // SetEditorBounds sends, only in this mode. WndProc therefore keeps line breaks out of
  // single-line text itself.
  DWORD style = ES_MULTILINE;
  if (Multiline)
    style |= WS_VSCROLL | ES_AUTOVSCROLL;
  else
    style |= ES_AUTOHSCROLL;
  if (TextAlignment == taRightJustify)
    style |= ES_RIGHT;
  else if (TextAlignment == taCenter)
    style |= ES_CENTER;
  UseSystemClass(p, L"EDIT", style);
  // Exactly one of the two borders is set, whatever the base class chose.
  if (Themed) {
    p.exStyle |= WS_EX_CLIENTEDGE;
    p.style &= ~static_cast<DWORD>(WS_BORDER);
  } else {
    p.style |= WS_BORDER;
    p.exStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  }
  if (!Multiline) p.style &= ~static_cast<DWORD>(WS_HSCROLL);
}

std::wstring TTLEdit::EditText() {
  // Before the window exists the text lives in the caption.
  if (!HandleAllocated()) return Caption();
  const int len = ::GetWindowTextLengthW(Handle());
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  const int got = ::GetWindowTextW(Handle(), text.data(), len + 1);
  // The reported length may be larger than the text, and the buffer has room for the terminator,
  // so it is cut to what was copied.
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return text;
}

bool TTLEdit::Modified() { return HandleAllocated() && ::SendMessageW(Handle(), EM_GETMODIFY, 0, 0) != 0; }

void TTLEdit::RemakeWindow() {
  if (!HandleAllocated()) {
    // Called for its side effect: asking for the handle creates the window.
    Handle();
    return;
  }
  // Edit styles are fixed at creation, so a change needs a new window. The flag tells WM_DESTROY
  // that this is no end of the edit; it is reset on an exception too, or a later real destruction
  // would be missed.
  remaking_ = true;
  try {
    RecreateWnd();
  } catch (...) {
    remaking_ = false;
    throw;
  }
  remaking_ = false;
}

void TTLEdit::Unlink() {
  link_ = nullptr;
  // Last: this may free the link, whose destructor asks for our release.
  auto ref = std::move(ref_);
}

void TTLEdit::PostRelease() {
  // The request often comes from inside this window's own message handling, so deletion waits for
  // a posted message. Without a window no message could arrive, and the object goes at once.
  if (HandleAllocated()) {
    releasePending_ = true;
    ::PostMessageW(Handle(), fw::CM_RELEASE, 0, 0);
  } else {
    delete this;
  }
}

void TTLEdit::HandleDestroyed() {
  TWinControl::HandleDestroyed();
  // The window went before the release request arrived (the tree's window
  // was destroyed): nothing will deliver it now.
  if (releasePending_) {
    releasePending_ = false;
    delete this;
  }
}

// Fits a single-line editor to its text: measures the text in the control's font, lets
// AutoSizedEditor work out the rectangle and passes it to the link. Redrawing is off meanwhile to
// avoid flicker.
void TTLEdit::AutoAdjustSize() {
  if (!link_ || Multiline || !HandleAllocated() || !link_->Tree()) return;
  TCustomStringTreeList& tree = *link_->Tree();
  ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
  const std::wstring text = EditText();
  HDC dc = ::GetDC(Handle());
  // A DC from GetDC starts with the system font, which would give the wrong width.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(Handle(), WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(Handle(), dc);
  const RECT b = BoundsRect();
  const TTLRect current{b.left, b.top, b.right, b.bottom};
  const TTLRect wanted = AutoSizedEditor(current, extent.cx, tree.TextMargin(), TextAlignment == taRightJustify);
  // A shrinking editor uncovers part of the node, which the tree has to paint again.
  if (wanted.Width() < current.Width() && link_->Node()) tree.RepaintNode(link_->Node());
  link_->SetEditorBounds(wanted);
  ::SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

LRESULT TTLEdit::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Asks for Tab, Return, Escape and the arrows, which dialog navigation would otherwise take.
    case WM_GETDLGCODE: return TWinControl::WndProc(msg, wp, lp) | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
      const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
      if (wp == VK_RETURN) {
        // Return ends a single-line edit; a multiline one needs Ctrl+Return.
        if (!Multiline || ctrl) {
          if (link_ && link_->Tree()) {
            // Kept in a local because ending the edit may unlink this control and clear link_.
            TCustomStringTreeList* tree = link_->Tree();
            tree->EndNodeEdit();
            if (tree->HandleAllocated()) tree->SetFocus();
          }
          return 0;
        }
        // The character message still adds the line break.
        return 0;
      }
      if (wp == VK_ESCAPE) {
        if (link_ && link_->Tree()) {
          TCustomStringTreeList* tree = link_->Tree();
          tree->CancelNodeEdit();
          if (tree->HandleAllocated()) tree->SetFocus();
        }
        return 0;
      }
      // A single line has no line above or below, so Up and Down move the caret sideways.
      if (!Multiline && wp == VK_UP)
        wp = VK_LEFT;
      else if (!Multiline && wp == VK_DOWN)
        wp = VK_RIGHT;
      break;
    }
    case WM_CHAR:
      if (wp == VK_TAB || wp == VK_ESCAPE) return 0;
      // A single line has no line breaks: Return ended the edit already.
      if (!Multiline && (wp == L'\r' || wp == L'\n')) return 0;
      break;
    case WM_KILLFOCUS: {
      // The base class handles the focus loss before the edit ends. Stopping() filters out the
      // focus loss that comes from hiding the editor in FinishEditing or CancelEditing.
      const LRESULT r = TWinControl::WndProc(msg, wp, lp);
      if (link_ && !link_->Stopping() && link_->Tree()) {
        TCustomStringTreeList* tree = link_->Tree();
        if (tree->StringOptions & toAutoAcceptEditChange)
          tree->EndNodeEdit();
        else
          tree->CancelNodeEdit();
      }
      return r;
    }
    case WM_DESTROY:
      // The window is going without the edit having been ended, for example along with the tree's
      // window. Changed text is saved now, while the control can still be read and before Unlink
      // clears link_.
      if (!remaking_ && link_ && !link_->Stopping() && link_->Tree()) {
        TCustomStringTreeList* tree = link_->Tree();
        if ((tree->StringOptions & toAutoAcceptEditChange) && Modified() && link_->Node())
          tree->SetNodeText(link_->Node(), link_->Column(), EditText());
        Unlink();
      }
      break;
    case fw::CM_RELEASE:
      // Obeyed only after PostRelease. The object is gone after the delete, so no member may be
      // used before returning.
      if (releasePending_) {
        releasePending_ = false;
        delete this;
      }
      return 0;
    default: break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

bool TTLEdit::ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == fw::CN_COMMAND && HIWORD(wp) == EN_UPDATE) {
    // EN_UPDATE arrives before the control draws the changed text, so the new size is in place in
    // time. With grid extensions the editor keeps its size.
    if (link_ && link_->Tree() && !(link_->Tree()->MiscOptions & toGridExtensions) && !Multiline) AutoAdjustSize();
    result = 0;
    return true;
  }
  if (msg == fw::CN_CTLCOLOREDIT) {
    result = ControlColors(reinterpret_cast<HDC>(wp));
    return true;
  }
  return TWinControl::ReflectedMessage(msg, wp, lp, result);
}

// ---- TStringEditLink

std::shared_ptr<TStringEditLink> TStringEditLink::Create() {
  std::shared_ptr<TStringEditLink> link(new TStringEditLink());
  // From here the control keeps the link alive, even if nobody else holds it, until Unlink.
  link->edit_->Link(link);
  return link;
}

TStringEditLink::TStringEditLink() : edit_(new TTLEdit(this)) {}

TStringEditLink::~TStringEditLink() {
  // The control outlives the link when its deletion is posted. The guard keeps an exception from
  // leaving the destructor.
  TTLEdit* edit = edit_;
  edit_ = nullptr;
  fw::Guarded([&] { edit->PostRelease(); });
}

// Takes the text, font, alignment and line mode from the node and its column. The control's
// properties must be set before RemakeWindow, because FillCreateParams reads them while the window
// is created. Trees without string nodes are refused.
bool TStringEditLink::PrepareEditing(TBaseTreeList& Tree, PTreeNode Node, TColumnIndex Column) {
  auto* tree = dynamic_cast<TCustomStringTreeList*>(&Tree);
  if (!tree) return false;
  tree_ = tree;
  node_ = Node;
  column_ = Column;
  std::wstring text;
  tree->QueryCellTextInfo(Node, Column, text, textBounds_, edit_->Font());
  edit_->Font().SetColor(clWindowText);
  TTLBiDiMode bidi = tree->BiDiMode();
  TTLAlignment align = tree->Alignment;
  // A valid column's own direction and alignment replace the tree's; a negative index keeps the
  // tree's.
  if (Column >= 0 && tree->Header().Columns().IsValidColumn(Column)) {
    bidi = tree->Header().Columns()[Column]->BiDiMode();
    align = tree->Header().Columns()[Column]->Alignment();
  }
  alignment_ = MirroredAlignment(align, bidi);
  edit_->TextAlignment = alignment_;
  edit_->Multiline = Node->Has(nsMultiline);
  edit_->Themed = tree->UsesThemes();
  if (edit_->Parent() != tree) edit_->SetParent(tree);
  edit_->RemakeWindow();
  // The text goes to the new window, and the modified flag is cleared after it, so FinishEditing
  // writes back only what was changed while editing.
  edit_->SetCaption(text);
  ::SendMessageW(edit_->Handle(), EM_SETMODIFY, FALSE, 0);
  return true;
}

bool TStringEditLink::BeginEditing() {
  // Taking the focus can run handlers that end the edit and drop the last other reference. The
  // result then reports false, since stopping_ is set.
  const auto self = weak_from_this().lock();
  if (stopping_) return false;
  edit_->SetVisible(true);
  ::SendMessageW(edit_->Handle(), EM_SETSEL, 0, -1);
  edit_->SetFocus();
  return !stopping_;
}

bool TStringEditLink::CancelEditing() {
  // Unlinking the editor may drop the last other reference.
  const auto self = weak_from_this().lock();
  const bool result = !stopping_;
  if (!stopping_) {
    // Set before hiding, because hiding a focused control sends WM_KILLFOCUS, which would end the
    // edit a second time.
    stopping_ = true;
    edit_->SetVisible(false);
    if (tree_) tree_->CancelNodeEdit();
    edit_->Unlink();
  }
  return result;
}

bool TStringEditLink::FinishEditing() {
  const auto self = weak_from_this().lock();
  const bool result = !stopping_;
  if (!stopping_) {
    stopping_ = true;
    try {
      // The text is stored while the editor is still up; unchanged text is not written.
      if (edit_->Modified() && tree_ && node_) tree_->SetNodeText(node_, column_, edit_->EditText());
    } catch (...) {
      // A failed store leaves the edit open, so it can be finished or cancelled later.
      stopping_ = false;
      throw;
    }
    edit_->SetVisible(false);
    edit_->Unlink();
  }
  return result;
}

TTLRect TStringEditLink::GetEditorBounds() {
  const RECT r = edit_->BoundsRect();
  return {r.left, r.top, r.right, r.bottom};
}

void TStringEditLink::ForwardMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  if (edit_->HandleAllocated())
    ::SendMessageW(edit_->Handle(), Msg, static_cast<WPARAM>(WParam), static_cast<LPARAM>(LParam));
}

// Places the control in the tree's client area, then sets the rectangle inside the control where
// its text is laid out. The second step uses the control's own client coordinates, so it has to
// follow SetBounds.
void TStringEditLink::SetEditorBounds(TTLRect R) {
  const auto self = weak_from_this().lock();
  if (stopping_ || !tree_) return;
  const TTLRect placed = PlaceEditor(R, alignment_ == taRightJustify, tree_->ClientWidth());
  edit_->SetBounds(placed.Left, placed.Top, placed.Width(), placed.Height());
  // Without a window the bounds are kept, but there is no text rectangle to set.
  if (!edit_->HandleAllocated()) return;
  RECT client;
  ::GetClientRect(edit_->Handle(), &client);
  const TTLRect f = EditorFormatRect({client.left, client.top, client.right, client.bottom}, tree_->UsesThemes(),
                                     tree_->TextMargin(), edit_->Multiline, textBounds_.top, placed.Top);
  RECT format{f.Left, f.Top, f.Right, f.Bottom};
  ::SendMessageW(edit_->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
}

}  // namespace treeview
