/*
 * Serves equal-sized zeroed blocks, reusing freed ones first and then cutting the next one off the
 * newest slab. SetBlockSize must have set a size before Allocate, since slab size and bump steps
 * derive from it.
 */
#include "treeview/core/node_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace treeview {

namespace {
constexpr size_t kSlabBytes = 256 * 1024;
}

TNodePool::~TNodePool() { Release(); }

void TNodePool::SetBlockSize(size_t size) {
  // Rounds up to a multiple of 8, so 20 becomes 24. The minimum leaves room for the link that a
  // free block keeps in its own bytes.
  size = (size + 7) & ~size_t(7);
  if (size < sizeof(FreeBlock)) size = sizeof(FreeBlock);
  if (size == blockSize_) return;
  Release();
  blockSize_ = size;
  blocksPerSlab_ = kSlabBytes / size ? kSlabBytes / size : 1;
}

void TNodePool::AddSlab() {
  size_t bytes = blocksPerSlab_ * blockSize_;
  void* slab = std::malloc(bytes);
  if (!slab) throw std::bad_alloc();
  slabs_.push_back(slab);
  reserved_ += bytes;
  bump_ = static_cast<char*>(slab);
  bumpEnd_ = bump_ + bytes;
}

void* TNodePool::Allocate() {
  void* block;
  if (free_) {
    block = free_;
    free_ = free_->next;
  } else {
    if (bump_ == bumpEnd_) AddSlab();
    block = bump_;
    bump_ += blockSize_;
  }
  // A reused block still holds its old contents and link.
  std::memset(block, 0, blockSize_);
  ++live_;
  return block;
}

void TNodePool::Free(void* block) {
  if (!block) return;
  auto* f = static_cast<FreeBlock*>(block);
  f->next = free_;
  free_ = f;
  --live_;
}

void TNodePool::Release() {
  if (live_ != 0) return;  // a live block must never lose its memory
  for (void* s : slabs_) std::free(s);
  slabs_.clear();
  bump_ = bumpEnd_ = nullptr;
  free_ = nullptr;
  reserved_ = 0;
}

}  // namespace treeview
