#pragma once
// Trees answer the system's accessibility queries (WM_GETOBJECT) with
// objects made by registered providers. The factory exists only where the
// system accessibility library does; without a provider a tree answers 0.
#include <windows.h>
#include <memory>
#include <oleacc.h>
#include <vector>

#include "framework/com_object.h"

namespace treeview {

class TTreeListControl;

// Makes an accessible object for a tree (null: none from this provider).
class ITLAccessibleProvider {
 public:
  virtual ~ITLAccessibleProvider() = default;
  virtual fw::ComPtr<IAccessible> CreateTreeAccessible(TTreeListControl& Tree) = 0;
};

class TTLAccessibilityFactory {
 public:
  void RegisterAccessibleProvider(std::shared_ptr<ITLAccessibleProvider> Provider);
  void UnRegisterAccessibleProvider(const std::shared_ptr<ITLAccessibleProvider>& Provider);
  // The first provider makes a tree's object; later ones (newest first)
  // its focused item, the first provider again when none answers.
  fw::ComPtr<IUnknown> GetAccessible(TTreeListControl* Tree);

 private:
  std::vector<std::shared_ptr<ITLAccessibleProvider>> providers_;
};

// The process's factory, or null when the system has no accessibility
// library.
TTLAccessibilityFactory* GetAccessibilityFactory();

}  // namespace treeview
