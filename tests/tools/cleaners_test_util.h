/*
 * Stands in for the cleaners' outside world, so a test can lay out a state, run a cleaner and
 * inspect what it asked for. FakeCleanerFs answers listings, attributes and sizes from one flat
 * map of paths and logs walks and removals in public vectors. NoticeEveryReportHost gives a job a
 * clock that passes no real time, and FakeRegBackupSink keeps written backups as strings, with
 * failures a test can switch on. CleanerFixture owns the file system, registry, protected folders
 * and backup sink, and bundles the first three for a cleaner.
 */
#pragma once
// Fixtures of the cleaner tests: an in-memory file system, shell and URL
// cache behind TCleanerFs (paths compared without regard to case, links as
// entries that must never be walked), a scan-task host whose clock moves
// at every reading (so every report is a notice), and the seams around them.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "guard/protected_targets.h"
#include "shell/registry/mem_registry.h"
#include "tests/shell/fake_scan_host.h"
#include "tools/cleaners/cleaner_fs.h"
#include "tools/cleaners/cleaner_task.h"
#include "tools/cleaners/reg_backup_sink.h"

class FakeCleanerFs : public tools::TCleanerFs {
 public:
  FakeCleanerFs() {
    folders_ = {{tools::kCleanerCsidlInternetCache, L"C:\\Users\\u\\Cache"},
                {tools::kCleanerCsidlProfile, L"C:\\Users\\u"},
                {tools::kCleanerCsidlFavorites, L"C:\\Users\\u\\Favorites"},
                {tools::kCleanerCsidlRecent, L"C:\\Users\\u\\Recent"},
                {tools::kCleanerCsidlSendTo, L"C:\\Users\\u\\SendTo"},
                {tools::kCleanerCsidlDesktopDirectory, L"C:\\Users\\u\\Desktop"},
                {tools::kCleanerCsidlCommonDesktopDirectory, L"C:\\Users\\Public\\Desktop"},
                {tools::kCleanerCsidlStartMenu, L"C:\\Users\\u\\Start Menu"},
                {tools::kCleanerCsidlCommonStartMenu, L"C:\\ProgramData\\Start Menu"},
                {tools::kCleanerCsidlPrograms, L"C:\\Users\\u\\Start Menu\\Programs"},
                {tools::kCleanerCsidlCommonPrograms, L"C:\\ProgramData\\Start Menu\\Programs"}};
    for (const auto& [csidl, folder] : folders_) AddFolder(folder);
    for (const wchar_t* f : {L"C:\\windows", L"C:\\windows\\system32", L"C:\\windows\\syswow64", L"C:\\Temp"})
      AddFolder(f);
    env_.DriveLetters = L"CcDd";
    env_.SpecialFolders = {{L"%SystemRoot%", L"C:\\windows"}, {L"%ProgramFiles%", L"C:\\Program Files"}};
    env_.SpecialFolders32 = {{L"%SystemRoot%", L"C:\\windows"}, {L"%ProgramFiles%", L"C:\\Program Files (x86)"}};
    env_.SystemFolder = L"C:\\windows\\system32";
    env_.SysWow64Folder = L"C:\\windows\\syswow64";
    // The lambda holds `this`, so path resolution sees the same nodes as the cleaner, including
    // files added later. A copy of the fake would still ask the original's nodes.
    env_.Attributes = [this](const std::wstring& p) { return Attributes(p); };
    drives_[L'C'] = tools::kDriveFixed;
    drives_[L'D'] = tools::kDriveFixed;
    drives_[L'E'] = tools::kDriveRemovable;
  }

