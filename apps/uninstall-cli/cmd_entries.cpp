// The programs page's actions on the entries of the installed-program list,
// without a window:
//   find <text> [--match] [--fields LIST]
//   delete-entry <location> [--backup-root DIR]
//   fix-entries invalid|installer [--backup-root DIR] [--pace-ms N] <location>...
//   run-uninstaller <location> [--timeout-s N]
#include <algorithm>
#include <string>
#include <vector>

#include "apps/uninstall-cli/commands.h"
#include "apps/uninstall-cli/program_list.h"
#include "base/console.h"
#include "base/number.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/win32/shell_helpers.h"
#include "uninstall/programs/entry_removal.h"
#include "uninstall/programs/program_filter.h"
#include "uninstall/programs/program_search.h"
#include "uninstall/programs/win32/entry_backup_win32.h"
#include "uninstall/win32/uninstaller_runner.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace apps {

namespace {

// The value after option `i`, moving `i` onto it; null when there is none.
const std::wstring* OptionValue(const Args& args, size_t& i) { return i + 1 < args.size() ? &args[++i] : nullptr; }

// Accepts plain digits only, so "-1", "+5" and " 5" all fail. Twelve digits at most keep the sum
// under 10^12, far from overflowing int64_t. `value` may already have been changed when the result
// is false, so callers must not go on with it then.
bool ParseCount(const std::wstring& text, int64_t max, int64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  return value <= max;
}

std::string KeptJson(const std::vector<TEntryKept>& kept) {
  std::string out = "[";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += ",";
    out += JsonObject().Add("location", kept[i].Location).Add("reason", kept[i].Reason).Text();
  }
  return out + "]";
}

}  // namespace

// Returns the index of the first record that holds the location, or -1 when the text cannot be
// split into root and path or no record matches. The index is good only until the list is filtered
// or has records deleted.
int FindByLocation(const TUnInstList& list, const std::wstring& location) {
  uint32_t root = 0;
  std::wstring path;
  if (!SplitRegKeyText(location, root, path)) return -1;
  for (int i = 0; i < list.Count(); ++i) {
    const tAG_UnInstData& r = list.Record(i);
    // One record may stand for several registry keys. RegRoots and RegPaths run in parallel, and
    // the loop stops at the shorter one so that neither is read past its end.
    for (size_t k = 0; k < r.RegRoots.size() && k < r.RegPaths.size(); ++k)
      if (r.RegRoots[k] == root && SameRegName(r.RegPaths[k], path)) return i;
  }
  return -1;
}

int CmdFind(const Args& args) {
  std::wstring text;
  // haveText is kept apart from the text itself, so an empty string given as the argument still
  // counts as given.
  bool haveText = false, matching = false;
  // Without --fields only the name is searched.
  TSearchGroups groups = SearchGroup(sgName);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--match") {
      matching = true;
    } else if (a == L"--fields") {
      // OptionValue moves `i` onto the value, so the loop does not meet the list again as the
      // search text.
      const std::wstring* v = OptionValue(args, i);
      if (!v) return UsageError(kDriver, "--fields needs a list");
      std::wstring bad;
      if (!ParseSearchGroups(*v, groups, bad))
        return UsageError(kDriver, "--fields: unknown field '" + WideToUtf8(bad) +
                                       "' (name, company, version, desc, link, date, cmd)");
    } else if (a.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, a);
    } else if (!haveText) {
      text = a;
      haveText = true;
    } else {
      return UsageError(kDriver, "find takes one text");
    }
  }
  if (!haveText) return UsageError(kDriver, "find needs a text");
  // The list as the page starts: both filters on.
  TInstalledList installed;
  // Has to run before the search: hit.Item is an index into the filtered list, and the same list
  // is used below to look up the display name.
  FilterProgramList(installed.list, true, true, installed.fs);
  std::vector<std::string> rows;
  for (const TSearchHit& hit : SearchPrograms(installed.list, text, matching, groups)) {
    rows.push_back(JsonObject()
                       .Add("item", hit.Item)
                       .Add("field", hit.Field)
                       .Add("field_name", SearchField(hit.Field).Name)
                       .Add("DisplayName", installed.list.Record(hit.Item).DisplayName)
                       .Text());
  }
  ConsoleOut(JsonObject().AddRaw("results", JsonArrayLines(rows)).Text() + "\n");
  return kExitDone;
}

