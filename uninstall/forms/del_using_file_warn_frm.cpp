/*
 * Shows the files that are in use with their holders, and on request frees them before the removal
 * goes on. The holders are searched once, when the dialog is constructed, and both the list and
 * the button work from that result. Each tree node stores only an index into the path list, which
 * also selects the file's holders and its cached icon. RunInUseWarning shows the dialog modally
 * and hands back what could not be freed.
 */
#include "uninstall/forms/del_using_file_warn_frm.h"

#include <windows.h>
#include <algorithm>

#include "base/date_time.h"
#include "framework/control_builder.h"
#include "framework/files.h"
#include "framework/text_ink.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/dialog_dress.h"
#include "uninstall/win32/in_use_holders.h"

using namespace ui;
using namespace treeview;
using namespace shell;

namespace uninstall {

namespace {

// The size in bytes as plain digits; a file whose attributes cannot be read shows as 0.
std::wstring FileSizeText(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return L"0";
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 0 give 4294967296.
  return std::to_wstring((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// When the file was last written, in the user's local time; empty when it
// cannot be read.
std::wstring FileDateText(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  FILETIME local{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      !::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local))
    return {};
  // In this pattern `mm` is the month and `nn` the minutes.
  return base::FormatDateTime(L"yyyy-mm-dd hh:nn", base::FileTimeToDateTime(fw::FileTimeToU64(local)));
}

// Room beyond a header's text (its margins and the sort mark), and the
// least an Item column keeps when it gives room back.
constexpr int kHeaderRoom = 16;
constexpr int kLeastItemWidth = 120;

// Frees the files from their holders; what a holder still keeps (a
// process the system needs, this program, one that would not end) is
// noted against each of its files.
void CloseHoldersOf(const std::vector<std::wstring>& paths, const std::vector<TInUseHolder>& holders,
                    std::vector<TInUseKept>* kept) {
  // A holder refers to its file by index, so `holders` must come from a search over the same
  // `paths` in the same order. One file can be noted several times, once for each holder that
  // keeps it.
  for (const TInUseRelease& r : ReleaseInUseHolders(holders))
    if (!r.Freed && kept && r.Holder.File < paths.size()) kept->push_back({paths[r.Holder.File], r.Why});
}

}  // namespace

Tfrm_DelUsingFileWarn::Tfrm_DelUsingFileWarn(const std::vector<std::wstring>& paths)
    : paths_(paths), holders_(FindInUseHolders(paths)) {
  TWinControl& client = DressDialog(*this, {L"Warning: Files are in use", 500, 330});

  const TControlArgs text{.parent = &client, .width = 476, .height = 30};
  const fw::ControlOptions wrapped{.label = {.autoSize = false, .wordWrap = true, .transparent = true}};
  Label1 = fw::Make<TLabel>(fw::At(text, 12, 8,
                                   L"Files below are running or in use, would you like to shut them down(including "
                                   L"all programs using them) during removing?"),
                            wrapped);
  Label2 = fw::Make<TLabel>(
      fw::At(text, 12, 244, L"Notes: Be sure that you've saved all data of the relative programs you're woking with."),
      wrapped);

  tlv_InUseFileLst = TStringTreeList::Create(fw::ArgsOf<TTreeListCreateArgs>(
      {.owner = &client, .parent = &client, .left = 12, .top = 42, .width = 476, .height = 196}));
  tlv_InUseFileLst->SetName(L"tlv_InUseFileLst");
  tlv_InUseFileLst->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  tlv_InUseFileLst->ShowHint = true;
  tlv_InUseFileLst->HintMode = treeview::hmTooltip;
  tlv_InUseFileLst->SetPaintOptions(tlv_InUseFileLst->PaintOptions &
                                    ~(toShowTreeLines | toShowButtons | toShowRoot | toThemeAware));
  tlv_InUseFileLst->SelectionOptions |= toFullRowSelect;
  // Room for the index must be set before the nodes are added below, as each one is written to
  // right after it is made.
  tlv_InUseFileLst->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  // The programs that hold each file, as the force delete finds them.
  tlv_InUseFileLst->ShowColumns({{L"Item", 250}, {L"Size", 60}, {L"Date", 40}, {L"Used by", 125}});  // fitted below
  // Size and date are read from disk whenever a cell's text is asked for, while the holders come
  // from the search made at the start.
  tlv_InUseFileLst->OnGetText = [this](TCustomStringTreeList& list, TGetTextEvent& e) {
    const size_t* row = list.GetNodeDataAs<size_t>(e.node);
    if (!row || *row >= paths_.size()) {
      e.cellText.clear();
      return;
    }
    e.cellText = e.column <= 0   ? paths_[*row]
                 : e.column == 1 ? FileSizeText(paths_[*row])
                 : e.column == 2 ? FileDateText(paths_[*row])
                                 : InUseHolderNames(holders_, *row);
  };
  // Each file with its small system icon.
  iconIndex_.assign(paths_.size(), -2);
  tlv_InUseFileLst->SetImages(&smallIcons_);
  tlv_InUseFileLst->OnGetImageIndex = [this](TTreeListControl& list, TGetImageIndexEvent& e) {
    // Only the first column carries an icon, and only for the normal and selected kinds; other
    // requests keep the list's default.
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const size_t* row = list.GetNodeDataAs<size_t>(e.node);
    if (!row || *row >= paths_.size()) return;
    int& index = iconIndex_[*row];
    // Whatever the lookup returns replaces the -2, so each file is looked up at most once, when
    // its row first needs the icon.
    if (index == -2) index = shell::GetFileIconIndex(paths_[*row]);
    e.imageIndex = index;
  };
  for (size_t i = 0; i < paths_.size(); ++i)
    *tlv_InUseFileLst->GetNodeDataAs<size_t>(tlv_InUseFileLst->AddChildNode(nullptr)) = i;

  btn_CloseFiles = fw::Make<TGlowButton>({.parent = &client,
                                          .left = 200,
                                          .top = 286,
                                          .width = 170,
                                          .height = 30,
                                          .caption = L"Close Open files && Continue"},
                                         {.onClick = [this](TControl&) { btn_CloseFilesClick(); }});
  btn_Cancel = fw::Make<TGlowButton>(
      {.parent = &client, .left = 378, .top = 286, .width = 110, .height = 30, .caption = L"Continue Anyway"},
      {.onClick = [this](TControl&) { ModalResult = mrCancel; }});
  // Comes last, because it measures the filled rows and moves the labels, the list and the
  // buttons, which must all exist by then.
  FitColumns();
}

// Works in three steps: measure what each column needs, widen the dialog by what is missing as far
// as the screen allows, then take the rest from the first column. If the columns need 700 and the
// list has room for 450, 250 are missing; a screen that allows only 100 leaves 150 to come off the
// Item column.
void Tfrm_DelUsingFileWarn::FitColumns() {
  TStringTreeList& list = *tlv_InUseFileLst;
  TTreeListColumns& columns = list.Header().Columns();
  const int count = columns.GetCount();
  std::vector<int> need(static_cast<size_t>(count));
  int total = 0;
  for (int c = 0; c < count; ++c) {
    const int header =
        fw::TextInkWidth(list.EffectiveFont().Handle(), columns[c]->Text(), DT_SINGLELINE | DT_NOPREFIX) + kHeaderRoom;
    // The wider of the longest cell, with a margin on both sides, and the header's text with its
    // extra room.
    need[static_cast<size_t>(c)] = std::max(list.GetMaxColumnWidth(c) + 2 * list.TextMargin(), header);
    total += need[static_cast<size_t>(c)];
  }
  // The list's room, a vertical scroll bar's width kept for many rows.
  const int room = list.ClientWidth() - ::GetSystemMetrics(SM_CXVSCROLL);
  int grow = total - room;
  if (grow > 0) {
    // Stays zero if the work area cannot be read; the limit below then comes out as 0 and the
    // dialog keeps its size.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The limit uses the outer width, so the frame counts too, and leaves 40 pixels of the work
    // area free. The inner maximum keeps a dialog already wider than that from shrinking.
    grow = std::min(grow, std::max(0, static_cast<int>(work.right - work.left) - 40 - Width()));
    SetClientSize(ClientWidth() + grow, ClientHeight());
    for (TControl* wide :
         {static_cast<TControl*>(Label1), static_cast<TControl*>(Label2), static_cast<TControl*>(tlv_InUseFileLst)})
      wide->SetBounds(wide->Left(), wide->Top(), wide->Width() + grow, wide->Height());
    // The buttons move without widening, which keeps their distance from the right edge.
    for (TControl* button : {static_cast<TControl*>(btn_CloseFiles), static_cast<TControl*>(btn_Cancel)})
      button->SetBounds(button->Left() + grow, button->Top(), button->Width(), button->Height());
  }
  // When everything fitted, `grow` is zero or negative and counts as 0, so `over` is not positive
  // and no column is cut.
  const int over = total - room - std::max(grow, 0);
  if (over > 0) need[0] = std::max(need[0] - over, kLeastItemWidth);
  for (int c = 0; c < count; ++c) columns[c]->SetWidth(need[static_cast<size_t>(c)]);
}

void Tfrm_DelUsingFileWarn::btn_CloseFilesClick() {
  // Emptied first, so that the list describes this click only. The dialog closes with OK even when
  // some files are still held; the caller learns of them through this list.
  Kept.clear();
  CloseHoldersOf(paths_, holders_, &Kept);
  ModalResult = mrOk;
}

bool RunInUseWarning(const std::vector<std::wstring>& paths, std::vector<TInUseKept>* kept) {
  Tfrm_DelUsingFileWarn form(paths);
  const bool closed = form.ShowModal() == mrOk;
  // After any other answer the caller's list is left as it was.
  if (closed && kept) *kept = form.Kept;
  return closed;
}

}  // namespace uninstall
