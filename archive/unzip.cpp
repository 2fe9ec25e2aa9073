#include "archive/unzip.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <memory>
#include <zlib.h>

#include "archive/cipher_stream.h"
#include "archive/crc.h"
#include "archive/entry_path.h"
#include "archive/extract_threads.h"
#include "archive/inflate64.h"
#include "archive/legacy_bits.h"
#include "archive/legacy_methods.h"
#include "archive/masks.h"
#include "archive/messages.h"
#include "archive/volume_set.h"
using namespace base;

namespace arc {

namespace {
// Below this size a file is written in the decoding thread: handing it over
// would cost more than it saves.
constexpr uint64_t kBackgroundWriteFrom = 2u << 20;
// Compressed data from this size on is read a block ahead in its own thread.
constexpr int64_t kReadAheadFrom = 1 << 20;

class TNullSink final : public TEntrySink {
 public:
  bool Write(const uint8_t*, size_t) override { return true; }
};

class TStreamSink final : public TEntrySink {
 public:
  TStreamSink(TStream& out, TArchiveFS& fs) : out_(out), fs_(fs) {}
  bool Write(const uint8_t* p, size_t n) override {
    try {
      out_.WriteBuffer(p, static_cast<int64_t>(n));
    } catch (const EStreamError&) {
      outOfSpace_ = fs_.LastWriteOutOfSpace();
      throw;
    }
    return true;
  }
  bool OutOfSpace() const { return outOfSpace_; }

 private:
  TStream& out_;
  TArchiveFS& fs_;
  bool outOfSpace_ = false;
};
}  // namespace

TUnZip::TUnZip(TArchiveFS* fs) : TZipCommon(fs) {}
TUnZip::~TUnZip() = default;

void TUnZip::SetExtractDir(const std::wstring& value) {
  if (value.empty()) {
    extractDir_ = ArchiveFile.empty() ? std::wstring() : fs_.FolderOf(ArchiveFile);
    return;
  }
  extractDir_ = value;
  wchar_t sep = fs_.Separator();
  for (auto& c : extractDir_)
    if (c == L'/' || c == L'\\') c = sep;
  if (extractDir_.back() != sep) extractDir_ += sep;
}

void TUnZip::AppendSegment(std::wstring& path, const std::wstring& segment) const {
  if (!path.empty() && path.back() != fs_.Separator() && path.back() != L'/') path += fs_.Separator();
  path += segment;
}

std::wstring TUnZip::OutputName(const std::wstring& storedName) {
  std::vector<std::wstring> segs;
  if (!SanitizeEntryPath(storedName, segs)) return std::wstring();
  if (extractDir_.empty()) SetExtractDir(std::wstring());
  std::wstring path = extractDir_;
  if (!UseStoredDirs) {
    AppendSegment(path, segs.back());
    return path;
  }
  for (const auto& s : segs) AppendSegment(path, s);
  return path;
}

bool TUnZip::WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count,
                         bool create) {
  size_t reached = 0, first = count;
  const bool ok = fs_.WalkFolders(base, segments, count, create, reached, first);
  if (first < count)
    made_.push_back({base, std::vector<std::wstring>(segments.begin(), segments.begin() + count), first});
  return ok;
}

bool TUnZip::WalkEntryFolders(const std::vector<std::wstring>& segments, size_t count, bool create) {
  // The levels the pass already knows to be folders (it made or checked
  // them, and it replaces no folder) are not looked at again: entries of
  // one folder follow each other, and each entry is walked twice.
  size_t known = 0;
  while (known < count && known < verified_.size() && verified_[known] == segments[known]) ++known;
  if (known == count) return true;
  std::wstring base = extractDir_;
  for (size_t i = 0; i < known; ++i) AppendSegment(base, segments[i]);
  const std::vector<std::wstring> rest(segments.begin() + static_cast<std::ptrdiff_t>(known),
                                       segments.begin() + static_cast<std::ptrdiff_t>(count));
  size_t reached = 0, first = rest.size();
  const bool ok = fs_.WalkFolders(base, rest, rest.size(), create, reached, first);
  if (first < rest.size()) made_.push_back({base, rest, first});
  verified_.assign(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(known + reached));
  return ok;
}

