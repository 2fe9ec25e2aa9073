#pragma once
// The main window's tables and placement rules, apart from its windows so
// that they are checked on every platform: the five menu entries with their
// board texts and pages, the four home buttons, the four tool groups, and
// where things go (menu row heights, the board's text origin, the home
// buttons under hover and press, the home page's dotted line).
#include <array>
#include <string>
#include <vector>

namespace mainwnd {

constexpr int kMainMenuEntries = 5;

struct TMainMenuEntry {
  const wchar_t* menuText;
  const wchar_t* boardTitle;
  const wchar_t* boardSubtitle;
  int notebookPage;  // 0 home, 1 host of the page forms, 2 tools
};
const std::array<TMainMenuEntry, kMainMenuEntries>& MainMenuEntries();

struct THomeButton {
  const wchar_t* name;
  int tag;  // the menu entry a click selects
  int top;
  const wchar_t* caption;
  const wchar_t* text;  // "&&" is one ampersand, "\r\n" a line break
};
// What a home card shows of its table entry: the title without the blanks
// the table pads some titles with (every title starts at the same x), and
// the text as one paragraph the card wraps to its own width (the table's
// line breaks were made for a wider card and left a word alone on a line).
std::wstring HomeCardTitle(const THomeButton& button);
std::wstring HomeCardText(const THomeButton& button);
constexpr int kHomeButtonLeft = 71;
constexpr int kHomeButtonWidth = 449;
constexpr int kHomeButtonHeight = 70;
const std::array<THomeButton, 4>& HomeButtons();

struct TToolGroup {
  const wchar_t* panelName;
  const wchar_t* title;
  const wchar_t* description;
  std::vector<const wchar_t*> links;
};
const std::array<TToolGroup, 4>& ToolGroups();

struct TLayoutPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TLayoutPoint&) const = default;
};
struct TLayoutBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TLayoutBox&) const = default;
};

// Height of a menu row: 77; in skin 1, 89 and 99 for the selected row.
int MenuNodeHeight(int skin, bool selected);
// Where the board's title starts (the subtitle is 27 below).
TLayoutPoint NoticeBoardTextOrigin(int entry, int boardHeight);

// The home page's logo on the notice board, left of the title (x 125).
constexpr int kHomeLogoLeft = 50;

// The tools page's group panels (270 x 180, two rows of two): the top-left
// of group `group` (0 to 3) on a page `pageHeight` high. The rows keep 16
// pixels above each while the page has the room; on a lower page (the
// optional skin's) the gaps shrink evenly, so no panel runs past the page.
constexpr int kToolPanelWidth = 270;
constexpr int kToolPanelHeight = 180;
TLayoutPoint ToolPanelPlace(int group, int pageHeight);

enum class THomeButtonState { rest, hover, pressed };
// The top-left of home button `index` (0 to 3) in a state.
TLayoutPoint HomeButtonPlace(int index, THomeButtonState state);
// The box of the text below a button's caption, in the button's own
// coordinates.
TLayoutBox HomeButtonTextBox(int tag);
// Below the caption nothing of the text may start; above the button's
// bottom edge this much room stays free.
constexpr int kHomeButtonCaptionBottom = 26;
constexpr int kHomeButtonTextMargin = 4;
// The same box once the wrapped text's height is known: a text that would
// run past the button's bottom starts higher (never above the caption's
// bottom), so that every line of it shows.
TLayoutBox HomeButtonTextBoxFor(int tag, int textHeight);

// The x positions of the dotted line across the home page of this width.
std::vector<int> DottedLineXs(int width);
// Its y: 58 above the bottom.
inline int DottedLineY(int height) { return height - 58; }

}  // namespace mainwnd
