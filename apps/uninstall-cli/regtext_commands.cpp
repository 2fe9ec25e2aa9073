// export / import of .reg text.
#include <cstdio>
#include <filesystem>

#include "apps/uninstall-cli/commands.h"
#include "base/console.h"
#include "base/json_writer.h"
#include "base/stream.h"
#include "base/text.h"
#include "guard/win32/door_win32.h"
#include "uninstall/win32/reg_file.h"
using namespace base;
using namespace uninstall;
using namespace shell;

namespace apps {

namespace {

// One item a line, UTF-8: "ROOT\path" for a whole key, "ROOT\path<TAB>name"
// for one value ("ROOT\path<TAB>" alone: the default value).
bool ReadItemList(const std::wstring& listFile, std::vector<RegExportItem>& items, std::wstring& error) {
  TMemoryStream m;
  try {
    m.LoadFromFile(listFile);
  } catch (const std::exception& e) {
    error = Utf8ToWide(e.what());
    return false;
  }
  std::string text(m.Bytes().begin(), m.Bytes().end());
  // A leading UTF-8 byte order mark would otherwise become part of the first key's name. compare
  // stops at the end of a shorter text, so an empty file passes too.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text, and start then moves one past it,
    // which ends the loop: for "A\nB" start goes 0, 2, 4.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    RegExportItem item;
    size_t tab = line.find('\t');
    // Without a tab, find gives npos and substr takes the whole line as the key. Only the first
    // tab divides, so later ones stay in the value name.
    item.key = Utf8ToWide(line.substr(0, tab));
    if (tab != std::string::npos) {
      item.wholeKey = false;
      item.valueName = Utf8ToWide(line.substr(tab + 1));
    }
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

namespace {

// The error_code overload returns false instead of throwing, so a path that cannot be looked up
// counts as no file.
bool FileExists(const std::wstring& file) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(file), ec);
}

// The file as the export opened it, made a full path for the door.
std::wstring FullPathOf(const std::wstring& file) {
  // The first call returns the size with the terminating null, the second the length without it,
  // so the resize cuts the null off: for C:\a.reg 9, then 8.
  std::wstring full(::GetFullPathNameW(file.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(::GetFullPathNameW(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

std::string ItemText(const RegExportItem& item) {
  std::string text = WideToUtf8(item.key);
  if (!item.wholeKey) text += " value \"" + WideToUtf8(item.valueName) + "\"";
  return text;
}

}  // namespace

// Checks the arguments, the item list, the key and the target file before the export starts, so
// none of these failures touches the target. Afterwards the problems go to stderr line by line and
// to stdout within one JSON record.
int ExportCommand(const Args& args) {
  bool ansi = false, all = false, force = false;
  std::wstring listFile;
  std::vector<std::wstring> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--ansi") {
      ansi = true;
    } else if (args[i] == L"--all") {
      all = true;
    } else if (args[i] == L"--force") {
      force = true;
    } else if (args[i] == L"--items") {
      if (i + 1 == args.size()) return UsageError(kDriver, "--items needs a list file");
      listFile = args[++i];
    } else if (args[i].rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  // --all and --items leave only the file as a positional argument; otherwise a key comes before
  // it. The two together are refused although the count would fit.
  const size_t want = all || !listFile.empty() ? 1 : 2;
  if (positional.size() != want || (all && !listFile.empty()))
    return UsageError(kDriver, "export takes a key, --all or --items <list>, and a file");
  const std::wstring& file = positional.back();
  const std::string what = "exporting to " + WideToUtf8(file);

  std::vector<RegExportItem> items;
  if (!listFile.empty()) {
    std::wstring error;
    if (!ReadItemList(listFile, items, error)) return ReportError(kDriver, L"reading the item list " + listFile, error);
    // From here on an empty items means that no list was given, which the naming of failed items
    // below relies on, so an empty list must end here.
    if (items.empty()) return ReportError(kDriver, L"reading the item list " + listFile, L"it names no item");
  }
  std::wstring key = all ? L"" : (listFile.empty() ? positional[0] : L"-");
  if (!all && listFile.empty()) {
    uint32_t root = 0;
    std::wstring path;
    if (!SplitRegKeyText(key, root, path))
      return UsageError(kDriver, "export of " + WideToUtf8(key) + ": the key does not start with a root name");
  }
  if (!force && FileExists(file))
    return ReportError(kDriver, what, "the file exists (--force replaces it)", kExitRefused);
  TCancelFlag stop;
  RegExportResult r = ExportRegistryToFile(key, file, !ansi, listFile.empty() ? nullptr : &items, stop);
  if (r.status == RegExportStatus::FileError) return ReportError(kDriver, Utf8ToWide(what), r.error);

  // The items that were not exported whole, on stderr and in the report.
  std::string problems;
  size_t exported = 0;
  // Results carry no names and are matched by index: result i belongs to items[i], with --all 0 is
  // HKEY_USERS and 1 HKEY_LOCAL_MACHINE, and a single key has its own name. A change in the
  // export's order must be followed here.
  for (size_t i = 0; i < r.report.items.size(); ++i) {
    if (r.report.items[i] == RegItemResult::Exported) {
      ++exported;
      continue;
    }
    RegExportItem item;
    if (!items.empty())
      item = items[i];
    else
      item.key = all ? (i == 0 ? L"HKEY_USERS" : L"HKEY_LOCAL_MACHINE") : key;
    ReportError(kDriver, "exporting " + ItemText(item), RegItemResultName(r.report.items[i]));
    if (!problems.empty()) problems += ",";
    problems += "{\"key\":" + JsonStringLiteral(item.key);
    if (!item.wholeKey) problems += ",\"value\":" + JsonStringLiteral(item.valueName);
    problems += std::string(",\"result\":\"") + RegItemResultName(r.report.items[i]) + "\"}";
  }
  // Nothing backed up: a file of headers alone would pass for a backup.
  const bool nothing = exported == 0 && !r.report.stopped;
  if (nothing) {
    // As the export drops a file it could not write whole: through the door.
    guard::DoorDeleteFile(FullPathOf(file));
    ReportError(kDriver, what, "nothing was exported, no file written");
  }
  std::string parts;
  for (const auto& part : r.report.unreadable) {
    if (!parts.empty()) parts += ",";
    parts += "{\"key\":" + JsonStringLiteral(part.key);
    if (!part.name.empty()) parts += ",\"subkey\":" + JsonStringLiteral(part.name);
    parts += ",\"error\":" + std::to_string(part.error) + "}";
  }
  if (r.report.unreadableParts > 0)
    ReportError(kDriver, what, std::to_string(r.report.unreadableParts) + " subkeys or values could not be read");
  // The nothing case is tested first because it overrides r.status, both here and in the exit
  // code: failed goes with kExitError, done with kExitDone, partial with kExitPartial.
  const char* status = nothing ? "failed" : (r.status == RegExportStatus::Done ? "done" : "partial");
  ConsoleOut("{\"status\":\"" + std::string(status) + "\",\"unreadable\":" + std::to_string(r.report.unreadableParts) +
             ",\"problems\":[" + problems + "],\"unreadable_parts\":[" + parts + "]}\n");
  if (nothing) return kExitError;
  return r.status == RegExportStatus::Done ? kExitDone : kExitPartial;
}

int ImportCommand(const Args& args) {
  for (const auto& a : args)
    if (a.rfind(L"--", 0) == 0) return UnknownCommand(kDriver, a);
  if (args.size() != 1) return UsageError(kDriver, "import takes one file");
  const std::wstring what = L"importing " + args[0];
  std::error_code ec;
  // file_size is asked only for a regular file; a missing path or a folder goes on to
  // ImportRegFile, which reports through its result.
  if (std::filesystem::is_regular_file(std::filesystem::path(args[0]), ec) &&
      std::filesystem::file_size(std::filesystem::path(args[0]), ec) == 0 && !ec) {
    // An empty file asks for nothing: no error, nothing changed.
    ConsoleOut("{\"keys\":0,\"values\":0,\"rejected\":0,\"failed\":0}\n");
    return kExitDone;
  }
  RegImportResult r = ImportRegFile(args[0]);
  if (!r.opened) return ReportError(kDriver, what, r.error);
  for (const auto& m : r.messages) ReportError(kDriver, WideToUtf8(what), m);
  const RegImportCounts& c = r.counts;
  // Messages may be fewer than the lines counted as rejected or failed, so the rest is given as a
  // number: 30 such lines with 20 messages print "10 more lines not taken".
  if (c.rejected + c.failed > static_cast<int64_t>(r.messages.size()))
    ReportError(
        kDriver, WideToUtf8(what),
        std::to_string(c.rejected + c.failed - static_cast<int64_t>(r.messages.size())) + " more lines not taken");
  // An error after the file was opened does not end the command: the counts are still printed,
  // since part of the file may already have been taken.
  if (!r.error.empty()) ReportError(kDriver, what, r.error);
  ConsoleOut("{\"keys\":" + std::to_string(c.keys) + ",\"values\":" + std::to_string(c.values) +
             ",\"rejected\":" + std::to_string(c.rejected) + ",\"failed\":" + std::to_string(c.failed) + "}\n");
  if (r.Complete()) return kExitDone;
  // Errors and the registry as it was (keys that existed only opened):
  // nothing was done.
  return c.Changed() ? kExitPartial : kExitError;
}

}  // namespace apps
