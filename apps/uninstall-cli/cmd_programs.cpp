// `uninstall-cli programs [--hide-updates] [--hide-invalid]`: the
// installed-program list as the programs page loads it (paths resolved),
// filtered as the page's two filters say, as one JSON document on stdout.
// The array's order is the page's item numbers.
#include <string>
#include <vector>

#include "apps/uninstall-cli/commands.h"
#include "apps/uninstall-cli/program_list.h"
#include "base/console.h"
#include "base/text.h"
#include "shell/programs/programs_json.h"
#include "uninstall/programs/program_filter.h"
using namespace base;
using namespace uninstall;
using namespace shell;

namespace apps {

int CmdPrograms(const Args& args) {
  bool hideUpdates = false, hideInvalid = false;
  for (const std::wstring& a : args) {
    if (a == L"--hide-updates") {
      hideUpdates = true;
    } else if (a == L"--hide-invalid") {
      hideInvalid = true;
    } else if (a.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, a);
    } else {
      return UsageError(kDriver, "programs takes no arguments, only --hide-updates and --hide-invalid");
    }
  }
  TInstalledList installed;
  FilterProgramList(installed.list, hideUpdates, hideInvalid, installed.fs);
  ConsoleOut(ProgramsToJson(installed.list));
  return kExitDone;
}

}  // namespace apps
