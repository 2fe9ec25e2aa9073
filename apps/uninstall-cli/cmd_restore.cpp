// The restore centre from the command line: `backups`, `restore`,
// `restore-info`, `rmbackup` and `fullbackup` over a backup tree
// (`--backup-root DIR`, default the BackUpDir beside this program).
#include "apps/uninstall-cli/commands.h"
#include "base/console.h"
#include "base/path_text.h"
#include "base/text.h"
#include "shell/programs/programs_json.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/restore/win32/restore_engine.h"
using namespace base;
using namespace uninstall;

namespace apps {

namespace {

// Five backup subcommands share one path: the words are parsed into an argument record, a restore
// engine is built over the chosen backup root, and the engine does the work on the backups.
// Commands that take a backup by name first turn it into a row with a lookup that goes through the
// same page listing that `backups` prints. Results go out as one JSON object, and the exit code
// then tells complete, partial and failed work apart. Parsing has to come first, because the
// engine takes its root from the parsed record.
struct RestoreArgs {
  std::wstring root = DefaultBackupRoot();
  std::vector<std::wstring> words;
  // No is the starting answer, so replacing something that exists needs an explicit --replace.
  TReplaceAnswer replace = TReplaceAnswer::No;
  bool force = false;
  TBackupPage page = kPageUninstall;
};

// The names serve twice, as the words --page accepts and as the JSON keys of `backups`, and their
// order here is the order of those keys. They are written between quotes without escaping, so a
// new name must hold no quote or backslash.
const struct {
  const wchar_t* name;
  TBackupPage page;
} kPages[] = {
    {L"registry", kPageRegistry}, {L"junk", kPageJunk}, {L"duplicate", kPageDuplicate}, {L"uninstall", kPageUninstall}};

// -1 parsed; else the exit code of the usage error.
int Parse(const Args& args, RestoreArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--backup-root" || a == L"--replace" || a == L"--page") {
      // Checked before ++i moves on, so an option that ends the command line is a usage error and
      // not a read past the end. The word after the option is taken as it stands, even when it
      // starts with two dashes; a repeated option keeps its last value.
      if (i + 1 == args.size()) return UsageError(kDriver, WideToUtf8(a) + " needs a value");
      const std::wstring& v = args[++i];
      if (a == L"--backup-root") {
        out.root = v;
      } else if (a == L"--replace") {
        if (v == L"yes")
          out.replace = TReplaceAnswer::Yes;
        else if (v == L"no")
          out.replace = TReplaceAnswer::No;
        else if (v == L"all")
          out.replace = TReplaceAnswer::All;
        else if (v == L"cancel")
          out.replace = TReplaceAnswer::Cancel;
        else
          return UsageError(kDriver, "--replace takes yes, no, all or cancel, not '" + WideToUtf8(v) + "'");
      } else {
        // The names in kPages differ, so at most one entry matches and the loop needs no break;
        // the flag separates no match from a page that equals the default.
        bool known = false;
        for (const auto& p : kPages)
          if (v == p.name) {
            out.page = p.page;
            known = true;
          }
        if (!known) return UsageError(kDriver, "--page takes registry, junk, duplicate or uninstall");
      }
    } else if (a == L"--force") {
      out.force = true;
    } else if (a.rfind(L"--", 0) == 0) {
      // rfind with position 0 tests only the start of the word. This branch must follow the known
      // options, or it would reject them too; a word with a single dash goes on to the plain
      // words.
      return UnknownCommand(kDriver, a);
    } else {
      out.words.push_back(a);
    }
  }
  return -1;
}

std::string RowJson(const TBackupRow& row) {
  return "{\"name\":" + JsonStringLiteral(row.Name) + ",\"path\":" + JsonStringLiteral(row.Path) +
         ",\"is_folder\":" + (row.IsFolder ? "true" : "false") + "}";
}

