#include "apps/treeview_demo/periphery_selftest.h"

#include <exception>

#include "base/console.h"

int SelfTestPeriphery() {
  PeripheryCases cases;
  AddTransferCases(cases);
  AddInteractionCases(cases);
  if (cases.empty()) {
    ConsoleOut("FAIL periphery: no cases registered\n");
    return kExitError;
  }
  bool allPassed = true;
  for (const PeripheryCase& c : cases) {
    std::string detail;
    bool passed = false;
    try {
      passed = c.run(detail);
    } catch (const std::exception& e) {
      detail = std::string("exception: ") + e.what();
    } catch (...) {
      detail = "unknown exception";
    }
    allPassed = allPassed && passed;
    ConsoleOut(passed ? std::string("ok ") + c.name + "\n" : std::string("FAIL ") + c.name + ": " + detail + "\n");
  }
  return allPassed ? kExitDone : kExitError;
}
