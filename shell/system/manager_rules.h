#pragma once
// The manager's rules that need no window: which rows the "Show All" boxes
// hide, what the two action items and buttons of each page offer for the
// selected row, the group captions of the device tree and the web-search
// address of the "Info in google" items. Portable.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/system/device_data.h"
#include "shell/system/process_info.h"
#include "shell/system/serv_data.h"

namespace shell {

// Process-wide: also show the drivers, services and processes made by the
// system's maker. The manager's boxes set them; the running-program picker
// clears the services and processes flags when it opens.
extern bool ShowAllDrivers;
extern bool ShowAllServices;
extern bool ShowAllProcesses;
// The process last selected on the processes page, -1 for none.
extern int32_t RememberedProcessId;

// Hidden unless `showAll`: a row whose executable names the system's maker
// as its company (in any letter case). An unknown company (no executable,
// no version information, no service key) never hides a row.
bool VisibleByCompany(bool showAll, std::wstring_view companyName);

// The state of a page's two action items (the first and second items of
// its menu) and of the buttons that run them.
struct TActionRule {
  bool FirstEnabled = false;
  int FirstTag = 0;  // devices: 0 enable, 1 disable
  std::wstring FirstCaption;
  std::wstring FirstButtonCaption;  // empty: the button keeps its text
  bool SecondEnabled = false;
};

// For the device at `deviceIndex`, or -1 for a group row or no selection:
// "Enable Device" for a disabled device, "Disable Device" (tag 1) for one
// that can be disabled, nothing otherwise; the second item ("Uninstall
// Device", an eject) for a removable device.
TActionRule DeviceActionRule(DeviceApi& api, int deviceIndex);
// "Start" for a stopped service, "Stop" for any other state; both items
// with a selection, none without. A service the system cannot run without
// (IsProtectedServiceName) offers only "Start", when stopped.
TActionRule ServiceActionRule(const tAG_ServData* selected);
// Both items ("Close Process", "Force Kill Process") for a selected process
// that the process door lets end: `doorRefusal` is its answer for that
// process (guard/win32/process_door_win32.h, ProcessEndRefusal), empty
// when it would end it. The door alone decides, so a process it refuses is
// never offered, whatever its name.
TActionRule ProcessActionRule(const TProcessInfo* selected, std::wstring_view doorRefusal);

// The order of two rows of a list by one of its columns, as a click on
// that column's header sorts the list: the process id, CPU and memory
// columns by their numbers, every other column by the text it shows,
// ignoring case first; a device row by its name, the only text it shows.
// Negative, 0 or positive; 0 for no column (-1), which keeps the order.
int CompareProcessRows(const TProcessInfo& a, const TProcessInfo& b, int column);
int CompareServiceRows(const tAG_ServData& a, const tAG_ServData& b, int column);
int CompareDeviceRows(const tAG_DeviceData& a, const tAG_DeviceData& b, int column);

// The device tree's group rows: kind 1 normal, 0 hidden, with the number of
// their visible devices.
std::wstring DeviceGroupCaption(int kind, int visibleChildren);

// The address of a web search for `term`, the term in UTF-8 and
// percent-encoded so that "&", "#", "+" and non-ASCII characters reach the
// engine as typed.
std::wstring WebSearchAddress(std::wstring_view term);

}  // namespace shell
