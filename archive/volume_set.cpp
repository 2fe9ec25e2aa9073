/*
 * Joins the pieces of a multi-piece ZIP set end to end into one seekable, read-only stream and
 * reads the set's directory through it. OpenWholeSet drives the work: it has the pieces opened,
 * lets ReadSetDirectory find the end records on the last piece, and hands over the stream and
 * directory together. Records name places as a disk and an offset, which Locate turns into stream
 * positions, while PieceAt goes the other way to tell which pieces an entry crosses. Pieces must
 * be added in disk order, because a piece's index is its disk number and its start is the sum of
 * the sizes before it.
 */
#include "archive/volume_set.h"

#include <algorithm>
#include <stdexcept>

#include "archive/detect.h"
#include "archive/disk_span_reader.h"
#include "archive/messages.h"
#include "archive/read_window.h"
#include "archive/zip_format.h"
using namespace base;

namespace arc {

// Pieces of 100 bytes, a hole and 50 bytes start at 0, 100 and 100, and the set's size is 150. A
// hole thus shares its start with the piece after it.
void TVolumeSet::Add(const std::wstring& name, std::unique_ptr<TStream> piece) {
  Piece p;
  p.name = name;
  p.start = size_;
  if (piece) {
    // The size is taken once, here; every later position in the set is worked out from it.
    p.size = piece->Size();
    p.stream = std::move(piece);
  }
  size_ += p.size;
  pieces_.push_back(std::move(p));
}

bool TVolumeSet::Locate(uint64_t disk, uint64_t offset, int64_t& position) const {
  if (disk >= pieces_.size()) return false;
  const Piece& p = pieces_[static_cast<size_t>(disk)];
  // The offset is compared unsigned before it is cast, so a huge 64-bit value out of a damaged
  // record is refused instead of turning negative.
  if (!p.stream || offset > static_cast<uint64_t>(p.size)) return false;
  position = p.start + static_cast<int64_t>(offset);
  return true;
}

// The binary search holds because the ends of the pieces never decrease. With pieces of 100 bytes,
// a hole and 50 bytes, position 100 gives piece 2: the first piece and the hole both end at 100,
// which is not beyond it.
int TVolumeSet::PieceAt(int64_t position) const {
  // The first piece that ends beyond the position; holes hold no position.
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                             [](int64_t pos, const Piece& p) { return pos < p.start + p.size; });
  // A position at or past the end gives the last piece even when that is a hole; an empty set
  // gives -1.
  if (it == pieces_.end()) return static_cast<int>(pieces_.size()) - 1;
  return static_cast<int>(it - pieces_.begin());
}

// Each round reads from one piece only, so a request across a boundary takes several rounds. A
// position below the set's size always falls on a piece with bytes, so its stream is not null.
// Fewer bytes than asked come back at the end of the set.
int64_t TVolumeSet::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && pos_ < size_) {
    const Piece& p = pieces_[static_cast<size_t>(PieceAt(pos_))];
    const int64_t within = pos_ - p.start;
    const int64_t want = std::min(count - done, p.size - within);
    p.stream->Seek(within, SeekOrigin::Begin);
    const int64_t got = p.stream->Read(out + done, want);
    if (got <= 0) break;  // a piece that shrank while open ends the set there
    done += got;
    pos_ += got;
  }
  return done;
}

int64_t TVolumeSet::Write(const void*, int64_t) { throw std::runtime_error("a set of pieces is read only"); }

void TVolumeSet::SetSize(int64_t) { throw std::runtime_error("a set of pieces is read only"); }

// A position past the end is accepted, and Read then returns 0. When the seek throws, the old
// position is kept.
int64_t TVolumeSet::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  if ((offset < 0 && base + offset < 0)) throw std::runtime_error("seek before the start of a set");
  pos_ = base + offset;
  return pos_;
}

