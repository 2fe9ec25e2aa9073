// The periphery self test's data-transfer cases.
#include "apps/treeview_demo/periphery_selftest.h"

void AddTransferCases(PeripheryCases& cases) { (void)cases; }
