// `uninstall-cli classify <target>`: the preparation of a complete
// uninstall as the page runs it: the target's class, its folders (and the
// folder of a file target the scope rule would not take whole, with its
// reason), its related names and the installed program it belongs to, as
// JSON.
#include "apps/uninstall-cli/commands.h"
#include "apps/uninstall-cli/scan_seams.h"
#include "base/console.h"
#include "base/text.h"
#include "shell/programs/programs_json.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace apps {

int PrintRefusal(const std::wstring& what, const std::wstring& reason) {
  ConsoleOut("{\"refused\":true,\"reason\":" + JsonStringLiteral(reason) + "}\n");
  return ReportError(kDriver, what, L"refused: " + reason, kExitRefused);
}

namespace {

std::string JsonList(const std::vector<std::wstring>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ',';
    out += JsonStringLiteral(lines[i]);
  }
  return out + "]";
}

}  // namespace

int CmdClassify(const Args& args) {
  for (const auto& a : args)
    if (a.rfind(L"--", 0) == 0) return UnknownCommand(kDriver, a);
  if (args.size() != 1) return UsageError(kDriver, "classify takes one target");
  ScanSeamsWin32 seams;
  TAIScanTask task(*Win32ScanTaskHost(), 0, seams.Seams());
  task.TargetPath = args[0];
  task.ConfirmTarget(nullptr);
  if (!task.Refusal.empty()) return PrintRefusal(L"classifying " + args[0], task.Refusal);
  if (!task.Missing.empty()) return ReportError(kDriver, L"classifying " + args[0], task.Missing);
  std::string out = "{\"class\":" + std::to_string(task.TargetClassFound) + ",\"refused\":false";
  out += ",\"target_folders\":" + JsonList(task.TargetFolders);
  out += ",\"skipped\":[";
  for (size_t i = 0; i < task.SkippedScopes.size(); ++i)
    out += std::string(i ? "," : "") + "{\"folder\":" + JsonStringLiteral(task.SkippedScopes[i].Folder) +
           ",\"reason\":" + JsonStringLiteral(task.SkippedScopes[i].Reason) + "}";
  out += "]";
  out += ",\"related_names\":" + JsonList(task.RelatedNames);
  out += ",\"uninstall_entry\":";
  out += task.UninstallEntryCount > 0 ? ProgramRecordToJson(task.UninstallRecordKey, task.UninstallRecord) : "null";
  ConsoleOut(out + "}\n");
  return kExitDone;
}

}  // namespace apps
