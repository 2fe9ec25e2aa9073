#include "archive/zip.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "archive/crc.h"
#include "archive/file_scan.h"
#include "archive/masks.h"
#include "archive/messages.h"
#include "archive/temp_stream.h"

namespace arc {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;
// Entries at least this large carry Zip64 sizes in their local header from
// the start: deflate may grow incompressible data a little.
constexpr uint64_t kLocalZip64Threshold = 0xFFFF0000ull;
constexpr int64_t kInMemoryLimit = 256 << 10;
constexpr size_t kBlock = 1 << 18;

struct CancelledPass {};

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

int ZlibLevel(TDeflateType t) {
  switch (t) {
    case dtDeflateF: return 1;
    case dtDeflateX: return 9;
    default: return 6;
  }
}
uint16_t LevelFlags(TDeflateType t) {
  switch (t) {
    case dtDeflateX: return 2;
    case dtDeflateF: return 4;
    default: return 0;
  }
}

std::string Zip64Block(bool usize, uint64_t u, bool csize, uint64_t c, bool offset, uint64_t o) {
  std::string d;
  if (usize) Append64(d, u);
  if (csize) Append64(d, c);
  if (offset) Append64(d, o);
  if (d.empty()) return d;
  std::string b;
  Append16(b, kExtraZip64);
  Append16(b, static_cast<uint16_t>(d.size()));
  return b + d;
}

// The central directory of `list` (entries with their offsets in `out`) and
// the end records, handed to `write` in pieces.
void WriteDirectoryRecords(TStream& out, const std::vector<std::pair<const TZipEntry*, int64_t>>& list,
                           const std::string& archiveComment, const std::function<void(const std::string&)>& write) {
  const int64_t cdStart = out.Position();
  std::string cd;
  uint64_t entries = 0;
  for (const auto& [entry, entryOffset] : list) {
    const TZipEntry& e = *entry;
    uint64_t offset = static_cast<uint64_t>(entryOffset);
    bool bigU = e.uncompressedSize >= kMax32, bigC = e.compressedSize >= kMax32, bigO = offset >= kMax32;
    std::string extra = RemoveExtraBlocks(e.extra, {kExtraZip64, kExtraPrivateSizes}) +
                        Zip64Block(bigU, e.uncompressedSize, bigC, e.compressedSize, bigO, offset);
    if (extra.size() > 0xFFFF) extra = Zip64Block(bigU, e.uncompressedSize, bigC, e.compressedSize, bigO, offset);
    bool zip64 = bigU || bigC || bigO;
    uint16_t madeBy = e.versionMadeBy, needed = e.versionNeeded;
    if (zip64) {
      if ((madeBy & 0xFF) < 45) madeBy = static_cast<uint16_t>((madeBy & 0xFF00) | 45);
      if (needed < 45) needed = 45;
    }
    Append32(cd, kSigCentral);
    Append16(cd, madeBy);
    Append16(cd, needed);
    Append16(cd, e.flags);
    Append16(cd, e.method);
    Append16(cd, static_cast<uint16_t>(e.dosStamp & 0xFFFF));
    Append16(cd, static_cast<uint16_t>(e.dosStamp >> 16));
    Append32(cd, e.crc);
    Append32(cd, bigC ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressedSize));
    Append32(cd, bigU ? 0xFFFFFFFFu : static_cast<uint32_t>(e.uncompressedSize));
    Append16(cd, static_cast<uint16_t>(e.rawName.size()));
    Append16(cd, static_cast<uint16_t>(extra.size()));
    Append16(cd, static_cast<uint16_t>(e.comment.size()));
    Append16(cd, 0);
    Append16(cd, e.internalAttr);
    Append32(cd, e.externalAttr);
    Append32(cd, bigO ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
    cd += e.rawName;
    cd += extra;
    cd += e.comment;
    ++entries;
    if (cd.size() >= (1u << 20)) {
      write(cd);
      cd.clear();
    }
  }
  write(cd);
  const int64_t cdEnd = out.Position();
  const uint64_t cdSize = static_cast<uint64_t>(cdEnd - cdStart);
  std::string tail;
  bool zip64End = entries > 0xFFFF || static_cast<uint64_t>(cdStart) >= kMax32 || cdSize >= kMax32;
  if (zip64End) {
    Append32(tail, kSigZip64End);
    Append64(tail, 44);
    Append16(tail, 45);
    Append16(tail, 45);
    Append32(tail, 0);
    Append32(tail, 0);
    Append64(tail, entries);
    Append64(tail, entries);
    Append64(tail, cdSize);
    Append64(tail, static_cast<uint64_t>(cdStart));
    Append32(tail, kSigZip64Locator);
    Append32(tail, 0);
    Append64(tail, static_cast<uint64_t>(cdEnd));
    Append32(tail, 1);
  }
  std::string comment = archiveComment.substr(0, 0xFFFF);
  Append32(tail, kSigEnd);
  Append16(tail, 0);
  Append16(tail, 0);
  Append16(tail, entries > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(entries));
  Append16(tail, entries > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(entries));
  Append32(tail, cdSize >= kMax32 ? 0xFFFFFFFFu : static_cast<uint32_t>(cdSize));
  Append32(tail, static_cast<uint64_t>(cdStart) >= kMax32 ? 0xFFFFFFFFu : static_cast<uint32_t>(cdStart));
  Append16(tail, static_cast<uint16_t>(comment.size()));
  tail += comment;
  write(tail);
}

}  // namespace

