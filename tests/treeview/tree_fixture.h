#pragma once
// Shared helpers of the tree-list model tests: a consistency expectation, a
// fake timer host, node ids kept in the user data, and running a body on a
// thread with a 1 MB stack.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/tree_checker.h"

#define EXPECT_CONSISTENT(tree) EXPECT_EQ(CheckTreeConsistency(tree), "")
#define ASSERT_CONSISTENT(tree) ASSERT_EQ(CheckTreeConsistency(tree), "")

// Timers that only run when the test says so.
class FakeTimers : public treeview::ITreeTimerHost {
 public:
  void StartTimer(int id, unsigned ms) override {
    running[id] = ms;
    ++starts;
  }
  void StopTimer(int id) override { running.erase(id); }
  bool IsRunning(int id) const { return running.count(id) != 0; }
  void Expire(treeview::TBaseTreeList& tree, int id) {
    running.erase(id);
    tree.TimerExpired(id);
  }
  std::map<int, unsigned> running;
  int starts = 0;
};

// A model tree with a view of a chosen height, as the control gives it.
class ViewTree : public treeview::TBaseTreeList {
 public:
  int height = 0;

 protected:
  int ViewHeight() const override { return height; }
};

// Node ids live in the first 8 bytes of the user data.
uint64_t IdOf(const treeview::TBaseTreeList& tree, treeview::PTreeNode node);
void SetId(treeview::TBaseTreeList& tree, treeview::PTreeNode node, uint64_t id);

// Nodes in tree order, reached through existing links only.
std::vector<treeview::PTreeNode> AllNodes(const treeview::TBaseTreeList& tree);
// The stream bytes of a whole tree.
std::vector<uint8_t> SaveBytes(treeview::TBaseTreeList& tree);
// Runs `body` on a thread whose stack is 1 MB (the default of a Windows
// program), so that recursion over depth would overflow.
void RunOnSmallStack(const std::function<void()>& body);

// Little-endian byte builders for hand-made streams.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) {
    u8(uint8_t(v));
    return u8(uint8_t(v >> 8));
  }
  Bytes& u32(uint32_t v) {
    u16(uint16_t(v));
    return u16(uint16_t(v >> 16));
  }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& add(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& header(uint16_t version = 2) {
    return u16(0x2045).u16(0x0056).u16(0x0054).u16(version).u16(0x0020).u16(0x2046);
  }
};
// A version 2 node record: anchor, base with the given children, no user data.
std::vector<uint8_t> Record(uint16_t states = treeview::nsVisible,
                            const std::vector<std::vector<uint8_t>>& children = {}, uint32_t height = 18,
                            uint8_t checkState = 0, uint8_t checkType = 0);
