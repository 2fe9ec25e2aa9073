// arc: lists, tests, extracts and creates ZIP archives with the program's
// own archive code, for checking archives nobody here made. Archives of the
// other formats the library knows are listed from their headers; testing or
// extracting them is refused (exit 3) with the format named.
//
// Errors are one line each on stderr, "arc: WHAT: WHY [CODE]", with names
// that hold control characters escaped; a usage mistake is one line and the
// hint "Try 'arc --help'."; exit codes follow the drivers' rule: 0 done,
// 1 error with nothing changed, 2 partly done, 3 refused (all that was asked
// is something the library does not do, or an existing archive that would
// have to be overwritten without --force), 64 usage.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "archive/detect.h"
#include "archive/header_walk.h"
#include "archive/masks.h"
#include "archive/messages.h"
#include "archive/spanned_writer.h"
#include "archive/unzip.h"
#include "archive/volume_set.h"
#include "archive/zip.h"
#include "archive/zip_format.h"
#include "archive/zip_view.h"
#include "base/console.h"
#include "base/exception.h"
#include "base/text.h"
using namespace base;

namespace {

const char kUsage[] =
    "usage: arc list ARCHIVE\n"
    "       arc test [--password P]... ARCHIVE\n"
    "       arc extract [--overwrite] [--password P]... ARCHIVE DIR [MASK...]\n"
    "       arc create [-0|-1|-6|-9] [--force] [--password P] [--encrypt-headers]\n"
    "                  [--split SIZE] ARCHIVE DIR\n"
    "       arc add [--absolute] [--replace] [--password P] [--encrypt-headers] ARCHIVE FILE|DIR\n"
    "       arc help\n"
    "\n"
    "list     one line per entry: size, CRC-32, method, name (control characters\n"
    "         in names escaped as \\n, \\r, \\t, \\xHH); also RAR 1.5-4, ACE,\n"
    "         ARJ, CAB, LHA, ZOO, ARC, PAK, tar, gzip, uuencoded, HA and BH\n"
    "         archives, whose CRC-16 or tar checksum is shown zero-extended\n"
    "         (00000000 where the format keeps none) and whose method is the\n"
    "         header's number; a set is listed from its first piece\n"
    "test     decodes every entry and checks it\n"
    "extract  into DIR; an existing file is kept unless --overwrite is given\n"
    "create   a new archive of everything in DIR (links are left out and named);\n"
    "         an existing ARCHIVE (or set) is kept unless --force is given, and\n"
    "         --force replaces it only once the new one is whole\n"
    "add      a file, or a folder with everything in it; an entry of the same\n"
    "         name that differs is kept unless --replace is given\n"
    "\n"
    "--password P       reads encrypted entries with P (repeat it to try several;\n"
    "                   arc never asks); create and add encrypt new entries with\n"
    "                   the first. This is the traditional ZIP cipher, which is\n"
    "                   weak: known content recovers the keys in hours. Use it\n"
    "                   only to exchange archives with old tools.\n"
    "--split SIZE       create writes a split set of pieces of at most SIZE bytes\n"
    "                   (k and m count 1024 and 1024*1024; at least 64k, at most\n"
    "                   999 pieces): ARCHIVE's base with .z01, .z02, ..., the last\n"
    "                   piece ARCHIVE itself, all made or none\n"
    "--encrypt-headers  writes the entries' headers enciphered, which hides their\n"
    "                   names from other tools (only arc lists them again)\n"
    "\n"
    "exit codes: 0 done, 1 error with nothing changed, 2 partly done,\n"
    "            3 refused, 64 usage\n"
    "methods read: stored, shrink, reduce, implode, deflate, deflate64\n"
    "split sets (x.z01, x.z02, ..., x.zip) are read whole, named by their last\n"
    "piece; a missing or damaged piece is named and the entries on the others read\n"
    "not supported: strong (AES) encryption, other methods\n";

const DriverInfo kDriver{"arc", kUsage};

int UsageError(const std::wstring& word) { return UnknownCommand(kDriver, word); }

int WrongArguments(const std::wstring& command) {
  return ::UsageError(kDriver, WideToUtf8(command) + ": wrong number of arguments");
}

// The escape of a control character in a name (\n, \x1F), written
// into `buf`; empty for any other character.
std::string_view ControlEscape(wchar_t c, char (&buf)[5]) {
  switch (c) {
    case L'\n': return "\\n";
    case L'\r': return "\\r";
    case L'\t': return "\\t";
    default:
      if (const auto u = static_cast<std::make_unsigned_t<wchar_t>>(c); u < 0x20 || u == 0x7F) {
        static const char kHex[] = "0123456789ABCDEF";
        buf[0] = '\\';
        buf[1] = 'x';
        buf[2] = kHex[(u >> 4) & 0xF];
        buf[3] = kHex[u & 0xF];
        return {buf, 4};
      }
      return {};
  }
}

// A name as one line: control characters escaped, and a name thousands of
// characters long cut in its middle.
std::wstring Printable(const std::wstring& name, size_t limit = std::wstring::npos) {
  std::wstring out;
  char buf[5];
  for (wchar_t c : name) {
    const std::string_view escape = ControlEscape(c, buf);
    if (escape.empty())
      out += c;
    else
      out.append(escape.begin(), escape.end());
  }
  if (out.size() > limit) out = out.substr(0, limit / 2) + L"..." + out.substr(out.size() - limit / 2);
  return out;
}

void ErrorLine(const std::wstring& what, const std::wstring& why) {
  ConsoleErr(L"arc: " + Printable(what, 240) + L": " + why + L"\n");
}

// The library's errors as the driver's lines.
void ReportTo(arc::TZipCommon& c, const std::wstring& archive, int* count = nullptr,
              std::vector<int> skip = std::vector<int>()) {
  c.OnError = [archive, count, skip](const std::wstring& fileName, const std::wstring& extended, int code) {
    if (std::find(skip.begin(), skip.end(), code) != skip.end()) return;
    if (count) ++*count;
    std::wstring what = fileName;
    std::wstring detail = extended;
    if (what.empty()) {
      what = extended.empty() ? archive : extended;
      detail.clear();
    }
    if (detail == what) detail.clear();
    std::wstring why = arc::MessageText(code);
    if (code == arc::kInvalidPassword) {
      if (detail == arc::MessageText(arc::kUserCanceled)) {
        why += L": no --password given fits the entry";
        detail.clear();
      } else if (detail.empty()) {
        why += L": the entry uses strong encryption, which arc does not read";
      } else {
        detail.clear();  // a password is not echoed
      }
    }
    if (!detail.empty()) why += L": " + Printable(detail);
    ErrorLine(what, why + L" [" + std::to_wstring(code) + L"]");
  };
}

std::wstring Slashes(std::wstring s) {
  for (auto& c : s)
    if (c == L'\\') c = L'/';
  return s;
}

// One line of the listing appended to `out`: "size<TAB>crc<TAB>method<TAB>name"
// with the name's backslashes as slashes, a folder's name ending in one,
// and control characters escaped. Written straight into the buffer: a
// listing of many entries spends most of its time here.
void AppendListLine(std::string& out, const arc::TZipEntry& e) {
  char num[24];
  out.append(num, std::to_chars(num, num + sizeof num, e.uncompressedSize).ptr);
  out += '\t';
  static const char kHex[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(e.crc >> shift) & 0xF];
  out += '\t';
  out.append(num, std::to_chars(num, num + sizeof num, e.method).ptr);
  out += '\t';
  const std::wstring& name = e.name;
  char buf[5];
  for (size_t i = 0; i < name.size();) {
    const wchar_t c = name[i];
    if (c == L'\\' || c == L'/') {
      out += '/';
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::string_view escape = ControlEscape(c, buf); !escape.empty()) {
      out += escape;
      ++i;
    } else {
      char32_t cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
      ++i;
      // UTF-16 names (the Windows build) come as surrogate pairs.
      if (cp >= 0xD800 && cp <= 0xDBFF && i < name.size()) {
        const auto d = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(name[i]));
        if (d >= 0xDC00 && d <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (d - 0xDC00);
          ++i;
        }
      }
      AppendUtf8(out, cp);
    }
  }
  if (e.IsFolder() && (name.empty() || (name.back() != L'/' && name.back() != L'\\'))) out += '/';
  out += '\n';
}

