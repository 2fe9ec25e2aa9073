/*
 * Walks a folder tree with an explicit stack of listings and passes each entry that is not a link
 * to a callback, which can end the whole walk by returning false.
 */
#include "tools/cleaners/cleaner_walk.h"

#include "base/path_text.h"
#include "tools/cleaners/cleaner_task.h"
using namespace base;

namespace tools {

bool IsCleanerLink(TCleanerFs& fs, const std::wstring& path) {
  // "C:\" stays whole; a folder is asked without its trailing backslash.
  const uint32_t a = fs.Attributes(base::StripTrailingBackslashes(path, base::TRootBackslash::Keep));
  return a != kNoFileAttributes && (a & kAttrReparsePoint) != 0;
}

bool WalkCleanerFolder(TCleanerFs& fs, const std::wstring& root, bool recursive, const TCleanerVisit& visit) {
  if (root.empty() || IsCleanerLink(fs, root)) return true;
  std::vector<TCleanerWalkLevel> stack;
  auto enter = [&](std::wstring path) {
    TCleanerWalkLevel level;
    level.Folder = WithBackslash(std::move(path));
    fs.ListFolder(level.Folder, level.Entries);
    stack.push_back(std::move(level));
  };
  enter(root);
  while (!stack.empty()) {
    TCleanerWalkLevel& top = stack.back();
    if (top.Next >= top.Entries.size()) {
      stack.pop_back();
      continue;
    }
    // Next moves on before the visit, so a level resumes at the following entry once its subfolder
    // is finished.
    const TCleanerEntry& e = top.Entries[top.Next++];
    if (e.Attributes & kAttrReparsePoint) continue;
    if (!visit(top, e)) return false;
    // Must stay the last use of `top`: enter pushes onto the stack, which may move its levels in
    // memory.
    if ((e.Attributes & kAttrDirectory) && recursive) enter(top.Folder + e.Name);
  }
  return true;
}

}  // namespace tools
