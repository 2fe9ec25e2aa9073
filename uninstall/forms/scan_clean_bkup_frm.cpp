/*
 * Lets the user restore, remove and create backups kept under one backup folder, shown as tabbed
 * lists. Showing the window or changing the tab refills the page in view from RestoreEngine, and
 * the lists then draw, sort and search through the row data stored beside them. A click gathers
 * rows from the selection, asks for consent and copies what it needs; restores and the full
 * registry backup run inside a progress dialog, while removal runs directly. What went wrong is
 * collected in problems_, told in one message box, and the page is filled again, which invalidates
 * earlier nodes and row pointers.
 */
#include "uninstall/forms/scan_clean_bkup_frm.h"

#include <algorithm>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/path_text.h"
#include "framework/app_folder.h"
#include "framework/control_builder.h"
#include "framework/files.h"
#include "framework/gdi_handles.h"
#include "framework/graphic.h"
#include "framework/messages.h"
#include "framework/ui_job.h"
#include "shell/helpers/text_helpers.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/processing_dialog.h"
#include "ui/skinned_page_control.h"
#include "ui/skinned_painters.h"
#include "uninstall/complete/result_texts.h"
#include "uninstall/forms/open_file_dialog.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/win32/reg_file.h"
using namespace base;
using namespace shell;

using namespace ui;
using namespace treeview;

namespace uninstall {

// Points to the window constructed last and does not own it; the destructor resets it.
Tfrm_ScanCleanBkup* frm_ScanCleanBkup = nullptr;

namespace {

// The picture of a backup row, drawn for the program: a blue archive box
// with a lid and a white latch, on magenta (transparent).
void DrawBackupRowPicture(TImageList& list) {
  // Red and blue are equal here, so the value means the same colour in either byte order. The
  // brush and AddMasked must use the same value, or the background would not turn transparent.
  constexpr TColor kMask = 0xFF00FF;
  TBitmap bitmap(16, 16);
  HDC dc = bitmap.Canvas().Handle();
  RECT all{0, 0, 16, 16};
  fw::BrushHandle mask(::CreateSolidBrush(static_cast<COLORREF>(kMask)));
  ::FillRect(dc, &all, mask.Get());
  fw::PenHandle outline(::CreatePen(PS_SOLID, 1, RGB(0x1E, 0x4A, 0x86)));
  fw::BrushHandle body(::CreateSolidBrush(RGB(0x4F, 0x8F, 0xD8)));
  fw::BrushHandle lid(::CreateSolidBrush(RGB(0x2F, 0x6C, 0xB8)));
  {
    fw::SelectGuard p(dc, outline.Get());
    fw::SelectGuard b(dc, body.Get());
    ::Rectangle(dc, 2, 6, 14, 15);
  }
  {
    // Rectangle leaves out its right and bottom edges, so the body covers rows 6 to 14 and the lid
    // rows 3 to 6. The lid is drawn second to put its own edge over the shared row 6.
    fw::SelectGuard p(dc, outline.Get());
    fw::SelectGuard b(dc, lid.Get());
    ::Rectangle(dc, 1, 3, 15, 7);
  }
  // FillRect also leaves out the right and bottom edges: this fills columns 6 to 9 of rows 8 and
  // 9, a patch of 4 by 2 pixels.
  RECT latch{6, 8, 10, 10};
  fw::BrushHandle white(::CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF)));
  ::FillRect(dc, &latch, white.Get());
  list.AddMasked(bitmap, kMask);
}

constexpr TColor kGroupText = 0xFF0000;  // blue
constexpr TColor kFocusedText = 0xFFFFFF;
// Keeps the message box of TellProblems at a readable height; problems beyond this number are
// counted there, not listed.
constexpr size_t kProblemsShown = 15;
// The items of a restore's result the window names below its buttons.
constexpr size_t kResultLinesShown = 3;

// The index is the page number that also selects from kPageTexts, lists_ and rows_ and is cast to
// TBackupPage, so a change of order here has to be made in all of them.
const wchar_t* const kPageCaptions[] = {L"Registry", L"Junk Files", L"Duplicate Files", L"Rorir Ezuveruzeri"};
// Named separately because the junk and the duplicate page share it.
const wchar_t* const kFilesText =
    L"Restore files removed by Norvale. You can recover all files (if you choose to move all files in one "
    L"folder when delete them) at any time!";
const wchar_t* const kPageTexts[] = {
    L"Whenever any changes are made to registry by Norvale, a backup file will be automatically created.  With "
    L"Registry restorer you can recover the previous configuration after modifying.",
    kFilesText, kFilesText,
    L"Restore files removed by Rorir Ezuveruzeri. Select backup from below list then click Restore to recover all "
    L"files."};
const wchar_t* const kSubTitle = L"Restores and backs up your system by a few clicks!";
const wchar_t* const kAfterRemoving = L"After removing, you won't be able to recover the previous configuration.";
const wchar_t* const kQuote = L"\"";

