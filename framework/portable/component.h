#pragma once
// Components: objects with an owner that frees them, a name, a tag, and
// notification when an owned or watched component goes away; TPersistent's
// Assign; and an owned collection with update brackets. No Win32 here, so
// the ownership rules are tested natively too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

class EConvertError : public base::Exception {
 public:
  using Exception::Exception;
};

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  // Copies the settings of `source`. The default asks the source
  // (AssignTo) and throws EConvertError ("Cannot assign a X to a Y") when
  // neither side knows the other.
  virtual void Assign(const TPersistent& source);
  virtual const wchar_t* ClassName() const { return L"TPersistent"; }

 protected:
  // Lets a class copy itself onto classes that do not know it. Returns
  // false when it cannot.
  virtual bool AssignTo(TPersistent& /*dest*/) const { return false; }
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  // Owned components are freed by the owner, last added first, so a
  // component given an owner must be made with new.
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::wstring& Name() const { return name_; }
  // Names are unique (case-insensitively) among one owner's components;
  // a clash throws EConvertError and keeps the old name.
  void SetName(std::wstring_view name);
  intptr_t Tag = 0;

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  int ComponentIndex() const;
  TComponent* FindComponent(std::wstring_view name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  // `watcher` gets Notification(this, opRemove) when this component goes,
  // though it does not own it. Both sides forget each other when either
  // goes.
  void FreeNotification(TComponent* watcher);
  void RemoveFreeNotification(TComponent* watcher);

  bool Destroying() const { return destroying_; }
  const wchar_t* ClassName() const override { return L"TComponent"; }

 protected:
  // An owned component was inserted or removed, or a watched one goes.
  virtual void Notification(TComponent* component, TOperation operation);
  // Called first thing in the destructor chain's base (a derived class
  // that needs the flag earlier sets it through this).
  void BeginDestroy() { destroying_ = true; }

 private:
  TComponent* owner_ = nullptr;
  std::wstring name_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> watchers_;  // both directions of FreeNotification
  bool destroying_ = false;
};

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // Joins `collection` (which then owns and frees it) when given; such an
  // item must be made with new.
  explicit TCollectionItem(TCollection* collection = nullptr);
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  int Index() const;
  // Moves the item within its collection.
  void SetIndex(int index);
  // An id that stays with the item when it moves.
  int ID() const { return id_; }
  const wchar_t* ClassName() const override { return L"TCollectionItem"; }

 protected:
  // Tells the collection this item changed (`all`: the others too).
  void Changed(bool all = false);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
 public:
  using ItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;
  explicit TCollection(ItemFactory factory = {});
  ~TCollection() override;

  // A new item from the factory, appended.
  TCollectionItem& Add();
  // Takes an item made elsewhere.
  TCollectionItem& Add(std::unique_ptr<TCollectionItem> item);
  TCollectionItem& Insert(int index);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  TCollectionItem* FindItemID(int id) const;

  // Changes inside the brackets are reported once, at the last EndUpdate.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // Replaces the items by copies of `source`'s (same factory required).
  void Assign(const TPersistent& source) override;
  const wchar_t* ClassName() const override { return L"TCollection"; }

  // Called with the changed item, or nullptr when the whole collection
  // changed (items added, removed, moved, or several changed at once).
  std::function<void(TCollectionItem* item)> OnChange;

 protected:
  virtual void Update(TCollectionItem* item);

 private:
  friend class TCollectionItem;
  void Changed(TCollectionItem* item);
  void Detach(TCollectionItem* item);
  ItemFactory factory_;
  std::vector<TCollectionItem*> items_;  // owned
  int updateCount_ = 0;
  bool pending_ = false;
  int nextId_ = 0;
};
