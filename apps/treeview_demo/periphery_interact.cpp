// The periphery self test's interaction cases.
#include "apps/treeview_demo/periphery_selftest.h"

void AddInteractionCases(PeripheryCases& cases) { (void)cases; }
