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

}  // namespace uninstall
