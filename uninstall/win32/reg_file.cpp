/*
 * Moves registry data between the registry and .reg text files. An export opens the file and a
 * registry store, and an exporter writes from one to the other; an import feeds the file in pieces
 * to a parser, which drives an importer over the store. A std::exception thrown during either
 * transfer becomes the result's error text. The overloads that take a stop flag wrap it in a
 * ThreadJob on their own stack, start that job and call the job overloads.
 */
#include "uninstall/win32/reg_file.h"

#include <windows.h>
#include <filesystem>

#include "base/stream.h"
#include "base/text.h"
#include "framework/ui_job.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
using namespace base;
using namespace shell;

namespace uninstall {

namespace {

// The most one read takes, 1,048,576 bytes. With full reads a file of 2.5 MiB arrives in three
// pieces, so a line may be split between two Feed calls.
constexpr size_t kReadChunk = 1 << 20;

// The hives' file sizes estimate a full export's length; where there are
// none (Wine keeps its registry elsewhere) the total stays unknown.
int64_t HiveSizeTotal() {
  static const wchar_t* const kHives[] = {
      L"AppEvent.Evt", L"default",      L"default.LOG",  L"default.sav", L"SAM",          L"SAM.LOG",
      L"SecEvent.Evt", L"SECURITY",     L"SECURITY.LOG", L"software",    L"software.LOG", L"software.sav",
      L"software.sp",  L"SysEvent.Evt", L"system",       L"system.LOG",  L"system.sav",   L"system.sp",
      L"TempKey.LOG",  L"userdiff",     L"userdiff.LOG"};
  wchar_t sys[MAX_PATH];
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  // On success n is the length without the closing null; a buffer too small gives the size needed
  // instead, so with n >= MAX_PATH the text in sys is not usable.
  if (n == 0 || n >= MAX_PATH) return -1;
  std::wstring dir = std::wstring(sys, n) + L"\\config\\";
  int64_t total = 0;
  for (const wchar_t* name : kHives) {
    WIN32_FILE_ATTRIBUTE_DATA fad;
    // A hive that is absent or cannot be queried just adds nothing. The high part counts units of
    // 4 GiB: high 1 and low 5 make 4,294,967,301.
    if (GetFileAttributesExW((dir + name).c_str(), GetFileExInfoStandard, &fad) &&
        !(fad.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      total += (static_cast<int64_t>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
  }
  // Nothing found becomes -1, the unknown total, since a total of 0 would read as a job without
  // any work.
  return total > 0 ? total : -1;
}

}  // namespace

RegExportResult ExportRegistryToFile(const std::wstring& keyPath, const std::wstring& fileName, bool unicode,
                                     const std::vector<RegExportItem>* items, TJobContext& job, TRegistry::View view,
                                     RegExportLinks links) {
  RegExportResult result;
  std::filesystem::path file(fileName);
  std::error_code ec;
  // A bare file name has no parent and skips this. The error of create_directories is not
  // examined; the second look at the folder decides, so one that another process made in the
  // meantime is accepted.
  if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!std::filesystem::is_directory(file.parent_path())) {
      result.error = L"Cannot create the folder " + file.parent_path().wstring();
      return result;
    }
  }
  // The hives are measured only for a whole export. An item list takes precedence over keyPath, so
  // an empty keyPath with items is not one.
  const int64_t total = keyPath.empty() && !items ? HiveSizeTotal() : TJobContext::kUnknownTotal;

  // Stays false while the stream's constructor runs: if that throws, the handler leaves whatever
  // is at fileName alone. The stream lives inside the try block, so it is destroyed before the
  // handler deletes the file.
  bool created = false;
  try {
    TFileStream out(fileName, TFileStream::Mode::Create);
    created = true;
    guard::TRegistryDoorStore store(view);
    RegTextExporter exporter(store, out, unicode ? RegTextForm::Unicode : RegTextForm::Ansi, job);
    exporter.SetProgressTotal(total);
    exporter.SetLinks(links);
    if (items)
      result.report = exporter.ExportItems(*items);
    else if (keyPath.empty())
      result.report = exporter.ExportAll();
    else
      result.report = exporter.ExportKey(keyPath);
    // The end, unless the job stopped before it.
    if (!result.report.stopped) job.Progress(total >= 0 ? total : exporter.Progress(), total);
  } catch (const std::exception& e) {
    // A backup that could not be written whole is no backup: remove it, so
    // nobody restores from half a file.
    if (created) guard::DoorDeleteFile(fileName);
    result.error = Utf8ToWide(e.what());
    result.status = RegExportStatus::FileError;
    return result;
  }
  // Stopped is tested first, so a cancelled export is reported as Stopped even if its report is
  // incomplete as well.
  if (result.report.stopped)
    result.status = RegExportStatus::Stopped;
  else if (!result.report.Complete())
    result.status = RegExportStatus::Partial;
  else
    result.status = RegExportStatus::Done;
  return result;
}

RegExportResult ExportRegistryToFile(const std::wstring& keyPath, const std::wstring& fileName, bool unicode,
                                     const std::vector<RegExportItem>* items, TCancelFlag& stop,
                                     RegFileProgress* progress, TRegistry::View view) {
  fw::ThreadJob job(stop);
  job.Start();
  if (progress) {
    // The sink keeps the bare pointer, so progress must outlive this call; the job holding the
    // sink is a local and goes with it.
    job.SetProgressSink([progress](int64_t done, int64_t total) {
      progress->counter = done;
      progress->total = total;
    });
  }
  // No links argument is passed, so this form runs with the default, Follow.
  return ExportRegistryToFile(keyPath, fileName, unicode, items, job, view);
}

// The importer and parser are declared outside the try block because their counts, messages and
// stop state are read after a failure too.
RegImportResult ImportRegFile(const std::wstring& fileName, TJobContext& job, TRegistry::View view, unsigned codePage) {
  RegImportResult result;
  guard::TRegistryDoorStore store(view);
  RegTextImporter importer(store);
  RegTextParser parser(importer, codePage);
  try {
    TFileStream in(fileName, TFileStream::Mode::OpenRead);
    // Reached only once the stream is constructed; a file that cannot be opened leaves this false
    // and fills in the error.
    result.opened = true;
    const int64_t size = in.Size();
    parser.SetJob(job, size);
    std::string chunk(kReadChunk, '\0');
    for (;;) {
      int64_t got = in.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
      if (got <= 0) break;
      parser.Feed(std::string_view(chunk.data(), static_cast<size_t>(got)));
      if (parser.Stopped()) break;
    }
    parser.Finish();
    if (!parser.Stopped()) job.Progress(size, size);
  } catch (const std::exception& e) {
    // A read error half way: what was parsed stays written, and counts.
    result.error = Utf8ToWide(e.what());
  }
  // A cancel that arrives after the parser's last look also counts, so Complete() can be false
  // although the whole file was read.
  result.stopped = parser.Stopped() || job.Cancelled();
  result.counts = importer.Counts();
  result.messages = importer.Messages();
  return result;
}

RegImportResult ImportRegFile(const std::wstring& fileName, TCancelFlag* stop, RegFileProgress* progress,
                              TRegistry::View view, unsigned codePage) {
  TCancelFlag ownStop;
  fw::ThreadJob job(stop ? *stop : ownStop);
  job.Start();
  if (progress) {
    // Clears the figures of an earlier run, which a timer could otherwise take for the end of this
    // one.
    progress->counter = progress->total = -1;
    job.SetProgressSink([progress](int64_t done, int64_t total) {
      progress->counter = done;
      progress->total = total;
    });
  }
  RegImportResult result = ImportRegFile(fileName, job, view, codePage);
  // The restore centre's timer sees the end: the counter at the total.
  if (progress) {
    // A file that could not be opened has no total and ends at 0 of 0. A stopped or failed import
    // also ends with counter equal to total, so that tells only that the run is over; success is
    // in the result.
    if (progress->total < 0) progress->total = 0;
    progress->counter = progress->total;
  }
  return result;
}

}  // namespace uninstall
