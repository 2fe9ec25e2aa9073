/*
 * Holds the main window's fixed texts as tables and computes positions from them and from sizes
 * passed in. The tables are built on first use and returned by reference, while the placement
 * functions keep no state, so equal arguments give equal places. Home button places read their top
 * from the button table; the text box functions work in the button's own coordinates instead.
 */
#include "mainwnd/layout/main_layout.h"

#include <algorithm>
#include <cstddef>

namespace mainwnd {

// The position in this table is the entry number: the tags of HomeButtons count from it, and
// NoticeBoardTextOrigin treats entry 0 apart. Reordering the rows changes what those numbers mean.
const std::array<TMainMenuEntry, kMainMenuEntries>& MainMenuEntries() {
  static const std::array<TMainMenuEntry, kMainMenuEntries> entries = {{
      {L"Home Page", L"Welcome to use Tarnwell Uninstaller",
       L"What would you like to uninstall? Select an uninstaller below and get started", 0},
      {L"Software Uninstall", L"Software Uninstall",
       L"Uninstalls selected program normally by it's embedded uninstaller", 1},
      {L"Tarnwell Uninstaller", L"Tarnwell Uninstall",
       L"Uninstalls program thoroughly in special mode, including all it's leftover files & registry settings", 1},
      {L"Advanced Uninstall", L"Special Uninstall",
       L"Provides professional helps & remote assistances for full program removal", 1},
      {L"Advanced Tools", L"Useful Utilities", L"Use below useful & powerful utilities to clean and manage your PC", 2},
  }};
  return entries;
}

// Tags run from 1 to 4 because menu entry 0 is the home page itself, so a tag is one more than the
// button's index here. HomeButtonPlace takes the index, HomeButtonTextBox the tag.
const std::array<THomeButton, 4>& HomeButtons() {
  static const std::array<THomeButton, 4> buttons = {{
      {L"btn_SoftwareUninstall", 1, 15, L" Software Uninstaller",
       L"Uninstalls programs normally with their embedded Uninstallers"},
      {L"btn_TarnwellUninstaller", 2, 94, L"Tarnwell Uninstaller",
       L"Uninstalls program completely in special mode, which can't be removed normally\r\nby Window's Add or "
       L"Remove Programs applet && Software Uninstaller"},
      {L"btn_SpecialUninstall", 3, 174, L"  Advanced Uninstall",
       L"Failed to remove programs by Software Uninstaller && Tarnwell Uninstaller?\r\nContacting us for swift "
       L"advanced solutions"},
      {L"btn_UsefulTools", 4, 254, L"Useful Utilities",
       L"Free disks space, clean PC errors, fully remove things stubborn or objects\r\nuseless, manage PC devices "
       L"&& processes efficiently"},
  }};
  return buttons;
}

TLayoutPoint ToolPanelPlace(int group, int pageHeight) {
  // Even groups go to the left column at 20, odd ones to the right at 310, which leaves 20 pixels
  // between panels 270 wide.
  const int x = 20 + (group % 2) * 290;
  // Rows at 16 and 216 (20 pixels between them) where the page has the room.
  if (pageHeight >= 216 + kToolPanelHeight) return {x, group / 2 == 0 ? 16 : 216};
  // Reached for pages lower than 396. The spare height is split into three gaps: a page 372 high
  // has 12 to spare, so the rows start at 4 and 188. The floor of 0 keeps the rows from
  // overlapping on a page lower than both panels.
  const int gap = std::max(0, (pageHeight - 2 * kToolPanelHeight) / 3);
  return {x, group / 2 == 0 ? gap : 2 * gap + kToolPanelHeight};
}

std::wstring HomeCardTitle(const THomeButton& button) {
  std::wstring title = button.caption;
  const size_t first = title.find_first_not_of(L' ');
  // A title of blanks alone has to leave here, since substr would throw with npos as its start.
  if (first == std::wstring::npos) return L"";
  return title.substr(first, title.find_last_not_of(L' ') - first + 1);
}

std::wstring HomeCardText(const THomeButton& button) {
  std::wstring text;
  for (const wchar_t* c = button.text; *c; ++c) {
    // Dropping the carriage return and turning the line feed into a blank makes "\r\n" a single
    // space. A doubled ampersand passes through unchanged.
    if (*c == L'\r') continue;
    text += *c == L'\n' ? L' ' : *c;
  }
  return text;
}

const std::array<TToolGroup, 4>& ToolGroups() {
  static const std::array<TToolGroup, 4> groups = {{
      {L"pl_SystemCleaners",
       L"System Cleaners",
       L"Cleans PC errors && junk files to free disks space and speed up your PC.",
       {L"Junk Files Cleaner", L"Registry Cleaner", L"Evidence Cleaner"}},
      {L"pl_ForceRemover",
       L"Forcible & Full Removers",
       L"Removes anything hard to be deleted according to your requests.",
       {L"Force Remover", L"Files Shreder", L"Programs Mover"}},
      {L"pl_SystemManager",
       L"System Managers",
       L"Stops/uninstalls PC devices && system services; Manges system processes.",
       {L"PC Devices Manager", L"System Services Manager"}},
      {L"pl_MalwareRemover",
       L"Malware Cleaners",
       L"Scans && Cleans PC podential risks and threats.",
       {L"Threat Cleaner", L"Startup Cleaner"}},
  }};
  return groups;
}

int MenuNodeHeight(int skin, bool selected) {
  if (skin == 1) return selected ? 99 : 89;
  return 77;
}

// The x of 125 for entry 0 leaves room for the logo at kHomeLogoLeft. A board 60 high gives y 11,
// one 35 high gives -1.
TLayoutPoint NoticeBoardTextOrigin(int entry, int boardHeight) {
  // Integer division truncates towards zero, also for a board lower than
  // the two lines of text.
  return TLayoutPoint{entry == 0 ? 125 : 25, (boardHeight - 38) / 2};
}

// The index goes into the table unchecked, so it must be 0 to 3. Hover lifts the button one pixel
// up and left, a press moves it one down and right: button 0 rests at (71, 15), hovers at (70, 14)
// and is pressed at (72, 16).
TLayoutPoint HomeButtonPlace(int index, THomeButtonState state) {
  const int top = HomeButtons()[static_cast<std::size_t>(index)].top;
  switch (state) {
    case THomeButtonState::hover: return TLayoutPoint{kHomeButtonLeft - 1, top - 1};
    case THomeButtonState::pressed: return TLayoutPoint{kHomeButtonLeft + 1, top + 1};
    case THomeButtonState::rest: break;
  }
  return TLayoutPoint{kHomeButtonLeft, top};
}

TLayoutBox HomeButtonTextBox(int tag) { return TLayoutBox{55, tag == 1 ? 40 : 34, 435, kHomeButtonHeight}; }

TLayoutBox HomeButtonTextBoxFor(int tag, int textHeight) {
  TLayoutBox box = HomeButtonTextBox(tag);
  // The highest top at which the text still keeps its bottom margin. For tag 2 and a text 35 high
  // this is 70 - 4 - 35 = 31, above the usual 34, so the box starts at 31; a text 20 high gives 46
  // and the box stays as it was.
  const int fits = box.bottom - kHomeButtonTextMargin - textHeight;
  if (fits < box.top) box.top = fits < kHomeButtonCaptionBottom ? kHomeButtonCaptionBottom : fits;
  return box;
}

std::vector<int> DottedLineXs(int width) {
  std::vector<int> xs;
  if (width < 60) return xs;
  // Both ends count, and 30 is itself a multiple of 3, so the first dot sits exactly on the
  // margin. A width of 66 gives 30, 33 and 36.
  for (int x = 30; x <= width - 30; ++x)
    if (x % 3 == 0) xs.push_back(x);
  return xs;
}

}  // namespace mainwnd
