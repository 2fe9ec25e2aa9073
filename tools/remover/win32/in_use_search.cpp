/*
 * Merges two searches, open handles and running images, into one record for each pair of file and
 * process. The targets are filled in the order of the given paths, and a target's number becomes
 * the record's File.
 */
#include "tools/remover/win32/in_use_search.h"

#include <algorithm>

#include "tools/remover/held_paths.h"
#include "tools/remover/win32/file_holders.h"
#include "tools/remover/win32/handle_table.h"

namespace tools {

std::vector<shell::TInUseHolder> FindFileHolders(const std::vector<std::wstring>& paths) {
  std::vector<shell::TInUseHolder> found;
  THeldPathSet targets;
  for (const std::wstring& p : paths) targets.Add(p, FinalPathOfItem(p), false);
  const TProcessNames names;
  auto holderOf = [&](size_t file, uint32_t pid, bool asProgram) -> shell::TInUseHolder& {
    for (shell::TInUseHolder& h : found)
      if (h.File == file && h.Pid == pid) {
        // A process that both opens and runs a file keeps one record, and AsProgram, once true,
        // stays true.
        h.AsProgram = h.AsProgram || asProgram;
        return h;
      }
    shell::TInUseHolder h;
    h.File = file;
    h.Pid = pid;
    h.Image = names.Of(pid);
    h.AsProgram = asProgram;
    found.push_back(h);
    return found.back();
  };
  THandleTable table;
  // Without a readable table the image search still runs, so programs are found with no Handles.
  if (table.Read())
    for (const THolderHandle& h : FindHolderHandles(table, targets, 500))
      holderOf(h.Target, h.Pid, false).Handles.push_back(h.Handle);
  for (const TImageHolder& h : FindImageHolders(targets)) holderOf(h.Target, h.Pid, true);
  return found;
}

void UseForceDeleteHolderSearch() { shell::SetInUseHolderSearch(FindFileHolders); }

}  // namespace tools
