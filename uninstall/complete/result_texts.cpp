/*
 * Words the outcome of an uninstall and of a restore: registry rows, the total size found, the
 * place of the backup, headlines and detail rows. The removal headline and its rows both go
 * through RemovedRows, so the number of files and folders announced agrees with the rows marked
 * "removed". The functions only read their input and keep nothing between calls.
 */
#include "uninstall/complete/result_texts.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
using namespace base;

namespace uninstall {

// Describes the last path of the item; KeyFlags and ValueNames run parallel to Paths but may be
// shorter. Without a flag the entry counts as a value, and without a value name the path stands
// alone.
std::wstring RegistryRowText(const tAG_RegData& item) {
  if (item.Paths.empty()) return {};
  std::wstring text = item.Paths.back();
  const size_t last = item.Paths.size() - 1;
  const bool isKey = last < item.KeyFlags.size() && item.KeyFlags[last];
  if (!isKey && last < item.ValueNames.size()) {
    const std::wstring& value = item.ValueNames[last];
    text += value.empty() ? std::wstring(L"  [default value]") : L"  [value \"" + value + L"\"]";
  }
  return text;
}

std::wstring RegistryRootText(const tAG_RegData& item) {
  return item.Roots.empty() ? std::wstring() : RootKeyName(item.Roots.back());
}

// A folder's size already covers what lies below it, so a row under another listed folder is not
// added again. With "C:\App" at 500, "C:\App\a.dll" at 200 and "D:\x.txt" at 50, the total is 550.
int64_t FoundFilesTotal(const std::vector<TFoundSize>& rows) {
  int64_t total = 0;
  for (const TFoundSize& row : rows) {
    if (row.Size <= 0) continue;
    const bool counted = std::any_of(rows.begin(), rows.end(), [&](const TFoundSize& other) {
      return other.IsFolder && &other != &row && PathIsBelow(row.Path, other.Path);
    });
    if (!counted) total += row.Size;
  }
  return total;
}

namespace {

// Only 1 takes the singular, so 0 reads "0 services".
std::wstring Count(size_t n, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

}  // namespace

std::wstring BackupLocationText(const TRemovalSummaryInput& in) {
  if (in.BackupBase.empty()) return {};
  // An uncompressed file backup is named by its folder alone, whether or not the registry was
  // saved too.
  if (in.BackupFiles && !in.CompressBackup) return ExtractFilePath(in.BackupBase);
  std::wstring text;
  if (in.BackupFiles && in.CompressBackup) text = in.BackupBase + L".zip";
  // The .Reg file is named only if registry items were removed or kept. For the base "D:\B\App"
  // with both backups and compression, the text is "D:\B\App.zip and D:\B\App.Reg".
  if (in.BackupRegistry && in.RegistryRemoved + static_cast<int>(in.RegistryKept.size()) > 0)
    text += (text.empty() ? L"" : L" and ") + in.BackupBase + L".Reg";
  return text;
}

// Takes the listed rows that a removed path covers, in listed order, then the removed paths that
// were not listed themselves. Listed "C:\App\a" and "C:\App\b" with "C:\App" removed give three
// rows: a, b and the folder.
std::vector<std::wstring> RemovedRows(const std::vector<std::wstring>& listed,
                                      const std::vector<std::wstring>& removed) {
  std::vector<std::wstring> rows;
  for (const std::wstring& row : listed)
    if (std::any_of(removed.begin(), removed.end(), [&](const std::wstring& r) { return PathHasPrefix(row, r); }))
      rows.push_back(row);
  for (const std::wstring& r : removed)
    if (std::none_of(listed.begin(), listed.end(), [&](const std::wstring& row) { return SameScanText(row, r); }))
      rows.push_back(r);
  return rows;
}

std::wstring RemovalSummaryHeadline(const TRemovalSummaryInput& in) {
  // An error replaces the whole summary, so no counts are given. Advice follows only when a backup
  // was refused, and its leading full stop closes the error's sentence.
  if (!in.Error.empty()) {
    std::wstring text = L"Nothing was removed: " + in.Error;
    if (in.Refusal == TBackupRefusal::Folder)
      text +=
          L".\r\n\r\nTo remove the program without a backup, untick \"Back up registry settings\" and \"Back up all "
          L"related files\".\r\nTo keep the backups, " +
          (in.BackUpDir.empty() ? std::wstring(L"the backup folder") : in.BackUpDir) +
          L" must be writable: start the uninstaller from a folder you can write to.";
    if (in.Refusal == TBackupRefusal::Registry)
      text += L".\r\n\r\nTo remove the program without a registry backup, untick \"Back up registry settings\".";
    return text;
  }
  const size_t kept = in.Kept.size() + in.RegistryKept.size();
  const size_t removed = RemovedRows(in.Listed, in.Removed).size();
  std::wstring text = L"Removed " + Count(removed, L"file or folder", L"files and folders") + L" and " +
                      Count(static_cast<size_t>(in.RegistryRemoved), L"registry item", L"registry items");
  if (!in.ServicesDeleted.empty()) text += L", " + Count(in.ServicesDeleted.size(), L"service", L"services");
  text +=
      kept == 0 ? std::wstring(L"; nothing was kept.") : L"; " + Count(kept, L"item was", L"items were") + L" kept.";
  if (in.Cancelled) text += L" The removal was stopped before the end.";
  const std::wstring backup = BackupLocationText(in);
  text += backup.empty() ? std::wstring(L" No backup was made.") : L" Backup: " + backup;
  return text;
}

// The order here is the order of the rows: kept files, kept registry items, deleted services, then
// removals.
std::vector<TSummaryRow> RemovalSummaryRows(const TRemovalSummaryInput& in) {
  std::vector<TSummaryRow> rows;
  for (const TRemovalKept& k : in.Kept) rows.push_back({k.Path, L"kept: " + k.Reason});
  for (const TRemovalKept& k : in.RegistryKept) rows.push_back({k.Path, L"kept: " + k.Reason});
  for (const std::wstring& s : in.ServicesDeleted) rows.push_back({s, L"service deleted"});
  for (const std::wstring& r : RemovedRows(in.Listed, in.Removed)) rows.push_back({r, L"removed"});
  return rows;
}

// Gathers the problems first, because whether there are any decides between the "Everything came
// back" ending and the list of what is missing.
std::wstring RestoreSummaryText(const std::wstring& what, const TRestoreSummaryInput& in, size_t maxItems) {
  std::vector<std::wstring> problems;
  for (const TRemovalKept& k : in.Kept) problems.push_back(k.Path + L": " + k.Reason);
  // Import 1 is success and is worded further down; 2 and 3 are problems, and other values add no
  // text.
  if (in.Import == 2) problems.push_back(L"the registry backup was imported in part");
  if (in.Import == 3) problems.push_back(L"the registry backup could not be imported");
  for (const TRemovalKept& s : in.ServicesAfterRestart) problems.push_back(L"service " + s.Path + L": " + s.Reason);
  if (in.Cancelled) problems.push_back(L"the restore was stopped before the end");

  std::wstring text = what + L": " + Count(in.Restored.size(), L"file or folder", L"files and folders") + L" restored";
  if (in.Import == 1) text += L", the registry backup imported";
  if (!in.ServicesRestored.empty())
    text += L", " + Count(in.ServicesRestored.size(), L"service", L"services") + L" registered again";
  text += L".";
  std::wstring later;
  // Replaced copies still in use are no problem: they only add this line, which also follows an
  // otherwise complete restore. One copy reads "1 copy it replaced is still in use and goes", two
  // read "are" and "go".
  if (!in.LeftForNextStart.empty())
    later = L"\r\n" + Count(in.LeftForNextStart.size(), L"copy it replaced is", L"copies it replaced are") +
            L" still in use and go" + (in.LeftForNextStart.size() == 1 ? L"es" : L"") + L" when Windows starts next.";
  if (problems.empty()) {
    text += in.SetRemoved ? L"\r\nEverything came back; the backup was removed." : L"\r\nEverything came back.";
    return text + later;
  }
  text += later;
  text += L"\r\nNot restored (kept in the backup):";
  for (size_t i = 0; i < problems.size() && i < maxItems; ++i) text += L"\r\n" + problems[i];
  // With 7 problems and maxItems 5, five are listed and "(and 2 more)" follows. The test also
  // keeps the unsigned subtraction from wrapping.
  if (problems.size() > maxItems) text += L"\r\n(and " + std::to_wstring(problems.size() - maxItems) + L" more)";
  return text;
}

}  // namespace uninstall
