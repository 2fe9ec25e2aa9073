#include "tools/remover/force_delete_policy.h"

#include <algorithm>

#include "base/file_attributes.h"
#include "base/path_text.h"
#include "tools/remover/remover_list.h"

using namespace base;
using namespace guard;

namespace tools {

namespace {

// A refusal is the item's reason, and nothing is forced after it.
bool TryRemove(TRemoverForceItem& item, TForceDeleteSystem& system, TJobContext& job) {
  const TDoorResult r = system.Remove(item, job);
  if (r.Refused()) {
    item.Why = r.Why;
    item.Refused = true;
  }
  item.Gone = system.Gone(item.Path);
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

std::vector<const TRemoverForceItem*> ItemsAt(const std::vector<TRemoverForceItem>& items,
                                              const std::vector<size_t>& at) {
  std::vector<const TRemoverForceItem*> out;
  for (size_t i : at) out.push_back(&items[i]);
  return out;
}

}  // namespace

void ForceDeleteWith(TForceDeleteSystem& system, std::vector<TRemoverForceItem>& items, bool endPrograms,
                     TJobContext& job) {
  std::vector<size_t> left;
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].Gone = items[i].AtNextStart = false;
    items[i].Holders.clear();
    items[i].Why.clear();
    items[i].Refused = false;
    // What the door refuses is not freed, forced or scheduled.
    if (!TryRemove(items[i], system, job) && !items[i].Refused) left.push_back(i);
  }
  if (left.empty() || job.Cancelled()) return;

  // Items a program still holds after all: only those wait for the next
  // start; what stays for another reason (access denied, a link no call
  // removes) is not handed to it.
  std::vector<bool> held(items.size(), false);
  std::vector<TForceHandle> handles;
  const bool read = system.FindHandles(ItemsAt(items, left), handles);
  if (read) {
    for (const TForceHandle& h : handles) {
      // Never inside a process the system needs: its file waits for the
      // next start, with that reason.
      const TDoorResult closed = system.CloseHandle(h.Pid, h.Handle);
      TRemoverHolder holder;
      holder.Pid = h.Pid;
      holder.Image = system.ImageName(h.Pid);
      holder.HandleClosed = closed.Done();
      if (closed.Refused()) holder.Refusal = closed.Why;
      if (!closed.Done()) held[left[h.Item]] = true;
      NoteHolder(items[left[h.Item]], holder);
    }
  }
  std::vector<size_t> still;
  for (size_t i : left)
    if (job.Cancelled() || !TryRemove(items[i], system, job)) still.push_back(i);
  if (still.empty() || job.Cancelled()) return;

  // A program file or library in use has no handle to close: only the end
  // of its process frees it.
  std::vector<bool> anyEnded(still.size(), false);
  for (const TForceImage& h : system.FindImages(ItemsAt(items, still))) {
    TRemoverHolder holder;
    holder.Pid = h.Pid;
    holder.Image = system.ImageName(h.Pid);
    holder.AsProgram = true;
    if (endPrograms) {
      // The door's rule first: an ending of the caller's own may not reach
      // a process the system needs either.
      const std::wstring refusal = system.EndRefusal(h.Pid);
      if (refusal.empty())
        holder.Ended = system.EndProgram(h.Pid);
      else
        holder.Refusal = refusal;
    }
    anyEnded[h.Item] = anyEnded[h.Item] || holder.Ended;
    if (!holder.Ended) held[still[h.Item]] = true;
    NoteHolder(items[still[h.Item]], holder);
  }
  for (size_t k = 0; k < still.size(); ++k) {
    TRemoverForceItem& item = items[still[k]];
    if (anyEnded[k] && TryRemove(item, system, job)) continue;
    if (!read) item.Why = L"the system's list of open files could not be read";
    // Its handles closed and no program running it, a file that still
    // cannot go is mapped into a program's memory: nothing was freed, and
    // it waits for the next start.
    const bool program = std::any_of(item.Holders.begin(), item.Holders.end(),
                                     [](const TRemoverHolder& h) { return h.AsProgram && !h.Ended; });
    if (!item.Folder && !program && system.StaysMapped(item.Path)) {
      held[still[k]] = true;
      const std::vector<uint32_t> mapping = system.MappingHolders(item.Path);
      for (uint32_t pid : mapping) {
        TRemoverHolder holder;
        holder.Pid = pid;
        holder.Image = system.ImageName(pid);
        holder.StillHolds = true;
        NoteHolder(item, holder);
      }
      // Where the system names no mapped region, those whose handles were
      // closed are the only ones known to have had the file.
      if (mapping.empty())
        for (TRemoverHolder& h : item.Holders) h.StillHolds = h.StillHolds || h.HandleClosed;
      item.Why = L"a program has the file mapped into its memory";
    }
    if (held[still[k]]) {
      const TDoorResult scheduled = system.ScheduleAtNextStart(item);
      item.AtNextStart = scheduled.Done();
      if (!scheduled.Done()) item.Why = scheduled.Why;
    }
    // Moved out of the way for the next start, it is gone from its place
    // but not yet deleted.
    item.Gone = !item.AtNextStart && system.Gone(item.Path);
  }
}

TForceDeletePathResult ForceDeleteTypedPath(TRemoverFs& fs, const TRemoverProtection& protect,
                                            const std::wstring& windowsFolder, const std::wstring& typed,
                                            const std::function<void(std::vector<TRemoverForceItem>&)>& force) {
  TForceDeletePathResult r;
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
  if (!windowsFolder.empty() && PathHasPrefix(t.Path, windowsFolder)) {
    r.Result = TForceDeletePathResult::Kind::Refused;
    r.Why = L"Can not delete \"" + t.Path + L"\": it lies in the system folder " + windowsFolder + L".";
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
  fs.UseProtection(protect, L"delete");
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
    // A read-only file's mark is the force delete's door's to clear,
    // through its own handle.
    r.Item.Folder = IsFolderAttributes(attributes);
    std::vector<TRemoverForceItem> items{r.Item};
    force(items);
    r.Item = items[0];
  }
  r.Item.Gone = !r.Item.AtNextStart && fs.Attributes(t.Path) == kNoFileAttributes;
  r.Result = r.Item.Gone      ? TForceDeletePathResult::Kind::Done
             : r.Item.Refused ? TForceDeletePathResult::Kind::Refused
                              : TForceDeletePathResult::Kind::Failed;
  if (!r.Item.Gone) r.Why = r.Item.Why;
  return r;
}

}  // namespace tools
