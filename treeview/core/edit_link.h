#pragma once
// The tree drives any in-place editor through this interface; the model
// knows nothing else about editors. A link is made for one edit and shared
// between the tree and the editor it owns, so whichever lets go last ends it.
#include <cstdint>
#include <memory>

#include "treeview/core/paint_logic.h"
#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

class ITLEditLink {
 public:
  virtual ~ITLEditLink() = default;
  // Shows the editor and gives it the focus; False stops the edit.
  virtual bool BeginEditing() = 0;
  // Both answer False once the edit was finished or cancelled before.
  virtual bool CancelEditing() = 0;
  virtual bool FinishEditing() = 0;
  // Takes the cell's text and look; False when this link cannot edit in
  // that tree.
  virtual bool PrepareEditing(TBaseTreeList& Tree, PTreeNode Node, TColumnIndex Column) = 0;
  // Client coordinates of the tree.
  virtual TTLRect GetEditorBounds() = 0;
  // A window message for the editor (message, wParam, lParam).
  virtual void ForwardMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) = 0;
  virtual void SetEditorBounds(TTLRect R) = 0;
};
using TEditLinkRef = std::shared_ptr<ITLEditLink>;

}  // namespace treeview
