/*
 * Computes what a row shows from plain values: the check image, blended pixels, the button
 * position and the tree lines. BuildLineImage is the one function here that walks the tree; it
 * reads sibling links and nsVisible flags, so a line is drawn on only where a visible sibling
 * follows. The other functions depend on their arguments alone.
 */
#include "treeview/core/paint_logic.h"

#include <algorithm>
#include <cmath>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/tree_colors.h"

namespace treeview {

int CheckImageIndex(TCheckType Type, TCheckState State, bool Enabled, bool Hot) {
  if (Type == ctNone) return -1;
  const bool pressed = State == csUncheckedPressed || State == csCheckedPressed || State == csMixedPressed;
  // Columns: disabled, enabled, enabled and hot.
  auto pick = [&](int disabled, int normal, int hot, int pressedIndex) {
    // Disabled outranks pressed, and pressed outranks hot.
    if (!Enabled) return disabled;
    if (pressed) return pressedIndex;
    return Hot ? hot : normal;
  };
  // Tested before the type, so a mixed state gets 17 to 20 even for a radio or push button.
  if (State == csMixedNormal || State == csMixedPressed) return pick(20, 17, 18, 19);
  const bool checked = State == csCheckedNormal || State == csCheckedPressed;
  switch (Type) {
    case ctRadioButton: return checked ? pick(8, 5, 6, 7) : pick(4, 1, 2, 3);
    case ctButton: return pick(24, 21, 22, 23);
    default:  // ctCheckBox, ctTriStateCheckBox
      return checked ? pick(16, 13, 14, 15) : pick(12, 9, 10, 11);
  }
}

void BlendPixels(const uint8_t* Source, uint8_t* Dest, int Count, int Mode, uint8_t ConstantAlpha, int32_t Bias) {
  if (Count <= 0 || Mode < 0 || Mode > 3) return;
  if (Mode == 3) {
    const uint32_t c = static_cast<uint32_t>(Bias);
    // The bytes are taken out in B, G, R, A order to match Dest. The fourth target is 0, so
    // blending also scales Dest's alpha byte down.
    const int colour[4] = {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                           static_cast<int>(c & 0xFF), 0};
    const int m = ConstantAlpha;
    for (int i = 0; i < Count * 4; i += 4)
      for (int k = 0; k < 4; ++k) Dest[i + k] = static_cast<uint8_t>((m * colour[k] + (256 - m) * Dest[i + k]) >> 8);
    return;
  }
  // The cast extends the sign of the low 16 bits: 0xFFF6 becomes -10.
  const int bias = static_cast<int16_t>(Bias & 0xFFFF);
  for (int i = 0; i < Count * 4; i += 4) {
    int a = ConstantAlpha;
    if (Mode == 1) a = Source[i + 3];
    if (Mode == 2) a = (Source[i + 3] * ConstantAlpha) >> 8;
    for (int k = 0; k < 4; ++k) {
      // Weights add up to 256 while alpha ends at 255, so a trace of Dest stays: alpha 255 with
      // source 255 over 0 gives 65025 >> 8 = 254. The bias can leave the byte range, hence the
      // clamp.
      const int t = ((a * Source[i + k] + (256 - a) * Dest[i + k]) >> 8) + bias;
      Dest[i + k] = static_cast<uint8_t>(std::clamp(t, 0, 255));
    }
  }
}

int ButtonOffsetX(int Levels, int Indent, int ButtonWidth) {
  // With the default rounding mode, Indent 18 and ButtonWidth 9 leave 4.5, which rounds to 4; two
  // levels then give 36 + 4 - 18 = 22.
  const double half = (Indent - ButtonWidth) / 2.0;
  return Levels * Indent + static_cast<int>(std::nearbyint(half)) - Indent;
}

TTLRect SortRectCorners(TTLRect R) {
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  return R;
}

namespace {
bool HasVisibleNext(PTreeNode n) {
  for (PTreeNode s = n->NextSibling; s; s = s->NextSibling)
    if (s->Has(nsVisible)) return true;
  return false;
}
bool HasVisiblePrev(PTreeNode n) {
  for (PTreeNode s = n->PrevSibling; s; s = s->PrevSibling)
    if (s->Has(nsVisible)) return true;
  return false;
}
}  // namespace

TLineImage BuildLineImage(TBaseTreeList& Tree, PTreeNode Node, uint32_t PaintOptions, bool LinesHidden,
                          int& SelectLevel) {
  PTreeNode root = Tree.RootNode();
  SelectLevel = 0;
  // Counted before the early return below, so SelectLevel is valid even when no lines are drawn.
  for (PTreeNode p = Node->Parent; p && p != root; p = p->Parent)
    if (p->Has(nsSelected)) ++SelectLevel;
  const bool childrenAbove = PaintOptions & toChildrenAbove;
  const bool showRoot = PaintOptions & toShowRoot;
  const int level = static_cast<int>(Tree.GetNodeLevel(Node));
  // One entry per level, plus one for the root column: a level 2 node with toShowRoot gets three.
  // A top-level node without that column gets none, which the empty test below catches before
  // image.back() is used.
  const int size = level + ((showRoot || childrenAbove) ? 1 : 0);
  TLineImage image(static_cast<size_t>(std::max(size, 0)), ltNone);
  if (image.empty() || !(PaintOptions & toShowTreeLines) || LinesHidden) return image;
  const bool topLevel = Node->Parent == root;
  if (childrenAbove) {
    // With children above their parent, a nested row always has a line going down to its parent; a
    // top-level row needs a visible next sibling for that.
    const bool down = !topLevel || HasVisibleNext(Node);
    image.back() = HasVisiblePrev(Node) ? (down ? ltTopDownRight : ltTopRight) : (down ? ltBottomRight : ltRight);
    int i = static_cast<int>(image.size()) - 2;
    for (PTreeNode p = Node->Parent; p != root && i >= 0; p = p->Parent, --i)
      image[static_cast<size_t>(i)] = HasVisiblePrev(p) ? ltTopDown : ltNone;
    return image;
  }
  // Entries right of the root entry (or from 0 without toShowRoot).
  const int shift = showRoot ? 1 : 0;
  if (!topLevel) {
    image.back() = HasVisibleNext(Node) ? ltTopDownRight : ltTopRight;
    int i = static_cast<int>(image.size()) - 2;
    // Fills from right to left, one ancestor per entry, and stops before the top-level ancestor.
    // With toShowRoot that one's line goes into image[0] below.
    for (PTreeNode p = Node->Parent; p->Parent != root && i >= shift; p = p->Parent, --i)
      image[static_cast<size_t>(i)] = HasVisibleNext(p) ? ltTopDown : ltNone;
  }
  if (showRoot) {
    if (topLevel) {
      // Hidden siblings are skipped at both ends, so the root line starts at the first visible
      // top-level row and ends at the last one. A lone row gets only ltRight.
      PTreeNode first = root->FirstChild;
      while (first && !first->Has(nsVisible)) first = first->NextSibling;
      PTreeNode last = root->LastChild;
      while (last && !last->Has(nsVisible)) last = last->PrevSibling;
      const bool isFirst = Node == first, isLast = Node == last;
      image[0] = isFirst && isLast ? ltRight : isLast ? ltTopRight : isFirst ? ltBottomRight : ltTopDownRight;
    } else {
      PTreeNode top = Node;
      while (top->Parent != root) top = top->Parent;
      image[0] = HasVisibleNext(top) ? ltTopDown : ltNone;
    }
  }
  return image;
}

void TScrollBarOptions::SetScrollBarStyle(TScrollBarStyle value) {
  if (value != sbmRegular)
    throw ETreeListAssertion(L"Flat scrollbars styles are disabled. This build has no flat scroll bar support.");
}

}  // namespace treeview
