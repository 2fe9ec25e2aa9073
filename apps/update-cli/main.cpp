// update-cli check|update --app-folder <folder> --url <description-url>
// update-cli bench-download --url <url>
#include <windows.h>
#include <string>
#include <vector>

#include "apps/update-cli/bench_download.h"
#include "base/console.h"
#include "base/number.h"
#include "base/text.h"
#include "framework/application.h"
#include "framework/files.h"
#include "framework/threads.h"
#include "update/check_to_update.h"
#include "update/update_info.h"
using namespace base;

using namespace update;
using namespace apps;

// Names the program in its messages and holds the usage text. The exit codes listed there are a
// promise to callers, so a change to a return value in CheckCommand, UpdateCommand or Main has to
// be made here too.
const DriverInfo kDriver{"update-cli",
                         "usage: update-cli <command> --app-folder <folder> --url <description-url>\n"
                         "  check     fetch the update description and compare it with UpdateInfo.ini\n"
                         "            and the files in the folder\n"
                         "  update    check, then download, verify and install every offered item\n"
                         "  bench-download --url <url>   time the download and THTTPGet against a bare\n"
                         "            read loop\n"
                         "Output: one tab-separated record a line.\n"
                         "  check:  offer<TAB>name, refused<TAB>name<TAB>reason, last state<TAB>S<TAB>error<TAB>E\n"
                         "  update: item<TAB>name<TAB>status<TAB>text, last\n"
                         "          state<TAB>S<TAB>updated<TAB>n<TAB>failed<TAB>m\n"
                         "Exit codes: check 0 when the description was fetched, 1 when not;\n"
                         "update 0 when every item was updated, 2 when some were, 1 when none was or\n"
                         "the description was not fetched, 3 when items were refused and none offered;\n"
                         "1 when the folder does not exist (or, for update, holds no UpdateInfo.ini);\n"
                         "64 usage.\n"};

namespace {

// Main completes appFolder with its separator before a command runs, so the commands may append a
// file name directly.
struct Options {
  std::wstring appFolder;    // with a trailing separator
  std::wstring typedFolder;  // as the user gave it, for messages
  std::wstring url;
};

// args[0] is the command, so options start at 1. On false, exit holds the code to return; of a
// repeated option the last value wins.
bool ParseOptions(const std::vector<std::wstring>& args, Options& o, int& exit) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if ((a == L"--app-folder" || a == L"--url") && i + 1 < args.size()) {
      (a == L"--url" ? o.url : o.appFolder) = args[++i];
    } else if (a == L"--app-folder" || a == L"--url") {
      exit = UsageError(kDriver, WideToUtf8(a) + " needs a value");
      return false;
    } else {
      exit = UnknownCommand(kDriver, a);
      return false;
    }
  }
  return true;
}

void Out(const std::wstring& line) { ConsoleOut(line + L"\n"); }

std::wstring StateText(const tAG_TotalUpdateInfo& info) { return IntToStr(static_cast<int>(info.State.load())); }

// Pumps the GUI thread (the download's events come through it) until
// `done` or the record's run has ended.
template <typename Done>
void PumpUntil(Done done) {
  while (!done()) SleepAndPump(nullptr, 1);
}

// The check; false when the description could not be fetched.
bool Check(std::unique_ptr<tAG_TotalUpdateInfo>& info, const Options& o, const std::wstring& localIni) {
  // The folder part of the URL with its slash: a/b/c.ini gives a/b/. Without a slash rfind gives
  // npos, and npos + 1 wraps to 0, so site is empty.
  std::wstring site = o.url.substr(0, o.url.rfind(L'/') + 1);
  CreateUpdateInfo(info, o.appFolder, site, o.url);
  bool done = false;
  // Set before the check starts so that no state change is missed. The first call ends the wait;
  // the lambda holds a reference to the local done, so it has to be cleared before Check returns.
  info->OnStateChanged = [&](tAG_TotalUpdateInfo&) { done = true; };
  StartUpdateCheck(info, localIni, UpdateInfoAddress);
  PumpUntil([&] { return done; });
  info->OnStateChanged = nullptr;
  return info->ErrorCode == 0;
}

// Prints whatever the record holds, also after a failed fetch, and ends with the state line. The
// error text lives in the record, so ReportError comes before FreeUpdateInfo.
int CheckCommand(const Options& o) {
  std::unique_ptr<tAG_TotalUpdateInfo> info;
  const std::wstring localIni = o.appFolder + L"UpdateInfo.ini";
  bool fetched = Check(info, o, localIni);
  for (const auto& e : info->UpdateItems) Out(L"offer\t" + e.Name);
  for (const auto& r : info->Refused) Out(L"refused\t" + r.Name + L"\t" + r.Reason);
  Out(L"state\t" + StateText(*info) + L"\terror\t" + IntToStr(info->ErrorCode));
  int rc = kExitDone;
  if (!fetched) rc = ReportError(kDriver, L"fetching the update description", info->ErrorText);
  FreeUpdateInfo(info);
  return rc;
}

