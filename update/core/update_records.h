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

namespace update {

enum TUpdateItemType : uint8_t {
  kFileType = 0,
  kServiceType = 1,
  kDllObjType = 2,
  kDriverType = 3,
  kSQLType = 4,
  kRegType = 5,
  kOperationType = 6,
};

// An item's place in the update run; the numbers are those the updater's
// list and the stored records use.
enum class TUpdateItemStatus : uint8_t {
  NotUpdated = 0,
  Downloading = 1,
  DownloadError = 2,
  Downloaded = 3,
  Updating = 4,
  UpdateFailed = 5,
  Updated = 6,
};

// "Not Updated" ... "Updated"; "" for a number outside the table.
const wchar_t* UpdateStatusText(TUpdateItemStatus status);

// Where a check and the run after it stand. The number travels as the
// WParam of the state message to the windows.
enum class TUpdateState : uint8_t {
  Idle = 0,
  Checking = 1,
  Available = 2,
  Updating = 3,
  Finished = 4,
  // Nothing to update, stopped, or failed: ErrorCode tells a failed check.
  Nothing = 5,
};

// One update item. Status, Received and ItemSize are written by the download
// worker's events and read by the run thread and the windows at once.
struct tAG_UpdateData {
  std::atomic<TUpdateItemStatus> Status{TUpdateItemStatus::NotUpdated};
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
  // One item by name, without regard to ASCII case (a scan: for single
  // lookups, never once per item).
  TUpdateItemEntry* Find(std::wstring_view name);
};

// ErrorCode of a check whose description could not be fetched, or whose
// answer was no update description.
constexpr int32_t kUpdateErrorOffline = 1024;

// An item the check will not offer, with the reason.
struct TRefusedItem {
  std::wstring Name;
  std::wstring Reason;
};

// One check and the run after it, apart from the window and the network:
// what the description offers, and where the two stand.
struct TUpdateRecord : TUpdateDescription {
  std::atomic<TUpdateState> State{TUpdateState::Idle};
  std::atomic<int32_t> ErrorCode{0};
  // Why the check or the run failed, for a message.
  std::wstring ErrorText;
  // Items of the description refused for an unsafe place.
  std::vector<TRefusedItem> Refused;
  // The program folder (with its trailing backslash) and the site used when
  // the description names no base URL: the product profile's.
  std::wstring AppFolder;
  std::wstring UpdateSiteUrl;
  // The item the run is downloading or installing; null between items.
  std::atomic<tAG_UpdateData*> CurrentItem{nullptr};

  // The description was not fetched: State is Nothing, but nothing is known
  // to be up to date.
  bool CheckFailed() const { return ErrorCode.load() == kUpdateErrorOffline; }
};

// Sets one item field from a key of an item section. A value that cannot
// be read as its type leaves the field as it was. False for an unknown key
// or an unreadable value.
bool SetUpdateItemField(tAG_UpdateData& item, std::wstring_view key, std::wstring_view value);

// Appends what the text holds to `info` (the caller empties it first).
// Items are those named in "UpdateItems" that have a section of their own,
// in the order of their sections. One pass, however many items: a section
// is found by its name in a table, never by a scan. False when the text is
// no update description at all: none of "Common Version", "UpdateItems",
// "UpdateUrl", "Description" is there (an error page, a captive portal's
// answer, garbage), which must not read as "nothing to update".
bool ParseUpdateInfoText(TUpdateDescription& info, std::wstring_view text);
// The same from the bytes of the download: UTF-8 with or without BOM, or
// UTF-16LE with BOM; other bytes as the ANSI code page.
bool ParseUpdateInfoBytes(TUpdateDescription& info, std::string_view bytes);

// "CRC32" values: unsigned decimal up to 4294967295, a negative decimal down
// to -2147483648 (the 32-bit pattern), "$" or "0x" and up to 8 hex digits.
bool ParseCrc32Text(std::wstring_view text, uint32_t& crc);
// "True"/"False" in any letter case, or a number (non-zero is true).
bool ParseBoolText(std::wstring_view text, bool& value);
// An item type name in any letter case; false for a name outside the table.
bool ParseItemTypeText(std::wstring_view text, uint8_t& type);

}  // namespace update
