#pragma once
// The forcible remover's passes over the checked entries of a list, in list
// order. Every entry is checked against the protection again before it is
// touched; a path that did not exist when the pass began is an error, never
// done; links are removed as links and never followed. Afterwards an entry
// that was tried is Done exactly when nothing exists at its path, and
// otherwise carries its reason. Each entry is a step of the job. Portable.
#include "base/job_context.h"
#include "tools/remover/remover_fs.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/shred.h"

// The first delete pass: each checked file is deleted after its attributes
// are cleared, and with `force` handed to the force library when it is
// still there (then 32 ms pass on the job's clock). Folders wait for the
// second pass.
void DeleteSelected(TRemoverList& list, bool force, TRemoverFs& fs, const TRemoverProtection& protect,
                    TJobContext& job);
// The second pass over what the first left: files as in the first pass,
// forced; folders deleted as trees, and what a tree keeps (files in use)
// forced one by one before the tree is deleted again.
void FinishDeletion(TRemoverList& list, TRemoverFs& fs, const TRemoverProtection& protect, TJobContext& job);
// Shreds every checked file (ShredFile); folders, links and files in use
// are left and never marked Done.
void ShredSelected(TRemoverList& list, TShredLevel level, const TShredOptions& options, TRemoverFs& fs,
                   const TRemoverProtection& protect, TJobContext& job);
