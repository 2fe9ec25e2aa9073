#pragma once
// Turns a stored entry name into folder segments that are safe to create
// under an extraction folder. Drive ("C:/"), UNC ("//server/share") and root
// prefixes are dropped first, so an absolute backup name such as
// "C:/Program Files/x.dll" lands under the extraction folder. Then a name is
// refused when any segment is "..", holds a control character, ":" (an
// alternate stream), one of < > " | ? *, is a Windows device name (CON,
// NUL, COM1, LPT1..., also with an extension) or ends in a dot or blank.
#include <string>
#include <vector>

namespace arc {

// False when the name must not be extracted; `segments` then is empty.
// Empty segments and "." are dropped; a name that leaves nothing is refused.
bool SanitizeEntryPath(const std::wstring& stored, std::vector<std::wstring>& segments);

bool IsDeviceName(const std::wstring& segment);

}  // namespace arc
