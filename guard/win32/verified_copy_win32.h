#pragma once
// A file copied and read back, for the acts that copy before they delete:
// the removal's and the restore's moves across volumes and the program
// mover's tree copy. A copy whose bytes differ from the original's does not
// stay behind to be taken for it.
#include <string>

namespace guard {

// True when both files hold the same bytes (both readable).
bool SameFileBytes(const std::wstring& a, const std::wstring& b);

// `from` (a file, not a folder or a link) copied to `to`, which must not
// exist yet, with its attributes; true only when the copy reads back the
// same bytes. A copy that differs is deleted, read-only or not, through a
// door holding the system's folders (DoorDeleteFile).
bool CopyFileVerified(const std::wstring& from, const std::wstring& to);

}  // namespace guard
