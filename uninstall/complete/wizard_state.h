#pragma once
// The states of the complete uninstall's two small dialogs: which choices
// the uninstall wizard offers for a target, and the delete settings' three
// boxes with the rule that compression needs the file backup.
#include <string>
#include <vector>

namespace uninstall {

// Choice Tags of the uninstall wizard.
enum : int {
  kWizardClosed = -1,
  kWizardOwnUninstaller = 0,  // run the program's own uninstaller, no scan
  kWizardScan = 1,
  kWizardOwnThenScan = 2,
};

// The choices open for a target of this class (0: an Uninstall entry of
// the program was found): the two that run the program's own uninstaller
// need that entry.
std::vector<int> WizardEnabledTags(int targetClass);
// The scan follows the choice.
bool WizardChoiceScans(int choice);

class TSmartDeleteSettings {
 public:
  bool BackupRegistry() const { return reg_; }
  bool BackupFiles() const { return files_; }
  // The box's own tick; it counts only with the file backup.
  bool CompressTicked() const { return zip_; }
  bool CompressEnabled() const { return files_; }
  bool CompressBackup() const { return files_ && zip_; }

  void SetBackupRegistry(bool on) { reg_ = on; }
  void SetBackupFiles(bool on) { files_ = on; }
  // A click on the compress box or its label does nothing while the box is
  // disabled.
  void SetCompress(bool on) {
    if (CompressEnabled()) zip_ = on;
  }

 private:
  bool reg_ = true;
  bool files_ = true;
  bool zip_ = false;
};

}  // namespace uninstall
