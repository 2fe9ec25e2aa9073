// `uninstall-cli remove <target> [--backup-root DIR] [--name N] [--no-reg-backup]
// [--no-file-backup] [--zip] [--in-use continue|cancel|close]`: the complete
// uninstall's scan, then the removal of everything it found, each item only
// after its backup; "close" answers the in-use warning as its "Close Open
// files & Continue" does.
#include "apps/uninstall-cli/commands.h"
#include "apps/uninstall-cli/scan_seams.h"
#include "base/console.h"
#include "base/path_text.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "shell/programs/programs_json.h"
#include "tools/remover/win32/in_use_search.h"
#include "uninstall/remove/win32/removal_executor.h"
#include "uninstall/remove/win32/removal_fs_win32.h"
#include "uninstall/win32/in_use_holders.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;

namespace apps {

namespace {

// Serves both the kept files and the kept registry items, so "path" can also be the path of a
// registry item.
std::string KeptJson(const std::vector<TRemovalKept>& kept) {
  std::string out = "[";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += ",";
    out += "{\"path\":" + JsonStringLiteral(kept[i].Path) + ",\"reason\":" + JsonStringLiteral(kept[i].Reason) + "}";
  }
  return out + "]";
}

// Trailing backslashes go first, or ExtractFileName would find nothing after the last one. Then
// the last extension is cut: "C:\Apps\Tool.v2.exe" gives "Tool.v2". A name whose only dot comes
// first, such as ".config", stays whole.
std::wstring ProgramNameOf(const std::wstring& target) {
  std::wstring name = StripTrailingBackslashes(target, TRootBackslash::Drop);
  name = ExtractFileName(name);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

std::string JsonStringList(const std::vector<std::wstring>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += JsonStringLiteral(items[i]);
  }
  return out + "]";
}

// Used wherever --backup-root is not given, by this command and by the entry commands alike.
std::wstring DefaultBackupRoot() { return RunningProgramFolder() + L"\\BackUpDir"; }

// What "close" did to each holder of a file in use.
std::string HoldersJson(const std::vector<std::wstring>& paths, const std::vector<TInUseRelease>& released) {
  std::string out = "[";
  for (const TInUseRelease& r : released) {
    // `out` starts as "[" with length 1, so anything longer means that an object is already in
    // place and a comma is due.
    if (out.size() > 1) out += ",";
    // Holder.File is an index into `paths`, which must therefore be the same list the holders were
    // searched with. An index outside it yields an empty path.
    out += "{\"path\":" + JsonStringLiteral(r.Holder.File < paths.size() ? paths[r.Holder.File] : L"") +
           ",\"pid\":" + std::to_string(r.Holder.Pid) + ",\"image\":" + JsonStringLiteral(r.Holder.Image) +
           ",\"freed\":" + (r.Freed ? "true" : "false") + ",\"ended\":" + (r.Ended ? "true" : "false") +
           ",\"why\":" + JsonStringLiteral(r.Why) + "}";
  }
  return out + "]";
}

int CmdRemove(const Args& args) {
  std::wstring target, name, root = DefaultBackupRoot();
  TRemovalOptions options;
  bool cancelInUse = false, closeInUse = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    // Captures `i` by reference and moves it onto the value, so the outer loop goes on after it.
    // Null means the option was the last argument.
    auto value = [&](const char* what) -> const std::wstring* {
      if (i + 1 == args.size()) return nullptr;
      (void)what;
      return &args[++i];
    };
    if (a == L"--backup-root" || a == L"--name" || a == L"--in-use") {
      const std::wstring* v = value(nullptr);
      if (!v) return UsageError(kDriver, WideToUtf8(a) + " needs a value");
      if (a == L"--backup-root") root = *v;
      if (a == L"--name") name = *v;
      if (a == L"--in-use") {
        if (*v != L"continue" && *v != L"cancel" && *v != L"close")
          return UsageError(kDriver, "--in-use takes continue, cancel or close, not '" + WideToUtf8(*v) + "'");
        // Both flags are set on each --in-use, so the last one given wins, and "continue" clears
        // them both.
        cancelInUse = *v == L"cancel";
        closeInUse = *v == L"close";
      }
    } else if (a == L"--no-reg-backup") {
      options.BackupRegistry = false;
    } else if (a == L"--no-file-backup") {
      options.BackupFiles = false;
    } else if (a == L"--zip") {
      options.CompressBackup = true;
    } else if (a.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, a);
    } else if (target.empty()) {
      target = a;
    } else {
      return UsageError(kDriver, "remove takes one target");
    }
  }
  if (target.empty()) return UsageError(kDriver, "remove needs a target");
  // Tested after the loop so that the two options conflict in either order.
  if (options.CompressBackup && !options.BackupFiles)
    return UsageError(kDriver, "--zip packs the file backup: it cannot go with --no-file-backup");

  ScanSeamsWin32 seams;
  TAIScanTask task(*Win32ScanTaskHost(), 0, seams.Seams());
  task.TargetPath = target;
  // An explicit --name wins over the name derived from the target. It is set before the target is
  // confirmed and scanned, and goes into the removal options further down.
  task.ProgramName = name.empty() ? ProgramNameOf(target) : name;
  task.ConfirmTarget(nullptr);
  // The scan starts only when the target was neither refused nor missing; both ways out come
  // before anything is removed.
  if (!task.Refusal.empty()) return PrintRefusal(L"removing " + target, task.Refusal);
  if (!task.Missing.empty()) return ReportError(kDriver, L"removing " + target, task.Missing);
  task.StartScan(nullptr);

  TJobContext job;
  // Built after the scan from the task's folders and this program's own folder, then given to Run
  // along with the items found.
  const TProtectedTargets protect = MakeDenyList(seams.fs, task.Folders.AllFolders(), RunningProgramFolder(), job);
  TRemovalFsWin32 fs;
  RemovalExecutor executor(job, seams.registry, fs);
  // Filled by OnInUse and read by InUseReason and by the JSON at the end. The callbacks hold these
  // locals by reference, so they are valid only while this function runs.
  std::vector<TInUseRelease> released;
  std::vector<std::wstring> inUsePaths;
  executor.OnInUse = [&](const std::vector<std::wstring>& paths) {
    if (closeInUse) {
      // The paths are kept because each holder names its file by its index in this list. After
      // "close" the answer is still Continue, even if some holder could not be freed.
      inUsePaths = paths;
      released = ReleaseInUseHolders(tools::FindFileHolders(paths));
    }
    return cancelInUse ? TInUseAnswer::Cancel : TInUseAnswer::Continue;
  };
  // Gives the reason of the first holder that did not let go of this file, comparing paths without
  // regard to ASCII case. Without "close" `released` is empty and so is the reason.
  executor.InUseReason = [&](const std::wstring& path) {
    for (const TInUseRelease& r : released)
      if (!r.Freed && r.Holder.File < inUsePaths.size() && AsciiSameText(inUsePaths[r.Holder.File], path)) return r.Why;
    return std::wstring();
  };
  options.BackUpDir = root;
  options.ProgramName = task.ProgramName;
  options.GroupRoots = task.Folders.ProgramGroupRoots;
  options.ProgramFolders = task.TargetFolders;
  const TRemovalResult r = executor.Run(task.RegistryItems, task.FileItems, protect, options);
  // On an error no JSON is printed. The advice fits the refusal: a backup folder problem needs
  // both backups turned off or another root, a registry backup problem only --no-reg-backup.
  if (!r.Error.empty()) {
    std::wstring advice;
    if (r.Refusal == TBackupRefusal::Folder)
      advice =
          L" (--no-reg-backup --no-file-backup removes without a backup; or name a --backup-root you can write to)";
    if (r.Refusal == TBackupRefusal::Registry) advice = L" (--no-reg-backup removes without a registry backup)";
    return ReportError(kDriver, L"removing " + target, r.Error + L"; nothing was deleted" + advice);
  }
  ConsoleOut("{\"backup_base\":" + JsonStringLiteral(r.BackupBase) + ",\"in_use\":" + JsonStringList(r.InUse) +
             ",\"removed\":" + JsonStringList(r.Removed) + ",\"kept\":" + KeptJson(r.Kept) + ",\"registry_removed\":" +
             std::to_string(r.RegistryRemoved) + ",\"registry_kept\":" + KeptJson(r.RegistryKept) +
             ",\"services_deleted\":" + JsonStringList(r.ServicesDeleted) +
             ",\"in_use_holders\":" + HoldersJson(inUsePaths, released) + "}\n");
  // Only a cancel that came before any removal is reported as such. If something was already
  // removed, the result goes on to the AllGone test below.
  if (r.Cancelled && r.Removed.empty() && r.RegistryRemoved == 0)
    return ReportError(kDriver, L"removing " + target, L"cancelled: files in use; nothing was deleted");
  // Files and registry items are counted together: two kept files and one kept registry item read
  // "3 item(s) kept".
  if (!r.AllGone())
    return ReportError(kDriver, L"removing " + target,
                       std::to_wstring(r.Kept.size() + r.RegistryKept.size()) + L" item(s) kept (see \"kept\")",
                       kExitPartial);
  return kExitDone;
}

}  // namespace apps
