#include "tools/remover/win32/force_delete.h"

#include <windows.h>

#include <algorithm>

#include "framework/files.h"
#include "framework/ui_job.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "tools/remover/held_paths.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/win32/file_holders.h"
#include "tools/remover/win32/handle_table.h"
#include "tools/remover/win32/remover_fs_win32.h"
#include "shell/system/win32/process_list.h"
#include "base/path_text.h"
#include "guard/win32/process_door_win32.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

bool Gone(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(fw::LongPath(path).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

TFileDoor SystemDoor() {
  TDoorRules rules;
  rules.DenyList = &SystemDenyList();
  rules.RefuseLinkOnTheWay = true;
  return TFileDoor(std::move(rules));
}

// Through the door: a refusal is the item's reason, and nothing is forced
// after it.
bool TryRemove(TRemoverForceItem& item, TFileDoor& door, TJobContext& job) {
  const TDoorResult r = item.Folder ? door.DeleteTree(item.Path, job) : door.Delete(item.Path);
  if (r.Refused()) {
    item.Why = r.Why;
    item.Refused = true;
  }
  item.Gone = Gone(item.Path);
  return item.Gone;
}

void NoteHolder(TRemoverForceItem& item, const TRemoverHolder& holder) {
  for (TRemoverHolder& h : item.Holders) {
    if (h.Pid != holder.Pid) continue;
    h.AsProgram = h.AsProgram || holder.AsProgram;
    h.Ended = h.Ended || holder.Ended;
    h.HandleClosed = h.HandleClosed || holder.HandleClosed;
    h.StillHolds = h.StillHolds || holder.StillHolds;
    if (h.Refusal.empty()) h.Refusal = holder.Refusal;
    return;
  }
  item.Holders.push_back(holder);
}

bool EndAsFKillPro(uint32_t pid) {
  EnablePrivilege(L"SeDebugPrivilege");
  return GuardedEndProcess(pid, 5000).Done();
}

// Everything left at or below a folder, deepest first, links not followed
// and left out: what deletes them at the start of the system may not
// delete them as links.
void Leftovers(const std::wstring& folder, std::vector<std::wstring>& out) {
  std::vector<std::wstring> folders{folder};
  for (size_t next = 0; next < folders.size(); ++next) {
    fw::DirIterator it(folders[next]);
    while (it.Next()) {
      const std::wstring path = it.EntryPath();
      if (it.Entry().IsReparsePoint() || (!it.Entry().IsDirectory() && fw::OpensAnotherFile(path))) continue;
      out.push_back(path);
      if (it.Entry().IsDirectory()) folders.push_back(path);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const std::wstring& a, const std::wstring& b) {
    return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
  });
  out.push_back(folder);
}

// Has the system delete what stays when it starts next.
// Each is judged by the door now, at its final path, before it is named.
bool ScheduleForNextStart(const TRemoverForceItem& item, TFileDoor& door) {
  std::vector<std::wstring> paths;
  if (item.Folder)
    Leftovers(item.Path, paths);
  else
    paths.push_back(item.Path);
  bool all = true;
  for (const std::wstring& p : paths) all = door.DeleteAtNextStart(p).Done() && all;
  return all;
}

}  // namespace

void ForceDeleteItems(std::vector<TRemoverForceItem>& items, const TForceDeleteOptions& options, TJobContext& job,
                      TForceDeleteStats* stats) {
  TFileDoor fallback = SystemDoor();
  TFileDoor& door = options.Door ? *options.Door : fallback;
  std::vector<size_t> left;
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].Gone = items[i].AtNextStart = false;
    items[i].Holders.clear();
    items[i].Why.clear();
    items[i].Refused = false;
    // What the door refuses is not freed, forced or scheduled.
    if (!TryRemove(items[i], door, job) && !items[i].Refused) left.push_back(i);
  }
  if (left.empty() || job.Cancelled()) return;

  // One read of the handle table for every item.
  THandleTable table;
  const bool read = table.Read();
  if (stats) {
    stats->TableRead = read;
    stats->HandlesInSystem = table.TotalHandles();
    stats->FileHandles = table.Files().size();
  }
  THeldPathSet targets;
  for (size_t i : left) targets.Add(items[i].Path, FinalPathOfItem(items[i].Path), items[i].Folder);
  const TProcessNames names;
  // Items a program still holds after all: only those wait for the next
  // start; what stays for another reason (access denied, a link no call
  // removes) is not handed to it.
  std::vector<bool> held(items.size(), false);
  if (read) {
    size_t queried = 0;
    for (const THolderHandle& h : FindHolderHandles(table, targets, options.QueryBoundMs, &queried)) {
      // Never inside a process the system needs: its file waits for the
      // next start, with that reason.
      const TDoorResult closed = GuardedCloseHandle(h.Pid, h.Handle);
      TRemoverHolder holder;
      holder.Pid = h.Pid;
      holder.Image = names.Of(h.Pid);
      holder.HandleClosed = closed.Done();
      if (closed.Refused()) holder.Refusal = closed.Why;
      if (!closed.Done()) held[left[h.Target]] = true;
      NoteHolder(items[left[h.Target]], holder);
    }
    if (stats) stats->Queried = queried;
  }
  std::vector<size_t> still;
  for (size_t i : left)
    if (job.Cancelled() || !TryRemove(items[i], door, job)) still.push_back(i);
  if (still.empty() || job.Cancelled()) return;

  // A program file or library in use has no handle to close: only the end
  // of its process frees it.
  THeldPathSet images;
  for (size_t i : still) images.Add(items[i].Path, FinalPathOfItem(items[i].Path), items[i].Folder);
  const auto end = options.EndProcess ? options.EndProcess : EndAsFKillPro;
  std::vector<bool> anyEnded(still.size(), false);
  for (const TImageHolder& h : FindImageHolders(images)) {
    TRemoverHolder holder;
    holder.Pid = h.Pid;
    holder.Image = names.Of(h.Pid);
    holder.AsProgram = true;
    if (options.EndPrograms) {
      // The door's rule first: an ending of the caller's own may not reach
      // a process the system needs either.
      const std::wstring refusal = ProcessRefusal(ProcessFactsOf(h.Pid), TProcessAct::End, ThisDoorSystem());
      if (refusal.empty())
        holder.Ended = end(h.Pid);
      else
        holder.Refusal = refusal;
    }
    anyEnded[h.Target] = anyEnded[h.Target] || holder.Ended;
    if (!holder.Ended) held[still[h.Target]] = true;
    NoteHolder(items[still[h.Target]], holder);
  }
  for (size_t k = 0; k < still.size(); ++k) {
    TRemoverForceItem& item = items[still[k]];
    if (anyEnded[k] && TryRemove(item, door, job)) continue;
    if (!read) item.Why = L"the system's list of open files could not be read";
    // Its handles closed and no program running it, a file that still
    // cannot go is mapped into a program's memory: nothing was freed, and
    // it waits for the next start.
    const bool program = std::any_of(item.Holders.begin(), item.Holders.end(),
                                      [](const TRemoverHolder& h) { return h.AsProgram && !h.Ended; });
    if (!item.Folder && !program && StaysMapped(item.Path)) {
      held[still[k]] = true;
      const std::vector<uint32_t> mapping = FindMappingHolders(item.Path);
      for (uint32_t pid : mapping) {
        TRemoverHolder holder;
        holder.Pid = pid;
        holder.Image = names.Of(pid);
        holder.StillHolds = true;
        NoteHolder(item, holder);
      }
      // Where the system names no mapped region, those whose handles were
      // closed are the only ones known to have had the file.
      if (mapping.empty())
        for (TRemoverHolder& h : item.Holders) h.StillHolds = h.StillHolds || h.HandleClosed;
      item.Why = L"a program has the file mapped into its memory";
    }
    if (held[still[k]]) item.AtNextStart = ScheduleForNextStart(item, door);
    item.Gone = Gone(item.Path);
  }
}