// Without a default label, a compiler that checks enum switches can point out an enumerator added
// later; the return after the switch covers a value outside the list.
const char* ImportName(TImportOutcome o) {
  switch (o) {
    case TImportOutcome::None: return "none";
    case TImportOutcome::Complete: return "complete";
    case TImportOutcome::Partial: return "partial";
    case TImportOutcome::Failed: return "failed";
  }
  return "none";
}

bool SameName(const std::wstring& a, const std::wstring& b) { return AsciiSameText(a, b); }

// A row by its name; a loose pair also by either file's name.
bool FindRow(RestoreEngine& engine, TBackupPage page, const std::wstring& name, TBackupRow& row) {
  // Rows are tried in the order the engine lists them and the first match wins. The row is copied
  // out because the list lives only as long as this loop; on false the caller's row is left
  // untouched.
  for (const TBackupRow& r : engine.ListRows(page)) {
    bool match = SameName(r.Name, name);
    // Only a row of the uninstall page that is not a folder gets the looser match: one named
    // Tool.zip also answers to Tool and Tool.Reg, so either half of the pair finds the same row.
    // Rows of the other pages can be named by their path instead.
    if (!match && page == kPageUninstall && !r.IsFolder)
      match = SameName(WithoutExtension(r.Name), name) || SameName(WithoutExtension(r.Name) + L".zip", name) ||
              SameName(WithoutExtension(r.Name) + L".Reg", name);
    if (!match && page != kPageUninstall) match = SameName(r.Path, name);
    if (match) {
      row = r;
      return true;
    }
  }
  return false;
}

std::string PathsWithReasons(const std::vector<TRemovalKept>& list, const char* pathKey) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ",";
    out += "{\"" + std::string(pathKey) + "\":" + JsonStringLiteral(list[i].Path) +
           ",\"reason\":" + JsonStringLiteral(list[i].Reason) + "}";
  }
  return out + "]";
}

// The JSON goes out before the outcome is judged, so a caller can read what came back and what was
// kept even when the exit code reports a failure.
int ReportRestore(const std::wstring& what, const TSetRestore& r) {
  ConsoleOut("{\"restored\":" + JsonStringList(r.Restored) + ",\"kept\":" + PathsWithReasons(r.Kept, "path") +
             ",\"import\":\"" + ImportName(r.Import) + "\",\"set_removed\":" + (r.SetRemoved ? "true" : "false") +
             ",\"services_restored\":" + JsonStringList(r.ServicesRestored) +
             ",\"services_after_restart\":" + PathsWithReasons(r.ServicesAfterRestart, "name") + "}\n");
  if (r.SetRemoved) return kExitDone;
  // Separates exit 1 from exit 2. With no file restored and an import that is None or Failed,
  // nothing was achieved and the result is kExitError; with no file restored but a Partial import,
  // something did change and it is kExitPartial.
  const bool nothing =
      r.Restored.empty() && r.Import != TImportOutcome::Complete && r.Import != TImportOutcome::Partial;
  std::wstring why = r.Cancelled ? L"cancelled; " : L"";
  why += std::to_wstring(r.Kept.size());
  why += L" item(s) not restored (see \"kept\"); the backup is kept";
  return ReportError(kDriver, what, why, nothing ? kExitError : kExitPartial);
}

}  // namespace

int CmdBackups(const Args& args) {
  RestoreArgs a;
  // Parse gives -1 for success because 0 and up are exit codes; testing for non-zero instead would
  // end the command after a good parse.
  if (int rc = Parse(args, a); rc >= 0) return rc;
  if (!a.words.empty()) return UsageError(kDriver, "backups takes no arguments");
  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, a.root);
  std::string out = "{";
  for (size_t p = 0; p < std::size(kPages); ++p) {
    // The comma goes before every entry but the first, so a page without backups still gives valid
    // JSON, such as "junk":[] between its neighbours.
    if (p) out += ",";
    out += "\"";
    out += WideToUtf8(kPages[p].name);
    out += "\":[";
    const auto rows = engine.ListRows(kPages[p].page);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) out += ",";
      out += RowJson(rows[i]);
    }
    out += "]";
  }
  ConsoleOut(out + "}\n");
  return kExitDone;
}

