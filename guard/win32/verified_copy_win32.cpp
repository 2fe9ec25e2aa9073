/*
 * Copies a file, then reads original and copy side by side and deletes the copy unless every chunk
 * agrees.
 */
#include "guard/win32/verified_copy_win32.h"

#include <windows.h>
#include <cstring>
#include <vector>

#include "framework/files.h"
#include "framework/handles.h"
#include "guard/win32/door_win32.h"

namespace guard {

namespace {

// At the end of a file the read succeeds with `got` at 0; SameFileBytes knows the end by that, and
// a failed read by false.
bool ReadChunk(HANDLE file, std::vector<char>& buffer, DWORD& got) {
  return ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != 0;
}

// The copy that failed its check, deleted as the removal deletes a file:
// one marked read-only (the copy keeps the original's attributes) is
// cleared first, and keeps its mark when it cannot be deleted.
void DropBadCopy(const std::wstring& path) {
  const DWORD a = fw::GetAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
    DoorDeleteFile(path);
    return;
  }
  if (a & FILE_ATTRIBUTE_READONLY) fw::SetAttributes(path, a & ~FILE_ATTRIBUTE_READONLY);
  if (!DoorDeleteFile(path).Gone() && (a & FILE_ATTRIBUTE_READONLY)) fw::SetAttributes(path, a);
}

}  // namespace

bool SameFileBytes(const std::wstring& a, const std::wstring& b) {
  fw::Handle fa(::CreateFileW(fw::LongPath(a).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  fw::Handle fb(::CreateFileW(fw::LongPath(b).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    DWORD ga = 0, gb = 0;
    // Sizes need no comparing beforehand: files of 70000 and 65536 bytes agree in the first chunk,
    // then give 4464 and 0 and so differ.
    if (!ReadChunk(fa.Get(), ba, ga) || !ReadChunk(fb.Get(), bb, gb) || ga != gb) return false;
    // Both counts are equal here, so both files ended together; two empty files are the same on
    // the first pass.
    if (ga == 0) return true;
    if (memcmp(ba.data(), bb.data(), ga) != 0) return false;
  }
}

bool CopyFileVerified(const std::wstring& from, const std::wstring& to) {
  const DWORD a = fw::GetAttributes(from);
  if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return false;
  // TRUE makes the copy fail when `to` exists, so a file that was there before is neither
  // overwritten nor handed to DropBadCopy.
  if (!::CopyFileW(fw::LongPath(from).c_str(), fw::LongPath(to).c_str(), TRUE)) return false;
  // A copy that cannot be opened or read back counts as different too, and is dropped.
  if (SameFileBytes(from, to)) return true;
  DropBadCopy(to);
  return false;
}

}  // namespace guard
