// uninstall-cli <command> [arguments]
#include "apps/uninstall-cli/commands.h"
using namespace base;

using namespace apps;

// Ties the subcommands into one console program: a table maps the typed command words to
// functions, and a small main function hands that table, the arguments and the driver description
// to the shared command runner. The description, defined here and declared extern in the header,
// is the one object all subcommands pass along when they report an error, so they speak with the
// same program name and usage. The text is only documentation: options, defaults and exit codes
// are decided in the subcommands, so a change there has to be repeated here by hand.
const DriverInfo apps::kDriver{
    "uninstall-cli",
    "usage: uninstall-cli <command> [arguments]\n"
    "  export [--ansi] [--force] <ROOT\\path> <file>     one key with its subkeys\n"
    "  export [--ansi] [--force] --all <file>            HKEY_USERS and HKEY_LOCAL_MACHINE\n"
    "  export [--ansi] [--force] --items <list> <file>   items: ROOT\\path or ROOT\\path<TAB>value, one a line\n"
    "  import <file>                                     a .reg file into the registry\n"
    "  programs [--hide-updates] [--hide-invalid]        the installed programs as JSON, in the\n"
    "                                                    programs page's order; the options\n"
    "                                                    hide Windows updates and entries\n"
    "                                                    without an uninstall command\n"
    "  find <text> [--match] [--fields LIST]\n"
    "                      searches the programs as the page lists them at first (both\n"
    "                      filters on): the text inside a field, or with --match the\n"
    "                      pattern *text* (? and * wildcards); LIST: name, company, version,\n"
    "                      desc, link, date, cmd, comma-separated (default name); prints\n"
    "                      {\"results\":[{\"item\",\"field\",\"field_name\",\"DisplayName\"}]},\n"
    "                      item being the program's place in 'programs --hide-updates\n"
    "                      --hide-invalid'\n"
    "  delete-entry <location> [--backup-root DIR]\n"
    "                      backs up every registry location of the program with that\n"
    "                      location (as 'programs' lists them) into DIR\\Reg Scan\\<date\n"
    "                      time>.Reg, then deletes them; prints {\"backup\",\"deleted\",\n"
    "                      \"missing\",\"kept\":[{\"location\",\"reason\"}],\"error\"}\n"
    "  fix-entries invalid|installer [--backup-root DIR] [--pace-ms N] <location>...\n"
    "                      the repair of uninstall entries: of the programs without an\n"
    "                      uninstall command (invalid) or of the Installer registrations\n"
    "                      (installer), those holding a location are backed up into one\n"
    "                      .Reg and their locations deleted, N ms apart (default 500);\n"
    "                      prints {\"backup\",\"removed\",\"left\",\"problems\",\"error\"}\n"
    "  run-uninstaller <location> [--timeout-s N]\n"
    "                      runs the uninstall command of the program with that location,\n"
    "                      shown, and waits until it and every process it started ended\n"
    "                      (at most N seconds); prints {\"started\",\"waited_ms\",\n"
    "                      \"followed_job\",\"exit_code\",\"error\"}\n"
    "  classify <target>                                 class, folders, related names and\n"
    "                                                    Uninstall entry of a program to remove;\n"
    "                                                    \"skipped\": the folder of a file target\n"
    "                                                    not taken whole, with its reason\n"
    "  scan <target> [--name N] [--stop-after n]         what the program left behind, as JSON;\n"
    "                                                    N: its registry name (default: the\n"
    "                                                    target's name without extension);\n"
    "                                                    --stop-after stops at the n-th report\n"
    "  remove <target> [--backup-root DIR] [--name N] [--no-reg-backup] [--no-file-backup]\n"
    "         [--zip] [--in-use continue|cancel|close]\n"
    "                      scans like scan and removes all it found, each item after its\n"
    "                      backup (files moved into a set folder, or with --zip packed\n"
    "                      into one archive); prints what was removed and what was kept;\n"
    "                      close frees the files in use from their holders first (never a\n"
    "                      process the system needs): \"in_use_holders\":[{\"path\",\"pid\",\n"
    "                      \"image\",\"freed\",\"ended\",\"why\"}]\n"
    "  backups [--backup-root DIR]                       the backups of the four pages\n"
    "                                                    (registry, junk, duplicate, uninstall)\n"
    "  restore [--backup-root DIR] [--replace yes|no|all|cancel] <name>\n"
    "                      restores an uninstall backup (its name, or either file name of\n"
    "                      a .zip/.Reg pair); the set is deleted only when all came back;\n"
    "                      services whose keys come back are registered again\n"
    "  restore-info [--replace yes|no|all|cancel] <file.info>\n"
    "                      restores the files an index names\n"
    "  rmbackup [--backup-root DIR] [--page registry|junk|duplicate|uninstall] <name>\n"
    "                      removes a backup (junk and duplicate: only its record)\n"
    "  fullbackup [--backup-root DIR] [--force] [folder]\n"
    "                      the whole registry to folder (default: DIR\\Reg Scan) as a\n"
    "                      .Reg named by the date and time\n"
    "  special-list                                      the built-in list of hard-to-remove\n"
    "                                                    programs, one row a line\n"
    "  help-request <request.json> --set-ini <file>\n"
    "                      checks and sends a help request as the request form does and,\n"
    "                      once sent, records it in the file's [Special Uninstall] sections;\n"
    "                      JSON keys: name, email, program, version, os, detail, attachment,\n"
    "                      and to replace the support server's settings host, port, mailbox,\n"
    "                      password, timeout_s (seconds a reply is awaited); prints\n"
    "                      {\"result\":\"OK\" or the cause,\"saved\":true|false}; exit 0 sent,\n"
    "                      1 not sent (nothing recorded), 3 incomplete (result: what is missing)\n"
    "  help-status --set-ini <file> --now <days>\n"
    "                      one tick of the request's 36-hour countdown at that time (days since\n"
    "                      1899-12-30, '.' or ','); prints {\"active\",\"time_left\",\n"
    "                      \"program_label\"} and records a request that has ended\n"
    "  check-target <path>                               would the complete uninstall take it:\n"
    "                      {\"accepted\",\"reason\",\"class\"}; exit 0 taken, 3 refused (this\n"
    "                      program, the running shell, anything in the Windows or a System\n"
    "                      folder however spelt, a path whose long form cannot be read, or\n"
    "                      what classify refuses), 1 when it does not exist\n"
    "  kill-by-image <path>...                           ends the processes whose executable is\n"
    "                      one of the files, never one the system needs nor this one:\n"
    "                      {\"ended\":[{\"pid\",\"image\"}],\"kept\":[{\"pid\",\"image\",\"refused\",\"why\"}]}\n"
    "                      (exit 3 when all kept were refused, 2 when some ended)\n"
    "  running [--show-all]                              the running-program picker's rows:\n"
    "                      {\"processes\":[{\"pid\",\"name\",\"image\",\"hidden\"}],\n"
    "                      \"services\":[{\"name\",\"image_path\",\"hidden\"}]}; hidden: made by\n"
    "                      the system's maker (shown with --show-all)\n"
    "DIR is the backup tree (default: BackUpDir beside this program). An existing\n"
    "file is replaced only when --replace or --force says so.\n"
    "ROOT is a long root name or HKCR, HKCU, HKLM, HKU, HKCC. An existing file is\n"
    "replaced only with --force. Exit codes: 0 done, 1 nothing done (error;\n"
    "classify, scan and remove: a target, or a shortcut's target, that does not\n"
    "exist), 2 partly done (remove: something kept; restore: not all restored, backup\n"
    "kept; delete-entry, fix-entries: a location kept; run-uninstaller: timed out),\n"
    "3 refused (classify, scan and remove: a drive root, a system folder, a folder\n"
    "holding one, anything in the Windows or a System folder or another user's\n"
    "profile, a target reached through a link, the running shell, or the\n"
    "uninstaller's own folder; delete-entry, fix-entries: a\n"
    "root, a key of fewer than two parts or a protected key), 64 usage. No entry\n"
    "is deleted unless its backup was written whole (else exit 1).\n"
    "import reads both forms (Windows Registry Editor Version 5.00 in UTF-16,\n"
    "REGEDIT4 in the system's code page) with CR LF, LF or CR line ends and\n"
    "';' or '#' comment lines. Not supported, each such line is rejected and\n"
    "counted: deleting keys ([-KEY]) or values (\"v\"=-), the Windows 3.1 form\n"
    "(REGEDIT without a version), short root names inside the file, and text\n"
    "after a value on its line (a ';' there is no comment). The header line is\n"
    "not checked. Values over 64 MiB and lines over 192 Mi characters are\n"
    "dropped and counted.\n"};

