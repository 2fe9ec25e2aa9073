#include "tools/remover/remover_passes.h"

#include <cstdint>
#include <string>
#include <vector>
using namespace base;

namespace tools {

namespace {

const wchar_t* const kMissing = L"no such file or folder";
const wchar_t* const kLinkKept = L"a link that cannot be removed as a link here; what it points to was not touched";
const wchar_t* const kDisguisedKept =
    L"a link to another file that cannot be removed here without changing that file; nothing was done through it";

// Whether a pass may touch the entry now; sets the reason when it may not.
// `attributes` gets what is at the path. An entry the first pass had
// scheduled for the next start is not tried again by the second.
bool Admit(TRemoverEntry& e, TRemoverFs& fs, const TRemoverProtection& protect, std::wstring_view verb,
           uint32_t& attributes, bool keepScheduled = false) {
  if (!e.Checked || e.Done || (keepScheduled && e.AtNextStart)) return false;
  e.Holders.clear();
  e.AtNextStart = e.Partly = e.Refused = false;
  attributes = fs.Attributes(e.Path);
  if (attributes == kNoFileAttributes) {
    e.Reason = kMissing;
    return false;
  }
  // What is there now decides: a file may have become a folder since it
  // was added.
  const std::wstring refusal = protect.Refusal(e.Path, !IsFolderAttributes(attributes), verb);
  if (!refusal.empty()) {
    e.Reason = refusal;
    return false;
  }
  // The deny list judged the path as written; a junction above it would
  // make the system act on another place.
  if (fs.ReachedThroughLink(e.Path)) {
    e.Reason = RemoverLinkRefusal(e.Path, verb);
    return false;
  }
  e.Reason.clear();
  return true;
}

// Deletes one file plainly, a read-only one too (the seam clears its mark
// through the door's handle, never by name). A path that opens another
// file is a link in disguise: only its name is removed, nothing is changed
// through it. True when it is gone.
bool DeleteOneFile(const std::wstring& path, TRemoverFs& fs, std::wstring& why, bool* refused = nullptr) {
  const guard::TDoorResult r = fs.RemoveFile(path);
  if (r.Gone()) return true;
  if (r.Refused()) {
    why = r.Why;
    if (refused) *refused = true;
  } else if (fs.OpensOtherFile(path)) {
    why = kDisguisedKept;
  }
  return false;
}

// A link removed as the link; a refusal noted in `why`.
void RemoveLinkOf(const std::wstring& path, TRemoverFs& fs, std::wstring& why, bool& refused) {
  const guard::TDoorResult r = fs.RemoveLink(path);
  if (r.Refused()) {
    why = r.Why;
    refused = true;
  }
}

// The programs that held a forced item, as " (in use by a.exe, pid 4)".
std::wstring InUseBy(const TRemoverForceItem& item) {
  std::wstring out;
  for (const TRemoverHolder& h : item.Holders) {
    if (h.Ended) continue;
    out += out.empty() ? L" (in use by " : L"; ";
    out += (h.Image.empty() ? std::wstring(L"a program") : h.Image) + L", pid " + std::to_wstring(h.Pid);
    if (h.AsProgram) out += L", as a program file";
  }
  return out.empty() ? out : out + L")";
}

void Settle(TRemoverEntry& e, TRemoverFs& fs, uint32_t attributes, const std::wstring& why, bool refused,
            const TRemoverForceItem* forced) {
  // An item left for the next start is gone from its place, moved out of
  // the way, but not deleted yet.
  e.Done = !(forced && forced->AtNextStart) && fs.Attributes(e.Path) == kNoFileAttributes;
  e.Refused = !e.Done && (refused || (forced && forced->Refused));
  if (forced) e.Holders = forced->Holders;
  e.AtNextStart = !e.Done && forced && forced->AtNextStart;
  if (e.Done) {
    e.Reason.clear();
  } else if (e.AtNextStart) {
    e.Reason = L"it is deleted at the next start of the system" + InUseBy(*forced);
  } else if (IsLinkAttributes(attributes)) {
    e.Reason = why.empty() ? std::wstring(kLinkKept) : std::wstring(kLinkKept) + L" (" + why + L")";
  } else if (!why.empty()) {
    // Refused at the act, or a link in disguise: said as it was.
    e.Reason = why;
  } else if (forced && forced->Refused) {
    e.Reason = forced->Why;
  } else if (forced) {
    e.Reason = std::wstring(IsFolderAttributes(attributes) ? L"some of the folder's contents could not be deleted"
                                                           : L"the file could not be deleted") +
               L", also not forcibly" + (forced->Why.empty() ? std::wstring() : L": " + forced->Why) + InUseBy(*forced);
  } else if (IsFolderAttributes(attributes)) {
    e.Reason = L"some of the folder's contents could not be deleted (in use or access denied)";
  } else {
    e.Reason = L"the file could not be deleted (in use by another program, or access denied)";
  }
}

// The entries of a pass and what each needs when the pass settles.
struct TPassEntry {
  size_t Index = 0;
  uint32_t Attributes = 0;
  std::wstring Why;
  bool Refused = false;         // Why is the door's refusal at the act
  size_t ForceItem = SIZE_MAX;  // its item in the force batch
  size_t FilesBefore = 0;       // a folder's files when the pass began
};

// Hands what stays to the force delete in one batch.
void ForceWhatStays(TRemoverList& list, std::vector<TPassEntry>& pass, TRemoverFs& fs, bool endPrograms,
                    TJobContext& job, std::vector<TRemoverForceItem>& items) {
  for (TPassEntry& p : pass) {
    const TRemoverEntry& e = list.Items[p.Index];
    if (!p.Why.empty() || IsLinkAttributes(p.Attributes) || fs.Attributes(e.Path) == kNoFileAttributes) continue;
    p.ForceItem = items.size();
    TRemoverForceItem item;
    item.Path = e.Path;
    item.Folder = IsFolderAttributes(p.Attributes);
    items.push_back(std::move(item));
  }
  if (items.empty() || job.Cancelled()) return;
  fs.ForceDelete(items, endPrograms, job);
  job.SleepAndPump(32);
}

void SettlePass(TRemoverList& list, std::vector<TPassEntry>& pass, TRemoverFs& fs,
                const std::vector<TRemoverForceItem>& items, TJobContext& job) {
  for (const TPassEntry& p : pass) {
    TRemoverEntry& e = list.Items[p.Index];
    Settle(e, fs, p.Attributes, p.Why, p.Refused, p.ForceItem < items.size() ? &items[p.ForceItem] : nullptr);
    if (!e.Done && p.FilesBefore > 0) {
      std::vector<std::wstring> left;
      fs.ListFiles(e.Path, left, job);
      e.Partly = left.size() < p.FilesBefore;
    }
  }
}

}  // namespace

void DeleteSelected(TRemoverList& list, bool force, TRemoverFs& fs, const TRemoverProtection& protect, TJobContext& job,
                    bool endPrograms) {
  fs.UseProtection(protect, L"delete");
  const int64_t total = static_cast<int64_t>(list.Items.size());
  std::vector<TPassEntry> pass;
  for (size_t i = 0; i < list.Items.size() && !job.Cancelled(); ++i) {
    TRemoverEntry& e = list.Items[i];
    uint32_t a = 0;
    // A folder is left to the second pass.
    if (Admit(e, fs, protect, L"delete", a) && (!IsFolderAttributes(a) || IsLinkAttributes(a))) {
      TPassEntry p;
      p.Index = i;
      p.Attributes = a;
      if (IsLinkAttributes(a))
        RemoveLinkOf(e.Path, fs, p.Why, p.Refused);
      else
        DeleteOneFile(e.Path, fs, p.Why, &p.Refused);
      pass.push_back(std::move(p));
    }
    job.Step(static_cast<int64_t>(i) + 1, total);
  }
  std::vector<TRemoverForceItem> items;
  if (force) ForceWhatStays(list, pass, fs, endPrograms, job, items);
  SettlePass(list, pass, fs, items, job);
}

void FinishDeletion(TRemoverList& list, bool force, TRemoverFs& fs, const TRemoverProtection& protect, TJobContext& job,
                    bool endPrograms) {
  fs.UseProtection(protect, L"delete");
  const int64_t total = static_cast<int64_t>(list.Items.size());
  std::vector<TPassEntry> pass;
  for (size_t i = 0; i < list.Items.size() && !job.Cancelled(); ++i) {
    TRemoverEntry& e = list.Items[i];
    uint32_t a = 0;
    if (Admit(e, fs, protect, L"delete", a, true)) {
      TPassEntry p;
      p.Index = i;
      p.Attributes = a;
      if (IsLinkAttributes(a)) {
        RemoveLinkOf(e.Path, fs, p.Why, p.Refused);
      } else if (!IsFolderAttributes(a)) {
        DeleteOneFile(e.Path, fs, p.Why, &p.Refused);
      } else {
        std::vector<std::wstring> files;
        fs.ListFiles(e.Path, files, job);
        p.FilesBefore = files.size();
        const guard::TDoorResult tree = fs.DeleteTree(e.Path, job);
        // The folder itself refused: said as it was, and not forced.
        if (tree.Refused()) {
          p.Why = tree.Why;
          p.Refused = true;
        } else if (!tree.Gone() && !job.Cancelled()) {
          // What the tree kept: read-only files go through the seam's
          // delete, then the tree is deleted again.
          std::vector<std::wstring> left;
          fs.ListFiles(e.Path, left, job);
          for (const std::wstring& f : left) {
            if (job.Cancelled()) break;
            const uint32_t fa = fs.Attributes(f);
            if (fa == kNoFileAttributes) continue;
            std::wstring ignored;
            if (IsLinkAttributes(fa))
              fs.RemoveLink(f);
            else
              DeleteOneFile(f, fs, ignored);
          }
          if (!job.Cancelled()) fs.DeleteTree(e.Path, job);
        }
      }
      pass.push_back(std::move(p));
    }
    job.Step(static_cast<int64_t>(i) + 1, total);
  }
  std::vector<TRemoverForceItem> items;
  if (force) ForceWhatStays(list, pass, fs, endPrograms, job, items);
  SettlePass(list, pass, fs, items, job);
}

void ShredSelected(TRemoverList& list, TShredLevel level, const TShredOptions& options, TRemoverFs& fs,
                   const TRemoverProtection& protect, TJobContext& job) {
  fs.UseProtection(protect, L"shred");
  TShredProgress progress;
  TShredRandom random;
  for (TRemoverEntry& e : list.Items) {
    if (job.Cancelled()) break;
    uint32_t a = 0;
    if (!Admit(e, fs, protect, L"shred", a)) continue;
    const TShredOutcome o = ShredFile(fs, e.Path, level, options, random, job, progress);
    e.Done = o.Done;
    e.Passes = o.Passes;
    e.Reason = o.Reason;
    e.Refused = o.Refused;
  }
}

}  // namespace tools
