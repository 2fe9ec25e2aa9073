/*
 * Runs the complete-uninstall page from a named target to the removal summary.
 * CheckUninstallTarget vets a path and lets the wizard decide through OnScanStage whether a scan
 * follows; btn_UninstallClick then scans on the start page or removes on the results page. Scan
 * and removal both run inside a progress dialog's timer callback, share the task's StopRequested
 * flag and carry exceptions out as text. CurrentTarget links the steps: it is set while a target
 * is accepted and cleared on refusal or on going back.
 */
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"

#include <windows.h>
#include <algorithm>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/control_builder.h"
#include "framework/form.h"
#include "framework/messages.h"
#include "framework/ui_job.h"
#include "guard/protected_targets.h"
#include "guard/win32/final_path_judge_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/text_helpers.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/scan_task_host.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/alpha_tool_tips.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/processing_dialog.h"
#include "uninstall/complete/result_texts.h"
#include "uninstall/complete/target_rules.h"
#include "uninstall/forms/del_using_file_warn_frm.h"
#include "uninstall/forms/scan_clean_bkup_frm.h"
#include "uninstall/forms/smart_delete_setting_frm.h"
#include "uninstall/forms/uninstall_wizard_frm.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/scan/ai_scan_task.h"
#include "uninstall/win32/complete_target_win32.h"
#include "uninstall/win32/uninstaller_runner.h"
using namespace base;
using namespace guard;
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

// Set by the constructor; the destructor clears it only if it still points at the page being
// destroyed.
Tfrm_RorirEzuveruzeri* RorirEzuveruzeriPage = nullptr;

// The registry, file system and path sources that the scan task and the removal work through. The
// task is given the address of finalPaths, so this object has to outlive any scan.
struct Tfrm_RorirEzuveruzeri::Seams {
  guard::TRegistryDoorStore registry;
  TProgramFsWin32 programFs;
  TScanFsWin32 fs;
  TFinalPathSourceWin32 finalPaths;
};