TForceDeletePathResult ForceDeletePath(const std::wstring& typed, const std::wstring& ownFolder,
                                       const TForceDeleteOptions& options) {
  TForceDeletePathResult r;
  TRemoverFsWin32 fs;
  const TRemoverProtection protect = RemoverProtectionOfThisSystem(ownFolder);
  const TRemoverTarget t = PrepareRemoverTarget(fs, protect, typed, L"delete");
  r.Path = t.Path;
  r.Item.Path = t.Path;
  if (!t.Refusal.empty()) {
    r.Result = TForceDeletePathResult::Kind::Refused;
    r.Why = t.Refusal;
    return r;
  }
  // The deny list keeps single files below the Windows folder; a force
  // delete also takes folders, and keeps away from all of it.
  const std::wstring windows = WindowsFolder();
  if (!windows.empty() && PathHasPrefix(t.Path, windows)) {
    r.Result = TForceDeletePathResult::Kind::Refused;
    r.Why = L"Can not delete \"" + t.Path + L"\": it lies in the system folder " + windows + L".";
    return r;
  }
  if (t.Missing) {
    r.Result = TForceDeletePathResult::Kind::Missing;
    r.Why = L"no such file or folder";
    return r;
  }
  const uint32_t attributes = fs.Attributes(t.Path);
  if (fs.ReachedThroughLink(t.Path)) {
    r.Result = TForceDeletePathResult::Kind::Refused;
    r.Why = RemoverLinkRefusal(t.Path, L"delete");
    return r;
  }
  fw::ThreadJob job;
  fs.UseProtection(protect, L"delete");
  TForceDeleteOptions guarded = options;
  guarded.Door = &fs.Door();
  if (IsLinkAttributes(attributes)) {
    // A link goes as a link or not at all; nothing is forced through it.
    const TDoorResult gone = fs.RemoveLink(t.Path);
    if (gone.Refused()) {
      r.Item.Why = gone.Why;
      r.Item.Refused = true;
    }
  } else if (!IsFolderAttributes(attributes) && fs.OpensOtherFile(t.Path)) {
    r.Result = TForceDeletePathResult::Kind::Refused;
    r.Why = L"Can not delete \"" + t.Path + L"\": it is a link to another file, which is not touched.";
    return r;
  } else {
    r.Item.Folder = IsFolderAttributes(attributes);
    const bool cleared = !r.Item.Folder && (attributes & ~kAttrNormal) != 0 &&
                         fs.SetAttributes(t.Path, kAttrNormal);
    std::vector<TRemoverForceItem> items{r.Item};
    ForceDeleteItems(items, guarded, job);
    r.Item = items[0];
    if (cleared && !r.Item.AtNextStart && fs.Attributes(t.Path) != kNoFileAttributes)
      fs.SetAttributes(t.Path, attributes);
  }
  r.Item.Gone = fs.Attributes(t.Path) == kNoFileAttributes;
  r.Result = r.Item.Gone      ? TForceDeletePathResult::Kind::Done
             : r.Item.Refused ? TForceDeletePathResult::Kind::Refused
                              : TForceDeletePathResult::Kind::Failed;
  if (!r.Item.Gone) r.Why = r.Item.Why;
  return r;
}

}  // namespace tools