int Ask(const std::wstring& text, TMsgButtons buttons) {
  return ShowSkinnedMessageBox(text, L"Notice", buttons, false);
}
// Any answer other than OK counts as a refusal, so callers can return at once on false.
bool AskOk(const std::wstring& text) { return Ask(text, MsgButton(mbOk) | MsgButton(mbCancel)) == kIdOk; }
void Tell(const std::wstring& text) { Ask(text, MsgButton(mbOk)); }

// Changes A to Z only, by adding 32 (65 becomes 97). Other letters, accented ones included, stay
// as they are, so comparisons built on this ignore case for ASCII alone.
std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  return s;
}

// "FakeApp (12-13-2026 05-00-00).zip" -> "FakeApp". Only a set's archive
// or registry file has an extension to cut: a program's name may hold dots
// ("Quillmark 2.1 (...)").
std::wstring ProgramNameOf(const std::wstring& rowName) {
  std::wstring name = rowName;
  for (const std::wstring ext : {L".zip", L".Reg"})
    if (name.size() > ext.size() && AsciiSameText(name.substr(name.size() - ext.size()), ext)) {
      // The length test above is strict, so a name that consists of nothing but the extension is
      // kept. One extension at most is cut.
      name.resize(name.size() - ext.size());
      break;
    }
  // Searching from the end keeps parentheses that belong to the program: "Tool (x64) (12-13-2026
  // 05-00-00)" is cut at the second one, and the trimming below then leaves "Tool (x64)".
  const size_t paren = name.rfind(L'(');
  if (paren != std::wstring::npos) name.resize(paren);
  while (!name.empty() && (name.back() == L' ' || name.back() == L'\t')) name.pop_back();
  return name;
}

// A negative size stands for "none" and gives an empty text, while zero is a real size and is
// formatted.
std::wstring SizeText(int64_t size) { return size < 0 ? std::wstring() : FormatByteSize(static_cast<double>(size)); }

// The Recycle Bin is a virtual folder without a path of its own, so it is opened by its item ID
// list. The shell allocates that list and the caller has to free it; on failure nothing is opened
// and nothing is told.
void OpenRecycleBin() {
  LPITEMIDLIST items = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &items)) || !items) return;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Makes the shell take the target from lpIDList instead of lpFile, which stays null.
  info.fMask = SEE_MASK_IDLIST;
  info.lpIDList = items;
  info.nShow = SW_SHOWNORMAL;
  ::ShellExecuteExW(&info);
  ::CoTaskMemFree(items);
}

// Returns an empty string for a complete import, which callers take as "nothing to tell". The
// order of the tests matters: the counts are reported only for a file that was opened and read
// without a stop. With 2 rejected and 1 failed the text is "2 lines rejected, 1 keys or values
// refused", followed by the error if there is one.
std::wstring ImportProblem(const RegImportResult& r) {
  if (r.Complete()) return {};
  if (!r.opened) return r.error.empty() ? L"the file could not be read" : r.error;
  if (r.stopped) return L"stopped before the end";
  return std::to_wstring(r.counts.rejected) + L" lines rejected, " + std::to_wstring(r.counts.failed) +
         L" keys or values refused" + (r.error.empty() ? L"" : L": " + r.error);
}

// The question before an existing file or folder is replaced: both items
// with their sizes (none for a folder).
std::wstring ReplaceQuestionText(const TReplaceQuestion& question) {
  const std::wstring& path = question.RestorePath;
  return L"The destination folder already contains a file(folder) named " + std::wstring(kQuote) +
         ExtractFileName(path) + kQuote + L".\r\r\r" + L"would you like to replace the existing file(folder): " +
         kQuote + path + kQuote + L"\rSize: " + SizeText(question.RestoreSize) + L"\r\rwith this one?\r\r" + kQuote +
         question.BackupPath + kQuote + L"\rSize: " + SizeText(question.BackupSize) + L"\r";
}

// Handed to the engine as AskReplace, so it is called in the middle of a running restore. Whatever
// is not Yes, No or Yes to all is answered as Cancel, so an unexpected result never replaces a
// file.
TReplaceAnswer AskReplaceExisting(const TReplaceQuestion& question) {
  const std::wstring text = ReplaceQuestionText(question);
  switch (Ask(text, MsgButton(mbYes) | MsgButton(mbNo) | MsgButton(mbCancel) | MsgButton(mbYesToAll))) {
    case kIdYes: return TReplaceAnswer::Yes;
    case kIdNo: return TReplaceAnswer::No;
    case kIdYesToAll: return TReplaceAnswer::All;
    default: return TReplaceAnswer::Cancel;
  }
}

}  // namespace

// Passes an empty backup folder on, which the other constructor replaces by the default one.
Tfrm_ScanCleanBkup::Tfrm_ScanCleanBkup() : Tfrm_ScanCleanBkup(Options{}) {}

