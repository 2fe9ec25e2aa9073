/*
 * Gives the tree tests their ways to label, list and serialize nodes, and to run code on a thread
 * with a limited stack. Ids are copied in and out of each node's user data, so a test can
 * recognise a node after a save or copy. Records are built from the inside out, because each chunk
 * states its length before its content.
 */
#include "tree_fixture.h"

#include <cstring>
#include <exception>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <pthread.h>
#endif
using namespace base;
using namespace treeview;

// The tree must reserve at least 8 bytes of user data per node; memcpy reads them without relying
// on alignment.
uint64_t IdOf(const TBaseTreeList& tree, PTreeNode node) {
  uint64_t id;
  std::memcpy(&id, tree.GetNodeData(node), sizeof id);
  return id;
}

void SetId(TBaseTreeList& tree, PTreeNode node, uint64_t id) { std::memcpy(tree.GetNodeData(node), &id, sizeof id); }

std::vector<PTreeNode> AllNodes(const TBaseTreeList& tree) {
  std::vector<PTreeNode> out;
  for (PTreeNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n)) out.push_back(n);
  return out;
}

std::vector<uint8_t> SaveBytes(TBaseTreeList& tree) {
  TMemoryStream s;
  tree.SaveToStream(s);
  return s.Bytes();
}

std::vector<uint8_t> Record(uint16_t states, const std::vector<std::vector<uint8_t>>& children, uint32_t height,
                            uint8_t checkState, uint8_t checkType) {
  std::vector<uint8_t> kids;
  for (const auto& c : children) kids.insert(kids.end(), c.begin(), c.end());
  Bytes base;
  // 17 is the fixed part, 4+4+2+1+1+1+4 bytes; a childless record is 8+8+17 = 33 bytes in all.
  base.i32(2).i32(17 + static_cast<int32_t>(kids.size()));
  base.u32(static_cast<uint32_t>(children.size())).u32(height).u16(states).u8(50).u8(checkState).u8(checkType).u32(0);
  base.add(kids);
  Bytes rec;
  rec.i32(1).i32(static_cast<int32_t>(base.b.size())).add(base.b);
  return rec.b;
}

namespace {
struct ThreadJob {
  std::function<void()> body;
  std::exception_ptr failure;
  void Run() {
    try {
      body();
    } catch (...) {
      // An exception leaving a thread's entry function would end the process, so it is carried
      // back to the caller.
      failure = std::current_exception();
    }
  }
};

#ifdef _WIN32
unsigned __stdcall ThreadEntry(void* arg) {
  static_cast<ThreadJob*>(arg)->Run();
  return 0;
}
#else
void* ThreadEntry(void* arg) {
  static_cast<ThreadJob*>(arg)->Run();
  return nullptr;
}
#endif
}  // namespace

void RunOnSmallStack(const std::function<void()>& body) {
  ThreadJob job{body, nullptr};
  constexpr size_t kStack = 1024 * 1024;
#ifdef _WIN32
  // Without this flag the size would set only the initially committed stack, not the reserved
  // limit.
  uintptr_t h = _beginthreadex(nullptr, kStack, ThreadEntry, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(h, 0u);
  WaitForSingleObject(reinterpret_cast<HANDLE>(h), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(h));
#else
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStack);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, ThreadEntry, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
#endif
  // Read only after the thread has ended, so job needs no lock and outlives its user.
  if (job.failure) std::rethrow_exception(job.failure);
}
