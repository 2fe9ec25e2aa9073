/*
 * Builds and drives a window with three pages: one deletes files, one shreds them, and one moves
 * installed programs between disks. On the two file pages the tree rows hold indices into the
 * models in lists_, so adding or removing entries means reading the ticks from the tree into the
 * model, changing the model and rebuilding the rows. The mover page works the same way with
 * moverLists_, diskRoots_ and sizes_, which FillMoverLists renews together before it restarts a
 * background thread that measures folder sizes. A delete or shred pass runs directly from its
 * button after a question. A move opens a dialog first and runs when WM_MOVEPROGRAMS reaches the
 * window procedure. The fields page_, running_ and MoverStatus.MoverState decide what may start,
 * so code that changes the lists has to respect them.
 */
#include "tools/remover/forms/forcible_remover_frm.h"

#include <ole2.h>
#include <algorithm>
#include <commdlg.h>
#include <cstdlib>
#include <cwctype>

#include "base/path_text.h"
#include "framework/control_builder.h"
#include "framework/files.h"
#include "framework/messages.h"
#include "framework/text_ink.h"
#include "framework/ui_job.h"
#include "guard/win32/long_form_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/text_helpers.h"
#include "shell/programs/installed_programs.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/shell_helpers.h"
#include "tools/remover/forms/program_moving_frm.h"
#include "tools/remover/remover_passes.h"
#include "tools/remover/win32/mover_fs_win32.h"
#include "treeview/win/string_tree_list.h"
#include "ui/alpha_tool_tips.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
#include "ui/png_picture.h"
#include "ui/skinned_painters.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace ui;
using namespace treeview;

