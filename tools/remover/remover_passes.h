#pragma once
// The forcible remover's passes over the checked entries of a list, in list
// order. Every entry is checked against the protection again before it is
// touched, and refused when a link in its folders leads it elsewhere; a
// path that did not exist when the pass began is an error, never done;
// links are removed as links and never followed. Afterwards an entry
// that was tried is Done exactly when nothing exists at its path, and
// otherwise carries its reason. Each entry is a step of the job. Portable.
#include "base/job_context.h"
#include "tools/remover/remover_fs.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/shred.h"

namespace tools {

// The first delete pass: each checked file is deleted after its attributes
// are cleared; with `force`, the files still there are then handed to the
// force delete together (then 32 ms pass on the job's clock), which ends a
// program running one of them only with `endPrograms`. Folders wait for
// the second pass.
void DeleteSelected(TRemoverList& list, bool force, TRemoverFs& fs, const TRemoverProtection& protect,
                    base::TJobContext& job, bool endPrograms = false);
// The second pass over what the first left: files as in the first pass;
// folders deleted as trees, what a tree keeps deleted file by file with its
// attributes cleared and the tree deleted again. With `force` what still
// stays goes to the force delete together; without it a file another
// program holds stays and says so (nothing is scheduled for later).
void FinishDeletion(TRemoverList& list, bool force, TRemoverFs& fs, const TRemoverProtection& protect,
                    base::TJobContext& job, bool endPrograms = false);
// Shreds every checked file (ShredFile); folders, links and files in use
// are left and never marked Done.
void ShredSelected(TRemoverList& list, TShredLevel level, const TShredOptions& options, TRemoverFs& fs,
                   const TRemoverProtection& protect, base::TJobContext& job);

}  // namespace tools
