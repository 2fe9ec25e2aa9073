// cleaner-cli PAGE scan|clean [--select L] | estimate show: the registry,
// privacy-trace and junk-file cleaners from the command line, for tests and
// outside checks. As in the window, the evidence and junk cleans are
// permanent and the registry clean writes its backup first.
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/json_writer.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/app_folder.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/startup/product_profile.h"
#include "shell/win32/scan_task_host.h"
#include "tools/cleaners/cleaner_pages.h"
#include "tools/cleaners/evidence_scan_task.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/one_key_clean.h"
#include "tools/cleaners/progress_estimate.h"
#include "tools/cleaners/reg_scan_task.h"
#include "tools/cleaners/win32/cleaner_fs_win32.h"
#include "tools/cleaners/win32/reg_backup_sink_win32.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace tools;

namespace {

// Scans one cleaner page and prints what it found as JSON, or scans, cleans and prints which
// entries went and which stayed. Main sends the first word either to CmdEstimate, which reads
// stored lines, or through PageOf to CmdPage. There the selection becomes category ticks,
// RunPageScan runs the task, and Listed turns the Found lists into JSON. A clean lists the
// entries, runs RunPageClean on the same machine and task, then lists again and compares entry
// addresses, so the first list has to be taken before the clean. The exit code follows from what
// stayed.
const DriverInfo kDriver{
    "cleaner-cli",
    "usage: cleaner-cli PAGE scan [--select L]\n"
    "       cleaner-cli PAGE clean [--select L]\n"
    "       cleaner-cli registry clean [--select L] [--backup-root DIR]\n"
    "       cleaner-cli estimate show\n"
    "PAGE is registry, evidence or junk; L is a list of category indexes (2,5) or\n"
    "all, by default the categories the window starts ticked.\n"
    "  scan    prints {\"page\",\"progress_total\",\"categories\":[{\"index\",\"name\",\n"
    "          \"estimate\" (registry only),\"entries\":[...]}]}; entries: registry\n"
    "          {\"root\",\"key\",\"value\",\"size\"}, evidence {\"subject\",\"detail\",\"size\"},\n"
    "          junk {\"path\",\"size\"}; a category's folders the scope rule refused in\n"
    "          \"skipped\":[{\"folder\",\"reason\"}]\n"
    "  clean   scans, removes everything it found and prints {\"removed\":[...],\n"
    "          \"kept\":[{\"entry\",\"reason\"}]}, and for evidence and junk \"skipped\":\n"
    "          [{\"category\",\"folder\",\"reason\"}]; the evidence and junk cleans are\n"
    "          permanent. The registry clean first writes what it removes to\n"
    "          DIR\\Reg Scan\\<date time>.Reg (DIR: BackUpDir beside this program),\n"
    "          which 'reg import' or the restore centre brings back, and adds\n"
    "          \"backup\" (that file, null when nothing was removed) and \"error\"\n"
    "          (why no backup could be written: then nothing is removed)\n"
    "  estimate show   prints the registry scan's stored estimates:\n"
    "          {\"loaded\":bool,\"lines\":[...]}\n"
    "An index outside the page's table is an error. Exit codes: 0 done, 1 error\n"
    "(nothing removed), 2 partly done (some entries kept), 64 usage.\n"};

using Args = std::vector<std::wstring>;

// Gives -1 for an unknown word. Main has to stop on it, because PageWord, EntryJson and Listed
// take whatever is neither registry nor evidence as junk.
int PageOf(const std::wstring& word) {
  if (word == L"registry") return kCleanerPageRegistry;
  if (word == L"evidence") return kCleanerPageEvidence;
  if (word == L"junk") return kCleanerPageJunk;
  return -1;
}

const char* PageWord(int page) {
  return page == kCleanerPageRegistry ? "registry" : page == kCleanerPageEvidence ? "evidence" : "junk";
}

// --select: "all" or decimal indexes separated by commas. 0 when parsed,
// else the driver's exit code (already reported).
int ParseSelection(const std::wstring& text, int count, std::vector<bool>& ticks) {
  if (text == L"all") {
    ticks.assign(static_cast<size_t>(count), true);
    return kExitDone;
  }
  // Clearing the ticks first makes the list replace the default categories instead of adding to
  // them.
  ticks.assign(static_cast<size_t>(count), false);
  size_t start = 0;
  while (true) {
    // For "2,5" the first pass takes "2" and moves start to 2, the second finds no comma, takes
    // "5" and ends. For "2," the second pass gets an empty part, which is refused below.
    const size_t comma = text.find(L',', start);
    const std::wstring part = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    // At most nine digits, so the largest number is 999999999 and std::stoi cannot overflow a
    // 32-bit int. A sign or a space is refused too, so index is not negative.
    if (part.empty() || part.size() > 9 || part.find_first_not_of(L"0123456789") != std::wstring::npos)
      return UsageError(kDriver, "--select takes category indexes like 2,5 or all, not '" + WideToUtf8(text) + "'");
    const int index = std::stoi(part);
    if (index >= count)
      return ReportError(
          kDriver, "--select " + WideToUtf8(text),
          "no category " + std::to_string(index) + " (the page has 0 to " + std::to_string(count - 1) + ")");
    ticks[static_cast<size_t>(index)] = true;
    if (comma == std::wstring::npos) return kExitDone;
    start = comma + 1;
  }
}

// The entry comes without its type, so page must be the page whose Found list holds it: the casts
// below are unchecked.
std::string EntryJson(int page, const void* entry) {
  switch (page) {
    case kCleanerPageRegistry: {
      const auto& e = *static_cast<const tAG_KeyData*>(entry);
      JsonObject o;
      o.Add("root", RegRootName(RegEntryRoot(e))).Add("key", e.KeyPath);
      // When the owning category has KeyEntries set, the value is null, which a reader can tell
      // from a value whose name is an empty string.
      if (e.Owner && e.Owner->KeyEntries)
        o.AddNull("value");
      else
        o.Add("value", e.ValueName);
      return o.Add("size", e.Size).Text();
    }
    case kCleanerPageEvidence: {
      const auto& e = *static_cast<const tAG_SubData*>(entry);
      return JsonObject().Add("subject", e.Subject).Add("detail", e.Detail).Add("size", e.Size).Text();
    }
    default: {
      const auto& e = *static_cast<const tAG_FileRec*>(entry);
      return JsonObject().Add("path", e.Folder + e.Name).Add("size", e.Size).Text();
    }
  }
}

// The folders of a category the scope rule refused (none for the registry).
const std::vector<TSkippedScope>* SkippedOf(int page, TCleanerTask& task, int category) {
  // The pointer leads into the task's own node, so it is good only while the task lives. The
  // category must be below CategoryCount(), as it indexes the array directly.
  if (page == kCleanerPageEvidence)
    return &static_cast<TEvidenceScanTask&>(task).HistNodeArr[static_cast<size_t>(category)]->Skipped;
  if (page == kCleanerPageJunk)
    return &static_cast<TJunkScanTask&>(task).JunkScanNodeArr[static_cast<size_t>(category)]->Skipped;
  return nullptr;
}

std::vector<std::string> SkippedJson(int page, TCleanerTask& task, int category, bool withCategory) {
  std::vector<std::string> out;
  if (const std::vector<TSkippedScope>* skipped = SkippedOf(page, task, category))
    for (const TSkippedScope& s : *skipped) {
      JsonObject o;
      // A scan nests these objects inside their category, while a clean puts those of all
      // categories in one array, where each needs its category index.
      if (withCategory) o.Add("category", category);
      out.push_back(o.Add("folder", s.Folder).Add("reason", s.Reason).Text());
    }
  return out;
}

// The entries of a category as (entry, its JSON, its kept reason).
struct TListed {
  // Serves as the entry's identity when the lists before and after a clean are compared. The clean
  // may have removed the entry by then, so it must not be read through this pointer; Json and
  // Reason are copies for that reason.
  const void* Entry;
  std::string Json;
  std::wstring Reason;
};

std::vector<TListed> Listed(int page, TCleanerTask& task, int category) {
  std::vector<TListed> out;
  // Renders the JSON at once, while the entry is sure to exist, and not later when the result is
  // printed.
  auto add = [&](const void* e, const std::wstring& reason) { out.push_back({e, EntryJson(page, e), reason}); };
  if (page == kCleanerPageRegistry) {
    for (const auto& e : static_cast<TRegScanTask&>(task).RegScanNodeArr[static_cast<size_t>(category)]->Found)
      add(e.get(), e->Reason);
  } else if (page == kCleanerPageEvidence) {
    for (const auto& e : static_cast<TEvidenceScanTask&>(task).HistNodeArr[static_cast<size_t>(category)]->Found)
      add(e.get(), e->Reason);
  } else {
    for (const auto& e : static_cast<TJunkScanTask&>(task).JunkScanNodeArr[static_cast<size_t>(category)]->Found)
      add(e.get(), e->Reason);
  }
  return out;
}

int CmdPage(int page, const Args& args) {
  if (args.size() < 2) return UsageError(kDriver, std::string(PageWord(page)) + ": missing command (scan or clean)");
  const std::wstring& command = args[1];
  if (command != L"scan" && command != L"clean") return UnknownCommand(kDriver, command);
  std::wstring selection;
  std::wstring backupRoot;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == L"--select") {
      if (i + 1 == args.size()) return UsageError(kDriver, "--select needs a list of indexes or all");
      // Takes the next argument and moves i past it. An empty text is refused because an empty
      // selection means further down that --select was not given.
      selection = args[++i];
      if (selection.empty()) return UsageError(kDriver, "--select needs a list of indexes or all");
    } else if (args[i] == L"--backup-root" && page == kCleanerPageRegistry && command == L"clean") {
      // An empty folder is refused for the same reason: an empty backupRoot later selects the
      // default folder.
      if (i + 1 == args.size() || args[i + 1].empty()) return UsageError(kDriver, "--backup-root needs a folder");
      backupRoot = args[++i];
    } else {
      return UnknownCommand(kDriver, args[i]);
    }
  }

  SelectProductProfile(L"TarnwellUninstaller");
  // Declared before the slots, so it is destroyed after them: the tasks are made with the seams of
  // this object.
  TCleanerSystem system;
  AOneKeyScanType slots;
  CreateOneKeyTasks(0, slots, kCleanerPageCount - 1, *Win32ScanTaskHost(), system.Seams());
  TCleanerTask* task = SlotTask(slots, page);
  if (!task) return ReportError(kDriver, PageWord(page), "the cleaner could not be made");
  // These defaults hold unless --select is given. ParseSelection then refills the whole vector,
  // and its result of 0 lets the command go on.
  std::vector<bool> ticks = InitialCategoryTicks(page);
  if (!selection.empty())
    if (int rc = ParseSelection(selection, task->CategoryCount(), ticks)) return rc;

  TCleanerPageMachine machine;
  // Both commands scan first. A clean goes on with this same machine and task, so it works on the
  // entries found here.
  RunPageScan(machine, *task, ticks, nullptr);

  if (command == L"scan") {
    std::vector<std::string> categories;
    for (int i = 0; i < task->CategoryCount(); ++i) {
      if (!task->CategoryTicked(i)) continue;
      std::vector<std::string> entries;
      for (const TListed& l : Listed(page, *task, i)) entries.push_back(l.Json);
      JsonObject c;
      c.Add("index", i).Add("name", task->CategoryName(i));
      if (page == kCleanerPageRegistry)
        c.Add("estimate", static_cast<TRegScanTask*>(task)->RegScanNodeArr[static_cast<size_t>(i)]->Estimate);
      // AddRaw, because the array is JSON already; Add would store it as a quoted string.
      c.AddRaw("entries", JsonArrayLines(entries));
      if (page != kCleanerPageRegistry) c.AddRaw("skipped", JsonArrayLines(SkippedJson(page, *task, i, false)));
      categories.push_back(c.Text());
    }
    ConsoleOut(JsonObject()
                   .Add("page", Utf8ToWide(PageWord(page)))
                   .Add("progress_total", task->ProgressTotal)
                   .AddRaw("categories", JsonArrayLines(categories))
                   .Text() +
               "\n");
    return kExitDone;
  }

  // Everything found is removed: the found entries before, what stays after.
  std::vector<TListed> before;
  // No tick test is needed here, since a category with an empty Found list adds nothing.
  for (int i = 0; i < task->CategoryCount(); ++i)
    for (TListed& l : Listed(page, *task, i)) before.push_back(std::move(l));
  std::vector<std::string> beforeJson;
  for (const TListed& l : before) beforeJson.push_back(l.Json);
  std::unique_ptr<TRegBackupSinkWin32> backup;
  if (page == kCleanerPageRegistry) {
    backup = std::make_unique<TRegBackupSinkWin32>(backupRoot.empty() ? AppFolder() + L"BackUpDir" : backupRoot);
    // The task gets a bare pointer and the unique_ptr keeps the sink, so the sink must stay alive
    // until RunPageClean has returned. It must also be set before that call.
    static_cast<TRegScanTask*>(task)->Backup = backup.get();
  }
  TCleanProgress progress;
  RunPageClean(machine, *task, progress, nullptr);
  // Read from the same lists after the clean, so the entries still there now bring the reason they
  // were kept.
  std::vector<TListed> after;
  for (int i = 0; i < task->CategoryCount(); ++i)
    for (TListed& l : Listed(page, *task, i)) after.push_back(std::move(l));
  std::vector<std::string> removed, kept;
  for (const TListed& b : before) {
    // An entry counts as removed when its address is no longer listed. With A, B and C before and
    // only B after, A and C go to removed and B to kept. This needs the clean to leave a kept
    // entry at its address: a copy of it would show up as removed.
    bool stayed = false;
    for (const TListed& a : after)
      if (a.Entry == b.Entry) {
        stayed = true;
        // Uses the later listing's JSON and reason, as the reason in the earlier one was read
        // before the clean ran.
        kept.push_back(JsonObject().AddRaw("entry", a.Json).Add("reason", a.Reason).Text());
      }
    if (!stayed) removed.push_back(b.Json);
  }
  JsonObject result;
  result.AddRaw("removed", JsonArrayLines(removed)).AddRaw("kept", JsonArrayLines(kept));
  if (page == kCleanerPageRegistry) {
    // Both fields are always present for the registry, with null for an empty text, so a script
    // need not test whether they exist.
    if (progress.BackupFile.empty())
      result.AddNull("backup");
    else
      result.Add("backup", progress.BackupFile);
    if (progress.BackupError.empty())
      result.AddNull("error");
    else
      result.Add("error", progress.BackupError);
  } else {
    std::vector<std::string> skipped;
    for (int i = 0; i < task->CategoryCount(); ++i)
      for (std::string& s : SkippedJson(page, *task, i, true)) skipped.push_back(std::move(s));
    result.AddRaw("skipped", JsonArrayLines(skipped));
  }
  // Printed before the exit code is chosen, so a caller gets the full result even when the clean
  // failed or was partial.
  ConsoleOut(result.Text() + "\n");
  // Tested before the kept entries are counted, so that a failed backup is reported with its own
  // reason.
  if (!progress.BackupError.empty())
    return ReportError(kDriver, "registry clean", WideToUtf8(progress.BackupError) + "; nothing was removed");
  // Also the result when the scan found nothing, as nothing was kept then.
  if (kept.empty()) return kExitDone;
  // With three entries found, one kept gives the partial code and all three kept give the error
  // code.
  return removed.empty() ? kExitError : kExitPartial;
}

