#pragma once
// The ids of the tree window's own timers, in one place so that no two
// concerns (drag, mouse, header, keys) start one another's. The model's
// timers (TBaseTreeList::EditTimer 2, ChangeTimer 5, StructureChangeTimer 6)
// run through the same window and keep their numbers.
#include <windows.h>

namespace treeview {

namespace tree_timers {
// A node under a drag expands after it rests there.
inline constexpr UINT_PTR kExpand = 1;
// The header's hover: a pressed or hot column is let go once the mouse left.
inline constexpr UINT_PTR kHeaderHover = 3;
// Auto scrolling near an edge and wheel panning.
inline constexpr UINT_PTR kScroll = 4;
// The end of an incremental search's typing.
inline constexpr UINT_PTR kSearch = 7;
}  // namespace tree_timers

}  // namespace treeview
