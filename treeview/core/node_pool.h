#pragma once
// Fixed-size, zero-filled blocks carved from large slabs: a million rows cost
// a few hundred allocations instead of a million, and no per-block header.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace treeview {

class TNodePool {
 public:
  TNodePool() = default;
  ~TNodePool();
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;

  // Only while no block is live (the tree clears itself before a size change).
  void SetBlockSize(size_t size);
  size_t BlockSize() const { return blockSize_; }

  void* Allocate();  // zero-filled
  void Free(void* block);

  size_t LiveCount() const { return live_; }
  size_t ReservedBytes() const { return reserved_; }
  // Gives every slab back; only valid when no block is live.
  void Release();

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void AddSlab();

  size_t blockSize_ = 0;
  size_t blocksPerSlab_ = 0;
  std::vector<void*> slabs_;
  char* bump_ = nullptr;  // next unused block of the newest slab
  char* bumpEnd_ = nullptr;
  FreeBlock* free_ = nullptr;
  size_t live_ = 0;
  size_t reserved_ = 0;
};

}  // namespace treeview
