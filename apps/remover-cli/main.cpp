// remover-cli <command> [arguments]: the forcible remover, the shredder and
// the program mover from the command line, for tests and outside checks.
#include <windows.h>
#include <optional>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/json_writer.h"
#include "base/path_text.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/late_bound.h"
#include "framework/ui_job.h"
#include "guard/win32/long_form_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/path_canon.h"
#include "shell/programs/installed_programs.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "tools/remover/junction_request.h"
#include "tools/remover/mover_dialog.h"
#include "tools/remover/mover_plan.h"
#include "tools/remover/mover_rules.h"
#include "tools/remover/remover_passes.h"
#include "tools/remover/win32/mover_fs_win32.h"
#include "tools/remover/win32/remover_fs_win32.h"
using namespace base;
using namespace guard;
using namespace tools;
using namespace shell;

namespace {

// Handed to the usage and error helpers throughout, so the exit codes and JSON fields promised
// here have to be kept in step with RunPass, MoverList and MoverRun.
const DriverInfo kDriver{
    "remover-cli",
    "usage: remover-cli <command> [arguments]\n"
    "  delete [--force [--end-programs]] PATH...\n"
    "                                  deletes files and folders as the forcible remover does (a first\n"
    "                                  pass over the files, a second that deletes the folders); with\n"
    "                                  --force what stays is freed from the programs holding it open,\n"
    "                                  and a file a program runs is deleted at the next start, or with\n"
    "                                  --end-programs after that program is ended (never one the\n"
    "                                  system needs); prints {\"results\":[{\"path\",\"done\",\"reason\",\n"
    "                                  \"status\",\"freed_from\":[{\"pid\",\"image\"}],\"held_by\":[{\"pid\",\"image\",\"why\"}],\n"
    "                                  \"at_next_start\"}]}\n"
    "  shred [--level 0|1|2] [--multi-link skip|shred] PATH...\n"
    "                                  overwrites, renames and deletes files: level 0 one pass of spaces\n"
    "                                  (the default), 1 three passes, 2 seven; a file with other names\n"
    "                                  (hard links) is skipped unless --multi-link shred; prints\n"
    "                                  {\"results\":[{\"path\",\"done\",\"passes\",\"reason\"}]}\n"
    "  mover list [--app-folder DIR]   {\"movable\":[{\"name\",\"source\",\"size\"}],\n"
    "                                  \"moved\":[{\"name\",\"source\",\"move_to\"}],\n"
    "                                  \"refused\":[{\"name\",\"reason\"}] (the programs that may\n"
    "                                  not move, and why),\n"
    "                                  \"interrupted\": what was done about a move cut short, or null}\n"
    "  mover move NAME [--app-folder DIR]\n"
    "  mover back NAME [--app-folder DIR]\n"
    "                                  moves an installed program to an NTFS data drive behind a\n"
    "                                  junction, or back; prints {\"error\",\"text\",\"dest\"}\n"
    "  junction-request TARGET         the junction request for the full path TARGET, in hex\n"
    "Drive roots and the folders the system or this program needs are refused, and so is a\n"
    "program folder that is no scope to take whole (a folder every profile holds, another user's\n"
    "profile, the system's shared folders, a link or drive alias on its way). MovedAppList is\n"
    "the one beside this program, or in DIR. A move or move back that was cut short (its note\n"
    "MoveInProgress is beside MovedAppList) is finished by the next mover command before anything\n"
    "else. Exit codes: 0 done, 1 error (nothing changed; a failed move is rolled back), 2 partly\n"
    "done (also: a folder partly deleted, a file left for the next start), 3 refused, 64 usage.\n"};

using Args = std::vector<std::wstring>;

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

// One path argument's entry, and why it was refused or kept before any pass.
struct TArgument {
  // The path as the caller wrote it, which the results print back; Target.Path is the form that is
  // matched against the pass's list.
  std::wstring Typed;
  TRemoverTarget Target;
};

// Exit code of a pass over paths: 0 all done, 3 nothing done and every
// path refused, 1 nothing changed, 2 some done or changed.
int PassExit(size_t done, size_t changed, size_t refused, size_t total) {
  // Takes the tests in this order. With three paths: three done gives 0; one done and two refused
  // gives 2; none done, none changed and two refused gives 1, because 3 needs all of them refused.
  // The total is at least 1, since ParsePassArgs turns away an empty path list.
  if (done == total) return kExitDone;
  if (done == 0 && changed == 0) return refused == total ? kExitRefused : kExitError;
  return kExitPartial;
}

// Options then paths; false (usage already reported in `rc`) on a mistake.
struct TPassOptions {
  bool Force = false;
  bool EndPrograms = false;
  TShredLevel Level = TShredLevel::Quick;
  bool MultiLink = false;
  Args Paths;
};

// Reads options up to the first argument that does not start with two dashes; everything from
// there on is a path. So "delete a --force" names two paths, "a" and "--force", and forces
// nothing.
bool ParsePassArgs(const Args& args, bool shred, TPassOptions& o, int& rc) {
  const char* command = shred ? "shred" : "delete";
  size_t k = 0;
  for (; k < args.size(); ++k) {
    const std::wstring& a = args[k];
    // A bare "--" ends the options and is skipped itself, which lets a path that begins with two
    // dashes follow it.
    if (a == L"--") {
      ++k;
      break;
    }
    // A single-dash word such as "-x" is a path too. The loop stops with k on it, and the paths
    // are copied from k.
    if (a.size() < 2 || a[0] != L'-' || a[1] != L'-') break;
    if (!shred && a == L"--force") {
      o.Force = true;
    } else if (!shred && a == L"--end-programs") {
      o.EndPrograms = true;
    } else if (shred && (a == L"--level" || a == L"--multi-link")) {
      // Tested before k moves on, so the read of the value below stays inside args.
      if (k + 1 >= args.size()) {
        rc = UsageError(kDriver, std::string(command) + ": " + Utf8(a) + " needs a value");
        return false;
      }
      const std::wstring& v = args[++k];
      if (a == L"--level" && (v == L"0" || v == L"1" || v == L"2")) {
        // Only the one-character texts 0, 1 and 2 get here, so the subtraction gives 0 to 2. The
        // result is cast straight to the enum, whose numbering therefore has to follow the levels.
        o.Level = static_cast<TShredLevel>(v[0] - L'0');
      } else if (a == L"--multi-link" && (v == L"skip" || v == L"shred")) {
        o.MultiLink = v == L"shred";
      } else {
        rc = UsageError(kDriver, std::string(command) + ": " + Utf8(a) + " takes " +
                                     (a == L"--level" ? "0, 1 or 2" : "skip or shred") + ", not '" + Utf8(v) + "'");
        return false;
      }
    } else {
      rc = UnknownCommand(kDriver, a);
      return false;
    }
  }
  // Tested after the loop, so that the two options may come in either order.
  if (o.EndPrograms && !o.Force) {
    rc = UsageError(kDriver, "delete: --end-programs needs --force");
    return false;
  }
  o.Paths.assign(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
  if (o.Paths.empty()) {
    rc = UsageError(kDriver, std::string(command) + ": no PATH given");
    return false;
  }
  return true;
}

// Works in three rounds: prepare every argument, run the pass over the accepted ones, then walk
// the arguments again and pair each with its list entry. The results thus keep the order and
// number of the arguments, including those that were refused or missing and did not enter the
// list.
int RunPass(const Args& args, bool shred) {
  TPassOptions o;
  int rc = kExitDone;
  if (!ParsePassArgs(args, shred, o, rc)) return rc;
  const std::wstring verb = shred ? L"shred" : L"delete";
  TRemoverFsWin32 fs;
  const TRemoverProtection protect = RemoverProtectionOfThisSystem(RunningProgramFolder());
  std::vector<TArgument> arguments;
  TRemoverList list;
  for (const std::wstring& typed : o.Paths) {
    TArgument a{typed, PrepareRemoverTarget(fs, protect, typed, verb)};
    // Refused now rather than at the pass, so that it counts as refused.
    if (a.Target.Refusal.empty() && !a.Target.Missing && fs.ReachedThroughLink(a.Target.Path))
      a.Target.Refusal = RemoverLinkRefusal(a.Target.Path, verb);
    // Only what passed every check is put in the list, so the passes below do not see a refused or
    // missing path. The argument is kept either way, for its line in the results.
    if (a.Target.Refusal.empty() && !a.Target.Missing)
      list.AddPathToList(a.Target.Path, a.Target.IsFile, a.Target.Size);
    arguments.push_back(std::move(a));
  }
  fw::ThreadJob job;
  if (shred) {
    TShredOptions options;
    // A command line has nobody to ask, so with --multi-link shred the question about a file's
    // other names is answered yes for each file. Without it the option stays at its default.
    if (o.MultiLink)
      options.ConfirmMultiLink = [](const std::wstring&, uint32_t, const std::vector<std::wstring>&) { return true; };
    ShredSelected(list, o.Level, options, fs, protect, job);
  } else {
    // Both calls take the same list and the same options, files first and folders second. The
    // entries are read only after the second call, since a folder's outcome is not settled before
    // it.
    DeleteSelected(list, o.Force, fs, protect, job, o.EndPrograms);
    FinishDeletion(list, o.Force, fs, protect, job, o.EndPrograms);
  }
  std::vector<std::string> results;
  size_t done = 0, changed = 0, refused = 0;
  for (const TArgument& a : arguments) {
    const TRemoverEntry* entry = nullptr;
    // Searched by path, not by position, because refused and missing arguments have no entry. Two
    // arguments with the same Target.Path both get the last matching entry, so both report it and
    // both are counted.
    for (const TRemoverEntry& e : list.Items)
      if (!a.Target.Path.empty() && SameScanText(e.Path, a.Target.Path)) entry = &e;
    // The reason is chosen by rank: a refusal from the preparation, then a missing path, then what
    // the pass wrote in the entry.
    std::wstring reason = a.Target.Refusal;
    if (reason.empty() && a.Target.Missing) reason = L"no such file or folder";
    if (reason.empty() && entry) reason = entry->Reason;
    const bool isDone = entry && entry->Done;
    if (isDone) ++done;
    // Done is tested first, so a path counts as done or as changed but not both. A folder partly
    // deleted or a file left for the next start is a change, which makes the exit code 2 even when
    // nothing was done.
    if (!isDone && entry && (entry->Partly || entry->AtNextStart)) ++changed;
    // A refusal can come from the preparation or from the pass itself; both count once for the
    // path.
    if (!a.Target.Refusal.empty() || (entry && entry->Refused)) ++refused;
    JsonObject r;
    r.Add("path", a.Typed).Add("done", isDone);
    if (shred) r.Add("passes", entry ? entry->Passes : 0);
    // A done path hands over an empty text here, whatever reason its entry may still hold.
    r.AddTextOrNull("reason", isDone ? std::wstring() : reason);
    if (!shred) {
      std::vector<std::string> freed, held;
      if (entry)
        for (const TRemoverHolder& h : entry->Holders) {
          // Two separate questions rather than an either-or: a holder enters the freed list and
          // the held list each on its own answer.
          if (HolderFreed(h)) freed.push_back(JsonObject().Add("pid", h.Pid).Add("image", h.Image).Text());
          if (const std::wstring why = HolderKeepsWhy(h); !why.empty())
            held.push_back(JsonObject().Add("pid", h.Pid).Add("image", h.Image).Add("why", why).Text());
        }
      r.Add("status", entry ? RemoverStatusText(*entry) : reason)
          .AddRaw("freed_from", JsonArrayInline(freed))
          .AddRaw("held_by", JsonArrayInline(held))
          .Add("at_next_start", entry && entry->AtNextStart);
    }
    results.push_back(r.Text());
    // The return value is dropped on purpose: one path's error does not end the run, and the exit
    // code comes from the totals.
    if (!isDone) ReportError(kDriver, verb + L" " + a.Typed, reason);
  }
  ConsoleOut(JsonObject().AddRaw("results", JsonArrayLines(results)).Text() + "\n");
  return PassExit(done, changed, refused, arguments.size());
}

int CmdDelete(const Args& args) { return RunPass(args, false); }
int CmdShred(const Args& args) { return RunPass(args, true); }

// Builds the request and prints it without touching the disk here. An empty request is how the
// builder turns a target down, which becomes an error and not an empty line.
int CmdJunctionRequest(const Args& args) {
  if (args.size() != 1)
    return UsageError(kDriver,
                      args.empty() ? "junction-request: missing TARGET" : "junction-request: too many arguments");
  const std::vector<uint8_t> request = BuildJunctionRequest(args[0]);
  if (request.empty())
    return ReportError(kDriver, L"junction-request " + args[0], L"not a full path of a drive's folder, or too long");
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : request) {
    // High half first, so the byte 0x2F prints as "2f" and each byte takes two digits.
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  ConsoleOut(hex + "\n");
  return kExitDone;
}

// ---- mover

struct TMoverWorld {
  // What a move never takes, and the deny list the program folders are
  // judged by as scopes.
  std::optional<TRemoverProtection> Protect;
  std::wstring AppFolder;
  // Derived from AppFolder. The recovery and the real move both build their TMoverFsWin32 from it.
  std::wstring ListPath;
  // What MovedAppList holds. It is loaded before the recovery, which takes it, and is later handed
  // to the move itself.
  TMovedAppList List;
  TUnInstList Programs;
  // The programs sorted into movable, moved and refused. MoverRun keeps a pointer into one of
  // these vectors during a move, so they must not be changed then.
  TMoverLists Lists;
  TMoveRecovery Recovery;
};

// Reads the installed programs and MovedAppList, after finishing a move
// that was cut short (each start does, as the window does); an error code
// when it cannot, else kExitDone.
int LoadMoverWorld(const std::wstring& appFolderArg, const std::wstring& what, TMoverWorld& w, TMoverFs& fs) {
  // The order of steps matters: the list is loaded before the recovery that needs it, and the
  // recovery ends before the programs are read and sorted, so that Lists describes the settled
  // state. On an early return w is only partly filled, and the callers stop there.
  const std::wstring own = RunningProgramFolder();
  // Without --app-folder the running program's own folder is used; a given folder is first turned
  // into its full long form. Either way it must exist, or nothing is loaded.
  w.AppFolder = appFolderArg.empty() ? own : TRemoverFsWin32().FullLongPath(appFolderArg);
  if (w.AppFolder.empty() || !fw::DirectoryExists(w.AppFolder))
    return ReportError(kDriver, what, L"the folder " + appFolderArg + L" does not exist");
  w.ListPath = MovedAppListPath(w.AppFolder);
  std::wstring why;
  if (!LoadMovedAppList(w.ListPath, w.List, why)) return ReportError(kDriver, what, L"MovedAppList: " + why);
  {
    // The callers made their fs with an empty path, as the list path is known only from here on,
    // so the recovery gets its own one, which lives just for this block.
    TMoverFsWin32 noteFs(w.ListPath);
    w.Recovery = RecoverInterruptedMove(noteFs, w.List);
  }
  // What the start found is said whatever the command then does.
  if (w.Recovery.Kind != TMoveRecovery::TKind::None) ReportError(kDriver, what, w.Recovery.Text);
  guard::TRegistryDoorStore registry;
  TProgramFsWin32 programFs;
  LoadInstalledPrograms({registry, programFs, nullptr}, w.Programs);
  TScanFsWin32 scanFs;
  // Filled before Lists, which is judged by its targets, and kept in w because MoverRun later
  // hands it to the move. A caller may dereference it only after this function returned kExitDone.
  w.Protect.emplace(RemoverProtectionOfThisSystem(own));
  // The program's own folder and AppFolder are both passed, because --app-folder can make them
  // differ.
  w.Lists = FillMoverLists(w.Programs, w.List, MoverFoldersFrom(scanFs, {own, w.AppFolder}), w.Protect->Targets(), fs);
  return kExitDone;
}

// Splits "NAME [--app-folder DIR]" (the option anywhere); false with the
// usage reported in `rc`.
bool ParseMoverArgs(const Args& args, size_t names, Args& positional, std::wstring& appFolder, int& rc,
                    const std::string& command) {
  // Accepts exactly `names` positional words, 0 for list and 1 for move and back. "Foo
  // --app-folder D:\X" and "--app-folder D:\X Foo" both give the name Foo and the folder D:\X. If
  // the option is repeated, the last folder counts.
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] == L"--app-folder") {
      if (k + 1 >= args.size()) {
        rc = UsageError(kDriver, command + ": --app-folder needs a folder");
        return false;
      }
      // Moving k here takes the folder out of the loop's sight; otherwise it would be counted as a
      // name.
      appFolder = args[++k];
    } else if (args[k].starts_with(L"--")) {
      // There is no "--" that ends the options here, unlike in ParsePassArgs, so any word that
      // starts with two dashes and is not --app-folder is rejected.
      rc = UnknownCommand(kDriver, args[k]);
      return false;
    } else {
      positional.push_back(args[k]);
    }
  }
  if (positional.size() != names) {
    rc = UsageError(kDriver, command + (positional.size() < names ? ": missing NAME" : ": too many arguments"));
    return false;
  }
  return true;
}

