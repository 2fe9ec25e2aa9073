#pragma once
// .reg files on disk: ExportRegistryToFile writes keys, the whole registry or
// an item list; ImportRegFile reads a file back into the registry. Both run
// on the GUI thread, keep the window alive by pumping messages about every
// 40 ms, keep a progress counter and total that a timer may read, and stop
// when the caller's flag is set.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/win32/registry.h"
#include "uninstall/registry/reg_text_exporter.h"
#include "uninstall/registry/reg_text_importer.h"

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
  RegExportReport report;
  std::wstring error;
};

// `keyPath` "" exports the whole registry (HKEY_USERS, then
// HKEY_LOCAL_MACHINE); with `items` the listed items are exported and
// `keyPath` is not used. The file's folder is created with its parents.
// `stop` is cleared at the start.
RegExportResult ExportRegistryToFile(const std::wstring& keyPath, const std::wstring& fileName, bool unicode,
                                     const std::vector<RegExportItem>* items, bool& stop,
                                     RegFileProgress* progress = nullptr,
                                     TRegistry::View view = TRegistry::View::Native);

struct RegImportResult {
  bool opened = false;  // false: the file could not be read, nothing was changed
  bool stopped = false;
  RegImportCounts counts;
  std::vector<std::string> messages;  // the first rejected lines and failed writes
  std::wstring error;
  // Callers treat rejected or failed lines as a partial import.
  bool Complete() const { return opened && error.empty() && !stopped && counts.rejected == 0 && counts.failed == 0; }
};

// The file is opened read-only. `codePage` is the page of a REGEDIT4 file
// (0 = the system's ANSI page).
RegImportResult ImportRegFile(const std::wstring& fileName, bool* stop = nullptr,
                              RegFileProgress* progress = nullptr,
                              TRegistry::View view = TRegistry::View::Native, unsigned codePage = 0);