Tfrm_ScanCleanBkup::Tfrm_ScanCleanBkup(Options options) : backUpDir_(std::move(options.backUpDir)) {
  // Only backUpDir has been moved out of options by now, so this flag can still be read.
  const bool uninstallOnly = options.uninstallPageOnly;
  // No separator is put between the two parts, so AppFolder() has to end with one. The resulting
  // path has none at its end; btn_RegFullBkUpClick adds its own before "Reg Scan".
  if (backUpDir_.empty()) backUpDir_ = AppFolder() + L"BackUpDir";
  frm_ScanCleanBkup = this;
  SetCaption(L"Restore Center");
  Position = TPosition::poScreenCenter;
  SetClientSize(640, 530);
  SetColor(0xFFFCF9);
  TWinControl& client = Client();

  // The title sizes itself to its text as it shows, "&" included.
  lb_Title = fw::Make<TLabel>(
      {.parent = &client, .left = 16, .top = 10, .width = 400, .height = 20, .caption = L"Backup & Restore Center"},
      {.font = {.height = -16, .style = fsBold}, .label = {.transparent = true, .showAccelChar = false}});
  lb_SubTitle =
      fw::Make<TLabel>({.parent = &client, .left = 16, .top = 36, .width = 500, .height = 16, .caption = kSubTitle},
                       {.label = {.transparent = true}});

  PageControl = fw::Make<TSkinnedPageControl>({.parent = &client, .left = 10, .top = 60, .width = 620, .height = 340});
  for (int page = 0; page < 4; ++page) {
    TPanel& sheet = PageControl->AddPage(kPageCaptions[page]);
    // The page's text keeps 6 pixels from the page's frame: it sits in a
    // band of its own above the list.
    TPanel* band = fw::Make<TPanel>({.parent = &sheet, .height = 38, .align = TAlign::alTop}, {.color = sheet.Color()});
    TLabel* text =
        fw::Make<TLabel>({.parent = band, .left = 6, .top = 5, .width = 596, .height = 30, .caption = kPageTexts[page]},
                         {.label = {.autoSize = false, .wordWrap = true, .transparent = true}});
    // Keeps 6 pixels free on both sides when the page is resized: a band 608 wide gives a text 596
    // wide. The max stops a band narrower than 12 from producing a negative width.
    band->OnResize = [text](TWinControl& b) { text->SetBounds(6, 5, std::max(b.Width() - 12, 0), b.Height() - 7); };
    lb_Descriptions[static_cast<size_t>(page)] = text;

    lists_[static_cast<size_t>(page)] = MakeBackupList(sheet, page);
  }
  // These are second names for the same controls, not further lists.
  tlv_RegBkupLst = lists_[0];
  tlv_JunkBkLst = lists_[1];
  tlv_DuplicateBkLst = lists_[2];
  tlv_SmartCleanBkLst = lists_[3];

  // One label serves whichever page is in view. The client area owns it and the page is merely its
  // parent, so PageChanged can move it to another page.
  lb_RemoveBkUp = fw::Make<TLabel>(
      {.owner = &client,
       .parent = &PageControl->Pages(0),
       .height = 20,
       .align = TAlign::alBottom,
       .caption = L"Remove Selected Backup(s)"},
      {.font = {.style = fsUnderline, .color = kGroupText},
       .cursor = crHandPoint,
       .label = {.autoSize = false, .alignment = TAlignment::taRightJustify, .layout = TTextLayout::tlCenter},
       .onClick = [this](TControl&) { lb_RemoveBkUpClick(); }});

  // A template for the buttons: fw::At fills in position and caption, the size and parent stay
  // common.
  const TControlArgs button{.parent = &client, .width = 110, .height = 32};
  btn_Restore = fw::Make<TGlowButton>(fw::At(button, 10, 414, L"Restore"),
                                      {.onClick = [this](TControl&) { btn_RestoreClick(); }});
  // What the last restore brought back and what it left, below the buttons.
  lb_RestoreResult =
      fw::Make<TLabel>({.parent = &client, .left = 12, .top = 452, .width = 616, .height = 74},
                       {.name = L"lb_RestoreResult",
                        .label = {.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false}});
  // Needs more width for its caption: it ends at 130 + 140 = 270, which leaves 10 pixels before
  // the next button at 280.
  TControlArgs specified = fw::At(button, 130, 414, L"Specified Restore");
  specified.width = 140;
  btn_SpecifiedRestore =
      fw::Make<TGlowButton>(specified, {.onClick = [this](TControl&) { btn_SpecifiedRestoreClick(); }});
  btn_RegFullBkUp = fw::Make<TGlowButton>(fw::At(button, 280, 414, L"Full Backup"),
                                          {.onClick = [this](TControl&) { btn_RegFullBkUpClick(); }});
  btn_Return = fw::Make<TGlowButton>(fw::At(button, 520, 414, L"Return"), {.onClick = [this](TControl&) {
                                       ModalResult = mrCancel;
                                       Close();
                                     }});

  // The menu calls the same handlers as the button and the label, so it acts on the page's whole
  // selection and asks the same questions.
  pop_Menu.Items().Add(L"Restore", [this](TMenuItem&) { btn_RestoreClick(); });
  pop_Menu.Items().Add(L"Remove Backup", [this](TMenuItem&) { lb_RemoveBkUpClick(); });
  pop_Menu.OwnerDraw = true;
  SkinMenuItems(pop_Menu.Items());

  // Both choosers are replaceable functions, and the click handlers treat an empty one like a
  // cancelled dialog. Handle() is read when the dialog opens, not here.
  ChooseFile = [this](const std::wstring& filter) { return AskOpenFile(Handle(), filter); };
  ChooseFolder = [this](const std::wstring& title) { return BrowseForFolder(Handle(), title); };
  // Set after the controls exist, because PageChanged uses the lists, the remove label and the
  // full backup button. It stands before the page switch below, so that a change made there can
  // already reach it.
  PageControl->OnChange = [this](TSkinnedPageControl&) { PageChanged(); };
  if (uninstallOnly) {
    // Opened from the complete-uninstall page: its sets alone.
    SetBorderStyle(TFormBorderStyle::bsDialog);
    // The uninstall page is made active before the others are hidden, so the tab in view is not
    // one that disappears.
    PageControl->SetActivePageIndex(kPageUninstall);
    for (int page = 0; page < kPageUninstall; ++page) PageControl->SetTabVisible(page, false);
  }
  // Filling on show means that the list reflects the folder at the time the window appears, not at
  // construction.
  OnShow = [this](TForm&) { PageChanged(); };
}

