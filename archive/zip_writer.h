#pragma once
// Writes the entries of a new archive into its output stream, at the
// stream's position: new data deflated or stored (stored whenever deflate
// does not shrink it), and entries of the old archive copied byte for
// byte, also under a new name. It decides nothing: the entry's name,
// stamp, attributes and whether to store come from the component.
//
// New data mostly arrives as pieces already read and deflated by the
// component's workers (deflate_pool.h): a small file whole, with its
// header in one go; a large one piece by piece, its header completed
// afterwards. The writer emits them in order and runs the cipher, so the
// bytes are the same whoever deflated them. Data it reads itself (a large
// file to store or to encrypt) streams through the compressing and
// storing streams.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_common.h"
#include "archive/zip_format.h"
#include "base/stream.h"

namespace arc {

struct TDeflatePiece;

class TZipEntryWriter {
 public:
  // `passTotal`: the bytes of new data the pass is to write.
  TZipEntryWriter(base::TStream& out, int64_t passTotal);
  ~TZipEntryWriter();
  TZipEntryWriter(const TZipEntryWriter&) = delete;
  TZipEntryWriter& operator=(const TZipEntryWriter&) = delete;

  base::TStream& Out() { return out_; }
  int64_t PassDone() const { return passDone_; }
  int64_t PassTotal() const { return passTotal_; }

  // Called after each block of new data with the entry's bytes done and its
  // size; it stops the pass by raising, which leaves the output to be
  // discarded.
  using TProgress = std::function<void(int64_t done, int64_t size)>;
  // Opens the source again (null when it cannot be).
  using TReopen = std::function<std::unique_ptr<base::TStream>()>;

  // The password bytes new entries are encrypted with (the traditional
  // cipher); empty writes them plain. Empty files stay plain either way.
  void SetPassword(std::string bytes) { password_ = std::move(bytes); }

  // A folder entry: its local header alone.
  void WriteFolder(TZipEntry& e);
  // The entry `e` (name, flags, stamp and attributes set) with the `size`
  // bytes of `source`, stored or deflated at `level`, read and written here;
  // sets its method, CRC and sizes. Returns 0, or the error code after cutting the output back
  // to where the entry began (a read that came short, a file that grew past
  // what its header can hold, a source that cannot be opened again, a
  // deflate failure).
  int WriteData(TZipEntry& e, base::TStream& source, int64_t size, bool store, TDeflateType level,
                const TReopen& reopen, const TProgress& progress);
  // The entry `e` with the data of `count` pieces taken in order from
  // `next`: either one whole file (perhaps stored already, see
  // TDeflatePiece) or the deflated pieces of a file of `size` bytes. A
  // piece's error code is returned after cutting the output back, as above;
  // pieces of the entry not yet taken are left to the caller. Deflated
  // pieces of a file that did not shrink are replaced by the file stored,
  // read again through `reopen`.
  int WritePieces(TZipEntry& e, int64_t size, int count, TDeflateType level,
                  const std::function<TDeflatePiece&()>& next, const TReopen& reopen, const TProgress& progress);
  // Copies the old entry from its local header to `end` (VerbatimEntryEnd)
  // and returns where it now starts.
  int64_t CopyVerbatim(base::TStream& input, const TZipEntry& e, int64_t end);
  // Copies the old entry as above under `newName`: only the name and its
  // UTF-8 flag change in the local header, and in `e`. False, with nothing
  // written, when the local header is not there or the name is too long.
  bool CopyRenamed(base::TStream& input, TZipEntry& e, const std::wstring& newName, int64_t end, int64_t& offset);

 private:
  void Write(const void* p, size_t n) { out_.WriteBuffer(p, static_cast<int64_t>(n)); }
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  std::vector<uint8_t>& Buffer();
  // The header and the `count` bytes at `bytes` (deflated or stored) of a
  // file of `size` bytes with CRC `crc`, enciphered when a password is set.
  int EmitWhole(TZipEntry& e, int64_t start, uint32_t crc, int64_t size, const void* bytes, int64_t count,
                const TProgress& progress);

  base::TStream& out_;
  int64_t passDone_ = 0;
  int64_t passTotal_ = 0;
  std::string password_;
  std::vector<uint8_t> in_;
};

}  // namespace arc