bool TUnZip::EnsureExtractDir() {
  if (extractDir_.empty()) SetExtractDir(std::wstring());
  if (extractDir_.empty() || extractDirReady_) return true;
  std::vector<std::wstring> created;
  extractDirReady_ = fs_.ForceFolders(extractDir_, &created);
  madeDirs_.insert(madeDirs_.end(), created.begin(), created.end());
  return extractDirReady_;
}

bool TUnZip::MakeFolders(const std::vector<std::wstring>& segments, size_t count, std::wstring& path) {
  if (!EnsureExtractDir()) return false;
  path = extractDir_;
  if (!UseStoredDirs) return true;
  for (size_t i = 0; i < count; ++i) AppendSegment(path, segments[i]);
  return WalkEntryFolders(segments, count, true);
}

void TUnZip::RemoveMadeFolders() {
  // Deepest first, and only empty ones: whatever the pass left in them
  // stays, and so do they.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::wstring path = it->base;
    for (const auto& s : it->segments) AppendSegment(path, s);
    for (size_t level = it->segments.size(); level > it->first; --level) {
      fs_.RemoveFolder(path);
      path.resize(path.size() - it->segments[level - 1].size());
      while (!path.empty() && (path.back() == fs_.Separator() || path.back() == L'/')) path.pop_back();
    }
  }
  for (auto it = madeDirs_.rbegin(); it != madeDirs_.rend(); ++it) fs_.RemoveFolder(*it);
  made_.clear();
  madeDirs_.clear();
  verified_.clear();
}

namespace {
wchar_t Fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }
bool SameText(const std::wstring& a, const std::wstring& b, bool foldCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && (!foldCase || Fold(a[i]) != Fold(b[i]))) return false;
  return true;
}
}  // namespace

bool TUnZip::SameTarget(const std::wstring& a, const std::wstring& b) const {
  const wchar_t sep = fs_.Separator();
  TTargetPath ca, cb;
  if (CanonicalTargetPath(a, sep, ca) && CanonicalTargetPath(b, sep, cb))
    return SameText(ca.Join(sep), cb.Join(sep), sep == L'\\');
  return SameText(a, b, sep == L'\\');
}

int TUnZip::TakeAnswer(const std::wstring& answer, std::wstring& target) {
  const wchar_t sep = fs_.Separator();
  const bool foldCase = sep == L'\\';
  TTargetPath t;
  if (!CanonicalTargetPath(answer, sep, t)) return kInvalidFileName;
  if (extractDir_.empty()) SetExtractDir(std::wstring());
  // Inside the extraction folder only the levels below it are checked, as
  // for entry names; elsewhere every level from the root is.
  size_t from = 0;
  std::wstring path = t.root;
  TTargetPath dir;
  if (!extractDir_.empty() && CanonicalTargetPath(extractDir_, sep, dir, true) &&
      SameText(dir.root, t.root, foldCase) && dir.segments.size() < t.segments.size() &&
      std::equal(dir.segments.begin(), dir.segments.end(), t.segments.begin(),
                 [&](const std::wstring& x, const std::wstring& y) { return SameText(x, y, foldCase); })) {
    if (!EnsureExtractDir()) return kInvalidDirectory;
    from = dir.segments.size();
    path = dir.Join(sep);
  }
  const std::vector<std::wstring> below(t.segments.begin() + static_cast<std::ptrdiff_t>(from), t.segments.end() - 1);
  if (!WalkFolders(path, below, below.size(), true)) return kInvalidDirectory;
  target = t.Join(sep);
  return 0;
}

namespace {
std::wstring CaseKey(const std::wstring& path) {
  std::wstring k = path;
  for (auto& c : k) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
  return k;
}
}  // namespace