// The backups of one page: a row a backup set (the registry page groups its
// files by day).
TStringTreeList* Tfrm_ScanCleanBkup::MakeBackupList(TWinControl& sheet, int page) {
  TStringTreeList* list = TStringTreeList::Create(
      fw::ArgsOf<TTreeListCreateArgs>({.owner = &sheet, .parent = &sheet, .align = TAlign::alClient}));
  list->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  list->ShowHint = true;
  list->HintMode = treeview::hmTooltip;
  list->SetPaintOptions((list->PaintOptions & ~(toShowTreeLines | toThemeAware)) | toShowButtons | toShowRoot);
  // Right-click selection goes with the popup menu below: its commands work on the selection, so
  // the row under the pointer has to be selected first.
  list->SelectionOptions |= toFullRowSelect | toMultiSelect | toRightClickSelect;
  // A node stores an index into rows_[page], not a pointer, because the vector may move its
  // elements as FillPage appends to it.
  list->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  // The backup's name (a program and the time of its removal) takes the
  // room the size does not need.
  list->ShowColumns({{L"Backup", 345}, {L"Type", 120}, {L"Size", 120}});
  // Top-level rows show image 0; child rows (a day's registry files) none.
  if (rowPictures_.Count() == 0) DrawBackupRowPicture(rowPictures_);
  // The lists share this one image list; the test above draws the picture for the first list made
  // and not again.
  list->SetImages(&rowPictures_);
  // The handlers below capture the page number, since a node's index has a meaning only together
  // with the rows of its own page.
  list->OnGetImageIndex = [this, page](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const Row* row = RowOf(page, e.node);
    if (row && !(page == 0 && !row->Group)) e.imageIndex = 0;
  };
  list->OnGetText = [this, page](TCustomStringTreeList&, TGetTextEvent& e) {
    const Row* row = RowOf(page, e.node);
    if (!row) return;
    const TColumnIndex column = e.column;
    std::wstring& text = e.cellText;
    const bool child = page == 0 && !row->Group;
    // Zero is the name column; a negative index, which stands for no particular column, gets the
    // name too.
    if (column <= 0) {
      text = row->Backup.Name;
      // A file name cannot hold colons, so its time is written with dashes: "05-00-00.Reg" shows
      // as "05:00:00.Reg". Only the shown text changes; Backup.Name keeps the dashes.
      if (child) std::replace(text.begin(), text.end(), L'-', L':');
    } else if (column == 1) {
      text = child ? L"Registry" : page == kPageUninstall ? row->Backup.Kind : L"";
    } else {
      // Sizes are shown for single registry files and for uninstall sets. Day groups and the junk
      // and duplicate pages leave the column empty.
      text = child || page == kPageUninstall ? SizeText(row->Backup.Size) : L"";
    }
  };
  list->OnPaintText = [this, page](TCustomStringTreeList& tree, TPaintTextEvent& e) {
    const Row* row = RowOf(page, e.node);
    // White only on the focused list's dark selection; the pale grey of an
    // unfocused selection keeps the row's own colour.
    if (tree.Focused() && tree.FocusedNode() == e.node && tree.IsNodeSelected(e.node))
      e.canvas.Font().SetColor(kFocusedText);
    else if (row && !(page == 0 && !row->Group))
      e.canvas.Font().SetColor(kGroupText);
  };
  // The size column compares byte counts, not the formatted text, so 2000 sorts before 10000. The
  // other columns, the type included, sort by name without regard to ASCII case. If a row cannot
  // be found the event's result stays as it was.
  list->OnCompareNodes = [this, page](TBaseTreeList&, TCompareNodesEvent& e) {
    const Row* x = RowOf(page, e.node1);
    const Row* y = RowOf(page, e.node2);
    if (!x || !y) return;
    if (e.column == 2)
      e.result = x->Backup.Size < y->Backup.Size ? -1 : x->Backup.Size > y->Backup.Size ? 1 : 0;
    else
      e.result = Lower(x->Backup.Name).compare(Lower(y->Backup.Name));
  };
  list->OnIncrementalSearch = [this, page](TTreeListControl&, TIncrementalSearchEvent& e) {
    const Row* row = RowOf(page, e.node);
    if (!row) return;
    const std::wstring& search = e.searchText;
    // Both texts are cut to the shorter length before they are compared, and 0 means a match:
    // typing "qui" compares "qui" with the first three letters of "Quillmark 2.1" and finds it.
    const size_t n = std::min(search.size(), row->Backup.Name.size());
    e.result = Lower(search.substr(0, n)).compare(Lower(row->Backup.Name.substr(0, n)));
  };
  list->OnMouseUp = [this](TControl& sender, TMouseEvent& e) {
    if (e.button != TMouseButton::mbRight) return;
    // The mouse event is in the list's own coordinates, while the menu is placed in screen
    // coordinates.
    const POINT at = sender.ClientToScreen({e.x, e.y});
    pop_Menu.Popup(at.x, at.y);
  };
  return list;
}

