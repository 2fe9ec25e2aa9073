#include "shell/zip_wrappers.h"

#include <algorithm>

#include "archive/messages.h"
#include "archive/zip_view.h"
using namespace base;

namespace shell {

namespace {

// The archive's entries by name (any case) with their sizes.
bool ArchiveHolds(arc::TZip& zip, const std::wstring& archivePath, const std::wstring& storedName, int64_t size) {
  arc::TZipView view(&zip.FS());
  view.ArchiveFile = archivePath;
  view.FileSpec = {L"*.*"};
  view.TranslateOemChar = zip.TranslateOemChar;
  bool found = false;
  view.OnRead = [&](const arc::TZipEntry& e, int) {
    std::wstring a = e.name, b = storedName;
    for (auto* s : {&a, &b})
      for (auto& c : *s) {
        if (c == L'\\') c = L'/';
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
      }
    if (a == b && static_cast<int64_t>(e.uncompressedSize) == size) found = true;
  };
  return view.ReadDirectory() && found;
}

}  // namespace

bool CompressFilesToZip(arc::TZip& zip, const std::vector<std::wstring>& fileSpecs, const std::wstring& archivePath,
                        bool absolutePaths) {
  try {
    zip.ArchiveFile = archivePath;
    zip.DateAttribute = arc::daFileDate;
    zip.StoredDirNames = absolutePaths ? arc::sdAbsolute : arc::sdRelative;
    zip.SetCompressMethod(arc::cmDeflate);
    zip.RecurseDirs = false;
    zip.Switch = arc::swAdd;
    zip.StoreEmptySubDirs = false;
    zip.AttributesEx = 0;
    zip.FileSpec = fileSpecs;
    for (auto a : {arc::fsZeroAttr, arc::fsArchive, arc::fsDirectory, arc::fsHidden, arc::fsReadOnly, arc::fsSysFile}) {
      zip.SetAttribute(a, true);
      zip.SetAttributeEx(a, false);
    }
    zip.Compress();
    // The pass's count says nothing about files already in the archive:
    // each file must be there, with its size, afterwards.
    arc::TArchiveFS& fs = zip.FS();
    for (const auto& spec : fileSpecs) {
      if (spec.find_first_of(L"*?") != std::wstring::npos) {
        // A mask: every file it named went in unless the pass reported a failure.
        for (const auto& e : zip.Errors())
          if (e.code != arc::kNothingToDo) return false;
        continue;
      }
      arc::TFsInfo info = fs.Info(spec);
      if (!info.exists || (info.attributes & kAttrDirectory)) return false;
      std::wstring stored = zip.StoredName(spec, fs.FolderOf(spec));
      if (!ArchiveHolds(zip, archivePath, stored, info.size)) return false;
    }
    return !fileSpecs.empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool CompressFilesToZip(arc::TZip& zip, const std::wstring& fileSpec, const std::wstring& archivePath,
                        bool absolutePaths) {
  return CompressFilesToZip(zip, std::vector<std::wstring>{fileSpec}, archivePath, absolutePaths);
}

bool ExtractFilesFromZip(arc::TUnZip& unzip, const std::wstring& archivePath, const std::wstring& targetFolder,
                         const std::wstring& fileSpec) {
  try {
    unzip.ArchiveFile = archivePath;
    unzip.SetExtractDir(targetFolder);
    unzip.UseStoredDirs = true;
    unzip.RecurseDirs = true;
    unzip.FileSpec.push_back(fileSpec);
    return unzip.ExtractFiles() > 0;
  } catch (const Exception&) {
    return false;
  }
}

int ExtractEntriesFromZip(arc::TUnZip& unzip, const std::wstring& archivePath, const std::wstring& targetFolder,
                          const std::vector<std::wstring>& entryNames) {
  struct TOwnBegin {
    arc::TUnZip& unzip;
    ~TOwnBegin() { unzip.OnBegin = nullptr; }
  } own{unzip};
  try {
    unzip.ArchiveFile = archivePath;
    unzip.SetExtractDir(targetFolder);
    unzip.UseStoredDirs = true;
    unzip.RecurseDirs = false;
    unzip.FileSpec.clear();
    // The selection runs on masks: a name with a wildcard in it would
    // select other entries. Such a name can name no file, so it goes.
    std::vector<std::wstring> targets;
    for (const auto& name : entryNames) {
      if (name.find_first_of(L"*?") != std::wstring::npos) continue;
      unzip.FileSpec.push_back(name);
      std::wstring target = unzip.OutputName(name);
      if (!target.empty()) targets.push_back(std::move(target));
    }
    if (targets.empty()) return 0;
    // Only the output paths of the names themselves are written, whatever
    // else the masks may let through (another case of the same name, a
    // name ending in a dot).
    unzip.OnBegin = [&](const std::wstring& target, int, bool& extract) {
      extract = std::find(targets.begin(), targets.end(), target) != targets.end();
    };
    return unzip.ExtractFiles();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace shell
