/*
 * Collects the cases of the chosen group, or of all groups for an empty name, runs them in the
 * order they were added and turns the outcome into an exit code. The Add functions fill one shared
 * table, and the loop hands each entry a fresh detail string. A case that throws a C++ exception
 * counts as failed and does not stop those after it.
 */
#include "apps/treeview_demo/periphery_selftest.h"

#include <exception>

#include "base/console.h"
using namespace base;

namespace apps {

const char* const kPeripheryGroups[3] = {"transfer", "drag", "interaction"};

int SelfTestPeriphery(const std::string& group) {
  PeripheryCases cases;
  if (group.empty() || group == kPeripheryGroups[0]) AddTransferCases(cases);
  if (group.empty() || group == kPeripheryGroups[1]) AddDragCases(cases);
  if (group.empty() || group == kPeripheryGroups[2]) AddInteractionCases(cases);
  // An unknown group name ends up here. Without this check the loop would have nothing to run,
  // allPassed would stay true and a mistyped name would report success.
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

}  // namespace apps
