// sysmgr-cli <command> [arguments]: the service, device and process layer
// of the manager from the command line, for tests and outside checks.
#include <windows.h>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "framework/ui_job.h"
#include "guard/win32/process_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/system/device_data.h"
#include "shell/system/process_info.h"
#include "shell/system/win32/hexfell_client.h"
#include "shell/system/win32/process_list.h"
#include "shell/system/win32/service_list.h"
#include "shell/system/win32/setupapi_devices.h"
#include "shell/win32/shell_helpers.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/win32/force_delete.h"
using namespace base;
using namespace guard;
using namespace shell;

using namespace tools;

namespace {

// Each command is a function in kCommands that takes the arguments after its own name and returns
// the exit code. A command first checks the count and form of its arguments, then looks up the
// service, device, process or path they name, and only then changes anything. Results go out as
// JSON through ConsoleOut; wrong usage goes through UsageError and a failed or refused action
// through ReportError, both of which supply the code to return. The exit codes in the usage text
// below are what scripts rely on, so it must stay in step with the functions.
const DriverInfo kDriver{
    "sysmgr-cli",
    "usage: sysmgr-cli <command> [arguments]\n"
    "  services                          the Win32 services as JSON: service_name, display_name,\n"
    "                                    description, user, image_path, type, start, start_text,\n"
    "                                    state (the service manager's state number)\n"
    "  service start|stop|delete NAME    starts, stops (waiting up to 10 s) or deletes a service\n"
    "  devices                           the present devices as JSON: {\"error\",\"devices\":[index,\n"
    "                                    name, hidden, state, class_image_index]}\n"
    "  device enable|disable|eject INDEX changes the device of that index; prints {\"ok\",\"error\"}\n"
    "  processes [--samples N] [--interval-ms M]\n"
    "                                    N snapshots M ms apart (default 2 and 500), the last as\n"
    "                                    JSON: pid, image_name, image_path, user_name, cpu,\n"
    "                                    working_set_kb, mem_text\n"
    "  close PID                         ends a process as \"Close Process\" does\n"
    "  force-kill PID                    ends a process through Hexfell.dll beside this program\n"
    "  force-delete PATH                 deletes a file or folder as Hexfell.dll's FDelFile does: the\n"
    "                                    forcible remover's deny list and link rule, then what other\n"
    "                                    programs hold open freed (a file a program runs is left for\n"
    "                                    the next start); prints {\"result\",\"exists\",\"status\",\n"
    "                                    \"freed_from\":[{\"pid\",\"image\"}],\"held_by\":[{\"pid\",\"image\",\n"
    "                                    \"why\"}],\"at_next_start\"}; handles inside a process the\n"
    "                                    system needs are never closed, and a file it holds, or one\n"
    "                                    mapped into a program's memory, is left for the next start\n"
    "A missing service, device index, process or file is an error. The processes and services\n"
    "the system cannot run without (a process by the services it runs, not by its name) are\n"
    "never ended, stopped or deleted, nor is the shell ended. Exit codes: 0 done,\n"
    "1 error (nothing changed), 2 partly done (left for the next start), 3 refused, 64 usage.\n"};

using Args = std::vector<std::wstring>;

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

// A decimal number within [low, high]; anything else is false.
bool ParseNumber(const std::wstring& text, uint64_t low, uint64_t high, uint64_t& value) {
  // Ten digits are enough for 4294967295, the largest 32-bit number, and cannot overflow the
  // 64-bit sum. The length is what counts, so leading zeros use it up too: 00000000001 has eleven
  // characters and is false.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + static_cast<uint64_t>(c - L'0');
  }
  if (v < low || v > high) return false;
  // Written only on success, so a default the caller has put into value outlives a text that is
  // not accepted.
  value = v;
  return true;
}

// kExitDone is 0, so a caller can write "if (int rc = ExpectCount(...)) return rc;" and go on only
// when the count fits exactly.
int ExpectCount(const Args& args, size_t count, const char* what) {
  if (args.size() < count) return UsageError(kDriver, std::string(what) + ": missing argument");
  if (args.size() > count) return UsageError(kDriver, std::string(what) + ": too many arguments");
  return kExitDone;
}

