/*
 * Maps a target's class to the wizard choices it may offer, and tells which choices include a
 * scan.
 */
#include "uninstall/complete/wizard_state.h"

namespace uninstall {

std::vector<int> WizardEnabledTags(int targetClass) {
  if (targetClass == 0) return {kWizardOwnUninstaller, kWizardScan, kWizardOwnThenScan};
  return {kWizardScan};
}

bool WizardChoiceScans(int choice) { return choice == kWizardScan || choice == kWizardOwnThenScan; }

}  // namespace uninstall
