#pragma once
// The `.Info` index of a backup set: one line per backed-up file or folder,
// `"backup name"="former path"` with CR LF, in UTF-16LE with BOM. The
// restore centre reads it back, so it is input there: a backup name must be
// a plain file name in the set's folder, or the line is skipped and
// reported rather than followed somewhere else; the path is checked by the
// restore, as every restore target is. Also the key escape of
// `BackupRecord.ini`. Portable.
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

class TRemovalFs;

struct TInfoEntry {
  std::wstring BackupName;
  std::wstring Path;
};

struct TInfoProblem {
  size_t Line = 0;  // 1-based
  std::wstring Reason;
};

struct TInfoContent {
  std::vector<TInfoEntry> Entries;
  std::vector<TInfoProblem> Problems;
};

// Longest line the reader takes; the longest Windows path plus a name fits.
constexpr size_t kMaxInfoLine = 2 * 32768;

// `"name"="path"` + CR LF.
std::wstring FormatInfoLine(const TInfoEntry& entry);
// The whole file: UTF-16LE with BOM.
std::string EncodeInfo(const std::vector<TInfoEntry>& entries);
// A UTF-16LE or UTF-8 BOM selects that encoding, else the bytes are ANSI.
// Lines that do not parse, or name no plain backup name, are reported,
// never followed.
TInfoContent DecodeInfo(std::string_view bytes);

// A name that stays in the set's folder: not empty, no `\ / :` or `"`,
// not "." or "..", no control characters.
bool IsPlainBackupName(std::wstring_view name);

// `BackupRecord.ini` keys hold full paths; "=" would end the key.
std::wstring EscapeRecordKey(std::wstring_view path);

// Appends one line to a `.Info` index, creating it with its BOM; false when
// the line is not wholly written.
bool AppendInfoLine(TRemovalFs& fs, const std::wstring& infoFile, const TInfoEntry& entry);

// The backup tree's `FileDelBk\BackupRecord.ini`, made ready for a line:
// the folder created, and a missing file created holding only its UTF-16
// BOM (the profile functions keep the encoding a file has). An existing
// record is never replaced. Empty when it cannot be made ready.
std::wstring PrepareBackupRecord(TRemovalFs& fs, const std::wstring& backUpDir);

}  // namespace uninstall