// A format, or a variant of one, that arc does not read was named.
bool Refused(const std::vector<arc::TArchiveError>& errors) {
  return std::any_of(errors.begin(), errors.end(),
                     [](const arc::TArchiveError& e) { return e.code == arc::kInvalidArchiveType; });
}

int List(const std::wstring& archive) {
  arc::TZipView view;
  int errors = 0;
  ReportTo(view, archive, &errors);
  view.ArchiveFile = archive;
  view.FileSpec = {L"*.*"};
  view.ShowEmptyDirs = true;
  view.CheckLocalHeaders = true;
  std::string out;
  int listed = 0;
  out.reserve((1 << 16) + 4096);
  view.OnRead = [&](const arc::TZipEntry& e, int) {
    ++listed;
    AppendListLine(out, e);
    if (out.size() > (1 << 16)) {
      ConsoleOut(out);
      out.clear();
    }
  };
  // A damaged archive is listed as far as its local headers go; the
  // listing says so itself.
  view.OnCorruptZipHeader = [](arc::THeaderTypeState, bool& cancel) { cancel = false; };
  // OnNextVolume stays unassigned: the pieces of a set are taken from
  // beside its first, and a missing one is named (25235).
  if (!view.ReadDirectory()) return Refused(view.Errors()) ? kExitRefused : kExitError;
  ConsoleOut(out);
  if (view.Directory().damage && listed == 0) return kExitError;
  // Another format whose first header is bad lists nothing.
  if (arc::IsWalkedArcType(view.ArcType()) && listed == 0 && errors > 0) return kExitError;
  return errors == 0 ? kExitDone : kExitPartial;
}