// Not purely a reading command: loading the world first finishes a move that was cut short, so a
// list can change the disk. That outcome is printed as "interrupted" and also decides the exit
// code.
int MoverList(const Args& args) {
  Args positional;
  std::wstring appFolder;
  int rc = kExitDone;
  if (!ParseMoverArgs(args, 0, positional, appFolder, rc, "mover list")) return rc;
  TMoverWorld w;
  // No list path is needed, because nothing is moved through this one; it only serves the sorting
  // of the programs.
  TMoverFsWin32 fs(L"");
  if (int e = LoadMoverWorld(appFolder, L"mover list", w, fs)) return e;
  fw::ThreadJob job;
  std::vector<std::string> movable, moved;
  // The size printed is the larger of the recorded and the measured one: 100 recorded and 250
  // measured gives 250. Each folder is measured on the spot, so a long list of large programs
  // takes time.
  for (const tAG_MovedAppData& p : w.Lists.Movable)
    movable.push_back(JsonObject()
                          .Add("name", p.Name)
                          .Add("source", p.SourcePath)
                          .Add("size", std::max(p.Size, MeasureProgramFolder(p.SourcePath, job)))
                          .Text());
  for (const tAG_MovedAppData& p : w.Lists.Moved)
    moved.push_back(JsonObject().Add("name", p.Name).Add("source", p.SourcePath).Add("move_to", p.MoveToPath).Text());
  std::vector<std::string> refused;
  for (const auto& [name, why] : w.Lists.Refused)
    refused.push_back(JsonObject().Add("name", name).Add("reason", why).Text());
  JsonObject out;
  out.AddRaw("movable", JsonArrayLines(movable)).AddRaw("moved", JsonArrayLines(moved));
  out.AddRaw("refused", JsonArrayLines(refused));
  if (w.Recovery.Kind == TMoveRecovery::TKind::None)
    out.AddNull("interrupted");
  else
    out.Add("interrupted", w.Recovery.Text);
  ConsoleOut(out.Text() + "\n");
  // A move cut short that could not be put right, or left a folder behind.
  using TKind = TMoveRecovery::TKind;
  // The lists were printed in any case, so this is exit code 2 and not an error. A recovery that
  // ended well and left no folder behind still gives 0.
  const bool unfinished = w.Recovery.Kind == TKind::Unusable || w.Recovery.Kind == TKind::Stranded;
  return unfinished || !w.Recovery.Leftover.empty() ? kExitPartial : kExitDone;
}

