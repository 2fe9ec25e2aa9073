#include "tools/remover/win32/force_delete.h"

#include <windows.h>
#include <algorithm>
#include <optional>

#include "base/file_attributes.h"
#include "framework/files.h"
#include "framework/ui_job.h"
#include "guard/win32/process_door_win32.h"
#include "shell/system/win32/process_list.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "tools/remover/force_delete_policy.h"
#include "tools/remover/held_paths.h"
#include "tools/remover/win32/file_holders.h"
#include "tools/remover/win32/handle_table.h"
#include "tools/remover/win32/remover_fs_win32.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

TFileDoor SystemDoor() {
  return TFileDoor(TDoorRules{.DenyList = &SystemDenyList(), .UserPicked = true, .RefuseLinkOnTheWay = true});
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

// Has the system delete what stays when it starts next: each entry is
// judged by the door now and moved by it into this program's own folder
// for the next start, so a folder of the item swapped for a link
// meanwhile leads that delete nowhere. A folder whose held files went so
// is deleted now when it can be. Done when all of it is gone or waits,
// else the first reason something was not left for the next start.
TDoorResult ScheduleForNextStart(const TRemoverForceItem& item, TFileDoor& door) {
  std::vector<std::wstring> paths;
  if (item.Folder)
    Leftovers(item.Path, paths);
  else
    paths.push_back(item.Path);
  TDoorResult all = DoorDone(item.Path);
  for (const std::wstring& p : paths) {
    if (item.Folder && IsFolderAttributes(::GetFileAttributesW(fw::LongPath(p).c_str())) && door.Delete(p).Gone())
      continue;
    const TDoorResult r = door.DeleteAtNextStart(p);
    if (!r.Done() && all.Done()) all = r;
  }
  return all;
}

// The force delete's questions answered by the real system: the door for
// every delete, one read of the handle table, the processes' modules and
// mapped regions, the guard's rules for closing and ending.
class TForceDeleteSystemWin32 : public TForceDeleteSystem {
 public:
  TForceDeleteSystemWin32(TFileDoor& door, const TForceDeleteOptions& options, TForceDeleteStats* stats)
      : door_(door), options_(options), stats_(stats) {}

  TDoorResult Remove(const TRemoverForceItem& item, TJobContext& job) override {
    return item.Folder ? door_.DeleteTree(item.Path, job) : door_.Delete(item.Path, true);
  }
  bool Gone(const std::wstring& path) override { return guard::IsGone(path); }

  bool FindHandles(const std::vector<const TRemoverForceItem*>& items, std::vector<TForceHandle>& found) override {
    // One read of the handle table for every item.
    THandleTable table;
    const bool read = table.Read();
    if (stats_) {
      stats_->TableRead = read;
      stats_->HandlesInSystem = table.TotalHandles();
      stats_->FileHandles = table.Files().size();
    }
    THeldPathSet targets;
    for (const TRemoverForceItem* item : items) targets.Add(item->Path, FinalPathOfItem(item->Path), item->Folder);
    Names();
    if (!read) return false;
    size_t queried = 0;
    for (const THolderHandle& h : FindHolderHandles(table, targets, options_.QueryBoundMs, &queried))
      found.push_back(TForceHandle{h.Pid, h.Handle, h.Target});
    if (stats_) stats_->Queried = queried;
    return true;
  }
  TDoorResult CloseHandle(uint32_t pid, uintptr_t handle) override { return GuardedCloseHandle(pid, handle); }

  std::vector<TForceImage> FindImages(const std::vector<const TRemoverForceItem*>& items) override {
    THeldPathSet images;
    for (const TRemoverForceItem* item : items) images.Add(item->Path, FinalPathOfItem(item->Path), item->Folder);
    std::vector<TForceImage> out;
    for (const TImageHolder& h : FindImageHolders(images)) out.push_back(TForceImage{h.Pid, h.Target});
    return out;
  }
  std::wstring EndRefusal(uint32_t pid) override {
    return ProcessRefusal(ProcessFactsOf(pid), TProcessAct::End, ThisDoorSystem());
  }
  bool EndProgram(uint32_t pid) override { return options_.EndProcess ? options_.EndProcess(pid) : EndAsFKillPro(pid); }
  bool StaysMapped(const std::wstring& path) override { return tools::StaysMapped(path); }
  std::vector<uint32_t> MappingHolders(const std::wstring& path) override { return FindMappingHolders(path); }
  TDoorResult ScheduleAtNextStart(const TRemoverForceItem& item) override { return ScheduleForNextStart(item, door_); }
  std::wstring ImageName(uint32_t pid) override { return Names().Of(pid); }

 private:
  // One snapshot of the processes' names, taken when the holders are
  // first looked for.
  const TProcessNames& Names() {
    if (!names_) names_.emplace();
    return *names_;
  }

  TFileDoor& door_;
  const TForceDeleteOptions& options_;
  TForceDeleteStats* stats_;
  std::optional<TProcessNames> names_;
};

}  // namespace

void ForceDeleteItems(std::vector<TRemoverForceItem>& items, const TForceDeleteOptions& options, TJobContext& job,
                      TForceDeleteStats* stats) {
  TFileDoor fallback = SystemDoor();
  TForceDeleteSystemWin32 system(options.Door ? *options.Door : fallback, options, stats);
  ForceDeleteWith(system, items, options.EndPrograms, job);
}

TForceDeletePathResult ForceDeletePath(const std::wstring& typed, const std::wstring& ownFolder,
                                       const TForceDeleteOptions& options) {
  TRemoverFsWin32 fs;
  return ForceDeleteTypedPath(fs, RemoverProtectionOfThisSystem(ownFolder), WindowsFolder(), typed,
                              [&](std::vector<TRemoverForceItem>& items) {
                                fw::ThreadJob job;
                                TForceDeleteOptions guarded = options;
                                guarded.Door = &fs.Door();
                                ForceDeleteItems(items, guarded, job);
                              });
}

}  // namespace tools