// The masks that select no entry, each named; empty when the archive
// cannot be read here (the pass then says why).
std::vector<std::wstring> UnmatchedMasks(arc::TArchiveFS& fs, const std::wstring& archive,
                                         const std::vector<std::wstring>& masks) {
  std::vector<std::wstring> unmatched;
  std::unique_ptr<TStream> s = fs.OpenRead(archive);
  arc::TZipDirectory dir;
  if (!s || !arc::ReadZipDirectory(*s, dir)) return unmatched;
  // A split set's entries are those of all its pieces; the pass reports the pieces' problems.
  arc::OpenWholeSet(fs, archive, s, dir, true, nullptr, [](const std::wstring&, const std::wstring&, int) {});
  for (const auto& mask : masks) {
    const std::vector<std::wstring> one{mask};
    const bool any = std::any_of(dir.entries.begin(), dir.entries.end(), [&](const arc::TZipEntry& e) {
      return !e.elsewhere && arc::MatchesFileSpec(e.name, one, true, {});
    });
    if (!any) unmatched.push_back(mask);
  }
  return unmatched;
}

// The first password is Password, the rest Passwords; nobody is asked.
void TakePasswords(arc::TUnZip& unzip, const std::vector<std::wstring>& passwords) {
  if (!passwords.empty()) unzip.Password = passwords.front();
  if (passwords.size() > 1) unzip.Passwords.assign(passwords.begin() + 1, passwords.end());
  unzip.OnGetPassword = [](const std::wstring&, std::wstring&, bool& tryAgain) { tryAgain = false; };
}

