/*
 * Decides row order, row visibility and the offered actions from plain data, without a window.
 * Process and service rows compare by the text their columns show, except where a number needs
 * numeric order. The action rules start from a disabled TActionRule and turn on only what the
 * selected row allows; the device rule asks the DeviceApi at each call, the others use what the
 * caller passes.
 */
#include "shell/system/manager_rules.h"

#include "base/path_text.h"
#include "base/text.h"
#include "shell/system/protected_system.h"
using namespace base;

namespace shell {

bool ShowAllDrivers = false;
bool ShowAllServices = false;
bool ShowAllProcesses = false;
int32_t RememberedProcessId = -1;

namespace {

// The exact comparison breaks ties between texts that differ only in case, so 0 means identical
// text and the order stays definite.
int CompareShownText(std::wstring_view a, std::wstring_view b) {
  if (const int c = ScanFold(a).compare(ScanFold(b))) return c;
  return a.compare(b);
}

template <typename T>
int CompareNumbers(T a, T b) {
  // Comparing rather than subtracting keeps unsigned ids and 64-bit sizes from wrapping or being
  // cut to int.
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int CompareProcessRows(const TProcessInfo& a, const TProcessInfo& b, int column) {
  switch (column) {
    case -1: return 0;
    case 1: return CompareNumbers(a.ProcessId, b.ProcessId);
    case 3: return CompareNumbers(a.CpuPercent, b.CpuPercent);
    // As text, "1,024 K" would sort before "9 K"; bytes also order rows that show the same K
    // figure.
    case 4: return CompareNumbers(a.Vm.WorkingSetSize, b.Vm.WorkingSetSize);
    default: return CompareShownText(ProcessColumnText(a, column), ProcessColumnText(b, column));
  }
}

int CompareServiceRows(const tAG_ServData& a, const tAG_ServData& b, int column) {
  if (column < 0) return 0;
  return CompareShownText(ServiceColumnText(a, column), ServiceColumnText(b, column));
}

int CompareDeviceRows(const tAG_DeviceData& a, const tAG_DeviceData& b, int column) {
  return column < 0 ? 0 : CompareShownText(a.Name, b.Name);
}

bool VisibleByCompany(bool showAll, std::wstring_view companyName) {
  return showAll || !AsciiSameText(Trim(companyName), L"Microsoft Corporation");
}

TActionRule DeviceActionRule(DeviceApi& api, int deviceIndex) {
  TActionRule r;
  r.FirstCaption = L" - ";
  if (deviceIndex < 0) return r;
  // Asked first because a disabled device may carry the disableable flag too, and must then be
  // offered "Enable Device".
  if (IsDeviceDisabled(api, deviceIndex)) {
    r.FirstEnabled = true;
    r.FirstTag = 0;
    r.FirstCaption = r.FirstButtonCaption = L"Enable Device";
  } else if (IsDeviceStatus(api, deviceIndex, kDnDisableable)) {
    r.FirstEnabled = true;
    r.FirstTag = 1;
    r.FirstCaption = r.FirstButtonCaption = L"Disable Device";
  }
  r.SecondEnabled = IsDeviceStatus(api, deviceIndex, kDnRemovable);
  return r;
}

TActionRule ServiceActionRule(const tAG_ServData* selected) {
  TActionRule r;
  r.FirstCaption = L" - ";
  if (selected == nullptr) return r;
  const bool stopped = selected->CurrentState == kServiceStopped;
  r.FirstCaption = stopped ? L"Start" : L"Stop";
  r.FirstButtonCaption = stopped ? L"Start Service" : L"Stop Service";
  // A service the system needs may be started, never stopped or deleted.
  const bool guarded = IsProtectedServiceName(selected->ServiceName);
  // A guarded service gets only the first item when stopped and neither item while running.
  r.FirstEnabled = stopped || !guarded;
  r.SecondEnabled = !guarded;
  return r;
}

TActionRule ProcessActionRule(const TProcessInfo* selected, std::wstring_view doorRefusal) {
  TActionRule r;
  r.FirstCaption = L"Close Process";
  r.FirstEnabled = r.SecondEnabled = selected != nullptr && doorRefusal.empty();
  return r;
}

std::wstring DeviceGroupCaption(int kind, int visibleChildren) {
  return std::wstring(kind == 1 ? L"Normally Installed Device Driver List  (" : L"Hidden System Driver List  (") +
         std::to_wstring(visibleChildren) + L")";
}

std::wstring WebSearchAddress(std::wstring_view term) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out = L"https://www.google.com/search?q=";
  for (char ch : WideToUtf8(term)) {
    // Unsigned, so bytes from 0x80 up give a valid kHex index: "é" is the bytes C3 A9 and becomes
    // "%C3%A9"; a space becomes "%20".
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace shell