bool TUnZip::AcceptExisting(std::wstring& target, bool& failed) {
  failed = false;
  TFsInfo existing = fs_.Info(target);
  if (!existing.exists) return true;
  // Two entries whose names differ only in letter case land on one file
  // where the target folds case: the first one written stays.
  const auto clash = written_.find(CaseKey(target));
  if (clash != written_.end() && clash->second != target) {
    if (OnCaseClash) {
      OnCaseClash(target, clash->second);
    } else {
      ReportError(target, clash->second, kInvalidFileName);
      failed = true;
    }
    return false;
  }
  if (ConfirmOverwrites) {
    if (!OnFileExists) {
      ReportError(target, L"OnFileExists", kEventNotAssigned);
      failed = true;
      return false;
    }
    TOverwriteMode mode = omOverwrite;
    while (existing.exists && !Cancelled() && mode == omOverwrite) {
      std::wstring answer;
      OnFileExists(target, answer, mode);
      if (Cancelled() || mode != omOverwrite || answer.empty() || SameTarget(answer, target)) break;
      std::wstring next;
      if (int r = TakeAnswer(answer, next)) {
        ReportError(answer, std::wstring(), r);
        failed = true;
        return false;
      }
      target = next;
      existing = fs_.Info(target);
    }
    if (Cancelled() || mode != omOverwrite) return false;
  } else if (OverwriteMode == omSkip) {
    return false;
  }
  if (!existing.exists) return true;
  // A link is never written through nor replaced, a folder never replaced,
  // and a read-only system file is the system's own.
  if ((existing.attributes & (kAttrReparsePoint | kAttrDirectory)) ||
      ((existing.attributes & kAttrReadOnly) && (existing.attributes & kAttrSystem))) {
    ReportError(target, std::wstring(), kWriteError);
    failed = true;
    return false;
  }
  return true;
}

bool TUnZip::Selected(const std::wstring& name) {
  if (MatchesFileSpec(name, FileSpec, RecurseDirs, ExcludeSpec)) return true;
  if (OnExcludeFile && !ExcludeSpec.empty() && MatchesFileSpec(name, FileSpec, RecurseDirs, {})) OnExcludeFile(name);
  return false;
}

int TUnZip::ExtractFiles() {
  ResetPass();
  TPassTimer timer(*this);
  extracted_ = failed_ = refused_ = foldersMade_ = 0;
  diskFull_ = damaged_ = extractDirReady_ = false;
  made_.clear();
  madeDirs_.clear();
  verified_.clear();
  written_.clear();
  opened_ = false;
  passDone_ = 0;
  newestDate_ = 0;
  if (ArchiveFile.empty()) {
    ReportError(std::wstring(), std::wstring(), kFileNotFound);
    return 0;
  }
  if (extractDir_.empty()) SetExtractDir(std::wstring());
  try {
    if (!fs_.Info(ArchiveFile).exists) {
      ReportError(ArchiveFile, std::wstring(), kFileNotFound);
      return 0;
    }
    std::unique_ptr<TStream> archive = fs_.OpenRead(ArchiveFile);
    if (!archive) {
      ReportError(std::wstring(), ArchiveFile, kOpenError);
      return 0;
    }
    // Another format is named rather than reported as a damaged ZIP.
    TDetectOptions detectOptions;
    detectOptions.fs = &fs_;
    const TArcType type = DetectArcType(*archive, ArchiveFile, detectOptions).type;
    if (IsKnownArcType(type) && !IsZipFamilyType(type)) {
      ReportError(ArchiveFile, ArcTypeName(type) + L", not a ZIP archive", kInvalidArchiveType);
      return 0;
    }
    TZipDirectory dir;
    const auto report = [this](const std::wstring& f, const std::wstring& why, int code) { ReportError(f, why, code); };
    // A set on removable disks is read from its last disk on.
    const bool spanned = type == atZipDS;
    const TDiskPrompts prompts = DiskPrompts();
    if (spanned) {
      if (!AskLastDisk(fs_, ArchiveFile, archive, dir, TranslateOemChar, prompts, report)) {
        return 0;
      }
    } else if (!ReadZipDirectory(*archive, dir, TranslateOemChar)) {
      ReportError(ArchiveFile,
                  IsKnownArcType(type) ? std::wstring() : L"not a ZIP archive (no archive type recognised)",
                  kBadFileHeader);
      return 0;
    }
    // The last piece of a split or spanned set: the whole set is read.
    if (!OpenWholeSet(fs_, ArchiveFile, archive, dir, TranslateOemChar, OnNextVolume, report, spanned, TempDir,
                      &prompts)) {
      // A spanned set's reader told why itself, a cancel included.
      if (!spanned) SetCancel(true);
      return 0;
    }
    opened_ = true;
    TActivation activation(OnActivate, OnDeactivate);
    if (!dir.haveCentral && dir.damage == kBadFileHeader && OnCorruptZipHeader) {
      THeaderTypeState state = HeaderBit(htLocal);
      if (dir.haveEnd) state |= HeaderBit(htEnding);
      bool cancelPass = true;
      OnCorruptZipHeader(state, cancelPass);
      if (cancelPass) return 0;
    }
    // The local headers rescue what a damaged directory lost, never
    // silently: the damage is told once, before any entry.
    if (dir.damage) {
      damaged_ = true;
      ReportError(ArchiveFile, dir.damageWhy, dir.damage);
    }
    ValidateLocalHeaders(*archive, dir);
    std::vector<char> selected(dir.entries.size());
    int64_t passTotal = 0;
    for (size_t i = 0; i < dir.entries.size(); ++i) {
      const TZipEntry& e = dir.entries[i];
      // Entries on other volumes were told about as a whole.
      if (!(selected[i] = !e.elsewhere && Selected(e.name))) continue;
      passTotal = AddSize(passTotal, e.uncompressedSize);
      newestDate_ = std::max(newestDate_, e.dosStamp);
    }
    for (size_t i = 0; i < dir.entries.size(); ++i) {
      if (Cancelled() || diskFull_) break;
      if (!selected[i]) continue;
      const TZipEntry& e = dir.entries[i];
      const int64_t entryEnd = AddSize(passDone_, e.uncompressedSize);
      if (!ExtractEntry(*archive, e, passTotal)) ++failed_;
      // Skipped and failed entries still move the pass along; a cancelled
      // pass takes no step after the one the cancel came in.
      if (passDone_ < entryEnd) {
        passDone_ = entryEnd;
        if (!Cancelled()) Progress(0, 0, passDone_, passTotal);
      }
    }
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    ++failed_;
  }
  writer_.reset();  // no thread outlives its pass
  reader_.reset();
  // A pass that restored nothing leaves no folders of its own behind.
  if (extracted_ == 0 && foldersMade_ == 0) RemoveMadeFolders();
  return extracted_;
}