Tfrm_ScanCleanBkup::~Tfrm_ScanCleanBkup() {
  // The test keeps a newer window's pointer intact when an older window is destroyed after it was
  // created.
  if (frm_ScanCleanBkup == this) frm_ScanCleanBkup = nullptr;
}

// The page control may report a negative index when no page is active; raising it to 0 keeps it
// usable as an array index.
int Tfrm_ScanCleanBkup::ActivePage() const { return std::max(0, PageControl->ActivePageIndex()); }

void Tfrm_ScanCleanBkup::PageChanged() {
  const int page = ActivePage();
  lb_RemoveBkUp->SetParent(&PageControl->Pages(page));
  // A full backup covers the registry alone, so the button is offered on that page only.
  btn_RegFullBkUp->SetVisible(page == 0);
  FillPage(page);
}

// Rebuilds a page from the backup folder. Nodes and Row pointers taken before the call are dead
// afterwards, so callers copy what they still need or call this last. The selection is lost as
// well.
void Tfrm_ScanCleanBkup::FillPage(int page) {
  TStringTreeList& list = List(page);
  std::vector<Row>& rows = rows_[static_cast<size_t>(page)];
  // The nodes go before the rows they refer to, so no node is left with an index into an emptied
  // vector.
  list.Clear();
  rows.clear();
  // job and fs are declared before the engine that works with them, so they are destroyed after
  // it.
  fw::ThreadJob job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, backUpDir_);
  const std::vector<TBackupRow> found = engine.ListRows(static_cast<TBackupPage>(page));
  // Appends the row first, so its index is size - 1 when the node stores it. A null parent makes a
  // top-level row; the returned node lets a day group become the parent of its files.
  auto add = [&](PTreeNode parent, Row row) {
    rows.push_back(std::move(row));
    PTreeNode node = list.AddChildNode(parent);
    *list.GetNodeDataAs<size_t>(node) = rows.size() - 1;
    return node;
  };
  if (page != kPageRegistry) {
    for (const TBackupRow& b : found) add(nullptr, {b, false});
    return;
  }
  // A day's backups under one group, named by the part before the first
  // space of their file names (the date of the stamp).
  std::vector<std::pair<std::wstring, PTreeNode>> groups;
  for (const TBackupRow& b : found) {
    // "12-13-2026 05-00-00.Reg" splits into the day "12-13-2026" and the child name
    // "05-00-00.Reg". Without a space the whole name becomes the group and the child's name is
    // empty.
    const size_t space = b.Name.find(L' ');
    const std::wstring day = b.Name.substr(0, space);
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return Lower(g.first) == Lower(day); });
    if (group == groups.end()) {
      // A group is no file: it has no path, and its size of -1 shows as an empty cell.
      TBackupRow head{day, std::wstring(), false, -1, L""};
      groups.emplace_back(day, add(nullptr, {head, true}));
      // emplace_back may have moved the vector's storage, so the iterator found above is no longer
      // valid and is taken anew.
      group = groups.end() - 1;
    }
    // A copy with a shortened name for display; its Path still leads to the file that is restored.
    TBackupRow child = b;
    child.Name = space == std::wstring::npos ? std::wstring() : b.Name.substr(space + 1);
    add(group->second, {child, false});
  }
  // Done last, when the groups have received their children.
  for (const auto& g : groups) list.SetNodeExpanded(g.second, true);
}

// Gives null for a null node, for a node without data and for an index beyond the rows, so callers
// test the result. The pointer is good until the page's rows change, that is, until the next
// FillPage.
const Tfrm_ScanCleanBkup::Row* Tfrm_ScanCleanBkup::RowOf(int page, PTreeNode node) const {
  if (!node) return nullptr;
  const auto* index = lists_[static_cast<size_t>(page)]->GetNodeDataAs<size_t>(node);
  const auto& rows = rows_[static_cast<size_t>(page)];
  return index && *index < rows.size() ? &rows[*index] : nullptr;
}

std::vector<PTreeNode> Tfrm_ScanCleanBkup::SelectedNodes(int page) const {
  std::vector<PTreeNode> nodes;
  TStringTreeList& list = List(page);
  for (PTreeNode n = list.GetFirstSelectedNode(); n; n = list.GetNextSelected(n)) nodes.push_back(n);
  return nodes;
}

