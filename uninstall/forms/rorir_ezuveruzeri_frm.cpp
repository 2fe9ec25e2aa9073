#include "uninstall/forms/rorir_ezuveruzeri_frm.h"

#include <windows.h>

#include <algorithm>

#include "base/reg_vocabulary.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/form.h"
#include "framework/messages.h"
#include "framework/ui_job.h"
#include "shell/helpers/text_helpers.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/scan_task_host.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/processing_dialog.h"
#include "ui/ui_script.h"
#include "uninstall/complete/target_rules.h"
#include "uninstall/forms/del_using_file_warn_frm.h"
#include "uninstall/forms/scan_clean_bkup_frm.h"
#include "uninstall/forms/smart_delete_setting_frm.h"
#include "uninstall/forms/uninstall_wizard_frm.h"
#include "uninstall/programs/win32/program_fs_win32.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/scan/ai_scan_task.h"
#include "uninstall/scan/protected_targets.h"
#include "uninstall/scan/win32/scan_fs_win32.h"
#include "uninstall/win32/complete_target_win32.h"
#include "uninstall/win32/win32_registry_store.h"

Tfrm_RorirEzuveruzeri* RorirEzuveruzeriPage = nullptr;

struct Tfrm_RorirEzuveruzeri::Seams {
  Win32RegistryStore registry;
  TProgramFsWin32 programFs;
  TScanFsWin32 fs;
};

