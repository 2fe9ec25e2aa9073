/*
 * Converts between index entries and the text that ties each backup name to the path it came from.
 * DecodeInfo cuts the decoded text into lines and gives each nonblank one to ParseLine, which
 * either fills an entry or states a reason, so a bad line costs only itself. EncodeInfo and
 * AppendInfoLine both build on FormatInfoLine, so a line appended alone has the same form as one
 * in a whole index.
 */
#include "uninstall/remove/backup_index.h"

#include "base/text.h"
#include "uninstall/remove/removal_plan.h"
using namespace base;

namespace uninstall {

namespace {

// The name ends at the second quote, but the path runs to the last quote of the line. On false the
// entry may already hold a name, so the caller must drop it.
bool ParseLine(const std::wstring& raw, TInfoEntry& entry, std::wstring& reason) {
  if (raw.size() > kMaxInfoLine) {
    reason = L"line too long";
    return false;
  }
  const std::wstring line = Trim(raw);
  if (line.size() < 2 || line.front() != L'"' || line.back() != L'"') {
    reason = L"not enclosed in quotes";
    return false;
  }
  // The last character is a quote, so the search cannot fail; finding that last one means the line
  // has only one quoted part.
  const size_t nameEnd = line.find(L'"', 1);
  if (nameEnd == line.size() - 1) {
    reason = L"no \"=\" after the backup name";
    return false;
  }
  entry.BackupName = Trim(std::wstring_view(line).substr(1, nameEnd - 1));
  size_t pos = nameEnd + 1;
  while (pos < line.size() && line[pos] == L' ') ++pos;
  if (pos >= line.size() || line[pos] != L'=') {
    reason = L"no \"=\" after the backup name";
    return false;
  }
  const size_t pathStart = line.find(L'"', pos + 1);
  if (pathStart == std::wstring::npos || pathStart == line.size() - 1) {
    reason = L"no quoted path";
    return false;
  }
  // For `"a"="C:\x"` the size is 10 and pathStart is 4, so 10 - 2 - 4 = 4 characters are taken:
  // `C:\x`.
  entry.Path = Trim(std::wstring_view(line).substr(pathStart + 1, line.size() - 2 - pathStart));
  if (!IsPlainBackupName(entry.BackupName)) {
    reason = L"backup name is not a plain file name";
    return false;
  }
  // Where the path may lead is the restore's one check (restore_target.h),
  // made of every line it is given.
  return true;
}

}  // namespace

std::wstring FormatInfoLine(const TInfoEntry& entry) {
  return L"\"" + entry.BackupName + L"\"=\"" + entry.Path + L"\"\r\n";
}

std::string EncodeInfo(const std::vector<TInfoEntry>& entries) {
  std::wstring text;
  for (const auto& e : entries) text += FormatInfoLine(e);
  return EncodeText(text, TTextEncoding::Utf16LE);
}

TInfoContent DecodeInfo(std::string_view bytes) {
  TInfoContent content;
  const std::wstring text = DecodeText(bytes);
  size_t pos = 0, lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(pos, end - pos);
    pos = end;
    // CR LF is passed as one line end, and a lone CR or LF ends a line too. Blank lines are still
    // counted, so reported numbers match the text.
    if (pos < text.size() && text[pos] == L'\r') ++pos;
    if (pos < text.size() && text[pos] == L'\n') ++pos;
    ++lineNo;
    if (Trim(line).empty()) continue;
    TInfoEntry entry;
    std::wstring reason;
    if (ParseLine(line, entry, reason)) {
      content.Entries.push_back(std::move(entry));
    } else {
      content.Problems.push_back({lineNo, reason});
    }
  }
  return content;
}

bool IsPlainBackupName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name)
    if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'"') return false;
  return true;
}

std::wstring EscapeRecordKey(std::wstring_view path) {
  std::wstring key(path);
  // `C:\a=b` becomes `C:\a?b`; Windows allows no `?` in a file name, so the result cannot match
  // another real path.
  for (wchar_t& c : key)
    if (c == L'=') c = L'?';
  return key;
}

bool AppendInfoLine(TRemovalFs& fs, const std::wstring& infoFile, const TInfoEntry& entry) {
  const std::string bytes = EncodeInfo({entry});
  // The BOM leads the file once, however many lines follow it.
  constexpr size_t kBom = 2;
  // With fewer than two bytes, substr(kBom) below would throw.
  if (infoFile.empty() || bytes.size() < kBom) return false;
  return fs.Append(infoFile, bytes.substr(0, kBom), bytes.substr(kBom));
}

std::wstring PrepareBackupRecord(TRemovalFs& fs, const std::wstring& backUpDir) {
  const std::wstring folder = JoinBackupPath(backUpDir, L"FileDelBk");
  if (!fs.EnsureFolder(folder)) return {};
  const std::wstring record = folder + L"\\BackupRecord.ini";
  if (fs.Attributes(record) == base::kNoFileAttributes && !fs.CreateNew(record, "\xFF\xFE")) return {};
  return record;
}

}  // namespace uninstall