// Runs job from the first timer tick of a progress dialog. Callers pass lambdas that write to
// their local variables and read them right after this call, so it must not return before the job
// has ended. Mode 1 and a registry backup show a neutral waiting text, other jobs the name in
// doing.
void Tfrm_ScanCleanBkup::RunJob(const std::wstring& data, uint8_t mode, const std::wstring& sender,
                                const std::wstring& title, const std::wstring& doing,
                                const std::function<void(TJobContext&, TfrmDoPubPrgr&)>& job) {
  bool started = false;
  RunWithProgressDialog(
      data, mode,
      [&](TfrmDoPubPrgr& dialog, TTimer& timer) {
        // The job pumps messages: later ticks must not start it again.
        timer.SetEnabled(false);
        // A second lock beside the disabled timer, for a tick that was already waiting in the
        // message queue.
        if (started) return;
        started = true;
        // The job and the dialog share StopFlag, which is how a stop asked for in the dialog
        // reaches the running work. Callers read the flag afterwards to end their loops.
        fw::ThreadJob context(StopFlag);
        const std::wstring text =
            mode == 1 || sender == L"Registry Backup" ? L"Processing, please wait..." : L"Restoring: " + doing;
        context.SetProgressSink([&](int64_t done, int64_t total) {
          // 512 of 2048 gives 25. An unknown total of 0 gives 0 and avoids the division, and a job
          // that reports more than its total stays at 100. The message is sent, not posted, so the
          // text pointer is valid while it is handled.
          const int64_t percent = total > 0 ? std::clamp<int64_t>(done * 100 / total, 0, 100) : 0;
          ::SendMessageW(dialog.Handle(), WM_PRGR_STEP, static_cast<WPARAM>(percent),
                         reinterpret_cast<LPARAM>(text.c_str()));
        });
        job(context, dialog);
        ::SendMessageW(dialog.Handle(), WM_PRGR_STEP, 100, reinterpret_cast<LPARAM>(text.c_str()));
        // Set before Close, so the dialog ends with mrOk and not with the result of a plain close.
        dialog.ModalResult = mrOk;
        dialog.Close();
      },
      StopFlag, sender, title, doing);
}

void Tfrm_ScanCleanBkup::RestoreRegistryFile(const std::wstring& file, const std::wstring& title) {
  RegImportResult result;
  RunJob(file, 1, L"Registry Recover", title, file,
         [&](TJobContext& job, TfrmDoPubPrgr&) { result = ImportRegFile(file, job); });
  // problems_ is shared by all the operations of the window, so it is emptied before new entries
  // are added; otherwise an earlier failure would be told again.
  problems_.clear();
  const std::wstring problem = ImportProblem(result);
  if (!problem.empty()) problems_.push_back(ExtractFileName(file) + L": " + problem);
  TellProblems(L"The registry backup was not restored completely:");
}

// Restores the files recorded in one info file, for rows of the junk and duplicate pages and for a
// file the user picked. The result is reported under the bare file name.
void Tfrm_ScanCleanBkup::RestoreIndex(const std::wstring& info, const std::wstring& title) {
  TSetRestore result;
  RunJob(info, 0, CurrentProduct.ProductKey, title, info, [&](TJobContext& job, TfrmDoPubPrgr&) {
    TRemovalFsWin32 fs;
    RestoreEngine engine(job, fs, backUpDir_);
    engine.AskReplace = AskReplaceExisting;
    result = engine.RestoreInfoFiles(info);
  });
  Report(ExtractFileName(info), result);
}

// Says what came back and what did not, after every restore: a file left
// in the backup is never passed over in silence.
void Tfrm_ScanCleanBkup::Report(const std::wstring& what, const TSetRestore& result) {
  problems_.clear();
  for (const TRemovalKept& k : result.Kept) problems_.push_back(k.Path + L": " + k.Reason);
  if (result.Import == TImportOutcome::Partial) problems_.push_back(L"the registry backup was imported in part");
  if (result.Import == TImportOutcome::Failed) problems_.push_back(L"the registry backup could not be imported");
  for (const TRemovalKept& s : result.ServicesAfterRestart)
    problems_.push_back(L"service " + s.Path + L": " + s.Reason);
  // A stop is listed only when nothing else is, since any other entry already shows that the
  // restore is incomplete.
  if (result.Cancelled && problems_.empty()) problems_.push_back(L"stopped before the end");
  TRestoreSummaryInput in;
  in.Restored = result.Restored;
  in.Kept = result.Kept;
  // The summary takes the import outcome as a number: 1 complete, 2 partial, 3 failed, and 0 for
  // any other outcome.
  in.Import = result.Import == TImportOutcome::Complete  ? 1
              : result.Import == TImportOutcome::Partial ? 2
              : result.Import == TImportOutcome::Failed  ? 3
                                                         : 0;
  in.ServicesRestored = result.ServicesRestored;
  in.ServicesAfterRestart = result.ServicesAfterRestart;
  in.LeftForNextStart = result.LeftForNextStart;
  in.Cancelled = result.Cancelled;
  in.SetRemoved = result.SetRemoved;
  // The caption is set after a full success too, whereas the message box below appears only if
  // problems were collected. In a series of restores the caption of the last one remains.
  lb_RestoreResult->SetCaption(RestoreSummaryText(what, in, kResultLinesShown));
  TellProblems(what + L" was not restored completely; what is left stays in the backup:");
}