namespace {

bool IsExistingFile(const std::wstring& path) {
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The page's events join the UI log so a scripted run can be followed.
void Log(const std::wstring& line) { LogUiLine(line); }

TStringTreeList* MakeList(TWinControl& parent, int top, int height,
                          std::initializer_list<TTreeListControl::TColumnSpec> columns) {
  TTreeListCreateArgs args;
  args.owner = &parent;
  args.parent = &parent;
  args.left = 4;
  args.top = top;
  args.width = 560;
  args.height = height;
  TStringTreeList* list = TStringTreeList::Create(args);
  list->SetColor(clWhite);
  list->SelectionOptions |= toFullRowSelect;
  list->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  list->ShowColumns(columns);
  return list;
}

}  // namespace

Tfrm_RorirEzuveruzeri::Tfrm_RorirEzuveruzeri()
    : TPageForm(L"Tfrm_RorirEzuveruzeri"), seams_(std::make_unique<Seams>()), lastRemoval_(std::make_unique<TRemovalResult>()) {
  RorirEzuveruzeriPage = this;
  BackUpDir = AppFolder() + L"BackUpDir";
  task_ = std::make_unique<TAIScanTask>(*Win32ScanTaskHost(), reinterpret_cast<uintptr_t>(this),
                                        TScanSeams{seams_->fs, seams_->registry, seams_->programFs,
                                                   RunningProgramFolder()});
  Font().SetName(L"Tahoma");
  Font().SetSize(8);
  SetColor(0xFFFCF9);

  ntbk_SmartMain = new TNotebook(this);
  ntbk_SmartMain->SetParent(this);
  ntbk_SmartMain->SetAlign(TAlign::alClient);
  TPanel& start = ntbk_SmartMain->AddPage(L"Start Page");
  TPanel& results = ntbk_SmartMain->AddPage(L"Uninstall Page");

  auto label = [](TWinControl& parent, int left, int top, int width, const std::wstring& text) {
    TLabel* l = new TLabel(&parent);
    l->SetParent(&parent);
    l->SetAutoSize(false);
    l->SetWordWrap(true);
    l->Transparent = true;
    l->SetBounds(left, top, width, 30);
    l->SetCaption(text);
    return l;
  };
  TLabel* title = label(start, 8, 6, 560,
                        L"This function can fully clean leftover files, registry settings and all fragments of a program "
                        L"out of your PC.  It's very useful for programs which don't provide uninstaller for their "
                        L"uninstallation. If you fail to fully remove a program bySoftware Uninstaller (ie Add or "
                        L"Remove Program), try this.");
  title->SetHeight(44);
  btn_SelSoftNotice = label(start, 8, 54, 560, L"Where is the file or program you want to remove/uninstall");
  auto choice = [&](int tag, const wchar_t* caption) {
    TGlowButton::CreateArgs args;
    args.owner = &start;
    args.parent = &start;
    args.left = 9;
    args.top = 76 + 45 * tag;
    args.width = 375;
    args.height = 33;
    args.caption = caption;
    TGlowButton* b = TGlowButton::Create(args);
    b->Tag = tag;
    b->OnClick = [this, tag](TControl&) { btn_UninstPrgrmgrpClick(tag); };
    return b;
  };
  btn_UninstPrgrmgrp = choice(0, L"I want to uninstall a program in Program Group");
  btn_UninstRunningFile = choice(1, L"I want to uninstall a program running");
  btn_UninstShrtcut = choice(2, L"I find shortcut files of the program which hasn't got an uninstaller");
  btn_UninstExefile = choice(3, L"I find executable files of the program in my PC");
  e_UninstallPath = new TEdit(&start);
  e_UninstallPath->SetParent(&start);
  e_UninstallPath->SetBounds(9, 256, 385, 21);
  e_UninstallPath->SetReadOnly(true);
  btn_DragNotice = label(start, 9, 284, 420, L"You can also drag file to here, or drag this cross        to window...");

  pl_FinishNotice = label(results, 4, 4, 560, L"");
  tlv_RegFoundLst = MakeList(results, 30, 150, {{L"Registry entries", 430}, {L"Type", 113}});
  tlv_RegFoundLst->SetName(L"tlv_RegFoundLst");
  tlv_FileFoundLst = MakeList(results, 186, 170, {{L"Files", 310}, {L"Size", 103}, {L"Type", 130}});
  tlv_FileFoundLst->SetName(L"tlv_FileFoundLst");
  tlv_RegFoundLst->OnGetText = [this](TCustomStringTreeList& list, TGetTextEvent& e) {
    const size_t* i = list.GetNodeDataAs<size_t>(e.node);
    e.cellText.clear();
    if (!i || *i >= task_->RegistryItems.size()) return;
    const tAG_RegData& r = *task_->RegistryItems[*i];
    if (r.Paths.empty()) return;
    e.cellText = e.column <= 0 ? RegKeyText(r.Roots.back(), r.Paths.back()) : r.Description;
  };
  tlv_FileFoundLst->OnGetText = [this](TCustomStringTreeList& list, TGetTextEvent& e) {
    const size_t* i = list.GetNodeDataAs<size_t>(e.node);
    e.cellText.clear();
    if (!i || *i >= task_->FileItems.size()) return;
    const tAG_RegData& f = *task_->FileItems[*i];
    e.cellText = e.column <= 0 ? (f.Paths.empty() ? std::wstring() : f.Paths[0])
                 : e.column == 1 ? FormatByteSize(f.Size)
                                 : f.Description;
  };

  auto bottom = [&](const wchar_t* caption, int left) {
    TGlowButton::CreateArgs args;
    args.owner = this;
    args.parent = this;
    args.align = TAlign::alNone;
    args.left = left;
    args.top = 380;
    args.width = 100;
    args.height = 30;
    args.caption = caption;
    return TGlowButton::Create(args);
  };
  btn_Uninstall = bottom(L"Smart Scan", 460);
  btn_Uninstall->OnClick = [this](TControl&) { btn_UninstallClick(); };
  btn_Rescan = bottom(L"Go back", 350);
  btn_Rescan->OnClick = [this](TControl&) { btn_RescanClick(); };
  btn_Restore = bottom(L"Restore", 350);
  btn_Restore->OnClick = [this](TControl&) { btn_RestoreClick(); };
  SetUpFinderAndDrop(start);
  SetUpResultHeaders();
  ntbk_SmartMain->OnPageChanged = [this](TNotebook&) { PageChanged(); };
  ntbk_SmartMain->SetPageIndex(0);
  PageChanged();
}

Tfrm_RorirEzuveruzeri::~Tfrm_RorirEzuveruzeri() {
  tmr_Blenk.SetEnabled(false);
  for (TTimer& timer : hoverTimers_) timer.SetEnabled(false);
  overlay_.reset();
  if (RorirEzuveruzeriPage == this) RorirEzuveruzeriPage = nullptr;
}

void Tfrm_RorirEzuveruzeri::PageChanged() {
  const bool results = ntbk_SmartMain->PageIndex() == 1;
  btn_Uninstall->SetCaption(results ? L"Uninstall" : L"Smart Scan");
  btn_Rescan->SetVisible(results);
  btn_Restore->SetVisible(!results);
}

bool Tfrm_RorirEzuveruzeri::CheckUninstallTarget(const std::wstring& path) {
  if (path.empty()) return false;
  auto refuse = [&](const std::wstring& text) {
    ShowSkinnedMessageBox(text, CurrentProduct.ProductKey, MsgButton(mbOk), false);
    CurrentTarget.clear();
    return false;
  };
  if (IsCoreProcessPath(path)) return refuse(CoreTargetRefusalText(path));
  CurrentTarget = path;
  CurrentTargetShown = path;
  CurrentTargetName = TargetNameOf(path, IsExistingFile(path));
  task_->TargetPath = path;
  if (path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".lnk") == 0) {
    int kind = 0;
    const std::wstring target = ResolveShortcut(path, kind);
    if (kind != -1 && !target.empty()) CurrentTargetShown = target;
  }
  const bool scan = task_->ConfirmTarget([this](TAIScanTask& task) { return OnScanStage(task); });
  if (!task_->Refusal.empty()) return refuse(CoreTargetRefusalText(path) + L"\r\n\r\n" + task_->Refusal);
  if (!task_->Missing.empty()) {
    ShowSkinnedMessageBox(L"The program cannot be scanned: " + task_->Missing + L".\r\n\r\n" + path,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
    CurrentTarget.clear();
    return false;
  }
  if (!scan) CurrentTarget.clear();
  return scan;
}

bool Tfrm_RorirEzuveruzeri::OnScanStage(TAIScanTask& task) {
  const int targetClass = task.ItemResult;
  TWizardInput input;
  input.Name = CurrentTargetName;
  input.Notes = DescribeTargetWin32(CurrentTargetShown) + L"\r\n" + CurrentTargetShown;
  input.EnabledTags = WizardEnabledTags(targetClass);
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
      std::wstring line = command;
      if (!line.empty() && ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
      }
      return false;
    }
    case kWizardScan:
      return true;
    case kWizardOwnThenScan: {
      SetTaskState(-1, -1, 1, 1, L"", 0, 0, 0);
      struct Idle {
        ~Idle() { SetTaskState(-1, -1, 2, 1, L"", 0, 0, 0); }
      } idle;
      fw::ThreadJob job(task.StopRequested);
      DWORD pid = 0;
      std::string output;
      RunAndCapture(command, job, pid, output);
      return true;
    }
    default:
      return false;
  }
}