int CmdServices(const Args& args) {
  if (int rc = ExpectCount(args, 0, "services")) return rc;
  TServList list;
  GetServiceList(list);
  std::vector<std::string> out;
  for (const tAG_ServData& s : list) {
    // start and start_text come from the same field, once as the number and once in words; state
    // stays the bare number.
    out.push_back(JsonObject()
                      .Add("service_name", s.ServiceName)
                      .Add("display_name", s.DisplayName)
                      .Add("description", s.Description)
                      .Add("user", s.User)
                      .Add("image_path", s.ImagePath)
                      .Add("type", s.Type)
                      .Add("start", s.Start)
                      .Add("start_text", StartTypeText(s.Start))
                      .Add("state", s.CurrentState)
                      .Text());
  }
  ConsoleOut(JsonArrayLines(out) + "\n");
  return kExitDone;
}

// Opens the service with a right to query only, so the check changes nothing and needs little
// access. The service handle is closed again on return, so the action that follows opens its own.
bool ServiceExists(const std::wstring& name) {
  fw::ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  fw::ServiceHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
  if (service) return true;
  // A name no service can have ("a\b") is no service either.
  const DWORD error = ::GetLastError();
  // Any other error, such as access denied, does not show that the name is missing. It counts as
  // existing, and the action itself then reports what went wrong.
  return error != ERROR_SERVICE_DOES_NOT_EXIST && error != ERROR_INVALID_NAME;
}

int CmdService(const Args& args) {
  if (int rc = ExpectCount(args, 2, "service")) return rc;
  const std::wstring& action = args[0];
  const std::wstring& name = args[1];
  // Checked before the service is looked up, so a mistyped action is a usage error (64) even when
  // the service does not exist either.
  if (action != L"start" && action != L"stop" && action != L"delete")
    return UsageError(kDriver, "service: unknown action '" + Utf8(action) + "' (start, stop or delete)");
  const std::wstring what = L"service " + action + L" " + name;
  if (name.empty() || !ServiceExists(name)) return ReportError(kDriver, what, L"no such service");
  // Starting has no refusal: it goes straight to StartServiceByName, which answers only yes or no.
  // Stop and delete go through the Guarded calls, whose TDoorResult can also say refused or not
  // found.
  if (action == L"start") {
    if (!StartServiceByName(name)) return ReportError(kDriver, what, L"Failed to start service, please retry later.");
    return kExitDone;
  }
  fw::ThreadJob job;
  const TDoorResult r = action == L"stop" ? GuardedStopService(name, job) : GuardedDeleteService(name);
  // Refused and NotFound are taken out first, so the two tests of Done below see only attempts
  // that really failed. NotFound can still come up after ServiceExists said yes, when the service
  // is deleted between the two calls.
  if (r.Refused()) return ReportError(kDriver, what, r.Why, kExitRefused);
  if (r.Outcome == TDoorOutcome::NotFound) return ReportError(kDriver, what, L"no such service");
  if (!r.Done() && action == L"stop")
    return ReportError(kDriver, what,
                       L"Failed to stop service, some errors occurred during stopping it, "
                       L"please retry later.");
  if (!r.Done()) return ReportError(kDriver, what, L"the service manager refused to delete it: " + r.Why);
  return kExitDone;
}

int CmdDevices(const Args& args) {
  if (int rc = ExpectCount(args, 0, "devices")) return rc;
  SetupApiDevices api;
  std::wstring error;
  TDeviceList list;
  // When the set does not open, nothing is enumerated: the list stays empty and error keeps the
  // text from OpenSet for the output below.
  if (api.OpenSet(error)) EnumDeviceList(api, list);
  std::vector<std::string> devices;
  for (const tAG_DeviceData& d : list) {
    devices.push_back(JsonObject()
                          .Add("index", d.DeviceIndex)
                          .Add("name", d.Name)
                          .Add("hidden", d.Hidden)
                          .Add("state", d.State)
                          .Add("class_image_index", d.ClassImageIndex)
                          .Text());
  }
  // Devices without icons are still a list; with none the page's text says why.
  if (!list.empty())
    error.clear();
  else if (error.empty())
    error = kDeviceListEmptyText;
  // Printed before the exit code is decided, so a caller reading the output gets a whole JSON
  // object in the failing case too, with the reason in error and no devices.
  ConsoleOut(JsonObject().AddTextOrNull("error", error).AddRaw("devices", JsonArrayLines(devices)).Text() + "\n");
  return list.empty() ? ReportError(kDriver, L"devices", error) : kExitDone;
}