int TUnZip::DecodeEntry(TStream& archive, const TZipEntry& e, TEntrySink& sink, int64_t passTotal) {
  archive.Seek(e.dataOffset, SeekOrigin::Begin);
  const int64_t packed = static_cast<int64_t>(e.compressedSize);
  const int64_t expected = static_cast<int64_t>(e.uncompressedSize);
  const bool sinkChecksums = sink.Checksums();
  int64_t produced = 0;
  uint32_t reg = 0xFFFFFFFFu;
  bool tooLong = false;
  // Counts bytes about to go to the sink; false when there are too many.
  auto count = [&](const uint8_t* p, size_t n) -> bool {
    if (static_cast<int64_t>(n) > expected - produced) {
      tooLong = true;
      return false;
    }
    if (!sinkChecksums) reg = Crc32Update(reg, p, n);
    produced += static_cast<int64_t>(n);
    passDone_ += static_cast<int64_t>(n);
    return true;
  };
  auto moved = [&]() {
    Progress(produced, expected, passDone_, passTotal);
    return !Cancelled();
  };
  auto failure = [&]() { return Cancelled() ? kUserCanceled : (tooLong ? kCrcError : kWriteError); };
  auto out = [&](const uint8_t* p, size_t n) -> bool { return count(p, n) && sink.Write(p, n) && moved(); };
  // Sized to the entry: a pass over many small files allocates little.
  std::vector<uint8_t> in(static_cast<size_t>(std::clamp<int64_t>(packed, 1, static_cast<int64_t>(kInBlock))));
  if (e.method == 0) {
    if (packed != expected) return kCrcError;
    int64_t left = packed;
    while (left > 0) {
      int64_t n = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
      int64_t got = archive.Read(in.data(), n);
      if (got <= 0) return kReadError;
      left -= got;
      if (!out(in.data(), static_cast<size_t>(got))) return failure();
    }
  } else if (e.method == 8) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return kBadBlock;
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&z, [](z_stream* s) { inflateEnd(s); });
    std::vector<uint8_t> own;
    TReadAhead* ahead = nullptr;
    if (packed >= kReadAheadFrom) {
      if (!reader_) reader_ = std::make_unique<TReadAhead>();
      ahead = reader_.get();
      ahead->Begin(archive, packed);
    }
    struct TEndReading {
      TReadAhead* ahead;
      ~TEndReading() {
        if (ahead) ahead->End();
      }
    } endReading{ahead};
    int64_t left = packed;
    int ret = Z_OK;
    // Only Z_STREAM_END ends the stream. Input used up says nothing yet:
    // the last call may have stopped because the output block was full, and
    // zlib still holds output for a call without new input. The data ended
    // too early only when such a call makes no progress.
    while (ret != Z_STREAM_END) {
      if (z.avail_in == 0 && left > 0) {
        int64_t got = 0;
        if (ahead) {
          const uint8_t* p = nullptr;
          size_t n = 0;
          if (!ahead->Next(p, n) || n == 0) return kReadError;
          z.next_in = const_cast<uint8_t*>(p);
          got = static_cast<int64_t>(n);
        } else {
          int64_t n = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
          got = archive.Read(in.data(), n);
          if (got <= 0) return kReadError;
          z.next_in = in.data();
        }
        left -= got;
        z.avail_in = static_cast<uInt>(got);
      }
      size_t room = 0;
      uint8_t* buf = sink.Room(room);
      const bool inPlace = buf != nullptr;
      if (!inPlace) {
        // One byte beyond the entry's size shows a stream that runs longer.
        if (own.empty())
          own.resize(static_cast<size_t>(std::clamp<int64_t>(expected, 0, static_cast<int64_t>(kOutBlock) - 1) + 1));
        buf = own.data();
        room = own.size();
      }
      z.next_out = buf;
      z.avail_out = static_cast<uInt>(room);
      const uInt inBefore = z.avail_in;
      ret = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR: no progress was possible, and with room to write and
      // all input handed over that means the data ended inside the stream.
      if (ret != Z_OK && ret != Z_STREAM_END) return kBadBlock;
      size_t n = room - z.avail_out;
      if (n && !(count(buf, n) && (inPlace ? sink.Commit(n) : sink.Write(buf, n)) && moved())) return failure();
      if (ret != Z_STREAM_END && n == 0 && z.avail_in == inBefore) return kBadBlock;
    }
    // The deflate data must end exactly where the entry's compressed data does.
    if (left != 0 || z.avail_in != 0) return kBadBlock;
  } else if (e.method == 9) {
    TInflate64 d;
    d.job = &job_;
    bool writeFailed = false;
    d.output = [&](const uint8_t* p, size_t n) {
      if (!out(p, n)) {
        writeFailed = true;
        return false;
      }
      return true;
    };
    int r = d.Run(archive, packed);
    if (Cancelled()) return kUserCanceled;
    if (r == kInflateWriteFailed || writeFailed) return tooLong ? kCrcError : kWriteError;
    if (r != kInflateOk || d.bytesConsumed != packed) return kBadBlock;
  } else if (IsLegacyMethod(e.method)) {
    if (int r = DecodeLegacyMethod(archive, e.method, e.flags, packed, expected, out))
      return r == kLegacyWriteStopped ? failure() : r;
  } else {
    return kUnsupportedMethod;
  }
  if (produced != expected) return kCrcError;
  if (sinkChecksums && !sink.Finish(reg)) return kWriteError;
  uint32_t crc = reg ^ 0xFFFFFFFFu;
  if (crc != e.crc && (crc ^ 0xFFFFFFFFu) != e.crc) return kCrcError;
  return 0;
}