struct TZip::Item {
  int action = 0;  // 0 compress the file, 1 keep the old entry, 2 drop it
  TZipEntry entry;  // old entry, or the new one being built
  std::wstring path;
  std::wstring stored;
  TFsEntry info;
  bool folder = false;
  int64_t newOffset = 0;
};

// A file swMove deletes after the pass: either already in the archive as it
// is, or added as the item at `item`.
struct TZip::MoveSource {
  std::wstring path;
  std::wstring stored;
  int64_t size = 0;
  int64_t mtime = 0;
  size_t item = static_cast<size_t>(-1);
};

struct TZip::Writer {
  Writer(TStream& output, int64_t total) : out(output), passTotal(total) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  TStream& out;
  int64_t passDone = 0;
  int64_t passTotal = 0;
  // One deflate state for the whole pass: setting one up costs far more
  // than compressing a small file.
  z_stream z{};
  int zLevel = -100;
  std::vector<uint8_t> in;

  ~Writer() {
    if (zLevel != -100) deflateEnd(&z);
  }
  z_stream* Deflater(int level) {
    if (zLevel == level) {
      if (deflateReset(&z) != Z_OK) return nullptr;
      return &z;
    }
    if (zLevel != -100) deflateEnd(&z);
    zLevel = -100;
    z = z_stream{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    zLevel = level;
    return &z;
  }
  std::vector<uint8_t>& Buffer() {
    if (in.empty()) in.resize(kBlock);
    return in;
  }
  void Write(const void* p, size_t n) { out.WriteBuffer(p, static_cast<int64_t>(n)); }
  void Write(const std::string& s) { Write(s.data(), s.size()); }
};

TZip::TZip(TArchiveFS* fs) : TZipCommon(fs) {
  StoreFilesOfType = {L".ACE", L".ARC", L".ARJ", L".BH", L".CAB", L".ENC", L".GZ", L".HA", L".JAR", L".LHA", L".LZH", L".PAK",
                      L".PK3", L".PK_", L".RAR", L".TAR", L".TGZ", L".UUE", L".UU", L".WAR", L".XXE", L".Z", L".ZIP", L".ZOO"};
}

namespace {
// The extension of the file part, from its last dot ("" when it has none).
std::wstring ExtensionOf(const std::wstring& path) {
  size_t start = path.find_last_of(L"/\\");
  start = start == std::wstring::npos ? 0 : start + 1;
  size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos || dot < start ? std::wstring() : path.substr(dot);
}
}  // namespace

void TZip::SetArchiveFile(const std::wstring& value) {
  ArchiveFile = value;
  for (auto& c : ArchiveFile)
    if (c == L'/' || c == L'\\') c = fs_.Separator();
  AppendDefaultExt();
  cancel_ = false;
}

void TZip::AppendDefaultExt() {
  if (!ArchiveFile.empty() && ArchiveFile.back() != fs_.Separator() && ExtensionOf(ArchiveFile).empty())
    ArchiveFile += defaultExt_;
}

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
  if (current.empty()) AppendDefaultExt();
  else if (UpperKey(current) == UpperKey(old)) ArchiveFile.replace(ArchiveFile.size() - current.size(), current.size(), ext);
}

void TZip::SetCompressMethod(TCompressMethod value) {
  if (value != cmStore && value != cmDeflate) return;
  compressMethod_ = value;
  if (value == cmStore) DeflateType = dtDeflateS;
}

void TZip::SetAttribute(TArcFileAttribute attr, bool value) {
  if (static_cast<int>(attr) > 15) return;
  if (value) Attributes = static_cast<TArcFileAttributes>(Attributes | (1u << attr));
  else Attributes = static_cast<TArcFileAttributes>(Attributes & ~(1u << attr));
}

void TZip::SetAttributeEx(TArcFileAttribute attr, bool value) {
  if (static_cast<int>(attr) > 15) return;
  if (value) AttributesEx = static_cast<TArcFileAttributes>(AttributesEx | (1u << attr));
  else AttributesEx = static_cast<TArcFileAttributes>(AttributesEx & ~(1u << attr));
}

