/*
 * Keeps the links between owners, owned components, watchers and collection items consistent. The
 * links are raw pointers held at both ends, so inserting, removing and destroying update both
 * sides. A dying component first notifies the components linked to it, then deletes its children,
 * and last leaves its owner. Collection changes go through Changed, which reports at once or,
 * inside update brackets, leaves one report to the last EndUpdate.
 */
#include "framework/portable/component.h"

#include <algorithm>

#include "base/text.h"
using namespace base;

// An override that does not know the source's class can fall back to this, as TCollection::Assign
// does, to give the source its turn.
void TPersistent::Assign(const TPersistent& source) {
  if (source.AssignTo(*this)) return;
  throw EConvertError(std::wstring(L"Cannot assign a ") + source.ClassName() + L" to a " + ClassName());
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Also stops Notification from passing each child's removal on to the remaining children during
  // the deletion below.
  destroying_ = true;
  // Everyone watching us forgets us; we forget everyone we watch.
  while (!watchers_.empty()) {
    TComponent* other = watchers_.back();
    watchers_.pop_back();
    // The link is cut on both sides before the call, so neither list holds the other while it
    // reacts. As the list holds both directions, components this one was watching are notified as
    // well.
    std::erase(other->watchers_, this);
    other->Notification(this, TOperation::opRemove);
  }
  // Owned components go last-in first-out; each removes itself.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    // The child's destructor calls RemoveComponent on this object, which takes it out of
    // components_ and so lets the loop end.
    delete child;
  }
  // The destructors of derived classes have already run, so the owner's Notification must not rely
  // on the derived part of this component.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(std::wstring_view name) {
  if (name == name_) return;
  // Empty names are exempt, so one owner can hold many unnamed components.
  if (owner_ && !name.empty()) {
    for (TComponent* sibling : owner_->components_)
      if (sibling != this && AsciiLower(sibling->name_) == AsciiLower(name))
        throw EConvertError(L"A component named " + std::wstring(name) + L" already exists");
  }
  name_.assign(name);
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto it = std::find(owner_->components_.begin(), owner_->components_.end(), this);
  return it == owner_->components_.end() ? -1 : static_cast<int>(it - owner_->components_.begin());
}

TComponent* TComponent::FindComponent(std::wstring_view name) const {
  // Without this, an empty name would match the first unnamed component.
  if (name.empty()) return nullptr;
  const std::wstring wanted = AsciiLower(name);
  for (TComponent* c : components_)
    if (AsciiLower(c->name_) == wanted) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  // Leaving the old owner first keeps the component out of two lists, where it would be deleted
  // twice.
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  std::erase(components_, component);
  component->owner_ = nullptr;
  Notification(component, TOperation::opRemove);
}

void TComponent::FreeNotification(TComponent* watcher) {
  if (!watcher || watcher == this) return;
  // Each side lists the other once, so repeated calls change nothing and one removal is enough.
  if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) watchers_.push_back(watcher);
  if (std::find(watcher->watchers_.begin(), watcher->watchers_.end(), this) == watcher->watchers_.end())
    watcher->watchers_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* watcher) {
  if (!watcher) return;
  std::erase(watchers_, watcher);
  std::erase(watcher->watchers_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Owned components hear about each other going away.
  if (operation == TOperation::opRemove && !destroying_) {
    // Walks a copy, because an override may insert or remove components and so invalidate
    // iterators into the list.
    for (TComponent* c : std::vector<TComponent*>(components_))
      if (c != component) c->Notification(component, operation);
  }
}

// ---- TCollectionItem / TCollection

TCollectionItem::TCollectionItem(TCollection* collection) {
  // The collection owns the item from here on, although a derived constructor has not run yet; the
  // change report from Add goes out before it does.
  if (collection) collection->Add(std::unique_ptr<TCollectionItem>(this));
}

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->Detach(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  const int current = Index();
  if (current < 0) return;
  auto& items = collection_->items_;
  // Targets out of range go to the nearest end: with 4 items, 9 becomes 3.
  index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
  if (index == current) return;
  items.erase(items.begin() + current);
  // The index is the final position, counted after the removal: moving A to 2 in A B C D gives B C
  // A D.
  items.insert(items.begin() + index, this);
  collection_->Changed(nullptr);
}

void TCollectionItem::Changed(bool all) {
  if (collection_) collection_->Changed(all ? nullptr : this);
}

TCollection::TCollection(ItemFactory factory) : factory_(std::move(factory)) {}

TCollection::~TCollection() {
  updateCount_ = 1;  // no notifications while going
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    items_.pop_back();
    // Without its back link the item's destructor does not call Detach on the collection being
    // destroyed.
    item->collection_ = nullptr;
    delete item;
  }
}

TCollectionItem& TCollection::Add(std::unique_ptr<TCollectionItem> item) {
  TCollectionItem* raw = item.release();
  if (raw->collection_ && raw->collection_ != this) raw->collection_->Detach(raw);
  // An item that is already here keeps its place and id; only the change is reported.
  if (raw->collection_ != this) {
    raw->collection_ = this;
    // The counter only goes up, so the id of a deleted item is not given to a later one.
    raw->id_ = nextId_++;
    items_.push_back(raw);
  }
  Changed(nullptr);
  return *raw;
}

TCollectionItem& TCollection::Add() {
  if (!factory_) throw EConvertError(L"The collection has no item class");
  return Add(factory_());
}

TCollectionItem& TCollection::Insert(int index) {
  TCollectionItem& item = Add();
  item.SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  if (index < 0 || index >= Count()) throw EConvertError(L"List index out of bounds (" + std::to_wstring(index) + L")");
  delete items_[static_cast<size_t>(index)];  // detaches itself
}

void TCollection::Clear() {
  if (items_.empty()) return;
  // Each deletion reports a change through Detach; the bracket merges them into one.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::Detach(TCollectionItem* item) {
  std::erase(items_, item);
  item->collection_ = nullptr;
  Changed(nullptr);
}

void TCollection::EndUpdate() {
  // A surplus call is ignored. pending_ is cleared before Update, so changes made by the handler
  // are tracked afresh.
  if (updateCount_ > 0 && --updateCount_ == 0 && pending_) {
    pending_ = false;
    Update(nullptr);
  }
}

void TCollection::Changed(TCollectionItem* item) {
  if (updateCount_ > 0) {
    // Which item changed is not kept; the later report passes nullptr for the whole collection.
    pending_ = true;
    return;
  }
  Update(item);
}

void TCollection::Update(TCollectionItem* item) {
  if (OnChange) OnChange(item);
}

void TCollection::Assign(const TPersistent& source) {
  auto* other = dynamic_cast<const TCollection*>(&source);
  if (!other) return TPersistent::Assign(source);
  // Assigning to itself would delete the very items to be copied.
  if (other == this) return;
  BeginUpdate();
  try {
    while (!items_.empty()) delete items_.back();
    // The copies come from this collection's own factory and get new ids.
    for (TCollectionItem* item : other->items_) Add().Assign(*item);
  } catch (...) {
    // Closes the bracket on failure too, or later changes would never be reported. The old items
    // are gone by then and those added so far stay.
    EndUpdate();
    throw;
  }
  EndUpdate();
}