  // Files and folders; parents are made as needed.
  void AddFile(const std::wstring& path, int64_t size = 1, uint32_t attributes = 0x20) {
    // Adding a path twice replaces its node, so a test can change size or attributes by calling
    // this again.
    AddFolder(Parent(path));
    nodes_[Key(path)] = {path, attributes, size};
  }
  void AddFolder(const std::wstring& path) {
    std::wstring p = Trimmed(path);
    while (p.size() > 2 && !nodes_.count(Key(p))) {
      nodes_[Key(p)] = {p, base::kAttrDirectory, 0};
      p = Parent(p);
    }
  }
  // A junction or symbolic link to a folder: listed by its parent, with
  // everything "behind" it only reachable by walking into it.
  void AddLink(const std::wstring& path, const std::wstring& behind) {
    AddFolder(Parent(path));
    nodes_[Key(path)] = {path, base::kAttrDirectory | base::kAttrReparsePoint, 0};
    // The parent walk inside AddFile finds the link's node already there and leaves it alone, so
    // the reparse bit survives.
    AddFile(path + L"\\" + behind);
  }
  void AddShortcut(const std::wstring& link, const std::wstring& target, shell::TShortcutKind kind) {
    AddFile(link, 500);
    shortcuts_[Key(link)] = {target, kind};
  }
  // Affects IsFileInUse only; RemoveFile doesn't look at held_, so a cleaner has to ask before it
  // removes.
  void Hold(const std::wstring& path) { held_.insert(Key(path)); }
  // RemoveFile returns this error before it touches the node, so the file is still there
  // afterwards.
  void FailRemoval(const std::wstring& path, uint32_t error) { failures_[Key(path)] = error; }
  bool Exists(const std::wstring& path) const { return nodes_.count(Key(path)) != 0; }
  void SetFolder(int csidl, const std::wstring& folder) { folders_[csidl] = folder; }
  // The letter must be upper case: lookups fold the path's letter to upper case, but this stores
  // it as given.
  void SetDrive(wchar_t letter, int type) { drives_[letter] = type; }

  bool ListFolder(const std::wstring& folder, std::vector<tools::TCleanerEntry>& entries) override {
    // Counts every call, failed ones too, while `listed` gets only folders that were really
    // listed. A link carries the directory bit and lists like a folder, so a walk into one shows
    // up in `listed`.
    ++listings;
    const std::wstring parent = Key(folder);
    auto at = nodes_.find(parent);
    if (at == nodes_.end() || !(at->second.Attributes & base::kAttrDirectory)) return false;
    listed.push_back(Trimmed(folder));
    // Scans the whole map and takes direct children only. Entries are appended without clearing
    // the vector, in the order of their upper-cased paths.
    for (const auto& [key, node] : nodes_)
      if (Key(Parent(node.Path)) == parent && key != parent)
        entries.push_back({Name(node.Path), node.Attributes, node.Size});
    return true;
  }
  uint32_t Attributes(const std::wstring& path) override {
    // "C:" and "C:\" are the drive's root folder, as the system answers.
    if ((path.size() == 2 || (path.size() == 3 && path[2] == L'\\')) && path[1] == L':' &&
        drives_.count(WildcardUpperAscii(path[0])))
      return base::kAttrDirectory;
    auto it = nodes_.find(Key(path));
    return it == nodes_.end() ? base::kNoFileAttributes : it->second.Attributes;
  }
  // An empty path is not reported as missing.
  bool IsMissing(const std::wstring& path) override { return !path.empty() && !Exists(path); }
  int64_t FileSize(const std::wstring& path) override {
    auto it = nodes_.find(Key(path));
    return it == nodes_.end() ? 0 : it->second.Size;
  }
  bool IsFileInUse(const std::wstring& path) override { return held_.count(Key(path)) != 0; }
  uint32_t RemoveFile(const std::wstring& path, const std::wstring& within, guard::TScopeKind, std::wstring&) override {
    // Logged before the outcome is known, so refused and failed attempts appear in `removals` as
    // well. The two vectors must grow together, or their indexes stop matching.
    removals.push_back(path);
    removalRoots.push_back(within);
    auto f = failures_.find(Key(path));
    if (f != failures_.end()) return f->second;
    auto it = nodes_.find(Key(path));
    // A file that is already gone counts as removed, while a folder is refused with 5 and stays.
    if (it == nodes_.end()) return 0;
    if (it->second.Attributes & base::kAttrDirectory) return 5;
    nodes_.erase(it);
    return 0;
  }
  uint32_t RemoveEmptyFolder(const std::wstring& path, const std::wstring& within, guard::TScopeKind,
                             std::wstring&) override {
    removals.push_back(path);
    removalRoots.push_back(within);
    nodes_.erase(Key(path));
    return 0;
  }
  shell::TShortcutTarget ResolveShortcut(const std::wstring& link) override {
    auto it = shortcuts_.find(Key(link));
    return it == shortcuts_.end() ? shell::TShortcutTarget{} : it->second;  // unreadable
  }
  int DriveType(const std::wstring& root) override {
    // An empty root becomes '?', which is no drive unless a test adds one, so the answer is
    // kDriveNoRoot.
    auto it = drives_.find(static_cast<wchar_t>(WildcardUpperAscii(root.empty() ? L'?' : root[0])));
    return it == drives_.end() ? tools::kDriveNoRoot : it->second;
  }
  int64_t UsedSpace(const std::wstring&) override { return usedSpace; }
  std::wstring Folder(int csidl) override {
    auto it = folders_.find(csidl);
    return it == folders_.end() ? std::wstring() : it->second;
  }
  std::wstring WindowsDir() override { return L"C:\\windows"; }
  std::wstring SystemDir() override { return L"C:\\windows\\system32"; }
  std::vector<std::wstring> TempDirs() override { return {L"C:\\Temp"}; }
  const shell::TExePathEnv& ExePathEnv() override { return env_; }
  void EnumUrlCache(const std::function<bool(const tools::TUrlCacheEntry&)>& visit) override {
    for (const auto& e : urlCache)
      if (!visit(e)) return;
  }
  bool RemoveUrlCacheEntry(const std::wstring& url) override {
    // Only logs the URL. `urlCache` stays unchanged, so a visitor may call this from within
    // EnumUrlCache without upsetting its loop.
    deletedUrls.push_back(url);
    return true;
  }

