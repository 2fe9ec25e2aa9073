/*
 * Finds the processes that hold the listed files, names them for display and tries to free the
 * files. A holder refers to its file by index into the caller's path list, so that list must keep
 * its order between the search and InUseHolderNames. ReleaseInUseHolders returns one result per
 * holder, in the order given.
 */
#include "uninstall/win32/in_use_holders.h"

#include <windows.h>
#include <algorithm>

#include "guard/win32/process_door_win32.h"
#include "shell/system/win32/process_list.h"
#include "uninstall/win32/kill_by_image.h"
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

std::wstring NameOf(const TInUseHolder& h) {
  return (h.Image.empty() ? std::wstring(L"a program") : h.Image) + L" (pid " + std::to_wstring(h.Pid) + L")";
}

}  // namespace

std::vector<TInUseHolder> FindInUseHolders(const std::vector<std::wstring>& paths) {
  if (const shell::TInUseHolderSearch& search = shell::InUseHolderSearch()) return search(paths);
  std::vector<TInUseHolder> found;
  // A process that matches two listed paths is found twice, once per index.
  for (size_t i = 0; i < paths.size(); ++i)
    for (const TEndedProcess& p : FindProcessesByImage(paths[i])) {
      TInUseHolder h;
      h.File = i;
      h.Pid = p.Pid;
      h.Image = shell::ProcessSnapshotName(p.Pid);
      h.AsProgram = true;
      found.push_back(h);
    }
  return found;
}

std::wstring InUseHolderNames(const std::vector<TInUseHolder>& holders, size_t file) {
  std::wstring out;
  std::vector<uint32_t> named;
  for (const TInUseHolder& h : holders) {
    // A process may have several entries for one file; its id is named once.
    if (h.File != file || std::find(named.begin(), named.end(), h.Pid) != named.end()) continue;
    named.push_back(h.Pid);
    out += (out.empty() ? L"" : L"; ") + NameOf(h);
  }
  return out;
}

std::vector<TInUseRelease> ReleaseInUseHolders(const std::vector<TInUseHolder>& holders) {
  std::vector<TInUseRelease> out;
  std::vector<uint32_t> ended;
  for (const TInUseHolder& h : holders) {
    TInUseRelease r;
    r.Holder = h;
    // A process ended for one file has let go of its others. If pid 40 holds files 0 and 2, it is
    // ended once and the second entry is reported as freed.
    if (std::find(ended.begin(), ended.end(), h.Pid) != ended.end()) {
      r.Freed = r.Ended = true;
      out.push_back(r);
      continue;
    }
    // A holder that runs the file, or has no handles listed, starts as false and goes straight to
    // being ended.
    bool closedAll = !h.AsProgram && !h.Handles.empty();
    for (uintptr_t handle : h.AsProgram ? std::vector<uintptr_t>{} : h.Handles) {
      const TDoorResult closed = GuardedCloseHandle(h.Pid, handle);
      // A refusal fills Why, which also keeps the process from being ended below. A close that
      // merely fails lets the loop go on and leads to the ending.
      if (closed.Refused()) {
        r.Why = NameOf(h) + L": " + closed.Why;
        closedAll = false;
        break;
      }
      closedAll = closedAll && closed.Done();
    }
    if (closedAll) {
      r.Freed = true;
    } else if (r.Why.empty()) {
      // No handle to close, or it would not close: only the end of the
      // program frees the file.
      shell::EnablePrivilege(L"SeDebugPrivilege");
      const TDoorResult end = GuardedEndProcess(h.Pid, 5000);
      // A process that is already gone holds nothing, so NotFound counts as freed.
      r.Freed = r.Ended = end.Done() || end.Outcome == TDoorOutcome::NotFound;
      if (end.Done()) ended.push_back(h.Pid);
      if (!r.Freed) r.Why = NameOf(h) + L": " + end.Why;
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace uninstall