int Extract(const std::vector<std::wstring>& args, bool testOnly) {
  bool overwrite = false;
  std::vector<std::wstring> rest, passwords;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!testOnly && args[i] == L"--overwrite" && rest.empty())
      overwrite = true;
    else if (rest.empty() && args[i] == L"--password") {
      if (++i == args.size()) return WrongArguments(args[0]);
      passwords.push_back(args[i]);
    } else if (rest.empty() && args[i].size() > 1 && args[i][0] == L'-')
      return UsageError(args[i]);
    else
      rest.push_back(args[i]);
  }
  if (rest.size() < (testOnly ? 1u : 2u) || (testOnly && rest.size() != 1)) return WrongArguments(args[0]);
  const std::wstring& archive = rest[0];
  arc::TUnZip unzip;
  ReportTo(unzip, archive);
  std::vector<std::wstring> masks(rest.begin() + (testOnly ? 1 : 2), rest.end());
  int unmatched = 0;
  if (!masks.empty() && unzip.FS().Info(archive).exists) {
    std::vector<std::wstring> none = UnmatchedMasks(unzip.FS(), archive, masks);
    for (const auto& m : none) ErrorLine(m, L"no entry of the archive matches");
    unmatched = static_cast<int>(none.size());
    if (unmatched == static_cast<int>(masks.size())) return kExitError;
  }
  unzip.ArchiveFile = archive;
  TakePasswords(unzip, passwords);
  unzip.TestOnly = testOnly;
  unzip.CreateStoredDirs = true;
  unzip.UseStoredDirs = true;
  unzip.RecurseDirs = true;
  int kept = 0;
  if (overwrite) {
    unzip.OverwriteMode = arc::omOverwrite;
  } else {
    unzip.ConfirmOverwrites = true;
    unzip.OnFileExists = [&](const std::wstring& fileName, std::wstring&, arc::TOverwriteMode& mode) {
      mode = arc::omSkip;
      ++kept;
      ErrorLine(fileName, L"exists, and is kept (--overwrite replaces it)");
    };
  }
  // Never one of two names silently: the target holds only the first.
  unzip.OnCaseClash = [&](const std::wstring& fileName, const std::wstring& keptFileName) {
    ++kept;
    ErrorLine(fileName, L"is the same file here as " + Printable(keptFileName) +
                            L" (the names differ only in letter case), which is kept");
  };
  if (!testOnly) unzip.SetExtractDir(rest[1]);
  unzip.FileSpec = masks.empty() ? std::vector<std::wstring>{L"*.*"} : masks;
  unzip.ExtractFiles();
  if (!unzip.ArchiveOpened()) {
    // Archives of other formats are listed, never unpacked.
    const arc::TArcType type = arc::DetectArchiveFile(unzip.FS(), archive).type;
    return arc::IsKnownArcType(type) && !arc::IsZipFamilyType(type) ? kExitRefused : kExitError;
  }
  const int done = unzip.ExtractedCount() + unzip.FoldersMade();
  const int failed = unzip.FailedCount(), refused = unzip.RefusedCount();
  const bool damaged = unzip.ArchiveDamaged();
  if (failed == 0 && kept == 0 && unmatched == 0 && !damaged) return kExitDone;
  if (done == 0 && kept == 0) {
    // Everything asked was refused for what arc does not do.
    const bool allRefused = refused > 0 && refused == failed && !damaged && unmatched == 0;
    return allRefused ? kExitRefused : kExitError;
  }
  return kExitPartial;
}

struct TWriteOptions {
  std::wstring password;
  bool encryptHeaders = false;
};

// An option of create and add at args[i]: 1 taken (i moved past its
// value), 0 not one of them, -1 its value is missing.
int TakeWriteOption(const std::vector<std::wstring>& args, size_t& i, TWriteOptions& options) {
  if (args[i] == L"--encrypt-headers") {
    options.encryptHeaders = true;
    return 1;
  }
  if (args[i] == L"--password") {
    if (i + 1 >= args.size()) return -1;
    // Only the first encrypts; more are allowed as for reading.
    if (options.password.empty()) options.password = args[i + 1];
    ++i;
    return 1;
  }
  return 0;
}

// Attributes every file and folder is taken with.
void TakeEverything(arc::TZip& zip) {
  for (auto a : {arc::fsZeroAttr, arc::fsArchive, arc::fsHidden, arc::fsReadOnly, arc::fsSysFile, arc::fsCompressed,
                 arc::fsEncrypted})
    zip.SetAttribute(a, true);
}