int CmdDevice(const Args& args) {
  if (int rc = ExpectCount(args, 2, "device")) return rc;
  const std::wstring& action = args[0];
  if (action != L"enable" && action != L"disable" && action != L"eject")
    return UsageError(kDriver, "device: unknown action '" + Utf8(action) + "' (enable, disable or eject)");
  uint64_t index = 0;
  // The upper limit is the largest int32_t, so the casts to int32_t and int below keep the value
  // as typed.
  if (!ParseNumber(args[1], 0, 0x7FFFFFFF, index))
    return UsageError(kDriver, "device: INDEX must be a number, not '" + Utf8(args[1]) + "'");
  const std::wstring what = L"device " + action + L" " + args[1];
  SetupApiDevices api;
  std::wstring error;
  TDeviceList list;
  if (!api.OpenSet(error)) return ReportError(kDriver, what, error);
  EnumDeviceList(api, list);
  bool listed = false;
  // The argument is matched with DeviceIndex, the number that the devices command prints, and not
  // with the position in the list. A number that is in range but not listed ends here, before any
  // change.
  for (const tAG_DeviceData& d : list) listed = listed || d.DeviceIndex == static_cast<int32_t>(index);
  if (!listed) return ReportError(kDriver, what, L"no device with this index");
  const int i = static_cast<int>(index);
  bool ok = false;
  // Eject needs the whole list and reports through its own error type. Its text is copied into
  // error so that both branches share the output and the exit code below.
  if (action == L"eject") {
    TEjectError eject;
    ok = EjectDevice(api, i, list, eject);
    error = eject.Text;
  } else {
    ok = ChangeDeviceState(api, action == L"enable" ? kDeviceEnable : kDeviceDisable, i, error);
  }
  // The text is handed over only when ok is false, so anything an earlier call left in error
  // cannot appear beside a success.
  ConsoleOut(JsonObject().Add("ok", ok).AddTextOrNull("error", ok ? std::wstring() : error).Text() + "\n");
  return ok ? kExitDone : ReportError(kDriver, what, error);
}

int CmdProcesses(const Args& args) {
  uint64_t samples = 2, intervalMs = 500;
  // Options come in pairs of name and number, in either order. When one is repeated, the last
  // number counts.
  for (size_t k = 0; k < args.size(); ++k) {
    const bool isSamples = args[k] == L"--samples", isInterval = args[k] == L"--interval-ms";
    if (!isSamples && !isInterval) return UnknownCommand(kDriver, args[k]);
    if (k + 1 >= args.size()) return UsageError(kDriver, "processes: " + Utf8(args[k]) + " needs a number");
    // A reference to the variable this option sets, so one call of ParseNumber serves both
    // options, with the limits picked by isSamples.
    uint64_t& target = isSamples ? samples : intervalMs;
    if (!ParseNumber(args[k + 1], isSamples ? 1 : 0, isSamples ? 100 : 60000, target))
      return UsageError(kDriver, "processes: " + Utf8(args[k]) + " takes " + (isSamples ? "1 to 100" : "0 to 60000") +
                                     ", not '" + Utf8(args[k + 1]) + "'");
    // Steps over the number just read; the loop's own step then reaches the next option name.
    ++k;
  }
  fw::ThreadJob job;
  TProcessList list;
  for (uint64_t n = 0; n < samples; ++n) {
    // The pause comes before every snapshot but the first, so N samples wait N - 1 times:
    // "--samples 3 --interval-ms 200" takes snapshots at about 0, 200 and 400 ms and ends without
    // a further wait.
    if (n > 0) ::Sleep(static_cast<DWORD>(intervalMs));
    // The same list goes through every round, and only its state after the last one is printed.
    RefreshProcessList(list, job);
  }
  // At least this program is running, so a list without entries means that the snapshot failed,
  // not that there are no processes.
  if (list.Count() == 0) return ReportError(kDriver, "processes", "the system gave no process list");
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) {
    const TProcessInfo& p = list[i];
    // working_set_kb is the size in bytes shifted right by ten, which divides by 1024 and rounds
    // down: 5000000 bytes become 4882.
    out.push_back(JsonObject()
                      .Add("pid", p.ProcessId)
                      .Add("image_name", p.ImageName)
                      .Add("image_path", p.ImagePath)
                      .Add("user_name", p.UserName)
                      .Add("cpu", p.CpuPercent)
                      .Add("working_set_kb", static_cast<int64_t>(p.Vm.WorkingSetSize >> 10))
                      .Add("mem_text", MemUsageColumn(p))
                      .Text());
  }
  ConsoleOut(JsonArrayLines(out) + "\n");
  return kExitDone;
}

