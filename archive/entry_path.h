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

// One folder or file name that may be created as it stands: the rules above
// for a single segment ("." and ".." are refused here).
bool IsSafeSegment(const std::wstring& segment);

// A path a caller hands back for an extracted file (a new name for it),
// made canonical: `root` is "X:" + separator, "//server/share/" (with the
// separator given) or "/" for an absolute path, and empty for a relative
// one, which stays relative to the current folder like every other path
// of the component; `segments` are the folders and the file name below the
// root, with "." dropped and ".." taken back textually (never above the
// root, nor above the start of a relative path). False when the path cannot
// be made safe: a segment that fails IsSafeSegment, a device namespace
// ("//?/", "//./"), a drive-relative "C:x", (with a backslash separator) a
// path rooted on no drive, or no file name at all unless `folder` is set.
struct TTargetPath {
  std::wstring root;
  std::vector<std::wstring> segments;
  std::wstring Join(wchar_t separator) const;
};
bool CanonicalTargetPath(const std::wstring& path, wchar_t separator, TTargetPath& out, bool folder = false);

}  // namespace arc
