// Accessibility queries of the tree under Wine's oleacc: unanswered
// without providers, a provider's object for the client id.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include "framework/late_bound.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/win/accessibility_factory.h"

namespace {
using namespace treetest;

// Hands out the system's standard client object of the tree's window.
class StdClientProvider : public ITLAccessibleProvider {
 public:
  int made = 0;
  fw::ComPtr<IAccessible> CreateTreeAccessible(TTreeListControl& Tree) override {
    ++made;
    fw::ComPtr<IAccessible> a;
    fw::LateBoundAccessibility().CreateStdAccessibleObject(Tree.Handle(), OBJID_CLIENT, __uuidof(IAccessible),
                                                           reinterpret_cast<void**>(a.Put()));
    return a;
  }
};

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
    ASSERT_EQ(fw::LateBoundAccessibility().AccessibleObjectFromWindow(
                  s.Wnd(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(acc.Put())),
              S_OK);
    ASSERT_TRUE(acc);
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

}  // namespace
