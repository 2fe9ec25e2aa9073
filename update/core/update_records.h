#pragma once
// The update description (INI text fetched from the maker's site and kept
// locally as "UpdateInfo.ini") and the records it is read into.
//
// The text is read through TIniText, so it follows that reader's rules
// (first section of a name wins, "key=value" splits at the first '=', ';'
// starts a comment line, a "[" without "]" starts a section named by the
// rest of its line). One leading UTF-8 byte-order mark is skipped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TUpdateItemType : uint8_t {
  kFileType = 0,
  kServiceType = 1,
  kDllObjType = 2,
  kDriverType = 3,
  kSQLType = 4,
  kRegType = 5,
  kOperationType = 6,
};

enum TUpdateItemStatus : uint8_t {
  kStatusNotUpdated = 0,
  kStatusDownloading = 1,
  kStatusDownloadError = 2,
  kStatusDownloaded = 3,
  kStatusUpdating = 4,
  kStatusUpdateFailed = 5,
  kStatusUpdated = 6,
};

// "Not Updated" ... "Updated"; "" for a number outside the table.
const wchar_t* UpdateStatusText(uint8_t status);

// One update item. Status, Received and ItemSize are written by the download
// worker's events and read by the run thread and the windows at once.
struct tAG_UpdateData {
  std::atomic<uint8_t> Status{kStatusNotUpdated};
  uint8_t Duplicate = 0;
  uint8_t Unselected = 0;
  uint8_t ItemType = kFileType;
  bool Packed = false;
  bool NeedExecute = false;
  std::wstring Version;
  std::wstring LocalVer;
  std::wstring Revision;
  std::wstring ItemPath;
  std::wstring SavePath;
  std::wstring LocalPath;
  std::wstring CommandLine;
  std::wstring ExtInfo;
  std::wstring MD5;
  uint32_t CRC32 = 0;
  // The size the description promises ("ItemSize"); -1 when it gives none.
  // Kept apart from ItemSize, which the download replaces by the server's
  // Content-Length, so that the promise can still be checked afterwards.
  int64_t DeclaredSize = -1;
  std::atomic<int64_t> Received{0};
  std::atomic<int64_t> ItemSize{0};
  std::wstring Description;
  std::wstring UpdatedTime;
  // Why the item cannot be installed (its local path would leave the
  // program folder...); such an item is never offered.
  std::wstring Refused;
  // Why the last download or install of the item failed.
  std::wstring Error;
};

struct TUpdateItemEntry {
  std::wstring Name;
  std::unique_ptr<tAG_UpdateData> Data;
};

// What a description holds.
struct TUpdateDescription {
  std::wstring TotalVersion;
  std::vector<std::wstring> UpdateUrl;
  std::vector<std::wstring> Description;
  std::vector<TUpdateItemEntry> UpdateItems;

  void Clear();
  TUpdateItemEntry* Find(std::wstring_view name);
};

// Sets one item field from a key of an item section. A value that cannot
// be read as its type leaves the field as it was. False for an unknown key
// or an unreadable value.
bool SetUpdateItemField(tAG_UpdateData& item, std::wstring_view key, std::wstring_view value);

// Appends what the text holds to `info` (the caller empties it first).
// Items are those named in "UpdateItems" that have a section of their own,
// in the order of their sections.
void ParseUpdateInfoText(TUpdateDescription& info, std::wstring_view text);
// The same from the bytes of the download: UTF-8 with or without BOM, or
// UTF-16LE with BOM; other bytes as the ANSI code page.
void ParseUpdateInfoBytes(TUpdateDescription& info, std::string_view bytes);

// "CRC32" values: unsigned decimal up to 4294967295, a negative decimal down
// to -2147483648 (the 32-bit pattern), "$" or "0x" and up to 8 hex digits.
bool ParseCrc32Text(std::wstring_view text, uint32_t& crc);
// "True"/"False" in any letter case, or a number (non-zero is true).
bool ParseBoolText(std::wstring_view text, bool& value);
// An item type name in any letter case; false for a name outside the table.
bool ParseItemTypeText(std::wstring_view text, uint8_t& type);