// Does nothing for an empty list, so callers need no test of their own.
void Tfrm_ScanCleanBkup::TellProblems(const std::wstring& what) {
  if (problems_.empty()) return;
  std::wstring text = what;
  for (size_t i = 0; i < problems_.size() && i < kProblemsShown; ++i) text += L"\r\n" + problems_[i];
  // With 18 problems the first 15 are listed and this line adds "(and 3 more)".
  if (problems_.size() > kProblemsShown)
    text += L"\r\n(and " + std::to_wstring(problems_.size() - kProblemsShown) + L" more)";
  Tell(text);
}

// Restores the selection of the page in view. The registry page takes the first selected row,
// either a day with its files or one file; the other pages take every selected row. A refused
// question returns before anything is changed.
void Tfrm_ScanCleanBkup::btn_RestoreClick() {
  const int page = ActivePage();
  // The Recycle Bin is offered for missing files only, as it cannot bring back registry settings;
  // an empty registry page goes on to the request to select something.
  if (Rows(page).empty() && page != kPageRegistry) {
    if (Ask(L"Can not find any backups by " + CurrentProduct.ProductKey +
                L", do you want to restore files from Recycler?",
            MsgButton(mbYes) | MsgButton(mbNo)) == kIdYes)
      OpenRecycleBin();
    return;
  }
  const std::vector<PTreeNode> selected = SelectedNodes(page);
  if (selected.empty()) {
    Tell(L"Please select some backups from above list and try again!");
    return;
  }
  // Cleared once for the click and not for each backup, so a stop in one dialog also ends the loop
  // over the remaining ones.
  StopFlag.Clear();
  if (page == kPageRegistry) {
    const Row* first = RowOf(page, selected.front());
    if (!first) return;
    std::vector<const Row*> files;
    if (first->Group) {
      if (!AskOk(L"Sure you want to restore all backup(s) created in: " + first->Backup.Name + L"?")) return;
      TStringTreeList& list = List(page);
      // Walks the direct children of the day's node, which are its files; their own selection
      // state does not matter.
      for (PTreeNode c = list.GetFirstChild(selected.front()); c; c = list.GetNextSibling(c))
        if (const Row* r = RowOf(page, c)) files.push_back(r);
    } else {
      if (!AskOk(L"Sure you want to restore the backup " + std::wstring(kQuote) + first->Backup.Name + kQuote + L"?"))
        return;
      files.push_back(first);
    }
    // Copies: the list is filled again while the jobs pump.
    std::vector<TBackupRow> backups;
    for (const Row* r : files) backups.push_back(r->Backup);
    for (const TBackupRow& b : backups) {
      RestoreRegistryFile(b.Path, L"Restoring registry information: " + b.Name);
      if (StopFlag.IsSet()) break;
    }
  } else {
    std::vector<TBackupRow> backups;
    for (PTreeNode n : selected)
      if (const Row* r = RowOf(page, n)) backups.push_back(r->Backup);
    if (page == kPageUninstall) {
      // The name comes from the first selected set and appears in the question and in the progress
      // text of the whole series.
      const std::wstring program = ProgramNameOf(backups.front().Name);
      if (!AskOk(L"Sure you want to restore all files and registry information for program\r\n" + std::wstring(kQuote) +
                 program + kQuote + L" that was uninstalled by Rorir Ezuveruzeri?"))
        return;
      for (const TBackupRow& b : backups) {
        // Declared inside the loop, so that counts and kept files of one set do not run into the
        // report of the next.
        TSetRestore result;
        RunJob(b.Path, 0, L"Rorir Ezuveruzeri", L"Restoring program removed by Rorir Ezuveruzeri", program,
               [&](TJobContext& job, TfrmDoPubPrgr&) {
                 TRemovalFsWin32 fs;
                 RestoreEngine engine(job, fs, backUpDir_);
                 engine.AskReplace = AskReplaceExisting;
                 result = engine.RestoreBackup(b);
               });
        Report(b.Name, result);
        if (StopFlag.IsSet()) break;
      }
    } else {
      if (!AskOk(L"Sure you want to restore all files(folders) recorded in the selected backup(s)?")) return;
      for (const TBackupRow& b : backups) {
        RestoreIndex(b.Path, L"Restoring deleted files from: " + b.Name);
        if (StopFlag.IsSet()) break;
      }
    }
  }
  // A restore may have removed its set from the folder, so the list is read again, after a stop as
  // well.
  FillPage(page);
}

