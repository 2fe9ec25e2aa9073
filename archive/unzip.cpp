#include "archive/unzip.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/crc.h"
#include "archive/entry_path.h"
#include "archive/inflate64.h"
#include "archive/masks.h"
#include "archive/messages.h"

namespace arc {

namespace {
constexpr size_t kInBlock = 1 << 18;
constexpr size_t kOutBlock = 1 << 20;
// Below this size a file is written in the decoding thread: starting a
// writer would cost more than it saves.
constexpr uint64_t kBackgroundWriteFrom = 2u << 20;
constexpr size_t kWriteQueueDepth = 4;

// Writes a file in its own thread, so the system's time for writing overlaps
// decoding instead of adding to it. The first failed write stops it; every
// later Write and Finish then report the failure.
class TBackgroundWriter {
 public:
  explicit TBackgroundWriter(TStream& out) : out_(out), thread_([this] { Run(); }) {}
  ~TBackgroundWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  TBackgroundWriter(const TBackgroundWriter&) = delete;
  TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

  bool Write(const uint8_t* p, size_t n) {
    std::vector<uint8_t> block;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return failed_ || queue_.size() < kWriteQueueDepth; });
      if (failed_) return false;
      if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    block.assign(p, p + n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(block));
    }
    changed_.notify_all();
    return true;
  }

  // Waits until everything queued is written; true when all of it was.
  // `reg` receives the running checksum register of the written bytes.
  bool Finish(uint32_t& reg) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || (queue_.empty() && !busy_); });
    reg = reg_;
    return !failed_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty() || failed_) return;
      std::vector<uint8_t> block = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      bool ok = true;
      // Only this thread touches the register while a block is out.
      reg_ = Crc32Update(reg_, block.data(), block.size());
      try {
        out_.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
      } catch (const std::exception&) {
        ok = false;
      }
      lock.lock();
      busy_ = false;
      if (!ok) {
        failed_ = true;
        queue_.clear();
      } else {
        spare_.push_back(std::move(block));
      }
      changed_.notify_all();
      if (failed_) return;
    }
  }

  TStream& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;
  bool busy_ = false, failed_ = false, closing_ = false;
  uint32_t reg_ = 0xFFFFFFFFu;
  std::thread thread_;  // last: starts once the members above exist
};
}  // namespace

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

std::wstring TUnZip::OutputName(const std::wstring& storedName) {
  std::vector<std::wstring> segs;
  if (!SanitizeEntryPath(storedName, segs)) return std::wstring();
  if (extractDir_.empty()) SetExtractDir(std::wstring());
  std::wstring path = extractDir_;
  if (!UseStoredDirs) return fs_.Join(path, segs.back());
  for (const auto& s : segs) path = fs_.Join(path, s);
  return path;
}

bool TUnZip::MakeFolders(const std::vector<std::wstring>& segments, size_t count, std::wstring& path) {
  if (extractDir_.empty()) SetExtractDir(std::wstring());
  path = extractDir_;
  if (!path.empty() && !fs_.ForceFolders(path)) return false;
  if (!UseStoredDirs) return true;
  for (size_t i = 0; i < count; ++i) {
    path = fs_.Join(path, segments[i]);
    TFsInfo info = fs_.Info(path);
    if (!info.exists) {
      fs_.CreateFolder(path);
      info = fs_.Info(path);
    }
    // A link on the way could lead outside the extraction folder.
    if (!info.exists || !(info.attributes & kAttrDirectory) || (info.attributes & kAttrReparsePoint)) return false;
  }
  return true;
}

int TUnZip::ExtractFiles() {
  ResetPass();
  TPassTimer timer(*this);
  extracted_ = failed_ = 0;
  opened_ = false;
  passDone_ = 0;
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
    TZipDirectory dir;
    if (!ReadZipDirectory(*archive, dir, TranslateOemChar)) {
      ReportError(ArchiveFile, std::wstring(), kBadFileHeader);
      return 0;
    }
    opened_ = true;
    ValidateLocalHeaders(*archive, dir);
    int64_t passTotal = 0;
    for (const auto& e : dir.entries)
      if (MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) passTotal += static_cast<int64_t>(e.uncompressedSize);
    for (const auto& e : dir.entries) {
      if (cancel_) break;
      if (!MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) continue;
      if (!ExtractEntry(*archive, e, passTotal)) ++failed_;
    }
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    ++failed_;
  }
  return extracted_;
}

