/*
 * Answers a scanner's file-system questions from in-memory maps, so nothing is read from disk. The
 * constructor fills in the shell folders, a test adds its own entries through the Add and Set
 * methods, and the overrides then look them up. Paths are stored and looked up under one folded
 * key, so both sides agree on what counts as the same path. Entries, links, short and long names
 * and attribute bits are separate tables, and setting one mostly leaves the others alone.
 */
#pragma once
// A file system and shell made of tables, for the leftover scanner: a
// Wine-like set of shell folders, files with sizes, shortcuts with their
// targets and kinds, and 8.3 names.
#include <map>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "base/text.h"
#include "guard/scan_fs.h"

class FakeScanFs : public guard::TScanFs {
 public:
  FakeScanFs() {
    const std::pair<int, const wchar_t*> folders[] = {
        {guard::kCsidlWindows, L"C:\\windows"},
        {guard::kCsidlSystem, L"C:\\windows\\system32"},
        {guard::kCsidlSystemX86, L"C:\\windows\\syswow64"},
        {guard::kCsidlProgramFiles, L"C:\\Program Files"},
        {guard::kCsidlProgramFilesX86, L"C:\\Program Files (x86)"},
        {guard::kCsidlProgramFilesCommon, L"C:\\Program Files\\Common Files"},
        {guard::kCsidlProgramFilesCommonX86, L"C:\\Program Files (x86)\\Common Files"},
        {guard::kCsidlProfile, L"C:\\users\\me"},
        {guard::kCsidlAppData, L"C:\\users\\me\\AppData\\Roaming"},
        {guard::kCsidlLocalAppData, L"C:\\users\\me\\AppData\\Local"},
        {guard::kCsidlStartMenu, L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
        {guard::kCsidlPrograms, L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {guard::kCsidlStartup, L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {guard::kCsidlSendTo, L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
        {guard::kCsidlNetHood, L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
        {guard::kCsidlPrintHood, L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
        {guard::kCsidlCommonAppData, L"C:\\ProgramData"},
        {guard::kCsidlCommonStartMenu, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
        {guard::kCsidlCommonPrograms, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {guard::kCsidlCommonStartup, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
        {guard::kCsidlDesktop, L"C:\\users\\me\\Desktop"},
        {guard::kCsidlCommonDesktop, L"C:\\users\\Public\\Desktop"},
        {guard::kCsidlPersonal, L"C:\\users\\me\\Documents"},
        {guard::kCsidlCommonDocuments, L"C:\\users\\Public\\Documents"},
        {guard::kCsidlFavorites, L"C:\\users\\me\\Favorites"},
        {guard::kCsidlCommonFavorites, L"C:\\users\\Public\\Favorites"},
    };
    for (const auto& [csidl, path] : folders) {
      csidl_[csidl] = path;
      // The folder also needs an entry of its own: the csidl table alone would give its path while
      // Attributes reported it missing.
      AddFolder(path);
    }
  }

  void AddFolder(const std::wstring& path) {
    for (size_t cut = path.find(L'\\', 3); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
      entries_[Key(path.substr(0, cut))] = {path.substr(0, cut), true, 0};
    entries_[Key(path)] = {path, true, 0};
  }
  void AddFile(const std::wstring& path, int64_t size = 10) {
    // The parents come along, so a test need not add them before the file.
    AddFolder(path.substr(0, path.rfind(L'\\')));
    entries_[Key(path)] = {path, false, size};
  }
  void AddLink(const std::wstring& path, const std::wstring& target, shell::TShortcutKind kind) {
    AddFile(path, 1000);
    links_[Key(path)] = {target, kind};
  }
  // A spelling whose long form the system will not give back.
  void SetNoLongForm(const std::wstring& path) { longs_[Key(path)] = L""; }
  // Fills both directions but adds no entry: Attributes or FileSize asked with the short form does
  // not get translated to the long one.
  void SetShort(const std::wstring& path, const std::wstring& shortForm) {
    shorts_[Key(path)] = shortForm;
    longs_[Key(shortForm)] = path;
  }
  // Changes only the path handed out for the csidl. The new folder has no entry until it is added,
  // and the old one keeps its entries.
  void SetFolder(int csidl, const std::wstring& path) { csidl_[csidl] = path; }
  // Further bits of an entry (hidden, system, a link) beside its kind.
  void SetAttributes(const std::wstring& path, uint32_t bits) { bits_[Key(path)] = bits; }

  uint32_t Attributes(const std::wstring& path) override {
    auto it = entries_.find(Key(path));
    if (it == entries_.end()) return base::kNoFileAttributes;
    const auto bits = bits_.find(it->first);
    // Set bits replace the default archive bit of a file, but the directory bit is kept for a
    // folder whatever the test passed.
    if (bits != bits_.end()) return bits->second | (it->second.folder ? uint32_t{base::kAttrDirectory} : 0u);
    return it->second.folder ? base::kAttrDirectory : base::kAttrArchive;
  }
  int64_t FileSize(const std::wstring& path) override {
    auto it = entries_.find(Key(path));
    // Zero stands for a missing path and a folder as well as an empty file.
    return it == entries_.end() || it->second.folder ? 0 : it->second.size;
  }
  void ListTree(const std::wstring& folder, std::vector<guard::TScanListEntry>& list, base::TJobContext& job,
                shell::TFileWalkMode mode, bool recursive) override {
    ++listings;
    // The trailing backslash keeps "C:\App" from also matching "C:\Apple".
    const std::wstring prefix = Key(folder) + L"\\";
    for (const auto& [key, e] : entries_) {
      // A cancelled job leaves what was already appended in the list; the call is still counted.
      if (job.Cancelled()) return;
      if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size()) continue;
      // A further backslash after the prefix means the entry lies deeper than a direct child.
      if (!recursive && key.find(L'\\', prefix.size()) != std::wstring::npos) continue;
      if (e.folder && mode == shell::TFileWalkMode::FilesOnly) continue;
      if (!e.folder && mode == shell::TFileWalkMode::FoldersOnly) continue;
      int64_t value = e.size;
      // A folder's value is its number of direct children, files and folders alike, whatever the
      // mode; a folder holding one file and one subfolder with three files gives 2.
      if (e.folder) {
        value = 0;
        const std::wstring sub = key + L"\\";
        for (const auto& kv : entries_)
          if (kv.first.compare(0, sub.size(), sub) == 0 && kv.first.find(L'\\', sub.size()) == std::wstring::npos)
            ++value;
      }
      list.push_back({e.path, value});
    }
  }
  shell::TShortcutTarget ResolveShortcut(const std::wstring& link) override {
    auto it = links_.find(Key(link));
    return it == links_.end() ? shell::TShortcutTarget{} : it->second;
  }
  std::wstring ShortPath(const std::wstring& path) override {
    auto it = shorts_.find(Key(path));
    return it == shorts_.end() ? std::wstring() : it->second;
  }
  std::wstring LongPath(const std::wstring& path) override {
    auto it = longs_.find(Key(path));
    // An unknown path comes back unchanged, unlike ShortPath, which gives an empty string; empty
    // here comes from SetNoLongForm.
    return it == longs_.end() ? path : it->second;
  }
  std::wstring Folder(int csidl) override {
    auto it = csidl_.find(csidl);
    return it == csidl_.end() ? std::wstring() : it->second;
  }
  std::wstring ShellProgram() override { return shell; }

  std::wstring shell;  // the running shell's program

  // Calls to ListTree so far, letting a test check how often the scanner walks.
  int listings = 0;

 private:
  struct Entry {
    // The spelling as added, which listings return in place of the folded key.
    std::wstring path;
    bool folder = false;
    int64_t size = 0;
  };
  static std::wstring Key(const std::wstring& path) { return base::ScanFold(path); }
  std::map<std::wstring, Entry> entries_;
  std::map<std::wstring, shell::TShortcutTarget> links_;
  std::map<std::wstring, std::wstring> shorts_, longs_;
  std::map<int, std::wstring> csidl_;
  std::map<std::wstring, uint32_t> bits_;
};
