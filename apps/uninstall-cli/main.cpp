// uninstall-cli <command> [arguments]
#include <cstring>

#include "apps/uninstall-cli/commands.h"
#include "base/console.h"

namespace {

struct Command {
  const wchar_t* name;
  int (*run)(const Args&);
  const char* usage;
};

const Command kCommands[] = {
    {L"export", ExportCommand,
     "  export [--ansi] <ROOT\\path> <file>     one key with its subkeys\n"
     "  export [--ansi] --all <file>            HKEY_USERS and HKEY_LOCAL_MACHINE\n"
     "  export [--ansi] --items <list> <file>   items: ROOT\\path or ROOT\\path<TAB>value, one a line\n"},
    {L"import", ImportCommand, "  import <file>                           a .reg file into the registry\n"},
    {L"programs", CmdPrograms, "  programs                                the installed programs as JSON\n"},
};

int Usage() {
  std::string text = "usage: uninstall-cli <command> [arguments]\n";
  for (const auto& c : kCommands) text += c.usage;
  ConsoleErr(text);
  return kExitUsage;
}

int Main(const Args& args) {
  if (args.empty()) return Usage();
  for (const auto& c : kCommands)
    if (args[0] == c.name) return c.run(Args(args.begin() + 1, args.end()));
  return Usage();
}

}  // namespace

TW_DRIVER_MAIN(Main)