// A process id argument; a process the door refuses to end is refused
// before anything is done, named with the door's reason.
int ParsePid(const Args& args, const char* command, DWORD& pid) {
  if (int rc = ExpectCount(args, 1, command)) return rc;
  uint64_t value = 0;
  // The upper limit is the largest DWORD, so the cast below cannot turn a larger number into the
  // id of some other process.
  if (!ParseNumber(args[0], 0, 0xFFFFFFFF, value))
    return UsageError(kDriver, std::string(command) + ": PID must be a number, not '" + Utf8(args[0]) + "'");
  pid = static_cast<DWORD>(value);
  TProcessFacts facts;
  // An empty text means that the door does not object. The image name is put in front of the
  // reason when it is known, otherwise the reason stands alone.
  if (std::wstring why = ProcessEndRefusal(pid, &facts); !why.empty())
    return ReportError(kDriver, Utf8ToWide(std::string(command) + " ") + args[0],
                       facts.ImageName.empty() ? why : facts.ImageName + L": " + why, kExitRefused);
  return kExitDone;
}

// Why a process id cannot be opened: it is not there, or not ours to end.
std::wstring OpenFailure(DWORD pid) {
  // Asks for the weakest query right, because the handle is needed only to learn whether the id
  // exists. OpenProcess answers ERROR_INVALID_PARAMETER for an id that names no process. The
  // answer holds for the moment of this call, so a process that has ended since the attempt is
  // reported as not there.
  fw::Handle probe(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!probe && ::GetLastError() == ERROR_INVALID_PARAMETER) return L"no such process";
  return L"the process cannot be opened to end it";
}

int CmdClose(const Args& args) {
  DWORD pid = 0;
  if (int rc = ParsePid(args, "close", pid)) return rc;
  const std::wstring what = L"close " + args[0];
  // With this privilege OpenProcess also reaches processes of other accounts, provided the user's
  // token holds it. It is enabled only after ParsePid has let the id through, and the result is
  // not looked at: without it the attempt below simply fails for such a process.
  EnablePrivilege(L"SeDebugPrivilege");
  const TDoorResult r = GuardedEndProcess(pid);
  switch (r.Outcome) {
    case TDoorOutcome::Done: return kExitDone;
    // ParsePid has asked already, but the answer here is given at the time of the ending itself
    // and is the one that counts.
    case TDoorOutcome::Refused: return ReportError(kDriver, what, r.Why, kExitRefused);
    case TDoorOutcome::NotFound: return ReportError(kDriver, what, OpenFailure(pid));
    case TDoorOutcome::Failed:
      return ReportError(kDriver, what, L"The operation could not be completed. Access is denied.");
    case TDoorOutcome::Unfinished: return ReportError(kDriver, what, r.Why);
  }
  // Reached only for an outcome that has no case above; it must not count as done.
  return kExitError;
}