void Tfrm_RorirEzuveruzeri::btn_UninstallClick() {
  if (ntbk_SmartMain->PageIndex() == 1) {
    ConfirmAndRemove();
    return;
  }
  if (CurrentTarget.empty()) {
    ShowNoTargetTip();
    return;
  }
  ScanTarget();
}

void Tfrm_RorirEzuveruzeri::ScanTarget() {
  e_UninstallPath->SetText(CurrentTarget);
  ntbk_SmartMain->SetPageIndex(1);
  task_->TargetPath = CurrentTarget;
  task_->ProgramName = CurrentTargetName;
  bool started = false;
  std::wstring failure;
  RunWithProgressDialog(
      CurrentTarget, 0,
      [&](TfrmDoPubPrgr& dialog, TTimer& timer) {
        timer.SetEnabled(false);
        if (started) return;
        started = true;
        try {
          task_->StartScan([&](TBasicScanTask& t) {
            // The scan's length is unknown: its gauge only shows it is alive.
            if (t.ItemResult == kScanStageScanning)
              ::SendMessageW(dialog.Handle(), WM_PRGR_STEP, static_cast<WPARAM>(::GetTickCount() % 100),
                             reinterpret_cast<LPARAM>(t.ItemText.c_str()));
          });
        } catch (...) {
          failure = fw::ExceptionText(std::current_exception());
        }
        dialog.ModalResult = mrOk;
        dialog.Close();
      },
      task_->StopRequested, L"Tarnwell Uninstaller",
      L"Comprehendingly analyzing & scanning program: \r\n\r\n\"" + CurrentTargetName + L"\"", CurrentTarget);
  if (!failure.empty()) {
    // A scan that broke off found an unknown part of the leftovers: nothing
    // of it is offered for removal.
    Log(L"scan failed " + failure);
    ShowSkinnedMessageBox(L"The program cannot be scanned: " + failure + L"\r\n\r\n" + CurrentTarget,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
    btn_RescanClick();
    return;
  }
  FillLists();
  Log(L"scan files=" + std::to_wstring(task_->FileItems.size()) +
      L" registry=" + std::to_wstring(task_->RegistryItems.size()));
  ShowScanTip();
}

void Tfrm_RorirEzuveruzeri::FillLists() {
  tlv_FileFoundLst->Clear();
  tlv_RegFoundLst->Clear();
  int64_t total = 0;
  for (size_t i = 0; i < task_->FileItems.size(); ++i) {
    *tlv_FileFoundLst->GetNodeDataAs<size_t>(tlv_FileFoundLst->AddChildNode(nullptr)) = i;
    total += task_->FileItems[i]->Size;
  }
  for (size_t i = 0; i < task_->RegistryItems.size(); ++i)
    *tlv_RegFoundLst->GetNodeDataAs<size_t>(tlv_RegFoundLst->AddChildNode(nullptr)) = i;
  tlv_FileFoundLst->Header().Columns()[0]->SetText(L"Files  -  " + std::to_wstring(task_->FileItems.size()) +
                                                   L" items");
  tlv_FileFoundLst->Header().Columns()[1]->SetText(L"Size  -  " + FormatByteSize(total));
  tlv_RegFoundLst->Header().Columns()[0]->SetText(L"Registry entries  -  " +
                                                  std::to_wstring(task_->RegistryItems.size()) + L" items");
  pl_FinishNotice->SetCaption(L" Completely scanned for \"" + CurrentTargetName + L"\".  Click Unisntall to start removing.");
}

void Tfrm_RorirEzuveruzeri::ConfirmAndRemove() {
  TSmartDeleteSettings settings;
  if (!RunSmartDeleteSetting(task_->ProgramName, settings)) return;
  task_->BackupRegistry = settings.BackupRegistry();
  task_->BackupFiles = settings.BackupFiles();
  task_->CompressBackup = settings.CompressBackup();

  bool started = false;
  std::wstring failure;
  RunWithProgressDialog(
      L"", 1,
      [&](TfrmDoPubPrgr& dialog, TTimer& timer) {
        timer.SetEnabled(false);
        if (started) return;
        started = true;
        try {
          fw::ThreadJob job(task_->StopRequested);
          job.SetProgressSink([&](int64_t done, int64_t total) {
            static const wchar_t* const kText = L"Removing...";
            ::SendMessageW(dialog.Handle(), WM_PRGR_STEP, static_cast<WPARAM>(RemovalPercent(done, total)),
                           reinterpret_cast<LPARAM>(kText));
          });
          const TProtectedTargets protect(CollectProtectedFolders(seams_->fs, task_->Folders.AllFolders(), job),
                                          RunningProgramFolder());
          TRemovalFsWin32 fs;
          RemovalExecutor executor(job, seams_->registry, fs);
          executor.OnInUse = [](const std::vector<std::wstring>& paths) {
            RunInUseWarning(paths);
            return TInUseAnswer::Continue;
          };
          TRemovalOptions options;
          options.BackupRegistry = settings.BackupRegistry();
          options.BackupFiles = settings.BackupFiles();
          options.CompressBackup = settings.CompressBackup();
          options.BackUpDir = BackUpDir;
          options.ProgramName = task_->ProgramName;
          options.GroupRoots = task_->Folders.ProgramGroupRoots;
          *lastRemoval_ = executor.Run(task_->RegistryItems, task_->FileItems, protect, options);
          if (settings.BackupFiles() && !settings.CompressBackup() && !lastRemoval_->BackupBase.empty())
            RecordSmartBackup(BackUpDir, lastRemoval_->BackupBase + L".Info");
        } catch (...) {
          failure = fw::ExceptionText(std::current_exception());
        }
        dialog.ModalResult = mrOk;
        dialog.Close();
      },
      task_->StopRequested, L"Rorir Ezuveruzeri",
      L"Intellectually removing program: \r\n\r\n\"" + CurrentTargetName + L"\"", CurrentTarget);
  Log(L"removed set=" + (lastRemoval_->BackupBase.empty() ? std::wstring(L"-") : lastRemoval_->BackupBase));
  if (!failure.empty()) {
    // Broken off part-way: what is gone and what was backed up is not known
    // here, so the box says no more than that.
    Log(L"removal failed " + failure);
    ShowSkinnedMessageBox(L"The removal stopped: " + failure + L"\r\nPart of the program may already be removed.",
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
  } else if (!lastRemoval_->Error.empty()) {
    ShowSkinnedMessageBox(lastRemoval_->Error + L"\r\nNothing was deleted.", CurrentProduct.ProductKey, MsgButton(mbOk),
                          false);
  }
  btn_RescanClick();
}

void Tfrm_RorirEzuveruzeri::btn_RescanClick() {
  tlv_FileFoundLst->Clear();
  tlv_RegFoundLst->Clear();
  ntbk_SmartMain->SetPageIndex(0);
  PageChanged();
  e_UninstallPath->SetText(L"");
  CurrentTarget.clear();
}

void Tfrm_RorirEzuveruzeri::btn_RestoreClick() {
  if (!IsBusyStateIdle()) return;
  ShowRestoreCenter(BackUpDir, true);
}

void Tfrm_RorirEzuveruzeri::DropTarget(int kind, const std::wstring& name) {
  const std::wstring notice = DropNoticeText(kind);
  if (!notice.empty()) {
    ShowSkinnedMessageBox(notice, L"Notice", MsgButton(mbOk), false);
    return;
  }
  if (kind == 0 && CheckUninstallTarget(name)) btn_UninstallClick();
}
