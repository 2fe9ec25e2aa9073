/*
 * Gathers the names of an open file, trying the cheapest source first. The handle gives the link
 * count and the identity; a single link needs no lookup, the system's listing comes next, and a
 * breadth-first search of the given folders is the fallback. The link count both ends that search
 * early and decides whether its result is complete.
 */
#include "guard/win32/hard_link_names_win32.h"

#include <algorithm>
#include <cstdint>

#include "base/path_text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "guard/final_path_judge.h"
#include "guard/win32/file_names_win32.h"
#include "guard/win32/identity_walk_win32.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

// The entries of the folders' trees that are this file: the same size and
// time first, from the listing, then the same identity.
void SearchedNames(const TFileIdentity& id, uint64_t size, uint64_t writeTime, const std::vector<std::wstring>& roots,
                   size_t wanted, std::vector<std::wstring>& names) {
  std::vector<std::wstring> folders;
  for (const std::wstring& r : roots)
    if (!r.empty()) folders.push_back(r);
  // The list grows while it is walked, so it is read by index: subfolders join at the end, and an
  // iterator would not survive the push_back.
  for (size_t next = 0; next < folders.size() && names.size() < wanted; ++next) {
    fw::DirIterator it(folders[next]);
    while (it.Next() && names.size() < wanted) {
      const fw::DirEntry& e = it.Entry();
      if (e.IsReparsePoint()) continue;
      if (e.IsDirectory()) {
        folders.push_back(it.EntryPath());
        continue;
      }
      if (e.size != size || e.writeTime != writeTime) continue;
      TFileIdentity other;
      const std::wstring found = CanonicalPath(it.EntryPath());
      // The opening name is already in the list, and overlapping roots can reach one entry twice;
      // without the text check a repeat would count towards wanted.
      if (FileIdentityOfPath(found, false, other) && other == id &&
          std::find_if(names.begin(), names.end(), [&](const std::wstring& n) { return SameScanText(n, found); }) ==
              names.end())
        names.push_back(found);
    }
  }
}

}  // namespace

bool HardLinkNamesOf(HANDLE handle, const std::wstring& path, const std::vector<std::wstring>& searched,
                     THardLinkNames& out) {
  out = THardLinkNames();
  BY_HANDLE_FILE_INFORMATION info{};
  TFileIdentity id;
  if (!::GetFileInformationByHandle(handle, &info) || !FileIdentityOf(handle, id)) return false;
  if (info.nNumberOfLinks <= 1) {
    out.Names.push_back(path);
    out.Complete = true;
    return true;
  }
  if (ListFileNames(path, out.Names) && !out.Names.empty()) {
    out.Complete = true;
    return true;
  }
  out.Names.assign(1, path);
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t time =
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  SearchedNames(id, size, time, searched, info.nNumberOfLinks, out.Names);
  // With three links, the opening name and one found make two: the call still returns true, but
  // Complete is false.
  out.Complete = out.Names.size() >= info.nNumberOfLinks;
  return true;
}

}  // namespace guard