// A piece size: digits with an optional k or m (1024-based); 0 when the
// text is none, or below 64k or above 4 GiB.
int64_t SplitSize(const std::wstring& text) {
  int64_t n = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    n = n * 10 + (text[i] - L'0');
    if (n > (int64_t{1} << 40)) return 0;
  }
  if (i == 0) return 0;
  if (i + 1 == text.size()) {
    const wchar_t unit = text[i];
    if (unit == L'k' || unit == L'K')
      n *= 1024;
    else if (unit == L'm' || unit == L'M')
      n *= 1024 * 1024;
    else
      return 0;
  } else if (i != text.size()) {
    return 0;
  }
  return n >= arc::kMinSplitSize && n <= 0xFFFFFFFFll ? n : 0;
}

// The pieces before the last of the set `archive` names now (the last is
// `archive` itself); none for a whole archive or one that cannot be read.
std::vector<std::wstring> EarlierPieces(arc::TArchiveFS& fs, const std::wstring& archive) {
  std::vector<std::wstring> pieces;
  std::unique_ptr<TStream> s = fs.OpenRead(archive);
  arc::TZipDirectory dir;
  if (!s || !arc::ReadZipDirectory(*s, dir)) return pieces;
  for (int n = 1; n < dir.volumeCount; ++n) {
    const std::wstring piece = arc::FindFileIgnoringCase(fs, arc::SplitVolumeName(n, archive));
    if (!piece.empty()) pieces.push_back(piece);
  }
  return pieces;
}

// A new, empty folder beside `archive` for the archive that replaces it, so
// that the old one stays whole until the new one is: "" when none can be made.
std::wstring MakeStagingFolder(arc::TArchiveFS& fs, const std::wstring& archive) {
  const std::wstring folder = fs.FolderOf(archive);
  for (int n = 0; n < 1000; ++n) {
    const std::wstring candidate = fs.Join(folder, L".arc-new-" + std::to_wstring(n));
    if (!fs.Info(candidate).exists && fs.CreateFolder(candidate)) return candidate;
  }
  return std::wstring();
}

// A staging folder whose pass failed: whatever the pass left in it goes.
void DeleteStaging(arc::TArchiveFS& fs, const std::wstring& staging) {
  std::vector<arc::TFsEntry> left;
  fs.List(staging, left);
  for (const arc::TFsEntry& e : left) fs.DeleteFile(fs.Join(staging, e.name));
  fs.RemoveFolder(staging);
}

// Puts every file of `staging` (the new archive, or the pieces of a new
// set, the last one moved last) beside `archive`, replacing what is there,
// then deletes the older set's pieces the new one has not replaced.
// kExitDone; after naming the file that could not be moved, kExitError when
// nothing was moved yet, else kExitPartial.
int PutInPlace(arc::TArchiveFS& fs, const std::wstring& staging, const std::wstring& archive,
               const std::vector<std::wstring>& oldPieces) {
  const std::wstring folder = fs.FolderOf(archive);
  const std::wstring last = archive.substr(folder.size());
  std::vector<arc::TFsEntry> made;
  fs.List(staging, made);
  std::stable_partition(made.begin(), made.end(), [&](const arc::TFsEntry& e) { return e.name != last; });
  std::vector<std::wstring> placed;
  for (const arc::TFsEntry& e : made) {
    const std::wstring to = fs.Join(folder, e.name);
    if (!fs.ReplaceFile(fs.Join(staging, e.name), to)) {
      ErrorLine(to, L"cannot be replaced; the new archive is left in " + staging);
      return placed.empty() ? kExitError : kExitPartial;
    }
    placed.push_back(to);
  }
  for (const std::wstring& piece : oldPieces) {
    const bool replaced = std::any_of(placed.begin(), placed.end(), [&](const std::wstring& p) {
      return arc::FindFileIgnoringCase(fs, p) == piece || p == piece;
    });
    if (!replaced && !fs.DeleteFile(piece)) ErrorLine(piece, L"a piece of the replaced set, could not be deleted");
  }
  fs.RemoveFolder(staging);
  return kExitDone;
}