  int64_t usedSpace = 0;
  std::vector<tools::TUrlCacheEntry> urlCache;
  std::vector<std::wstring> deletedUrls;
  std::vector<std::wstring> removals;
  // The folder each removal was judged within, in the same order.
  std::vector<std::wstring> removalRoots;
  std::vector<std::wstring> listed;
  int listings = 0;

 private:
  struct Node {
    std::wstring Path;
    uint32_t Attributes = 0;
    int64_t Size = 0;
  };
  static wchar_t WildcardUpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }
  // Drops trailing backslashes but stops at three characters, so "C:\Temp\" becomes "C:\Temp"
  // while "C:\" keeps its own.
  static std::wstring Trimmed(std::wstring p) {
    while (p.size() > 3 && p.back() == L'\\') p.pop_back();
    return p;
  }
  // The one form used as key in nodes_, held_, failures_ and shortcuts_. Looking up a raw path
  // there would miss on case or a trailing backslash; Node.Path keeps the spelling given.
  static std::wstring Key(const std::wstring& p) { return base::AsciiUpper(Trimmed(p)); }
  static std::wstring Parent(const std::wstring& p) {
    const std::wstring t = Trimmed(p);
    const size_t cut = t.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : t.substr(0, cut);
  }
  static std::wstring Name(const std::wstring& p) {
    const std::wstring t = Trimmed(p);
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the
    // name.
    return t.substr(t.rfind(L'\\') + 1);
  }
  std::map<std::wstring, Node> nodes_;
  std::set<std::wstring> held_;
  std::map<std::wstring, uint32_t> failures_;
  std::map<std::wstring, shell::TShortcutTarget> shortcuts_;
  std::map<wchar_t, int> drives_;
  std::map<int, std::wstring> folders_;
  shell::TExePathEnv env_;
};