bool TUnZip::ExtractEntry(TStream& archive, const TZipEntry& e, int64_t passTotal) {
  std::vector<std::wstring> segs;
  if (!EntrySegments(e, segs)) return false;
  if (e.IsFolder()) return MakeFolderEntry(e, segs);
  if ((e.flags & kFlagStrongEncryption) ||
      (e.method != 0 && e.method != 8 && e.method != 9 && !IsLegacyMethod(e.method))) {
    ReportError(e.name, std::wstring(),
                e.method == 99 || (e.flags & kFlagStrongEncryption) ? kInvalidPassword : kUnsupportedMethod);
    ++refused_;
    return false;
  }
  TEntryData data(archive, e);
  if (int r = data.Open(
          *this, [this](const std::wstring& f, const std::wstring& x, int c) { ReportError(f, x, c); },
          [this] { return IsCancelled(); })) {
    if (r != kInvalidPassword) ReportError(e.name, std::wstring(), r);
    return false;
  }
  if (TestOnly) return TestEntry(data, e, passTotal);

  std::wstring target;
  const TTargetStep step = ChooseTarget(e.name, segs, target);
  if (step != TTargetStep::Go) return step == TTargetStep::Skip;
  std::wstring tempPath;
  std::unique_ptr<TStream> out = fs_.CreateTemp(fs_.FolderOf(target), tempPath);
  if (!out) {
    ReportError(target, std::wstring(), kOpenError);
    return false;
  }
  if (int r = DecodeToTemp(data, e, std::move(out), tempPath, passTotal)) {
    fs_.DeleteFile(tempPath);
    ReportError(target, std::wstring(), r);
    if (OnEnd) OnEnd(target, false);
    return false;
  }
  return PlaceFile(e, tempPath, target);
}

