#include "tools/remover/remover_passes.h"

#include <string>
#include <vector>

namespace {

const wchar_t* const kMissing = L"no such file or folder";
const wchar_t* const kLinkKept = L"a link that cannot be removed as a link here; what it points to was not touched";
const wchar_t* const kDisguisedKept =
    L"a link to another file that cannot be removed here without changing that file; nothing was done through it";

// Whether a pass may touch the entry now; sets the reason when it may not.
// `attributes` gets what is at the path.
bool Admit(TRemoverEntry& e, TRemoverFs& fs, const TRemoverProtection& protect, std::wstring_view verb,
           uint32_t& attributes) {
  if (!e.Checked || e.Done) return false;
  attributes = fs.Attributes(e.Path);
  if (attributes == kRemoverNoAttributes) {
    e.Reason = kMissing;
    return false;
  }
  // What is there now decides: a file may have become a folder since it
  // was added.
  const std::wstring refusal = protect.Refusal(e.Path, !IsRemoverFolder(attributes), verb);
  if (!refusal.empty()) {
    e.Reason = refusal;
    return false;
  }
  e.Reason.clear();
  return true;
}

// Deletes one file; read-only, hidden and system files with their
// attributes cleared, and forced when asked and still there. A file that
// stays gets its attributes back. A path that opens another file is a link
// in disguise: only its name is removed, nothing is changed through it.
void DeleteOneFile(const std::wstring& path, uint32_t attributes, bool force, TRemoverFs& fs, TJobContext& job,
                   std::wstring& why) {
  if (fs.RemoveFile(path)) return;
  if (fs.OpensOtherFile(path)) {
    why = kDisguisedKept;
    return;
  }
  const bool clear = (attributes & ~kRemoverNormal) != 0 && fs.SetAttributes(path, kRemoverNormal);
  if (clear && fs.RemoveFile(path)) return;
  if (force) {
    fs.ForceDelete(path, why);
    job.SleepAndPump(32);
  }
  if (clear && fs.Attributes(path) != kRemoverNoAttributes) fs.SetAttributes(path, attributes);
}

void Settle(TRemoverEntry& e, TRemoverFs& fs, uint32_t attributes, bool forced, const std::wstring& why) {
  e.Done = fs.Attributes(e.Path) == kRemoverNoAttributes;
  if (e.Done) {
    e.Reason.clear();
  } else if (IsRemoverLink(attributes)) {
    e.Reason = kLinkKept;
  } else if (IsRemoverFolder(attributes)) {
    e.Reason = L"some of the folder's contents could not be deleted (in use or access denied)";
  } else if (why == kDisguisedKept) {
    e.Reason = why;
  } else if (!why.empty()) {
    e.Reason = (forced ? L"the file could not be deleted, also not forcibly: " : L"the file could not be deleted: ") + why;
  } else {
    e.Reason = L"the file could not be deleted (in use or access denied)";
  }
}

}  // namespace

void DeleteSelected(TRemoverList& list, bool force, TRemoverFs& fs, const TRemoverProtection& protect,
                    TJobContext& job) {
  const int64_t total = static_cast<int64_t>(list.Items.size());
  for (size_t i = 0; i < list.Items.size() && !job.Cancelled(); ++i) {
    TRemoverEntry& e = list.Items[i];
    uint32_t a = 0;
    if (Admit(e, fs, protect, L"delete", a)) {
      std::wstring why;
      if (IsRemoverLink(a))
        fs.RemoveLink(e.Path);
      else if (!IsRemoverFolder(a))
        DeleteOneFile(e.Path, a, force, fs, job, why);
      // A folder is left to the second pass.
      if (!IsRemoverFolder(a) || IsRemoverLink(a)) Settle(e, fs, a, force, why);
    }
    job.Step(static_cast<int64_t>(i) + 1, total);
  }
}

void FinishDeletion(TRemoverList& list, TRemoverFs& fs, const TRemoverProtection& protect, TJobContext& job) {
  const int64_t total = static_cast<int64_t>(list.Items.size());
  for (size_t i = 0; i < list.Items.size() && !job.Cancelled(); ++i) {
    TRemoverEntry& e = list.Items[i];
    uint32_t a = 0;
    if (Admit(e, fs, protect, L"delete", a)) {
      std::wstring why;
      if (IsRemoverLink(a)) {
        fs.RemoveLink(e.Path);
      } else if (!IsRemoverFolder(a)) {
        DeleteOneFile(e.Path, a, true, fs, job, why);
      } else if (!fs.DeleteTree(e.Path, job) && !job.Cancelled()) {
        std::vector<std::wstring> left;
        fs.ListFiles(e.Path, left, job);
        for (const std::wstring& f : left) {
          if (job.Cancelled()) break;
          const uint32_t fa = fs.Attributes(f);
          if (fa == kRemoverNoAttributes) continue;
          if (IsRemoverLink(fa))
            fs.RemoveLink(f);
          else
            DeleteOneFile(f, fa, true, fs, job, why);
        }
        if (!job.Cancelled()) fs.DeleteTree(e.Path, job);
      }
      Settle(e, fs, a, true, why);
    }
    job.Step(static_cast<int64_t>(i) + 1, total);
  }
}

void ShredSelected(TRemoverList& list, TShredLevel level, const TShredOptions& options, TRemoverFs& fs,
                   const TRemoverProtection& protect, TJobContext& job) {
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
  }
}