// Gives the first entry whose name matches by SameScanText, or null. The pointer leads into the
// caller's vector and holds only while that vector is unchanged.
const tAG_MovedAppData* FindByName(const std::vector<tAG_MovedAppData>& list, const std::wstring& name) {
  for (const tAG_MovedAppData& p : list)
    if (SameScanText(p.Name, name)) return &p;
  return nullptr;
}

// One routine for both directions: `back` selects the list that is searched, the status values and
// the function that does the work. The JSON is printed for any attempted move; an error found
// before that, such as an unknown name, prints none.
int MoverRun(const Args& args, bool back) {
  const std::string command = back ? "mover back" : "mover move";
  Args positional;
  std::wstring appFolder;
  int rc = kExitDone;
  if (!ParseMoverArgs(args, 1, positional, appFolder, rc, command)) return rc;
  const std::wstring& name = positional[0];
  const std::wstring what = Utf8ToWide(command) + L" " + name;
  TMoverWorld w;
  {
    // Used only while the world is loaded, since the list path is not known yet. The fs that does
    // the move is made further down, from w.ListPath.
    TMoverFsWin32 probe(L"");
    if (int e = LoadMoverWorld(appFolder, what, w, probe)) return e;
  }
  const tAG_MovedAppData* program = FindByName(back ? w.Lists.Moved : w.Lists.Movable, name);
  if (!program) {
    // The name is looked up in the opposite list and then among the refused programs, so that the
    // caller hears why it cannot be moved. Those two cases exit with 3; a name found nowhere is a
    // plain error.
    if (FindByName(back ? w.Lists.Movable : w.Lists.Moved, name))
      return ReportError(kDriver, what, back ? L"the program was not moved" : L"the program was moved already",
                         kExitRefused);
    for (const auto& [refusedName, why] : w.Lists.Refused)
      if (SameScanText(refusedName, name)) return ReportError(kDriver, what, why, kExitRefused);
    return ReportError(kDriver, what, L"no installed program of that name");
  }
  TMoverFsWin32 fs(w.ListPath);
  TMoverStatus status;
  // MoveBack and MoverState both carry the direction and must agree: true with 2 for a move back,
  // false with 1 for a move.
  status.MoveBack = back;
  status.MoverState = back ? 2 : 1;
  fw::ThreadJob job;
  TMoverSeams seams{fs, w.List, status, job, *w.Protect, LongFormOfPath, {}};
  const TMoveOutcome o = back ? MoveProgramBack(seams, *program) : MoveProgram(seams, *program);
  // Has to follow the move, because it takes the error code and the status text as the move left
  // them.
  const std::wstring text = MoveErrorMessage(o.Error, back, status.CurrentMoveText);
  JsonObject out;
  // Printed before the outcome is judged below, so a script gets the JSON for a refused or failed
  // move as well.
  out.Add("error", o.Error).Add("text", text);
  if (o.Dest.empty())
    out.AddNull("dest");
  else
    out.Add("dest", o.Dest);
  ConsoleOut(out.Text() + "\n");
  // The first test that fits decides the exit code, so the order counts: refused, files stranded
  // elsewhere, failed with a folder left over, failed cleanly, and last a move that worked but
  // left the old copy.
  if (!o.Refusal.empty()) return ReportError(kDriver, what, o.Refusal, kExitRefused);
  if (!o.Stranded.empty())
    return ReportError(kDriver, what, text + L" The program's files are whole in " + o.Stranded + L".", kExitPartial);
  // Either empty or a bracketed text with its own leading space, so it can be appended without a
  // further test.
  const std::wstring cause = o.Cause.empty() ? L"" : L" (" + o.Cause + L")";
  if (o.Error != 0 && !o.Leftover.empty())
    return ReportError(
        kDriver, what,
        text + cause + L" The program is where it was, but the folder " + o.Leftover + L" could not be removed.",
        kExitPartial);
  // Reached only when neither Stranded nor Leftover is set, which is what allows the text to say
  // that nothing was changed.
  if (o.Error != 0) return ReportError(kDriver, what, text + cause + L" Nothing was changed.");
  if (!o.Leftover.empty())
    return ReportError(kDriver, what, L"moved, but the old copy " + o.Leftover + L" could not be deleted",
                       kExitPartial);
  return kExitDone;
}

// The first word selects the subcommand and is cut off, so the functions below see only their own
// arguments.
int CmdMover(const Args& args) {
  if (args.empty()) return UsageError(kDriver, "mover: missing list, move or back");
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == L"list") return MoverList(rest);
  if (args[0] == L"move") return MoverRun(rest, false);
  if (args[0] == L"back") return MoverRun(rest, true);
  return UnknownCommand(kDriver, args[0]);
}

// RunCommand is given this table to find the function for a command word. A new command needs an
// entry here and its lines in the usage text above.
const DriverCommand kCommands[] = {
    {L"delete", CmdDelete},
    {L"shred", CmdShred},
    {L"mover", CmdMover},
    {L"junction-request", CmdJunctionRequest},
};

int Main(const Args& args) {
  // Before anything loads a library by name (the force library among them).
  fw::UseSafeDllSearch();
  return RunCommand(kDriver, kCommands, args);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Main)