bool TUnZip::EntrySegments(const TZipEntry& e, std::vector<std::wstring>& segs) {
  const std::wstring& stored = e.name;
  if (e.problem) {
    ReportError(stored, e.problemWhy, e.problem);
    return false;
  }
  if (e.nameNotUtf8) {
    // Whatever it was meant to be, a guess could land on another entry's file.
    ReportError(stored, L"its name is marked as UTF-8 but is not valid UTF-8", kInvalidFileName);
    return false;
  }
  if (!SanitizeEntryPath(stored, segs)) {
    ReportError(stored, std::wstring(), kInvalidFileName);
    return false;
  }
  // Bounds that keep the folder walk short and every path one Windows can
  // hold; checked on the text alone, before any folder is looked at.
  if (segs.size() - (e.IsFolder() ? 0 : 1) > kMaxPathLevels) {
    ReportError(stored, L"more than " + std::to_wstring(kMaxPathLevels) + L" folder levels", kInvalidFileName);
    return false;
  }
  size_t pathLength = extractDir_.size();
  for (const auto& seg : segs) pathLength += seg.size() + 1;
  if (pathLength > kMaxPathChars) {
    ReportError(stored,
                L"the path would be longer than the " + std::to_wstring(kMaxPathChars) + L" characters a path may have",
                kInvalidFileName);
    return false;
  }
  return true;
}

bool TUnZip::MakeFolderEntry(const TZipEntry& e, const std::vector<std::wstring>& segs) {
  if (TestOnly || !CreateStoredDirs || !UseStoredDirs) {
    if (OnEnd) OnEnd(e.name, true);
    return true;
  }
  std::wstring path;
  bool ok = MakeFolders(segs, segs.size(), path);
  if (!ok)
    ReportError(OutputName(e.name), std::wstring(), kInvalidDirectory);
  else
    ++foldersMade_;
  if (OnEnd) OnEnd(path, ok);
  return ok;
}

bool TUnZip::TestEntry(TEntryData& data, const TZipEntry& e, int64_t passTotal) {
  const std::wstring& stored = e.name;
  if (OnBegin) {
    bool go = true;
    OnBegin(stored, extracted_ + 1, go);
    if (!go || Cancelled()) return true;
  }
  int r = 0;
  if (e.uncompressedSize >= kBackgroundWriteFrom) {
    if (!writer_) writer_ = std::make_unique<TBackgroundWriter>(fs_);
    writer_->Begin(nullptr);
    r = DecodeEntry(data.Stream(), data.Entry(), *writer_, passTotal);
    uint32_t unused = 0;
    writer_->Finish(unused);  // nothing may stay queued past its entry
  } else {
    TNullSink none;
    r = DecodeEntry(data.Stream(), data.Entry(), none, passTotal);
  }
  if (r)
    ReportError(stored, std::wstring(), r);
  else
    ++extracted_;
  if (OnEnd) OnEnd(stored, r == 0);
  return r == 0;
}

TUnZip::TTargetStep TUnZip::ChooseTarget(const std::wstring& stored, const std::vector<std::wstring>& segs,
                                         std::wstring& target) {
  target = OutputName(stored);
  if (UseStoredDirs) {
    // Looked at before anything is asked about the target: a link among
    // the existing folders would make every question about it a lie.
    if (!WalkEntryFolders(segs, segs.size() - 1, false)) {
      ReportError(target, std::wstring(), kInvalidDirectory);
      return TTargetStep::Refuse;
    }
  }
  const std::wstring built = target;
  if (OnBegin) {
    if (OnRenameFile) {
      std::wstring answer = target;
      OnRenameFile(target, answer);
      if (Cancelled()) return TTargetStep::Skip;
      if (!answer.empty() && !SameTarget(answer, target)) {
        if (int r = TakeAnswer(answer, target)) {
          ReportError(answer, std::wstring(), r);
          return TTargetStep::Refuse;
        }
      }
    }
    bool go = true;
    OnBegin(target, extracted_ + 1, go);
    if (!go || Cancelled()) return TTargetStep::Skip;
  }
  bool refusedAsFailure = false;
  if (!AcceptExisting(target, refusedAsFailure)) return refusedAsFailure ? TTargetStep::Refuse : TTargetStep::Skip;
  // An answered name had its folders made when it was taken.
  std::wstring folderPath;
  if (target == built && !MakeFolders(segs, segs.size() - 1, folderPath)) {
    ReportError(target, std::wstring(), kInvalidDirectory);
    return TTargetStep::Refuse;
  }
  return TTargetStep::Go;
}

