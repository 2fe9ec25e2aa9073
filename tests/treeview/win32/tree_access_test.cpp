// Accessibility queries of the tree under Wine's oleacc: unanswered
// without providers, a provider's object for the client id.
#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <oleacc.h>
#include <vector>

#include "framework/late_bound.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/win/accessibility_factory.h"
using namespace treeview;

namespace {
using namespace treetest;

// Hands out the system's standard client object of the tree's window.
class StdClientProvider : public ITLAccessibleProvider {
 public:
  // Lets a test tell a reused object from a newly created one.
  int made = 0;
  fw::ComPtr<IAccessible> CreateTreeAccessible(TTreeListControl& Tree) override {
    ++made;
    fw::ComPtr<IAccessible> a;
    fw::LateBoundAccessibility().CreateStdAccessibleObject(Tree.Handle(), OBJID_CLIENT, __uuidof(IAccessible),
                                                           reinterpret_cast<void**>(a.Put()));
    return a;
  }
};

// Runs the same query twice, first with no provider registered and then with one. Each scene has
// its own block, so it ends before the registration changes.
TEST(TreeAccess, NoProviderAnswersZeroAProviderItsObject) {
  TTLAccessibilityFactory* factory = GetAccessibilityFactory();
  ASSERT_NE(factory, nullptr) << "Wine ships oleacc";
  {
    Scene s(1, 200, 100);
    EXPECT_EQ(::SendMessageW(s.Wnd(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), 0);
    EXPECT_FALSE(s.tree->AccessibleObject());
  }
  auto provider = std::make_shared<StdClientProvider>();
  factory->RegisterAccessibleProvider(provider);
  {
    Scene s(1, 200, 100);
    fw::ComPtr<IAccessible> acc;
    // Oleacc asks the window through WM_GETOBJECT but can fall back to a standard object of its
    // own, so the role checked below would not show that the tree answered. The checks on the
    // tree's own object and item do.
    ASSERT_EQ(
        fw::LateBoundAccessibility().AccessibleObjectFromWindow(
            s.Wnd(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(acc.Put())),
        S_OK);
    ASSERT_TRUE(acc);
    // A VT_I4 variant holding CHILDID_SELF asks about the object itself rather than one of its
    // children.
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    ASSERT_EQ(acc->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_CLIENT);
    EXPECT_TRUE(s.tree->AccessibleObject());
    EXPECT_TRUE(s.tree->AccessibleItem());
    // Kept for the tree's life: a second query makes nothing new.
    const int made = provider->made;
    ::SendMessageW(s.Wnd(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    EXPECT_EQ(provider->made, made);
  }
  factory->UnRegisterAccessibleProvider(provider);
}

// Events the system reports for one window's client object, in order.
std::vector<DWORD> gEvents;
HWND gWatched = nullptr;
// The hook covers every process and thread, so events of other windows, and of other parts of this
// window, are dropped here. Being out of context, it is called on the thread that set it while
// that thread pumps messages, so gEvents needs no lock.
void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD) {
  if (Wnd == gWatched && Object == OBJID_CLIENT && Child == CHILDID_SELF) gEvents.push_back(Event);
}

// The run must be contiguous: {1, 2, 3} contains {2, 3} but not {1, 3}.
bool Contains(const std::vector<DWORD>& all, const std::vector<DWORD>& run) {
  return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

// Changes the tree before and after a client query creates its accessible item, then uses the
// order of the recorded events to show that only the later changes were told.
TEST(TreeAccess, StateAndFocusChangesReachClientsOnceTheTreeHasAnItem) {
  TTLAccessibilityFactory* factory = GetAccessibilityFactory();
  ASSERT_NE(factory, nullptr);
  auto provider = std::make_shared<StdClientProvider>();
  factory->RegisterAccessibleProvider(provider);
  {
    Scene s(1, 200, 100);
    s.tree->MiscOptions |= toCheckSupport;
    // Top-level nodes claim children and get one each, so toggling has something to open; every
    // node gets a check box for the last step.
    s.tree->OnInitNode = [](TBaseTreeList& t, TInitNodeEvent& e) {
      if (!e.parentNode) e.initialStates |= ivsHasChildren;
      t.SetNodeCheckType(e.node, ctCheckBox);
    };
    s.tree->OnInitChildren = [](TBaseTreeList&, TInitChildrenEvent& e) { e.childCount = 1; };
    s.tree->SetRootNodeCount(2);
    s.tree->SetFocus();
    gEvents.clear();
    gWatched = s.Wnd();
    // The range bounds are numeric event ids; the selection, state, location and name events lie
    // between focus and value change.
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, RecordEvent, 0, 0,
                                           WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    PTreeNode first = s.tree->GetFirstNode();
    // No item yet: nothing is told.
    s.tree->ToggleNode(first);
    // Moves the focus away from the first node, so that focusing it again below is a real change.
    s.tree->SetFocusedNode(first->NextSibling);
    ::SendMessageW(s.Wnd(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    ASSERT_TRUE(s.tree->AccessibleItem());
    // The exact sequence one focus change must produce, with nothing in between.
    const std::vector<DWORD> focus{EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE,
                                   EVENT_OBJECT_STATECHANGE,    EVENT_OBJECT_SELECTION,  EVENT_OBJECT_FOCUS};
    s.tree->SetFocusedNode(first);
    // Delivery is asynchronous, so messages are pumped until the run has arrived.
    ASSERT_TRUE(testkit::PumpUntil([&] { return Contains(gEvents, focus); }));
    // Events arrive in order: whatever the toggle and the focus change
    // before the item told came before this run, and there is none.
    const auto start = std::search(gEvents.begin(), gEvents.end(), focus.begin(), focus.end());
    EXPECT_EQ(std::count(gEvents.begin(), start, EVENT_OBJECT_STATECHANGE), 0) << "told without an item";
    EXPECT_EQ(std::count(gEvents.begin(), start, EVENT_OBJECT_LOCATIONCHANGE), 0) << "told without an item";
    // Kept as an index because further pumping appends to gEvents and may invalidate iterators. If
    // the run starts at 0, its six events make this 6.
    const size_t quiet = static_cast<size_t>(start - gEvents.begin()) + focus.size();
    // Collapse, expand and check each tell a state change.
    auto states = [&] { return std::count(gEvents.begin() + quiet, gEvents.end(), EVENT_OBJECT_STATECHANGE); };
    // Counts state changes that have already arrived behind the run, so the three steps below are
    // measured as an increase.
    const auto before = states();
    // The node was opened before the item existed, so the first call closes it and the second
    // opens it again.
    s.tree->ToggleNode(first);
    s.tree->ToggleNode(first);
    s.tree->SetNodeCheckState(first, csCheckedNormal);
    EXPECT_TRUE(testkit::PumpUntil([&] { return states() >= before + 3; }));
    ::UnhookWinEvent(hook);
    gWatched = nullptr;
  }
  // The first test expects an unanswered query while nothing is registered, so a provider must not
  // outlast its test.
  factory->UnRegisterAccessibleProvider(provider);
}

}  // namespace
