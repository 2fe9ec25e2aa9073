/*
 * Checks how components own, name and notify each other, and how a collection reports changes and
 * copies its items. Probe writes its name to a log when destroyed and keeps the notifications it
 * gets, so a test can compare the order of events afterwards. The log belongs to the test and must
 * outlive the probes, which is why each test declares it first.
 */
#include "framework/portable/component.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records its own destruction and every notification it receives.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::wstring name, std::vector<std::wstring>* log) : TComponent(owner), log_(log) {
    SetName(name);
  }
  // The base destructor has not run yet, so the name can still be read.
  ~Probe() override { log_->push_back(L"free " + Name()); }
  std::vector<std::pair<TComponent*, TOperation>> notes;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    // Recorded before the base handles it, so an owner's note comes ahead of whatever the base
    // passes on to owned components.
    notes.emplace_back(c, op);
    TComponent::Notification(c, op);
  }

 private:
  std::vector<std::wstring>* log_;
};

TEST(Component, OwnerFreesWhatItOwnsLastAddedFirst) {
  std::vector<std::wstring> log;
  auto* root = new Probe(nullptr, L"root", &log);
  new Probe(root, L"a", &log);
  auto* b = new Probe(root, L"b", &log);
  new Probe(b, L"b1", &log);
  new Probe(root, L"c", &log);
  EXPECT_EQ(root->ComponentCount(), 3);
  EXPECT_EQ(root->FindComponent(L"B"), b);
  // Indexes start at 0 in the order of adding: a, b, c.
  EXPECT_EQ(b->ComponentIndex(), 1);
  // Only root is deleted by hand. Its children go in the order c, b, a, and b frees b1 while being
  // destroyed itself, so b1 is logged between b and a.
  delete root;
  // A destructor body runs before the base frees the owned components.
  const std::vector<std::wstring> expected = {L"free root", L"free c", L"free b", L"free b1", L"free a"};
  EXPECT_EQ(log, expected);
}

TEST(Component, FreeingOneAloneUnlinksItAndTellsTheWatchers) {
  std::vector<std::wstring> log;
  Probe owner(nullptr, L"owner", &log);
  auto* child = new Probe(&owner, L"child", &log);
  auto* other = new Probe(&owner, L"other", &log);
  Probe watcher(nullptr, L"watcher", &log);
  child->FreeNotification(&watcher);
  // Drops the notes from setting up, so that what is found later comes from the delete.
  owner.notes.clear();
  delete child;
  EXPECT_EQ(owner.ComponentCount(), 1);
  ASSERT_FALSE(watcher.notes.empty());
  // The child is already freed here; only its address may be compared.
  EXPECT_EQ(watcher.notes.back().first, child);
  EXPECT_EQ(watcher.notes.back().second, TOperation::opRemove);
  // The owner hears of it, and passes it on to its other components.
  ASSERT_FALSE(owner.notes.empty());
  EXPECT_EQ(owner.notes.back().first, child);
  ASSERT_FALSE(other->notes.empty());
  EXPECT_EQ(other->notes.back().first, child);

  // A watcher that goes first is forgotten: no stale call later.
  auto* watched = new Probe(&owner, L"watched", &log);
  {
    Probe shortLived(nullptr, L"short", &log);
    watched->FreeNotification(&shortLived);
  }
  delete watched;  // must not touch the dead watcher
  SUCCEED();
}

TEST(Component, NamesAreUniqueWithinAnOwner) {
  std::vector<std::wstring> log;
  Probe owner(nullptr, L"", &log);
  auto* a = new Probe(&owner, L"Button1", &log);
  auto* b = new Probe(&owner, L"Button2", &log);
  // Names that differ only in case clash, and the failed call leaves the old name in place. Once a
  // gives up its name, b can take it.
  EXPECT_THROW(b->SetName(L"BUTTON1"), EConvertError);
  EXPECT_EQ(b->Name(), L"Button2");
  a->SetName(L"");
  EXPECT_NO_THROW(b->SetName(L"Button1"));
}

class Column : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  int Width() const { return width_; }
  void SetWidth(int w) {
    width_ = w;
    Changed();
  }
  void Assign(const TPersistent& source) override {
    if (auto* c = dynamic_cast<const Column*>(&source)) {
      // Copies the field directly and does not call Changed, unlike SetWidth. A source of another
      // class is left to the base.
      width_ = c->width_;
      return;
    }
    TCollectionItem::Assign(source);
  }
  const wchar_t* ClassName() const override { return L"Column"; }

 private:
  int width_ = 50;
};

TEST(Collection, UpdateBracketsReportOnceAndItemsKeepTheirIds) {
  TCollection columns([] { return std::make_unique<Column>(); });
  std::vector<TCollectionItem*> changes;
  columns.OnChange = [&](TCollectionItem* item) { changes.push_back(item); };
  // The cast holds because the factory above makes nothing but Columns.
  auto& a = static_cast<Column&>(columns.Add());
  auto& b = static_cast<Column&>(columns.Add());
  changes.clear();
  b.SetWidth(80);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], &b);

  changes.clear();
  columns.BeginUpdate();
  a.SetWidth(10);
  b.SetWidth(20);
  columns.Add();
  // Brackets nest: the inner end stays silent, and the outer one reports once for both widths and
  // the added item. That report carries null instead of one item.
  columns.BeginUpdate();
  columns.EndUpdate();
  EXPECT_TRUE(changes.empty());
  columns.EndUpdate();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], nullptr);

  const int idOfB = b.ID();
  // The order is now b, a and the added item. The id moves along with b, and deleting index 0
  // destroys b, so the reference must not be used after that.
  b.SetIndex(0);
  EXPECT_EQ(&columns.Items(0), &b);
  EXPECT_EQ(columns.FindItemID(idOfB), &b);
  columns.Delete(0);
  EXPECT_EQ(columns.FindItemID(idOfB), nullptr);
  EXPECT_EQ(columns.Count(), 2);
  EXPECT_THROW(columns.Delete(5), EConvertError);

  TCollection copy([] { return std::make_unique<Column>(); });
  copy.Assign(columns);
  ASSERT_EQ(copy.Count(), 2);
  // The copy starts with a, whose width was set to 10; a freshly made Column would have 50.
  EXPECT_EQ(static_cast<Column&>(copy.Items(0)).Width(), 10);
}

TEST(Persistent, AssignBetweenUnrelatedClassesFailsWithTheirNames) {
  TCollection c;
  TComponent k;
  try {
    c.Assign(k);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message names the source first, then the target.
    EXPECT_EQ(e.Message(), L"Cannot assign a TComponent to a TCollection");
  }
}

}  // namespace