// Runs the same check first, then the update thread, then turns each item's status into a line and
// a count. Each return path prints a state line and frees the record, so callers get a final line
// even when nothing was fetched.
int UpdateCommand(const Options& o) {
  std::unique_ptr<tAG_TotalUpdateInfo> info;
  const std::wstring localIni = o.appFolder + L"UpdateInfo.ini";
  if (!Check(info, o, localIni)) {
    Out(L"state\t" + StateText(*info) + L"\tupdated\t0\tfailed\t0");
    int rc = ReportError(kDriver, L"fetching the update description", info->ErrorText);
    FreeUpdateInfo(info);
    return rc;
  }
  for (const auto& r : info->Refused) Out(L"refused\t" + r.Name + L"\t" + r.Reason);
  // Nothing offered is a success when nothing was refused either. Refused items decide the exit
  // code only here; next to offered ones they are just listed.
  if (info->UpdateItems.empty()) {
    Out(L"state\t" + StateText(*info) + L"\tupdated\t0\tfailed\t0");
    int rc = kExitDone;
    if (!info->Refused.empty())
      rc = ReportError(kDriver, L"updating", L"every changed item was refused: " + info->Refused[0].Reason,
                       kExitRefused);
    FreeUpdateInfo(info);
    return rc;
  }
  // The run needs no pump: waiting for its thread serves its one message.
  StartUpdateThread(*info, localIni);
  // The statuses below are final only once the thread has ended, so the wait must come before the
  // loop.
  info->Runner->WaitFor();
  int updated = 0, failed = 0;
  std::wstring firstFailure;
  for (const auto& e : info->UpdateItems) {
    const TUpdateItemStatus s = e.Data->Status;
    Out(L"item\t" + e.Name + L"\t" + IntToStr(static_cast<int>(s)) + L"\t" + UpdateStatusText(s));
    // Any status other than Updated counts as failed, so the two counts add up to the number of
    // items.
    if (s == TUpdateItemStatus::Updated) {
      ++updated;
    } else {
      ++failed;
      if (firstFailure.empty())
        firstFailure = e.Name + L": " + (e.Data->Error.empty() ? UpdateStatusText(s) : e.Data->Error);
    }
  }
  Out(L"state\t" + StateText(*info) + L"\tupdated\t" + IntToStr(updated) + L"\tfailed\t" + IntToStr(failed));
  int rc = kExitDone;
  // With 2 updated and 1 failed the text starts "1 of 3 items failed" and the code is
  // kExitPartial; with none updated it is kExitError.
  if (failed) {
    std::wstring why =
        IntToStr(failed) + L" of " + IntToStr(updated + failed) + L" items failed, first " + firstFailure;
    rc = ReportError(kDriver, L"updating", why, updated ? kExitPartial : kExitError);
  }
  FreeUpdateInfo(info);
  return rc;
}

int Main(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "no command given");
  const std::wstring& command = args[0];
  if (command != L"check" && command != L"update" && command != L"bench-download")
    return UnknownCommand(kDriver, command);
  Options o;
  int exit = kExitUsage;
  if (!ParseOptions(args, o, exit)) return exit;
  if (o.url.empty()) return UsageError(kDriver, "--url is required");
  Application().Initialize();
  fw::InitSynchronize();
  // The benchmark needs only the URL, so it leaves before the folder checks.
  if (command == L"bench-download") return BenchDownload(kDriver, o.url);
  if (o.appFolder.empty()) return UsageError(kDriver, "--app-folder is required");
  // Kept before the separator is added, so messages show the folder as typed. back() below needs
  // the non-empty folder that the check above ensures.
  o.typedFolder = o.appFolder;
  if (o.appFolder.back() != L'\\' && o.appFolder.back() != L'/') o.appFolder += L'\\';
  // Nothing is fetched, and nothing made, for a folder that is not there:
  // an update would otherwise create it and install into it.
  if (!fw::DirectoryExists(o.appFolder))
    return ReportError(kDriver, L"opening the program folder", o.typedFolder + L" does not exist");
  if (command == L"update" && !fw::FileExists(o.appFolder + L"UpdateInfo.ini"))
    return ReportError(kDriver, L"updating",
                       o.typedFolder + L" holds no UpdateInfo.ini, so it is no installed program's folder");
  return command == L"check" ? CheckCommand(o) : UpdateCommand(o);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Main)
