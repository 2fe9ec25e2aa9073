/*
 * Makes, updates, lists and splits ZIP archives and edits their comments. Compress leads to
 * RunPass, which reads the old directory, plans the fate of the entries, writes the result to a
 * temporary stream and then puts it in place of the archive. CompressSet runs the same pass on a
 * temporary whole archive and cuts that into volumes. File data for new entries is prepared by a
 * pool through TPieceSchedule, in the order in which WritePlan takes it. Comment editing is a
 * sequence of its own: OpenForComments, the setters, then ApplyComments, all sharing comments_ and
 * its flags.
 */
#include "archive/zip.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "archive/deflate_pool.h"
#include "archive/disk_span_sink.h"
#include "archive/file_scan.h"
#include "archive/masks.h"
#include "archive/messages.h"
#include "archive/spanned_writer.h"
#include "archive/temp_stream.h"
#include "archive/zip_cipher.h"
#include "archive/zip_plan.h"
#include "archive/zip_records.h"
#include "archive/zip_writer.h"
using namespace base;

namespace arc {

namespace {

// Thrown to leave the middle of a write when the user cancels. It does not derive from
// std::exception, so RunPass can tell a cancel from a write error and reports no kWriteError for
// it.
struct CancelledPass {};

// Changes the letters a to z only, so names that differ in the case of an accented letter count as
// different wherever this is used for comparing.
wchar_t Up(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }
bool StartsWithText(const std::wstring& s, const std::wstring& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Up(s[i]) != Up(prefix[i])) return false;
  return true;
}
std::wstring UpperKey(const std::wstring& s) {
  std::wstring r = s;
  for (auto& c : r) c = Up(c);
  return r;
}
std::wstring Slashes(std::wstring s) {
  for (auto& c : s)
    if (c == L'\\') c = L'/';
  return s;
}

}  // namespace

// The pieces of a pass's new entries, handed to the workers in the order
// the archive will hold them, as far ahead of the writing as the pool's
// window allows, and taken back in that order.
class TPieceSchedule {
 public:
  // How an entry's data is made: by the writer alone (folders, and large
  // files it stores or enciphers while it reads them), as one whole piece,
  // or as a run of deflated pieces.
  enum Kind { kByWriter, kWhole, kPieces };
  using TKind = std::function<Kind(const TPlanEntry&, bool& store)>;

  // Keeps references to the pool and the entries, so both must outlive the schedule. The window is
  // at least 1, so a pool without workers still gets one piece at a time.
  TPieceSchedule(TDeflatePool& pool, std::vector<TPlanEntry>& entries, TKind kind, int level)
      : pool_(pool),
        entries_(entries),
        kind_(std::move(kind)),
        level_(level),
        window_(static_cast<size_t>(std::max(1, pool.Workers() * kPiecesPerWorker))) {}

  // The number of pieces of entry `index` (0 for one the writer makes).
  int PiecesOf(size_t index) const {
    bool store = false;
    const TPlanEntry& e = entries_[index];
    switch (kind_(e, store)) {
      case kWhole: return 1;
      // Rounded up: a file one byte longer than two pieces gives 3.
      case kPieces: return static_cast<int>((e.info.size + kPieceSize - 1) / kPieceSize);
      default: return 0;
    }
  }

  // The next piece of entry `index`, dropping what is left of the entries
  // before it.
  TDeflatePiece& Next(size_t index) {
    // Entries are asked for in rising order. Slots in front that belong to an earlier entry are
    // left over from one that was skipped or failed, and are thrown away until `index` comes up.
    while (true) {
      Fill();
      if (ahead_.empty()) throw std::logic_error("piece schedule");
      if (ahead_.front().entry >= index) break;
      ahead_.pop_front();
    }
    // The writer expects a piece that Fill never queued, so the two disagree about the entry.
    // Throwing keeps another file's data from being written under this name.
    if (ahead_.front().entry != index) throw std::logic_error("piece schedule");
    // taken_ keeps the job alive while the writer uses the returned reference, which therefore
    // holds good until the following call of Next.
    taken_ = std::move(ahead_.front().job);
    ahead_.pop_front();
    // The freed place is filled before waiting, so the pool has work while this thread stands
    // still.
    Fill();
    return pool_.Wait(taken_);
  }

 private:
  struct Slot {
    size_t entry;
    std::shared_ptr<TDeflatePool::Job> job;
  };
  // Tops up the window from where it last stopped: entry_ is the next entry to queue and offset_
  // the next byte within it. The fate is read at this moment; an entry dropped later has its
  // queued pieces removed by Next.
  void Fill() {
    while (ahead_.size() < window_ && entry_ < entries_.size()) {
      const TPlanEntry& e = entries_[entry_];
      bool store = false;
      const Kind kind = e.fate == TEntryFate::NewData ? kind_(e, store) : kByWriter;
      if (kind == kByWriter) {  // also the rest of an entry that failed or was left out
        ++entry_;
        offset_ = 0;
        continue;
      }
      TDeflatePiece p;
      p.path = e.path;
      p.store = store;
      p.level = level_;
      if (kind == kPieces) {
        p.fileSize = e.info.size;
        p.offset = offset_;
        // The last piece takes what is left: a file of two and a half pieces gives two full ones
        // and a half, and the third sets p.last.
        p.length = std::min(kPieceSize, e.info.size - offset_);
        offset_ += p.length;
        p.last = offset_ >= e.info.size;
      }
      ahead_.push_back({entry_, pool_.Submit(std::move(p))});
      // For a whole piece offset_ has stayed 0, so the kind is tested as well, or the same entry
      // would be queued again.
      if (kind == kWhole || offset_ >= e.info.size) {
        ++entry_;
        offset_ = 0;
      }
    }
  }

  TDeflatePool& pool_;
  std::vector<TPlanEntry>& entries_;
  TKind kind_;
  int level_;
  size_t window_;
  size_t entry_ = 0;
  int64_t offset_ = 0;
  std::deque<Slot> ahead_;
  std::shared_ptr<TDeflatePool::Job> taken_;  // the piece the writer holds
};

// Where a pass builds its new archive: a temporary file beside the archive,
// or memory written out through such a file. Either replaces the old
// archive in one step; the old one is never truncated and rewritten.
struct TPassOutput {
  // OpenOutput sets either `file` or `mem`, and `stream` points at the one that was set.
  std::unique_ptr<TTempFileStream> file;
  std::unique_ptr<TTempMemStream> mem;
  TStream* stream = nullptr;
  std::wstring tempPath;

  // Called where a pass is already being given up, so a further exception is swallowed rather than
  // hide the first cause.
  void Discard() {
    try {
      if (file) file->Discard();
      if (mem) mem->Discard();
    } catch (...) {
    }
  }
  TTempOutcome Finish() { return file ? file->Finish() : mem->Finish(); }
};

// A file swMove deletes after the pass: either already in the archive as it
// is, or added as the plan's entry `item`.
struct TZip::MoveSource {
  // Size and time are those found by the scan. DeleteMovedSources compares them with the file as
  // it is then, and keeps a source that has changed.
  std::wstring path;
  std::wstring stored;
  int64_t size = 0;
  int64_t mtime = 0;
  size_t item = static_cast<size_t>(-1);
};