int CmdEstimate(const Args& args) {
  if (args.size() < 2) return UsageError(kDriver, "estimate: missing command (show)");
  if (args[1] != L"show") return UnknownCommand(kDriver, args[1]);
  if (args.size() > 2) return UsageError(kDriver, "estimate show: too many arguments");
  // Selected before CurrentProduct is used, because the registry path below is built from it.
  SelectProductProfile(L"TarnwellUninstaller");
  guard::TRegistryDoorStore registry;
  std::vector<std::wstring> lines;
  // A failed load is not an error of the command: it is told by "loaded" being false, and the exit
  // code is still 0.
  const bool loaded = LoadProgressEstimate(registry, CurrentProduct.RegistryPath + L"\\EstimateProgress",
                                           kEstimateValueName, kEstimateSignature, lines);
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(JsonStringLiteral(line));
  std::string array = "[";
  // A comma goes in front of each text but the first, so two lines give ["a","b"] and none gives
  // [], which is valid JSON too.
  for (size_t i = 0; i < texts.size(); ++i) array += (i ? "," : "") + texts[i];
  array += "]";
  ConsoleOut(JsonObject().Add("loaded", loaded).AddRaw("lines", array).Text() + "\n");
  return kExitDone;
}

int Main(const Args& args) {
  if (args.empty()) return UsageError(kDriver, "missing PAGE (registry, evidence, junk) or estimate");
  // Has to come before PageOf, which knows only the three pages and would give -1 for this word.
  if (args[0] == L"estimate") return CmdEstimate(args);
  const int page = PageOf(args[0]);
  if (page < 0) return UnknownCommand(kDriver, args[0]);
  return CmdPage(page, args);
}

}  // namespace

// Main gets the arguments without the program's name: its args[0] is already the page.
TW_DRIVER_MAIN_FOR(kDriver, Main)
