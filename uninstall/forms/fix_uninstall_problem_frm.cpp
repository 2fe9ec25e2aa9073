/*
 * Builds a two-page dialog that lists program registrations and removes the ones the user ticks.
 * PageChanged loads the active page's records into records_ and gives each listed record a row
 * holding only its index; RecordOf turns a row back into its record for the cell texts and the
 * removal. btn_UninstallClick collects the ticked rows and pointers to their records, hands the
 * pointers to EntryRemoval and deletes rows as the entries are reported done. Those pointers lead
 * into records_, so the page must not be reloaded while a removal runs.
 */
#include "uninstall/forms/fix_uninstall_problem_frm.h"

#include <algorithm>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/control_builder.h"
#include "framework/ui_job.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/programs/installed_programs.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/skinned_page_control.h"
#include "ui/skinned_painters.h"
#include "uninstall/forms/dialog_dress.h"
#include "uninstall/programs/win32/entry_backup_win32.h"
using namespace base;
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

namespace {

const wchar_t* const kInvalidText =
    L"Uninstalls Registry Entries that contain bad paths or miss uninstalling program, these entries will never be "
    L"used in the future, would you like to fix them now (the repair may remove all the invalid uninstall registry "
    L"keys).\n";
const wchar_t* const kSpecialText =
    L"If you're encountering below problems, try uninstalling the related program;\r\n"
    L"Can't find a program's default uninstaller in Add/Remove Program;\r\n"
    L"Fail to reinstall a program caused by a previous version of it installed in your PC;\r\n"
    L"Can't uninstall a program normally.";

}  // namespace

// The name is appended with no separator in between, so AppFolder() has to end in one. The given
// root is moved from only after the test for empty has been made on it.
Tfrm_FixUninstallProblem::Tfrm_FixUninstallProblem(Options options)
    : backupRoot_(options.backupRoot.empty() ? AppFolder() + L"BackUpDir" : std::move(options.backupRoot)) {
  TWinControl& client = DressDialog(*this, {L"Fixs Uninstall Problems", 540, 420, TPosition::poScreenCenter});

  pgctrl_Main = fw::Make<TSkinnedPageControl>({.parent = &client, .left = 10, .top = 10, .width = 520, .height = 352});
  const wchar_t* const captions[2] = {L"Fixs Invalid Uninstall Problems", L"Fixs Special Problems"};
  // Both pages get the same layout, a text above a list. The handlers capture page by value, so
  // each list goes on reading its own half of records_.
  for (int page = 0; page < 2; ++page) {
    TPanel& sheet = pgctrl_Main->AddPage(captions[page]);
    (page == 0 ? lb_InvalidText : mm_SpecialText) =
        fw::Make<TLabel>({.parent = &sheet,
                          .height = page == 0 ? 44 : 64,
                          .align = TAlign::alTop,
                          .caption = page == 0 ? kInvalidText : kSpecialText},
                         {.label = {.autoSize = false, .wordWrap = true, .transparent = true}});

    TStringTreeList* list = TStringTreeList::Create(
        fw::ArgsOf<TTreeListCreateArgs>({.owner = &sheet, .parent = &sheet, .align = TAlign::alClient}));
    list->SetName(page == 0 ? L"tls_InvalidUninstLst" : L"tls_SpecialUninstLst");
    list->SetColor(clWhite);
    // A name or path its column cuts shows whole in a tip.
    list->ShowHint = true;
    list->HintMode = treeview::hmTooltip;
    // Every row is a direct child of the root, so lines, buttons and root marks would have nothing
    // to show.
    list->SetPaintOptions((list->PaintOptions & ~(toShowTreeLines | toShowButtons | toShowRoot | toThemeAware)));
    list->SelectionOptions |= toFullRowSelect;
    list->MiscOptions |= toCheckSupport;
    // A row stores an index into records_[page], not a pointer, and RecordOf checks it against the
    // record count on each use.
    list->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
    list->ShowColumns({{L"Program Name", 250}, {L"Publisher", 170}, {L"Install Date", 75}});
    list->OnGetText = [this, page](TCustomStringTreeList&, TGetTextEvent& e) {
      const tAG_UnInstData* r = RecordOf(page, e.node);
      if (!r) {
        e.cellText.clear();
        return;
      }
      // Column 0 and any negative column give the name, 1 the publisher, and every other column
      // the install date.
      e.cellText = e.column <= 0 ? r->DisplayName : e.column == 1 ? r->Publisher : r->InstallDate;
    };
    list->OnMouseUp = [this](TControl& sender, TMouseEvent& e) {
      if (e.button != TMouseButton::mbRight) return;
      // The mouse position is relative to the list, while the menu is placed in screen
      // coordinates.
      const POINT at = sender.ClientToScreen({e.x, e.y});
      pop_List.Popup(at.x, at.y);
    };
    lists_[static_cast<size_t>(page)] = list;
  }
  tls_InvalidUninstLst = lists_[0];
  tls_SpecialUninstLst = lists_[1];

  const TControlArgs button{.parent = &client, .width = 110, .height = 32};
  btn_Uninstall = fw::Make<TGlowButton>(fw::At(button, 300, 376, L"Fix Now"),
                                        {.onClick = [this](TControl&) { btn_UninstallClick(); }});
  // The modal result is mrCancel even after a removal has run; the opener learns of that from
  // Changed() alone.
  btn_Delete = fw::Make<TGlowButton>(fw::At(button, 420, 376, L"Return"), {.onClick = [this](TControl&) {
                                       ModalResult = mrCancel;
                                       Close();
                                     }});

  CheckAll1 = &pop_List.Items().Add(L"Select All", [this](TMenuItem&) { CheckAll(true); });
  CheckNone1 = &pop_List.Items().Add(L"Clear All", [this](TMenuItem&) { CheckAll(false); });
  pop_List.Items().Add(L"-");
  // Runs the same method as the "Fix Now" button, so the check for ticked rows and the
  // confirmation apply here too.
  RemoveInvalidInfo1 = &pop_List.Items().Add(L"Fix / Remove", [this](TMenuItem&) { btn_UninstallClick(); });
  pop_List.OwnerDraw = true;
  SkinMenuItems(pop_List.Items());

  pgctrl_Main->OnChange = [this](TSkinnedPageControl&) { PageChanged(); };
  // PageChanged is called directly, so the first page is filled on showing even if page 0 was
  // already the active one.
  OnShow = [this](TForm&) {
    pgctrl_Main->SetActivePageIndex(0);
    PageChanged();
  };
}