std::wstring TZip::StoredName(const std::wstring& fileName, const std::wstring& rootDir) const {
  std::wstring p = Slashes(fileName), root = Slashes(rootDir);
  if (!root.empty() && root.back() != L'/') root += L'/';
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
    case sdAbsolute:
      return p;
    case sdAbsoluteNoDrv:
      return noDrive(p);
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
      size_t prev = root.rfind(L'/', root.size() - 2);
      size_t cut = prev == std::wstring::npos ? 0 : prev + 1;
      return StartsWithText(p, root.substr(0, cut)) ? p.substr(cut) : p;
    }
    case sdExplorer_Auto:
    case sdExplorer_UserDefineDefaultDir: {
      std::wstring def = Slashes(DefaultDir);
      if (!def.empty() && def.back() != L'/') def += L'/';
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
                        std::vector<Item>& items) {
  if (path == ArchiveFile) return false;  // never add the archive to itself
  std::wstring stored = StoredName(path, rootDir);
  if (stored.empty()) return false;
  for (const auto& x : ExcludeSpec) {
    if (x.empty() || !(MaskMatches(info.name, x) || MaskMatches(stored, Slashes(x)))) continue;
    if (OnExcludeFile) OnExcludeFile(path);
    return false;
  }
  if (!folder && IsExcluded(fs_.FolderOf(path), info.name, rootDir)) {
    if (OnExcludeFile) OnExcludeFile(path);
    return false;
  }
  if (folder && stored.back() != L'/') stored += L'/';
  Item it;
  it.action = 0;
  it.path = path;
  it.stored = stored;
  it.info = info;
  it.folder = folder;
  items.push_back(std::move(it));
  return true;
}

void TZip::Scan(std::vector<Item>& items) {
  TArcFileScan scan(&fs_);
  scan.CancelFlag = &cancel_;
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
    std::wstring path = folder;
    while (path.size() > 1 && (path.back() == fs_.Separator() || path.back() == L'/')) path.pop_back();
    if (!FolderTreeIsEmpty(path, 0)) return false;
    return AddCandidate(path, rootDir, e, true, items);
  };
  scan.Scan();
}

