/*
 * Writes entries one after another at the output stream's position, from a source stream, from
 * pieces deflated elsewhere, or by copying from an old archive. Where CRC and sizes are not known
 * beforehand, a provisional local header goes out first and is overwritten once the data is done,
 * so the output must be seekable and the header's length must not change. Output that deflate made
 * larger than its input is cut off and the file stored from a fresh stream. The calls that return
 * an error code first cut the output back to the entry's start, while exceptions from the streams
 * pass through. Each successful write leaves the position behind the entry, ready for the next.
 */
#include "archive/zip_writer.h"

#include <zlib.h>

#include "archive/crc.h"
#include "archive/deflate_pool.h"
#include "archive/messages.h"
#include "archive/stream32.h"
#include "archive/zip_cipher.h"
#include "archive/zip_records.h"
using namespace base;

namespace arc {

namespace {

// Entries at least this large carry Zip64 sizes in their local header from
// the start: deflate may grow incompressible data a little.
constexpr uint64_t kLocalZip64Threshold = 0xFFFF0000ull;
constexpr size_t kBlock = 1 << 18;
// Bits 1 and 2 together (2 + 4), cleared when an entry falls back to being stored.
constexpr uint16_t kLevelFlagBits = 6;

// The general-purpose flag bits 1 and 2 that tell a reader the level.
uint16_t LevelFlags(TDeflateType t) {
  switch (t) {
    case dtDeflateX: return 2;
    case dtDeflateF: return 4;
    default: return 0;
  }
}

}  // namespace

TZipEntryWriter::TZipEntryWriter(TStream& out, int64_t passTotal) : out_(out), passTotal_(passTotal) {}

TZipEntryWriter::~TZipEntryWriter() = default;

// Allocated at first use and then shared by every entry this writer handles, so two reads must not
// be using it at once.
std::vector<uint8_t>& TZipEntryWriter::Buffer() {
  if (in_.empty()) in_.resize(kBlock);
  return in_;
}

// With no data to wait for, the header is final at once and is not revisited.
void TZipEntryWriter::WriteFolder(TZipEntry& e) {
  e.method = 0;
  e.crc = 0;
  e.compressedSize = e.uncompressedSize = 0;
  Write(LocalHeaderRecord(e, false, 0, 0, 0));
}

// When enciphering, `source` is read to its end just for the CRC and the data comes from `reopen`;
// otherwise `source` itself is poured. `reopen` must therefore yield the same file from its first
// byte, and it may be called twice. `size` is what the caller expects; the sizes recorded are
// those actually read and written.
int TZipEntryWriter::WriteData(TZipEntry& e, TStream& source, int64_t size, bool store, TDeflateType level,
                               const TReopen& reopen, const TProgress& progress) {
  const int64_t start = out_.Position();
  // An entry announced as empty is written without encryption, even with a password set.
  const bool encrypt = !password_.empty() && size > 0;
  const int64_t headerBytes = encrypt ? static_cast<int64_t>(kZipEncryptionHeaderSize) : 0;
  if (encrypt) e.flags = static_cast<uint16_t>(e.flags | kFlagEncrypted);
  // This entry's key state: the encryption header leaves it at the first
  // data byte, and the streams' cipher switch carries it on from there.
  TZipCipher keys;
  // The work record of the stream the entry's data goes out through. When
  // enciphering, the CRC is the pre-pass's and the stream leaves it alone.
  auto work = [&](uint32_t crc) {
    TStreamWorkInfo info;
    info.Crc = encrypt ? crc : 0xFFFFFFFFu;
    info.Encrypt = encrypt;
    info.Keys = encrypt ? &keys : nullptr;
    return info;
  };
  // The encryption header carries the CRC's top byte, so it can only be
  // made once the whole file has been read.
  auto sealHeader = [&](uint32_t crc) {
    if (!encrypt) return true;
    uint8_t h[kZipEncryptionHeaderSize];
    if (!ZipMakeEncryptionHeader(keys, password_, crc, h)) return false;
    Write(h, sizeof h);
    return true;
  };
  e.method = store ? 0 : 8;
  if (!store) e.flags = static_cast<uint16_t>(e.flags | LevelFlags(level));
  auto storeInstead = [&e] {
    e.method = 0;
    e.flags = static_cast<uint16_t>(e.flags & ~kLevelFlagBits);
  };
  // Truncating alone would leave the position beyond the end, so the next entry would not begin at
  // `start`.
  auto fail = [&](int code) {
    out_.SetSize(start);
    out_.Seek(start, SeekOrigin::Begin);
    return code;
  };

  std::vector<uint8_t>& in = Buffer();
  std::unique_ptr<TStream> reread;
  uint32_t sealedCrc = 0;
  TStream* from = &source;
  if (encrypt) {
    uint32_t pre = 0xFFFFFFFFu;
    while (true) {
      const int64_t r = source.Read(in.data(), static_cast<int64_t>(in.size()));
      if (r <= 0) break;
      pre = Crc32Update(pre, in.data(), static_cast<size_t>(r));
    }
    // The register runs inverted; this final XOR gives the CRC in the form the header holds.
    sealedCrc = pre ^ 0xFFFFFFFFu;
    reread = reopen();
    if (!reread) return fail(kOpenError);
    from = reread.get();
  }
  // Decided from the announced size, since adding the 20-byte block later would shift the data. A
  // size of 0xFFFEFFFF still gets the plain header, with 65,536 bytes left before 0xFFFFFFFF.
  const bool zip64Local = static_cast<uint64_t>(size) >= kLocalZip64Threshold;
  const std::string header = LocalHeaderRecord(e, zip64Local, 0, 0, static_cast<uint64_t>(size));
  Write(header);
  const int64_t dataStart = start + static_cast<int64_t>(header.size());
  if (!sealHeader(sealedCrc)) return fail(kWriteError);
  // The CRC of what was read: the stream's own, unless it enciphers (it
  // then leaves its register alone), and the bytes may have changed since
  // the pre-pass.
  uint32_t reg = 0xFFFFFFFFu;
  int64_t done = 0;
  // Works for both sinks. `done` counts bytes of the source, not of the output, so progress is
  // measured against `size`.
  auto pour = [&](TStream& src, TCustomStream& sink) {
    while (true) {
      const int64_t r = src.Read(in.data(), static_cast<int64_t>(in.size()));
      if (r <= 0) break;
      if (encrypt) reg = Crc32Update(reg, in.data(), static_cast<size_t>(r));
      sink.WriteBuffer(in.data(), r);
      done += r;
      passDone_ += r;
      progress(done, size);
    }
    if (!encrypt) reg = sink.Crc;
  };
  auto storeAll = [&](TStream& src) {
    TStoreStream sink(out_, work(sealedCrc));
    pour(src, sink);
  };
  if (store) {
    storeAll(*from);
  } else {
    {
      TCompressStream sink(out_, level);
      sink.SetWorkInfo(work(sealedCrc));
      pour(*from, sink);
      // The stream has to be complete before its length is compared below.
      sink.Finish();
    }
    // The encryption header is left out of the comparison, as storing would need it too. With 1000
    // bytes read, 1005 bytes of deflate output lead to storing, while exactly 1000 are kept.
    if (out_.Position() - dataStart - headerBytes > done) {
      // Incompressible: the file is stored instead.
      out_.SetSize(dataStart);
      out_.Seek(dataStart, SeekOrigin::Begin);
      std::unique_ptr<TStream> again = reopen();
      if (!again) return fail(kOpenError);
      // The truncation removed the encryption header, and the first attempt moved the keys on, so
      // both are made afresh.
      if (!sealHeader(sealedCrc)) return fail(kWriteError);
      storeInstead();
      reg = 0xFFFFFFFFu;
      // Takes back the first attempt's bytes, or the file would count twice in the pass's
      // progress.
      passDone_ -= done;
      done = 0;
      storeAll(*again);
    }
  }
  const int64_t end = out_.Position();
  e.crc = reg ^ 0xFFFFFFFFu;
  e.uncompressedSize = static_cast<uint64_t>(done);
  // Measured from behind the local header, so it includes the encryption header, as the format
  // requires.
  e.compressedSize = static_cast<uint64_t>(end - dataStart);
  // The file grew while it was read, or changed after its CRC was taken
  // for the encryption header.
  if (!zip64Local && (e.uncompressedSize >= kMax32 || e.compressedSize >= kMax32)) return fail(kReadError);
  // The encryption header was made from the pre-pass CRC, so a different one now would make a
  // reader's password check unreliable.
  if (encrypt && e.crc != sealedCrc) return fail(kReadError);
  // Same flag and same name give a header of the same length, which overwrites the provisional one
  // exactly; the position then returns to the end.
  out_.Seek(start, SeekOrigin::Begin);
  Write(LocalHeaderRecord(e, zip64Local, e.crc, e.compressedSize, e.uncompressedSize));
  out_.Seek(end, SeekOrigin::Begin);
  return 0;
}

// Writes an entry whose final bytes are all in memory, so the header is right the first time.
// `size` is the file's length and `count` that of `bytes`, which may already be deflated; `start`
// serves only to undo the entry.
int TZipEntryWriter::EmitWhole(TZipEntry& e, int64_t start, uint32_t crc, int64_t size, const void* bytes,
                               int64_t count, const TProgress& progress) {
  const bool encrypt = !password_.empty() && size > 0;
  if (encrypt) e.flags = static_cast<uint16_t>(e.flags | kFlagEncrypted);
  const uint64_t headerBytes = encrypt ? kZipEncryptionHeaderSize : 0;
  e.crc = crc;
  e.uncompressedSize = static_cast<uint64_t>(size);
  e.compressedSize = static_cast<uint64_t>(count) + headerBytes;
  Write(LocalHeaderRecord(e, false, crc, e.compressedSize, e.uncompressedSize));
  if (encrypt) {
    TZipCipher keys;
    uint8_t h[kZipEncryptionHeaderSize];
    if (!ZipMakeEncryptionHeader(keys, password_, crc, h)) {
      out_.SetSize(start);
      out_.Seek(start, SeekOrigin::Begin);
      return kWriteError;
    }
    Write(h, sizeof h);
    TStreamWorkInfo info;
    info.Crc = crc;
    info.Encrypt = true;
    info.Keys = &keys;
    // The bytes are in their final form, so a store stream is used just to encipher them.
    TStoreStream sealed(out_, info);
    sealed.WriteBuffer(bytes, count);
  } else {
    out_.WriteBuffer(bytes, count);
  }
  passDone_ += size;
  progress(size, size);
  return 0;
}

// `next` hands out the pieces in file order. A negative `fileSize` in the first marks a file held
// whole in that piece, which goes to EmitWhole; otherwise `count` pieces are joined into one
// deflate stream.
int TZipEntryWriter::WritePieces(TZipEntry& e, int64_t size, int count, TDeflateType level,
                                 const std::function<TDeflatePiece&()>& next, const TReopen& reopen,
                                 const TProgress& progress) {
  const int64_t start = out_.Position();
  auto fail = [&](int code) {
    out_.SetSize(start);
    out_.Seek(start, SeekOrigin::Begin);
    return code;
  };
  TDeflatePiece& first = next();
  if (first.error) return fail(first.error);
  if (first.fileSize < 0) {
    e.method = first.stored ? 0 : 8;
    if (!first.stored) e.flags = static_cast<uint16_t>(e.flags | LevelFlags(level));
    const int code = EmitWhole(e, start, first.crc, first.read, first.data.data(),
                               static_cast<int64_t>(first.data.size()), progress);
    // Frees the piece's memory as soon as it is written, as the loop below does for each of its
    // pieces.
    first.data = {};
    return code;
  }
  // Pieces of one deflate stream, never enciphered (the encryption header
  // needs the whole file's CRC before the first byte).
  if (!password_.empty()) return fail(kWriteError);
  e.method = 8;
  e.flags = static_cast<uint16_t>(e.flags | LevelFlags(level));
  const bool zip64Local = static_cast<uint64_t>(size) >= kLocalZip64Threshold;
  const std::string header = LocalHeaderRecord(e, zip64Local, 0, 0, static_cast<uint64_t>(size));
  Write(header);
  const int64_t dataStart = start + static_cast<int64_t>(header.size());
  uint32_t crc = 0;
  int64_t done = 0;
  for (int i = 0; i < count; ++i) {
    // The first piece was already fetched above; calling `next` for it again would skip one.
    TDeflatePiece& p = i == 0 ? first : next();
    if (p.error) return fail(p.error);
    out_.WriteBuffer(p.data.data(), static_cast<int64_t>(p.data.size()));
    // Joins the CRCs without rereading the data. The length is that of the second part before
    // compression: for pieces of 100 and 50 bytes, 50 is passed.
    crc = i == 0 ? p.crc : static_cast<uint32_t>(crc32_combine(crc, p.crc, static_cast<z_off_t>(p.read)));
    p.data = {};
    done += p.read;
    passDone_ += p.read;
    progress(done, size);
  }
  if (out_.Position() - dataStart > done) {
    // Incompressible: the file is stored instead.
    out_.SetSize(dataStart);
    out_.Seek(dataStart, SeekOrigin::Begin);
    std::unique_ptr<TStream> again = reopen();
    if (!again) return fail(kOpenError);
    e.method = 0;
    e.flags = static_cast<uint16_t>(e.flags & ~kLevelFlagBits);
    passDone_ -= done;
    done = 0;
    std::vector<uint8_t>& in = Buffer();
    TStoreStream sink(out_, TStreamWorkInfo{});
    while (true) {
      const int64_t r = again->Read(in.data(), static_cast<int64_t>(in.size()));
      if (r <= 0) break;
      sink.WriteBuffer(in.data(), r);
      done += r;
      passDone_ += r;
      progress(done, size);
    }
    // Replaces the combined CRC with that of the bytes just stored. The stream's register is still
    // inverted, unlike the pieces' CRCs.
    crc = sink.Crc ^ 0xFFFFFFFFu;
  }
  const int64_t end = out_.Position();
  e.crc = crc;
  e.uncompressedSize = static_cast<uint64_t>(done);
  e.compressedSize = static_cast<uint64_t>(end - dataStart);
  // A plain header has no room for such sizes, and it can no longer be lengthened.
  if (!zip64Local && (e.uncompressedSize >= kMax32 || e.compressedSize >= kMax32)) return fail(kReadError);
  out_.Seek(start, SeekOrigin::Begin);
  Write(LocalHeaderRecord(e, zip64Local, e.crc, e.compressedSize, e.uncompressedSize));
  out_.Seek(end, SeekOrigin::Begin);
  return 0;
}

// Copies from the local header up to `end`, so name, extra field and data stay as they were. The
// returned offset is the entry's new place, which the central record needs.
int64_t TZipEntryWriter::CopyVerbatim(TStream& input, const TZipEntry& e, int64_t end) {
  const int64_t offset = out_.Position();
  input.Seek(e.headerOffset, SeekOrigin::Begin);
  out_.CopyFrom(input, end - e.headerOffset);
  return offset;
}

// Replaces only the name and its length and flag in the local header. Each false return comes
// before the first write, with `e` and `offset` untouched.
bool TZipEntryWriter::CopyRenamed(TStream& input, TZipEntry& e, const std::wstring& newName, int64_t end,
                                  int64_t& offset) {
  uint8_t h[30];
  input.Seek(e.headerOffset, SeekOrigin::Begin);
  // An enciphered header fails here too, since its second signature byte differs.
  if (input.Read(h, 30) != 30 || Get32(h) != kSigLocal) return false;
  bool utf8 = false;
  const std::string raw = EncodeEntryName(newName, utf8);
  if (raw.size() > 0xFFFF) return false;
  // For a header at 1000 with an 8-byte old name, the copy resumes at 1038, whatever the new
  // name's length.
  const int64_t rest = e.headerOffset + 30 + Get16(h + 26);  // the extra field, the data and its descriptor
  if (rest > end) return false;
  auto withUtf8 = [utf8](uint16_t flags) {
    return static_cast<uint16_t>(utf8 ? (flags | kFlagUtf8) : (flags & ~kFlagUtf8));
  };
  Put16(h + 6, withUtf8(Get16(h + 6)));
  Put16(h + 26, static_cast<uint16_t>(raw.size()));
  offset = out_.Position();
  Write(h, 30);
  Write(raw);
  input.Seek(rest, SeekOrigin::Begin);
  if (end > rest) out_.CopyFrom(input, end - rest);
  // The central record is built from `e`, so its name and flags must match the local header just
  // written.
  e.rawName = raw;
  e.name = newName;
  e.flags = withUtf8(e.flags);
  return true;
}

}  // namespace arc