std::unique_ptr<TVolumeSet> OpenSplitSet(TArchiveFS& fs, const std::wstring& lastPiece, int count,
                                         const TNextVolumeEvent& onNextVolume, std::vector<TPieceProblem>& problems) {
  auto set = std::make_unique<TVolumeSet>();
  // Turns a failed open into a null stream, so that one unreadable file becomes a hole and does
  // not end the whole opening.
  auto open = [&fs](const std::wstring& path) -> std::unique_ptr<TStream> {
    try {
      return fs.OpenRead(path);
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  // With a count of 3 this opens ".z01" and ".z02" as disks 0 and 1; the last piece, which keeps
  // its own name, is added after the loop as disk 2.
  for (int n = 1; n < count; ++n) {
    const std::wstring beside = SplitVolumeName(n, lastPiece);
    std::wstring found = FindFileIgnoringCase(fs, beside);
    // The handler is asked even when the piece was found, so it can name another file. Its answer
    // stays in `asked` between tries, and a name that leads nowhere comes back to it with `exists`
    // false.
    if (onNextVolume) {
      std::wstring asked = found.empty() ? beside : found;
      bool exists = !found.empty();
      // A handler that names missing files for ever is stopped, not obeyed.
      for (int tries = 0; tries < 100; ++tries) {
        bool cancel = false;
        onNextVolume(asked, n, exists, cancel);
        if (cancel) return nullptr;
        found = FindFileIgnoringCase(fs, asked);
        exists = !found.empty();
        if (exists) break;
      }
    }
    std::unique_ptr<TStream> piece = found.empty() ? nullptr : open(found);
    if (!piece)
      problems.push_back(
          {found.empty() ? beside : found,
           found.empty() ? L"piece " + std::to_wstring(n) + L" of " + std::to_wstring(count) + L" of the set is missing"
                         : L"piece " + std::to_wstring(n) + L" cannot be opened"});
    // Added even when null: leaving the hole out would shift every later piece to a wrong disk
    // number.
    set->Add(found.empty() ? beside : found, std::move(piece));
  }
  std::unique_ptr<TStream> last = open(lastPiece);
  if (!last) problems.push_back({lastPiece, L"the last piece cannot be opened"});
  set->Add(lastPiece, std::move(last));
  return set;
}

namespace {

// The first reason given for a piece is kept, so one already listed as missing at opening is not
// listed again when the directory check comes upon it.
void AddProblem(std::vector<TPieceProblem>& problems, const std::wstring& piece, const std::wstring& why) {
  for (const TPieceProblem& p : problems)
    if (p.piece == piece) return;  // one report a piece
  problems.push_back({piece, why});
}

// The disk numbers count from 0 and `cdOffset` is an offset within disk `cdDisk`, while `limit`
// and `endPosition` are positions in the joined stream.
struct EndInfo {
  uint64_t thisDisk = 0, cdDisk = 0, entries = 0, cdSize = 0, cdOffset = 0;
  int64_t limit = 0;  // where the central directory must end: the first end record
  int64_t endPosition = 0;
  int64_t recordLength = 22;  // 26 for the private 64-bit record
  bool zip64 = false;
  std::string comment;
};

// The end records at the end of the last piece.
bool ReadEnd(TVolumeSet& set, EndInfo& end) {
  const int last = set.Count() - 1;
  if (set.Missing(last)) return false;
  const int64_t pieceStart = set.PieceStart(last), pieceSize = set.PieceSize(last);
  if (pieceSize < 22) return false;
  // The comment's length is a 16-bit field, so a 22-byte record lies at most 22 + 65535 bytes
  // before the end of the piece.
  const int64_t winLen = std::min<int64_t>(pieceSize, 22 + 0xFFFF);
  const int64_t winStart = pieceStart + pieceSize - winLen;
  std::vector<uint8_t> win(static_cast<size_t>(winLen));
  if (!ReadAt(set, winStart, win.data(), winLen)) return false;
  int64_t at = -1, atLen = 0;
  uint8_t r[26], found[26];
  // The record whose comment ends the piece; else the last one found.
  for (int64_t i = winLen - 22; i >= 0; --i) {
    const int len = DecodeEndRecord(win.data() + i, winLen - i, found);
    if (len == 0) continue;
    // Both record forms keep the comment length in their last two bytes. In a window of 100 bytes,
    // a 22-byte record at 70 with a comment of 8 ends the piece: 70 + 22 + 8 = 100.
    const bool endsPiece = i + len + Get16(found + len - 2) == winLen;
    if (at < 0 || endsPiece) {
      at = i;
      atLen = len;
      std::copy(found, found + len, r);
    }
    if (endsPiece) break;
  }
  if (at < 0) return false;
  const bool private64 = atLen == 26;
  end.endPosition = winStart + at;
  end.recordLength = atLen;
  end.limit = end.endPosition;
  end.thisDisk = Get16(r + 4);
  end.cdDisk = Get16(r + 6);
  end.entries = Get16(r + 10);
  end.cdSize = Get32(r + 12);
  end.cdOffset = private64 ? Get64(r + 16) : Get32(r + 16);
  // Cut to what the window holds, since a record taken as second choice may declare a comment
  // longer than the bytes after it.
  const int64_t commentLen = std::min<int64_t>(Get16(r + atLen - 2), winLen - at - atLen);
  end.comment.assign(reinterpret_cast<const char*>(win.data() + at + atLen), static_cast<size_t>(commentLen));
  uint8_t loc[20];
  // The Zip64 locator is the 20 bytes right before the end record, and must lie on the last piece
  // too. The private record carries its own 64-bit offset and needs none.
  if (!private64 && end.endPosition - 20 >= pieceStart && ReadAt(set, end.endPosition - 20, loc, 20) &&
      Get32(loc) == kSigZip64Locator) {
    int64_t recPos = 0;
    uint8_t rec[56];
    // Once a locator is there, its record must be readable: the end record's own fields may be
    // mere fillers for values too large for them.
    if (!set.Locate(Get32(loc + 4), Get64(loc + 8), recPos) || !ReadAt(set, recPos, rec, 56) ||
        Get32(rec) != kSigZip64End)
      return false;
    end.zip64 = true;
    end.thisDisk = Get32(rec + 16);
    end.cdDisk = Get32(rec + 20);
    end.entries = Get64(rec + 32);
    end.cdSize = Get64(rec + 40);
    end.cdOffset = Get64(rec + 48);
    end.limit = recPos;
  }
  // Disks count from 0, so a last disk of 2 needs exactly 3 pieces; any other count fails the
  // read.
  return end.thisDisk + 1 == static_cast<uint64_t>(set.Count());
}

// The length of an entry from its local header to the end of its data, or
// -1 when the header cannot be read.
int64_t LocalLength(TReadWindow& rd, int64_t pos, const TZipEntry& e) {
  uint8_t h[30];
  if (!rd.ReadAt(pos, h, 30)) return -1;
  if (IsEncipheredSignature(Get32(h))) DecipherHeader(h, 30, 0);
  // The name and extra lengths come from the local header, as its extra field may differ from the
  // directory's; the data size comes from the directory, as a local header may leave it zero. A
  // name of 8, no extra field and 1000 bytes of data give 1038. A data descriptor is not counted.
  return AddSize(30 + Get16(h + 26) + Get16(h + 28), e.compressedSize);
}

}  // namespace

bool ReadSetDirectory(TVolumeSet& set, TZipDirectory& dir, bool translateOem, std::vector<TPieceProblem>& problems) {
  if (set.Count() < 1) return false;
  EndInfo end;
  if (!ReadEnd(set, end)) return false;
  int64_t cdStart = 0;
  if (!set.Locate(end.cdDisk, end.cdOffset, cdStart)) {
    if (end.cdDisk < static_cast<uint64_t>(set.Count()) && set.Missing(static_cast<int>(end.cdDisk)))
      AddProblem(problems, set.PieceName(static_cast<int>(end.cdDisk)),
                 L"the central directory starts on this piece, which is missing");
    return false;
  }
  // The first test keeps the subtraction in the second from going negative before its cast.
  if (cdStart > end.limit || end.cdSize > static_cast<uint64_t>(end.limit - cdStart)) return false;
  TZipDirectory whole;
  whole.archiveSize = set.Size();
  whole.haveEnd = true;
  whole.zip64 = end.zip64;
  whole.endPosition = end.limit;
  whole.cdStart = cdStart;
  whole.cdSize = end.cdSize;
  whole.declaredEntries = end.entries;
  whole.commentPosition = end.endPosition + end.recordLength;
  whole.comment = end.comment;
  ReadCentralRecords(set, whole, translateOem);
  if (whole.entries.size() < whole.declaredEntries) {
    whole.damage = kBadFileHeader;
    whole.damageWhy = L"the central directory lists " + std::to_wstring(whole.entries.size()) + L" of the " +
                      std::to_wstring(whole.declaredEntries) + L" entries it declares";
  }
  // Every entry's place as a stream position, checked against its piece;
  // the headers are read in blocks.
  TReadWindow rd(set);
  // Indexes of the entries whose local header was found; only these take part in the check of
  // neighbours below.
  std::vector<size_t> placed;
  for (size_t i = 0; i < whole.entries.size(); ++i) {
    TZipEntry& e = whole.entries[i];
    e.fromCentral = true;
    int64_t pos = 0;
    if (!set.Locate(e.diskStart, e.storedOffset, pos)) {
      if (e.diskStart < set.Count() && set.Missing(e.diskStart)) {
        e.problem = kOpenError;
        e.problemWhy = L"it lies on " + set.PieceName(e.diskStart) + L", which is missing";
      } else {
        e.problem = kBadFileHeader;
        e.problemWhy = L"the directory places it on piece " + std::to_wstring(e.diskStart + 1) + L" at offset " +
                       std::to_wstring(e.storedOffset) + L", outside the set";
      }
      continue;
    }
    // From here on the offset is a stream position: offset 40 on a piece that starts at 1000
    // becomes 1040.
    e.storedOffset = static_cast<uint64_t>(pos);
    uint8_t sig[4];
    if (!rd.ReadAt(pos, sig, 4) || !IsLocalSignature(Get32(sig))) {
      const std::wstring& piece = set.PieceName(e.diskStart);
      e.problem = kOpenError;
      e.problemWhy = L"no local header where the directory places it on " + piece;
      AddProblem(problems, piece, L"does not hold what the set's directory says: a piece swapped, or from another set");
      continue;
    }
    placed.push_back(i);
  }
  // The entries and the directory follow each other without gaps that
  // matter: an entry that runs into the next one across a piece's end
  // tells of a piece cut short, or of a hole.
  std::sort(placed.begin(), placed.end(),
            [&](size_t a, size_t b) { return whole.entries[a].storedOffset < whole.entries[b].storedOffset; });
  for (size_t k = 0; k < placed.size(); ++k) {
    TZipEntry& e = whole.entries[placed[k]];
    const int64_t pos = static_cast<int64_t>(e.storedOffset);
    const int64_t next =
        k + 1 < placed.size() ? static_cast<int64_t>(whole.entries[placed[k + 1]].storedOffset) : cdStart;
    const int64_t length = LocalLength(rd, pos, e);
    if (length < 0) continue;
    const int64_t endPos = AddSize(pos, static_cast<uint64_t>(length));
    const int first = set.PieceAt(pos);
    // The piece with the entry's last byte, kept inside the set and never before the entry's own
    // start.
    const int lastPiece = set.PieceAt(std::max<int64_t>(std::min(endPos, set.Size()) - 1, pos));
    int hole = -1;
    // Say a hole starts at 100: an entry at 60 of 80 bytes ends at 140 and needs it, while one of
    // 40 bytes ends at 100 and does not.
    for (int p = first + 1; p <= std::max(lastPiece, set.PieceAt(next)) && p < set.Count(); ++p)
      if (set.Missing(p) && endPos > set.PieceStart(p)) {
        hole = p;
        break;
      }
    if (hole >= 0) {
      e.problem = kOpenError;
      e.problemWhy = L"it continues on " + set.PieceName(hole) + L", which is missing";
      continue;
    }
    // If a first piece of 100 bytes is cut to 90, an entry at 60 of 80 bytes ends at 140, but the
    // next, at offset 40 on the second piece, now starts at 130. An overlap within one piece is
    // not judged here.
    if (endPos > next && set.PieceAt(next) > first) {
      // Pieces but the last few are cut at one size: the short one among
      // those the entry crosses is the one that lost bytes.
      int shortPiece = first;
      for (int p = first + 1; p < set.PieceAt(next); ++p)
        if (set.PieceSize(p) < set.PieceSize(shortPiece)) shortPiece = p;
      const std::wstring& piece = set.PieceName(shortPiece);
      e.problem = kOpenError;
      e.problemWhy = L"it goes on past the end of " + piece + L", which is shorter than the set says";
      AddProblem(problems, piece, L"is shorter than the set says: cut short, or from another set");
    }
  }
  // The first piece of a split set opens with the spanning marker or a
  // local header; anything else is another file in its place.
  uint8_t head[4];
  if (!set.Missing(0) && (!ReadAt(set, 0, head, 4) || (Get32(head) != kSigSpanMarker &&
                                                       !IsLocalSignature(Get32(head)) && Get32(head) != 0x30304B50)))
    AddProblem(problems, set.PieceName(0), L"does not start as the first piece of a set");
  dir = std::move(whole);
  return true;
}

bool OpenWholeSet(TArchiveFS& fs, const std::wstring& archiveFile, std::unique_ptr<TStream>& stream, TZipDirectory& dir,
                  bool translateOem, const TNextVolumeEvent& onNextVolume,
                  const std::function<void(const std::wstring& fileName, const std::wstring& why, int code)>& report,
                  bool spanned, const std::wstring& tempDir, const TDiskPrompts* prompts) {
  // `dir` comes in as read from this one file; only the last piece of a set goes on from here.
  if (dir.volumeCount < 2 || dir.volume != dir.volumeCount) return true;
  if (dir.volumeCount > 999) {
    report(archiveFile, L"the set has " + std::to_wstring(dir.volumeCount) + L" pieces", kMaxVolumes);
    return true;
  }
  std::vector<TPieceProblem> problems;
  std::unique_ptr<TVolumeSet> set;
  if (spanned) {
    set = OpenSpannedSet(fs, archiveFile, dir.volumeCount, tempDir, prompts ? *prompts : TDiskPrompts(), report);
    if (!set) return false;
  } else {
    set = OpenSplitSet(fs, archiveFile, dir.volumeCount, onNextVolume, problems);
    if (!set) {
      report(archiveFile, std::wstring(), kUserCanceled);
      return false;
    }
  }
  TZipDirectory whole;
  const bool read = ReadSetDirectory(*set, whole, translateOem, problems);
  // Reported after the directory is read, so that problems from the opening and from the check
  // come out together, even when the read failed.
  for (const TPieceProblem& p : problems) report(p.piece, p.why, kOpenError);
  if (!read) return true;  // what this piece holds alone is still read
  // Directory and stream change together: the new offsets are positions in the set and mean
  // nothing in the single file.
  dir = std::move(whole);
  stream = std::move(set);
  return true;
}

}  // namespace arc