int TUnZip::DecodeEntry(TStream& archive, const TZipEntry& e, const std::function<bool(const uint8_t*, size_t)>& sink,
                        int64_t passTotal, const std::function<bool(uint32_t&)>& sinkDone) {
  archive.Seek(e.dataOffset, SeekOrigin::Begin);
  const int64_t packed = static_cast<int64_t>(e.compressedSize);
  const int64_t expected = static_cast<int64_t>(e.uncompressedSize);
  int64_t produced = 0;
  uint32_t reg = 0xFFFFFFFFu;
  bool tooLong = false;
  auto out = [&](const uint8_t* p, size_t n) -> bool {
    if (static_cast<int64_t>(n) > expected - produced) {
      tooLong = true;
      return false;
    }
    if (!sinkDone) reg = Crc32Update(reg, p, n);
    produced += static_cast<int64_t>(n);
    passDone_ += static_cast<int64_t>(n);
    if (!sink(p, n)) return false;
    Progress(produced, expected, passDone_, passTotal);
    return !cancel_;
  };
  std::vector<uint8_t> in(kInBlock);
  if (e.method == 0) {
    if (packed != expected) return kCrcError;
    int64_t left = packed;
    while (left > 0) {
      int64_t n = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
      int64_t got = archive.Read(in.data(), n);
      if (got <= 0) return kReadError;
      left -= got;
      if (!out(in.data(), static_cast<size_t>(got))) return cancel_ ? kUserCanceled : (tooLong ? kCrcError : kWriteError);
    }
  } else if (e.method == 8) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return kBadBlock;
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&z, [](z_stream* s) { inflateEnd(s); });
    std::vector<uint8_t> outBuf(kOutBlock);
    int64_t left = packed;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (left <= 0) return kBadBlock;  // data ended before the deflate stream did
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
        int64_t got = archive.Read(in.data(), n);
        if (got <= 0) return kReadError;
        left -= got;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
      }
      z.next_out = outBuf.data();
      z.avail_out = static_cast<uInt>(outBuf.size());
      ret = inflate(&z, Z_NO_FLUSH);
      if (ret != Z_OK && ret != Z_STREAM_END) return kBadBlock;
      size_t n = outBuf.size() - z.avail_out;
      if (n && !out(outBuf.data(), n)) return cancel_ ? kUserCanceled : (tooLong ? kCrcError : kWriteError);
    }
    // The deflate data must end exactly where the entry's compressed data does.
    if (left != 0 || z.avail_in != 0) return kBadBlock;
  } else if (e.method == 9) {
    TInflate64 d;
    d.cancel = &cancel_;
    bool writeFailed = false;
    d.output = [&](const uint8_t* p, size_t n) {
      if (!out(p, n)) {
        writeFailed = true;
        return false;
      }
      return true;
    };
    int r = d.Run(archive, packed);
    if (cancel_) return kUserCanceled;
    if (r == kInflateWriteFailed || writeFailed) return tooLong ? kCrcError : kWriteError;
    if (r != kInflateOk || d.bytesConsumed != packed) return kBadBlock;
  } else {
    return kUnsupportedMethod;
  }
  if (produced != expected) return kCrcError;
  if (sinkDone && !sinkDone(reg)) return kWriteError;
  uint32_t crc = reg ^ 0xFFFFFFFFu;
  if (crc != e.crc && (crc ^ 0xFFFFFFFFu) != e.crc) return kCrcError;
  return 0;
}