namespace tools {

// The constructor points this at the newest window, and the destructor clears it only if it still
// points at the window being destroyed. An older window going away therefore does not wipe the
// pointer to a newer one.
Tfrm_ForcibleRemover* frm_ForcibleRemover = nullptr;

namespace {

const wchar_t* const kUtilities =
    L"Use below utilities accordingly to forcibly and thoroughly remove file(s)  in your need.";
constexpr uint32_t kRowHeight = 27;          // a mover list's row
constexpr uint32_t kExpandedRowHeight = 80;  // its single selected program row
constexpr TColor kWindowColor = 0xB3824E;
constexpr TColor kPageColor = 0xFFFFFF;
constexpr TColor kDoneText = 0x808080;
constexpr TColor kFocusedText = 0xFFFFFF;
constexpr TColor kPressedPage = 0xFF0000;
constexpr TColor kFrameLine = 0x808080;
// The order matters: the splitter's painter puts the first arrow above the middle and the other
// below it, and it tells them apart by comparing pointers with element 0.
const wchar_t* const kMoverArrows[] = {L"<---", L"--->"};
// The same flags are used when FitMoverArrows picks the font size and when the painter centres the
// arrows, so both work from the same width.
constexpr UINT kArrowFlags = DT_SINGLELINE | DT_NOPREFIX;
// FitMoverArrows stops here even if an arrow is still too wide.
constexpr int kSmallestArrowSize = 6;
// Posted to the window itself: look at the system's drives again.
constexpr UINT kCheckDrivesMessage = WM_APP + 0x101;

// The arrays below are indexed by page number: 0 deletes, 1 shreds, 2 moves programs. A new or
// reordered page has to change in all of them and in the code that compares page_ with these
// numbers.
const wchar_t* const kPageButtons[] = {L"Strong Remover", L"File Shred", L"Program Mover"};
const wchar_t* const kPageCaptions[] = {L"Forcible Deleter", L"FileShreder", L"Program Mover"};
const wchar_t* const kActionCaptions[] = {L"Force Delete", L"Shred", L"Move"};
// BuildFilePage lays the Add button over this label, from 34 to 84 pixels from the sheet's left
// edge. The run of blanks keeps the words that follow clear of the button.
const wchar_t* const kPageTexts[] = {
    L"Click  Add          to add files (folders) you want to delete, then click Force Delete(or Delete) to start "
    L"delete.",
    L"Click  Add          to add files (folders) you want to destroy, then click Shred to start erazing the files.",
    L"Do you install various program(s) on C: disk, and always run your PC out of disk space on C: disk? Do you "
    L"want to regain more space on C: disk by moving program(s) to another disk? Just select program(s) in C: "
    L"disk from below left list then click Move."};
const wchar_t* const kRemoveSelectionHint = L"Removes selected items form above list";
const wchar_t* const kCleanAllHint = L"Removes all item(s) in above list";
// The position in this array is the number that ShredLevel returns and RunPass casts to
// TShredLevel, so the order has to follow that type's values.
const wchar_t* const kShredLevels[] = {L"Quick(1 overwrite pass)", L"Safe(DOD 5220.22-M: 3 overwrite passes)",
                                       L"Thorough(7 overwrite passes)"};

// Shows the system's file dialog with multiple selection and returns full paths. The result is
// empty when the user cancels, and also when the dialog fails, for instance because the chosen
// names do not fit the buffer.
std::vector<std::wstring> SystemOpenFiles(HWND owner) {
  // The zero fill is needed: the dialog reads this buffer on entry as the initial file name, and a
  // leading NUL means there is none.
  std::vector<wchar_t> buffer(65536, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = L"All Files (*.*)\0*.*\0\0";
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.Flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_ENABLESIZING | OFN_EXPLORER | OFN_FILEMUSTEXIST;
  if (!::GetOpenFileNameW(&ofn)) return {};
  // One file, or the folder followed by the names, each ended by a NUL.
  std::vector<std::wstring> parts;
  // The loop stops at the empty string that ends the sequence. For "C:\a", "x.txt", "y.txt" it
  // collects three parts, and the code below joins them into "C:\a\x.txt" and "C:\a\y.txt". A
  // single part is already a full path and is returned as it stands.
  for (const wchar_t* p = buffer.data(); *p; p += std::wcslen(p) + 1) parts.emplace_back(p);
  if (parts.size() <= 1) return parts;
  std::vector<std::wstring> files;
  std::wstring folder = parts[0];
  // A drive root such as "D:\" arrives with its backslash, while "C:\a" does not, so one is added
  // only where it is absent.
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  for (size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
  return files;
}

// The window's texts: wrapped at their bounds, the "&" shown as it is.
constexpr fw::LabelArgs kText{.autoSize = false, .wordWrap = true, .transparent = true, .showAccelChar = false};
// A link is as wide as its text: a fixed width ran past the page's edge.
constexpr fw::LabelArgs kLink{.transparent = true, .showAccelChar = false};
constexpr fw::FontArgs kLinkFont{.style = fsUnderline, .color = 0xFF0000};

TStringTreeList* MakeList(TWinControl& parent, int left, int top, int width, int height) {
  TStringTreeList* list = TStringTreeList::Create(fw::ArgsOf<TTreeListCreateArgs>(
      {.owner = &parent, .parent = &parent, .left = left, .top = top, .width = width, .height = height}));
  list->SetColor(clWhite);
  // A name or path its column cuts shows whole in a tip.
  list->ShowHint = true;
  list->HintMode = treeview::hmTooltip;
  list->SetPaintOptions((list->PaintOptions & ~(toShowTreeLines | toThemeAware)) | toShowButtons | toShowRoot);
  // RemoveSelectedItems and SelectedPrograms work on several rows at once, hence the multiple
  // selection. Selecting on a right click makes the row under the mouse part of what the popup
  // menu then acts on.
  list->SelectionOptions |= toFullRowSelect | toMultiSelect | toRightClickSelect;
  // The file lists take the shell's drops through a target of the window's
  // own, and the mover's lists drag within the program: no tree drop target.
  list->SetMiscOptions(list->MiscOptions & ~toAcceptOLEDrop);
  return list;
}

// Returns the id of the button that closed the box. Callers that ask a question go on only for
// kIdYes, so any other answer counts as a refusal.
int Ask(const std::wstring& text, const std::wstring& caption, TMsgButtons buttons) {
  return ShowSkinnedMessageBox(text, caption, buttons, false);
}

}  // namespace

// The protection is computed from options_ in the initializer list, so options_ has to be declared
// before protect_ in the class, since declaration order decides initialization order. The fallback
// for an empty ownFolder is repeated there because the body, which stores it, has not run yet.
Tfrm_ForcibleRemover::Tfrm_ForcibleRemover(Options options)
    : TToolWindow(L"Tfrm_ForcibleRemover"),
      options_(std::move(options)),
      protect_(
          RemoverProtectionOfThisSystem(options_.ownFolder.empty() ? RunningProgramFolder() : options_.ownFolder)) {
  if (options_.ownFolder.empty()) options_.ownFolder = RunningProgramFolder();
  // This has to follow the line above: an empty appFolder takes ownFolder after that has received
  // its own default.
  if (options_.appFolder.empty()) options_.appFolder = options_.ownFolder;
  // The program loader can be replaced through the options. The default creates its registry and
  // file system objects anew in each call, so every refill of the mover page reads the current
  // state.
  if (!options_.loadPrograms) {
    options_.loadPrograms = [](TUnInstList& programs) {
      guard::TRegistryDoorStore registry;
      TProgramFsWin32 programFs;
      LoadInstalledPrograms({registry, programFs, nullptr}, programs);
    };
  }
  // This is a factory and not one shared object: FillMoverLists, StartMove and RunSelectedMoves
  // each ask for a fresh instance bound to the moved-programs list file.
  if (!options_.moverFs)
    options_.moverFs = [](const std::wstring& listPath) { return std::make_unique<TMoverFsWin32>(listPath); };
  // OLE has to be initialized on this thread before RegisterDropTargets registers the file lists
  // for drag and drop, which happens when the window is shown.
  frm_ForcibleRemover = this;
  ::OleInitialize(nullptr);

  SetCaption(L"Forcible Remover");
  SetBorderStyle(TFormBorderStyle::bsNone);
  Position = TPosition::poScreenCenter;
  SetClientSize(796, 604);
  SetColor(kWindowColor);

  // ShowPage touches controls made by several of these steps, such as the pages and the action
  // buttons. That is why it is first called from OnShow and not from within a build step.
  BuildHeader();
  BuildPages();
  BuildActionButtons();
  BuildMenus();

  // Both choosers are replaceable members, and AddFilesClick and AddFoldersClick do nothing while
  // theirs is empty. Handle() is asked for at the time of the click, not here.
  ChooseFiles = [this] { return SystemOpenFiles(Handle()); };
  ChooseFolder = [this](const std::wstring& title) { return BrowseForFolder(Handle(), title); };

  // The rows of the mover's left list show their size once measured.
  sizeTimer_.SetInterval(500);
  // ShowPage enables this timer for the mover page alone. Each tick repaints the left list, which
  // turns "Reading Size..." into the numbers the worker has stored by then, and compares the
  // drives, so a change is noticed even without a device message.
  sizeTimer_.SetOnTimer([this](TTimer&) {
    if (page_ == 2 && tlv_ProgramList) tlv_ProgramList->Invalidate();
    CheckDrives();
  });

  // This may run more than once in the window's life. RegisterDropTargets skips the lists it has
  // already registered, and ShowPage refills the mover lists if that page is the current one.
  OnShow = [this](TForm&) {
    RegisterDropTargets();
    ShowPage(page_);
  };
}

// The timer goes first so that no tick works on a window being torn down. The size thread must
// then be joined, because it uses sizes_ and sizeStop_ of this object.
Tfrm_ForcibleRemover::~Tfrm_ForcibleRemover() {
  sizeTimer_.SetEnabled(false);
  StopSizeThread();
  // The targets' handlers hold this window's pointer. Each target is therefore revoked, which ends
  // its registration with the list, before this object's reference is released.
  for (fw::TDropTarget*& target : drops_) {
    if (!target) continue;
    target->Revoke();
    target->Release();
    target = nullptr;
  }
  if (frm_ForcibleRemover == this) frm_ForcibleRemover = nullptr;
}

void Tfrm_ForcibleRemover::BuildHeader() {
  TWinControl& client = Client();
  // The header picture across the top and the symbol at its left, under
  // the title; without the linked pictures the window's colour shows.
  headerPicture_ = LoadLinkedPng(L"REMOVER_HEADER_PNG");
  symbolPicture_ = LoadLinkedPng(L"REMOVER_SYMBOL_PNG");
  img_Header = fw::Make<TPaintBox>({.parent = &client, .width = 794, .height = 58}, {.name = L"img_Header"});
  img_Header->OnPaint = [this](TPaintBox&, TCanvas& canvas) {
    if (headerPicture_) canvas.Draw(0, 0, *headerPicture_);
  };
  img_Symbol = fw::Make<TPaintBox>({.parent = &client, .left = 10, .top = 5, .width = 48, .height = 48},
                                   {.name = L"img_Symbol"});
  img_Symbol->OnPaint = [this](TPaintBox&, TCanvas& canvas) {
    if (symbolPicture_) canvas.Draw(0, 0, *symbolPicture_);
  };
  lb_Title = fw::Make<TLabel>(
      {.parent = &client, .left = 68, .top = 8, .width = 400, .height = 24, .caption = L"Forcible & Full Delete"},
      {.font = {.height = -18, .style = fsBold, .color = clWhite}, .label = kText});
  // The title and the window's own background: a left press drags the
  // window, a right click offers Close and Minimize.
  pop_SysMenu.Items().Add(L"Close", [this](TMenuItem&) { Close(); });
  pop_SysMenu.Items().Add(L"Minimize", [this](TMenuItem&) { ::ShowWindow(Handle(), SW_MINIMIZE); });
  pop_SysMenu.OwnerDraw = true;
  SkinMenuItems(pop_SysMenu.Items());
  auto titleMouse = [this](TControl& sender, TMouseEvent& e) {
    if (e.button == TMouseButton::mbRight) {
      ShowPopupAt(pop_SysMenu, sender, e.x, e.y);
      return;
    }
    // The press may have captured the mouse for the clicked control. The capture is given up first
    // so that the system's own move loop, started by the command below, can take the mouse.
    if (e.button != TMouseButton::mbLeft) return;
    ::ReleaseCapture();
    ::SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  };
  lb_Title->OnMouseDown = titleMouse;
  img_Header->OnMouseDown = titleMouse;
  img_Symbol->OnMouseDown = titleMouse;
  client.OnMouseDown = titleMouse;
  lb_ScanStatus =
      fw::Make<TLabel>({.parent = &client, .left = 68, .top = 36, .width = 600, .height = 18, .caption = kUtilities},
                       {.font = {.color = clWhite}, .label = kText});
  // The caption buttons show Marlett's minimise and close glyphs, drawn by
  // GDI (GDI+ has no symbol character set).
  const TControlArgs glyphButton{.parent = &client, .width = 26, .height = 22};
  for (TGlowButton* glyph :
       {fw::Make<TGlowButton>(fw::At(glyphButton, 730, 6, L"0"),
                              {.onClick = [this](TControl&) { ::ShowWindow(Handle(), SW_MINIMIZE); }}),
        fw::Make<TGlowButton>(fw::At(glyphButton, 760, 6, L"r"), {.onClick = [this](TControl&) { Close(); }})}) {
    glyph->Font().SetSymbolName(L"Marlett");
    glyph->Font().SetSize(10);
    glyph->Appearance.SystemFont = false;
    glyph->AntiAlias = aaNone;
  }
}

void Tfrm_ForcibleRemover::BuildPages() {
  TWinControl& client = Client();
  for (int i = 0; i < 3; ++i) {
    TGlowButton* b = fw::Make<TGlowButton>(
        {.parent = &client, .left = 16 + i * 150, .top = 62, .width = 140, .height = 30, .caption = kPageButtons[i]},
        {.onClick = [this, i](TControl&) { ShowPage(i); }});
    b->SetGroupIndex(1);
    btn_Pages[static_cast<size_t>(i)] = b;
  }
  btn_Pages[2]->Notes.Add(L"in debugging...");

  TPanel* frame = fw::Make<TPanel>({.parent = &client, .left = 10, .top = 96, .width = 776, .height = 440},
                                   {.color = kWindowColor});
  TPaintBox* outline = fw::Make<TPaintBox>({.parent = frame, .width = 776, .height = 440});
  outline->OnPaint = [](TPaintBox& box, TCanvas& canvas) {
    canvas.Brush().SetColor(kPageColor);
    canvas.Pen().SetColor(kFrameLine);
    canvas.RoundRect(0, 0, box.Width(), box.Height(), 11, 11);
  };
  // The outline fills the whole frame and the notebook lies 4 pixels inside it on each side (776 -
  // 8 = 768 and 440 - 8 = 432), which keeps the rounded border visible.
  ntbk_Uninstaller = fw::Make<TNotebook>({.parent = frame, .left = 4, .top = 4, .width = 768, .height = 432});
  // Pages are numbered in the order they are added, and the page numbers used throughout the
  // window depend on that.
  for (int page = 0; page < 3; ++page) ntbk_Uninstaller->AddPage(kPageCaptions[page]).SetColor(kPageColor);
  // The lists show the system's file icons: small in the rows, the 48-pixel
  // ones in the mover's expanded row.
  smallIcons_ = TImageList::System(TImageList::SystemSize::Small);
  bigIcons_ = TImageList::System(TImageList::SystemSize::ExtraLarge);
  // The image lists have to be loaded before the pages are built: each page gives its tree
  // &smallIcons_ only if that list already has a handle.
  BuildFilePage(0);
  BuildFilePage(1);
  BuildMoverPage();
}

// The first two buttons share ActionClick and differ only in the forced flag. ShowPage renames
// btn_Next_1 for each page and shows btn_Back_0 on the delete page alone, so shredding is started
// with forced set.
void Tfrm_ForcibleRemover::BuildActionButtons() {
  TWinControl& client = Client();
  const TControlArgs action{.parent = &client, .width = 140, .height = 34};
  btn_Next_1 = fw::Make<TGlowButton>(fw::At(action, 450, 552, kActionCaptions[0]),
                                     {.onClick = [this](TControl&) { ActionClick(true); }});
  btn_Back_0 = fw::Make<TGlowButton>(fw::At(action, 300, 552, L"Delete"),
                                     {.onClick = [this](TControl&) { ActionClick(false); }});
  btn_Return = fw::Make<TGlowButton>(fw::At(action, 646, 552, L"Return"), {.onClick = [this](TControl&) { Close(); }});
}

void Tfrm_ForcibleRemover::BuildMenus() {
  pop_ForceDel.Items().Add(L"Remove Item out of List", [this](TMenuItem&) { RemoveSelectedItems(); });
  pop_ForceDel.Items().Add(L"Clean all Items out of List", [this](TMenuItem&) { CleanAllItems(); });
  pop_ForceDel.Items().Add(L"-");
  pop_ForceDel.Items().Add(L"Remove all deleted items", [this](TMenuItem&) { RemoveDeletedItems(); });
  pop_ForceDel.OwnerDraw = true;
  SkinMenuItems(pop_ForceDel.Items());
  pop_AddMenu.Items().Add(L"Add Files", [this](TMenuItem&) { AddFilesClick(); });
  pop_AddMenu.Items().Add(L"Add Folders", [this](TMenuItem&) { AddFoldersClick(); });
  pop_AddMenu.OwnerDraw = true;
  SkinMenuItems(pop_AddMenu.Items());
  // WireMoverList enables and disables the first two entries by position, 0 for moving out and 1
  // for moving back. Inserting an entry before them would break that.
  pop_AppMove.Items().Add(L"Move To...", [this](TMenuItem&) { StartMove(false); });
  pop_AppMove.Items().Add(L"Move Back", [this](TMenuItem&) { StartMove(true); });
  pop_AppMove.Items().Add(L"-");
  pop_AppMove.Items().Add(L"Properties");
  pop_AppMove.OwnerDraw = true;
  SkinMenuItems(pop_AppMove.Items());
}

void Tfrm_ForcibleRemover::RegisterDropTargets() {
  // Only the two file pages take files from the shell. A filled slot in drops_ means registered,
  // while a failed registration leaves the slot null and is tried again at the next show.
  for (int page = 0; page < 2; ++page) {
    if (drops_[static_cast<size_t>(page)]) continue;
    auto* target = new fw::TDropTarget;
    // Any drag is welcome over the list; a drop that carries no files
    // only beeps and adds nothing.
    target->OnDragDrop = [this](fw::DragEvent& e) {
      const std::vector<std::wstring> files = fw::DroppedFiles(e.data);
      // Reporting no effect tells the drag's source that nothing was taken.
      if (files.empty()) {
        e.effect = DROPEFFECT_NONE;
        if (Beep) Beep();
        return;
      }
      // AddPaths adds to the current page, not to the page this target was made for. The two agree
      // because the mouse can only reach the list of the page being shown.
      AddPaths(files, true);
    };
    // On success drops_ keeps the reference that came with new until the destructor releases it.
    // On failure it is given back at once.
    if (SUCCEEDED(target->Register(FileList(page).Handle()))) {
      drops_[static_cast<size_t>(page)] = target;
    } else {
      target->Release();
    }
  }
}

void Tfrm_ForcibleRemover::BuildFilePage(int page) {
  TPanel& sheet = ntbk_Uninstaller->Pages(page);
  fw::Make<TLabel>({.parent = &sheet, .left = 10, .top = 8, .width = 740, .height = 18, .caption = kPageTexts[page]},
                   {.label = kText});
  // "Add" picks files; its arrow offers "Add Files" and "Add Folders".
  TGlowButton* add =
      fw::Make<TGlowButton>({.parent = &sheet, .left = 34, .top = 4, .width = 50, .height = 24, .caption = L"Add"},
                            {.onClick = [this](TControl&) { AddFilesClick(); }});
  add->DropDownButton = true;
  add->DropDownMenu = &pop_AddMenu;
  btn_Add[static_cast<size_t>(page)] = add;
  // The shred list is 80 pixels shorter to make room for the warning and the level boxes. The
  // links start at 34 + 370 + 6 = 410 on the delete page and at 34 + 290 + 6 = 330 on the shred
  // page.
  const int listHeight = page == 0 ? 370 : 290;
  TStringTreeList* list = MakeFileList(sheet, page, listHeight);
  const int linksTop = 34 + listHeight + 6;
  BuildListLinks(sheet, page, linksTop);
  if (page == 0) {
    tlv_ForceDelList = list;
    return;
  }
  tlv_ShredFileList = list;
  BuildShredLevels(sheet, linksTop);
}

// Each row stores only an index into lists_[page].Items, and the handlers look the entry up again
// at every event. After entries are added or removed, RebuildFileList has to run, or rows would
// describe other entries. The range checks leave a row without text or icon when its index no
// longer exists.
TStringTreeList* Tfrm_ForcibleRemover::MakeFileList(TPanel& sheet, int page, int height) {
  TStringTreeList* list = MakeList(sheet, 10, 34, 748, height);
  list->MiscOptions |= toCheckSupport;
  list->SetNodeDataSize(static_cast<int>(sizeof(size_t)));
  // Both lists say what became of each entry: the status names the program
  // a file was freed from, or the passes a shred wrote; it takes the rest
  // of the list's width.
  list->ShowColumns({{L"Files or folders", 325}, {L"Size", 75}, {L"Status", 320}});
  list->OnGetText = [this, page](TCustomStringTreeList& tree, TGetTextEvent& e) {
    const size_t* index = tree.GetNodeDataAs<size_t>(e.node);
    const TRemoverList& model = lists_[static_cast<size_t>(page)];
    if (!index || *index >= model.Items.size()) return;
    const TRemoverEntry& entry = model.Items[*index];
    if (e.column <= 0) {
      e.cellText = ExtractFileName(entry.Path);
      // A path that yields no name part, such as one ending in a backslash, is shown whole and
      // does not leave the cell blank.
      if (e.cellText.empty()) e.cellText = entry.Path;
    } else if (e.column == 1) {
      // Folders show no size, and a file's size disappears once the file is gone. The test looks
      // at the disk each time the text is requested, so no refill is needed for that.
      e.cellText = entry.IsFile && fw::FileExists(entry.Path) ? FormatByteSize(static_cast<double>(entry.Size)) : L"";
    } else {
      e.cellText = page == 0 ? RemoverStatusText(entry) : ShredStatusText(entry);
    }
  };
  list->OnPaintText = [this, page](TCustomStringTreeList& tree, TPaintTextEvent& e) {
    const size_t* index = tree.GetNodeDataAs<size_t>(e.node);
    const TRemoverList& model = lists_[static_cast<size_t>(page)];
    // Selection comes before the done state: a finished entry that is selected in the focused list
    // gets the light text, since the grey one is meant for the unselected background.
    if (tree.Focused() && tree.IsNodeSelected(e.node))
      e.canvas.Font().SetColor(kFocusedText);
    else if (index && *index < model.Items.size() && model.Items[*index].Done)
      e.canvas.Font().SetColor(kDoneText);
  };
  // Each path's icon, looked up once.
  if (smallIcons_.Handle()) list->SetImages(&smallIcons_);
  list->OnGetImageIndex = [this, page](TTreeListControl& tree, TGetImageIndexEvent& e) {
    // Only the first column has an icon, and requests for other image kinds, such as state images,
    // are left unanswered.
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const size_t* index = tree.GetNodeDataAs<size_t>(e.node);
    TRemoverList& model = lists_[static_cast<size_t>(page)];
    if (!index || *index >= model.Items.size()) return;
    TRemoverEntry& entry = model.Items[*index];
    // A negative index means that the icon has not been looked up yet. The result is kept in the
    // model entry, so it outlives a rebuild of the rows, and a file painted before its deletion
    // keeps its icon.
    if (entry.IconIndex < 0) entry.IconIndex = GetFileIconIndex(entry.Path);
    e.imageIndex = entry.IconIndex;
  };
  list->OnMouseUp = [this](TControl& sender, TMouseEvent& e) {
    if (e.button == TMouseButton::mbRight) ShowPopupAt(pop_ForceDel, sender, e.x, e.y);
  };
  return list;
}

void Tfrm_ForcibleRemover::BuildListLinks(TPanel& sheet, int page, int top) {
  const TControlArgs link{.parent = &sheet, .width = 110, .height = 16};
  TLabel* removeLink =
      fw::Make<TLabel>(fw::At(link, 540, top, L"Delete Selection"),
                       {.font = kLinkFont, .cursor = crHandPoint, .label = kLink, .onClick = [this](TControl&) {
                          RemoveSelectedItems();
                        }});
  removeLink->Hint = kRemoveSelectionHint;
  removeLink->ShowHint = true;
  TLabel* cleanLink = fw::Make<TLabel>(
      fw::At(link, 660, top, L"Clean All"),
      {.font = kLinkFont, .cursor = crHandPoint, .label = kLink, .onClick = [this](TControl&) { CleanAllItems(); }});
  cleanLink->Hint = kCleanAllHint;
  cleanLink->ShowHint = true;
  lb_Links[static_cast<size_t>(page)] = {removeLink, cleanLink};
}

void Tfrm_ForcibleRemover::BuildShredLevels(TPanel& sheet, int top) {
  fw::Make<TLabel>({.parent = &sheet,
                    .left = 10,
                    .top = top,
                    .width = 400,
                    .height = 18,
                    .caption = L"Warning: Files can not be recovered!"},
                   {.font = {.style = fsBold, .color = 0x0000FF}, .label = kText});
  fw::Make<TLabel>(
      {.parent = &sheet, .left = 10, .top = top + 24, .width = 200, .height = 18, .caption = L"Shred Level"},
      {.font = {.style = fsBold}, .label = kText});
  for (int i = 0; i < 3; ++i) {
    // One of the three, as a radio group.
    rgrp_ShredLevel[static_cast<size_t>(i)] = fw::Make<TCheckBox>(
        fw::At({.parent = &sheet, .width = 236, .height = 20}, 20 + i * 240, top + 46, kShredLevels[i]),
        {.onClick = [this, i](TControl&) {
          // running_ has two uses here. It ignores clicks during a pass, and it stops the
          // recursion when SetShredLevel changes the boxes and each change fires this handler
          // again.
          if (running_) return;
          // Ticking a box makes its level the choice and clears the others. Unticking the current
          // one leaves no box set, ShredLevel then answers 0, and the first level is ticked, so
          // the group is not left empty.
          SetShredLevel(rgrp_ShredLevel[static_cast<size_t>(i)]->Checked() ? i : ShredLevel());
        }});
  }
  SetShredLevel(0);
}

namespace {

// The arrows between the mover's lists take the splitter's own font: the
// page's, made smaller while either would run over the splitter's lines.
void FitMoverArrows(TPaintBox& box) {
  TFont& font = box.Font();
  // Starting from the parent's effective font keeps the arrows in the page's typeface. The copy
  // belongs to the box, so shrinking it leaves the page's texts alone.
  font.Assign(box.Parent()->EffectiveFont());
  for (int size = font.Size(); size > kSmallestArrowSize; --size) {
    font.SetSize(size);
    int need = 0;
    for (const wchar_t* arrow : kMoverArrows)
      need = std::max(need, fw::TextInkWidth(font.Handle(), arrow, kArrowFlags));
    // Two pixels go to the edge lines, so with a box 20 wide the wider arrow must fit in 18. The
    // first size that fits ends the search.
    if (need <= box.Width() - 2) return;
  }
  font.SetSize(kSmallestArrowSize);
}

}  // namespace

void Tfrm_ForcibleRemover::BuildMoverPage() {
  TPanel& sheet = ntbk_Uninstaller->Pages(2);
  fw::Make<TLabel>({.parent = &sheet, .left = 10, .top = 6, .width = 748, .height = 48, .caption = kPageTexts[2]},
                   {.label = kText});
  // The three parts join without gaps: the left list spans 10 to 380, the splitter 380 to 400 and
  // the right list 400 to 758. Changing one width means moving its neighbours too.
  tlv_ProgramList = MakeList(sheet, 10, 58, 370, 366);
  tlv_ProgramMovedList = MakeList(sheet, 400, 58, 358, 366);
  // The splitter between the lists: grey edge lines, the arrows just above
  // and below its middle, whole between the lines.
  TPaintBox* splitter = fw::Make<TPaintBox>({.parent = &sheet, .left = 380, .top = 58, .width = 20, .height = 366},
                                            {.name = L"pb_MoverArrows"});
  FitMoverArrows(*splitter);
  splitter->OnPaint = [](TPaintBox& box, TCanvas& canvas) {
    const int w = box.Width(), h = box.Height(), middle = h / 2;
    canvas.Pen().SetColor(kFrameLine);
    canvas.MoveTo(0, 0);
    canvas.LineTo(0, h);
    canvas.MoveTo(w - 1, 0);
    canvas.LineTo(w - 1, h);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // The widths below are measured with the canvas font, so it must first become the font that
    // FitMoverArrows chose for the box.
    canvas.Font().Assign(box.Font());
    canvas.Font().SetColor(clBlack);
    for (const wchar_t* arrow : kMoverArrows) {
      // The lower limit of 1 keeps an arrow that is still too wide at the smallest size from
      // starting on the left line.
      const int x = std::max(1, (w - fw::TextInkWidth(canvas.Font().Handle(), arrow, kArrowFlags)) / 2);
      const bool up = arrow == kMoverArrows[0];
      // TextOut takes the top of the text, so the upper arrow subtracts its own height. With a
      // height of 366 the middle is 183: the upper arrow ends at 178 and the lower one starts at
      // 188.
      canvas.TextOut(x, up ? middle - 5 - canvas.TextHeight(arrow) : middle + 5, arrow);
    }
  };
  tlv_ProgramList->ShowColumns({{L"Program(s) installed on (C:) disk", 250}, {L"Size", 100}});
  tlv_ProgramMovedList->ShowColumns({{L"Disk(s) that contain program(s) moved from (C:) disk", 340}});
  WireMoverList(*tlv_ProgramList, false);
  WireMoverList(*tlv_ProgramMovedList, true);
}

void Tfrm_ForcibleRemover::WireMoverList(TStringTreeList& list, bool moved) {
  // A press beside a row's text starts a drag of the row (below), not a
  // selection band.
  list.SelectionOptions |= toSiblingSelectConstraint | toDisableDrawSelection;
  // A row's kind tells what its index refers to: 0 is a program in moverLists_.Movable, 1 a disk
  // in diskRoots_, 2 a program in moverLists_.Moved. The left list holds kind 0, the right one
  // kinds 1 and 2. The indices are good until the next FillMoverLists.
  list.SetNodeDataSize(static_cast<int>(sizeof(MoverRow)));
  list.SetDefaultNodeHeight(kRowHeight);
  list.OnGetText = [this](TCustomStringTreeList& tree, TGetTextEvent& e) { MoverRowText(tree, e); };
  list.OnPaintText = [](TCustomStringTreeList& tree, TPaintTextEvent& e) {
    if (tree.Focused() && tree.IsNodeSelected(e.node)) e.canvas.Font().SetColor(kFocusedText);
  };
  if (smallIcons_.Handle()) list.SetImages(&smallIcons_);
  list.OnGetImageIndex = [this, &list](TTreeListControl& tree, TGetImageIndexEvent& e) {
    if (e.column > 0 || (e.kind != ikNormal && e.kind != ikSelected)) return;
    const MoverRow* row = tree.GetNodeDataAs<MoverRow>(e.node);
    if (!row || row->kind == 1 || IsExpandedRow(list, e.node)) return;  // the expanded row draws its big icon
    auto& programs = row->kind == 0 ? moverLists_.Movable : moverLists_.Moved;
    if (row->index < programs.size()) e.imageIndex = ProgramIcon(programs[row->index]);
  };
  // A change of selection decides which row is tall, so the heights are worked out again each
  // time.
  list.OnChange = [this, &list](TBaseTreeList&, PTreeNode) { UpdateExpandedRow(list); };
  list.OnAfterCellPaint = [this, &list](TTreeListControl& tree, TAfterCellPaintEvent& e) {
    if (e.column > 0 || !IsExpandedRow(list, e.node)) return;
    PaintExpandedRow(tree, e);
  };
  list.OnMouseDown = [this, &list](TControl&, TMouseEvent& e) { MoverPress(list, e); };
  list.OnMouseMove = [this, &list](TControl&, TMouseEvent& e) { MoverDragMove(list, e); };
  list.OnKeyDown = [this](TWinControl&, TKeyEvent& e) {
    // Escape is consumed only while a press or drag is being tracked. Otherwise it passes on to
    // its usual handling.
    if (e.key != VK_ESCAPE || !drag_.source) return;
    EndMoverDrag(false, {});
    e.handled = true;
  };
  // Entering one list, by the mouse or the keyboard, clears the
  // selection of the other.
  auto clearOther = [this, moved] {
    TStringTreeList* other = moved ? tlv_ProgramList : tlv_ProgramMovedList;
    if (!other) return;
    // The silent clear is followed by an explicit height update, because the other list's tall row
    // has to shrink once it is no longer selected.
    other->ClearSelectionSilently();
    UpdateExpandedRow(*other);
    other->Invalidate();
  };
  list.OnEnter = [clearOther](TWinControl&) { clearOther(); };
  list.OnMouseUp = [this, moved, clearOther](TControl& sender, TMouseEvent& e) {
    // Entering the list already clears the other one. Doing it here as well covers a click in a
    // list that had the focus all along, for which OnEnter does not fire.
    clearOther();
    if (e.button == TMouseButton::mbRight) {
      pop_AppMove.Items()[0].Enabled = !moved && !SelectedPrograms(false).empty();
      pop_AppMove.Items()[1].Enabled = moved && !SelectedPrograms(true).empty();
      ShowPopupAt(pop_AppMove, sender, e.x, e.y);
    }
    // The position is passed in screen coordinates because the release may lie over the other
    // list, while e.x and e.y are relative to the sender.
    if (e.button == TMouseButton::mbLeft && drag_.source) EndMoverDrag(true, sender.ClientToScreen({e.x, e.y}));
  };
}

void Tfrm_ForcibleRemover::MoverRowText(TCustomStringTreeList& tree, TGetTextEvent& e) {
  const MoverRow* row = tree.GetNodeDataAs<MoverRow>(e.node);
  if (!row) return;
  if (row->kind == 1) {
    if (e.column <= 0 && row->index < diskRoots_.size())
      e.cellText = L"Program(s) moved to: " + diskRoots_[row->index] + kMovedProgramsFolder;
    return;
  }
  const auto& programs = row->kind == 0 ? moverLists_.Movable : moverLists_.Moved;
  if (row->index >= programs.size()) return;
  const tAG_MovedAppData& p = programs[row->index];
  if (e.column <= 0) {
    // The expanded row draws its name itself, above its details.
    e.cellText = IsExpandedRow(tree, e.node) ? std::wstring() : p.Name;
  } else if (row->kind == 0) {
    // A negative value means that the worker has not reached this program yet. Afterwards the
    // larger of the measured and the listed size is shown: measured 80 MB and listed 50 MB gives
    // 80 MB, and measured 0 still gives 50 MB. PaintExpandedRow follows the same rule.
    const int64_t measured = sizes_.Size(row->index);
    const int64_t size = std::max(measured, p.Size);
    e.cellText = measured < 0 ? L"Reading Size..." : FormatByteSize(static_cast<double>(size));
  }
}

void Tfrm_ForcibleRemover::PaintExpandedRow(TTreeListControl& tree, TAfterCellPaintEvent& e) {
  // The row is used without a null check. The caller has to have asked IsExpandedRow first, which
  // guarantees a row that exists and is a program.
  const MoverRow* row = tree.GetNodeDataAs<MoverRow>(e.node);
  auto& programs = row->kind == 0 ? moverLists_.Movable : moverLists_.Moved;
  if (row->index >= programs.size()) return;
  tAG_MovedAppData& p = programs[row->index];
  const RECT& r = e.cellRect;
  if (bigIcons_.Handle()) bigIcons_.Draw(e.canvas, r.left + 4, r.top + 15, ProgramIcon(p));
  // The details beside the big icon, under the name.
  e.canvas.Brush().SetStyle(TBrushStyle::bsClear);
  if (!(tree.Focused() && tree.IsNodeSelected(e.node))) e.canvas.Font().SetColor(clBlack);
  // The icon is drawn 4 pixels in and is 48 wide, ending at 52, so the text starts clear of it at
  // 60. The lines below are placed by hand for a row of kExpandedRowHeight, the last one starting
  // at 65 of 80.
  const int x = r.left + 60;
  e.canvas.TextOut(x, r.top + 6, p.Name);
  std::wstring size;
  int sizeTop = 20;
  if (row->kind == 0) {
    const int64_t measured = sizes_.Size(row->index);
    size = measured < 0 ? L"Reading Size..." : FormatByteSize(static_cast<double>(std::max(measured, p.Size)));
    if (measured < 0) sizeTop = 25;
  } else {
    size = FormatByteSize(static_cast<double>(p.Size));
  }
  e.canvas.TextOut(x, r.top + sizeTop, size);
  e.canvas.TextOut(x, r.top + 35, p.SourcePath);
  e.canvas.TextOut(x, r.top + 50, p.Publisher);
  e.canvas.TextOut(x, r.top + 65, p.InstallDate);
}

bool Tfrm_ForcibleRemover::IsProgramRow(TBaseTreeList& list, PTreeNode node) {
  if (!node) return false;
  const MoverRow* row = list.GetNodeDataAs<MoverRow>(node);
  return row && row->kind != 1;
}

void Tfrm_ForcibleRemover::MoverPress(TStringTreeList& list, const TMouseEvent& e) {
  if (drag_.source) EndMoverDrag(false, {});
  // Programs may be dragged, disk nodes not.
  if (e.button != TMouseButton::mbLeft || !IsProgramRow(list, list.GetNodeAt(e.x, e.y))) return;
  drag_.source = &list;
  drag_.start = list.ClientToScreen({e.x, e.y});
}

void Tfrm_ForcibleRemover::MoverDragMove(TStringTreeList& list, const TMouseEvent& e) {
  if (drag_.source != &list) return;
  if (!(e.shift & ssLeft)) {
    // The button came up where this list did not see it: the mouse was
    // taken away. While the list still holds it, the release ends the drag.
    if (!list.HandleAllocated() || ::GetCapture() != list.Handle()) EndMoverDrag(false, {});
    return;
  }
  const POINT screen = list.ClientToScreen({e.x, e.y});
  if (!drag_.active) {
    // Both distances have to stay within the system's limits for the press to remain a click. With
    // a limit of 4, moving 4 pixels starts nothing and moving 5 along either axis does.
    if (std::abs(screen.x - drag_.start.x) <= ::GetSystemMetrics(SM_CXDRAG) &&
        std::abs(screen.y - drag_.start.y) <= ::GetSystemMetrics(SM_CYDRAG))
      return;
    drag_.active = true;
  }
  TStringTreeList* over = nullptr;
  PTreeNode node = nullptr;
  const bool accepted = MoverDropAt(screen, over, node) != TMoveAction::None;
  TStringTreeList* mark = accepted ? over : nullptr;
  // The highlight is taken off the old list before the new one gets it, so two lists are not
  // marked at once. Over empty space in an accepted list the node is null and no row is marked,
  // yet the drop still counts.
  if (drag_.marked && drag_.marked != mark) drag_.marked->SetDropTarget(nullptr, dmNowhere);
  if (mark) mark->SetDropTarget(node, node ? dmOnNode : dmNowhere);
  drag_.marked = mark;
  ::SetCursor(::LoadCursorW(nullptr, accepted ? IDC_ARROW : IDC_NO));
}

// Finds the list under a screen point and says what a drop there would do. over and node are
// filled even when the answer is None, so callers must go by the returned action. The source list
// itself is refused, as is a point outside both lists.
TMoveAction Tfrm_ForcibleRemover::MoverDropAt(POINT screen, TStringTreeList*& over, PTreeNode& node) const {
  over = nullptr;
  node = nullptr;
  for (TStringTreeList* list : {tlv_ProgramList, tlv_ProgramMovedList}) {
    // A list without a window or on a hidden page cannot take a drop, though its rectangle might
    // still contain the point.
    if (!list->HandleAllocated() || !::IsWindowVisible(list->Handle())) continue;
    RECT bounds{};
    ::GetWindowRect(list->Handle(), &bounds);
    if (!::PtInRect(&bounds, screen)) continue;
    over = list;
    const POINT at = list->ScreenToClient(screen);
    node = list->GetNodeAt(at.x, at.y);
    break;
  }
  // Only onto the other list: from the left one a move to a data disk, from
  // the right one a move back. A moved program dropped on another disk
  // would not move: the mover moves programs off the system disk only.
  if (!over || !drag_.source || over == drag_.source) return TMoveAction::None;
  return over == tlv_ProgramMovedList ? TMoveAction::MoveTo : TMoveAction::MoveBack;
}

void Tfrm_ForcibleRemover::EndMoverDrag(bool drop, POINT screen) {
  TMoveAction action = TMoveAction::None;
  // The target has to be worked out before drag_ is reset below, because MoverDropAt reads
  // drag_.source. A press that never became active leaves the action at None.
  if (drop && drag_.active) {
    TStringTreeList* over = nullptr;
    PTreeNode node = nullptr;
    action = MoverDropAt(screen, over, node);
  }
  if (drag_.marked) drag_.marked->SetDropTarget(nullptr, dmNowhere);
  if (drag_.active) ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  // The state is cleared before a move starts. StartMove can show a message box, and mouse
  // messages handled meanwhile must not find a drag still in progress.
  drag_ = MoverDrag{};
  // The dragged rows are the source list's selection, which the move takes.
  if (action == TMoveAction::MoveTo) StartMove(false);
  if (action == TMoveAction::MoveBack) StartMove(true);
}

bool Tfrm_ForcibleRemover::IsExpandedRow(TBaseTreeList& list, PTreeNode node) {
  // A row is tall only while it is the sole selection. With two programs selected both go back to
  // the normal height, and disk nodes do not expand in this sense.
  if (list.SelectedCount() != 1 || !list.IsNodeSelected(node)) return false;
  const MoverRow* row = list.GetNodeDataAs<MoverRow>(node);
  return row && row->kind != 1;
}

void Tfrm_ForcibleRemover::UpdateExpandedRow(TStringTreeList& list) {
  // The walk has to descend into children, since in the right list the programs lie below their
  // disk nodes. Heights are set only where they differ, which spares the tree needless layout
  // work.
  for (PTreeNode node = list.GetFirstNode(); node; node = list.GetNextNode(node)) {
    const uint32_t height = IsExpandedRow(list, node) ? kExpandedRowHeight : kRowHeight;
    if (list.GetNodeHeight(node) != height) list.SetNodeHeight(node, height);
  }
}

int Tfrm_ForcibleRemover::ProgramIcon(tAG_MovedAppData& program) {
  if (program.IconIndex < 0) {
    const std::wstring file =
        !program.ImagePath.empty() && ::GetFileAttributesW(program.ImagePath.c_str()) != INVALID_FILE_ATTRIBUTES
            ? program.ImagePath
            : GetSystemDir() + L"\\msiexec.exe";
    program.IconIndex = GetFileIconIndex(file);
  }
  return program.IconIndex;
}

void Tfrm_ForcibleRemover::ShowPopupAt(TPopupMenu& menu, TControl& sender, int x, int y) {
  const POINT at = sender.ClientToScreen({x, y});
  menu.Popup(at.x, at.y);
}

// Does nothing for a page out of range or while a move is under way. The mover page is refilled on
// each visit. Leaving it stops the timer but not the size thread, which goes on until it finishes
// or is stopped by the next refill or the destructor.
void Tfrm_ForcibleRemover::ShowPage(int page) {
  if (page < 0 || page > 2) return;
  if (MoverStatus.MoverState != 0) return;
  page_ = page;
  ntbk_Uninstaller->SetPageIndex(page);
  for (int i = 0; i < 3; ++i) {
    TGlowButton* b = btn_Pages[static_cast<size_t>(i)];
    b->Font().SetStyle(i == page ? TFontStyles{fsBold} : TFontStyles{0});
    b->Font().SetColor(i == page ? kPressedPage : clBlack);
    b->SetDown(i == page);
    b->Invalidate();
  }
  btn_Next_1->SetCaption(kActionCaptions[page]);
  btn_Back_0->SetVisible(page == 0);
  if (page == 2) {
    FillMoverLists();
    sizeTimer_.SetEnabled(true);
  } else {
    sizeTimer_.SetEnabled(false);
  }
}

int Tfrm_ForcibleRemover::ShredLevel() const {
  for (int i = 0; i < 3; ++i)
    if (rgrp_ShredLevel[static_cast<size_t>(i)] && rgrp_ShredLevel[static_cast<size_t>(i)]->Checked()) return i;
  return 0;
}

void Tfrm_ForcibleRemover::SetShredLevel(int level) {
  // The old value is restored instead of being set to false, so calling this during a pass does
  // not end the pass's own hold on the flag.
  const bool was = running_;
  running_ = true;  // SetChecked fires OnClick
  for (int i = 0; i < 3; ++i) rgrp_ShredLevel[static_cast<size_t>(i)]->SetChecked(i == level);
  running_ = was;
}

// ---- the file lists

void Tfrm_ForcibleRemover::SyncChecks(int page) {
  // The user's ticks live in the tree until this copies them to the model. Call it before anything
  // that reads Checked or rebuilds the rows, or recent ticks are lost. A ticked box that is just
  // being pressed still counts as ticked.
  TStringTreeList& list = FileList(page);
  TRemoverList& model = lists_[static_cast<size_t>(page)];
  for (PTreeNode node = list.GetFirstChild(nullptr); node; node = list.GetNextSibling(node)) {
    const size_t* index = list.GetNodeDataAs<size_t>(node);
    if (index && *index < model.Items.size())
      model.Items[*index].Checked =
          list.GetNodeCheckState(node) == csCheckedNormal || list.GetNodeCheckState(node) == csCheckedPressed;
  }
}

// Creates new nodes from the model, taking indices and ticks from it. The selection is not carried
// over, and ticks not yet copied by SyncChecks are overwritten with the model's.
void Tfrm_ForcibleRemover::RebuildFileList(int page) {
  TStringTreeList& list = FileList(page);
  const TRemoverList& model = lists_[static_cast<size_t>(page)];
  list.BeginUpdate();
  list.Clear();
  for (size_t i = 0; i < model.Items.size(); ++i) {
    PTreeNode node = list.AddChildNode(nullptr);
    *list.GetNodeDataAs<size_t>(node) = i;
    list.SetNodeCheckType(node, ctTriStateCheckBox);
    list.SetNodeCheckState(node, model.Items[i].Checked ? csCheckedNormal : csUncheckedNormal);
  }
  list.EndUpdate();
  list.Invalidate();
}

void Tfrm_ForcibleRemover::AddPaths(const std::vector<std::wstring>& paths, bool fromDrop) {
  if (page_ > 1) return;
  // The list holds the refusals of the latest call only.
  refusals_.clear();
  SyncChecks(page_);
  const std::wstring verb = page_ == 0 ? L"delete" : L"shred";
  TRemoverList& model = lists_[static_cast<size_t>(page_)];
  for (const std::wstring& typed : paths) {
    // Each path is judged on its own, so a refused one is reported and the rest still go in. A
    // drive root replaces whatever refusal came back with the entire-disk text, and "does not
    // exist" is used only if nothing else was said.
    const TRemoverTarget target = PrepareRemoverTarget(fs_, protect_, typed, verb);
    std::wstring refusal = target.Refusal;
    if (target.Root) refusal = fromDrop ? kEntireDiskDropText : kEntireDiskText;
    if (refusal.empty() && (target.Path.empty() || target.Missing)) refusal = L"\"" + typed + L"\" does not exist.";
    if (!refusal.empty()) {
      refusals_.push_back(refusal);
      Ask(refusal, fromDrop ? L"Notice" : L"Warning", MsgButton(mbOk));
      continue;
    }
    model.AddPathToList(target.Path, target.IsFile, target.Size);
  }
  RebuildFileList(page_);
}

void Tfrm_ForcibleRemover::AddFilesClick() {
  if (page_ > 1 || !ChooseFiles) return;
  const std::vector<std::wstring> files = ChooseFiles();
  if (!files.empty()) AddPaths(files, false);
}

void Tfrm_ForcibleRemover::AddFoldersClick() {
  if (page_ > 1 || !ChooseFolder) return;
  const std::wstring folder = ChooseFolder(L"Select a folder to be removed...");
  if (!folder.empty()) AddPaths({folder}, false);
}

void Tfrm_ForcibleRemover::RemoveSelectedItems() {
  const int page = page_ == 0 ? 0 : 1;
  TStringTreeList& list = FileList(page);
  SyncChecks(page);
  std::vector<size_t> indices;
  // All indices are gathered before anything is removed, because a removal shifts those behind it:
  // without item 1, the former item 2 becomes item 1. The rebuild afterwards gives the rows their
  // new numbers.
  for (PTreeNode node = list.GetFirstChild(nullptr); node; node = list.GetNextSibling(node))
    if (list.IsNodeSelected(node)) indices.push_back(*list.GetNodeDataAs<size_t>(node));
  lists_[static_cast<size_t>(page)].RemoveItems(indices);
  RebuildFileList(page);
}

void Tfrm_ForcibleRemover::CleanAllItems() {
  const int page = page_ == 0 ? 0 : 1;
  // The ticks need no copying first, since no entry is left to carry them.
  lists_[static_cast<size_t>(page)].Clear();
  RebuildFileList(page);
}

void Tfrm_ForcibleRemover::RemoveDeletedItems() {
  const int page = page_ == 0 ? 0 : 1;
  // The entries that stay keep their ticks through the rebuild only if these are read back first.
  SyncChecks(page);
  lists_[static_cast<size_t>(page)].RemoveDeletedItems();
  RebuildFileList(page);
}

void Tfrm_ForcibleRemover::ActionClick(bool forced) {
  if (page_ == 2) {
    // The mover page has no prompt of its own here. Focus and selection of both lists decide the
    // direction, and StartMove makes its own checks.
    const bool leftFocused = tlv_ProgramList->Focused(), rightFocused = tlv_ProgramMovedList->Focused();
    switch (ChooseMoveAction(leftFocused, !SelectedPrograms(false).empty(), rightFocused,
                             !SelectedPrograms(true).empty())) {
      case TMoveAction::MoveTo: StartMove(false); break;
      case TMoveAction::MoveBack: StartMove(true); break;
      case TMoveAction::None: Ask(kNothingToMoveText, L"Error Start Move", MsgButton(mbOk)); break;
    }
    return;
  }
  // Message boxes and tips let further clicks through, so a second pass has to be refused while
  // one is running.
  if (running_) return;
  const int page = page_;
  // The prompt is worked out from the model's ticks, which therefore have to match what the user
  // sees.
  SyncChecks(page);
  const TRemoverPrompt prompt = RemoverActionPrompt(static_cast<TRemoverPage>(page), forced,
                                                    lists_[static_cast<size_t>(page)], CurrentProduct.ProductKey);
  lastPrompt_ = prompt.kind;
  if (prompt.kind == TRemoverPrompt::Kind::EmptyListTip) {
    TGlowButton* add = btn_Add[static_cast<size_t>(page)];
    // The tip appears 15 pixels below the Add button's lower edge, and its callback opens the file
    // dialog, just as the button would.
    POINT at = add->ClientToScreen({0, add->Height()});
    at.y += 15;
    ShowAlphaToolTip(
        at, prompt.Title, prompt.Text, 0, 350, 105, 10,
        [](void* self) { static_cast<Tfrm_ForcibleRemover*>(self)->AddFilesClick(); }, this);
    return;
  }
  if (prompt.kind == TRemoverPrompt::Kind::NothingCheckedTip) {
    TStringTreeList& list = FileList(page);
    ShowAlphaToolTip(list.ClientToScreen({0, 0}), prompt.Title, prompt.Text, 0, 350, 95, 10);
    return;
  }
  if (Ask(prompt.Text, prompt.Title, MsgButton(mbYes) | MsgButton(mbNo)) != kIdYes) return;
  RunPass(page, forced);
}

// Runs the pass to its end within this call, with the Return button disabled and running_ set,
// which also keeps CheckDrives from refilling the mover lists. The exception handler makes sure
// that both are restored and the list is redrawn even if the pass breaks off.
void Tfrm_ForcibleRemover::RunPass(int page, bool forced) {
  running_ = true;
  btn_Return->SetEnabled(false);
  try {
    fw::ThreadJob job;
    TRemoverList& model = lists_[static_cast<size_t>(page)];
    if (page == 1) {
      TShredOptions options;
      // Asked during the pass for a file that several hard links share, because overwriting its
      // data changes what the other names show too. Any answer but Yes is passed back as a
      // refusal.
      options.ConfirmMultiLink = [](const std::wstring& path, uint32_t links, const std::vector<std::wstring>& others) {
        return Ask(MultiLinkQuestion(path, links, others), L"Notice", MsgButton(mbYes) | MsgButton(mbNo)) == kIdYes;
      };
      ShredSelected(model, static_cast<TShredLevel>(ShredLevel()), options, fs_, protect_, job);
    } else {
      // "Force Delete" comes after the warning that it may end programs;
      // a plain "Delete" frees nothing another program holds.
      DeleteSelected(model, forced, fs_, protect_, job, forced);
      FinishDeletion(model, forced, fs_, protect_, job, forced);
    }
  } catch (...) {
    // The entries keep what the pass found; the list shows it below.
  }
  running_ = false;
  btn_Return->SetEnabled(true);
  RebuildFileList(page);
}

// ---- the mover page

std::wstring Tfrm_ForcibleRemover::MovedAppListPath() const { return tools::MovedAppListPath(options_.appFolder); }

// Asks the worker to stop and waits until it has. It may be called when no thread runs, and it
// must come before sizes_ is given new paths.
void Tfrm_ForcibleRemover::StopSizeThread() {
  sizeStop_ = true;
  if (sizeThread_.joinable()) sizeThread_.join();
}

// Waits for the measuring to run to its end, without the stop request that StopSizeThread makes.
void Tfrm_ForcibleRemover::JoinSizeThread() {
  if (sizeThread_.joinable()) sizeThread_.join();
}

void Tfrm_ForcibleRemover::StartSizeThread() {
  // The flag still holds the request from the last stop and has to be cleared before the thread
  // starts. The previous thread must already be joined, since assigning over a joinable
  // std::thread ends the program. FillMoverLists sees to that by calling StopSizeThread first.
  sizeStop_ = false;
  sizeThread_ = std::thread([this] {
    fw::ThreadJob job(sizeStop_);
    sizes_.MeasureAll(job, MeasureProgramFolder);
  });
}

// Called from the timer and from the posted message. It holds off while a move, its dialog, a file
// pass or a drag is in progress, because a refill replaces the rows and records these may be
// using. Nothing is lost by waiting, as the stored mask still differs at the next check.
void Tfrm_ForcibleRemover::CheckDrives() {
  if (page_ != 2 || !tlv_ProgramMovedList || MoverStatus.MoverState != 0 || movingDialog_ || running_ || drag_.source)
    return;
  if (static_cast<uint32_t>(::GetLogicalDrives()) != driveMask_) FillMoverLists();
}

// Rebuilds everything the mover page shows, in a fixed order: stop the worker, repair an
// interrupted move, read the programs, build the records, then the rows, and start measuring
// again. Row indices and pointers obtained earlier from SelectedPrograms are invalid afterwards.
void Tfrm_ForcibleRemover::FillMoverLists() {
  StopSizeThread();
  // The mask has one bit for each drive letter: C and D give 4 + 8 = 12, and a new E makes it 28.
  // It is taken before the slow work, so a disk that arrives during the fill still shows up as a
  // difference at the next check.
  driveMask_ = static_cast<uint32_t>(::GetLogicalDrives());
  movedList_ = TMovedAppList();
  std::wstring why;
  LoadMovedAppList(MovedAppListPath(), movedList_, why);
  std::unique_ptr<TMoverFs> fs = options_.moverFs(MovedAppListPath());
  // A move cut short (the program ended, the machine went down) is put
  // right before the lists show where the program is.
  lastRecovery_ = RecoverInterruptedMove(*fs, movedList_);
  TUnInstList programs;
  options_.loadPrograms(programs);
  TScanFsWin32 scanFs;
  // The disk nodes the user closed stay closed over a refill; new ones
  // open.
  std::vector<std::wstring> collapsed;
  // This has to happen while the old nodes and the old diskRoots_ still belong together, because
  // both are replaced further down.
  for (PTreeNode node = tlv_ProgramMovedList->GetFirstChild(nullptr); node;
       node = tlv_ProgramMovedList->GetNextSibling(node)) {
    const MoverRow* row = tlv_ProgramMovedList->GetNodeDataAs<MoverRow>(node);
    if (row && row->kind == 1 && row->index < diskRoots_.size() && !tlv_ProgramMovedList->IsNodeExpanded(node))
      collapsed.push_back(diskRoots_[row->index]);
  }
  moverLists_ =
      tools::FillMoverLists(programs, movedList_, MoverFoldersFrom(scanFs, {options_.ownFolder, options_.appFolder}),
                            protect_.Targets(), *fs);

  // Disk nodes: the data drives, and every drive a moved program lives on.
  diskRoots_ = fs->DataDrives();
  // Shortens "D:\Apps\Tool" to "D:\", and returns anything shorter than three characters
  // unchanged. Both sides of each comparison go through it, so the form of the roots does not
  // matter.
  auto rootOf = [](const std::wstring& path) { return path.size() >= 3 ? path.substr(0, 3) : path; };
  for (const tAG_MovedAppData& p : moverLists_.Moved) {
    const std::wstring root = rootOf(p.MoveToPath);
    const bool known = std::any_of(diskRoots_.begin(), diskRoots_.end(),
                                   [&](const std::wstring& r) { return SameScanText(rootOf(r), root); });
    // A disk that is not among the data drives now still gets a node, so programs recorded on it
    // stay in the list.
    if (!known) diskRoots_.push_back(root);
  }

  // Clearing the lists loses their scroll positions, so they are saved here and put back once the
  // new rows exist.
  const int leftTop = tlv_ProgramList->OffsetY, rightTop = tlv_ProgramMovedList->OffsetY;
  tlv_ProgramList->BeginUpdate();
  tlv_ProgramList->Clear();
  for (size_t i = 0; i < moverLists_.Movable.size(); ++i)
    *tlv_ProgramList->GetNodeDataAs<MoverRow>(tlv_ProgramList->AddChildNode(nullptr)) = {0, i};
  tlv_ProgramList->EndUpdate();
  tlv_ProgramMovedList->BeginUpdate();
  tlv_ProgramMovedList->Clear();
  std::vector<PTreeNode> disks;
  for (size_t d = 0; d < diskRoots_.size(); ++d) {
    PTreeNode node = tlv_ProgramMovedList->AddChildNode(nullptr);
    *tlv_ProgramMovedList->GetNodeDataAs<MoverRow>(node) = {1, d};
    disks.push_back(node);
  }
  for (size_t i = 0; i < moverLists_.Moved.size(); ++i) {
    const std::wstring root = rootOf(moverLists_.Moved[i].MoveToPath);
    for (size_t d = 0; d < diskRoots_.size(); ++d) {
      if (!SameScanText(rootOf(diskRoots_[d]), root)) continue;
      *tlv_ProgramMovedList->GetNodeDataAs<MoverRow>(tlv_ProgramMovedList->AddChildNode(disks[d])) = {2, i};
      // A program belongs under the first disk that matches. Without this it would be listed again
      // under a second root with the same drive.
      break;
    }
  }
  for (size_t d = 0; d < disks.size(); ++d) {
    const bool closed = std::any_of(collapsed.begin(), collapsed.end(),
                                    [&](const std::wstring& root) { return SameScanText(root, diskRoots_[d]); });
    tlv_ProgramMovedList->SetNodeExpanded(disks[d], !closed);
  }
  tlv_ProgramMovedList->EndUpdate();
  tlv_ProgramList->SetScrollOffsetY(leftTop);
  tlv_ProgramMovedList->SetScrollOffsetY(rightTop);

  std::vector<std::wstring> paths;
  for (const tAG_MovedAppData& p : moverLists_.Movable) paths.push_back(p.SourcePath);
  // The paths are in the order of Movable, which lets a row's own index fetch its size. The store
  // has to be reset before the new thread starts to fill it.
  sizes_.Reset(std::move(paths));
  StartSizeThread();
  // Told last, when the lists are already complete, because the box handles messages while it is
  // open and the window may repaint behind it.
  if (lastRecovery_.Kind != TMoveRecovery::TKind::None) {
    std::wstring text = lastRecovery_.Text;
    text[0] = static_cast<wchar_t>(std::towupper(text[0]));
    Ask(text, L"Move Programs", MsgButton(mbOk));
  }
}

// Returns pointers into moverLists_, valid until the next FillMoverLists, so a caller that refills
// must copy the records first. Selected disk nodes are left out, which means the result can be
// empty although a row is selected.
std::vector<const tAG_MovedAppData*> Tfrm_ForcibleRemover::SelectedPrograms(bool moved) const {
  TStringTreeList& list = moved ? *tlv_ProgramMovedList : *tlv_ProgramList;
  std::vector<const tAG_MovedAppData*> selected;
  for (PTreeNode node = list.GetFirstSelectedNode(); node; node = list.GetNextSelected(node)) {
    const MoverRow* row = list.GetNodeDataAs<MoverRow>(node);
    if (!row || row->kind == 1) continue;
    const auto& programs = row->kind == 0 ? moverLists_.Movable : moverLists_.Moved;
    if (row->index < programs.size()) selected.push_back(&programs[row->index]);
  }
  return selected;
}

// Selects the first program with the given name and gives it the focus, as a click would. Both
// lists lose their selection before the search, so even a name that is not found leaves nothing
// selected.
bool Tfrm_ForcibleRemover::SelectProgram(const std::wstring& name, bool moved) {
  TStringTreeList& list = moved ? *tlv_ProgramMovedList : *tlv_ProgramList;
  (moved ? tlv_ProgramList : tlv_ProgramMovedList)->ClearSelectionSilently();
  list.ClearSelectionSilently();
  const auto& programs = moved ? moverLists_.Moved : moverLists_.Movable;
  for (PTreeNode node = list.GetFirstNode(); node; node = list.GetNextNode(node)) {
    const MoverRow* row = list.GetNodeDataAs<MoverRow>(node);
    if (!row || row->kind == 1 || row->index >= programs.size()) continue;
    if (!SameScanText(programs[row->index].Name, name)) continue;
    list.SetNodeSelected(node, true);
    list.SetFocusedNode(node);
    UpdateExpandedRow(list);
    UpdateExpandedRow(moved ? *tlv_ProgramList : *tlv_ProgramMovedList);
    return true;
  }
  return false;
}

// StartMove turns this on and the WM_MOVEPROGRAMS message with lp 1 turns it off again. Each path
// that sets it must lead to that message, or the window stays disabled.
void Tfrm_ForcibleRemover::SetBusy(bool busy) {
  ntbk_Uninstaller->SetEnabled(!busy);
  for (TGlowButton* b : btn_Pages) b->SetEnabled(!busy);
  btn_Next_1->SetEnabled(!busy);
  btn_Back_0->SetEnabled(!busy);
  btn_Return->SetEnabled(!busy);
}

// Prepares a move and opens its dialog, but moves nothing itself: that happens in RunSelectedMoves
// when WM_MOVEPROGRAMS arrives with lp 0. A second start is refused while a move is under way or
// the dialog is still open.
void Tfrm_ForcibleRemover::StartMove(bool moveBack) {
  if (MoverStatus.MoverState != 0 || movingDialog_) return;
  if (SelectedPrograms(moveBack).empty()) {
    Ask(kNothingToMoveText, L"Error Start Move", MsgButton(mbOk));
    return;
  }
  SetBusy(true);
  // Resetting the whole status drops failure texts and the chosen drive of the previous move.
  // MoverState then becomes 1 for a move to another disk or 2 for a move back, and 0 means idle.
  MoverStatus = TMoverStatus{};
  MoverStatus.MoveBack = moveBack;
  MoverStatus.MoverState = moveBack ? 2 : 1;
  if (!moveBack) {
    // The dialog names the disk the move goes to, and offers the others.
    std::unique_ptr<TMoverFs> fs = options_.moverFs(MovedAppListPath());
    MoverStatus.Drives = fs->DataDrives();
    MoverStatus.ChosenDrive = MoveDriveChoice(*fs, MoverStatus.Drives);
  }
  // A cancel left over from an earlier move would stop this one at its start, so it is cleared
  // before the dialog exists.
  MoveCancel = false;
  movingDialog_ = new Tfrm_ProgramMoving(*this);
  movingDialog_->OnClosed = [this](Tfrm_ProgramMoving& dialog) {
    // The pointer is cleared only if it still refers to the dialog that closed. Until then it
    // blocks a new move, even after MoverState has returned to 0.
    if (movingDialog_ == &dialog) movingDialog_ = nullptr;
  };
  movingDialog_->Show();
}

void Tfrm_ForcibleRemover::RunSelectedMoves(bool moveBack) {
  // Copies: the refill at the end replaces the lists.
  std::vector<tAG_MovedAppData> selected;
  for (const tAG_MovedAppData* p : SelectedPrograms(moveBack)) selected.push_back(*p);
  lastMoves_.clear();
  if (selected.empty()) return;
  // The worker must not go on reading program folders while they are being moved. FillMoverLists
  // starts it again at the end.
  StopSizeThread();
  std::unique_ptr<TMoverFs> fs = options_.moverFs(MovedAppListPath());
  fw::ThreadJob job(MoveCancel);
  TMoverSeams seams{*fs, movedList_, MoverStatus, job, protect_, LongFormOfPath, MoverStatus.ChosenDrive};
  MoverStatus.FailureDetail.clear();
  MoverStatus.ProgramPlace.clear();
  for (const tAG_MovedAppData& program : selected) {
    TMoveOutcome o = moveBack ? MoveProgramBack(seams, program) : MoveProgram(seams, program);
    const bool failed = o.Error != 0;
    // The outcome is read here, before the next line moves it into lastMoves_.
    if (failed) NoteMoveFailure(MoverStatus, o, program, moveBack);
    lastMoves_.push_back(std::move(o));
    // The first failure ends the batch: with three programs selected and the second failing, the
    // first stays moved and the third is not touched. The refill below runs in either case, so the
    // lists show where the programs are now.
    if (failed) break;
  }
  FillMoverLists();
}

LRESULT Tfrm_ForcibleRemover::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The system's word that a disk came or went: the check runs after this
  // message, which the system may be sending to every window in turn.
  if (msg == WM_DEVICECHANGE) ::PostMessageW(Handle(), kCheckDrivesMessage, 0, 0);
  if (msg == kCheckDrivesMessage) {
    CheckDrives();
    return 0;
  }
  // The message carries two commands. With lp 0 the selected programs are moved, back if wp is not
  // zero. With lp 1 the move is over and the window becomes usable again. Any other lp is
  // swallowed without effect.
  if (msg == WM_MOVEPROGRAMS) {
    if (lp == 1) {
      MoverStatus.MoverState = 0;
      SetBusy(false);
    } else if (lp == 0) {
      RunSelectedMoves(wp != 0);
    }
    return 0;
  }
  return TToolWindow::WndProc(msg, wp, lp);
}

bool Tfrm_ForcibleRemover::CloseQuery() {
  // A program half way to its new place keeps the window open.
  if (MoverStatus.MoverState != 0) return false;
  return TToolWindow::CloseQuery();
}

}  // namespace tools