Tfrm_FixUninstallProblem::~Tfrm_FixUninstallProblem() = default;

// Keeps the result usable as an index into lists_ and records_, which have two elements each: an
// index of -1 becomes 0, and 2 would become 1.
int Tfrm_FixUninstallProblem::ActivePage() const { return std::clamp(pgctrl_Main->ActivePageIndex(), 0, 1); }

// Gives null for a null node, for a node without data and for an index past the end: with 5
// records, 4 is accepted and 5 is not. The pointer leads into records_[page] and must not be kept
// beyond the next PageChanged for that page.
const tAG_UnInstData* Tfrm_FixUninstallProblem::RecordOf(int page, PTreeNode node) const {
  if (!node) return nullptr;
  const auto* index = lists_[static_cast<size_t>(page)]->GetNodeDataAs<size_t>(node);
  const TUnInstList& records = records_[static_cast<size_t>(page)];
  return index && *index < static_cast<size_t>(records.Count()) ? &records.Record(static_cast<int>(*index)) : nullptr;
}

// Reads the registrations afresh on every call, so ticks made on a page are lost when the user
// leaves it and comes back.
void Tfrm_FixUninstallProblem::PageChanged() {
  const int page = ActivePage();
  TStringTreeList& list = List(page);
  TUnInstList& records = records_[static_cast<size_t>(page)];
  list.BeginUpdate();
  // Ends the update on every way out, also when loading throws; otherwise the list would stay
  // locked against repainting.
  struct End {
    TStringTreeList& list;
    ~End() { list.EndUpdate(); }
  } end{list};
  // The rows go before the records, so no row is left with an index into a list that has been
  // emptied or refilled.
  list.Clear();
  records.Clear();
  guard::TRegistryDoorStore registry;
  TProgramFsWin32 fs;
  fw::ThreadJob job;
  if (page == 0) {
    LoadInstalledPrograms({registry, fs, &job}, records);
  } else {
    LoadInstallerEntries({registry, fs, &job}, records, false);
  }
  // A row keeps the record's position in the unfiltered list. If only record 0 of three has an
  // uninstall command, page 0 shows two rows, and they hold 1 and 2.
  for (int i = 0; i < records.Count(); ++i) {
    // A command made up of blanks alone counts as missing. Page 1 takes every record that was
    // loaded.
    if (page == 0 && !Trim(records.Record(i).UninstallString).empty()) continue;
    PTreeNode node = list.AddChildNode(nullptr);
    *list.GetNodeDataAs<size_t>(node) = static_cast<size_t>(i);
    list.SetNodeCheckType(node, ctCheckBox);
  }
}