int CmdDeleteEntry(const Args& args) {
  std::wstring location, root = DefaultBackupRoot();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--backup-root") {
      const std::wstring* v = OptionValue(args, i);
      if (!v) return UsageError(kDriver, "--backup-root needs a folder");
      root = *v;
    } else if (a.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, a);
    } else if (location.empty()) {
      // An empty location doubles as "not given yet", so an empty argument ends in the "needs a
      // location" message.
      location = a;
    } else {
      return UsageError(kDriver, "delete-entry takes one location");
    }
  }
  if (location.empty()) return UsageError(kDriver, "delete-entry needs a location");
  const std::wstring what = L"deleting the entry " + location;
  // The list is not filtered here, unlike in CmdFind, so an entry that the page's filters would
  // hide can still be named by its location.
  TInstalledList installed;
  const int index = FindByLocation(installed.list, location);
  if (index < 0) return ReportError(kDriver, what, L"no installed program has this location");

  TJobContext job;
  TEntryBackupSinkWin32 sink(job);
  EntryRemoval removal(installed.registry, sink, job, RegScanFolderOf(root), NowFileStamp());
  // Exactly one record goes in, and front() below relies on getting one outcome back for it, also
  // when the entry was refused or the backup failed.
  const TEntryRemovalResult result = removal.Remove({&installed.list.Record(index)});
  const TEntryOutcome& out = result.Entries.front();
  // A refusal takes precedence over a backup error; if both are empty the JSON shows null.
  std::wstring error = !out.Refusal.empty() ? L"refused: " + out.Refusal : result.BackupError;
  // Printed for every outcome once the removal has run, failures included, so a caller can read
  // the details before the exit code is settled.
  ConsoleOut(JsonObject()
                 .Add("backup", result.BackupFile)
                 .AddRaw("deleted", JsonStringList(out.Deleted))
                 .AddRaw("missing", JsonStringList(out.Missing))
                 .AddRaw("kept", KeptJson(out.Kept))
                 .AddTextOrNull("error", error)
                 .Text() +
             "\n");
  if (!out.Refusal.empty()) return ReportError(kDriver, what, L"refused: " + out.Refusal, kExitRefused);
  if (!result.BackupError.empty()) return ReportError(kDriver, what, result.BackupError + L"; nothing was deleted");
  // Each location that stayed gets its own message; the return values are dropped because the next
  // line decides the exit code for the entry as a whole.
  for (const TEntryKept& k : out.Kept) ReportError(kDriver, L"deleting " + k.Location, k.Reason, kExitPartial);
  return out.AllGone() ? kExitDone : kExitPartial;
}

int CmdFixEntries(const Args& args) {
  std::wstring page, root = DefaultBackupRoot();
  // Milliseconds, used when --pace-ms is absent; an explicit 0 is accepted too.
  int64_t pace = 500;
  std::vector<std::wstring> locations;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--backup-root" || a == L"--pace-ms") {
      const std::wstring* v = OptionValue(args, i);
      if (!v) return UsageError(kDriver, WideToUtf8(a) + " needs a value");
      if (a == L"--backup-root")
        root = *v;
      else if (!ParseCount(*v, 60000, pace))
        return UsageError(kDriver, "--pace-ms takes 0 to 60000, not '" + WideToUtf8(*v) + "'");
    } else if (a.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, a);
    } else if (page.empty()) {
      // The first bare word must name the page and every later one is a location, so the page has
      // to come before the locations, while options may stand anywhere.
      if (a != L"invalid" && a != L"installer")
        return UsageError(kDriver, "fix-entries takes invalid or installer first, not '" + WideToUtf8(a) + "'");
      page = a;
    } else {
      locations.push_back(a);
    }
  }
  if (page.empty()) return UsageError(kDriver, "fix-entries needs invalid or installer");
  if (locations.empty()) return UsageError(kDriver, "fix-entries needs at least one location");

  // The rows of the repair window's page.
  guard::TRegistryDoorStore registry;
  TProgramFsWin32 fs;
  TUnInstList loaded, rows;
  // The two pages have different sources. "invalid" starts from the installed programs and keeps
  // only those whose uninstall command is blank; "installer" takes the installer entries as
  // loaded.
  if (page == L"invalid") {
    LoadInstalledPrograms({registry, fs, nullptr}, loaded);
    // Runs backwards because Delete shifts the later records down: after deleting index 4, the old
    // 5 becomes 4, but it has been looked at already. A command of blanks only counts as empty
    // through Trim.
    for (int i = loaded.Count() - 1; i >= 0; --i)
      if (!Trim(loaded.Record(i).UninstallString).empty()) loaded.Delete(i);
  } else {
    LoadInstallerEntries({registry, fs, nullptr}, loaded, false);
  }
  // These pointers lead into `loaded`, so that list must not change from here on; the deletions
  // above are finished by now.
  std::vector<const tAG_UnInstData*> ticked;
  for (const std::wstring& location : locations) {
    const int index = FindByLocation(loaded, location);
    // One unknown location ends the whole command. As the removal has not started yet, the entries
    // found before it are left untouched as well.
    if (index < 0)
      return ReportError(kDriver, L"fixing " + location, L"no row of the " + page + L" page holds this location");
    const tAG_UnInstData* record = &loaded.Record(index);
    // Two locations may belong to the same record, or one may be given twice. Comparing record
    // addresses makes sure that each entry is removed only once.
    if (std::find(ticked.begin(), ticked.end(), record) == ticked.end()) ticked.push_back(record);
  }

  TJobContext job;
  TEntryBackupSinkWin32 sink(job);
  EntryRemoval removal(registry, sink, job, RegScanFolderOf(root), NowFileStamp());
  // Must be set before Remove. ParseCount capped the value at 60000, so the cast loses nothing.
  removal.PaceMs = static_cast<uint32_t>(pace);
  const TEntryRemovalResult result = removal.Remove(ticked);
  std::vector<std::wstring> removed, left;
  std::vector<std::string> problems;
  bool allRefused = true;
  for (size_t i = 0; i < ticked.size(); ++i) {
    // Outcomes are matched to entries by position: Entries[i] belongs to ticked[i].
    const TEntryOutcome& out = result.Entries[i];
    (out.AllGone() ? removed : left).push_back(ticked[i]->DisplayName);
    // Stays true only if every entry was refused. It cannot be true for an empty selection, since
    // at least one location was given and each was found.
    allRefused = allRefused && !out.Refusal.empty();
    if (!out.Refusal.empty())
      problems.push_back(
          JsonObject().Add("name", ticked[i]->DisplayName).Add("reason", L"refused: " + out.Refusal).Text());
    // An entry with two kept locations gives two problems under the same name, told apart by
    // "location".
    for (const TEntryKept& k : out.Kept)
      problems.push_back(
          JsonObject().Add("name", ticked[i]->DisplayName).Add("location", k.Location).Add("reason", k.Reason).Text());
  }
  ConsoleOut(JsonObject()
                 .Add("backup", result.BackupFile)
                 .AddRaw("removed", JsonStringList(removed))
                 .AddRaw("left", JsonStringList(left))
                 .AddRaw("problems", JsonArrayLines(problems))
                 .AddTextOrNull("error", result.BackupError)
                 .Text() +
             "\n");
  // The order matters: a full refusal is reported first, then a failed backup. A mixed result,
  // such as one entry refused and two removed, reaches the last line, where any name in `left`
  // makes it partial.
  if (allRefused)
    return ReportError(kDriver, L"fixing the " + page + L" entries", L"every ticked entry was refused", kExitRefused);
  if (!result.BackupError.empty())
    return ReportError(kDriver, L"fixing the " + page + L" entries", result.BackupError + L"; nothing was deleted");
  return left.empty() ? kExitDone : kExitPartial;
}