int CmdRestore(const Args& args) {
  RestoreArgs a;
  if (int rc = Parse(args, a); rc >= 0) return rc;
  if (a.words.size() != 1) return UsageError(kDriver, "restore takes one backup name");
  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, a.root);
  // Nobody is asked at the console: every question of the engine gets the one answer from
  // --replace. The lambda holds a reference to the parsed arguments, which are declared before the
  // engine and so outlive it.
  engine.AskReplace = [&](const TReplaceQuestion&) { return a.replace; };
  TBackupRow row;
  // The lookup is fixed to the uninstall page, whatever --page says.
  if (!FindRow(engine, kPageUninstall, a.words[0], row))
    return ReportError(kDriver, L"restoring " + a.words[0], L"no such backup in " + engine.SmartScanFolder());
  return ReportRestore(L"restoring " + a.words[0], engine.RestoreBackup(row));
}

int CmdRestoreInfo(const Args& args) {
  RestoreArgs a;
  if (int rc = Parse(args, a); rc >= 0) return rc;
  if (a.words.size() != 1) return UsageError(kDriver, "restore-info takes one .info file");
  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, a.root);
  engine.AskReplace = [&](const TReplaceQuestion&) { return a.replace; };
  wchar_t full[32768];
  // A relative name is resolved against the current directory before the engine sees it. On
  // success the call returns the length without the closing null, and for a buffer that is too
  // small the size it needs, so 0 and anything from 32768 up both mean that the buffer holds no
  // usable path.
  const DWORD n = ::GetFullPathNameW(a.words[0].c_str(), 32768, full, nullptr);
  if (n == 0 || n >= 32768) return ReportError(kDriver, L"restoring " + a.words[0], L"not a usable path");
  return ReportRestore(L"restoring " + a.words[0], engine.RestoreInfoFiles(full));
}

int CmdRmBackup(const Args& args) {
  RestoreArgs a;
  if (int rc = Parse(args, a); rc >= 0) return rc;
  if (a.words.size() != 1) return UsageError(kDriver, "rmbackup takes one backup name");
  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, a.root);
  TBackupRow row;
  // The page that was searched must also be the one passed to RemoveBackup below, since the row
  // came from that page's list. Without --page both are the uninstall page.
  if (!FindRow(engine, a.page, a.words[0], row))
    return ReportError(kDriver, L"removing backup " + a.words[0], L"no such backup");
  std::wstring error;
  if (!engine.RemoveBackup(a.page, row, error)) return ReportError(kDriver, L"removing backup " + a.words[0], error);
  // The row is this function's own copy, so it can still be printed after the backup it describes
  // is gone.
  ConsoleOut("{\"removed\":" + RowJson(row) + "}\n");
  return kExitDone;
}

int CmdFullBackup(const Args& args) {
  RestoreArgs a;
  if (int rc = Parse(args, a); rc >= 0) return rc;
  if (a.words.size() > 1) return UsageError(kDriver, "fullbackup takes at most one folder");
  TJobContext job;
  TRemovalFsWin32 fs;
  RestoreEngine engine(job, fs, a.root);
  std::wstring file;
  // An empty folder string leaves the choice of place to the engine. The engine reports the path
  // through `file`, which both the error message and the JSON use.
  const RegExportResult r = engine.FullBackup(a.words.empty() ? std::wstring() : a.words[0], a.force, file);
  // There are three endings: an error text or FileError is a failure, Done is a complete export,
  // and any other status still prints the file but with "complete":false and kExitPartial. A
  // FileError without a text gets the fallback wording.
  if (!r.error.empty() || r.status == RegExportStatus::FileError)
    return ReportError(kDriver, L"backing up the registry to " + file, r.error.empty() ? L"cannot write" : r.error);
  ConsoleOut("{\"file\":" + JsonStringLiteral(file) +
             ",\"complete\":" + (r.status == RegExportStatus::Done ? "true" : "false") + "}\n");
  return r.status == RegExportStatus::Done ? kExitDone : kExitPartial;
}

}  // namespace apps