int Create(const std::vector<std::wstring>& args) {
  arc::TDeflateType level = arc::dtDeflateN;
  std::vector<std::wstring> rest;
  TWriteOptions options;
  int64_t split = 0;
  bool force = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (!rest.empty() || a.size() < 2 || a[0] != L'-') {
      rest.push_back(a);
      continue;
    }
    if (a == L"--force") {
      force = true;
      continue;
    }
    if (a == L"--split") {
      if (i + 1 >= args.size()) return WrongArguments(args[0]);
      split = SplitSize(args[++i]);
      if (split == 0)
        return ::UsageError(
            kDriver, "--split " + WideToUtf8(Printable(args[i], 240)) + ": a size in bytes, k or m, from 64k to 4096m");
      continue;
    }
    if (a.size() == 2 && (a[1] == L'0' || a[1] == L'1' || a[1] == L'6' || a[1] == L'9')) {
      level = a[1] == L'0'   ? arc::dtDeflateS
              : a[1] == L'1' ? arc::dtDeflateF
              : a[1] == L'6' ? arc::dtDeflateN
                             : arc::dtDeflateX;
      continue;
    }
    const int taken = TakeWriteOption(args, i, options);
    if (taken < 0) return WrongArguments(args[0]);
    if (taken == 0) return UsageError(a);
  }
  if (rest.size() != 2) return WrongArguments(args[0]);
  const std::wstring& archive = rest[0];
  const std::wstring& dir = rest[1];
  arc::TZip zip;
  zip.Password = options.password;
  zip.EncryptHeaders = options.encryptHeaders;
  int errors = 0;
  ReportTo(zip, archive, &errors);
  if (!(zip.FS().Info(dir).attributes & kAttrDirectory)) {
    ErrorLine(dir, arc::MessageText(arc::kInvalidDirectory) + L": no such folder");
    return kExitError;
  }
  const arc::TFsInfo old = zip.FS().Info(archive);
  if (old.exists && (old.attributes & kAttrDirectory)) {
    ErrorLine(archive, L"is a folder");
    return kExitError;
  }
  // The first piece of an older set under the same name stays as well.
  const std::wstring firstPiece = arc::SplitVolumeName(1, archive);
  const bool oldPiece = split > 0 && !arc::FindFileIgnoringCase(zip.FS(), firstPiece).empty();
  if (!force && (old.exists || oldPiece)) {
    ErrorLine(old.exists ? archive : firstPiece, L"exists, and is not overwritten (--force replaces it)");
    return kExitRefused;
  }
  // Replacing: the new archive is made apart and put in place only when the
  // pass has succeeded, so a failed pass leaves the old one as it was.
  std::wstring staging;
  std::vector<std::wstring> oldPieces;
  if (old.exists || oldPiece) {
    oldPieces = EarlierPieces(zip.FS(), archive);
    staging = MakeStagingFolder(zip.FS(), archive);
    if (staging.empty()) {
      ErrorLine(archive, L"no folder for the new archive could be made beside it");
      return kExitError;
    }
  }
  const std::wstring target =
      staging.empty() ? archive : zip.FS().Join(staging, archive.substr(zip.FS().FolderOf(archive).size()));
  int links = 0;
  zip.OnLinkSkipped = [&](const std::wstring& path) {
    ++links;
    ErrorLine(path, L"a link, left out (links are never stored)");
  };
  zip.ArchiveFile = target;
  zip.DeflateType = level;
  zip.RecurseDirs = true;
  zip.StoreEmptySubDirs = true;
  zip.IncludeHiddenDirs = true;
  zip.StoredDirNames = arc::sdRelative;
  TakeEverything(zip);
  zip.FileSpec = {dir};
  if (split > 0) {
    zip.SpanMode = arc::smSplitFiles;
    zip.SplitSize = split;
  }
  const int added = zip.Compress();
  const bool made = zip.FS().Info(target).exists;
  if (!staging.empty()) {
    if (!made) {
      DeleteStaging(zip.FS(), staging);
      return kExitError;
    }
    const int placed = PutInPlace(zip.FS(), staging, archive, oldPieces);
    if (placed != kExitDone) return placed;
  }
  if (added == 0) return made ? kExitPartial : kExitError;
  return errors == 0 && links == 0 ? kExitDone : kExitPartial;
}

