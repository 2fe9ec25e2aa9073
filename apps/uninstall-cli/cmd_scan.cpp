// `uninstall-cli scan <target> [--name ProgramName] [--stop-after n]`: the
// complete uninstall's scan as the page runs it, its findings as JSON in
// the order they were found.
#include <cwchar>

#include "apps/uninstall-cli/commands.h"
#include "apps/uninstall-cli/scan_seams.h"
#include "base/console.h"
#include "base/path_text.h"
#include "base/text.h"
#include "shell/helpers/path_canon.h"
#include "shell/programs/programs_json.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;

namespace apps {

namespace {

// Stops at the n-th report, as the processing dialog's Cancel would.
class TCliScanTask : public TAIScanTask {
 public:
  using TAIScanTask::TAIScanTask;
  // The base method runs first, so its own work on the report is done even for the one that ends
  // the scan. With stopAfter 3, the first two calls return the base's answer; the third brings
  // reports to 3, requests the stop and returns true, as does any later call.
  bool ScanInterActRouter(const std::wstring& text, bool force) override {
    const bool stop = TAIScanTask::ScanInterActRouter(text, force);
    if (stopAfter > 0 && ++reports >= stopAfter) {
      RequestStop();
      return true;
    }
    return stop;
  }
  // Zero means no limit, and reports are then not counted either.
  long long stopAfter = 0;
  long long reports = 0;
};

// The file or folder name without its extension.
std::wstring DefaultProgramName(const std::wstring& target) {
  std::wstring name = ScanFileName(CanonicalPath(target));
  const size_t dot = name.rfind(L'.');
  // Only the last dot counts: Tool.v2.exe gives Tool.v2, and a folder named Tool 2.5 gives Tool 2.
  // A name whose only dot comes first, such as .config, stays whole, since cutting there would
  // leave nothing.
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

int CmdScan(const Args& args) {
  std::wstring target, name;
  bool haveName = false;
  long long stopAfter = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--name") {
      if (i + 1 == args.size()) return UsageError(kDriver, "--name needs a program name");
      name = args[++i];
      // Kept apart from the text so that an empty --name is passed on as given and does not fall
      // back to the default name.
      haveName = true;
    } else if (args[i] == L"--stop-after") {
      if (i + 1 == args.size()) return UsageError(kDriver, "--stop-after needs a number");
      const std::wstring& n = args[++i];
      wchar_t* end = nullptr;
      stopAfter = std::wcstoll(n.c_str(), &end, 10);
      // The end pointer must reach the closing null, so 12x is rejected although wcstoll reads 12
      // from it; 0 and negative numbers fail the last test.
      if (n.empty() || *end != 0 || stopAfter < 1)
        return UsageError(kDriver, "--stop-after needs a number of reports from 1 up, not '" + WideToUtf8(n) + "'");
    } else if (args[i].rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, args[i]);
    } else if (target.empty()) {
      target = args[i];
    } else {
      return UsageError(kDriver, "scan takes one target");
    }
  }
  if (target.empty()) return UsageError(kDriver, "scan needs a target");
  // Declared before the task, which is built from its seams, so it is also destroyed after the
  // task.
  ScanSeamsWin32 seams;
  TCliScanTask task(*Win32ScanTaskHost(), 0, seams.Seams());
  task.TargetPath = target;
  task.ProgramName = haveName ? name : DefaultProgramName(target);
  task.stopAfter = stopAfter;
  // Runs before StartScan because its verdict decides whether to scan at all: a text in Refusal or
  // in Missing ends the command here, and the two take different routes to their exit code.
  task.ConfirmTarget(nullptr);
  if (!task.Refusal.empty()) return PrintRefusal(L"scanning " + target, task.Refusal);
  if (!task.Missing.empty()) return ReportError(kDriver, L"scanning " + target, task.Missing);
  task.StartScan(nullptr);

  // Whatever was found up to a stop is printed in the same form as a full scan, and also ends with
  // kExitDone.
  std::string out = "{\"class\":" + std::to_string(task.TargetClassFound) +
                    ",\"refused\":false,\"program_name\":" + JsonStringLiteral(task.ProgramName) + ",\"files\":[";
  for (size_t i = 0; i < task.FileItems.size(); ++i) {
    const tAG_RegData& f = *task.FileItems[i];
    out += i ? ",\n" : "\n";
    out += "{\"description\":" + JsonStringLiteral(f.Description) + ",\"path\":" + JsonStringLiteral(f.Paths[0]) +
           ",\"size\":" + std::to_string(f.Size) + "}";
  }
  out += task.FileItems.empty() ? "]" : "\n]";
  out += ",\"registry\":[";
  for (size_t i = 0; i < task.RegistryItems.size(); ++i) {
    const tAG_RegData& r = *task.RegistryItems[i];
    out += i ? ",\n" : "\n";
    out += "{\"description\":" + JsonStringLiteral(r.Description) +
           ",\"related_text\":" + JsonStringLiteral(r.RelatedText) + ",\"locations\":[";
    // Roots, Paths, KeyFlags and ValueNames are parallel lists: position k in each describes one
    // location, so they must stay equally long.
    for (size_t k = 0; k < r.Paths.size(); ++k) {
      if (k) out += ",";
      // A location that is a whole key gets null as its value, which keeps it distinct from a
      // registry value whose name is the empty string.
      out += "{\"key\":" + JsonStringLiteral(RegKeyText(r.Roots[k], r.Paths[k])) +
             ",\"value\":" + (r.KeyFlags[k] ? std::string("null") : JsonStringLiteral(r.ValueNames[k])) + "}";
    }
    out += "]}";
  }
  out += task.RegistryItems.empty() ? "]}\n" : "\n]}\n";
  ConsoleOut(out);
  return kExitDone;
}

}  // namespace apps
