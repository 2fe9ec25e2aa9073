/*
 * Builds, in memory, a table of sound, damaged and hostile ZIP archives, each with the counts,
 * error code, exit codes and message expected of it. Small writers lay down ZIP records field by
 * field where a case needs exact control of them; other cases take an archive from BuildZip and
 * patch or cut its bytes. Make collects the rows in order, and BadInputs builds them once and
 * hands the same table to each caller. Many patches count on fixed record sizes and on an end
 * record without a comment, so a change to the writers or to BuildZip's layout can move the damage
 * elsewhere.
 */
#include "tests/archive/bad_inputs.h"

#include <cstdint>

#include "archive/crc.h"
#include "archive/messages.h"
#include "archive/zip_format.h"
#include "tests/archive/legacy_encoders.h"
#include "tests/archive/zip_builder.h"

namespace arctest {

namespace {

using arc::Append16;
using arc::Append32;
using arc::Append64;

// The largest signed 64-bit value. Two of them add up to 2^64 - 2, past what a signed total holds,
// and any offset above zero added to one does the same.
constexpr uint64_t kHuge = 0x7FFFFFFFFFFFFFFFull;  // 2^63 - 1

uint32_t Crc(const std::string& s) { return arc::Crc32(s.data(), s.size()); }

// A stored entry's local header with its name and data.
std::string Local(const std::string& name, const std::string& data) {
  // The fixed part is 30 bytes, so a.txt with "alpha" takes 30 + 5 + 5 = 40; the split volumes
  // below depend on this. The time and date are constant, which keeps the bytes the same on every
  // run. Both sizes are equal because the data is stored.
  std::string h;
  Append32(h, arc::kSigLocal);
  Append16(h, 20);
  Append16(h, 0);
  Append16(h, 0);
  Append32(h, 0x5A8C6000);
  Append32(h, Crc(data));
  Append32(h, static_cast<uint32_t>(data.size()));
  Append32(h, static_cast<uint32_t>(data.size()));
  Append16(h, static_cast<uint16_t>(name.size()));
  Append16(h, 0);
  return h + name + data;
}

// Its central header, on volume `disk` at `offset` within that volume.
std::string Central(const std::string& name, const std::string& data, uint16_t disk, uint32_t offset) {
  // The fixed part is 46 bytes, followed by the name alone: extra field and comment have length
  // zero. Name, data and therefore checksum and sizes must be those given to Local, or the two
  // headers contradict each other.
  std::string h;
  Append32(h, arc::kSigCentral);
  Append16(h, 20);
  Append16(h, 20);
  Append16(h, 0);
  Append16(h, 0);
  Append32(h, 0x5A8C6000);
  Append32(h, Crc(data));
  Append32(h, static_cast<uint32_t>(data.size()));
  Append32(h, static_cast<uint32_t>(data.size()));
  Append16(h, static_cast<uint16_t>(name.size()));
  Append16(h, 0);
  Append16(h, 0);
  Append16(h, disk);
  Append16(h, 0);
  Append32(h, 0x20);
  Append32(h, offset);
  return h + name;
}

// Makes the 22-byte record that closes an archive, with no comment after it. The one count is
// written twice, as the entries on this volume and as those of the whole set. The arguments are
// not checked against anything, so a row can declare what is not there.
std::string EndRecord(uint16_t thisDisk, uint16_t cdDisk, uint16_t entries, uint32_t cdSize, uint32_t cdOffset) {
  std::string e;
  Append32(e, arc::kSigEnd);
  Append16(e, thisDisk);
  Append16(e, cdDisk);
  Append16(e, entries);
  Append16(e, entries);
  Append32(e, cdSize);
  Append32(e, cdOffset);
  Append16(e, 0);
  return e;
}

// Takes exactly four bytes of `sig` and gives npos when they are not found. The callers index with
// the result unchecked, so they must search an archive known to hold the signature.
size_t Find(const std::string& z, const char* sig, size_t from = 0) { return z.find(std::string(sig, 4), from); }

// Deep(2) gives "a/a/f.txt": the file itself is not counted as a level.
std::string Deep(size_t levels, const std::string& segment = "a") {
  std::string n;
  for (size_t i = 0; i < levels; ++i) n += segment + "/";
  return n + "f.txt";
}

// The length covers a version byte, a four-byte checksum and the name: 5 + 9 = 14 for the nine
// bytes of "x_€.txt". The checksum is taken over the name field as stored in the header, which
// ties the block to that name; `stale` flips its lowest bit so that it no longer fits.
std::string UnicodePathBlock(const std::string& nameField, const std::string& utf8, bool stale) {
  std::string b;
  Append16(b, arc::kExtraUnicodePath);
  Append16(b, static_cast<uint16_t>(5 + utf8.size()));
  b.push_back(1);
  Append32(b, Crc(nameField) ^ (stale ? 1u : 0u));
  return b + utf8;
}

// A sound archive of two stored files.
std::string Sound() { return BuildZip({{.name = "a.txt", .data = "alpha"}, {.name = "d/b.txt", .data = "bravo"}}); }

// A row sets only the fields that matter to it and leaves the others at BadInput's defaults. In
// these rows a test exit of 1 goes with an archive of which no entry tests good, 2 with one where
// some do despite a fault, and 3 with one whose only entry is refused as unsupported. A `listed`
// of -1 stands where the input is not taken for an archive at all, as against 0 for a damaged one
// that yields no entry.
std::vector<BadInput> Make() {
  std::vector<BadInput> t;
  const int bad = arc::kBadFileHeader;
  auto add = [&](BadInput b) { t.push_back(std::move(b)); };

  // Two good archives come first as a control: they set no code, exit or message, so the rows also
  // say what must not be reported as damage.
  add({.file = "sound.zip", .bytes = Sound(), .listed = 2, .tested = 2, .listOut = "d/b.txt"});
  add({.file = "empty.zip", .bytes = BuildZip({})});
  // A backup truncated to nothing is no empty archive.
  add({.file = "zero-bytes.zip",
       .bytes = "",
       .listed = -1,
       .code = bad,
       .listExit = 1,
       .testExit = 1,
       .extractExit = 1,
       .message = "not a ZIP archive"});

  // Damaged directories: the local headers rescue the entries, never silently.
  {
    std::string z = Sound();
    // Spoils the third byte of the first central signature. The end record still points there, but
    // no header is recognised at that place.
    z[Find(z, "PK\x01\x02") + 2] = 0;
    add({.file = "bad-central-signature.zip",
         .bytes = z,
         .listed = 2,
         .tested = 2,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "no central directory"});
  }
  {
    std::string z = Sound();
    // The inner search finds the first central header and the outer one, starting a byte later,
    // the second. Only the second signature is spoiled, so the directory still yields one entry
    // while the end record declares two.
    z[Find(z, "PK\x01\x02", Find(z, "PK\x01\x02") + 1) + 3] = 9;
    add({.file = "second-central-broken.zip",
         .bytes = z,
         .listed = 2,
         .tested = 2,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "lists 1 of the 2 entries"});
  }
  {
    std::string z = Sound();
    // The end record is the last 22 bytes, and its directory offset lies at byte 16, after the
    // signature, four 16-bit fields and the 32-bit size. Adding 7 leaves the directory whole but
    // points inside its first header.
    auto* end = reinterpret_cast<uint8_t*>(z.data()) + z.size() - 22;
    arc::Put32(end + 16, arc::Get32(end + 16) + 7);
    add({.file = "wrong-end-offset.zip",
         .bytes = z,
         .listed = 2,
         .tested = 2,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "wrong offset of the central directory"});
  }
  {
    std::string z = Sound();
    // Leaves 17 of the record's 22 bytes: the signature is still there, but the comment length and
    // three bytes of the directory offset are gone.
    add({.file = "truncated-end.zip",
         .bytes = z.substr(0, z.size() - 5),
         .listed = 2,
         .tested = 2,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "no central directory"});
  }
  {
    std::string z = Sound();
    // Ten bytes are taken from the end of the directory and the end record is moved up against the
    // cut. The record itself stays whole and its offset stays right, but the size it gives is now
    // ten bytes too large.
    const size_t endAt = z.size() - 22;
    add({.file = "cut-central.zip",
         .bytes = z.substr(0, endAt - 10) + z.substr(endAt),
         .listed = 2,
         .tested = 2,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "the local headers are read"});
  }
  // Damaged input of which nothing can be read is no empty archive.
  add({.file = "local-header-only.zip",
       .bytes = std::string("PK\x03\x04", 4),
       .listed = 0,
       .damaged = true,
       .code = bad,
       .listExit = 1,
       .testExit = 1,
       .extractExit = 1,
       .message = "no entry can be read"});
  // An end record alone is a valid empty archive when it declares no entries. This one declares
  // one, with a directory of no bytes, so it must count as damage.
  add({.file = "end-declares-missing.zip",
       .bytes = EndRecord(0, 0, 1, 0, 0),
       .listed = 0,
       .damaged = true,
       .code = bad,
       .listExit = 1,
       .testExit = 1,
       .extractExit = 1,
       .message = "no entry can be read"});
  {
    std::string noise;
    for (int i = 0; i < 200; ++i) noise += "this is no archive at all\n";
    add({.file = "noise.zip",
         .bytes = noise,
         .listed = -1,
         .code = bad,
         .listExit = 1,
         .testExit = 1,
         .extractExit = 1,
         .message = "not a ZIP archive"});
  }

  // Hostile sizes and offsets: refused or saturated, never summed over.
  {
    // The block holds one 8-byte value because only one 32-bit field is set to all ones below; a
    // Zip64 block carries values just for such fields. Each entry then claims 2^63 - 1 bytes, and
    // a total over both leaves the signed range.
    std::string extra;
    Append16(extra, arc::kExtraZip64);
    Append16(extra, 8);
    Append64(extra, kHuge);
    std::string z = BuildZip({{.name = "h1.bin", .data = "abc", .centralExtra = extra},
                              {.name = "h2.bin", .data = "abc", .centralExtra = extra}});
    // Byte 24 of a central header is the uncompressed size. All ones there sends the reader to the
    // Zip64 block. The search goes on one byte past each hit, so it reaches both headers.
    for (size_t at = Find(z, "PK\x01\x02"); at != std::string::npos; at = Find(z, "PK\x01\x02", at + 1))
      arc::Put32(reinterpret_cast<uint8_t*>(z.data()) + at + 24, 0xFFFFFFFFu);
    add({.file = "huge-sizes.zip",
         .bytes = z,
         .listed = 2,
         .failed = 2,
         .code = bad,
         .listExit = 2,
         .testExit = 1,
         .extractExit = 1,
         .message = "Bad file header"});
  }
  {
    // A Zip64 end record whose directory offset is 2^63.
    std::string z = Sound();
    // The directory is cut out only for its true size, which the Zip64 record repeats. Local
    // headers and directory stay untouched, so the offset is the one false value.
    const size_t cdAt = Find(z, "PK\x01\x02");
    const size_t endAt = z.size() - 22;
    const std::string cd = z.substr(cdAt, endAt - cdAt);
    std::string tail;
    Append32(tail, arc::kSigZip64End);
    // The record's own length leaves out the signature and this field: 56 - 4 - 8 = 44.
    Append64(tail, 44);
    Append16(tail, 45);
    Append16(tail, 45);
    Append32(tail, 0);
    Append32(tail, 0);
    Append64(tail, 2);
    Append64(tail, 2);
    Append64(tail, cd.size());
    // As a signed 64-bit number this offset is negative, so a check only against the upper end of
    // the file would let it through.
    Append64(tail, 1ull << 63);
    Append32(tail, arc::kSigZip64Locator);
    Append32(tail, 0);
    // The Zip64 record is placed where the old end record began, so this locator offset is right
    // and the reader does reach the bad value.
    Append64(tail, endAt);
    Append32(tail, 1);
    // The all-ones count, size and offset tell the reader to take the real values from the Zip64
    // record.
    std::string end = EndRecord(0, 0, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu);
    add({.file = "zip64-offset-2-63.zip",
         .bytes = z.substr(0, endAt) + tail + end,
         .listed = 2,
         .tested = 2,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "no usable offset"});
  }
  {
    // No end record; the local header's Zip64 block gives 2^63 - 1 bytes of data.
    std::string extra;
    // Two values here, 16 bytes, because both 32-bit sizes in the header below are all ones. Only
    // 100 bytes follow the header, so adding the claimed size to the data's position would
    // overflow.
    Append16(extra, arc::kExtraZip64);
    Append16(extra, 16);
    Append64(extra, kHuge);
    Append64(extra, kHuge);
    std::string h;
    Append32(h, arc::kSigLocal);
    Append16(h, 45);
    Append16(h, 0);
    Append16(h, 8);
    Append32(h, 0x5A8C6000);
    Append32(h, 0);
    Append32(h, 0xFFFFFFFFu);
    Append32(h, 0xFFFFFFFFu);
    Append16(h, 5);
    Append16(h, static_cast<uint16_t>(extra.size()));
    add({.file = "local-zip64-huge.zip",
         .bytes = h + "x.bin" + extra + std::string(100, 'z'),
         .listed = 1,
         .failed = 1,
         .damaged = true,
         .code = bad,
         .listExit = 2,
         .testExit = 1,
         .extractExit = 1,
         .message = "no central directory"});
  }

  // Encrypted entries and no password: nobody to ask (the library), or
  // nothing given fits (arc never asks).
  add({.file = "encrypted.zip",
       .bytes = BuildZip({{.name = "secret.txt", .data = "xxxxxxxxxxxxxxxx", .flags = 1}}),
       .listed = 1,
       .failed = 1,
       .code = arc::kEventNotAssigned,
       .testExit = 1,
       .extractExit = 1,
       .message = "Invalid password"});
  // The plain entry beside the encrypted one still tests good, which makes the exit 2 where
  // encrypted.zip has 1.
  add({.file = "encrypted-and-plain.zip",
       .bytes = BuildZip(
           {{.name = "secret.txt", .data = "xxxxxxxxxxxxxxxx", .flags = 1}, {.name = "plain.txt", .data = "open"}}),
       .listed = 2,
       .tested = 1,
       .failed = 1,
       .code = arc::kEventNotAssigned,
       .testExit = 2,
       .extractExit = 2,
       .message = "Invalid password"});
  // An encryption header needs 12 bytes of data.
  add({.file = "encryption-header-short.zip",
       .bytes = BuildZip({{.name = "secret.txt", .data = "xxxxx", .flags = 1}}),
       .listed = 1,
       .failed = 1,
       .code = arc::kBadFileHeader,
       .testExit = 1,
       .extractExit = 1,
       .message = "Bad file header"});
  // Strong encryption (flag bit 6) is what the library does not do: refused.
  add({.file = "strong-encryption.zip",
       .bytes = BuildZip({{.name = "secret.txt", .data = "xxxxxxxxxxxxxxxx", .flags = 0x41}}),
       .listed = 1,
       .failed = 1,
       .refused = 1,
       .code = arc::kInvalidPassword,
       .testExit = 3,
       .extractExit = 3,
       .message = "strong encryption"});
  // What the library does not do: refused, and named so.
  add({.file = "unsupported-method.zip",
       .bytes = BuildZip({{.name = "lzma.bin", .data = "zzzz", .method = 14}}),
       .listed = 1,
       .failed = 1,
       .refused = 1,
       .code = arc::kUnsupportedMethod,
       .testExit = 3,
       .extractExit = 3,
       .message = "Unsupported compression method"});

  // Hostile cases the library handled already.
  add({.file = "traversal.zip",
       .bytes = BuildZip({{.name = "../evil.txt", .data = "evil"}, {.name = "ok.txt", .data = "fine"}}),
       .listed = 2,
       .tested = 1,
       .failed = 1,
       .code = arc::kInvalidFileName,
       .testExit = 2,
       .extractExit = 2,
       .message = "Invalid file name"});
  // The second directory entry points at the first one's local header. Name and data are the same
  // in both, so comparing the headers or the checksum shows nothing wrong; only the shared offset
  // does. Both entries are expected to fail, not just the later one.
  add({.file = "overlapping.zip",
       .bytes = BuildZip({{.name = "a.txt", .data = "aaaa"}, {.name = "a.txt", .data = "aaaa", .offsetOverride = 0}}),
       .listed = 2,
       .failed = 2,
       .code = arc::kBadLocalOffset,
       .listExit = 2,
       .testExit = 1,
       .extractExit = 1,
       .message = "Bad offset to local header"});
  {
    // A megabyte of zeros whose entry claims a thousand bytes.
    const std::string zeros(1 << 20, '\0');
    // The checksum is that of the first thousand zeros. A reader that stopped quietly at the
    // claimed size would find size and checksum both right, so the entry fails only if the reader
    // notices that the stream runs on.
    add({.file = "bomb.zip",
         .bytes = BuildZip({{.name = "bomb.bin",
                             .data = ZlibRawDeflate(zeros, 9),
                             .method = 8,
                             .crcOverride = Crc(std::string(1000, '\0')),
                             .useCrcOverride = true,
                             .usizeOverride = 1000}}),
         .listed = 1,
         .failed = 1,
         .code = arc::kCrcError,
         .testExit = 1,
         .extractExit = 1,
         .message = "File fails CRC check"});
  }
  {
    // Each method's data end where the entry's compressed size says, and
    // bytes past what the output needed inside that size are damage: four
    // bytes after each stream, the size and checksum those of the data.
    const std::string text = "old methods end where the entry does; old methods end where the entry does";
    // Each stream must be packed with the parameters its entry states: method 5 is reducing with
    // factor 4, and the imploder's 0x06 is repeated in the entry's flags, from which a reader
    // learns the dictionary size and number of trees.
    struct Method {
      const char* name;
      uint16_t method, flags;
      std::string packed;
    } methods[] = {{"shrunk.txt", 1, 0, Shrink(text)},
                   {"reduced.txt", 5, 0, Reduce(text, 4)},
                   {"imploded.txt", 6, 0x06, Implode(text, 0x06)},
                   {"deflated.txt", 8, 0, ZlibRawDeflate(text, 9)}};
    std::vector<RawEntry> entries;
    for (const Method& m : methods)
      entries.push_back({.name = m.name,
                         .data = m.packed + "more",
                         .method = m.method,
                         .flags = m.flags,
                         .crcOverride = Crc(text),
                         .useCrcOverride = true,
                         .usizeOverride = static_cast<uint32_t>(text.size())});
    // A good entry after the four bad ones: it must still test, which gives 1 tested, 4 failed and
    // an exit of 2.
    entries.push_back({.name = "ok.txt", .data = "fine"});
    add({.file = "data-past-the-output.zip",
         .bytes = BuildZip(entries),
         .listed = 5,
         .tested = 1,
         .failed = 4,
         .code = arc::kBadBlock,
         .testExit = 2,
         .extractExit = 2,
         .message = "Bad block"});
  }

  // Depth and length: bounded before any folder is looked at.
  add({.file = "deep-1000.zip", .bytes = BuildZip({{.name = Deep(1000), .data = "deep"}}), .listed = 1, .tested = 1});
  // 1001 is the first depth past the limit that deep-1000.zip just meets. 30000 levels make a name
  // of 2 * 30000 + 5 = 60005 bytes, still within the 65535 that a 16-bit name length can state.
  for (size_t levels : {1001, 30000})
    add({.file = "deep-" + std::to_string(levels) + ".zip",
         .bytes = BuildZip({{.name = Deep(levels), .data = "deep"}}),
         .listed = 1,
         .failed = 1,
         .code = arc::kInvalidFileName,
         .testExit = 1,
         .extractExit = 1,
         .message = "more than 1000 folder levels"});
  // 170 levels stay well under the folder limit, so the length alone decides: 170 * 201 + 5 =
  // 34175 characters, more than the 32767 a Windows path can have.
  add({.file = "long-path.zip",
       .bytes = BuildZip({{.name = Deep(170, std::string(200, 'n')), .data = "long"}}),
       .listed = 1,
       .failed = 1,
       .code = arc::kInvalidFileName,
       .testExit = 1,
       .extractExit = 1,
       .message = "characters a path may have"});

  // Names: control characters are listed escaped (and refused as file
  // names); the Unicode path block gives the name when its checksum fits.
  add({.file = "control-chars.zip",
       .bytes = BuildZip({{.name = "line\nfeed.txt", .data = "1"},
                          {.name = "tab\there.txt", .data = "2"},
                          {.name = "cr\rhere.txt", .data = "3"},
                          {.name = "ok.txt", .data = "4"}}),
       .listed = 4,
       .tested = 1,
       .failed = 3,
       .code = arc::kInvalidFileName,
       .testExit = 2,
       .extractExit = 2,
       .message = "Invalid file name",
       .listOut = "line\\nfeed.txt"});
  {
    const std::string field = "x_\x82.txt";         // "x_é.txt" in code page 437
    const std::string utf8 = "x_\xE2\x82\xAC.txt";  // "x_€.txt"
    // Both headers carry the same block. With a fitting checksum the listing shows the block's
    // name; with a stale one the block is ignored and the stored name is read in code page 437,
    // where byte 0x82 is é, or C3 A9 in UTF-8.
    for (bool stale : {false, true})
      add({.file = stale ? "unicode-path-stale.zip" : "unicode-path.zip",
           .bytes = BuildZip({{.name = field,
                               .data = "name",
                               .centralExtra = UnicodePathBlock(field, utf8, stale),
                               .localExtra = UnicodePathBlock(field, utf8, stale)}}),
           .listed = 1,
           .tested = 1,
           .listOut = stale ? "x_\xC3\xA9.txt" : utf8});
  }

  {
    // Flag bit 11 with a name that is no UTF-8: a Unicode path block whose
    // checksum fits the stored bytes names the entry; without one (or with
    // a stale one) the entry is refused rather than named by guesswork.
    const std::string field = "x_\x82.txt";
    const std::string utf8 = "x_\xE2\x82\xAC.txt";
    // The checksum covers the raw bytes of the name field, so it can fit although those bytes are
    // no UTF-8: 0x82 is a continuation byte with no lead byte before it.
    add({.file = "utf8-flag-unicode-path.zip",
         .bytes = BuildZip({{.name = field,
                             .data = "name",
                             .flags = arc::kFlagUtf8,
                             .centralExtra = UnicodePathBlock(field, utf8, false),
                             .localExtra = UnicodePathBlock(field, utf8, false)}}),
         .listed = 1,
         .tested = 1,
         .listOut = utf8});
    // Unlike unicode-path-stale.zip there is no falling back to code page 437, since the flag has
    // declared the name to be UTF-8.
    add({.file = "utf8-flag-invalid.zip",
         .bytes = BuildZip({{.name = field,
                             .data = "name",
                             .flags = arc::kFlagUtf8,
                             .centralExtra = UnicodePathBlock(field, utf8, true),
                             .localExtra = UnicodePathBlock(field, utf8, true)},
                            {.name = "ok.txt", .data = "fine"}}),
         .listed = 2,
         .tested = 1,
         .failed = 1,
         .code = arc::kInvalidFileName,
         .testExit = 2,
         .extractExit = 2,
         .message = "not valid UTF-8"});
  }

  // Volumes of a split set whose other pieces are not there.
  {
    const std::string a = "alpha", b = "bravo bravo bravo", c = "charlie";
    // The first volume opens with a four-byte marker, so a.txt starts at 4 and, being 40 bytes
    // long, puts b.txt at 44.
    std::string first = std::string("PK\x07\x08", 4);
    const uint32_t offA = static_cast<uint32_t>(first.size());
    first += Local("a.txt", a);
    const uint32_t offB = static_cast<uint32_t>(first.size());
    const std::string localB = Local("b.txt", b);
    // b.txt takes 30 + 5 + 17 = 52 bytes. The cut at 46 leaves its header, name and 11 data bytes
    // on the first volume and the last 6 on the next.
    const size_t cut = localB.size() - 6;  // b.txt goes on in the next volume
    first += localB.substr(0, cut);
    std::string last = localB.substr(cut);
    // Offsets count from the start of the entry's own volume: c.txt lies at 6, right after the
    // rest of b.txt, and its directory entry names volume 1. Volumes count from 0 in the records
    // and from 1 in the messages.
    const uint32_t offC = static_cast<uint32_t>(last.size());
    last += Local("c.txt", c);
    const std::string cd = Central("a.txt", a, 0, offA) + Central("b.txt", b, 0, offB) + Central("c.txt", c, 1, offC);
    const uint32_t cdAt = static_cast<uint32_t>(last.size());
    // a.txt is whole and tests good. b.txt is listed from its local header, but its data ends with
    // the volume.
    add({.file = "split.z01",
         .bytes = first,
         .listed = 2,
         .tested = 1,
         .damaged = true,
         .code = arc::kInvalidArchiveType,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "volume 1 of a multi-volume set"});
    // The last volume without the first beside it: the missing piece is
    // named, and what lies on it fails.
    add({.file = "gap.zip",
         .bytes = last + cd + EndRecord(1, 1, 3, static_cast<uint32_t>(cd.size()), cdAt),
         .listed = 3,
         .tested = 1,
         .failed = 2,
         .code = arc::kOpenError,
         .listExit = 2,
         .testExit = 2,
         .extractExit = 2,
         .message = "gap.z01: Error opening file: piece 1 of 2 of the set is missing"});
    // The record says this is volume 2, counted from 0, and that the directory starts on volume 1,
    // which is not this file. Nothing is listed, although d.txt has a whole local header here: its
    // name is in no directory that can be read.
    add({.file = "split-elsewhere.zip",
         .bytes = Local("d.txt", "delta") + EndRecord(2, 1, 3, 150, 0),
         .listed = 0,
         .damaged = true,
         .code = arc::kInvalidArchiveType,
         .listExit = 1,
         .testExit = 1,
         .extractExit = 1,
         .message = "volume 3 of 3 of a multi-volume set"});
  }
  return t;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references into it
// stay good. C++ makes that first call safe from several threads at once.
const std::vector<BadInput>& BadInputs() {
  static const std::vector<BadInput> table = Make();
  return table;
}

}  // namespace arctest