bool TZip::WriteNewEntry(Writer& w, Item& item) {
  TZipEntry& e = item.entry;
  bool utf8 = false;
  e.rawName = EncodeEntryName(item.stored, utf8);
  if (e.rawName.size() > 0xFFFF) {
    ReportError(item.path, std::wstring(), kInvalidFileName);
    return false;
  }
  e.name = item.stored;
  uint32_t stamp = fs_.DosStampOf(item.info.mtime);
  if (DateAttribute == daSysDate) stamp = fs_.DosStampOf(fs_.Now());
  if (DateAttribute == daMaxFileDate) stamp = newestStamp_;
  e.dosStamp = stamp;
  e.externalAttr = MaskWin32Attributes(item.info.attributes) | (item.folder ? uint32_t{kAttrDirectory} : 0u);
  e.internalAttr = 1;
  e.flags = utf8 ? kFlagUtf8 : 0;
  e.versionMadeBy = 20;
  e.versionNeeded = 20;
  const int64_t start = w.out.Position();
  item.newOffset = start;

  auto localHeader = [&](bool zip64Local, uint32_t crc, uint64_t csize, uint64_t usize) {
    std::string h;
    Append32(h, kSigLocal);
    Append16(h, zip64Local ? 45 : 20);
    Append16(h, e.flags);
    Append16(h, e.method);
    Append16(h, static_cast<uint16_t>(e.dosStamp & 0xFFFF));
    Append16(h, static_cast<uint16_t>(e.dosStamp >> 16));
    Append32(h, crc);
    Append32(h, zip64Local ? 0xFFFFFFFFu : static_cast<uint32_t>(csize));
    Append32(h, zip64Local ? 0xFFFFFFFFu : static_cast<uint32_t>(usize));
    std::string extra = zip64Local ? Zip64Block(true, usize, true, csize, false, 0) : std::string();
    Append16(h, static_cast<uint16_t>(e.rawName.size()));
    Append16(h, static_cast<uint16_t>(extra.size()));
    return h + e.rawName + extra;
  };

  if (item.folder) {
    e.method = 0;
    e.crc = 0;
    e.compressedSize = e.uncompressedSize = 0;
    w.Write(localHeader(false, 0, 0, 0));
    return true;
  }

  std::unique_ptr<TStream> src = fs_.OpenRead(item.path);
  if (!src) {
    ReportError(item.path, std::wstring(), kOpenError);
    return false;
  }
  const int64_t size = src->Size();
  bool store = size == 0 || DeflateType == dtDeflateS || compressMethod_ == cmStore;
  if (!store) {
    size_t dot = item.path.rfind(L'.');
    size_t sep = item.path.find_last_of(L"/\\");
    if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep)) {
      std::wstring ext = UpperKey(item.path.substr(dot));
      for (const auto& x : StoreFilesOfType)
        if (UpperKey(x) == ext) store = true;
    }
  }
  e.method = store ? 0 : 8;
  if (!store) e.flags = static_cast<uint16_t>(e.flags | LevelFlags(DeflateType));
  const int level = ZlibLevel(DeflateType);

  auto fail = [&](int code) {
    w.out.SetSize(start);
    w.out.Seek(start, SeekOrigin::Begin);
    ReportError(item.path, std::wstring(), code);
    return false;
  };

  if (size <= kInMemoryLimit) {
    // Small files: compress in memory and write header and data at once.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    int64_t got = 0;
    while (got < size) {
      int64_t r = src->Read(data.data() + got, size - got);
      if (r <= 0) break;
      got += r;
    }
    if (got != size) return fail(kReadError);
    uint32_t crc = Crc32(data.data(), data.size());
    std::string payload;
    if (!store) {
      uLongf cap = compressBound(static_cast<uLong>(size)) + 64;
      payload.resize(cap);
      z_stream* z = w.Deflater(level);
      if (!z) return fail(kWriteError);
      z->next_in = data.data();
      z->avail_in = static_cast<uInt>(size);
      z->next_out = reinterpret_cast<Bytef*>(payload.data());
      z->avail_out = static_cast<uInt>(cap);
      int r = deflate(z, Z_FINISH);
      payload.resize(cap - z->avail_out);
      if (r != Z_STREAM_END) return fail(kWriteError);
      if (payload.size() > static_cast<size_t>(size)) {
        // Larger than the file itself: store it instead.
        e.method = 0;
        e.flags = static_cast<uint16_t>(e.flags & ~6u);
        store = true;
      }
    }
    e.crc = crc;
    e.uncompressedSize = static_cast<uint64_t>(size);
    e.compressedSize = store ? static_cast<uint64_t>(size) : payload.size();
    w.Write(localHeader(false, crc, e.compressedSize, e.uncompressedSize));
    if (store) w.Write(data.data(), data.size());
    else w.Write(payload);
    w.passDone += size;
    Progress(size, size, w.passDone, w.passTotal);
    if (cancel_) throw CancelledPass();
    return true;
  }

  std::vector<uint8_t>& in = w.Buffer();
  const bool zip64Local = static_cast<uint64_t>(size) >= kLocalZip64Threshold;
  std::string header = localHeader(zip64Local, 0, 0, static_cast<uint64_t>(size));
  w.Write(header);
  const int64_t dataStart = start + static_cast<int64_t>(header.size());
  uint32_t reg = 0xFFFFFFFFu;
  int64_t done = 0;
  auto storeAll = [&](TStream& source) {
    while (true) {
      int64_t r = source.Read(in.data(), static_cast<int64_t>(in.size()));
      if (r <= 0) break;
      reg = Crc32Update(reg, in.data(), static_cast<size_t>(r));
      w.Write(in.data(), static_cast<size_t>(r));
      done += r;
      w.passDone += r;
      Progress(done, size, w.passDone, w.passTotal);
      if (cancel_) throw CancelledPass();
    }
  };
  if (store) {
    storeAll(*src);
  } else {
    z_stream* zp = w.Deflater(level);
    if (!zp) return fail(kWriteError);
    z_stream& z = *zp;
    std::vector<uint8_t> outBuf(kBlock);
    bool finished = false;
    while (!finished) {
      int64_t r = src->Read(in.data(), static_cast<int64_t>(in.size()));
      int flush = r <= 0 ? Z_FINISH : Z_NO_FLUSH;
      if (r > 0) {
        reg = Crc32Update(reg, in.data(), static_cast<size_t>(r));
        done += r;
        w.passDone += r;
      }
      z.next_in = in.data();
      z.avail_in = r > 0 ? static_cast<uInt>(r) : 0;
      do {
        z.next_out = outBuf.data();
        z.avail_out = static_cast<uInt>(outBuf.size());
        int ret = deflate(&z, flush);
        if (ret == Z_STREAM_ERROR) return fail(kWriteError);
        size_t n = outBuf.size() - z.avail_out;
        if (n) w.Write(outBuf.data(), n);
        if (ret == Z_STREAM_END) finished = true;
      } while (z.avail_out == 0 && !finished);
      Progress(done, size, w.passDone, w.passTotal);
      if (cancel_) throw CancelledPass();
    }
    int64_t csize = w.out.Position() - dataStart;
    if (csize > done) {
      // Incompressible: store the file instead.
      w.out.SetSize(dataStart);
      w.out.Seek(dataStart, SeekOrigin::Begin);
      std::unique_ptr<TStream> again = fs_.OpenRead(item.path);
      if (!again) return fail(kOpenError);
      e.method = 0;
      e.flags = static_cast<uint16_t>(e.flags & ~6u);
      reg = 0xFFFFFFFFu;
      w.passDone -= done;
      done = 0;
      storeAll(*again);
    }
  }
  const int64_t end = w.out.Position();
  e.crc = reg ^ 0xFFFFFFFFu;
  e.uncompressedSize = static_cast<uint64_t>(done);
  e.compressedSize = static_cast<uint64_t>(end - dataStart);
  if (!zip64Local && (e.uncompressedSize >= kMax32 || e.compressedSize >= kMax32)) return fail(kReadError);  // the file grew
  std::string finalHeader = localHeader(zip64Local, e.crc, e.compressedSize, e.uncompressedSize);
  w.out.Seek(start, SeekOrigin::Begin);
  w.Write(finalHeader);
  w.out.Seek(end, SeekOrigin::Begin);
  return true;
}

