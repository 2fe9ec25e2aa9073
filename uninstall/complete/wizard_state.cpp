#include "uninstall/complete/wizard_state.h"

#include <algorithm>

#include "base/text.h"
using namespace base;

namespace uninstall {

std::vector<int> WizardEnabledTags(int targetClass) {
  if (targetClass == 0) return {kWizardOwnUninstaller, kWizardScan, kWizardOwnThenScan};
  return {kWizardScan};
}

bool WizardChoiceScans(int choice) { return choice == kWizardScan || choice == kWizardOwnThenScan; }

bool ScriptArgument(const std::wstring& line, const std::wstring& word, std::wstring& rest) {
  const std::wstring trimmed = Trim(line);
  if (trimmed.size() <= word.size() || trimmed.compare(0, word.size(), word) != 0 || trimmed[word.size()] != L' ')
    return false;
  rest = Trim(std::wstring_view(trimmed).substr(word.size() + 1));
  return !rest.empty();
}

bool ParseWizardAnswer(const std::wstring& line, const std::vector<int>& enabled, int& choice) {
  std::wstring arg;
  if (!ScriptArgument(line, L"choice", arg)) return false;
  int value = 0;
  if (arg == L"-1") {
    value = kWizardClosed;
  } else if (arg.size() == 1 && arg[0] >= L'0' && arg[0] <= L'9') {
    value = arg[0] - L'0';
    if (std::find(enabled.begin(), enabled.end(), value) == enabled.end()) return false;
  } else {
    return false;
  }
  choice = value;
  return true;
}

bool ParseSettingsAnswer(const std::wstring& line, TSmartDeleteSettings& settings) {
  std::wstring arg;
  if (!ScriptArgument(line, L"settings", arg)) return false;
  if (arg.size() != 5 || arg[1] != L' ' || arg[3] != L' ') return false;
  bool bits[3];
  for (int i = 0; i < 3; ++i) {
    const wchar_t c = arg[static_cast<size_t>(i) * 2];
    if (c != L'0' && c != L'1') return false;
    bits[i] = c == L'1';
  }
  TSmartDeleteSettings result;
  result.SetBackupRegistry(bits[0]);
  result.SetBackupFiles(bits[1]);
  result.SetCompress(bits[2]);
  settings = result;
  return true;
}

}  // namespace uninstall
