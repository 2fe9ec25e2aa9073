#pragma once
// Which registry links the system itself keeps. A registry link (a key
// made with the link option, its REG_LINK value "SymbolicLinkValue" naming
// another key) is never followed by an act on a key, a delete or a
// backup's read: through it the act would land on the key it names, which
// the user never chose. The system's own links are the exception, and they
// are an exact list, each by the key the link is and the key it leads to:
//  - HKLM\SYSTEM\CurrentControlSet, to the control set HKLM\SYSTEM\Select
//    names "Current" (ControlSet001 ...), and below a control set its
//    Hardware Profiles\Current, to one of its numbered profiles;
//  - a user's Software\Classes (HKCU, HKU\<user>), to that user's classes
//    hive HKU\<user>_Classes, and HKU\S-1-5-18 to HKU\.DEFAULT;
//  - Wine's: the keys its two registry views share, each a link from the
//    32-bit view's key (Software\Wow6432Node\...,
//    Software\Classes\Wow6432Node\...) to the one key it shares, its old
//    Software\Microsoft\Windows\CurrentVersion\Time Zones, and the display
//    adapters' keys of Control\Video, each to its adapter in the display
//    class.
// HKEY_CLASSES_ROOT is no link: the registry's functions merge the
// machine's classes with the user's, and that merge is followed as ever.
// Any other link is refused wherever it is met, a machine key's link to
// another machine key too (an administrator's, or a program's). Links are
// judged by the registry's own names ("\REGISTRY\MACHINE\...",
// "\REGISTRY\USER\<sid>\..."), which say where a key is whatever way it
// was reached. Portable.
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// Whether the link key the registry names `linkName` (opened as itself),
// whose link value is `target`, is one of the system's own links above.
// `currentControlSet` is the number HKLM\SYSTEM\Select holds as "Current";
// 0 when it cannot be read, and then no CurrentControlSet link is the
// system's. Names compare without regard to ASCII case; NULs ending the
// target (a link value written with its terminator) are not part of it.
bool IsSystemRegLink(std::wstring_view linkName, std::wstring_view target, uint32_t currentControlSet);

// Where a key name of the registry's own form lies: "\REGISTRY\MACHINE\x"
// is x below HKEY_LOCAL_MACHINE, "\REGISTRY\USER\x" x below HKEY_USERS
// (base/reg_vocabulary roots); NULs ending the name are not part of it.
// False for a name of any other form.
bool RegKernelNamePlace(std::wstring_view kernelName, uint32_t& root, std::wstring& path);
// A key name of the registry's own form as a user reads it:
// "\REGISTRY\MACHINE\x" as "HKEY_LOCAL_MACHINE\x", "\REGISTRY\USER\x" as
// "HKEY_USERS\x"; any other text as it stands.
std::wstring RegKernelNameText(std::wstring_view kernelName);

// A link an act on a key refused to pass.
struct RegLinkMet {
  std::wstring link;    // the link's key as the path named it ("HKEY_LOCAL_MACHINE\...")
  std::wstring target;  // the key it leads to, as a user reads it; "" when unread
  bool Empty() const { return link.empty(); }
};

// "the registry link HKEY_LOCAL_MACHINE\...\Run (to
// HKEY_LOCAL_MACHINE\Software\Other)", for a refusal's reason; "a registry
// link" when `met` is empty.
std::wstring RegLinkMetText(const RegLinkMet& met);

}  // namespace shell
