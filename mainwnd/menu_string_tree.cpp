/*
 * Sets up the flat, headerless tree and changes how its base class handles clicks, painting and
 * drops. A button press over a node other than the focused one is put to the focus-changing event
 * first, and a refusal swallows the message. Painting runs the base first and the window's own
 * pass after it. The drop target follows the window handle: registered once the handle exists,
 * revoked before the base deals with its destruction and again in the destructor.
 */
#include "mainwnd/menu_string_tree.h"

#include "base/text.h"
#include "framework/gdi_handles.h"
using namespace base;
using namespace treeview;

namespace mainwnd {

TMenuStringTree::TMenuStringTree(const CreateArgs& args) : TStringTreeList(args) {
  SetColor(0xF7F7F7);
  Header().Columns().Clear();
  Header().SetOptions(Header().Options() & ~hoVisible);
  PaintOptions =
      (PaintOptions & ~(toShowButtons | toShowRoot | toShowTreeLines | toShowDropmark)) | toHotTrack | toHideFocusRect;
  SelectionOptions |= toFullRowSelect;
  Colors.SetColor(TTLColors::FocusedSelectionColor, 0xB7B7B8);
  Colors.SetColor(TTLColors::UnfocusedSelectionColor, 0xE64F15);
  HotCursor = crHandPoint;
  // The tree paints its rows itself; what the window framework adds after
  // them is only the windowless children (the home page's labels).
  Opaque = false;
}

TMenuStringTree* TMenuStringTree::Create(const CreateArgs& args) {
  TMenuStringTree* tree = Finish(new TMenuStringTree(args), args);
  tree->SetDefaultNodeHeight(static_cast<uint32_t>(args.defaultNodeHeight > 0 ? args.defaultNodeHeight : 18));
  return tree;
}

TMenuStringTree::~TMenuStringTree() { shellDrop_.Revoke(); }

PTreeNode TMenuStringTree::RootNodeAt(int index) {
  // Stops negative values before the unsigned comparison below, where -1 would turn into
  // 4294967295.
  if (index < 0) return nullptr;
  PTreeNode node = GetFirstNode();
  while (node && node->Index != static_cast<uint32_t>(index)) node = node->NextSibling;
  return node;
}

void TMenuStringTree::MouseLeave() {
  TStringTreeList::MouseLeave();
  if (!AsciiSameText(Name(), L"tlv_WizardList")) return;
  if (PTreeNode node = GetFirstSelectedNode()) SetNodeSelected(node, false);
}

LRESULT TMenuStringTree::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    // The casts to short keep the sign of the client coordinates, which can be negative while the
    // mouse is captured.
    PTreeNode node = GetNodeAt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    if (node && node != FocusedNode() && !FireFocusChanging(FocusedNode(), node, FocusedColumn(), FocusedColumn()))
      return 0;
  }
  if (msg == WM_PAINT) {
    // Read before the base handles WM_PAINT: that painting validates the window, and the rectangle
    // would then come back empty.
    RECT area{};
    const bool dirty = ::GetUpdateRect(Handle(), &area, FALSE);
    const LRESULT result = TStringTreeList::WndProc(msg, wp, lp);
    if (dirty) {
      fw::ClientDC dc(Handle());
      PaintWindow(dc.Get(), area);
    }
    return result;
  }
  return TStringTreeList::WndProc(msg, wp, lp);
}

void TMenuStringTree::CreateHandle() {
  TStringTreeList::CreateHandle();
  shellDrop_.Register(*this);
}

void TMenuStringTree::HandleDestroyed() {
  shellDrop_.Revoke();
  TStringTreeList::HandleDestroyed();
}

}  // namespace mainwnd