// Walking the root's children reaches every row, because PageChanged adds rows at that level only.
void Tfrm_FixUninstallProblem::CheckAll(bool check) {
  TStringTreeList& list = List(ActivePage());
  for (PTreeNode n = list.RootNode()->FirstChild; n; n = n->NextSibling)
    list.SetNodeCheckState(n, check ? csCheckedNormal : csUncheckedNormal);
}

void Tfrm_FixUninstallProblem::btn_UninstallClick() {
  const int page = ActivePage();
  TStringTreeList& list = List(page);
  // The two vectors run in parallel: nodes[i] is the row of ticked[i]. They are filled together,
  // and only when the row has a record, so the index reported by the removal fits both.
  std::vector<PTreeNode> nodes;
  std::vector<const tAG_UnInstData*> ticked;
  for (PTreeNode n = list.RootNode()->FirstChild; n; n = n->NextSibling) {
    if (list.GetNodeCheckState(n) != csCheckedNormal) continue;
    if (const tAG_UnInstData* r = RecordOf(page, n)) {
      nodes.push_back(n);
      ticked.push_back(r);
    }
  }
  if (ticked.empty()) {
    ShowSkinnedMessageBox(
        L"You haven't checked any item(s) to be removed. Please check\r\nsome item(s) firstly and "
        L"try again.",
        L"Checked Item(s) Required", MsgButton(mbOk), false);
    return;
  }
  const std::wstring question =
      page == 0 ? L"Start to remove all checked program(s) that contain invalid\r\nor missing uninstall paths?"
                : L"Start to remove all checked program(s) that might cause problems\r\nfailed to install or uninstall "
                  L"programs or so?";
  // Only kIdCancel stops here; any other answer goes on to the removal.
  if (ShowSkinnedMessageBox(question, L"Confirm Remove", MsgButton(mbOk) | MsgButton(mbCancel), false) == kIdCancel)
    return;

  // Changing the page would run PageChanged, which clears the records that ticked points to and
  // the rows in nodes. Both controls therefore stay disabled until the method ends.
  pgctrl_Main->SetEnabled(false);
  btn_Uninstall->SetEnabled(false);
  // Enables the controls again on each way out, including the early return after a failed backup
  // and an exception. The message boxes below still appear while they are disabled.
  struct Enable {
    Tfrm_FixUninstallProblem& w;
    ~Enable() {
      w.pgctrl_Main->SetEnabled(true);
      w.btn_Uninstall->SetEnabled(true);
    }
  } enable{*this};

  guard::TRegistryDoorStore registry;
  fw::ThreadJob job;
  TEntryBackupSinkWin32 sink(job);
  EntryRemoval removal(registry, sink, job, RegScanFolderOf(backupRoot_), NowFileStamp());
  removal.PaceMs = PaceMs;
  // The index is the position in ticked, so index 2 means the third ticked row, nodes[2]. Deleting
  // a row leaves its record in records_, so the indexes held by the other rows and the pointers in
  // ticked stay good.
  removal.OnEntryDone = [&](size_t index, const TEntryOutcome& outcome) {
    // A row goes only when every location of it is gone.
    if (outcome.AllGone()) list.DeleteNode(nodes[index]);
    list.Invalidate();
  };
  lastRemoval_ = removal.Remove(ticked);
  // Set whatever the outcome, so the opener reloads its list even when entries were refused or the
  // backup failed.
  changed_ = true;

  if (!lastRemoval_.BackupError.empty()) {
    ShowSkinnedMessageBox(L"Nothing was removed, because the backup of the checked item(s) could not be made:\r\n" +
                              lastRemoval_.BackupError,
                          CurrentProduct.ProductKey, MsgButton(mbOk), false);
    return;
  }
  // Entries is read with the same index as ticked. Each refusal and each kept location adds its
  // own line, so an entry with no refusal and two kept locations adds two. The names can still be
  // read here, although rows may be gone, because the records were not touched.
  std::wstring problems;
  for (size_t i = 0; i < ticked.size(); ++i) {
    const TEntryOutcome& out = lastRemoval_.Entries[i];
    if (!out.Refusal.empty()) problems += L"\r\n" + ticked[i]->DisplayName + L": " + out.Refusal;
    for (const TEntryKept& k : out.Kept)
      problems += L"\r\n" + ticked[i]->DisplayName + L": " + k.Location + L": " + k.Reason;
  }
  if (!problems.empty())
    ShowSkinnedMessageBox(L"Some checked item(s) could not be removed:" + problems, CurrentProduct.ProductKey,
                          MsgButton(mbOk), false);
}

}  // namespace uninstall
