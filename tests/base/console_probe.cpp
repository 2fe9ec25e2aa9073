// A console driver that writes known bytes, so a test can check from outside
// the process that stdout keeps "\n" line ends and carries UTF-8 (a
// text-mode stdout on Windows would write "\r\n").
#include <stdexcept>

#include "base/console.h"
using namespace base;

namespace {
int Probe(const std::vector<std::wstring>& args) {
  ConsoleOut(L"a\n\u00E9\n");
  ConsoleErr(L"err\n");
  if (!args.empty() && args[0] == L"throw") throw std::runtime_error("probe failure");
  return kExitPartial;
}
}  // namespace

TW_DRIVER_MAIN(Probe)
