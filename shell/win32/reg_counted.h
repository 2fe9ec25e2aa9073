#pragma once
// Registry calls that take a key path or a value name as a counted string.
// The registry holds names with NUL characters in them, and enumeration
// hands them back whole; the Win32 functions read a name only up to its
// first NUL, so "Uninstall\<NUL>x" would name Uninstall itself and
// "Victim<NUL>x" the value Victim. Here a name is always the whole name: one
// without NUL goes to the Win32 function as ever, one with a NUL to ntdll's
// counted-string call (looked up at run time). The results are Win32 error
// codes. Win32 only.
#include <windows.h>
#include <string_view>
#include <vector>

#include "base/reg_vocabulary.h"
#include "framework/handles.h"
#include "shell/registry/reg_system_links.h"

namespace shell {

// Opens `path` below `base` (a root or an open key; "" opens `base` again)
// with `access`, which carries the view flags. The part of the path before
// the first name holding a NUL is opened by the Win32 function, so the
// views are redirected as ever. With `openLink` a symbolic link at the end
// of the path is opened as the link itself, not followed.
LONG RegOpenKeyCounted(HKEY base, std::wstring_view path, REGSAM access, fw::RegKey& key, bool openLink = false);
// Creates every missing key along `path` and opens the last one;
// `disposition` (may be null) as RegCreateKeyEx gives it.
LONG RegCreateKeyCounted(HKEY base, std::wstring_view path, REGSAM access, fw::RegKey& key,
                         DWORD* disposition = nullptr);
// RegQueryValueEx by counted name: `data` null asks for the size alone;
// a buffer too small gives ERROR_MORE_DATA with the size needed.
LONG RegQueryValueCounted(HKEY key, std::wstring_view name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueCounted(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size);
// Deletes of keys and values are the registry door's
// (guard/win32/reg_door_win32.h), which opens its keys through the calls
// here.
// True when `key`, opened as itself (`openLink`), is a symbolic link: it
// carries the link's REG_LINK value "SymbolicLinkValue".
bool RegKeyIsLink(HKEY key);
// Stored when a key on the way is a symbolic link the walk may not follow.
constexpr LONG kRegErrorThroughLink = ERROR_CANT_RESOLVE_FILENAME;
// Opens `path` below the root `root` (a base/reg_vocabulary root) one key at
// a time, each opened as itself, never through a symbolic link: a link
// anywhere on the way, the last key included, gives kRegErrorThroughLink,
// opens nothing and, when `met` is given, says which link it was. The links
// the system itself keeps, an exact list (shell/registry/reg_system_links.h),
// are followed; any other is refused, a machine key's link to another
// machine key too. `access` is the last key's; the view flags apply to every
// step.
LONG RegOpenKeyNoLinks(uint32_t root, std::wstring_view path, REGSAM access, fw::RegKey& key,
                       RegLinkMet* met = nullptr);
// True when `link`, a key opened as itself that is a link, is one of the
// links the system keeps, which RegOpenKeyNoLinks follows.
bool RegIsSystemLink(HKEY link);
// The link `link` (opened as itself) at `path` below `root`, as a refusal
// names it.
RegLinkMet RegLinkMetAt(uint32_t root, std::wstring_view path, HKEY link);
// The registry's own name of an open key ("\REGISTRY\MACHINE\...",
// "\REGISTRY\USER\<sid>\..."), links on its way resolved; "" when it
// cannot be read.
std::wstring RegKernelName(HKEY key);

// Enumeration: the name at `index` of `key`'s subkeys or values, read into
// `buffer` and handed back in `name` as a counted view of it, whole: a name
// holding a NUL keeps its NUL and what follows, so it goes on only to the
// counted calls above, never to a Win32 function as a C string (a name
// beginning with NUL would name the key itself). The buffer is reused from
// call to call; it grows when a name is longer (one may be added between the
// key's size report and the read), up to 64K characters. `name` is valid
// until the buffer changes. ERROR_NO_MORE_ITEMS past the last entry.
LONG RegEnumKeyCounted(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring_view& name);
LONG RegEnumValueCounted(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring_view& name);
// The value at `index` with its type and bytes: `data` grows to the value's
// size (a value may grow between two reads: asked again, a bounded number of
// times), `size` is the number of bytes of it read.
LONG RegEnumValueCounted(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring_view& name, DWORD& type,
                         std::vector<BYTE>& data, DWORD& size);

}  // namespace shell
