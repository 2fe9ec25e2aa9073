/*
 * Reads the INI text of an update description into a TUpdateDescription and converts its single
 * values. ParseUpdateInfoBytes decodes the download for ParseUpdateInfoText, which goes over the
 * sections twice: first the four fixed ones, gathering the item names, then the sections bearing
 * those names, whose keys SetUpdateItemField puts into a fresh tAG_UpdateData. The value parsers
 * write their output just on success, so an unreadable value leaves the record's default standing.
 */
#include "update/core/update_records.h"

#include <unordered_set>

#include "base/ini_text.h"
#include "base/number.h"
#include "base/text.h"
using namespace base;

namespace update {

namespace {

const std::wstring_view kCommonVersion = L"Common Version";
const std::wstring_view kDescription = L"Description";
const std::wstring_view kUpdateUrl = L"UpdateUrl";
const std::wstring_view kUpdateItems = L"UpdateItems";

// These names are reserved: a section bearing one is not taken for an item, even when
// "UpdateItems" lists it.
bool IsNamedSection(std::wstring_view name) {
  return AsciiSameText(name, kCommonVersion) || AsciiSameText(name, kDescription) || AsciiSameText(name, kUpdateUrl) ||
         AsciiSameText(name, kUpdateItems);
}

// Gives -1 for other characters, so a caller must test the sign before casting to unsigned.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

const wchar_t* UpdateStatusText(TUpdateItemStatus status) {
  static const wchar_t* const kTexts[] = {L"Not Updated", L"Downloading",   L"Download Error", L"Downloaded",
                                          L"Updating...", L"Update Failed", L"Updated"};
  // As an unsigned byte the number needs an upper bound alone. The table's order must follow
  // TUpdateItemStatus.
  const auto n = static_cast<uint8_t>(status);
  return n < 7 ? kTexts[n] : L"";
}

// Frees the items' data too, so pointers got from Find, or a TUpdateRecord's CurrentItem, must not
// be used afterwards.
void TUpdateDescription::Clear() {
  TotalVersion.clear();
  UpdateUrl.clear();
  Description.clear();
  UpdateItems.clear();
}

// The pointer leads into the vector: it holds until UpdateItems grows or is cleared.
TUpdateItemEntry* TUpdateDescription::Find(std::wstring_view name) {
  for (auto& e : UpdateItems)
    if (AsciiSameText(e.Name, name)) return &e;
  return nullptr;
}

bool ParseCrc32Text(std::wstring_view text, uint32_t& crc) {
  std::wstring t = Trim(text);
  std::wstring_view v = t;
  bool hex = false;
  // A lone "$" leaves no digits and fails below; a lone "0x" is too short for the hex branch and
  // fails as a decimal at its "x".
  if (!v.empty() && v[0] == L'$') {
    v.remove_prefix(1);
    hex = true;
  } else if (v.size() > 2 && v[0] == L'0' && (v[1] == L'x' || v[1] == L'X')) {
    v.remove_prefix(2);
    hex = true;
  }
  if (hex) {
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
    if (v.empty() || v.size() > 8) return false;
    uint32_t value = 0;
    for (wchar_t c : v) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    crc = value;
    return true;
  }
  bool negative = false;
  if (!v.empty() && (v[0] == L'-' || v[0] == L'+')) {
    negative = v[0] == L'-';
    v.remove_prefix(1);
  }
  // Ten digits stay far within 64 bits, so the range checks after the loop see the true value.
  // Leading zeros count towards the ten.
  if (v.empty() || v.size() > 10) return false;
  uint64_t value = 0;
  for (wchar_t c : v) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
  }
  if (negative) {
    if (value > 2147483648ull) return false;
    // Two's complement: -1 becomes 0xFFFFFFFF and -2147483648 becomes 0x80000000.
    crc = static_cast<uint32_t>(0x100000000ull - value);
    return true;
  }
  if (value > 0xFFFFFFFFull) return false;
  crc = static_cast<uint32_t>(value);
  return true;
}

bool ParseBoolText(std::wstring_view text, bool& value) {
  std::wstring t = Trim(text);
  if (AsciiSameText(t, L"True")) {
    value = true;
    return true;
  }
  if (AsciiSameText(t, L"False")) {
    value = false;
    return true;
  }
  int64_t n = 0;
  if (!TryStrToInt64(t, n)) return false;
  value = n != 0;
  return true;
}

bool ParseItemTypeText(std::wstring_view text, uint8_t& type) {
  // The index found is stored as the type, so the order must match TUpdateItemType: "DriverType"
  // gives 3.
  static const wchar_t* const kNames[] = {L"FileType", L"ServiceType", L"DllObjType",   L"DriverType",
                                          L"SQLType",  L"RegType",     L"OperationType"};
  std::wstring t = Trim(text);
  for (uint8_t i = 0; i < 7; ++i) {
    if (AsciiSameText(t, kNames[i])) {
      type = i;
      return true;
    }
  }
  return false;
}

// Text fields take the value untrimmed. LocalPath, LocalVer, Unselected, Status and Refused have
// no key here, so a description cannot set them.
bool SetUpdateItemField(tAG_UpdateData& item, std::wstring_view key, std::wstring_view value) {
  auto is = [&](std::wstring_view name) { return AsciiSameText(key, name); };
  std::wstring v(value);
  if (is(L"ItemSize")) {
    int64_t n = 0;
    // A negative size is refused because a DeclaredSize below 0 stands for "none given".
    if (!TryStrToInt64(Trim(v), n) || n < 0) return false;
    item.DeclaredSize = n;
    item.ItemSize = n;
    return true;
  }
  if (is(L"ItemType")) return ParseItemTypeText(v, item.ItemType);
  if (is(L"ExtInfo")) return item.ExtInfo = v, true;
  if (is(L"Version")) return item.Version = v, true;
  if (is(L"CommandLine")) return item.CommandLine = v, true;
  if (is(L"MD5")) return item.MD5 = v, true;
  if (is(L"CRC32")) return ParseCrc32Text(v, item.CRC32);
  if (is(L"Revision")) return item.Revision = v, true;
  if (is(L"ItemPath")) return item.ItemPath = v, true;
  if (is(L"SavePath")) return item.SavePath = v, true;
  if (is(L"Description")) return item.Description = v, true;
  if (is(L"UpdatedTime")) return item.UpdatedTime = v, true;
  if (is(L"Packed")) return ParseBoolText(v, item.Packed);
  if (is(L"NeedExecute")) return ParseBoolText(v, item.NeedExecute);
  return false;
}

bool ParseUpdateInfoText(TUpdateDescription& info, std::wstring_view text) {
  if (!text.empty() && text[0] == 0xFEFF) text.remove_prefix(1);
  const std::vector<TIniText::SectionEntry> sections = TIniText(text).AllSections();
  bool described = false;
  std::unordered_set<std::wstring> named;  // lower-cased names of "UpdateItems"
  // This pass must end before items are built, since "UpdateItems" may follow the sections it
  // names.
  for (const TIniText::SectionEntry& section : sections) {
    if (AsciiSameText(section.name, kCommonVersion)) {
      for (const auto& [key, value] : section.values)
        if (AsciiSameText(key, L"TotalVersion")) info.TotalVersion = value;
    } else if (AsciiSameText(section.name, kDescription)) {
      for (const auto& pair : section.values) info.Description.push_back(pair.second);
    } else if (AsciiSameText(section.name, kUpdateUrl)) {
      for (const auto& pair : section.values) info.UpdateUrl.push_back(pair.second);
    } else if (AsciiSameText(section.name, kUpdateItems)) {
      for (const auto& pair : section.values)
        if (!pair.second.empty()) named.insert(AsciiLower(pair.second));
    } else {
      continue;
    }
    // One fixed section is enough, even if none of its keys was used.
    described = true;
  }
  // Sections come once each (the first of a name wins), so no item is met
  // twice.
  for (const TIniText::SectionEntry& section : sections) {
    if (section.name.empty() || IsNamedSection(section.name) || !named.count(AsciiLower(section.name))) continue;
    auto data = std::make_unique<tAG_UpdateData>();
    // The result is ignored: an unknown key or a bad value does not drop the item. With
    // "ItemSize=abc" it stays, its DeclaredSize still -1.
    for (const auto& [key, value] : section.values) SetUpdateItemField(*data, key, value);
    info.UpdateItems.push_back({section.name, std::move(data)});
  }
  return described;
}

bool ParseUpdateInfoBytes(TUpdateDescription& info, std::string_view bytes) {
  return ParseUpdateInfoText(info, DecodeText(bytes, 65001));
}

}  // namespace update
