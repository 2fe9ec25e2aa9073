/*
 * Builds the restore centre's row lists from the backup folders and from the record store the
 * caller passes in. The two folder scans start from one listing with attributes, filter it by
 * extension or by a folder's index, and order it by upper-cased name. The record scan instead
 * starts from the stored keys and looks for the file behind each one; it alone changes something,
 * dropping stale keys and saving the store.
 */
#include "uninstall/restore/backup_rows.h"

#include <algorithm>

#include "base/path_text.h"
#include "shell/settings/ini_store.h"
using namespace base;

namespace uninstall {

namespace {

// Folds only a to z, which is enough for the extensions compared here; other letters keep their
// case and so also sort by it. Used for comparing, while rows keep the name as listed.
std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return s;
}

std::wstring Extension(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

// A folder's entries with their attributes; an entry gone since the
// listing is left out.
struct TListed {
  std::wstring Name;
  uint32_t Attributes = 0;
};
std::vector<TListed> ListWithAttributes(TRemovalFs& fs, const std::wstring& folder) {
  std::vector<std::wstring> names;
  fs.ListFolder(folder, names);
  std::vector<TListed> listed;
  for (std::wstring& name : names) {
    const uint32_t a = fs.Attributes(folder + L"\\" + name);
    if (a != kNoFileAttributes) listed.push_back({std::move(name), a});
  }
  return listed;
}

}  // namespace

std::vector<TBackupRow> RegistryBackupRows(TRemovalFs& fs, const std::wstring& regScanFolder) {
  std::vector<TBackupRow> rows;
  for (const TListed& e : ListWithAttributes(fs, regScanFolder)) {
    if ((e.Attributes & kAttrDirectory) || Upper(Extension(e.Name)) != L".REG") continue;
    const std::wstring path = regScanFolder + L"\\" + e.Name;
    rows.push_back({e.Name, path, false, std::max<int64_t>(fs.FileSize(path), 0), L""});
  }
  std::sort(rows.begin(), rows.end(),
            [](const TBackupRow& a, const TBackupRow& b) { return Upper(a.Name) < Upper(b.Name); });
  return rows;
}

std::vector<TBackupRow> RecordBackupRows(TRemovalFs& fs, shell::TIniStore& record, TBackupPage page) {
  std::vector<TBackupRow> rows;
  if (page != kPageJunk && page != kPageDuplicate) return rows;
  const std::wstring section = page == kPageJunk ? L"Junk File" : L"Duplicate File";
  bool forgot = false;
  for (const auto& [key, value] : record.ReadSection(section)) {
    std::wstring path = key;
    // No Windows file name can hold "?", so each one in a key stands for "=", which would end the
    // key in an ini line.
    std::replace(path.begin(), path.end(), L'?', L'=');
    if (!fs.IsFile(path)) {
      // Deleted by the stored key, not by the decoded path, which differs once a "=" is in it.
      record.DeleteKey(section, key);  // the backup is gone: so is its record
      forgot = true;
      continue;
    }
    rows.push_back({ExtractFileName(path), path, false, record.ReadInteger(section, key, -1), L""});
  }
  if (forgot) record.Save();
  return rows;
}

std::vector<TBackupRow> UninstallBackupRows(TRemovalFs& fs, const std::wstring& smartScanFolder) {
  std::vector<TBackupRow> rows;
  std::vector<TListed> entries = ListWithAttributes(fs, smartScanFolder);
  std::sort(entries.begin(), entries.end(),
            [](const TListed& a, const TListed& b) { return Upper(a.Name) < Upper(b.Name); });
  std::vector<std::wstring> paired;
  // Walked backwards for the descending order. It also brings "X.zip" before "X.Reg", so a full
  // pair's row carries the `.zip` name.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const std::wstring path = smartScanFolder + L"\\" + e->Name;
    if (e->Attributes & kAttrDirectory) {
      if (!(e->Attributes & kAttrReparsePoint) && fs.IsFile(path + L"\\" + e->Name + L".Info"))
        rows.push_back({e->Name, path + L"\\", true, BackupFolderSize(fs, path), L"Files and registry"});
      continue;
    }
    const std::wstring ext = Upper(Extension(e->Name));
    if (ext != L".ZIP" && ext != L".REG") continue;
    const std::wstring base = Upper(WithoutExtension(e->Name));
    if (std::find(paired.begin(), paired.end(), base) != paired.end()) continue;
    paired.push_back(base);
    // A pair shows as one row: its size is both files'.
    const std::wstring stem = smartScanFolder + L"\\" + WithoutExtension(e->Name);
    int64_t size = 0;
    bool archive = false;
    // Both partners are probed whichever one was listed: a 500-byte `.zip` and a 20-byte `.Reg`
    // give 520 and "Archive". A negative size means no such file and adds nothing.
    for (const wchar_t* partner : {L".zip", L".Reg"}) {
      const int64_t bytes = fs.FileSize(stem + partner);
      if (bytes < 0) continue;
      size += bytes;
      archive = archive || partner[1] == L'z';
    }
    rows.push_back({e->Name, smartScanFolder + L"\\", false, size, archive ? L"Archive" : L"Registry"});
  }
  return rows;
}

int64_t BackupFolderSize(TRemovalFs& fs, const std::wstring& folder) {
  int64_t total = 0;
  WalkRemovalTree(fs, folder, [&](const std::wstring& path, uint32_t attributes) {
    if (attributes & kAttrDirectory) return;
    const int64_t bytes = fs.FileSize(path);
    // A file whose size can't be read comes back negative and must not lower the total.
    if (bytes > 0) total += bytes;
  });
  return total;
}

}  // namespace uninstall