int TZip::Compress() {
  ResetPass();
  TPassTimer timer(*this);
  newestStamp_ = 0;
  if (ArchiveFile.empty()) {
    ReportError(std::wstring(), L"ArchiveFile", kPropertyNotAssigned);
    return 0;
  }
  std::wstring folder = fs_.FolderOf(ArchiveFile);
  if (!folder.empty()) {
    TFsInfo fi = fs_.Info(folder);
    if (!fi.exists || !(fi.attributes & kAttrDirectory)) {
      ReportError(std::wstring(), folder, kInvalidDirectory);
      return 0;
    }
  }
  if (StoredDirNames == sdExplorer_UserDefineDefaultDir && DefaultDir.empty()) {
    ReportError(std::wstring(), L"DefaultDir", kPropertyNotAssigned);
    return 0;
  }
  TFsInfo archiveInfo = fs_.Info(ArchiveFile);
  if (Switch == swRead) return ListArchive(archiveInfo);
  if ((Switch == swDelete || Switch == swRefresh) && !archiveInfo.exists) {
    ReportError(std::wstring(), ArchiveFile, kNothingToDoMissing);
    return 0;
  }
  if (archiveInfo.exists && (archiveInfo.attributes & (kAttrDirectory | kAttrReadOnly | kAttrSystem | kAttrHidden))) {
    // A folder is never offered for rewriting.
    bool writeToFile = false;
    if (OnNonWriteableArchive && !(archiveInfo.attributes & kAttrDirectory)) {
      OnNonWriteableArchive(ArchiveFile, writeToFile);
      if (!writeToFile || cancel_) return 0;
      if (!fs_.SetAttributes(ArchiveFile, kAttrNormal)) {
        ReportError(ArchiveFile, std::wstring(), kWriteError);
        return 0;
      }
      archiveInfo = fs_.Info(ArchiveFile);
    } else {
      ReportError(ArchiveFile, L"OnNonWriteableArchive", kEventNotAssigned);
      return 0;
    }
  }

  // From here on the pass runs: OnDeactivate follows however it ends.
  if (OnActivate) OnActivate();
  struct Deactivate {
    TZip& z;
    ~Deactivate() {
      if (!z.OnDeactivate) return;
      try {
        z.OnDeactivate();
      } catch (...) {
        // A handler's failure must not escape a finished pass.
      }
    }
  } deactivate{*this};
  std::unique_ptr<TStream> input;
  TZipDirectory dir;
  std::vector<Item> items;
  try {
    if (archiveInfo.exists) {
      input = fs_.OpenRead(ArchiveFile);
      if (!input) {
        ReportError(ArchiveFile, std::wstring(), kOpenError);
        return 0;
      }
      if (input->Size() > 0) {
        if (!ReadZipDirectory(*input, dir, TranslateOemChar) || !dir.haveCentral || dir.damage) {
          // Not an archive this pass can rebuild without losing anything.
          ReportError(ArchiveFile, dir.damageWhy, kInvalidArchiveType);
          return 0;
        }
        ValidateLocalHeaders(*input, dir);
        for (const auto& e : dir.entries) {
          if (e.problem) {
            ReportError(e.name, ArchiveFile, e.problem);
            return 0;
          }
        }
      }
    }
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    return 0;
  }

  int deleted = 0;
  std::unordered_map<std::wstring, size_t> byName;
  for (auto& e : dir.entries) {
    Item it;
    it.action = 1;
    it.entry = e;
    it.stored = e.name;
    if (Switch == swDelete && MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) {
      it.action = 2;
      ++deleted;
    }
    byName.emplace(UpperKey(Slashes(e.name)), items.size());
    items.push_back(std::move(it));
  }

  int toAdd = 0, renamed = 0;
  int64_t passTotal = 0;
  std::vector<MoveSource> moves;
  if (Switch != swDelete) {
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
    std::vector<Item> found;
    Scan(found);
    if (cancel_) return 0;
    for (auto& f : found) {
      std::wstring key = UpperKey(f.stored);
      auto hit = byName.find(key);
      if (hit != byName.end()) {
        Item& old = items[hit->second];
        if (old.action == 0 || old.action == 2) continue;  // already scheduled, or being dropped
        bool same = !f.folder && old.entry.uncompressedSize == static_cast<uint64_t>(f.info.size) &&
                    old.entry.dosStamp == fs_.DosStampOf(f.info.mtime);
        if (f.folder) continue;
        if (Switch == swRefresh) {
          if (same || fs_.DosStampOf(f.info.mtime) <= old.entry.dosStamp) continue;
          old.action = 2;
        } else {
          bool replace = false;
          if (!same) {
            if (OnReplaceFile) {
              OnReplaceFile(old.stored, f.path, fs_.TimeOfDosStamp(old.entry.dosStamp),
                            fs_.TimeOfDosStamp(fs_.DosStampOf(f.info.mtime)),
                            static_cast<int64_t>(old.entry.uncompressedSize), f.info.size, old.entry.externalAttr,
                            f.info.attributes, replace);
              if (cancel_) return 0;
            } else {
              ReportError(old.stored, L"OnReplaceFile", kEventNotAssigned);
            }
          }
          if (replace) {
            old.action = 2;
          } else {
            std::wstring newName;
            if (!AskRenameDupe(old, byName, newName)) {
              if (cancel_) return 0;
              // Only a source the archive holds as it is may go; one whose
              // entry differs and is not replaced stays.
              if (same && Switch == swMove) moves.push_back({f.path, old.stored, f.info.size, f.info.mtime, hit->second});
              continue;
            }
            old.action = 3;
            old.stored = newName;
            byName[UpperKey(Slashes(newName))] = hit->second;
            ++renamed;
          }
        }
      } else if (Switch == swRefresh) {
        continue;
      }
      if (!f.folder) {
        uint32_t stamp = fs_.DosStampOf(f.info.mtime);
        if (stamp > newestStamp_) newestStamp_ = stamp;
        passTotal += f.info.size;
      }
      if (Switch == swMove && !f.folder) moves.push_back({f.path, f.stored, f.info.size, f.info.mtime, items.size()});
      byName[key] = items.size();
      items.push_back(std::move(f));
      ++toAdd;
    }
  }
  if (toAdd == 0 && deleted == 0 && renamed == 0) {
    ReportError(std::wstring(), ArchiveFile, kNothingToDo);
    // Sources the archive already holds unchanged are moved all the same.
    if (Switch == swMove) DeleteMovedSources(moves, items);
    return 0;
  }

  // The new archive is built whole before it replaces the old one in one
  // step: in a temporary file beside the archive, or in memory and then
  // through such a file. The old archive is never truncated and rewritten.
  std::unique_ptr<TTempFileStream> fileOut;
  std::unique_ptr<TTempMemStream> memOut;
  TStream* out = nullptr;
  std::wstring tempPath;
  auto onError = [this](const std::wstring& fileName, const std::wstring& extended, int code) {
    ReportError(fileName, extended, code);
  };
  auto onMoveBegin = [this](TStream32&, const std::wstring& archive, bool& cancel, const std::wstring& temp) {
    if (OnTmpFileMoveBegin) OnTmpFileMoveBegin(archive, temp, cancel);
  };
  auto onMoveEnd = [this](TStream32&) {
    if (OnTmpFileMoveEnd) OnTmpFileMoveEnd();
  };
  if (CompressionMethod == cmInMemory) {
    memOut = std::make_unique<TTempMemStream>(fs_, kTempMode, ArchiveFile);
    memOut->OnSaveProgress = [this](int64_t done, int64_t size) {
      if (OnTmpFileProgress) OnTmpFileProgress(PercentOf(done, size), PercentOf(done, size));
    };
    memOut->PumpMessages = [this] { fs_.Pump(); };
    out = memOut.get();
  } else {
    fileOut = std::make_unique<TTempFileStream>(fs_, kTempMode, ArchiveFile, folder);
    if (!fileOut->Valid()) {
      ReportError(ArchiveFile, fileOut->FileName(), kOpenError);
      return 0;
    }
    tempPath = fileOut->FileName();
    out = fileOut.get();
  }
  auto bind = [&](auto& stream) {
    stream.Cancel = &cancel_;
    stream.OnError = onError;
    stream.OnMoveBegin = onMoveBegin;
    stream.OnMoveEnd = onMoveEnd;
  };
  if (fileOut) bind(*fileOut);
  if (memOut) bind(*memOut);
  auto discard = [&] {
    try {
      if (fileOut) fileOut->Discard();
      if (memOut) memOut->Discard();
    } catch (...) {
    }
  };
  int added = 0;
  bool ok = false;
  try {
    Writer w(*out, passTotal);
    // A self-extractor stub in front of the first entry is kept.
    int64_t firstEntry = dir.haveCentral ? dir.cdStart : 0;
    for (const auto& e : dir.entries) firstEntry = std::min(firstEntry, e.headerOffset);
    if (input && firstEntry > 0) {
      input->Seek(0, SeekOrigin::Begin);
      out->CopyFrom(*input, firstEntry);
    }
    int count = 0;
    for (auto& it : items) {
      if (cancel_) throw CancelledPass();
      if (it.action == 2) continue;
      if (it.action == 1 || it.action == 3) {
        TZipEntry& e = it.entry;
        int64_t end = e.dataOffset + static_cast<int64_t>(e.compressedSize);
        if (e.flags & kFlagDataDescriptor) {
          uint8_t sig[4] = {0};
          input->Seek(end, SeekOrigin::Begin);
          input->Read(sig, 4);
          bool zip64 = !FindExtraBlock(e.extra, kExtraZip64).empty();
          int64_t len = (zip64 ? 20 : 12) + (Get32(sig) == kSigDataDescriptor ? 4 : 0);
          if (end + len <= dir.cdStart) end += len;
        }
        if (it.action == 3) {
          if (!CopyRenamedEntry(*input, w, it, end)) throw std::runtime_error("renamed entry");
        } else {
          it.newOffset = out->Position();
          input->Seek(e.headerOffset, SeekOrigin::Begin);
          out->CopyFrom(*input, end - e.headerOffset);
        }
        fs_.Pump();
        continue;
      }
      ++count;
      if (OnBegin) {
        bool go = true;
        OnBegin(it.path, count, go);
        if (cancel_) throw CancelledPass();
        if (!go) {
          it.action = 2;
          continue;
        }
      }
      if (OnRenameFile) {
        std::wstring newName;
        bool rename = AskRenameFile(it, byName, newName);
        if (cancel_) throw CancelledPass();
        if (rename) {
          byName.erase(UpperKey(Slashes(it.stored)));
          byName[UpperKey(Slashes(newName))] = static_cast<size_t>(&it - items.data());
          for (auto& m : moves)
            if (m.item == static_cast<size_t>(&it - items.data())) m.stored = newName;
          it.stored = newName;
        }
      }
      if (WriteNewEntry(w, it)) {
        ++added;
      } else {
        it.action = 2;
      }
    }
    if (cancel_) throw CancelledPass();
    if (added == 0 && deleted == 0 && renamed == 0) {
      discard();
      return 0;
    }

    std::vector<std::pair<const TZipEntry*, int64_t>> list;
    for (const auto& it : items)
      if (it.action != 2) list.emplace_back(&it.entry, it.newOffset);
    WriteDirectoryRecords(*out, list, dir.comment, [&](const std::string& piece) { w.Write(piece); });
    ok = true;
  } catch (const CancelledPass&) {
    ok = false;
  } catch (const std::exception&) {
    ReportError(ArchiveFile, tempPath, kWriteError);
    ok = false;
  }
  if (!ok) {
    discard();
    return 0;
  }
  input.reset();
  // Flushed to the disk, then put in place of the old archive; a refusal,
  // a full disk or a cancel in OnTmpFileMoveBegin keeps the old one.
  TTempOutcome outcome = TTempOutcome::Failed;
  try {
    outcome = fileOut ? fileOut->Finish() : memOut->Finish();
  } catch (const std::exception&) {
    ReportError(ArchiveFile, tempPath, kWriteError);
  }
  if (outcome != TTempOutcome::Replaced) {
    if (outcome == TTempOutcome::Discarded) ReportError(ArchiveFile, std::wstring(), kUserCanceled);
    return 0;
  }
  if (Switch == swMove) DeleteMovedSources(moves, items);
  return Switch == swDelete ? deleted : added;
}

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
    if (cancel_) break;
    OnRead(e, ++listed);
    fs_.Pump();
  }
  return listed;
}

