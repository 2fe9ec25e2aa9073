/*
 * Builds display and clipboard strings from one uninstall record, and picks the path a complete
 * uninstall starts from. The item text, the property pane and the hint all take their size from
 * EstimatedSizeText, so they agree, while AllInfoText prints the stored number. The pane is
 * addressed by tab and row, and PropertyLabel and PropertyValue must keep the same order. Nothing
 * is kept between calls.
 */
#include "uninstall/programs/program_texts.h"

#include <cstdint>

#include "base/reg_vocabulary.h"
#include "shell/helpers/text_helpers.h"
#include "shell/programs/installed_programs.h"
using namespace shell;

namespace uninstall {

namespace {

std::wstring OrNa(const std::wstring& value) { return value.empty() ? L"N/A" : value; }

// The update flag is tested first, so an update without an uninstall command is still called an
// update rather than an invalid entry.
std::wstring InstalledType(const tAG_UnInstData& r) {
  if (r.IsSystemUpdate) return L"Windows Updates";
  if (r.UninstallString.empty()) return L"Invalid Uninstall Entry";
  return L"Normally Installed";
}

}  // namespace

std::wstring EstimatedSizeText(const tAG_UnInstData& record) {
  // An entry without the value reads as 0: nothing is known, and "0 Byte"
  // would say the program takes no room at all.
  if (record.EstimatedSize <= 0) return {};
  // Widening before the multiplication matters: 2097152 kilobytes are 2147483648 bytes, one more
  // than a signed 32-bit number holds.
  return FormatByteSize(static_cast<double>(static_cast<int64_t>(record.EstimatedSize) * 1024));
}

std::wstring ProgramItemText(int mode, const tAG_UnInstData& record) {
  if (mode != 0) return record.DisplayName;
  std::wstring text = record.DisplayName;
  // Added as a character, because a string literal holding only NUL would append nothing. Both
  // separators stay when the size is empty, so the publisher is still the third part. Readers must
  // go by the string's length, not stop at the first NUL.
  text += L'\0';
  text += EstimatedSizeText(record);
  text += L'\0';
  text += record.Publisher;
  return text;
}

std::wstring PropertyTabCaption(int tab) {
  static const wchar_t* const kTabs[3] = {L"Basic Properties", L"Website Link Info", L"More Information"};
  return tab >= 0 && tab < 3 ? kTabs[tab] : L"";
}

std::wstring PropertyLabel(int tab, int row) {
  static const wchar_t* const kLabels[3][4] = {
      {L"Publisher", L"CommandLine", L"Version  :  Install Date", L"Size"},
      {L"Home Page", L"Help Link", L"Update Link", L"Help Telephone"},
      {L"Registry Path", L"Location", L"Description", L"Installed Type"},
  };
  return tab >= 0 && tab < 3 && row >= 0 && row < 4 ? kLabels[tab][row] : L"";
}

std::wstring PropertyValue(int tab, int row, const tAG_UnInstData& r) {
  // Tab 1, row 2 gives 6, the update link, as in PropertyLabel's table. `row` must be 0 to 3, or
  // the sum lands in another tab's values.
  switch (tab * 4 + row) {
    case 0: return OrNa(r.Publisher);
    case 1: return OrNa(r.UninstallString);
    case 2: return OrNa(r.DisplayVersion + L"  -  " + r.InstallDate);
    case 3: return OrNa(EstimatedSizeText(r));
    case 4: return OrNa(r.URLInfoAbout);
    case 5: return OrNa(r.HelpLink);
    case 6: return OrNa(r.URLUpdateInfo);
    case 7: return OrNa(r.HelpTelephone);
    case 8: return OrNa(r.RegPaths.empty() ? std::wstring() : r.RegPaths.front());
    case 9: return OrNa(r.InstallLocation);
    // The icon source stands under "Description": the field itself is
    // never filled.
    case 10: return OrNa(r.IconPath);
    case 11: return InstalledType(r);
    default: return L"";
  }
}

std::wstring ProgramHintText(const tAG_UnInstData& r) {
  std::wstring text = L"Display Name: " + r.DisplayName;
  // The line break goes in front of each added line, so none is left over after the last one.
  const auto line = [&](const wchar_t* label, const std::wstring& value) {
    if (!value.empty()) text += L"\r\n" + std::wstring(label) + value;
  };
  line(L"Install Location: ", r.InstallLocation);
  line(L"Version: ", r.DisplayVersion);
  line(L"Install Date: ", r.InstallDate);
  line(L"Estimated Size: ", EstimatedSizeText(r));
  line(L"Publisher: ", r.Publisher);
  line(L"Help Page: ", r.HelpLink);
  return text;
}

std::wstring CopyInfoValue(int tag, const tAG_UnInstData& r) {
  switch (tag) {
    case 0: return r.DisplayName;
    case 1: return r.Publisher;
    case 2: return r.DisplayVersion;
    case 3: return r.URLInfoAbout;
    case 4: return r.HelpLink;
    case 5: return r.URLUpdateInfo;
    case 6: return r.HelpTelephone;
    case 7: return r.UninstallString;
    case 8: return r.InstallLocation;
    case 10: return AllInfoText(r);
    default: return L"";
  }
}

// Empty values keep their labelled line here, unlike in the hint, so the block has the same lines
// for each program.
std::wstring AllInfoText(const tAG_UnInstData& r) {
  return L"Display Name     : " + r.DisplayName + L"\r\n" + L"Install Location : " + r.InstallLocation + L"\r\n" +
         L"Version          : " + r.DisplayVersion + L"\r\n" + L"Install Date     : " + r.InstallDate + L"\r\n" +
         L"Estimated Size   : " + std::to_wstring(r.EstimatedSize) + L"\r\n" + L"Publisher        : " + r.Publisher +
         L"\r\n" + L"Help Page        : " + r.HelpLink + L"\r\n" + L"Command Line     : " + r.UninstallString;
}

// Only a non-empty command is parsed for its executable. The install location takes over when that
// path is not there, and the final test covers whichever path was kept.
std::wstring CompleteUninstallPath(const tAG_UnInstData& record, TProgramFs& fs) {
  const auto exists = [&](const std::wstring& p) { return fs.IsFile(p) || fs.IsFolder(p); };
  std::wstring path = record.UninstallString.empty()
                          ? std::wstring()
                          : fs.ExecutablePart(record.UninstallString, false, IsWow64Record(record));
  if (!exists(path)) path = record.InstallLocation;
  return exists(path) ? path : std::wstring();
}

}  // namespace uninstall
