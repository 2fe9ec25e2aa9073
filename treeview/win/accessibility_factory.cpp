/*
 * Keeps an ordered list of accessibility providers and has a tree answer accessibility queries
 * with objects made from it. AnswerGetObject calls GetAccessible up to twice and caches the
 * results in the tree, first the tree's own object, then the one for its focused item.
 * GetAccessible tells the two requests apart by what the tree already holds, so that order
 * matters. The change notifications stay silent until the item object exists, that is, until
 * something has asked for it.
 */
#include "treeview/win/accessibility_factory.h"

#include <algorithm>

#include "framework/late_bound.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {

fw::ComPtr<IUnknown> AsUnknown(const fw::ComPtr<IAccessible>& a) { return fw::ComPtr<IUnknown>(a.Get()); }

}  // namespace

TTLAccessibilityFactory* GetAccessibilityFactory() {
  static TTLAccessibilityFactory factory;
  return fw::LateBoundAccessibility().Complete ? &factory : nullptr;
}

void TTLAccessibilityFactory::RegisterAccessibleProvider(std::shared_ptr<ITLAccessibleProvider> Provider) {
  // Null and already listed providers are ignored. Position counts: the front entry makes the
  // tree's object.
  if (Provider && std::find(providers_.begin(), providers_.end(), Provider) == providers_.end())
    providers_.push_back(std::move(Provider));
}

void TTLAccessibilityFactory::UnRegisterAccessibleProvider(const std::shared_ptr<ITLAccessibleProvider>& Provider) {
  std::erase(providers_, Provider);
}

fw::ComPtr<IUnknown> TTLAccessibilityFactory::GetAccessible(TTreeListControl* Tree) {
  if (!Tree || providers_.empty()) return {};
  if (!Tree->AccessibleObject()) return AsUnknown(providers_.front()->CreateTreeAccessible(*Tree));
  if (Tree->AccessibleItem()) return Tree->AccessibleItem();
  // Walks from the newest provider down to index 1. With three providers it tries 2, then 1; with
  // one the body never runs and the line below asks the front provider.
  for (size_t i = providers_.size(); i-- > 1;)
    if (auto a = providers_[i]->CreateTreeAccessible(*Tree)) return AsUnknown(a);
  return AsUnknown(providers_.front()->CreateTreeAccessible(*Tree));
}

bool TTreeListControl::AnswerGetObject(WPARAM wp, LPARAM lp, LRESULT& result) {
  TTLAccessibilityFactory* factory = GetAccessibilityFactory();
  if (!factory) return false;
  if (!accessible_) accessible_ = factory->GetAccessible(this);
  // By now the tree's object is normally stored, so the same call takes the item branch.
  if (!accessibleItem_) accessibleItem_ = factory->GetAccessible(this);
  // OBJID_CLIENT is a negative 32-bit value, so lp is cut to 32 bits before comparing. Other ids
  // leave result untouched.
  if (static_cast<LONG>(lp) != OBJID_CLIENT) return false;
  result =
      accessible_ ? fw::LateBoundAccessibility().LresultFromObject(__uuidof(IAccessible), wp, accessible_.Get()) : 0;
  return true;
}

void TTreeListControl::NotifyAccessible(DWORD Event) {
  if (HandleAllocated()) ::NotifyWinEvent(Event, Handle(), OBJID_CLIENT, CHILDID_SELF);
}

void TTreeListControl::AccessibleStateChanged() {
  if (accessibleItem_) NotifyAccessible(EVENT_OBJECT_STATECHANGE);
}

void TTreeListControl::AccessibleFocusChanged() {
  if (!accessibleItem_) return;
  for (DWORD event : {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE,
                      EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_SELECTION, EVENT_OBJECT_FOCUS})
    NotifyAccessible(event);
}

std::wstring TTreeListControl::GetImageText(PTreeNode Node, TTLImageKind Kind, TColumnIndex Column) {
  if (!OnGetImageText || !Node) return {};
  TGetImageTextEvent e{Node, Kind, Column, {}};
  OnGetImageText(*this, e);
  return e.imageText;
}

}  // namespace treeview