int TUnZip::DecodeToTemp(TEntryData& data, const TZipEntry& e, std::unique_ptr<TStream> out,
                         const std::wstring& tempPath, int64_t passTotal) {
  int r = 0;
  bool outOfSpace = false;
  try {
    if (e.uncompressedSize >= kBackgroundWriteFrom) {
      // Deflate expands at most about 1032 times, so a header cannot make
      // this reserve much more than the entry can really produce.
      if (e.uncompressedSize / 1100 <= e.compressedSize)
        fs_.Reserve(tempPath, static_cast<int64_t>(e.uncompressedSize));
      if (!writer_) writer_ = std::make_unique<TBackgroundWriter>(fs_);
      writer_->Begin(out.get());
      // Whatever ends the decoding, data still queued must be on its way to
      // the disk before the verdict, and before the file is closed.
      struct TDrain {
        TBackgroundWriter& w;
        int& r;
        ~TDrain() {
          uint32_t unused = 0;
          if (!w.Finish(unused) && !r) r = kWriteError;
        }
      } drain{*writer_, r};
      r = DecodeEntry(data.Stream(), data.Entry(), *writer_, passTotal);
    } else {
      TStreamSink direct(*out, fs_);
      try {
        r = DecodeEntry(data.Stream(), data.Entry(), direct, passTotal);
      } catch (const std::exception&) {
        outOfSpace = direct.OutOfSpace();
        throw;
      }
    }
  } catch (const std::exception&) {
    // Whatever went wrong, the temporary file is removed by the caller.
    r = kWriteError;
  }
  if (writer_ && e.uncompressedSize >= kBackgroundWriteFrom && writer_->OutOfSpace()) outOfSpace = true;
  if (r == kWriteError && outOfSpace) {
    // Nothing more fits: the pass ends here. What was restored stays
    // restored and counted.
    r = kDiskFull;
    diskFull_ = true;
  }
  try {
    out.reset();  // closes; a failed close loses data
  } catch (const std::exception&) {
    if (!r) r = kCloseError;
  }
  return r;
}

bool TUnZip::PlaceFile(const TZipEntry& e, const std::wstring& tempPath, const std::wstring& target) {
  uint32_t stamp = DateAttribute == daSysDate       ? fs_.DosStampOf(fs_.Now())
                   : DateAttribute == daMaxFileDate ? newestDate_
                                                    : e.dosStamp;
  fs_.SetModified(tempPath, fs_.TimeOfDosStamp(stamp));
  // Looked at again: the target may have changed while the entry was decoded.
  TFsInfo existing = fs_.Info(target);
  bool refused = existing.exists && (existing.attributes & (kAttrReparsePoint | kAttrDirectory));
  bool cleared = false;
  if (!refused && existing.exists && (existing.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)))
    cleared = fs_.SetAttributes(target, kAttrNormal);
  if (refused || !fs_.ReplaceFile(tempPath, target)) {
    if (cleared) fs_.SetAttributes(target, MaskWin32Attributes(existing.attributes));
    fs_.DeleteFile(tempPath);
    ReportError(target, std::wstring(), kWriteError);
    if (OnEnd) OnEnd(target, false);
    return false;
  }
  int host = e.Host();
  if (RestoreFileAttr && (host == 0 || host == 10 || host == 11 || host == 14)) {
    uint32_t attrs = e.externalAttr & 0x27;
    if (attrs & ~0x20u) fs_.SetAttributes(target, attrs);
  }
  ++extracted_;
  written_.emplace(CaseKey(target), target);
  if (OnEnd) OnEnd(target, true);
  return true;
}

}  // namespace arc