// A host whose clock moves 100 ms at each reading: every report of a task is
// a notice, so a test can stop a task at any report.
class NoticeEveryReportHost : public FakeHost {
 public:
  class StepClock : public base::TJobClock {
   public:
    // The first reading is 1100, the next 1200. Sleep moves the same counter and returns at once.
    uint64_t NowMs() override { return now_ += 100; }
    void Sleep(uint32_t ms) override { now_ += ms; }

   private:
    uint64_t now_ = 1000;
  };
  void BindJob(base::TJobContext& job) override {
    FakeHost::BindJob(job);
    // Set after the base class has bound the job, so that this clock is the one left in place.
    job.SetClock(stepClock);
  }
  StepClock stepClock;
};

// The registry clean's backups in memory: each file's bytes by its name,
// kept after its stream is gone. `failCreate` refuses every new file with
// that reason; `failAfter` makes a stream throw once that many bytes are
// written, as a full disk would.
class FakeRegBackupSink : public tools::TRegBackupSink {
 public:
  std::wstring Folder() override { return folder; }
  std::wstring Stamp() override { return stamp; }
  // Names are compared exactly here, case included, unlike the paths in FakeCleanerFs.
  bool Exists(const std::wstring& path) override { return files.count(path) != 0; }
  std::unique_ptr<base::TStream> Create(const std::wstring& file, std::wstring& error) override {
    if (!failCreate.empty()) {
      error = failCreate;
      return nullptr;
    }
    // Creates the entry or empties an existing one. The stream then writes straight into this
    // string: a map keeps references valid when other files are added, but Discard erases the
    // entry, so a stream must not be used after its file is discarded.
    files[file].clear();
    return std::make_unique<Stream>(files[file], failAfter);
  }
  void Discard(const std::wstring& file) override {
    files.erase(file);
    discarded.push_back(file);
  }

  std::wstring folder = L"C:\\Tools\\Tarnwell\\BackUpDir\\Reg Scan";
  std::wstring stamp = L"2024-05-06 10-11-12";
  std::wstring failCreate;
  // Negative means no limit. Each stream copies the value when created, so a later change doesn't
  // reach open streams.
  int64_t failAfter = -1;
  std::map<std::wstring, std::string> files;
  std::vector<std::wstring> discarded;

 private:
  class Stream : public base::TStream {
   public:
    Stream(std::string& bytes, int64_t failAfter) : bytes_(bytes), failAfter_(failAfter) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override {
      // Checks before appending, so a write that would pass the limit leaves nothing behind. With
      // a limit of 10 and 8 bytes held, 2 more fit, but 3 would make 11 and throw.
      if (failAfter_ >= 0 && static_cast<int64_t>(bytes_.size()) + count > failAfter_)
        throw base::EStreamError(L"the disk is full");
      bytes_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
      return count;
    }
    // The stream has no position: writes append at the end, and any seek answers the current size.
    int64_t Seek(int64_t, base::SeekOrigin) override { return static_cast<int64_t>(bytes_.size()); }
    void SetSize(int64_t size) override { bytes_.resize(static_cast<size_t>(size)); }

   private:
    std::string& bytes_;
    int64_t failAfter_;
  };
};

// The seams over the fakes: the system's folders protected, and the
// program's own folder C:\Tools\Tarnwell.
struct CleanerFixture {
  FakeRegBackupSink backup;
  FakeCleanerFs fs;
  shell::MemRegistry registry;
  // These repeat the Windows, system and profile paths that FakeCleanerFs hands out, so a change
  // there has to be made here too.
  guard::TProtectedTargets protect{{L"C:\\windows", L"C:\\windows\\system32", L"C:\\Users", L"C:\\Users\\u"},
                                   L"C:\\Tools\\Tarnwell"};
  // `backup` is not in the bundle; a test that needs it passes it separately.
  tools::TCleanerSeams Seams() { return {fs, registry, protect}; }
};