namespace {

constexpr int kBottomHeight = 42;

// False for a folder, and also for a path whose attributes cannot be read.
bool IsExistingFile(const std::wstring& path) {
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// The order matters: the seams exist before the task that takes them, and SetUpPage comes before
// SetUpFinderAndDrop, whose hover set-up uses the four choice buttons without a null check.
Tfrm_RorirEzuveruzeri::Tfrm_RorirEzuveruzeri()
    : TPageForm(L"Tfrm_RorirEzuveruzeri"),
      seams_(std::make_unique<Seams>()),
      lastRemoval_(std::make_unique<TRemovalResult>()) {
  RorirEzuveruzeriPage = this;
  BackUpDir = AppFolder() + L"BackUpDir";
  task_ = std::make_unique<TAIScanTask>(
      *Win32ScanTaskHost(), reinterpret_cast<uintptr_t>(this),
      TScanSeams{seams_->fs, seams_->registry, seams_->programFs, RunningProgramFolder(), &seams_->finalPaths});
  Font().SetName(L"Tahoma");
  Font().SetSize(8);
  SetColor(0xFFFCF9);

  // The bar of buttons along the bottom first; the notebook fills what is
  // left above it, so nothing of the notebook lies over a button.
  pl_Bottom = fw::Make<TPanel>({.parent = this, .width = 600, .height = kBottomHeight, .align = TAlign::alBottom},
                               {.name = L"pl_Bottom", .color = 0xFFFCF9});
  // Placed across the bar by LayOutBottom.
  const TControlArgs bottom{.parent = pl_Bottom, .width = 100, .height = 30};
  // Centres the 30 high buttons in the 42 high bar: (42 - 30) / 2 = 6.
  const int top = (kBottomHeight - 30) / 2;
  btn_Restore = fw::Make<TGlowButton>(fw::At(bottom, 0, top, L"Restore"),
                                      {.name = L"btn_Restore", .onClick = [this](TControl&) { btn_RestoreClick(); }});
  btn_Rescan = fw::Make<TGlowButton>(fw::At(bottom, 0, top, L"Go back"),
                                     {.name = L"btn_Rescan", .onClick = [this](TControl&) { btn_RescanClick(); }});
  btn_Uninstall =
      fw::Make<TGlowButton>(fw::At(bottom, 0, top, L"Smart Scan"),
                            {.name = L"btn_Uninstall", .onClick = [this](TControl&) { btn_UninstallClick(); }});
  pl_Bottom->OnResize = [this](TWinControl&) { LayOutBottom(); };

  ntbk_SmartMain = fw::Make<TNotebook>({.parent = this, .align = TAlign::alClient}, {.name = L"ntbk_SmartMain"});
  TPanel& start = ntbk_SmartMain->AddPage(L"Start Page");
  TPanel& results = ntbk_SmartMain->AddPage(L"Uninstall Page");
  SetUpPage(start, results);
  SetUpFinderAndDrop(start);
  SetUpResultHeaders();
  SetUpTabOrder();
  ntbk_SmartMain->OnPageChanged = [this](TNotebook&) { PageChanged(); };
  ntbk_SmartMain->SetPageIndex(0);
  // Called directly so that captions and visibility are right from the start, whether or not
  // setting index 0 raised the event.
  PageChanged();
  LayOutBottom();
}

TScanFs& Tfrm_RorirEzuveruzeri::ScanFs() { return seams_->fs; }

Tfrm_RorirEzuveruzeri::~Tfrm_RorirEzuveruzeri() {
  // Signals a wait for a program's own uninstaller that may still be running. The timers are
  // stopped next because their callbacks use this page.
  abortWait_.Set();
  tmr_Blenk.SetEnabled(false);
  for (TTimer& timer : hoverTimers_) timer.SetEnabled(false);
  overlay_.reset();
  if (RorirEzuveruzeriPage == this) RorirEzuveruzeriPage = nullptr;
}

// btn_Uninstall serves both pages, and its caption follows the same page index that
// btn_UninstallClick branches on. "Go back" and "Restore" are shown on opposite pages, which lets
// them share one place in the bar.
void Tfrm_RorirEzuveruzeri::PageChanged() {
  const bool results = ntbk_SmartMain->PageIndex() == 1;
  btn_Uninstall->SetCaption(results ? L"Uninstall" : L"Smart Scan");
  btn_Uninstall->Images = &buttonPictures_;
  btn_Uninstall->ImageIndex = results ? kPictureUninstall : kPictureScan;
  btn_Uninstall->Invalidate();
  // After a removal there is nothing left to remove: the summary stays
  // until "Go back".
  btn_Uninstall->SetVisible(!(results && ShowingSummary()));
  btn_Rescan->SetCaption(L"Go back");
  btn_Rescan->SetVisible(results);
  btn_Restore->SetVisible(!results);
}

// Measures from the right edge: with a client width of 600, right is 590, btn_Uninstall spans 490
// to 590 and the other two both span 380 to 480, leaving a gap of 10.
void Tfrm_RorirEzuveruzeri::LayOutBottom() {
  const int right = pl_Bottom->ClientWidth() - 10;
  btn_Uninstall->SetBounds(right - 100, btn_Uninstall->Top(), 100, 30);
  btn_Rescan->SetBounds(right - 210, btn_Rescan->Top(), 100, 30);
  btn_Restore->SetBounds(right - 210, btn_Restore->Top(), 100, 30);
}

bool Tfrm_RorirEzuveruzeri::CheckUninstallTarget(const std::wstring& path) { return CheckUninstallTarget(path, L""); }

// Returns true only when a scan is to follow; the caller then starts it through
// btn_UninstallClick. Callers may pass CurrentTarget itself, and since `path` is a reference,
// clearing CurrentTarget empties `path` too. Any text that needs the path must therefore be built
// before the clear.
bool Tfrm_RorirEzuveruzeri::CheckUninstallTarget(const std::wstring& path, const std::wstring& displayName) {
  if (path.empty()) return false;
  // Takes finished text, so the path is already copied into it when CurrentTarget is cleared.
  auto refuse = [&](const std::wstring& text) {
    ShowSkinnedMessageBox(text, CurrentProduct.ProductKey, MsgButton(mbOk), false);
    CurrentTarget.clear();
    return false;
  };
  // Checked before anything is stored: a refused core process never becomes the task's target.
  if (IsCoreProcessPath(path)) return refuse(CoreTargetRefusalText(path));
  CurrentTarget = path;
  CurrentTargetShown = path;
  // A display name that is blank after trimming counts as none, and the name is derived from the
  // path instead.
  CurrentTargetName = Trim(displayName).empty() ? TargetNameOf(path, IsExistingFile(path)) : Trim(displayName);
  task_->TargetPath = path;
  // The suffix is compared without regard to case and needs something in front of it: "a.lnk" has
  // 5 characters and passes, a bare ".lnk" has 4 and does not. Only CurrentTargetShown follows the
  // shortcut; the scan's target stays the shortcut file.
  if (path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".lnk") == 0) {
    const TShortcutTarget target = ResolveShortcut(path);
    if (target.Kind != TShortcutKind::Unusable && !target.Path.empty()) CurrentTargetShown = target.Path;
  }
  // The task hands itself to OnScanStage, whose answer decides about the scan. Refusal and Missing
  // are read first afterwards, because each has its own message and overrides that answer.
  const bool scan = task_->ConfirmTarget([this](TAIScanTask& task) { return OnScanStage(task); });
  if (!task_->Refusal.empty()) return refuse(CoreTargetRefusalText(path) + L"\r\n\r\n" + task_->Refusal);
  if (!task_->Missing.empty()) {
    ShowSkinnedMessageBox(L"The program cannot be scanned: " + task_->Missing + L".\r\n\r\n" + path,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
    CurrentTarget.clear();
    return false;
  }
  // Without a scan the target is dropped, so a later press of "Smart Scan" does not pick it up
  // again.
  if (!scan) CurrentTarget.clear();
  return scan;
}

// Shows the wizard for the target the task has classified. At this stage ItemResult carries the
// target's class, which selects the enabled choices, and ItemText the uninstall command. True lets
// the scan go on; false, also the answer to an unknown choice, ends it.
bool Tfrm_RorirEzuveruzeri::OnScanStage(TAIScanTask& task) {
  const int targetClass = task.ItemResult;
  TWizardInput input;
  input.Name = CurrentTargetName;
  input.Notes = DescribeTargetWin32(CurrentTargetShown) + L"\r\n" + CurrentTargetShown;
  input.EnabledTags = WizardEnabledTags(targetClass);
  input.IconPath = CurrentTargetShown;
  const int choice = RunUninstallWizard(input);
  const std::wstring command = task.ItemText;
  switch (choice) {
    case kWizardOwnUninstaller: {
      // Started visibly, not waited for: the user removes the program with
      // its own uninstaller and no scan follows.
      STARTUPINFOW si{};
      si.cb = sizeof si;
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = SW_SHOW;
      PROCESS_INFORMATION pi{};
      // Kept in a writable string because CreateProcessW may modify the command line it is given.
      std::wstring line = UninstallerRunner::ExpandCommand(command);
      // An empty command starts nothing. Closing the two handles afterwards only gives up this
      // program's hold on the process; the uninstaller runs on.
      if (!line.empty() &&
          ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
      }
      return false;
    }
    case kWizardScan: return true;
    case kWizardOwnThenScan: return RunOwnUninstallerAndWait(command);
    default: return false;
  }
}

// The program's own uninstaller runs shown (a setup program may ask its
// questions) while the wait panel stands over the start page; the scan
// follows however the wait ends: the uninstaller finished, or Abort.
bool Tfrm_RorirEzuveruzeri::RunOwnUninstallerAndWait(const std::wstring& command) {
  // An earlier Abort leaves the flag set, and the new wait would see it at once.
  abortWait_.Clear();
  SetTaskState(-1, -1, kTaskBusy, 1, L"", 0, 0, 0);
  pl_WaitUninstaller->SetAlign(TAlign::alClient);
  pl_WaitUninstaller->Show();
  pl_WaitUninstaller->BringToFront();
  // Restores the idle state and hides the wait panel however the function is left. It acts at the
  // end of the function, so the panel still stands behind the error box below.
  struct Idle {
    Tfrm_RorirEzuveruzeri& page;
    ~Idle() {
      SetTaskState(-1, -1, kTaskIdle, 1, L"", 0, 0, 0);
      page.pl_WaitUninstaller->Hide();
    }
  } idle{*this};
  TUninstallRun run;
  try {
    // The job watches abortWait_, the flag that btn_AbortUninstallerClick sets.
    fw::ThreadJob job(abortWait_);
    UninstallerRunner runner(job);
    run = runner.Run(command);
  } catch (...) {
    // An exception becomes the reason shown in the box below instead of ending the scan that is
    // still to come.
    run.ErrorText = fw::ExceptionText(std::current_exception());
  }
  if (!run.Started)
    ShowSkinnedMessageBox(L"The program's own uninstaller could not be started" +
                              (run.ErrorText.empty() ? std::wstring() : L": " + run.ErrorText) + L".\r\n\r\n" + command,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
  return true;
}

void Tfrm_RorirEzuveruzeri::btn_AbortUninstallerClick() { abortWait_.Set(); }

// One handler for both pages. It is also called from code once a dropped, picked or dragged target
// has been accepted, which saves the user the press. On the results page a shown summary makes it
// do nothing, as there is nothing left to remove.
void Tfrm_RorirEzuveruzeri::btn_UninstallClick() {
  if (!IsBusyStateIdle()) return;
  if (ntbk_SmartMain->PageIndex() == 1) {
    if (!ShowingSummary()) ConfirmAndRemove();
    return;
  }
  if (CurrentTarget.empty()) {
    ShowNoTargetTip();
    return;
  }
  ScanTarget();
}

// Empties the old results and turns to the results page before the scan starts, then fills the
// lists once the progress dialog has closed. A failed scan ends on the start page again.
void Tfrm_RorirEzuveruzeri::ScanTarget() {
  e_UninstallPath->SetText(CurrentTarget);
  tlv_FileFoundLst->Clear();
  tlv_RegFoundLst->Clear();
  summaryRows_.clear();
  ntbk_SmartMain->SetPageIndex(1);
  ShowResults(false);
  PageChanged();
  task_->TargetPath = CurrentTarget;
  task_->ProgramName = CurrentTargetName;
  bool started = false;
  std::wstring failure;
  RunWithProgressDialog(
      CurrentTarget, 0,
      [&](TfrmDoPubPrgr& dialog, TTimer& timer) {
        // The timer only serves to start the work once the dialog is up. Stopping it and testing
        // `started` keep a further tick from starting a second scan inside the first.
        timer.SetEnabled(false);
        if (started) return;
        started = true;
        try {
          // The callback uses SendMessageW, which returns only after the dialog has handled the
          // step, so the pointer into ItemText stays valid for that long.
          task_->StartScan([&](TBasicScanTask& t) {
            // The scan's length is unknown: its gauge only shows it is alive.
            if (t.ItemResult == kScanStageScanning)
              ::SendMessageW(dialog.Handle(), WM_PRGR_STEP, static_cast<WPARAM>(::GetTickCount() % 100),
                             reinterpret_cast<LPARAM>(t.ItemText.c_str()));
          });
          AddRemovalOnlyRows();
        } catch (...) {
          // Kept as text so that the exception does not pass through the dialog's message loop.
          // The lines below then close the dialog after a failure just as after a success.
          failure = fw::ExceptionText(std::current_exception());
        }
        dialog.ModalResult = mrOk;
        dialog.Close();
      },
      task_->StopRequested, L"Tarnwell Uninstaller",
      L"Comprehendingly analyzing & scanning program: \r\n\r\n\"" + CurrentTargetName + L"\"", CurrentTarget);
  ShowResults(true);
  if (!failure.empty()) {
    // A scan that broke off found an unknown part of the leftovers: nothing
    // of it is offered for removal.
    ShowSkinnedMessageBox(L"The program cannot be scanned: " + failure + L"\r\n\r\n" + CurrentTarget,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
    // Comes after the message box because it clears CurrentTarget, which the text names.
    btn_RescanClick();
    return;
  }
  FillLists();
  ShowScanTip();
}

// The scan's tip stays on top of everything for its 25 seconds: the
// dialogs that follow a press would open under it, their buttons covered.
void Tfrm_RorirEzuveruzeri::HideScanTip() {
  if (AlphaToolTip && AlphaToolTip->HandleAllocated()) AlphaToolTip->Hide();
}

// Asks for the backup settings, gathers the ticked registry rows and runs the removal in a
// progress dialog. Cancelling the settings leaves the findings as they were. A refused backup
// returns to the findings, and any other end leads to the summary.
void Tfrm_RorirEzuveruzeri::ConfirmAndRemove() {
  HideScanTip();
  TSmartDeleteSettings settings;
  if (!RunSmartDeleteSetting(task_->ProgramName, settings, CurrentTargetShown)) return;
  task_->BackupRegistry = settings.BackupRegistry();
  task_->BackupFiles = settings.BackupFiles();
  task_->CompressBackup = settings.CompressBackup();
  // A registry row whose box the user cleared stays.
  TRegDataList registry;
  // Rebuilt on each attempt: after a refusal the user can press "Uninstall" again, and the rows
  // would otherwise be listed twice.
  unticked_.clear();
  for (size_t i = 0; i < task_->RegistryItems.size(); ++i) {
    const tAG_RegData& item = *task_->RegistryItems[i];
    // The index ties the item to its row's box. Ticked items are copied, not moved, so the task's
    // own list stays whole for another attempt.
    if (RegistryItemTicked(i))
      registry.push_back(std::make_unique<tAG_RegData>(item));
    else
      unticked_.push_back({RegistryRootText(item) + L"\\" + RegistryRowText(item), L"not ticked"});
  }

  bool started = false;
  std::wstring failure;
  *lastRemoval_ = TRemovalResult{};
  RunWithProgressDialog(
      L"", 1,
      [&](TfrmDoPubPrgr& dialog, TTimer& timer) {
        timer.SetEnabled(false);
        if (started) return;
        started = true;
        try {
          // Uses the same flag the progress dialog is given, so a stop requested there reaches the
          // removal.
          fw::ThreadJob job(task_->StopRequested);
          job.SetProgressSink([&](int64_t done, int64_t total) {
            static const wchar_t* const kText = L"Removing...";
            ::SendMessageW(dialog.Handle(), WM_PRGR_STEP, static_cast<WPARAM>(RemovalPercent(done, total)),
                           reinterpret_cast<LPARAM>(kText));
          });
          // The protected targets are worked out before the executor is created, from the task's
          // folders and this program's own folder, and go into the run with the findings.
          const TProtectedTargets protect =
              MakeDenyList(seams_->fs, task_->Folders.AllFolders(), RunningProgramFolder(), job);
          TRemovalFsWin32 fs;
          RemovalExecutor executor(job, seams_->registry, fs);
          // Shared by the two callbacks below: OnInUse records what was kept and why, and
          // InUseReason looks the reason up for the same path.
          std::vector<TInUseKept> kept;
          // Files in use do not stop the removal: the warning is shown, then the run continues.
          executor.OnInUse = [&kept](const std::vector<std::wstring>& paths) {
            RunInUseWarning(paths, &kept);
            return TInUseAnswer::Continue;
          };
          // The summary names the holder that kept a file.
          executor.InUseReason = [&kept](const std::wstring& path) {
            for (const TInUseKept& k : kept)
              if (AsciiSameText(k.Path, path)) return k.Why;
            // A path that was not recorded gets an empty reason.
            return std::wstring();
          };
          TRemovalOptions options;
          options.BackupRegistry = settings.BackupRegistry();
          options.BackupFiles = settings.BackupFiles();
          options.CompressBackup = settings.CompressBackup();
          options.BackUpDir = BackUpDir;
          options.ProgramName = task_->ProgramName;
          options.GroupRoots = task_->Folders.ProgramGroupRoots;
          options.ProgramFolders = task_->TargetFolders;
          *lastRemoval_ = executor.Run(registry, task_->FileItems, protect, options);
        } catch (...) {
          // When Run throws, its result is never assigned, so lastRemoval_ keeps the blank value
          // it was given before the dialog opened.
          failure = fw::ExceptionText(std::current_exception());
        }
        dialog.ModalResult = mrOk;
        dialog.Close();
      },
      task_->StopRequested, L"Rorir Ezuveruzeri",
      L"Intellectually removing program: \r\n\r\n\"" + CurrentTargetName + L"\"", CurrentTarget);
  lastSettings_ = settings;
  // A refusal counts only if nothing was thrown, since lastRemoval_ holds no outcome after an
  // exception.
  if (failure.empty() && lastRemoval_->Refusal != TBackupRefusal::None) {
    // Nothing was touched: the findings stay, so that the user can do as
    // the box says and press "Uninstall" again.
    TRemovalSummaryInput refused;
    refused.Error = lastRemoval_->Error;
    refused.Refusal = lastRemoval_->Refusal;
    refused.BackUpDir = BackUpDir;
    const std::wstring text = RemovalSummaryHeadline(refused);
    ShowSkinnedMessageBox(text, CurrentProduct.ProductKey, MsgButton(mbOk), false);
    return;
  }
  // `failure` is empty when the removal ran through; otherwise the summary receives the
  // exception's text.
  ShowSummary(failure);
}

// Returns the page to its starting state. With CurrentTarget empty, "Smart Scan" shows the
// no-target tip until a new target is named.
void Tfrm_RorirEzuveruzeri::btn_RescanClick() {
  HideScanTip();
  tlv_FileFoundLst->Clear();
  tlv_RegFoundLst->Clear();
  tlv_Summary->Clear();
  summaryRows_.clear();
  ShowResults(true);
  ntbk_SmartMain->SetPageIndex(0);
  PageChanged();
  e_UninstallPath->SetText(L"");
  CurrentTarget.clear();
}

void Tfrm_RorirEzuveruzeri::btn_RestoreClick() {
  if (!IsBusyStateIdle()) return;
  HideScanTip();
  ShowRestoreCenter(BackUpDir, true);
}

// A kind that has a notice text ends with that notice. Of the rest only kind 0 is taken as a
// target, and other kinds are passed over silently.
void Tfrm_RorirEzuveruzeri::DropTarget(int kind, const std::wstring& name) {
  const std::wstring notice = DropNoticeText(kind);
  if (!notice.empty()) {
    ShowSkinnedMessageBox(notice, L"Notice", MsgButton(mbOk), false);
    return;
  }
  if (kind == 0 && CheckUninstallTarget(name)) btn_UninstallClick();
}

}  // namespace uninstall
