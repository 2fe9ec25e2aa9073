/*
 * Works out what the updater's windows show, as functions of their arguments that keep nothing
 * between calls and draw nothing. StatusIcon, StatusColour and StatusCellText describe one item's
 * row, while the two gauge functions turn bytes and statuses into positions. NextStripTag and
 * StripColumns go together: the tag from the first is the rotation the second splits into column
 * copies. NoUpdateView reads a check's record and picks the message for a check with nothing to
 * offer.
 */
#include "update/core/updater_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
using namespace base;

namespace update {

// The first argument that is no option decides, even if its key is empty: "a=b=c" gives "b=c", and
// "a=" gives the same empty text as no argument.
std::wstring ProductKeyFromArguments(const std::vector<std::wstring>& args) {
  for (const std::wstring& arg : args) {
    if (arg.starts_with(L"--")) continue;
    const size_t eq = arg.find(L'=');
    return eq == std::wstring::npos ? arg : arg.substr(eq + 1);
  }
  return {};
}

std::wstring TestOptionValue(const std::vector<std::wstring>& args, std::wstring_view name) {
  // With the "=" in the prefix, "--log" does not match "--logfile=x". The comparison minds letter
  // case.
  const std::wstring prefix = L"--" + std::wstring(name) + L"=";
  for (const std::wstring& arg : args)
    if (arg.starts_with(prefix)) return arg.substr(prefix.size());
  return {};
}

TStatusIcon StatusIcon(TUpdateItemStatus status, bool selected) {
  switch (status) {
    case TUpdateItemStatus::NotUpdated: return {TStatusPicture::StatusImage, selected ? 5 : 4};
    case TUpdateItemStatus::Downloading: return {TStatusPicture::DownloadBalls, 0};
    case TUpdateItemStatus::DownloadError: return {TStatusPicture::StatusImage, 2};
    case TUpdateItemStatus::Downloaded: return {TStatusPicture::StatusImage, 3};
    case TUpdateItemStatus::Updating: return {TStatusPicture::ComputerDisks, 0};
    case TUpdateItemStatus::UpdateFailed: return {TStatusPicture::StatusImage, 1};
    case TUpdateItemStatus::Updated: return {TStatusPicture::StatusImage, 0};
  }
  // Reached by a number outside the enumeration, which is shown like NotUpdated.
  return {TStatusPicture::StatusImage, selected ? 5 : 4};
}

uint32_t StatusColour(TUpdateItemStatus status) {
  switch (status) {
    case TUpdateItemStatus::Downloading:
    // Blue is the high byte, so this is an orange (red EC, green 76), 0x0000FF below is red and
    // 0xFF0000 is blue.
    case TUpdateItemStatus::Updating: return 0x0076EC;
    case TUpdateItemStatus::DownloadError:
    case TUpdateItemStatus::UpdateFailed: return 0x0000FF;
    case TUpdateItemStatus::Downloaded: return 0xFF0000;
    case TUpdateItemStatus::Updated: return 0x008000;
    case TUpdateItemStatus::NotUpdated: break;
  }
  return 0x000000;
}

namespace {

void DropTrailingZeros(std::string& s) {
  // Without a point the zeros belong to the whole number: "100" must not shrink to "1".
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

}  // namespace

std::wstring PercentText(int64_t received, int64_t itemSize) {
  // Avoids a division by zero; the clamp below then holds whatever comes out within 100.
  const double size = itemSize <= 0 ? 1.0 : static_cast<double>(itemSize);
  double percent = static_cast<double>(received) / size * 100.0;
  percent = std::clamp(percent, 0.0, 100.0);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10f", percent);
  std::string text = buffer;
  DropTrailingZeros(text);
  // Cuts, does not round: 1 of 3 gives "33.33", and 99.999 gives "99.99". The cut can bare new
  // zeros, as when 10.0004 becomes "10.00", hence the second drop, which makes it "10".
  if (text.size() > 5) text.resize(5);
  DropTrailingZeros(text);
  return std::wstring(text.begin(), text.end());
}

std::wstring StatusCellText(TUpdateItemStatus status, TUpdateState state, int64_t received, int64_t itemSize) {
  if (status != TUpdateItemStatus::Downloading && status != TUpdateItemStatus::DownloadError)
    return UpdateStatusText(status);
  const std::wstring word =
      state == TUpdateState::Nothing ? UpdateStatusText(TUpdateItemStatus::Downloaded) : UpdateStatusText(status);
  return word + L"  " + PercentText(received, itemSize) + L"%";
}

int64_t ItemGaugePosition(int64_t received, int64_t itemSize, int64_t maxValue) {
  // Also keeps the bounds of the last clamp in order, which std::clamp requires.
  if (maxValue <= 0) return 0;
  const double size = itemSize <= 0 ? 1.0 : static_cast<double>(itemSize);
  const double share = std::clamp(static_cast<double>(received) / size, 0.0, 1.0);
  // For 2 of 3 bytes and a maxValue of 100 this gives 67.
  return std::clamp<int64_t>(std::llround(share * static_cast<double>(maxValue)), 0, maxValue);
}

// Counts items, not bytes, so the result lies within 0..statuses.size(). An item already counts
// while Updating, so reaching Updated does not move the gauge again.
int64_t TotalGaugePosition(const std::vector<TUpdateItemStatus>& statuses) {
  return std::count_if(statuses.begin(), statuses.end(), [](TUpdateItemStatus s) {
    return s == TUpdateItemStatus::DownloadError || s == TUpdateItemStatus::Updating ||
           s == TUpdateItemStatus::UpdateFailed || s == TUpdateItemStatus::Updated;
  });
}

// For a width of 12 the tags run 0, 5, 10 and back to 0, as 15 is past 11. A width of 1 or less
// gives 0.
int NextStripTag(int tag, int width) {
  const int next = tag + 5;
  return next >= width - 1 || next < 0 ? 0 : next;
}

TStripCopies StripColumns(int width, int tag) {
  TStripCopies c;
  if (width <= 0) return c;
  // Each pair of copies covers the whole width. For width 10 and tag 3, the left pair moves 7
  // columns from 3 to 0 and 3 from 0 to 7; the mirrored pair moves 3 from 7 to 0 and 7 from 0 to
  // 3. At tag 0 one copy of each pair has a count of 0, which the drawing must accept.
  const int t = std::clamp(tag, 0, width - 1);
  // The strip rotated left by t: its columns t.. first, then 0..t.
  c.left[0] = {t, 0, width - t};
  c.left[1] = {0, width - t, t};
  // The mirror rotated right by t: its last t columns first.
  c.mirrored[0] = {width - t, 0, t};
  c.mirrored[1] = {0, t, width - t};
  return c;
}

std::wstring UpdateListTitle(const std::wstring& commonVersion) {
  return L"Update List  (Common Control: " + commonVersion + L")";
}

std::string UpdaterLogLine(const std::vector<std::wstring>& fields) {
  std::wstring line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += L'\t';
    const std::wstring& f = fields[i];
    for (size_t k = 0; k < f.size(); ++k) {
      const wchar_t ch = f[k];
      if (ch == L'\r') {
        line += L"\\n";
        // Takes the LF of a CR LF along, so the pair is written as one "\n", not two.
        if (k + 1 < f.size() && f[k + 1] == L'\n') ++k;
      } else if (ch == L'\n') {
        line += L"\\n";
      } else if (ch == L'\t') {
        // A TAB kept here would read as a field boundary.
        line += L' ';
      } else {
        line += ch;
      }
    }
  }
  return WideToUtf8(line) + "\n";
}

TNoUpdateView NoUpdateView(const TUpdateRecord& record) {
  TNoUpdateView v;
  // Tested before the refused items: any error code other than 0 gives the connection message,
  // even if Refused holds entries.
  if (record.ErrorCode.load() != 0) {
    v.Problem = true;
    v.Text =
        L"Can't connect to server: \r\n\r\nThe server may be busy or in adjustment, or\r\n"
        L"your network is not connected properly!";
    return v;
  }
  if (record.Refused.empty()) {
    v.Text = L"There are no updates available at this moment.\r\nYour product is up-to-date.";
    return v;
  }
  // The panel has room for a few lines: the first names, then a count.
  constexpr size_t kNamesShown = 3;
  v.Problem = true;
  v.Text = record.Refused.size() == 1 ? L"The update offers an item that was refused, as it would be placed outside "
                                        L"the program folder:"
                                      : L"The update offers " + std::to_wstring(record.Refused.size()) +
                                            L" items that were refused, as they would be placed outside the program "
                                            L"folder:";
  for (size_t i = 0; i < record.Refused.size() && i < kNamesShown; ++i) {
    std::wstring name = record.Refused[i].Name;
    // A line break inside a name would otherwise add lines to the panel.
    for (wchar_t& c : name)
      if (c < 0x20) c = L' ';
    if (name.size() > 40) name = name.substr(0, 40) + L"...";
    v.Text += L"\r\n" + name;
  }
  // With 5 refused items, three are named and "and 2 more" follows.
  if (record.Refused.size() > kNamesShown)
    v.Text += L"\r\nand " + std::to_wstring(record.Refused.size() - kNamesShown) + L" more";
  return v;
}

}  // namespace update
