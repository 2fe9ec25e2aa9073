#pragma once
// TVolumeSet: the pieces of a split or spanned ZIP set read as one stream,
// so that the directory reader and the extractor work on a set as on one
// archive. A place in the set is a piece number (the disk a record names)
// and an offset within that piece; anything that names a place outside the
// set is bad data, never a read somewhere else. A piece that could not be
// had is a hole of no bytes: what lies on the other pieces stays readable.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/fs.h"
#include "archive/zip_format.h"
#include "base/stream.h"

namespace arc {

class TVolumeSet : public base::TStream {
 public:
  // Appends the next piece; a null stream makes it a hole.
  void Add(const std::wstring& name, std::unique_ptr<base::TStream> piece);

  int Count() const { return static_cast<int>(pieces_.size()); }
  const std::wstring& PieceName(int i) const { return pieces_[static_cast<size_t>(i)].name; }
  bool Missing(int i) const { return !pieces_[static_cast<size_t>(i)].stream; }
  int64_t PieceSize(int i) const { return pieces_[static_cast<size_t>(i)].size; }
  int64_t PieceStart(int i) const { return pieces_[static_cast<size_t>(i)].start; }

  // The stream position of `offset` on piece `disk`; false for a piece past
  // the set, a hole, or an offset past the piece's end (`offset` equal to
  // the size is the piece's end, allowed).
  bool Locate(uint64_t disk, uint64_t offset, int64_t& position) const;
  // The piece holding stream position `position` (the last for the end).
  int PieceAt(int64_t position) const;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;  // throws: a set is read only
  int64_t Seek(int64_t offset, base::SeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t size) override;  // throws

 private:
  struct Piece {
    std::wstring name;
    std::unique_ptr<base::TStream> stream;
    int64_t start = 0, size = 0;
  };
  std::vector<Piece> pieces_;
  int64_t size_ = 0, pos_ = 0;
};

// Asked for a piece: `volumeName` comes in as the piece beside the archive
// and may be changed, `exists` tells whether that file is there; `cancel`
// left true ends the reading.
using TNextVolumeEvent = std::function<void(std::wstring& volumeName, int volumeId, bool exists, bool& cancel)>;

// One thing wrong with a piece, for the reader to report (25235 naming it).
struct TPieceProblem {
  std::wstring piece;
  std::wstring why;
};

// Opens the pieces of the split set whose last piece is `lastPiece`, with
// `count` pieces in all: piece n is SplitVolumeName(n, lastPiece), found
// ignoring case. Without `onNextVolume` a piece must lie beside the archive;
// with it, the event is asked until it names a file that exists or
// cancels. A piece that cannot be had becomes a hole and a problem.
// Returns nullptr only when the event cancelled.
std::unique_ptr<TVolumeSet> OpenSplitSet(TArchiveFS& fs, const std::wstring& lastPiece, int count,
                                         const TNextVolumeEvent& onNextVolume, std::vector<TPieceProblem>& problems);

// Reads the directory of a whole set: the end record on the last piece
// (with its Zip64 records when they are there), the central directory
// wherever it starts, and every entry's local-header place as a stream
// position (`storedOffset`; `sfxOffset` 0). An entry placed outside the set
// is marked 25114; one on a hole, one whose local header is not where the
// directory says (a piece swapped or from another set) or that runs into
// the next entry (a piece cut short) is marked 25235, and the piece is named
// in `problems`. False when the directory itself cannot be read from the
// pieces (then `dir` is left as it was).
bool ReadSetDirectory(TVolumeSet& set, TZipDirectory& dir, bool translateOem, std::vector<TPieceProblem>& problems);

// What a reader does with an archive whose directory, read from the file
// alone, says it is the last piece of a set of several: opens the set and
// reads its directory; `stream` then reads the set. Problems with pieces
// go to `report` (file name, why, code). Does nothing for a whole archive.
// False when OnNextVolume or a disk prompt cancelled, or a disk's piece
// could not be had (reported).
// A set spanned over removable disks (`spanned`, disk_span_reader.h) is
// read from copies in `tempDir`, asking for its disks through `prompts`.
struct TDiskPrompts;
bool OpenWholeSet(TArchiveFS& fs, const std::wstring& archiveFile, std::unique_ptr<base::TStream>& stream,
                  TZipDirectory& dir, bool translateOem, const TNextVolumeEvent& onNextVolume,
                  const std::function<void(const std::wstring& fileName, const std::wstring& why, int code)>& report,
                  bool spanned = false, const std::wstring& tempDir = std::wstring(),
                  const TDiskPrompts* prompts = nullptr);

}  // namespace arc