TZip::TZip(TArchiveFS* fs) : TZipCommon(fs) {
  // Types that are stored without deflating, as they are mostly compressed already. StoreOnly
  // compares them without regard to case and against the last extension, so "a.tar.gz" is matched
  // by ".GZ".
  StoreFilesOfType = {L".ACE", L".ARC", L".ARJ", L".BH",  L".CAB", L".ENC", L".GZ",  L".HA",
                      L".JAR", L".LHA", L".LZH", L".PAK", L".PK3", L".PK_", L".RAR", L".TAR",
                      L".TGZ", L".UUE", L".UU",  L".WAR", L".XXE", L".Z",   L".ZIP", L".ZOO"};
}

namespace {
// The extension of the file part, from its last dot ("" when it has none).
std::wstring ExtensionOf(const std::wstring& path) {
  size_t start = path.find_last_of(L"/\\");
  start = start == std::wstring::npos ? 0 : start + 1;
  // The last dot counts only when it lies in the file part: in "a.b/c" it stands at 1, before the
  // file part at 4, so the result is empty.
  size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos || dot < start ? std::wstring() : path.substr(dot);
}
}  // namespace

// Brings both kinds of slash to the file system's separator before the extension is looked for,
// and clears the cancel flag, so a cancelled object can be used again.
void TZip::SetArchiveFile(const std::wstring& value) {
  ArchiveFile = value;
  for (auto& c : ArchiveFile)
    if (c == L'/' || c == L'\\') c = fs_.Separator();
  AppendDefaultExt();
  job_.CancelFlag().Clear();
}

// A path that is empty, ends in a separator or already has an extension is left alone.
void TZip::AppendDefaultExt() {
  if (!ArchiveFile.empty() && ArchiveFile.back() != fs_.Separator() && ExtensionOf(ArchiveFile).empty())
    ArchiveFile += defaultExt_;
}

