#include "treeview/core/node_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr size_t kSlabBytes = 256 * 1024;
}

TNodePool::~TNodePool() { Release(); }

void TNodePool::SetBlockSize(size_t size) {
  size = (size + 7) & ~size_t(7);
  if (size < sizeof(FreeBlock)) size = sizeof(FreeBlock);
  if (size == block_size_) return;
  Release();
  block_size_ = size;
  blocks_per_slab_ = kSlabBytes / size ? kSlabBytes / size : 1;
}

void TNodePool::AddSlab() {
  size_t bytes = blocks_per_slab_ * block_size_;
  void* slab = std::malloc(bytes);
  if (!slab) throw std::bad_alloc();
  slabs_.push_back(slab);
  reserved_ += bytes;
  bump_ = static_cast<char*>(slab);
  bump_end_ = bump_ + bytes;
}

void* TNodePool::Allocate() {
  void* block;
  if (free_) {
    block = free_;
    free_ = free_->next;
  } else {
    if (bump_ == bump_end_) AddSlab();
    block = bump_;
    bump_ += block_size_;
  }
  std::memset(block, 0, block_size_);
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
  bump_ = bump_end_ = nullptr;
  free_ = nullptr;
  reserved_ = 0;
}
