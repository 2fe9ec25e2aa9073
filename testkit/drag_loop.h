#pragma once
// A stand-in for the system's drag loop, for tests of the trees' drag and
// drop: it makes the calls the system would make on one drop target
// (enter at the first point, a move to each further point, then drop,
// leave where the target refused, or cancel on Escape) and asks the
// source whether to go on, as the system does when the button goes up.
// While a TDragLoopScope lives, every drag a tree starts runs through it.
#include <windows.h>
#include <functional>
#include <oleidl.h>
#include <utility>
#include <vector>

#include "treeview/win/drag_manager.h"

namespace testkit {

struct FakeDragLoop {
  FakeDragLoop(IDropTarget* Target, std::vector<POINT> Path, DWORD Keys = MK_LBUTTON)
      : target(Target), path(std::move(Path)), keys(Keys) {}
  IDropTarget* target;
  std::vector<POINT> path;  // screen points
  DWORD keys;
  bool escape = false;
  // Runs before the move to path[i].
  std::function<void(size_t i)> during;
  // The effect of the drop (DROPEFFECT_NONE when there was none).
  DWORD dropEffect = 0;

  HRESULT operator()(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
    dropEffect = DROPEFFECT_NONE;
    DWORD e = allowed;
    target->DragEnter(data, keys, POINTL{path[0].x, path[0].y}, &e);
    for (size_t i = 1; i < path.size(); ++i) {
      if (during) during(i);
      e = allowed;
      target->DragOver(keys, POINTL{path[i].x, path[i].y}, &e);
    }
    const HRESULT q = source->QueryContinueDrag(escape, escape ? keys : keys & ~MK_LBUTTON);
    if (q == DRAGDROP_S_CANCEL || e == DROPEFFECT_NONE) {
      // Cancelled, or over a target that refused: no drop.
      target->DragLeave();
      *effect = DROPEFFECT_NONE;
      return DRAGDROP_S_CANCEL;
    }
    e = allowed;
    target->Drop(data, keys & ~MK_LBUTTON, POINTL{path.back().x, path.back().y}, &e);
    *effect = dropEffect = e;
    return DRAGDROP_S_DROP;
  }
};

class TDragLoopScope {
 public:
  explicit TDragLoopScope(FakeDragLoop& loop) {
    treeview::TTLDragManager::DragLoop = [&loop](IDataObject* d, IDropSource* s, DWORD a, DWORD* e) {
      return loop(d, s, a, e);
    };
  }
  ~TDragLoopScope() { treeview::TTLDragManager::DragLoop = nullptr; }
  TDragLoopScope(const TDragLoopScope&) = delete;
  TDragLoopScope& operator=(const TDragLoopScope&) = delete;
};

}  // namespace testkit
