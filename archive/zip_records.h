#pragma once
// The records a writer puts into a ZIP archive, as bytes: the local header,
// the Zip64 extra block, the central record and the end records (with
// their Zip64 forms wherever a count, size or offset does not fit 16 or 32
// bits), and the extent of a data descriptor an entry copied verbatim
// brings along. The reading side of the same records is zip_format.h.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_format.h"
#include "base/stream.h"

namespace arc {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;

// The Zip64 extra block with the fields asked for, in the format's order;
// empty when none is asked for.
std::string Zip64Extra(bool usize, uint64_t u, bool csize, uint64_t c, bool offset, uint64_t o);

// The local header of `e` (its flags, method, stamp and raw name) with the
// given CRC and sizes. `zip64` puts both sizes into a Zip64 block, so the
// header keeps its length when the sizes are known only afterwards.
std::string LocalHeaderRecord(const TZipEntry& e, bool zip64, uint32_t crc, uint64_t csize, uint64_t usize);

// The central record of `e` with its local header at `offset`: any Zip64 or
// private size blocks of its extra field give way to the Zip64 block the
// values need (alone, when the field would grow too long).
std::string CentralRecord(const TZipEntry& e, uint64_t offset);

// The Zip64 end record and its locator (when the count, the directory's
// size or its start does not fit), then the end record with the comment
// (cut to 65,535 bytes). `cdEnd` is where the directory ends.
std::string EndRecords(uint64_t entries, uint64_t cdStart, uint64_t cdEnd, const std::string& comment);

// Entries of a new directory, each with its local header's offset.
using TDirectoryList = std::vector<std::pair<const TZipEntry*, int64_t>>;
// Writes the central directory of `list` and the end records at the
// stream's position; the writes raise as the stream's do.
void WriteDirectoryRecords(base::TStream& out, const TDirectoryList& list, const std::string& comment);

// Where an entry copied verbatim ends: behind its data, and behind the data
// descriptor (with or without its signature, Zip64 sized when the entry has
// a Zip64 block) that follows when the flags announce one and it ends by
// `limit` (the directory's start).
int64_t VerbatimEntryEnd(base::TStream& input, const TZipEntry& e, int64_t limit);

}  // namespace arc
