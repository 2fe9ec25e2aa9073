// arc: lists, tests, extracts and creates ZIP archives with the program's
// own archive code, for checking archives nobody here made. An archive of
// another format is named as such and refused (exit 1).
//
//   arc list ARCHIVE
//   arc test ARCHIVE
//   arc extract ARCHIVE DIR [MASK...]
//   arc create [-0|-1|-6|-9] ARCHIVE DIR
//   arc add [--absolute] ARCHIVE FILE
#include <cstdio>
#include <string>
#include <vector>

#include "archive/detect.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/console.h"
#include "base/text.h"
#include "shell/zip_wrappers.h"

namespace {

int Usage() {
  ConsoleErr(
      "usage: arc list ARCHIVE\n"
      "       arc test ARCHIVE\n"
      "       arc extract ARCHIVE DIR [MASK...]\n"
      "       arc create [-0|-1|-6|-9] ARCHIVE DIR\n"
      "       arc add [--absolute] ARCHIVE FILE\n");
  return kExitUsage;
}

void ReportTo(arc::TZipCommon& c) {
  c.OnError = [](const std::wstring& fileName, const std::wstring& extended, int code) {
    std::wstring line = std::to_wstring(code) + L"\t" + arc::MessageText(code) + L"\t" + fileName;
    if (!extended.empty()) line += L"\t" + extended;
    ConsoleErr(line + L"\n");
  };
}

std::string Hex8(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

std::wstring Slashes(std::wstring s) {
  for (auto& c : s)
    if (c == L'\\') c = L'/';
  return s;
}

// One error line in the form of ReportTo's.
void ErrorLine(int code, const std::wstring& fileName, const std::wstring& extended) {
  ConsoleErr(std::to_wstring(code) + L"\t" + arc::MessageText(code) + L"\t" + fileName + L"\t" + extended + L"\n");
}

// Refuses an archive of another format before any ZIP reading starts.
bool IsOtherFormat(arc::TArchiveFS& fs, const std::wstring& archive, arc::TArcType& type) {
  arc::TDetectResult d = arc::DetectArchiveFile(fs, archive);
  type = d.type;
  if (!arc::IsKnownArcType(d.type) || arc::IsZipFamilyType(d.type)) return false;
  ErrorLine(arc::kInvalidArchiveType, archive, arc::ArcTypeName(d.type) + L", not a ZIP archive");
  return true;
}

int List(const std::wstring& archive) {
  arc::TZipView view;
  ReportTo(view);
  view.ArchiveFile = archive;
  view.FileSpec = {L"*.*"};
  view.ShowEmptyDirs = true;
  view.CheckLocalHeaders = true;
  std::string out;
  view.OnRead = [&](const arc::TZipEntry& e, int) {
    std::wstring name = Slashes(e.name);
    if (e.IsFolder() && (name.empty() || name.back() != L'/')) name += L'/';
    out += std::to_string(e.uncompressedSize) + "\t" + Hex8(e.crc) + "\t" + std::to_string(e.method) + "\t" +
           WideToUtf8(name) + "\n";
    if (out.size() > (1 << 16)) {
      ConsoleOut(out);
      out.clear();
    }
  };
  // A damaged archive is still listed as far as its local headers go.
  bool damaged = false;
  view.OnCorruptZipHeader = [&](arc::THeaderTypeState, bool& cancel) {
    cancel = false;
    damaged = true;
    ErrorLine(arc::kBadFileHeader, archive, L"no central directory or end record; the local headers are listed");
  };
  if (!view.ReadDirectory()) return kExitError;
  ConsoleOut(out);
  return view.Errors().empty() && !damaged ? kExitDone : kExitPartial;
}

int Extract(const std::wstring& archive, const std::wstring& dir, std::vector<std::wstring> masks, bool testOnly) {
  arc::TUnZip unzip;
  ReportTo(unzip);
  arc::TArcType type;
  if (IsOtherFormat(unzip.FS(), archive, type)) return kExitError;
  unzip.ArchiveFile = archive;
  unzip.TestOnly = testOnly;
  unzip.CreateStoredDirs = true;
  unzip.UseStoredDirs = true;
  unzip.RecurseDirs = true;
  unzip.OverwriteMode = arc::omOverwrite;
  if (!testOnly) unzip.SetExtractDir(dir);
  unzip.FileSpec = masks.empty() ? std::vector<std::wstring>{L"*.*"} : masks;
  unzip.ExtractFiles();
  if (!unzip.ArchiveOpened()) {
    if (type == arc::atNA || type == arc::atUnknown || type == arc::atUnsupported)
      ErrorLine(arc::kBadFileHeader, archive, L"not a ZIP archive (no archive type recognised)");
    return kExitError;
  }
  if (unzip.FailedCount() == 0) return kExitDone;
  return unzip.ExtractedCount() > 0 ? kExitPartial : kExitError;
}

int Create(const std::vector<std::wstring>& args) {
  arc::TDeflateType level = arc::dtDeflateN;
  size_t i = 1;
  if (i < args.size() && args[i].size() == 2 && args[i][0] == L'-') {
    switch (args[i][1]) {
      case L'0': level = arc::dtDeflateS; break;
      case L'1': level = arc::dtDeflateF; break;
      case L'6': level = arc::dtDeflateN; break;
      case L'9': level = arc::dtDeflateX; break;
      default: return Usage();
    }
    ++i;
  }
  if (args.size() - i != 2) return Usage();
  arc::TZip zip;
  ReportTo(zip);
  const std::wstring& dir = args[i + 1];
  if (!(zip.FS().Info(dir).attributes & arc::kAttrDirectory)) {
    ConsoleErr(std::to_wstring(arc::kInvalidDirectory) + L"\t" + arc::MessageText(arc::kInvalidDirectory) + L"\t" + dir + L"\n");
    return kExitError;
  }
  if (zip.FS().Info(args[i]).exists) {
    ConsoleErr(L"arc: " + args[i] + L" exists\n");
    return kExitRefused;
  }
  zip.ArchiveFile = args[i];
  zip.DeflateType = level;
  zip.RecurseDirs = true;
  zip.StoreEmptySubDirs = true;
  zip.IncludeHiddenDirs = true;
  zip.StoredDirNames = arc::sdRelative;
  for (auto a : {arc::fsZeroAttr, arc::fsArchive, arc::fsHidden, arc::fsReadOnly, arc::fsSysFile}) zip.SetAttribute(a, true);
  zip.FileSpec = {dir};
  int added = zip.Compress();
  if (added == 0) return zip.FS().Info(args[i]).exists ? kExitPartial : kExitError;
  for (const auto& e : zip.Errors())
    if (e.code != arc::kNothingToDo) return kExitPartial;
  return kExitDone;
}

int Body(const std::vector<std::wstring>& args) {
  if (args.empty()) return Usage();
  const std::wstring& cmd = args[0];
  if (cmd == L"list" && args.size() == 2) return List(args[1]);
  if (cmd == L"test" && args.size() == 2) return Extract(args[1], std::wstring(), {}, true);
  if (cmd == L"extract" && args.size() >= 3)
    return Extract(args[1], args[2], std::vector<std::wstring>(args.begin() + 3, args.end()), false);
  if (cmd == L"create") return Create(args);
  if (cmd == L"add") {
    bool absolute = args.size() == 4 && args[1] == L"--absolute";
    if (args.size() != (absolute ? 4u : 3u)) return Usage();
    arc::TZip zip;
    ReportTo(zip);
    return CompressFilesToZip(zip, args[absolute ? 3 : 2], args[absolute ? 2 : 1], absolute) ? kExitDone : kExitError;
  }
  return Usage();
}

}  // namespace

TW_DRIVER_MAIN(Body)