// Restores from a file the user picks, without a selection and without a further question. Pages
// other than the registry page accept an info file and go through RestoreIndex.
void Tfrm_ScanCleanBkup::btn_SpecifiedRestoreClick() {
  const int page = ActivePage();
  const std::wstring filter = page == kPageRegistry ? L"Reg File(*.reg)|*.reg|Text File(*.txt)|*.txt|All File(*.*)|*.*"
                                                    : L"Backup Info(*.info)|*.info";
  // An empty name covers both a cancelled dialog and a chooser that is not set.
  const std::wstring file = ChooseFile ? ChooseFile(filter) : std::wstring();
  if (file.empty()) return;
  StopFlag.Clear();
  if (page == kPageRegistry)
    RestoreRegistryFile(file, L"Restoring Registry information from: " + ExtractFileName(file));
  else
    RestoreIndex(file, L"Restoring deleted files from: " + ExtractFileName(file));
  FillPage(page);
}

void Tfrm_ScanCleanBkup::btn_RegFullBkUpClick() {
  std::wstring folder = backUpDir_ + L"\\Reg Scan";
  if (!fw::ForceDirectories(folder)) {
    if (Ask(L"Backup failed. Cann't create folder " + std::wstring(kQuote) + folder + kQuote +
                L" (default backup location of " + CurrentProduct.ProductKey + L").\r\n" +
                L"Would you like to save the full registry information to other location?",
            MsgButton(mbYes) | MsgButton(mbNo)) != kIdYes)
      return;
    // Leaving without a folder returns before the button is disabled below, so the user can try
    // again.
    folder = ChooseFolder ? ChooseFolder(L"Select a folder for your registry backup") : std::wstring();
    if (folder.empty()) return;
  }
  RegExportResult result;
  // Handed to the engine for the path of the backup file and used below to name that file in the
  // problem text.
  std::wstring file;
  RunJob(folder, 0, L"Registry Backup", L"Fully backing up your registry", folder,
         [&](TJobContext& job, TfrmDoPubPrgr&) {
           TRemovalFsWin32 fs;
           RestoreEngine engine(job, fs, backUpDir_);
           result = engine.FullBackup(folder, false, file);
         });
  problems_.clear();
  if (result.status == RegExportStatus::FileError || result.status == RegExportStatus::Stopped)
    problems_.push_back(file + L": " + (result.error.empty() ? L"not written whole" : result.error));
  else if (result.status == RegExportStatus::Partial)
    problems_.push_back(file + L": some keys could not be read");
  TellProblems(L"The full registry backup is not complete:");
  // One full backup per visit.
  btn_RegFullBkUp->SetEnabled(false);
  FillPage(kPageRegistry);
}

// Deletes backups after a question. As with restoring, the registry page takes the first selected
// row or its whole day, and the other pages take every selected row.
void Tfrm_ScanCleanBkup::lb_RemoveBkUpClick() {
  const int page = ActivePage();
  const std::vector<PTreeNode> selected = SelectedNodes(page);
  if (selected.empty()) {
    Tell(L"Please firstly select some backups before you can remove them!");
    return;
  }
  // Holds copies and not pointers, so the removal does not depend on the rows staying in place.
  std::vector<TBackupRow> doomed;
  if (page == kPageRegistry) {
    const Row* first = RowOf(page, selected.front());
    if (!first) return;
    std::wstring question;
    if (first->Group) {
      question = L"Sure you want to remove these backups? This may delete all backups created in: " +
                 first->Backup.Name + L".";
      TStringTreeList& list = List(page);
      for (PTreeNode c = list.GetFirstChild(selected.front()); c; c = list.GetNextSibling(c))
        if (const Row* r = RowOf(page, c)) doomed.push_back(r->Backup);
    } else {
      question = L"Sure you want to remove this backup? This may delete backup " + std::wstring(kQuote) +
                 first->Backup.Name + kQuote + L", ";
      doomed.push_back(first->Backup);
    }
    if (!AskOk(question + L"\r\n" + kAfterRemoving + L"\r\n\r\nContinue?")) return;
  } else {
    if (!AskOk(L"Sure you want to remove these backup information? After removing,\r\nyou won't be able to recover "
               L"the files(folders) from here.\r\n\r\nContinue?"))
      return;
    for (PTreeNode n : selected)
      if (const Row* r = RowOf(page, n)) doomed.push_back(r->Backup);
  }
  // This job has no progress dialog and is not tied to StopFlag, so a removal once confirmed goes
  // through the whole list.
  fw::ThreadJob job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, backUpDir_);
  problems_.clear();
  for (const TBackupRow& b : doomed) {
    std::wstring error;
    // A failure is noted and the loop goes on, so one locked backup does not keep the others from
    // being removed.
    if (!engine.RemoveBackup(static_cast<TBackupPage>(page), b, error)) problems_.push_back(error);
  }
  TellProblems(L"Some backups could not be removed:");
  // Read again from the folder, so a backup that could not be removed is still listed.
  FillPage(page);
}

void ShowRestoreCenter(const std::wstring& backUpDir, bool uninstallPageOnly) {
  // The window lives on the stack for the length of ShowModal; leaving the function destroys it
  // and resets frm_ScanCleanBkup. An empty backUpDir selects the default folder.
  Tfrm_ScanCleanBkup window({backUpDir, uninstallPageOnly});
  window.ShowModal();
}

}  // namespace uninstall