bool TUnZip::ExtractEntry(TStream& archive, const TZipEntry& e, int64_t passTotal) {
  const std::wstring& stored = e.name;
  if (e.problem) {
    ReportError(stored, std::wstring(), e.problem);
    return false;
  }
  std::vector<std::wstring> segs;
  if (!SanitizeEntryPath(stored, segs)) {
    ReportError(stored, std::wstring(), kInvalidFileName);
    return false;
  }
  bool folder = e.IsFolder();
  if (folder) {
    if (TestOnly || !CreateStoredDirs || !UseStoredDirs) {
      if (OnEnd) OnEnd(stored, true);
      return true;
    }
    std::wstring path;
    bool ok = MakeFolders(segs, segs.size(), path);
    if (!ok) ReportError(OutputName(stored), std::wstring(), kInvalidDirectory);
    if (OnEnd) OnEnd(path, ok);
    return ok;
  }
  if (e.IsEncrypted()) {
    ReportError(stored, std::wstring(), kInvalidPassword);
    return false;
  }
  if (e.method != 0 && e.method != 8 && e.method != 9) {
    ReportError(stored, std::wstring(), kUnsupportedMethod);
    return false;
  }
  int count = extracted_ + 1;
  if (TestOnly) {
    if (OnBegin) {
      bool go = true;
      OnBegin(stored, count, go);
      if (!go || cancel_) return true;
    }
    int r = DecodeEntry(archive, e, [](const uint8_t*, size_t) { return true; }, passTotal);
    if (r) ReportError(stored, std::wstring(), r);
    else ++extracted_;
    if (OnEnd) OnEnd(stored, r == 0);
    return r == 0;
  }

  std::wstring target = OutputName(stored);
  if (OnBegin) {
    bool go = true;
    OnBegin(target, count, go);
    if (!go || cancel_) return true;
  }
  TFsInfo existing = fs_.Info(target);
  if (existing.exists) {
    if (existing.attributes & kAttrDirectory) {
      ReportError(target, std::wstring(), kWriteError);
      return false;
    }
    if (ConfirmOverwrites) {
      if (!OnFileExists) {
        ReportError(target, L"OnFileExists", kEventNotAssigned);
        return false;
      }
      TOverwriteMode mode = omOverwrite;
      std::wstring newName;
      OnFileExists(target, newName, mode);
      if (mode == omSkip) return true;
      if (!newName.empty()) target = newName;
    } else if (OverwriteMode == omSkip) {
      return true;
    }
    existing = fs_.Info(target);
    if (existing.exists && (existing.attributes & kAttrReadOnly) && (existing.attributes & kAttrSystem)) {
      ReportError(target, std::wstring(), kWriteError);
      return false;
    }
  }
  std::wstring folderPath;
  if (!MakeFolders(segs, segs.size() - 1, folderPath)) {
    ReportError(target, std::wstring(), kInvalidDirectory);
    return false;
  }
  std::wstring tempPath;
  std::unique_ptr<TStream> out = fs_.CreateTemp(fs_.FolderOf(target), tempPath);
  if (!out) {
    ReportError(target, std::wstring(), kOpenError);
    return false;
  }
  int r = 0;
  try {
    if (e.uncompressedSize >= kBackgroundWriteFrom) {
      // Deflate expands at most about 1032 times, so a header cannot make
      // this reserve much more than the entry can really produce.
      if (e.uncompressedSize / 1100 <= e.compressedSize)
        fs_.Reserve(tempPath, static_cast<int64_t>(e.uncompressedSize));
      TBackgroundWriter writer(*out);
      r = DecodeEntry(archive, e, [&](const uint8_t* p, size_t n) { return writer.Write(p, n); }, passTotal,
                      [&](uint32_t& reg) { return writer.Finish(reg); });
      // Data still queued must be on its way to the disk before the verdict.
      uint32_t unused = 0;
      if (!writer.Finish(unused) && !r) r = kWriteError;
    } else {
      r = DecodeEntry(archive, e, [&](const uint8_t* p, size_t n) {
        out->WriteBuffer(p, static_cast<int64_t>(n));
        return true;
      }, passTotal);
    }
  } catch (const EStreamError&) {
    r = kWriteError;
  }
  try {
    out.reset();  // closes; a failed close loses data
  } catch (const std::exception&) {
    if (!r) r = kCloseError;
  }
  if (r) {
    fs_.DeleteFile(tempPath);
    ReportError(target, std::wstring(), r);
    if (OnEnd) OnEnd(target, false);
    return false;
  }
  uint32_t stamp = DateAttribute == daSysDate ? fs_.DosStampOf(fs_.Now()) : e.dosStamp;
  fs_.SetModified(tempPath, fs_.TimeOfDosStamp(stamp));
  if (existing.exists && (existing.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)))
    fs_.SetAttributes(target, kAttrNormal);
  if (!fs_.ReplaceFile(tempPath, target)) {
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
  if (OnEnd) OnEnd(target, true);
  return true;
}

}  // namespace arc