// The extension is kept as a dot and at most three characters in lower case: "JPEG" becomes
// ".jpe", and an empty value or "." becomes ".zip". An archive name that carries the old default
// is switched to the new one, while one with an extension of its own keeps it.
void TZip::SetDefaultExt(const std::wstring& value) {
  std::wstring ext = value;
  if (ext.empty() || ext == L".") ext = L".zip";
  if (ext[0] != L'.') ext.insert(0, 1, L'.');
  ext = ext.substr(0, 4);
  for (auto& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  const std::wstring old = defaultExt_;
  defaultExt_ = ext;
  if (ArchiveFile.empty()) return;
  const std::wstring current = ExtensionOf(ArchiveFile);
  if (current.empty())
    AppendDefaultExt();
  else if (UpperKey(current) == UpperKey(old))
    ArchiveFile.replace(ArchiveFile.size() - current.size(), current.size(), ext);
}

void TZip::SetCompressMethod(TCompressMethod value) {
  // Other methods are ignored without a report, and the setting stays as it was.
  if (value != cmStore && value != cmDeflate) return;
  compressMethod_ = value;
  if (value == cmStore) DeflateType = dtDeflateS;
}

void TZip::SetAttribute(TArcFileAttribute attr, bool value) {
  // The sets hold 16 flags, so a higher number has no bit to change.
  if (static_cast<int>(attr) > 15) return;
  if (value)
    Attributes = static_cast<TArcFileAttributes>(Attributes | (1u << attr));
  else
    Attributes = static_cast<TArcFileAttributes>(Attributes & ~(1u << attr));
}

void TZip::SetAttributeEx(TArcFileAttribute attr, bool value) {
  if (static_cast<int>(attr) > 15) return;
  if (value)
    AttributesEx = static_cast<TArcFileAttributes>(AttributesEx | (1u << attr));
  else
    AttributesEx = static_cast<TArcFileAttributes>(AttributesEx & ~(1u << attr));
}

// Turns a source path into the name kept in the archive. For "c:\data\sub\f.txt" with root
// "c:\data\sub", sdNone and sdRelative give "f.txt", sdRelativeStoreStart "sub/f.txt",
// sdAbsoluteNoDrv "/data/sub/f.txt" and sdAbsoluteNoRoot "data/sub/f.txt". An empty result is
// possible, and AddCandidate refuses it.
std::wstring TZip::StoredName(const std::wstring& fileName, const std::wstring& rootDir) const {
  std::wstring p = Slashes(fileName), root = Slashes(rootDir);
  if (!root.empty() && root.back() != L'/') root += L'/';
  // Drops a drive or a network share: "c:/a" and "//srv/share/a" both become "/a". A network path
  // with nothing after the share becomes empty.
  auto noDrive = [](std::wstring s) {
    size_t colon = s.find(L':');
    if (colon != std::wstring::npos) return s.substr(colon + 1);
    if (s.size() > 2 && s[0] == L'/' && s[1] == L'/') {
      size_t server = s.find(L'/', 2);
      if (server == std::wstring::npos) return std::wstring();
      size_t share = s.find(L'/', server + 1);
      return share == std::wstring::npos ? std::wstring() : s.substr(share);
    }
    return s;
  };
  switch (StoredDirNames) {
    case sdNone: {
      size_t slash = p.rfind(L'/');
      return slash == std::wstring::npos ? p : p.substr(slash + 1);
    }
    case sdAbsolute: return p;
    case sdAbsoluteNoDrv: return noDrive(p);
    case sdAbsoluteNoRoot: {
      std::wstring s = noDrive(p);
      if (!s.empty() && s[0] == L'/') s.erase(0, 1);
      return s;
    }
    case sdRelative:
      if (!root.empty() && StartsWithText(p, root)) return p.substr(root.size());
      return p;
    case sdRelativeStoreStart: {
      if (root.size() < 2) return p;
      // The search starts before the closing slash, so it finds the one in front of the root's
      // last folder: in "c:/data/sub/" it stands at 7, and the stored name starts at 8.
      size_t prev = root.rfind(L'/', root.size() - 2);
      size_t cut = prev == std::wstring::npos ? 0 : prev + 1;
      return StartsWithText(p, root.substr(0, cut)) ? p.substr(cut) : p;
    }
    case sdExplorer_Auto:
    case sdExplorer_UserDefineDefaultDir: {
      std::wstring def = Slashes(DefaultDir);
      if (!def.empty() && def.back() != L'/') def += L'/';
      // When the root is the default folder, names are made relative to it without regard to case.
      // Otherwise a path below DefaultDir loses that part, and a path outside it is kept whole.
      if (!root.empty() && !def.empty() && UpperKey(root) == UpperKey(def)) {
        if (StartsWithText(p, root)) return p.substr(root.size());
        return p;
      }
      if (!def.empty() && p.compare(0, def.size(), def) == 0) return p.substr(def.size());
      return p;
    }
  }
  return p;
}

// Tests the ExcludeSpec lines that name a folder; AddCandidate tests the lines as plain masks.
// With root "c:\src", the line "tmp\*.bak" stands for "C:/SRC/TMP/" and the mask "*.bak", and so
// also leaves out "c:\src\tmp\old\a.bak".
bool TZip::IsExcluded(const std::wstring& dirIn, const std::wstring& name, const std::wstring& rootDirIn) const {
  // Compared in one form: "/" separators, upper case, folders ending in "/".
  auto folderKey = [](const std::wstring& s) {
    std::wstring k = UpperKey(Slashes(s));
    if (!k.empty() && k.back() != L'/') k += L'/';
    return k;
  };
  const std::wstring dir = folderKey(dirIn), rootDir = folderKey(rootDirIn);
  auto hasDrive = [](const std::wstring& p) { return p.size() >= 3 && p[1] == L':' && p[2] == L'/'; };
  auto isUnc = [](const std::wstring& p) { return p.size() >= 2 && p[0] == L'/' && p[1] == L'/'; };
  for (const auto& entry : ExcludeSpec) {
    const std::wstring x = Slashes(entry);
    const size_t cut = x.rfind(L'/');
    if (x.empty() || cut == std::wstring::npos) continue;  // plain masks are tested on the name alone
    std::wstring folder = UpperKey(x.substr(0, cut + 1));
    const std::wstring mask = x.substr(cut + 1);
    if (!hasDrive(folder) && !isUnc(folder)) {
      if (!folder.empty() && folder[0] == L'/') {
        // Rooted on the file's own drive; on a file system without drives
        // the path is absolute as it stands.
        if (fs_.Separator() != L'/' && hasDrive(dir)) folder = dir.substr(0, 2) + folder;
      } else {
        folder = rootDir + folder;
      }
    }
    // A folder also stands for everything below it.
    if (dir.compare(0, folder.size(), folder) == 0 && MaskMatches(name, mask.empty() ? std::wstring(L"*") : mask))
      return true;
  }
  return false;
}

// True when the folder holds nothing but folders, down to the last level. A file, a link, a folder
// that cannot be listed or a depth beyond 64 gives false, so in doubt the folder is not taken for
// empty.
bool TZip::FolderTreeIsEmpty(const std::wstring& folder, int depth) {
  std::vector<TFsEntry> list;
  if (depth > 64 || !fs_.List(folder, list)) return false;
  for (const auto& e : list) {
    if (!(e.attributes & kAttrDirectory) || (e.attributes & kAttrReparsePoint)) return false;
    if (!FolderTreeIsEmpty(fs_.Join(folder, e.name), depth + 1)) return false;
  }
  return true;
}

bool TZip::AddCandidate(const std::wstring& path, const std::wstring& rootDir, const TFsEntry& info, bool folder,
                        std::vector<TPlanEntry>& items) {
  if (path == ArchiveFile) return false;  // never add the archive to itself
  std::wstring stored = StoredName(path, rootDir);
  if (stored.empty()) return false;
  for (const auto& x : ExcludeSpec) {
    if (x.empty() || !(MaskMatches(info.name, x) || MaskMatches(stored, Slashes(x)))) continue;
    if (OnExcludeFile) OnExcludeFile(path);
    return false;
  }
  // The folder rules are applied to files only; folder entries have passed just the masks above.
  if (!folder && IsExcluded(fs_.FolderOf(path), info.name, rootDir)) {
    if (OnExcludeFile) OnExcludeFile(path);
    return false;
  }
  // A closing slash is what marks an entry as a folder in a ZIP archive.
  if (folder && stored.back() != L'/') stored += L'/';
  TPlanEntry it;
  it.fate = TEntryFate::NewData;
  it.path = path;
  it.stored = stored;
  it.info = info;
  it.folder = folder;
  items.push_back(std::move(it));
  return true;
}

// Collects the sources named by FileSpec into `items`. The scan does the searching; AddFileHandler
// turns its finds into candidates, using the root folder that OnRootDirChange last reported.
void TZip::Scan(std::vector<TPlanEntry>& items) {
  TArcFileScan scan(&fs_);
  scan.SetJob(job_);
  // Folders are asked for only when empty ones are to be stored, as the scan would otherwise not
  // offer them to the handler.
  scan.Attributes = static_cast<TArcFileAttributes>(Attributes | (StoreEmptySubDirs ? AttrSet({fsDirectory}) : 0));
  scan.AttributesEx = AttributesEx;
  scan.RecurseDirs = RecurseDirs;
  scan.IncludeHiddenDirs = IncludeHiddenDirs;
  scan.SetRootDir(std::wstring());
  // A line naming a folder stands for everything in it.
  std::vector<std::wstring> spec;
  for (const auto& raw : FileSpec) {
    std::wstring line = raw;
    while (!line.empty() && line.back() == L' ') line.pop_back();
    if (line.empty()) continue;
    // The line "docs" becomes "docs\*" when docs is a folder; a name that is no folder goes to the
    // scan unchanged.
    TFsInfo info = fs_.Info(line);
    if (info.exists && (info.attributes & kAttrDirectory)) {
      if (line.back() != fs_.Separator() && line.back() != L'/') line += fs_.Separator();
      line += L'*';
    }
    spec.push_back(std::move(line));
  }
  scan.SetFileSpec(spec);
  std::wstring rootDir;
  scan.OnRootDirChange = [&](const std::wstring& dir) { rootDir = dir; };
  scan.OnRecurseDir = OnRecurseDir;
  scan.OnScanFile = OnFileScanStatus;
  scan.OnLink = [&](const std::wstring& folder, const TFsEntry& e) {
    if (OnLinkSkipped) OnLinkSkipped(fs_.Join(folder, e.name));
  };
  scan.AddFileHandler = [&](const std::wstring& folder, TFilesList*, const TFsEntry& e) {
    if (e.attributes & kAttrReparsePoint) return false;  // read through, a link could add anything
    if (!(e.attributes & kAttrDirectory)) return AddCandidate(fs_.Join(folder, e.name), rootDir, e, false, items);
    // Folders become entries only when empty, and links never.
    if (!StoreEmptySubDirs || !RecurseDirs || (e.attributes & kAttrReparsePoint)) return false;
    // The entry stands for `folder` itself, so the path is not joined with e.name. The closing
    // separators go, but one character is kept so that "/" survives.
    std::wstring path = folder;
    while (path.size() > 1 && (path.back() == fs_.Separator() || path.back() == L'/')) path.pop_back();
    if (!FolderTreeIsEmpty(path, 0)) return false;
    return AddCandidate(path, rootDir, e, true, items);
  };
  scan.Scan();
}

// True when a file goes in without deflating: by the settings for all files, or by its extension.
// A dot in a folder name does not count as one.
bool TZip::StoreOnly(const std::wstring& path) const {
  if (DeflateType == dtDeflateS || compressMethod_ == cmStore) return true;
  const size_t dot = path.rfind(L'.');
  const size_t sep = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return false;
  const std::wstring ext = UpperKey(path.substr(dot));
  for (const auto& x : StoreFilesOfType)
    if (UpperKey(x) == ext) return true;
  return false;
}

// Writes one new entry and tells whether it succeeded. A failure is reported here and returned as
// false, and WritePlan then drops the entry and goes on with the next; a cancel leaves as
// CancelledPass instead.
bool TZip::WriteNewEntry(TZipEntryWriter& w, TPlanEntry& item, size_t index, TPieceSchedule& pieces) {
  TZipEntry& e = item.entry;
  bool utf8 = false;
  e.rawName = EncodeEntryName(item.stored, utf8);
  // The format keeps the length of a name in 16 bits, so a longer one cannot be written.
  if (e.rawName.size() > 0xFFFF) {
    ReportError(item.path, std::wstring(), kInvalidFileName);
    return false;
  }
  e.name = item.stored;
  uint32_t stamp = fs_.DosStampOf(item.info.mtime);
  if (DateAttribute == daSysDate) stamp = fs_.DosStampOf(fs_.Now());
  // newestStamp_ was gathered by PlanSources before writing began, so the new entries all get the
  // date of the newest source.
  if (DateAttribute == daMaxFileDate) stamp = newestStamp_;
  e.dosStamp = stamp;
  e.externalAttr = MaskWin32Attributes(item.info.attributes) | (item.folder ? uint32_t{kAttrDirectory} : 0u);
  e.internalAttr = 1;
  e.flags = utf8 ? kFlagUtf8 : 0;
  e.versionMadeBy = 20;
  e.versionNeeded = 20;
  e.enciphered = EncryptHeaders;
  // Taken before the header goes out, as this is the offset the directory must give for the entry.
  item.newOffset = w.Out().Position();
  if (item.folder) {
    w.WriteFolder(e);
    return true;
  }

  // The writer calls this while it works, so throwing here is what stops a large file halfway.
  auto progress = [&](int64_t done, int64_t total) {
    Progress(done, total, w.PassDone(), w.PassTotal());
    if (Cancelled()) throw CancelledPass();
  };
  auto reopen = [&] { return fs_.OpenRead(item.path); };
  int code = 0;
  // The count comes from the rule the schedule queues by. Zero means that no pieces were queued
  // and the writer must read the file itself.
  if (const int count = pieces.PiecesOf(index)) {
    code = w.WritePieces(
        e, item.info.size, count, DeflateType, [&]() -> TDeflatePiece& { return pieces.Next(index); }, reopen,
        progress);
  } else {
    std::unique_ptr<TStream> src = fs_.OpenRead(item.path);
    if (!src) {
      ReportError(item.path, std::wstring(), kOpenError);
      return false;
    }
    // This size is that of the opened file, whereas the pieces above go by the size found in the
    // scan.
    const int64_t size = src->Size();
    code = w.WriteData(e, *src, size, size == 0 || StoreOnly(item.path), DeflateType, reopen, progress);
  }
  if (code != 0) {
    ReportError(item.path, std::wstring(), code);
    return false;
  }
  return true;
}

// Checks the settings before anything is read or written. archiveInfo is filled in only on
// success, and a missing archive is no error here.
bool TZip::CheckPass(TFsInfo& archiveInfo) {
  if (ArchiveFile.empty()) {
    ReportError(std::wstring(), L"ArchiveFile", kPropertyNotAssigned);
    return false;
  }
  const std::wstring folder = fs_.FolderOf(ArchiveFile);
  if (!folder.empty()) {
    TFsInfo fi = fs_.Info(folder);
    if (!fi.exists || !(fi.attributes & kAttrDirectory)) {
      ReportError(std::wstring(), folder, kInvalidDirectory);
      return false;
    }
  }
  if (StoredDirNames == sdExplorer_UserDefineDefaultDir && DefaultDir.empty()) {
    ReportError(std::wstring(), L"DefaultDir", kPropertyNotAssigned);
    return false;
  }
  archiveInfo = fs_.Info(ArchiveFile);
  return true;
}

// Decides whether the archive may be replaced. A missing one is fine for adding and moving, but
// leaves nothing to do for swDelete and swRefresh.
bool TZip::MayRewrite(TFsInfo& archiveInfo) {
  if ((Switch == swDelete || Switch == swRefresh) && !archiveInfo.exists) {
    ReportError(std::wstring(), ArchiveFile, kNothingToDoMissing);
    return false;
  }
  if (!archiveInfo.exists || !(archiveInfo.attributes & (kAttrDirectory | kAttrReadOnly | kAttrSystem | kAttrHidden)))
    return true;
  // A folder is never offered for rewriting.
  if (!OnNonWriteableArchive || (archiveInfo.attributes & kAttrDirectory)) {
    ReportError(ArchiveFile, L"OnNonWriteableArchive", kEventNotAssigned);
    return false;
  }
  // Starts as a refusal, so a handler that does nothing keeps a read-only, hidden or system
  // archive untouched.
  bool writeToFile = false;
  OnNonWriteableArchive(ArchiveFile, writeToFile);
  if (!writeToFile || Cancelled()) return false;
  if (!fs_.SetAttributes(ArchiveFile, kAttrNormal)) {
    ReportError(ArchiveFile, std::wstring(), kWriteError);
    return false;
  }
  // Read again, because the attributes have just been changed.
  archiveInfo = fs_.Info(ArchiveFile);
  return true;
}

// Loads the directory of the archive to be rebuilt. An empty file succeeds with no entries and so
// counts as a new archive. One faulty entry refuses the whole pass, because the old entries are to
// be carried over.
bool TZip::ReadOldArchive(std::unique_ptr<TStream>& input, TZipDirectory& dir) {
  try {
    input = fs_.OpenRead(ArchiveFile);
    if (!input) {
      ReportError(ArchiveFile, std::wstring(), kOpenError);
      return false;
    }
    if (input->Size() == 0) return true;
    if (!ReadZipDirectory(*input, dir, TranslateOemChar) || !dir.haveCentral || dir.damage) {
      // Not an archive this pass can rebuild without losing anything.
      ReportError(ArchiveFile, dir.damageWhy, kInvalidArchiveType);
      return false;
    }
    ValidateLocalHeaders(*input, dir);
    for (const auto& e : dir.entries) {
      if (e.problem) {
        ReportError(e.name, ArchiveFile, e.problem);
        return false;
      }
    }
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    return false;
  }
  return true;
}

// Matches the scanned files with the old entries and settles their fates: old entries are kept,
// dropped or renamed, and sources are added or passed over. For swMove it also lists the files to
// delete afterwards. False means cancelled.
bool TZip::PlanSources(TUpdatePlan& plan, std::vector<MoveSource>& moves) {
  // The default folder is the longest common start of the lines' folders, cut back to a separator.
  // If the folders begin "c:\a\x1" and "c:\a\x2", the common part "c:\a\x" is cut to "c:\a\".
  if (StoredDirNames == sdExplorer_Auto && !FileSpec.empty()) {
    std::wstring common = fs_.FolderOf(FileSpec[0]);
    for (const auto& line : FileSpec) {
      std::wstring f = fs_.FolderOf(line);
      size_t n = 0;
      while (n < common.size() && n < f.size() && Up(common[n]) == Up(f[n])) ++n;
      common.resize(n);
    }
    size_t cut = common.find_last_of(L"/\\");
    DefaultDir = cut == std::wstring::npos ? std::wstring() : common.substr(0, cut + 1);
  }
  std::vector<TPlanEntry> found;
  Scan(found);
  if (Cancelled()) return false;
  // Where the sources' file system keeps two names that differ only in
  // letter case, both are stored (an archive may hold both); a name meets
  // an entry of another letter case only when no source is spelt as it.
  std::unordered_set<std::wstring> spelt;
  for (const auto& f : found) spelt.insert(Slashes(f.stored));
  for (auto& f : found) {
    size_t hit = plan.Find(f.stored);
    if (hit != TUpdatePlan::npos && !TUpdatePlan::SameSpelling(plan.entries[hit].stored, f.stored)) {
      const TPlanEntry& other = plan.entries[hit];
      if (other.fate == TEntryFate::NewData || other.fate == TEntryFate::Drop || spelt.count(Slashes(other.stored)))
        hit = TUpdatePlan::npos;
    }
    if (hit != TUpdatePlan::npos) {
      TPlanEntry& old = plan.entries[hit];
      if (old.fate == TEntryFate::NewData || old.fate == TEntryFate::Drop) continue;  // already scheduled, or dropped
      if (f.folder) continue;
      // Contents are not compared: equal size and equal DOS stamp count as the same file, and that
      // stamp has a resolution of two seconds.
      const bool same = old.entry.uncompressedSize == static_cast<uint64_t>(f.info.size) &&
                        old.entry.dosStamp == fs_.DosStampOf(f.info.mtime);
      if (Switch == swRefresh) {
        // Refreshing takes strictly newer files only, so a changed file with the same or an older
        // stamp is passed over.
        if (same || fs_.DosStampOf(f.info.mtime) <= old.entry.dosStamp) continue;
        old.fate = TEntryFate::Drop;
      } else {
        bool replace = false;
        if (!same) {
          if (OnReplaceFile) {
            OnReplaceFile(old.stored, f.path, fs_.TimeOfDosStamp(old.entry.dosStamp),
                          fs_.TimeOfDosStamp(fs_.DosStampOf(f.info.mtime)),
                          static_cast<int64_t>(old.entry.uncompressedSize), f.info.size, old.entry.externalAttr,
                          f.info.attributes, replace);
            if (Cancelled()) return false;
          } else {
            ReportError(old.stored, L"OnReplaceFile", kEventNotAssigned);
          }
        }
        if (replace) {
          // The old entry goes and the source is added under its own name further down, as for a
          // refresh.
          old.fate = TEntryFate::Drop;
        } else {
          std::wstring newName;
          if (!AskRenameDupe(old, plan, newName)) {
            if (Cancelled()) return false;
            // Only a source the archive holds as it is may go; one whose
            // entry differs and is not replaced stays.
            if (same && Switch == swMove) moves.push_back({f.path, old.stored, f.info.size, f.info.mtime, hit});
            continue;
          }
          // The old entry stays under the new name, which frees its former name for the source.
          plan.RenameOld(hit, newName);
          ++plan.renamed;
        }
      }
    } else if (Switch == swRefresh) {
      // Refreshing adds no names that the archive lacks.
      continue;
    }
    if (!f.folder) {
      const uint32_t stamp = fs_.DosStampOf(f.info.mtime);
      if (stamp > newestStamp_) newestStamp_ = stamp;
      plan.newBytes += f.info.size;
    }
    // entries.size() is the index AddNew is about to use, so this has to come first; it must also
    // read f before f is moved away.
    if (Switch == swMove && !f.folder)
      moves.push_back({f.path, f.stored, f.info.size, f.info.mtime, plan.entries.size()});
    plan.AddNew(std::move(f));
    ++plan.toAdd;
  }
  return true;
}

// Writes the entries in the order of the plan and returns how many new ones went in. New offsets
// are noted in the plan as it goes, and a cancel leaves as CancelledPass.
int TZip::WritePlan(TZipEntryWriter& w, TUpdatePlan& plan, std::vector<MoveSource>& moves, TStream* input,
                    const TZipDirectory& dir) {
  // A self-extractor stub in front of the first entry is kept.
  int64_t firstEntry = dir.haveCentral ? dir.cdStart : 0;
  // The lowest header offset marks where the entries begin; the bytes before it are copied as they
  // are. Without an old archive the value is 0 and nothing is copied.
  for (const auto& e : dir.entries) firstEntry = std::min(firstEntry, e.headerOffset);
  if (input && firstEntry > 0) {
    input->Seek(0, SeekOrigin::Begin);
    w.Out().CopyFrom(*input, firstEntry);
  }
  // Sizes are the scan's: a file whose size changed by the time its pieces
  // are read fails with a read error rather than give a torn entry.
  const bool encrypt = !Password.empty();
  // Keeps the setting between 1 and DefaultCompressThreads(), and one thread means a pool with no
  // workers.
  const int threads = std::clamp(Threads, 1, DefaultCompressThreads());
  TDeflatePool pool(threads == 1 ? 0 : threads, [this](const std::wstring& path) { return fs_.OpenRead(path); });
  TPieceSchedule pieces(
      pool, plan.entries,
      [&](const TPlanEntry& e, bool& store) {
        if (e.folder) return TPieceSchedule::kByWriter;
        store = e.info.size == 0 || StoreOnly(e.path);
        // Up to kPieceSize a file is one piece, whether stored or deflated. A larger one is cut
        // into pieces when it is deflated without a password, and otherwise left to the writer.
        // The schedule and the writer both ask this rule, so its answer for an entry must not
        // change during the pass.
        if (e.info.size <= kPieceSize) return TPieceSchedule::kWhole;
        return store || encrypt ? TPieceSchedule::kByWriter : TPieceSchedule::kPieces;
      },
      DeflateLevel(DeflateType));
  int added = 0, count = 0;
  for (size_t index = 0; index < plan.entries.size(); ++index) {
    TPlanEntry& it = plan.entries[index];
    if (Cancelled()) throw CancelledPass();
    switch (it.fate) {
      case TEntryFate::Drop: continue;
      case TEntryFate::Copy:
        it.newOffset = w.CopyVerbatim(*input, it.entry, VerbatimEntryEnd(*input, it.entry, dir.cdStart));
        job_.Pump();
        continue;
      case TEntryFate::NewProperties:
        // Failing here ends the whole pass, since going on would lose an entry of the old archive.
        if (!w.CopyRenamed(*input, it.entry, it.stored, VerbatimEntryEnd(*input, it.entry, dir.cdStart), it.newOffset))
          throw std::runtime_error("renamed entry");
        job_.Pump();
        continue;
      case TEntryFate::NewData: break;
    }
    // Counts the entries offered to OnBegin, so it also includes those that are refused or fail
    // and can be higher than `added`.
    ++count;
    if (OnBegin) {
      bool go = true;
      OnBegin(it.path, count, go);
      if (Cancelled()) throw CancelledPass();
      if (!go) {
        // Besides leaving the entry out, this fate keeps its source file from being deleted by
        // swMove.
        it.fate = TEntryFate::Drop;
        continue;
      }
    }
    if (OnRenameFile) {
      std::wstring newName;
      const bool rename = AskRenameFile(it, plan, newName);
      if (Cancelled()) throw CancelledPass();
      if (rename) {
        // The move list follows the new name, or the name check before deleting would take the
        // entry for a different one.
        for (auto& m : moves)
          if (m.item == index) m.stored = newName;
        plan.RenameNew(index, newName);
      }
    }
    if (WriteNewEntry(w, it, index, pieces))
      ++added;
    else
      it.fate = TEntryFate::Drop;
  }
  if (Cancelled()) throw CancelledPass();
  return added;
}

// A split or spanned archive needs a pass of its own kind; listing reads the named archive and
// ignores SpanMode.
int TZip::Compress() {
  TPassTimer timer(*this);
  if (SpanMode == smNone || Switch == swRead) return RunPass(nullptr);
  return CompressSet();
}

// Checks what a set needs before anything is compressed, then picks the place for the temporary
// whole archive: beside the pieces for split files, in TempDir for disks.
int TZip::CompressSet() {
  ResetPass();
  const std::wstring archive = ArchiveFile;
  if (archive.empty()) {
    ReportError(std::wstring(), L"ArchiveFile", kPropertyNotAssigned);
    return 0;
  }
  if (Switch != swAdd && Switch != swMove) {
    ReportError(archive, L"a split or spanned set is always made new", kInvalidArchiveType);
    return 0;
  }
  if (SpanMode == smSplitFiles) {
    if (SplitSize < kMinSplitSize) {
      ReportError(archive, L"pieces are at least 64 KiB", kInvalidArchiveType);
      return 0;
    }
    // An existing file of this name is refused rather than updated or overwritten.
    if (fs_.Info(archive).exists) {
      ReportError(archive, L"a split set is always made new", kInvalidArchiveType);
      return 0;
    }
    TSplitFileSink sink(fs_, archive, SplitSize);
    return CompressOntoVolumes(sink, fs_.FolderOf(archive));
  }
  // A set needs its first disk asked for, so without that event nothing is
  // compressed at all.
  if (!OnInsertDisk) {
    ReportError(archive, L"OnInsertDisk", kEventNotAssigned);
    return 0;
  }
  if (TempDir.empty()) {
    ReportError(std::wstring(), L"TempDir", kPropertyNotAssigned);
    return 0;
  }
  // The whole archive is never built on the disks it is to be spread over.
  const TDriveInfo tempDrive = fs_.DriveOf(TempDir);
  if (tempDrive.kind == TDriveKind::Removable && tempDrive.root == fs_.DriveOf(archive).root) {
    ReportError(TempDir, L"the temporary folder lies on the drive of the disks", kInvalidDirectory);
    return 0;
  }
  TDiskSpanSink sink(fs_, archive);
  sink.OnInsertDisk = OnInsertDisk;
  sink.OnClearDisk = OnClearDisk;
  sink.OnDiskSpanFileExists = OnDiskSpanFileExists;
  sink.LeaveSpaceOnFirstDisk = LeaveSpaceOnFirstDisk;
  sink.OnError = [this](const std::wstring& fileName, const std::wstring& extended, int code) {
    ReportError(fileName, extended, code);
  };
  return CompressOntoVolumes(sink, TempDir);
}

// Points ArchiveFile at a temporary file, lets RunPass build the whole archive there, and then
// spreads it over the volumes from within the callback, before moved sources are deleted.
int TZip::CompressOntoVolumes(TVolumeSink& sink, const std::wstring& tempFolder) {
  const std::wstring archive = ArchiveFile;
  // The whole archive first, in a file of its own.
  std::wstring whole;
  {
    // The stream is closed at the end of this block, which frees the file for RunPass. The file
    // exists with no bytes in it, and ReadOldArchive accepts that as an archive without entries.
    std::unique_ptr<TStream> made;
    try {
      made = fs_.CreateTemp(tempFolder, whole);
    } catch (const std::exception&) {
      made.reset();
    }
    if (!made) {
      ReportError(archive, L"no temporary archive can be made", kOpenError);
      return 0;
    }
  }
  // Whatever way the function is left, the real name comes back and the temporary archive is
  // deleted.
  struct Restore {
    TZip& zip;
    std::wstring archive, whole;
    ~Restore() {
      zip.ArchiveFile = archive;
      zip.fs_.DeleteFile(whole);
    }
  } restore{*this, archive, whole};
  ArchiveFile = whole;
  return RunPass([&] {
    // The real name is put back early, so that events and errors from here on speak of the archive
    // the user asked for.
    ArchiveFile = archive;
    TSpannedWriter writer(sink, job_);
    bool written = false;
    try {
      std::unique_ptr<TStream> source = fs_.OpenRead(whole);
      TZipDirectory dir;
      if (source && (source->Size() == 0 || ReadZipDirectory(*source, dir))) {
        ValidateLocalHeaders(*source, dir);
        written = writer.WriteArchive(*source, dir);
      }
    } catch (const std::exception&) {
      written = false;
    }
    if (written) return true;
    sink.Finish(false);
    // Without a code from the writer, the temporary archive itself could not be read.
    const int code = writer.ErrorCode() ? writer.ErrorCode() : kReadError;
    if (code == kUserCanceled)
      ReportError(archive, std::wstring(), kUserCanceled);
    else
      ReportError(writer.ErrorFile().empty() ? archive : writer.ErrorFile(), writer.ErrorWhy(), code);
    // Makes RunPass return 0 before DeleteMovedSources, so no source is lost when the volumes are
    // incomplete.
    return false;
  });
}

// Runs one pass: check, read, plan, write, replace, and at the very end delete moved sources. The
// result is the number of entries listed for swRead, deleted for swDelete and added otherwise.
// afterReplace runs once the new archive is in place, and false from it makes the result 0.
int TZip::RunPass(const std::function<bool()>& afterReplace) {
  ResetPass();
  newestStamp_ = 0;
  TFsInfo archiveInfo;
  if (!CheckPass(archiveInfo)) return 0;
  if (Switch == swRead) return ListArchive(archiveInfo);
  if (!MayRewrite(archiveInfo)) return 0;

  // From here on the pass runs: OnDeactivate follows however it ends.
  TActivation activation(OnActivate, OnDeactivate);
  std::unique_ptr<TStream> input;
  TZipDirectory dir;
  if (archiveInfo.exists && !ReadOldArchive(input, dir)) return 0;

  TUpdatePlan plan;
  for (const auto& e : dir.entries) {
    plan.AddOld(e);
    // Old entries start out as they are; for swDelete the ones that match FileSpec are marked to
    // be dropped, and PlanSources is not called at all.
    if (Switch == swDelete && MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) {
      plan.entries.back().fate = TEntryFate::Drop;
      ++plan.deleted;
    }
  }
  std::vector<MoveSource> moves;
  if (Switch != swDelete && !PlanSources(plan, moves)) return 0;
  if (!plan.Changes()) {
    ReportError(std::wstring(), ArchiveFile, kNothingToDo);
    // Sources the archive already holds unchanged are moved all the same.
    if (Switch == swMove) DeleteMovedSources(moves, plan);
    return 0;
  }

  TPassOutput out;
  if (!OpenOutput(out)) return 0;
  int added = 0;
  try {
    TZipEntryWriter w(*out.stream, plan.newBytes);
    if (!Password.empty()) w.SetPassword(ZipPasswordForms(Password).front());
    added = WritePlan(w, plan, moves, input.get(), dir);
    // Every new entry failed or was refused and nothing else changes, so the old archive is left
    // as it is.
    if (added == 0 && plan.deleted == 0 && plan.renamed == 0) {
      out.Discard();
      return 0;
    }
    // The directory comes last, because it needs the offsets that WritePlan has just noted.
    WriteDirectoryRecords(*out.stream, plan.Directory(), dir.comment);
  } catch (const CancelledPass&) {
    out.Discard();
    return 0;
  } catch (const std::exception&) {
    ReportError(ArchiveFile, out.tempPath, kWriteError);
    out.Discard();
    return 0;
  }
  // The old archive is closed first, since Windows may refuse to replace a file that is still
  // open.
  input.reset();
  // Flushed to the disk, then put in place of the old archive; a refusal,
  // a full disk or a cancel in OnTmpFileMoveBegin keeps the old one.
  TTempOutcome outcome = TTempOutcome::Failed;
  try {
    outcome = out.Finish();
  } catch (const std::exception&) {
    ReportError(ArchiveFile, out.tempPath, kWriteError);
  }
  if (outcome != TTempOutcome::Replaced) {
    if (outcome == TTempOutcome::Discarded) ReportError(ArchiveFile, std::wstring(), kUserCanceled);
    return 0;
  }
  // Sources go only after the archive has been replaced and the volumes, if there are any, have
  // been written.
  if (afterReplace && !afterReplace()) return 0;
  if (Switch == swMove) DeleteMovedSources(moves, plan);
  return Switch == swDelete ? plan.deleted : added;
}

// Makes the output in memory or as a file, and joins its events to those of this object. The
// handlers capture `this`, so the output must not outlive it.
bool TZip::OpenOutput(TPassOutput& out) {
  if (CompressionMethod == cmInMemory) {
    out.mem = std::make_unique<TTempMemStream>(fs_, kTempMode, ArchiveFile);
    out.mem->OnSaveProgress = [this](int64_t done, int64_t size) {
      if (OnTmpFileProgress) OnTmpFileProgress(PercentOf(done, size), PercentOf(done, size));
    };
    out.stream = out.mem.get();
  } else {
    // The temporary file lies in the archive's own folder and so on the same volume, where a
    // rename can replace the archive without copying.
    out.file = std::make_unique<TTempFileStream>(fs_, kTempMode, ArchiveFile, fs_.FolderOf(ArchiveFile));
    if (!out.file->Valid()) {
      ReportError(ArchiveFile, out.file->FileName(), kOpenError);
      return false;
    }
    out.tempPath = out.file->FileName();
    out.stream = out.file.get();
  }
  // The two stream classes are set up by one generic function, so both behave alike towards the
  // caller's events.
  auto bind = [this](auto& stream) {
    stream.Job = &job_;
    stream.OnError = [this](const std::wstring& fileName, const std::wstring& extended, int code) {
      ReportError(fileName, extended, code);
    };
    stream.OnMoveBegin = [this](TStream32&, const std::wstring& archive, bool& cancel, const std::wstring& temp) {
      if (OnTmpFileMoveBegin) OnTmpFileMoveBegin(archive, temp, cancel);
    };
    stream.OnMoveEnd = [this](TStream32&) {
      if (OnTmpFileMoveEnd) OnTmpFileMoveEnd();
    };
  };
  if (out.file) bind(*out.file);
  if (out.mem) bind(*out.mem);
  return true;
}

// Hands the entries to OnRead, counted from 1, and returns how many were shown. Unlike
// ReadOldArchive it lists a directory with damage noted, since nothing is rebuilt from it.
int TZip::ListArchive(const TFsInfo& archiveInfo) {
  if (!OnRead) {
    ReportError(std::wstring(), L"OnRead", kEventNotAssigned);
    return 0;
  }
  if (!archiveInfo.exists || (archiveInfo.attributes & kAttrDirectory)) return 0;
  std::unique_ptr<TStream> input = fs_.OpenRead(ArchiveFile);
  if (!input) {
    ReportError(ArchiveFile, std::wstring(), kOpenError);
    return 0;
  }
  TZipDirectory dir;
  try {
    if (input->Size() == 0) return 0;
    if (!ReadZipDirectory(*input, dir, TranslateOemChar) || !dir.haveCentral) {
      ReportError(ArchiveFile, std::wstring(), kInvalidArchiveType);
      return 0;
    }
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    return 0;
  }
  int listed = 0;
  for (const auto& e : dir.entries) {
    if (Cancelled()) break;
    OnRead(e, ++listed);
    if (!job_.Step(listed, static_cast<int64_t>(dir.entries.size()))) break;
  }
  return listed;
}

// Asks for a new name for an old entry that is in the way of a source. A refusal, an empty answer,
// a folder name or the same name in other letter case gives false, and a name already taken asks
// again, for at most 100 rounds.
bool TZip::AskRenameDupe(const TPlanEntry& old, const TUpdatePlan& plan, std::wstring& newName) {
  if (!OnRenameDupeFile) return false;
  // A handler that keeps naming taken entries is not asked for ever.
  for (int round = 0; round < 100 && !Cancelled(); ++round) {
    bool rename = true;
    // The answer is kept in a member, so the handler finds its previous one there the next time it
    // is asked.
    OnRenameDupeFile(old.stored, dupeAnswer_, rename);
    if (!rename || Cancelled()) return false;
    std::wstring candidate = Slashes(dupeAnswer_);
    if (candidate.empty() || candidate.back() == L'/') return false;
    if (UpperKey(candidate) == UpperKey(Slashes(old.stored))) return false;
    if (plan.Holds(candidate)) continue;
    newName = candidate;
    return true;
  }
  return false;
}

bool TZip::AskRenameFile(const TPlanEntry& item, const TUpdatePlan& plan, std::wstring& newName) {
  const std::wstring current = Slashes(item.stored);
  // The search starts before the last character, so the closing slash of a folder entry is passed
  // over: "a/b/" gives the folder "a/".
  const size_t slash = current.rfind(L'/', current.size() > 1 ? current.size() - 2 : 0);
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : current.substr(0, slash + 1);
  for (int round = 0; round < 100 && !Cancelled(); ++round) {
    std::wstring answer;
    OnRenameFile(item.stored, answer);
    if (Cancelled()) return false;
    // Only the file part counts: the entry stays in its folder.
    answer = Slashes(answer);
    const size_t cut = answer.rfind(L'/');
    // An answer of "x\y.txt" for the entry "a/b.txt" gives "a/y.txt".
    if (cut != std::wstring::npos) answer.erase(0, cut + 1);
    if (answer.empty()) return false;
    std::wstring candidate = folder + answer;
    if (item.folder) candidate += L'/';
    if (UpperKey(candidate) == UpperKey(current)) return false;
    if (plan.Holds(candidate)) continue;
    newName = candidate;
    return true;
  }
  return false;
}

// Deletes the sources of a move, one by one, after the archive is in place. A source that fails a
// check is kept and the loop goes on, while a cancel leaves the remaining ones where they are.
void TZip::DeleteMovedSources(const std::vector<MoveSource>& moves, const TUpdatePlan& plan) {
  Progress(0, 0, 0, 0);
  const int total = static_cast<int>(moves.size());
  for (int i = 0; i < total; ++i) {
    if (Cancelled()) return;
    const MoveSource& m = moves[static_cast<size_t>(i)];
    // An entry that was not written (failed, skipped) keeps its source.
    const TPlanEntry& it = plan.entries[m.item];
    if (it.fate == TEntryFate::Drop) continue;
    // Compares the name now in the plan with the one noted for the source; the data in the archive
    // is not read back.
    if (VerifyBeforeDelete && UpperKey(Slashes(it.stored)) != UpperKey(Slashes(m.stored))) continue;
    // A file changed since it was read is not what the archive holds.
    TFsInfo now = fs_.Info(m.path);
    if (!now.exists || (now.attributes & (kAttrDirectory | kAttrReparsePoint)) || now.size != m.size ||
        now.mtime != m.mtime) {
      ReportError(m.path, std::wstring(), kWriteError);
      continue;
    }
    // A source that cannot go the way asked (no recycle bin) stays.
    if (!DeleteFileByOptions(fs_, m.path, DeleteOptions)) {
      ReportError(m.path, DeleteOptions == doAllowUndo ? L"doAllowUndo" : std::wstring(), kWriteError);
      continue;
    }
    if (OnDeleteFile) OnDeleteFile(m.path, i + 1, total);
  }
}

// Begins a comment session and returns the number of entries. An empty archive and a failure both
// give 0, but the setters accept changes only after a success.
int TZip::OpenForComments() {
  ResetPass();
  comments_ = TZipDirectory();
  commentsOpen_ = commentsChanged_ = false;
  // Size and time are kept so that ApplyComments can tell whether the archive was changed in
  // between.
  commentsSource_ = fs_.Info(ArchiveFile);
  std::unique_ptr<TStream> input = ArchiveFile.empty() ? nullptr : fs_.OpenRead(ArchiveFile);
  if (!input) {
    ReportError(ArchiveFile, std::wstring(), kOpenError);
    return 0;
  }
  try {
    if (!ReadZipDirectory(*input, comments_, TranslateOemChar) || !comments_.haveCentral || comments_.damage) {
      // Rewriting the directory would carry the damage on, or lose entries.
      ReportError(ArchiveFile, comments_.damageWhy, kInvalidArchiveType);
      comments_ = TZipDirectory();
      return 0;
    }
    ValidateLocalHeaders(*input, comments_);
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    return 0;
  }
  for (const auto& e : comments_.entries) {
    // Rewriting the directory would carry the fault on.
    if (e.problem) {
      ReportError(e.name, ArchiveFile, e.problem);
      comments_ = TZipDirectory();
      return 0;
    }
  }
  commentsOpen_ = true;
  return static_cast<int>(comments_.entries.size());
}

// Reads the directory in memory, so a comment changed by SetFileComment is seen before it has been
// written.
bool TZip::GetEntryInfo(int index, std::wstring& name, std::string& comment) const {
  name.clear();
  comment.clear();
  if (index < 0 || static_cast<size_t>(index) >= comments_.entries.size()) return false;
  name = comments_.entries[static_cast<size_t>(index)].name;
  comment = comments_.entries[static_cast<size_t>(index)].comment;
  return true;
}

bool TZip::SetFileComment(int index, const std::string& comment) {
  // The format keeps the length of a comment in 16 bits, hence the limit of 65535 bytes.
  if (!commentsOpen_ || index < 0 || static_cast<size_t>(index) >= comments_.entries.size() || comment.size() > 0xFFFF)
    return false;
  std::string& current = comments_.entries[static_cast<size_t>(index)].comment;
  // Setting the same text again is not a change, so ApplyComments need not rewrite the archive for
  // it.
  if (current != comment) {
    current = comment;
    commentsChanged_ = true;
  }
  return true;
}

bool TZip::SetArchiveComment(const std::string& comment) {
  // The same 16-bit limit holds for the comment of the whole archive.
  if (!commentsOpen_ || comment.size() > 0xFFFF) return false;
  if (comments_.comment != comment) {
    comments_.comment = comment;
    commentsChanged_ = true;
  }
  return true;
}

// Writes the changed comments by copying the entries unchanged and adding a new directory, all in
// a temporary file that then replaces the archive. With nothing changed it succeeds without
// touching the disk.
bool TZip::ApplyComments() {
  // Ends the session on every way out, failures included, so a further attempt has to begin with
  // OpenForComments.
  struct Closer {
    TZip& z;
    ~Closer() {
      z.comments_ = TZipDirectory();
      z.commentsOpen_ = z.commentsChanged_ = false;
    }
  } closer{*this};
  if (!commentsOpen_ || Cancelled()) return false;
  if (!commentsChanged_) return true;
  TFsInfo now = fs_.Info(ArchiveFile);
  // The data part is copied as the directory read then describes it.
  if (!now.exists || now.size != commentsSource_.size || now.mtime != commentsSource_.mtime) {
    ReportError(ArchiveFile, std::wstring(), kOpenError);
    return false;
  }
  if (now.attributes & (kAttrReadOnly | kAttrSystem | kAttrHidden)) {
    ReportError(ArchiveFile, L"OnNonWriteableArchive", kEventNotAssigned);
    return false;
  }
  std::unique_ptr<TStream> input = fs_.OpenRead(ArchiveFile);
  if (!input) {
    ReportError(ArchiveFile, std::wstring(), kOpenError);
    return false;
  }
  std::wstring tempPath;
  std::unique_ptr<TStream> out = fs_.CreateTemp(fs_.FolderOf(ArchiveFile), tempPath);
  if (!out) {
    ReportError(ArchiveFile, std::wstring(), kOpenError);
    return false;
  }
  try {
    input->Seek(0, SeekOrigin::Begin);
    // Everything before the directory is copied byte for byte, so the entries stay at their places
    // and the old header offsets below remain right.
    if (comments_.cdStart > 0) out->CopyFrom(*input, comments_.cdStart);
    TDirectoryList list;
    for (const auto& e : comments_.entries) list.emplace_back(&e, e.headerOffset);
    WriteDirectoryRecords(*out, list, comments_.comment);
    // Sent to the disk before the rename, so that the new name does not come to stand for data not
    // yet written.
    if (auto* file = dynamic_cast<TFileStream*>(out.get())) file->Flush();
    // Both files must be closed before ReplaceFile, as an open one can block the exchange on
    // Windows.
    out.reset();
    input.reset();
  } catch (const std::exception&) {
    try {
      out.reset();
    } catch (...) {
    }
    fs_.DeleteFile(tempPath);
    ReportError(ArchiveFile, tempPath, kWriteError);
    return false;
  }
  if (!fs_.ReplaceFile(tempPath, ArchiveFile)) {
    fs_.DeleteFile(tempPath);
    ReportError(ArchiveFile, tempPath, kWriteError);
    return false;
  }
  return true;
}

}  // namespace arc