namespace {

// The word on the left is what the user types, and the function on the right receives the
// arguments that follow it. A new subcommand needs a declaration in commands.h, a row here and an
// entry in the usage text; nothing in this table ties a row to that text, so a renamed word has to
// be changed in both. Each function must have the signature the header gives them all: the
// argument list in, an exit code out. The rows follow the order of the declarations in the header,
// which makes the two lists easy to compare.
const DriverCommand kCommands[] = {
    {L"export", ExportCommand},
    {L"import", ImportCommand},
    {L"programs", CmdPrograms},
    {L"find", CmdFind},
    {L"delete-entry", CmdDeleteEntry},
    {L"fix-entries", CmdFixEntries},
    {L"run-uninstaller", CmdRunUninstaller},
    {L"classify", CmdClassify},
    {L"scan", CmdScan},
    {L"remove", CmdRemove},
    {L"backups", CmdBackups},
    {L"restore", CmdRestore},
    {L"restore-info", CmdRestoreInfo},
    {L"rmbackup", CmdRmBackup},
    {L"fullbackup", CmdFullBackup},
    {L"special-list", CmdSpecialList},
    {L"help-request", CmdHelpRequest},
    {L"help-status", CmdHelpStatus},
    {L"check-target", CmdCheckTarget},
    {L"kill-by-image", CmdKillByImage},
    {L"running", CmdRunning},
};

// Keeps no state and adds no handling of its own: the exit code of the runner is returned as it
// is, so the values chosen by a subcommand, such as kExitPartial for a restore that left something
// behind, are not changed at this level. The table is passed as an array and without a count, so
// adding a row needs no second edit here.
int Main(const Args& args) { return RunCommand(kDriver, kCommands, args); }

}  // namespace

// Stands outside the unnamed namespace, at global scope, where a program's entry point has to be.
// Main is still visible because an unnamed namespace can be used throughout its own source file,
// and kDriver is found through the using directive for apps at the top. The macro gets the same
// driver description that Main passes to the runner, so both levels work with one name and one
// usage text.
TW_DRIVER_MAIN_FOR(kDriver, Main)
