#pragma once
// The cases of --selftest=periphery: export, clipboard, drag and drop,
// in-place editing, hints and accessibility, driven in this process by
// messages and input. Each half of the periphery registers its own cases.
#include <functional>
#include <string>
#include <vector>

namespace apps {

struct PeripheryCase {
  const char* name;
  // True when the case passed; on failure `detail` says what was seen.
  std::function<bool(std::string& detail)> run;
};
using PeripheryCases = std::vector<PeripheryCase>;

// Data transfer: export, clipboard, tree data.
void AddTransferCases(PeripheryCases& cases);
// Drag and drop of nodes within and between trees.
void AddDragCases(PeripheryCases& cases);
// Interaction: in-place editing, hints, draw tree, accessibility.
void AddInteractionCases(PeripheryCases& cases);

// The groups of cases by name ("transfer", "drag", "interaction"), each
// short enough to run as a test of its own.
extern const char* const kPeripheryGroups[3];

// Runs every case of `group` (empty: all groups), printing "ok <name>" or
// "FAIL <name>: <detail>"; exit 0 when all passed (a table without cases
// fails). An unknown group gives no case.
int SelfTestPeriphery(const std::string& group);

}  // namespace apps
