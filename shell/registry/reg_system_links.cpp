/*
 * Recognises the registry links that belong to the system by comparing a link's kernel name and
 * its target with known pairs, and turns kernel names into root and path for display.
 * IsSystemRegLink splits both names below the same prefix, machine or user, and passes the parts
 * to the matcher for that side. The matchers work on lists of names, compared without regard to
 * ASCII case, and accept a link only together with its expected target. Nothing here opens a key:
 * the number of the current control set comes from the caller.
 */
#include "shell/registry/reg_system_links.h"

#include <algorithm>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
using namespace base;

namespace shell {

namespace {

// Neither prefix ends in a backslash; the code that uses them tests for the separator itself, so
// that a longer name such as "\REGISTRY\MACHINE2" is not taken for a key below the prefix.
constexpr std::wstring_view kMachine = L"\\REGISTRY\\MACHINE";
constexpr std::wstring_view kUser = L"\\REGISTRY\\USER";

// The keys Wine's two registry views share: each a link from the first
// name (below \REGISTRY\MACHINE\Software) to the second. Wine 8 makes
// these when it builds a prefix, the same in every prefix.
struct TSharedKey {
  const wchar_t* link;
  const wchar_t* target;
};
// Both columns leave out the leading "Software", which IsMachineSystemLink checks before it
// compares the rest. A link and its target must come from the same row, and each path must match
// to its full length, so a key below a listed link does not match.
constexpr TSharedKey kWineSharedKeys[] = {
    {L"Classes\\Wow6432Node\\AppId", L"Classes\\AppId"},
    {L"Classes\\Wow6432Node\\Protocols", L"Classes\\Protocols"},
    {L"Classes\\Wow6432Node\\TypeLib", L"Classes\\TypeLib"},
    {L"Microsoft\\Windows\\CurrentVersion\\Time Zones", L"Microsoft\\Windows NT\\CurrentVersion\\Time Zones"},
    {L"Wow6432Node\\Classes", L"Classes\\Wow6432Node"},
    {L"Wow6432Node\\Microsoft\\Clients", L"Microsoft\\Clients"},
    {L"Wow6432Node\\Microsoft\\Cryptography\\Calais\\Current", L"Microsoft\\Cryptography\\Calais\\Current"},
    {L"Wow6432Node\\Microsoft\\Cryptography\\Calais\\Readers", L"Microsoft\\Cryptography\\Calais\\Readers"},
    {L"Wow6432Node\\Microsoft\\Cryptography\\Services", L"Microsoft\\Cryptography\\Services"},
    {L"Wow6432Node\\Microsoft\\CTF\\SystemShared", L"Microsoft\\CTF\\SystemShared"},
    {L"Wow6432Node\\Microsoft\\CTF\\TIP", L"Microsoft\\CTF\\TIP"},
    {L"Wow6432Node\\Microsoft\\DFS", L"Microsoft\\DFS"},
    {L"Wow6432Node\\Microsoft\\Driver Signing", L"Microsoft\\Driver Signing"},
    {L"Wow6432Node\\Microsoft\\EnterpriseCertificates", L"Microsoft\\EnterpriseCertificates"},
    {L"Wow6432Node\\Microsoft\\EventSystem", L"Microsoft\\EventSystem"},
    {L"Wow6432Node\\Microsoft\\MSMQ", L"Microsoft\\MSMQ"},
    {L"Wow6432Node\\Microsoft\\Non-Driver Signing", L"Microsoft\\Non-Driver Signing"},
    {L"Wow6432Node\\Microsoft\\Notepad\\DefaultFonts", L"Microsoft\\Notepad\\DefaultFonts"},
    {L"Wow6432Node\\Microsoft\\OLE", L"Microsoft\\OLE"},
    {L"Wow6432Node\\Microsoft\\RAS", L"Microsoft\\RAS"},
    {L"Wow6432Node\\Microsoft\\RPC", L"Microsoft\\RPC"},
    // Wine's own slip: the 32-bit name carries the path twice.
    {L"Wow6432Node\\Microsoft\\Software\\Microsoft\\Shared Tools\\MSInfo", L"Microsoft\\Shared Tools\\MSInfo"},
    {L"Wow6432Node\\Microsoft\\SystemCertificates", L"Microsoft\\SystemCertificates"},
    {L"Wow6432Node\\Microsoft\\TermServLicensing", L"Microsoft\\TermServLicensing"},
    {L"Wow6432Node\\Microsoft\\Transaction Server", L"Microsoft\\Transaction Server"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths", L"Microsoft\\Windows\\CurrentVersion\\App Paths"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
     L"Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
     L"Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
     L"Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
     L"Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Group Policy",
     L"Microsoft\\Windows\\CurrentVersion\\Group Policy"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Policies", L"Microsoft\\Windows\\CurrentVersion\\Policies"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
     L"Microsoft\\Windows\\CurrentVersion\\PreviewHandlers"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Setup", L"Microsoft\\Windows\\CurrentVersion\\Setup"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations",
     L"Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations"},
    {L"Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Time Zones",
     L"Microsoft\\Windows NT\\CurrentVersion\\Time Zones"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Console", L"Microsoft\\Windows NT\\CurrentVersion\\Console"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\FontDpi", L"Microsoft\\Windows NT\\CurrentVersion\\FontDpi"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\FontLink",
     L"Microsoft\\Windows NT\\CurrentVersion\\FontLink"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
     L"Microsoft\\Windows NT\\CurrentVersion\\FontMapper"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", L"Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
     L"Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
     L"Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
     L"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
     L"Microsoft\\Windows NT\\CurrentVersion\\LanguagePack"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
     L"Microsoft\\Windows NT\\CurrentVersion\\NetworkCards"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Perflib", L"Microsoft\\Windows NT\\CurrentVersion\\Perflib"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Ports", L"Microsoft\\Windows NT\\CurrentVersion\\Ports"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Print", L"Microsoft\\Windows NT\\CurrentVersion\\Print"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
     L"Microsoft\\Windows NT\\CurrentVersion\\ProfileList"},
    {L"Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
     L"Microsoft\\Windows NT\\CurrentVersion\\Time Zones"},
    {L"Wow6432Node\\Policies", L"Policies"},
    {L"Wow6432Node\\Registered Applications", L"Registered Applications"},
    {L"Wow6432Node\\Wine\\Ports", L"Wine\\Ports"},
};

// The display adapters' setup class, which Wine's Control\Video keys lead
// into.
constexpr std::wstring_view kDisplayClass = L"{4D36E968-E325-11CE-BFC1-08002BE10318}";

// The names of a path; false when one is empty (a doubled, leading or
// trailing backslash: no key of the list is named so).
bool SplitNames(std::wstring_view name, std::vector<std::wstring_view>& names) {
  // The parts are views into the caller's text, so that text must outlive `names`. "Classes\AppId"
  // gives "Classes" and "AppId".
  names.clear();
  while (true) {
    const size_t slash = name.find(L'\\');
    const std::wstring_view part = name.substr(0, slash);
    // This refuses an empty path too, whose first part is already empty. On false, `names` may
    // still hold the parts found before the empty one.
    if (part.empty()) return false;
    names.push_back(part);
    if (slash == std::wstring_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

// The names of a kernel name below its prefix `root`; false when it is not
// below it.
bool NamesBelow(std::wstring_view name, std::wstring_view root, std::vector<std::wstring_view>& names) {
  names.clear();
  // The length is tested first, which keeps the look at name[root.size()] within the text. It also
  // asks for at least one character after the backslash, so the bare prefix, with or without a
  // trailing backslash, is not below itself.
  if (name.size() <= root.size() + 1 || !AsciiSameText(name.substr(0, root.size()), root) || name[root.size()] != L'\\')
    return false;
  return SplitNames(name.substr(root.size() + 1), names);
}

bool Same(std::wstring_view a, std::wstring_view b) { return AsciiSameText(a, b); }

bool AllDigits(std::wstring_view text, size_t count) {
  if (text.size() != count) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// "ControlSet001" .. "ControlSet999": its number, else 0.
uint32_t ControlSetNumber(std::wstring_view name) {
  constexpr std::wstring_view kPrefix = L"ControlSet";
  // The length must be exact, so "ControlSet1" and "ControlSet0001" both give 0. "ControlSet000"
  // gives 0 as well and thus counts as no control set.
  if (name.size() != kPrefix.size() + 3 || !Same(name.substr(0, kPrefix.size()), kPrefix)) return 0;
  const std::wstring_view digits = name.substr(kPrefix.size());
  if (!AllDigits(digits, 3)) return 0;
  // "ControlSet012" gives 0 * 100 + 1 * 10 + 2 = 12; the digit test above keeps the result between
  // 0 and 999.
  return static_cast<uint32_t>((digits[0] - L'0') * 100 + (digits[1] - L'0') * 10 + (digits[2] - L'0'));
}

// A control set as a key below SYSTEM names it: by number or as the
// current one.
bool IsControlSet(std::wstring_view name) { return ControlSetNumber(name) != 0 || Same(name, L"CurrentControlSet"); }

// The target's control set is the link's own, or the current one.
bool SameControlSet(std::wstring_view link, std::wstring_view target) {
  // The rule runs one way: a link in ControlSet001 may lead into CurrentControlSet, but one named
  // through CurrentControlSet may not lead into ControlSet001, whichever set is current.
  return Same(target, link) || Same(target, L"CurrentControlSet");
}

bool IsGuidName(std::wstring_view name) {
  // 38 characters are 32 hex digits, four dashes and two braces. The brace at index 0 shifts the
  // dashes of the 8-4-4-4-12 form to 9, 14, 19 and 24.
  if (name.size() != 38 || name.front() != L'{' || name.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const wchar_t c = name[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F')))
      return false;
  }
  return true;
}

// Compares the names from index `from` on with the whole of `path`. `from` must not exceed the
// number of names, since the subtraction below is unsigned; the caller passes 1 after checking
// that there are at least two.
bool MatchesPath(const std::vector<std::wstring_view>& names, size_t from, std::wstring_view path) {
  std::vector<std::wstring_view> want;
  if (!SplitNames(path, want)) return false;
  if (names.size() - from != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i)
    if (!Same(names[from + i], want[i])) return false;
  return true;
}

bool IsMachineSystemLink(const std::vector<std::wstring_view>& link, const std::vector<std::wstring_view>& target,
                         uint32_t currentControlSet) {
  const size_t n = link.size();
  // A link and target both below Software are settled here by the table alone. Two names are
  // needed on each side because the table describes what follows "Software".
  if (n >= 2 && Same(link[0], L"Software") && target.size() >= 2 && Same(target[0], L"Software")) {
    for (const TSharedKey& k : kWineSharedKeys)
      if (MatchesPath(link, 1, k.link) && MatchesPath(target, 1, k.target)) return true;
    return false;
  }
  if (n < 2 || !Same(link[0], L"SYSTEM") || target.size() < 2 || !Same(target[0], L"SYSTEM")) return false;
  // CurrentControlSet itself must lead to the numbered set that is current: with
  // `currentControlSet` 1, "SYSTEM\ControlSet001" is accepted and "SYSTEM\ControlSet002" is not.
  // With 0, the current set is unknown and the link is refused.
  if (n == 2 && Same(link[1], L"CurrentControlSet"))
    return target.size() == 2 && currentControlSet != 0 && ControlSetNumber(target[1]) == currentControlSet;
  // The remaining pairs lie inside a control set, so the sets are checked once for both. Reading
  // index 1 is allowed because shorter names were turned away above.
  if (!IsControlSet(link[1]) || !SameControlSet(link[1], target[1])) return false;
  // <set>\Hardware Profiles\Current -> <set>\Hardware Profiles\0001
  if (n == 4 && Same(link[2], L"Hardware Profiles") && Same(link[3], L"Current"))
    return target.size() == 4 && Same(target[2], L"Hardware Profiles") && AllDigits(target[3], 4);
  // <set>\Control\Video\{adapter}\0000 -> <set>\Control\Class\{display class}\0000
  if (n == 6 && Same(link[2], L"Control") && Same(link[3], L"Video") && IsGuidName(link[4]) && AllDigits(link[5], 4))
    return target.size() == 6 && Same(target[2], L"Control") && Same(target[3], L"Class") &&
           Same(target[4], kDisplayClass) && AllDigits(target[5], 4);
  return false;
}

// The classes target is built from the link's own user name, so a link to another user's classes
// is refused: "S-1-5-21-0-0-0-1000\Software\Classes" must lead to "S-1-5-21-0-0-0-1000_Classes".
// Reading link[0] is allowed because NamesBelow succeeds only with at least one name.
bool IsUserSystemLink(const std::vector<std::wstring_view>& link, const std::vector<std::wstring_view>& target) {
  // <user>\Software\Classes -> <user>_Classes
  if (link.size() == 3 && Same(link[1], L"Software") && Same(link[2], L"Classes"))
    return target.size() == 1 && Same(target[0], std::wstring(link[0]) + L"_Classes");
  // The system account's hive under its number, the default user's.
  return link.size() == 1 && Same(link[0], L"S-1-5-18") && target.size() == 1 && Same(target[0], L".DEFAULT");
}

}  // namespace

// Trailing null characters are cut from the target first, as link data may carry a terminator that
// would spoil the comparison of its last name. The target is then looked for below the link's own
// prefix, so a link from the machine's keys into a user's, or the other way round, is refused.
bool IsSystemRegLink(std::wstring_view linkName, std::wstring_view target, uint32_t currentControlSet) {
  while (!target.empty() && target.back() == L'\0') target.remove_suffix(1);
  std::vector<std::wstring_view> link, to;
  if (NamesBelow(linkName, kMachine, link))
    return NamesBelow(target, kMachine, to) && IsMachineSystemLink(link, to, currentControlSet);
  if (NamesBelow(linkName, kUser, link)) return NamesBelow(target, kUser, to) && IsUserSystemLink(link, to);
  return false;
}

bool RegKernelNamePlace(std::wstring_view kernelName, uint32_t& root, std::wstring& path) {
  while (!kernelName.empty() && kernelName.back() == L'\0') kernelName.remove_suffix(1);
  // Unlike NamesBelow, this accepts the bare prefix too, which stands for the root key itself.
  auto below = [&](std::wstring_view prefix) {
    return kernelName.size() >= prefix.size() && AsciiSameText(kernelName.substr(0, prefix.size()), prefix) &&
           (kernelName.size() == prefix.size() || kernelName[prefix.size()] == L'\\');
  };
  // 0 marks a name below neither prefix. `root` is then set to 0 as well, while `path` keeps what
  // the caller had in it.
  root = below(kMachine) ? kRegRootLocalMachine : below(kUser) ? kRegRootUsers : 0;
  if (root == 0) return false;
  const size_t prefix = root == kRegRootLocalMachine ? kMachine.size() : kUser.size();
  // Skips the prefix and its backslash: "\REGISTRY\USER\.DEFAULT" leaves ".DEFAULT". For the bare
  // "\REGISTRY\USER", 14 characters long, the start would be 15, past the end, where substr
  // throws; the minimum brings it back to 14 and the path is empty.
  path.assign(kernelName.substr(std::min(prefix + 1, kernelName.size())));
  return true;
}

std::wstring RegKernelNameText(std::wstring_view kernelName) {
  uint32_t root = 0;
  std::wstring path;
  // A name below neither prefix has no root to show it under, so it is returned as it came.
  return RegKernelNamePlace(kernelName, root, path) ? RegKeyText(root, path) : std::wstring(kernelName);
}

// Gives a phrase rather than a sentence, for callers to build into their own, as
// RegBackupLinkRefusal does after "lies behind". The target is added in brackets only when it is
// known.
std::wstring RegLinkMetText(const RegLinkMet& met) {
  if (met.Empty()) return L"a registry link";
  std::wstring text = L"the registry link " + met.link;
  if (!met.target.empty()) text += L" (to " + met.target + L")";
  return text;
}

}  // namespace shell