bool TZip::AskRenameDupe(const Item& old, const NameIndex& byName, std::wstring& newName) {
  if (!OnRenameDupeFile) return false;
  // A handler that keeps naming taken entries is not asked for ever.
  for (int round = 0; round < 100 && !cancel_; ++round) {
    bool rename = true;
    OnRenameDupeFile(old.stored, dupeAnswer_, rename);
    if (!rename || cancel_) return false;
    std::wstring candidate = Slashes(dupeAnswer_);
    if (candidate.empty() || candidate.back() == L'/') return false;
    if (UpperKey(candidate) == UpperKey(Slashes(old.stored))) return false;
    if (byName.count(UpperKey(candidate))) continue;
    newName = candidate;
    return true;
  }
  return false;
}

bool TZip::AskRenameFile(const Item& item, const NameIndex& byName, std::wstring& newName) {
  const std::wstring current = Slashes(item.stored);
  const size_t slash = current.rfind(L'/', current.size() > 1 ? current.size() - 2 : 0);
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : current.substr(0, slash + 1);
  for (int round = 0; round < 100 && !cancel_; ++round) {
    std::wstring answer;
    OnRenameFile(item.stored, answer);
    if (cancel_) return false;
    // Only the file part counts: the entry stays in its folder.
    answer = Slashes(answer);
    const size_t cut = answer.rfind(L'/');
    if (cut != std::wstring::npos) answer.erase(0, cut + 1);
    if (answer.empty()) return false;
    std::wstring candidate = folder + answer;
    if (item.folder) candidate += L'/';
    if (UpperKey(candidate) == UpperKey(current)) return false;
    if (byName.count(UpperKey(candidate))) continue;
    newName = candidate;
    return true;
  }
  return false;
}