int Add(const std::vector<std::wstring>& args) {
  bool absolute = false, replace = false;
  std::vector<std::wstring> rest;
  TWriteOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    if (rest.empty() && args[i] == L"--absolute")
      absolute = true;
    else if (rest.empty() && args[i] == L"--replace")
      replace = true;
    else if (rest.empty() && args[i].size() > 1 && args[i][0] == L'-') {
      const int taken = TakeWriteOption(args, i, options);
      if (taken < 0) return WrongArguments(args[0]);
      if (taken == 0) return UsageError(args[i]);
    } else
      rest.push_back(args[i]);
  }
  if (rest.size() != 2) return WrongArguments(args[0]);
  const std::wstring& archive = rest[0];
  std::wstring source = rest[1];
  arc::TZip zip;
  int errors = 0;
  // An entry that is there as it is needs no adding: no error.
  ReportTo(zip, archive, &errors, {arc::kNothingToDo});
  const arc::TFsInfo info = zip.FS().Info(source);
  if (!info.exists) {
    ErrorLine(source, arc::MessageText(arc::kFileNotFound));
    return kExitError;
  }
  const bool folder = (info.attributes & kAttrDirectory) != 0;
  while (folder && source.size() > 1 && (source.back() == L'/' || source.back() == zip.FS().Separator()))
    source.pop_back();
  int kept = 0, links = 0;
  zip.OnReplaceFile = [&](const std::wstring& storedName, const std::wstring& newFileName, int64_t, int64_t, int64_t,
                          int64_t, uint32_t, uint32_t, bool& answer) {
    answer = replace;
    if (replace) return;
    ++kept;
    ErrorLine(Slashes(storedName),
              L"the archive's entry differs from " + Printable(newFileName) + L", and is kept (--replace replaces it)");
  };
  zip.OnLinkSkipped = [&](const std::wstring& path) {
    ++links;
    ErrorLine(path, L"a link, left out (links are never stored)");
  };
  zip.ArchiveFile = archive;
  zip.Password = options.password;
  zip.EncryptHeaders = options.encryptHeaders;
  // A folder is stored under its own name, a file under its name alone.
  zip.StoredDirNames = absolute ? arc::sdAbsolute : folder ? arc::sdRelativeStoreStart : arc::sdRelative;
  zip.RecurseDirs = folder;
  zip.StoreEmptySubDirs = folder;
  zip.IncludeHiddenDirs = true;
  TakeEverything(zip);
  zip.FileSpec = {source};
  const int added = zip.Compress();
  if (errors == 0 && kept == 0 && links == 0) return kExitDone;
  return added > 0 || (errors == 0 && (kept > 0 || links > 0)) ? kExitPartial : kExitError;
}

int Body(const std::vector<std::wstring>& args) {
  if (args.empty()) return ::UsageError(kDriver, "no command given");
  const std::wstring& cmd = args[0];
  if (cmd == L"help" || cmd == L"--help" || cmd == L"-h") {
    ConsoleOut(std::string_view(kUsage));
    return kExitDone;
  }
  try {
    if (cmd == L"list") {
      if (args.size() == 2 && args[1].size() > 1 && args[1][0] == L'-') return UsageError(args[1]);
      return args.size() == 2 ? List(args[1]) : WrongArguments(cmd);
    }
    if (cmd == L"test") return Extract(args, true);
    if (cmd == L"extract") return Extract(args, false);
    if (cmd == L"create") return Create(args);
    if (cmd == L"add") return Add(args);
  } catch (const Exception& e) {
    ErrorLine(cmd, e.Message());
    return kExitError;
  } catch (const std::exception& e) {
    ErrorLine(cmd, Utf8ToWide(e.what()));
    return kExitError;
  }
  return UsageError(cmd);
}

}  // namespace

TW_DRIVER_MAIN(Body)