int CmdForceKill(const Args& args) {
  DWORD pid = 0;
  if (int rc = ParsePid(args, "force-kill", pid)) return rc;
  const std::wstring what = L"force-kill " + args[0];
  {
    // The block closes the probe's handle before the library is called. Only an id that does not
    // exist ends the command here; a process that is there but cannot be opened still goes on to
    // HexfellKill.
    fw::Handle probe(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!probe && ::GetLastError() == ERROR_INVALID_PARAMETER) return ReportError(kDriver, what, L"no such process");
  }
  // The library ends through the door too, but answers only done or not:
  // ParsePid asked the door first, so that a refusal says why.
  switch (HexfellKill(pid)) {
    case THexfellResult::Done: return kExitDone;
    case THexfellResult::NoLibrary:
      return ReportError(kDriver, what, L"Could not load driver model: " + HexfellLibraryPath() + L" is missing");
    default: return ReportError(kDriver, what, L"The operation could not be completed.");
  }
}

int CmdForceDelete(const Args& args) {
  if (int rc = ExpectCount(args, 1, "force-delete")) return rc;
  const std::wstring& typed = args[0];
  const std::wstring what = L"force-delete " + typed;
  if (typed.empty()) return UsageError(kDriver, "force-delete: PATH is empty");
  // Refused and Missing end the command with a message and no JSON. Any other result, a failed
  // deletion included, prints the object below.
  const TForceDeletePathResult r = ForceDeletePath(typed, RunningProgramFolder(), TForceDeleteOptions{});
  using Kind = TForceDeletePathResult::Kind;
  if (r.Result == Kind::Refused) return ReportError(kDriver, what, r.Why, kExitRefused);
  if (r.Result == Kind::Missing) return ReportError(kDriver, what, r.Why);
  // Filled from the result so that RemoverStatusText can word it; the same text serves as status
  // in the JSON and as the message for exit code 2. Reason needs a text of its own when the result
  // gives none, because it is also the message of the last return.
  TRemoverEntry shown;
  shown.Done = r.Item.Gone;
  shown.AtNextStart = r.Item.AtNextStart;
  shown.Holders = r.Item.Holders;
  shown.Reason = r.Why.empty() ? std::wstring(L"it could not be deleted, also not forcibly") : r.Why;
  std::vector<std::string> freed, held;
  // The two tests are independent: a holder can appear in both lists, in one of them or in
  // neither.
  for (const TRemoverHolder& h : r.Item.Holders) {
    if (HolderFreed(h)) freed.push_back(JsonObject().Add("pid", h.Pid).Add("image", h.Image).Text());
    if (const std::wstring why = HolderKeepsWhy(h); !why.empty())
      held.push_back(JsonObject().Add("pid", h.Pid).Add("image", h.Image).Add("why", why).Text());
  }
  // result and exists are always opposites. A file left for the next start gives result false,
  // exists true and at_next_start true, and the exit code is then 2.
  ConsoleOut(JsonObject()
                 .Add("result", r.Item.Gone)
                 .Add("exists", !r.Item.Gone)
                 .Add("status", RemoverStatusText(shown))
                 .AddRaw("freed_from", JsonArrayInline(freed))
                 .AddRaw("held_by", JsonArrayInline(held))
                 .Add("at_next_start", r.Item.AtNextStart)
                 .Text() +
             "\n");
  // Gone is asked first, so an item that is already deleted is a full success whatever AtNextStart
  // says.
  if (r.Item.Gone) return kExitDone;
  if (r.Item.AtNextStart) return ReportError(kDriver, what, RemoverStatusText(shown), kExitPartial);
  return ReportError(kDriver, what, shown.Reason);
}

// A new command needs a row here and its own lines in the usage text of kDriver, which is written
// by hand and not built from this table.
const DriverCommand kCommands[] = {
    {L"services", CmdServices},    {L"service", CmdService},          {L"devices", CmdDevices},
    {L"device", CmdDevice},        {L"processes", CmdProcesses},      {L"close", CmdClose},
    {L"force-kill", CmdForceKill}, {L"force-delete", CmdForceDelete},
};

int Main(const Args& args) {
  // Before anything loads a library by name.
  fw::UseSafeDllSearch();
  return RunCommand(kDriver, kCommands, args);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Main)