bool TZip::CopyRenamedEntry(TStream& input, Writer& w, Item& item, int64_t end) {
  TZipEntry& e = item.entry;
  uint8_t h[30];
  input.Seek(e.headerOffset, SeekOrigin::Begin);
  if (input.Read(h, 30) != 30 || Get32(h) != kSigLocal) return false;
  bool utf8 = false;
  std::string raw = EncodeEntryName(item.stored, utf8);
  if (raw.size() > 0xFFFF) return false;
  const int64_t rest = e.headerOffset + 30 + Get16(h + 26);  // the extra field, the data and its descriptor
  if (rest > end) return false;
  auto withUtf8 = [utf8](uint16_t flags) {
    return static_cast<uint16_t>(utf8 ? (flags | kFlagUtf8) : (flags & ~kFlagUtf8));
  };
  Put16(h + 6, withUtf8(Get16(h + 6)));
  Put16(h + 26, static_cast<uint16_t>(raw.size()));
  item.newOffset = w.out.Position();
  w.Write(h, 30);
  w.Write(raw);
  input.Seek(rest, SeekOrigin::Begin);
  if (end > rest) w.out.CopyFrom(input, end - rest);
  e.rawName = raw;
  e.name = item.stored;
  e.flags = withUtf8(e.flags);
  return true;
}