int CmdRunUninstaller(const Args& args) {
  std::wstring location;
  // 0 stands for "no --timeout-s given" and is handed to the runner as it is.
  int64_t timeout = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--timeout-s") {
      const std::wstring* v = OptionValue(args, i);
      // ParseCount accepts 0, so it is ruled out here; an explicit 0 would look the same as a
      // missing option.
      if (!v || !ParseCount(*v, 86400, timeout) || timeout == 0)
        return UsageError(kDriver, "--timeout-s takes 1 to 86400 seconds");
    } else if (a.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, a);
    } else if (location.empty()) {
      location = a;
    } else {
      return UsageError(kDriver, "run-uninstaller takes one location");
    }
  }
  if (location.empty()) return UsageError(kDriver, "run-uninstaller needs a location");
  const std::wstring what = L"running the uninstaller of " + location;
  TInstalledList installed;
  const int index = FindByLocation(installed.list, location);
  if (index < 0) return ReportError(kDriver, what, L"no installed program has this location");
  TJobContext job;
  UninstallerRunner runner(job);
  // Seconds to milliseconds, widened before multiplying; the largest value, 86400, becomes
  // 86400000.
  runner.TimeoutMs = static_cast<uint64_t>(timeout) * 1000;
  const TUninstallRun run = runner.Run(installed.list.Record(index).UninstallString);
  // "error" is the runner's text if the start failed, "timed out" if the wait ran out, and empty
  // otherwise.
  ConsoleOut(
      JsonObject()
          .Add("started", run.Started)
          .Add("waited_ms", static_cast<int64_t>(run.WaitedMs))
          .Add("followed_job", run.FollowedJob)
          .Add("exit_code", static_cast<int64_t>(run.ExitCode))
          .Add("error", run.Started ? (run.TimedOut ? std::wstring(L"timed out") : std::wstring()) : run.ErrorText)
          .Text() +
      "\n");
  // The exit code tells only whether the uninstaller started and finished in time. Its own exit
  // code appears in the JSON alone, so a non-zero one still returns kExitDone here.
  if (!run.Started) return ReportError(kDriver, what, run.ErrorText);
  if (run.TimedOut) return ReportError(kDriver, what, L"still running after the time-out", kExitPartial);
  return kExitDone;
}

}  // namespace apps
