// `uninstall-cli special-list`, `help-request` and `help-status`: the
// built-in list of hard-to-remove programs, a help request checked, sent and
// recorded as the request form and the special-uninstall page do it, and one
// tick of the page's countdown.
#include <windows.h>
#include <cmath>
#include <string>

#include "apps/uninstall-cli/commands.h"
#include "base/console.h"
#include "base/date_time.h"
#include "base/path_text.h"
#include "base/stream.h"
#include "base/string_list.h"
#include "base/text.h"
#include "shell/programs/programs_json.h"
#include "shell/settings/win32/ini_file_store.h"
#include "shell/startup/product_profile.h"
#include "uninstall/special/help_request.h"
#include "uninstall/special/request_json.h"
#include "uninstall/special/request_state.h"
#include "uninstall/special/special_uninstall_list.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace apps {

namespace {

// Prints the built-in special-uninstall list, sends a help request, and shows how far the
// countdown of a recorded request has run. The two request commands meet only in the ini file
// given by --set-ini: one stores the request state there after sending, the other loads it,
// advances it to a given time and writes it back when the request has ended. Both check their
// arguments and paths before they touch that file, and both print their JSON before reporting a
// failure to save.
struct SpecialArgs {
  std::vector<std::wstring> words;
  std::wstring setIni;
  std::wstring now;
};

// -1 when parsed, else the exit code of the usage error already reported.
int Parse(const Args& args, SpecialArgs& a, bool takesNow) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& w = args[i];
    // When takesNow is false, --now fails this test and drops to the branch for unknown options,
    // so help-request rejects it.
    if (w == L"--set-ini" || (takesNow && w == L"--now")) {
      if (i + 1 >= args.size()) return UsageError(kDriver, WideToUtf8(w) + " needs a value");
      (w == L"--now" ? a.now : a.setIni) = args[++i];
    } else if (w.rfind(L"--", 0) == 0) {
      return UnknownCommand(kDriver, w);
    } else {
      a.words.push_back(w);
    }
  }
  // Tested after the loop because the option may stand anywhere among the words; an empty value
  // counts as missing.
  if (a.setIni.empty()) return UsageError(kDriver, "--set-ini FILE is required");
  return -1;
}

bool FullPath(const std::wstring& path, std::wstring& full) {
  wchar_t buffer[32768];
  const DWORD n = ::GetFullPathNameW(path.c_str(), 32768, buffer, nullptr);
  // A result of 32768 or more is the size needed and not a length, so the buffer must not be read
  // then. The caller's string changes only on success.
  if (n == 0 || n >= 32768) return false;
  full.assign(buffer, n);
  return true;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
  // test a missing path would pass for a folder. With it, a missing path is neither a folder nor a
  // file.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

int CmdSpecialList(const Args& args) {
  if (!args.empty()) return UsageError(kDriver, "special-list takes no arguments");
  TStringList list;
  FillSpecialUninstallList(list);
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += WideToUtf8(list[i]) + "\n";
  ConsoleOut(out);
  return kExitDone;
}

int CmdHelpRequest(const Args& args) {
  SpecialArgs a;
  if (int rc = Parse(args, a, false); rc >= 0) return rc;
  if (a.words.size() != 1) return UsageError(kDriver, "help-request takes one request file");
  const std::wstring& requestFile = a.words[0];

  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(requestFile);
  } catch (const Exception& e) {
    return ReportError(kDriver, L"reading " + requestFile, e.Message());
  }
  THelpRequestFile file;
  std::wstring error;
  // The view reads the stream's memory directly, without a copy, so `bytes` must not be changed or
  // destroyed while the parser runs.
  if (!ParseHelpRequestJson(std::string_view(reinterpret_cast<const char*>(bytes.Memory()), bytes.Bytes().size()), file,
                            error))
    return ReportError(kDriver, L"reading " + requestFile, error);

  // The request state goes beside whatever else the file holds; a folder
  // that is not there would take the mail but not the record of it.
  std::wstring setIni;
  if (!FullPath(a.setIni, setIni)) return ReportError(kDriver, L"opening " + a.setIni, L"not a usable path");
  if (IsFolder(setIni)) return ReportError(kDriver, L"opening " + a.setIni, L"it is a folder");
  // Needs the full path from above: a bare set.ini has no folder part to test. The file itself may
  // be absent, unlike in help-status.
  if (!IsFolder(ExtractFilePath(setIni)))
    return ReportError(kDriver, L"opening " + a.setIni, L"its folder does not exist");

  // The profile has to be chosen before the next lines read CurrentProduct.SupportMail as the
  // defaults for the mail settings.
  SelectProductProfile(L"TarnwellUninstaller");
  TIniFileStore store(setIni);
  TSupportMailSettings settings = LoadSupportMailSettings(store, CurrentProduct.SupportMail);
  // Applied after loading, so a setting in the request file wins over the stored one and the
  // product's default.
  ApplyRequestOverrides(file, settings);
  TJobContext job;
  const THelpRequestRun run = RunHelpRequest(file.request, settings, store, Now(), job);

  ConsoleOut("{\"result\":" + JsonStringLiteral(run.Result) + ",\"saved\":" + Bool(run.Saved) + "}\n");
  switch (run.Outcome) {
    case THelpRequestOutcome::Invalid: return ReportError(kDriver, L"checking the request", run.Result, kExitRefused);
    case THelpRequestOutcome::NotSent:
      return ReportError(kDriver, L"sending the request to " + settings.Host, run.Result);
    case THelpRequestOutcome::Sent:
      // The exit code of this report is dropped on purpose: the request has already gone out, so
      // the command still returns kExitDone, and "saved":false in the JSON carries the failure.
      if (!run.Saved) ReportError(kDriver, L"recording the request in " + a.setIni, L"the file could not be written");
      break;
  }
  return kExitDone;
}

int CmdHelpStatus(const Args& args) {
  SpecialArgs a;
  if (int rc = Parse(args, a, true); rc >= 0) return rc;
  if (!a.words.empty()) return UnknownCommand(kDriver, a.words[0]);
  if (a.now.empty()) return UsageError(kDriver, "--now DAYS is required");
  // NaN marks text that is no number, since 0 and negative counts are valid days too. It must be
  // tested with isnan, because NaN compares unequal even to itself. As an example, 1.5 means noon
  // on 1899-12-31.
  const TDateTime now = ParseDayCount(a.now, std::nan(""));
  if (std::isnan(now)) return UsageError(kDriver, "--now takes a day count (days since 1899-12-30)");
  std::wstring setIni;
  if (!FullPath(a.setIni, setIni) || !IsFile(setIni))
    return ReportError(kDriver, L"reading " + a.setIni, L"no such file");

  TIniFileStore store(setIni);
  TRequestState state = LoadRequestState(store);
  const TCountdownTick tick = CountdownTick(state, now);
  // The file is written only on the tick that ends the request; on any other tick the left side is
  // already true, SaveRequestState is not called, and the result counts as saved.
  const bool saved = !tick.wentIdle || SaveRequestState(store, state);
  ConsoleOut("{\"active\":" + Bool(tick.view.active) + ",\"time_left\":" + JsonStringLiteral(tick.view.timeLeft) +
             ",\"program_label\":" + JsonStringLiteral(tick.view.programLabel) + "}\n");
  if (!saved)
    return ReportError(kDriver, L"recording the end of the request in " + a.setIni, L"the file could not be written");
  return kExitDone;
}

}  // namespace apps
