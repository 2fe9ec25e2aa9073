#pragma once
// .reg files on disk: ExportRegistryToFile writes keys, the whole registry or
// an item list; ImportRegFile reads a file back into the registry. Each runs
// on a job context (base/job_context.h): the cancel flag stops it between
// values, keys and lines, the job pumps at most every 40 ms (on the GUI
// thread: the window stays alive), and the progress goes to the job.
//
// Each also has the surface the processing dialog and the restore centre
// use: a stop flag of the caller's, cleared at the start, and a progress
// counter and total a timer may read. That form runs on a job of its own on
// the calling thread (fw::ThreadJob) with the stop flag as its cancel flag.
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/registry/reg_text_importer.h"
#include "shell/win32/registry.h"

namespace uninstall {

// -1 / -1 before a job starts; a total of -1 while running means the size of
// the job is unknown (an indeterminate gauge).
struct RegFileProgress {
  int64_t counter = -1;
  int64_t total = -1;
};

enum class RegExportStatus {
  Done,       // every item exported
  Partial,    // some item missing or unreadable (see the report)
  Stopped,    // the stop flag ended it; the file is complete up to there
  FileError,  // the folder or file could not be created or written; no file is left
};

struct RegExportResult {
  RegExportStatus status = RegExportStatus::FileError;
  shell::RegExportReport report;
  std::wstring error;
};

// `keyPath` "" exports the whole registry (HKEY_USERS, then
// HKEY_LOCAL_MACHINE); with `items` the listed items are exported and
// `keyPath` is not used. The file's folder is created with its parents.
// Progress: characters written, against the hives' size for the whole
// registry (unknown otherwise). A cancelled export ends its file properly
// with what it reached (status Stopped); a file that could not be written
// whole is removed (FileError). A backup refuses links (`links`).
RegExportResult ExportRegistryToFile(const std::wstring& keyPath, const std::wstring& fileName, bool unicode,
                                     const std::vector<shell::RegExportItem>* items, base::TJobContext& job,
                                     shell::TRegistry::View view = shell::TRegistry::View::Native,
                                     shell::RegExportLinks links = shell::RegExportLinks::Follow);
// The same with the caller's stop flag, which is cleared at the start.
RegExportResult ExportRegistryToFile(const std::wstring& keyPath, const std::wstring& fileName, bool unicode,
                                     const std::vector<shell::RegExportItem>* items, base::TCancelFlag& stop,
                                     RegFileProgress* progress = nullptr,
                                     shell::TRegistry::View view = shell::TRegistry::View::Native);

struct RegImportResult {
  bool opened = false;  // false: the file could not be read, nothing was changed
  bool stopped = false;
  shell::RegImportCounts counts;
  std::vector<std::string> messages;  // the first rejected lines and failed writes
  std::wstring error;
  // Callers treat rejected or failed lines as a partial import.
  bool Complete() const { return opened && error.empty() && !stopped && counts.rejected == 0 && counts.failed == 0; }
};

// The file is opened read-only. `codePage` is the page of a REGEDIT4 file
// (0 = the system's ANSI page). Progress: bytes read of the file's size.
// A cancelled import has written the lines before the cancel, none after.
RegImportResult ImportRegFile(const std::wstring& fileName, base::TJobContext& job,
                              shell::TRegistry::View view = shell::TRegistry::View::Native, unsigned codePage = 0);
// The same with the caller's stop flag (if any), which is cleared at the
// start.
RegImportResult ImportRegFile(const std::wstring& fileName, base::TCancelFlag* stop = nullptr,
                              RegFileProgress* progress = nullptr,
                              shell::TRegistry::View view = shell::TRegistry::View::Native, unsigned codePage = 0);

}  // namespace uninstall