void TZip::DeleteMovedSources(const std::vector<MoveSource>& moves, const std::vector<Item>& items) {
  Progress(0, 0, 0, 0);
  const int total = static_cast<int>(moves.size());
  for (int i = 0; i < total; ++i) {
    if (cancel_) return;
    const MoveSource& m = moves[static_cast<size_t>(i)];
    // An entry that was not written (failed, skipped) keeps its source.
    const Item& it = items[m.item];
    if (it.action == 2) continue;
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

int TZip::OpenForComments() {
  ResetPass();
  comments_ = TZipDirectory();
  commentsOpen_ = commentsChanged_ = false;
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

bool TZip::GetEntryInfo(int index, std::wstring& name, std::string& comment) const {
  name.clear();
  comment.clear();
  if (index < 0 || static_cast<size_t>(index) >= comments_.entries.size()) return false;
  name = comments_.entries[static_cast<size_t>(index)].name;
  comment = comments_.entries[static_cast<size_t>(index)].comment;
  return true;
}

bool TZip::SetFileComment(int index, const std::string& comment) {
  if (!commentsOpen_ || index < 0 || static_cast<size_t>(index) >= comments_.entries.size() || comment.size() > 0xFFFF)
    return false;
  std::string& current = comments_.entries[static_cast<size_t>(index)].comment;
  if (current != comment) {
    current = comment;
    commentsChanged_ = true;
  }
  return true;
}

bool TZip::SetArchiveComment(const std::string& comment) {
  if (!commentsOpen_ || comment.size() > 0xFFFF) return false;
  if (comments_.comment != comment) {
    comments_.comment = comment;
    commentsChanged_ = true;
  }
  return true;
}

bool TZip::ApplyComments() {
  struct Closer {
    TZip& z;
    ~Closer() {
      z.comments_ = TZipDirectory();
      z.commentsOpen_ = z.commentsChanged_ = false;
    }
  } closer{*this};
  if (!commentsOpen_ || cancel_) return false;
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
    if (comments_.cdStart > 0) out->CopyFrom(*input, comments_.cdStart);
    std::vector<std::pair<const TZipEntry*, int64_t>> list;
    for (const auto& e : comments_.entries) list.emplace_back(&e, e.headerOffset);
    WriteDirectoryRecords(*out, list, comments_.comment, [&](const std::string& piece) {
      out->WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    });
    if (auto* file = dynamic_cast<TFileStream*>(out.get())) file->Flush();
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
