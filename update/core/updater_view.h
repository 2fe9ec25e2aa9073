#pragma once
// What the updater's windows show, apart from drawing: the product key of
// its command line, each item's status cell (text, colour, icon), the
// percent text, the gauges' positions, the checking window's strip
// rotation and the lines of its test log.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/core/update_records.h"

namespace update {

// The product argument is the first argument not starting with "--" (those
// are test options); the key is its text after the first "=", or the whole
// argument when it holds none. Empty when there is no such argument.
std::wstring ProductKeyFromArguments(const std::vector<std::wstring>& args);
// The test options: the value of "--<name>=" (the first one), or empty.
std::wstring TestOptionValue(const std::vector<std::wstring>& args, std::wstring_view name);

// The picture drawn before an item's name while a run goes on.
enum class TStatusPicture : uint8_t {
  StatusImage,    // img_Status at `index`
  DownloadBalls,  // img_DownlaodBalls at the row's animation frame
  ComputerDisks,  // img_PC, with img_InstDisks at the row's frame over it
};

struct TStatusIcon {
  TStatusPicture picture = TStatusPicture::StatusImage;
  int index = 0;
};

// The checking window's panel after a check that offers nothing: its text,
// and whether the error picture goes with it. A check that failed cannot
// connect; one whose every offered item was refused says so and names them
// (it is not up to date); otherwise the product is up to date.
struct TNoUpdateView {
  std::wstring Text;
  bool Problem = false;
};
TNoUpdateView NoUpdateView(const TUpdateRecord& record);

// The icon of an item's status (`selected`: the row is ticked).
TStatusIcon StatusIcon(TUpdateItemStatus status, bool selected);
// The Status column's colour, 0x00BBGGRR.
uint32_t StatusColour(TUpdateItemStatus status);

// Received / ItemSize x 100 in fixed notation, kept within 0..100 and cut
// to its first five characters (trailing zeros of the fraction dropped). A
// size of 0 or less counts as 1.
std::wstring PercentText(int64_t received, int64_t itemSize);

// The Status column's text: "Not Updated" ... "Updated"; while an item
// downloads or failed to, the word, two blanks and the percent with "%".
// A stopped run (State Nothing) shows both as "Downloaded".
std::wstring StatusCellText(TUpdateItemStatus status, TUpdateState state, int64_t received, int64_t itemSize);

// The item gauge's position: Received / ItemSize x `maxValue`, rounded and
// kept within 0..maxValue; a size of 0 or less counts as 1.
int64_t ItemGaugePosition(int64_t received, int64_t itemSize, int64_t maxValue);
// The total gauge's position: the items whose status is Download Error,
// Updating, Update Failed or Updated.
int64_t TotalGaugePosition(const std::vector<TUpdateItemStatus>& statuses);

// The strip's rotation: the next tag after `tag` for a strip `width` wide
// (grows by 5, back to 0 once it reaches or passes width - 1).
int NextStripTag(int tag, int width);

// One column copy: `count` columns from `srcX` to `dstX`.
struct TColumnCopy {
  int srcX = 0;
  int dstX = 0;
  int count = 0;
};

// The two copies that show the strip rotated left by `tag` (from the strip)
// and the two that show the mirrored strip rotated right by `tag` (from the
// mirror image), each within 0..width.
struct TStripCopies {
  TColumnCopy left[2];
  TColumnCopy mirrored[2];
};
TStripCopies StripColumns(int width, int tag);

// "Update List  (Common Control: <version>)".
std::wstring UpdateListTitle(const std::wstring& commonVersion);

// One line of the updater's test log: the fields joined by one TAB, CR LF,
// CR and LF inside a field written as "\n", a TAB as a blank.
std::string UpdaterLogLine(const std::vector<std::wstring>& fields);

}  // namespace update
